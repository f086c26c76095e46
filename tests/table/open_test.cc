// Creating, opening and closing tables; the header read as hostile input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/table/table_fixture.h"
#include "toolkit/table/table.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;

class CreateTest : public TableTest {};

// Type letters come in mixed case and some lengths and decimals do not fit their type; CREATEDBF
// corrects them instead of refusing. D(3,1) becomes D(8,0), L(7,2) becomes L(1,0), M(0,0) becomes
// M(10,0), and C loses its 3 decimals.
TEST_F(CreateTest, FiveTypesGiveTheKnownHeader) {
  std::vector<FieldDesc> defs = {{"name", 'c', 20, 3, 0},
                                 {"amount", 'N', 8, 2, 0},
                                 {"since", 'd', 3, 1, 0},
                                 {"ok", 'L', 7, 2, 0},
                                 {"notes", 'm', 0, 0, 0}};
  TableFile t;
  CREATEDBF(t, "NEW.DBF", defs);
  ASSERT_TRUE(engine.DbOk) << shared.ErrorText;
  const std::string b = Read("NEW.DBF");
  // The fixed part takes 32 bytes, five descriptors take 5 * 32 = 160 and the terminator 1, which
  // gives the header length 193; the end marker is byte 194, as there are no records.
  ASSERT_EQ(b.size(), 194u);
  // The high bit marks a table with a memo field; without one the version byte is 0x03, as in the
  // next test.
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x83);
  EXPECT_EQ(b.substr(1, 3), TodayBytes());
  EXPECT_EQ(Get32(b, 4), 0u);
  EXPECT_EQ(Get16(b, 8), 193u);
  // One byte for the deletion flag plus the corrected lengths: 1 + 20 + 8 + 8 + 1 + 10 = 48.
  EXPECT_EQ(Get16(b, 10), 48u);
  EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));
  const int lengths[] = {20, 8, 8, 1, 10};
  const int decimals[] = {0, 2, 0, 0, 0};
  const char* names[] = {"NAME", "AMOUNT", "SINCE", "OK", "NOTES"};
  const char types[] = {'C', 'N', 'D', 'L', 'M'};
  for (int i = 0; i < 5; ++i) {
    const std::size_t d = 32 * static_cast<std::size_t>(i + 1);
    EXPECT_EQ(b.substr(d, 11), std::string(names[i]) + std::string(11 - std::strlen(names[i]), '\0'));
    EXPECT_EQ(b[d + 11], types[i]);
    EXPECT_EQ(static_cast<unsigned char>(b[d + 16]), lengths[i]);
    EXPECT_EQ(b[d + 17], decimals[i]);
    EXPECT_EQ(b.substr(d + 12, 4), std::string(4, '\0'));
    EXPECT_EQ(b.substr(d + 18, 14), std::string(14, '\0'));
    // The caller's definitions are normalised in place.
    EXPECT_EQ(defs[static_cast<std::size_t>(i)].Name, names[i]);
    EXPECT_EQ(defs[static_cast<std::size_t>(i)].Type, types[i]);
    EXPECT_EQ(defs[static_cast<std::size_t>(i)].Length, lengths[i]);
    EXPECT_EQ(defs[static_cast<std::size_t>(i)].Decimals, decimals[i]);
  }
  EXPECT_EQ(b[192], '\x0D');
  EXPECT_EQ(b[193], '\x1A');
  // Creating a table does not leave it open; a caller needs USE before working with records.
  EXPECT_EQ(t.State, TableState::kClosed);
}

TEST_F(CreateTest, TwoFieldsWithoutMemo) {
  std::vector<FieldDesc> defs = {{"A", 'C', 10, 0, 0}, {"B", 'N', 5, 0, 0}};
  TableFile t;
  CREATEDBF(t, "two.dbf", defs);
  ASSERT_TRUE(engine.DbOk);
  EXPECT_EQ(t.Name, "two.dbf");  // as given
  const std::string b = Read("two.dbf");
  ASSERT_EQ(b.size(), 98u);
  EXPECT_EQ(b[0], 0x03);
  EXPECT_EQ(Get16(b, 8), 97u);
  EXPECT_EQ(Get16(b, 10), 16u);
  EXPECT_EQ(b.back(), '\x1A');
}

TEST_F(CreateTest, RefusalsCreateNoFile) {
  std::vector<FieldDesc> bad = {{"A", 'C', 10, 0, 0}, {"B", 'X', 5, 0, 0}};
  TableFile t;
  CREATEDBF(t, "BAD.DBF", bad);
  EXPECT_FALSE(engine.DbOk);
  EXPECT_EQ(shared.ErrorNumber, 211);
  // Here the number stands without a text, whereas opening a table with an unknown field type
  // gives the same 211 and names the field.
  EXPECT_EQ(shared.ErrorText, "");
  EXPECT_FALSE(Exists("BAD.DBF"));

  // The count is what gets refused, not the repeated name: the next test creates 128 fields that
  // are all called F.
  std::vector<FieldDesc> many(kMaxFields + 1, FieldDesc{"F", 'C', 1, 0, 0});
  CREATEDBF(t, "MANY.DBF", many);
  EXPECT_EQ(shared.ErrorNumber, 220);
  EXPECT_FALSE(Exists("MANY.DBF"));

  std::vector<FieldDesc> ok = {{"A", 'C', 1, 0, 0}};
  CREATEDBF(t, "nodir/X.DBF", ok);
  EXPECT_EQ(shared.ErrorNumber, 3);
  EXPECT_EQ(shared.ErrorText, "Unable to write to nodir/X.DBF. (CREATEDBF)");
}

TEST_F(CreateTest, MostFieldsOpenAgain) {
  std::vector<FieldDesc> defs(128, FieldDesc{"F", 'C', 2, 0, 0});
  TableFile t;
  CREATEDBF(t, "WIDE.DBF", defs);
  ASSERT_TRUE(engine.DbOk);
  // 32 + 128 * 32 + 1 = 4129 header bytes, plus the end marker.
  EXPECT_EQ(Read("WIDE.DBF").size(), 4130u);
  ASSERT_TRUE(Use("WIDE"));
  EXPECT_EQ(FieldCount(), 128);
  EXPECT_EQ(RecCount(), 0);
}

class OpenTest : public TableTest {};

TEST_F(OpenTest, NamesGetExtensionAndUpperCase) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("cust"));
  EXPECT_EQ(TableName(), "CUST.DBF");
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Text(1), "A         ");
  Write("data.txt", Read("CUST.DBF"));
  shared.CurrentArea = 2;
  // A name that already has an extension keeps it, so no .DBF is added. The reported name is in
  // upper case although the file on disk is data.txt, so it need not match the spelling on disk.
  ASSERT_TRUE(Use("data.txt"));
  EXPECT_EQ(TableName(), "DATA.TXT");
}

TEST_F(OpenTest, EmptyNameClosesTheArea) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  // USE is called directly because an empty name asks for no table: it closes the one in the
  // current area and counts as success.
  USE("", Record().data(), static_cast<std::uint16_t>(Record().size()));
  EXPECT_TRUE(engine.DbOk);
  EXPECT_EQ(TableName(), "");
  EXPECT_FALSE(CurrentWorkArea().InUse);
}

TEST_F(OpenTest, SameTableInTwoAreasIsRefused) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  shared.CurrentArea = 3;
  // The check compares names after the extension and upper case are applied, so cust.dbf meets the
  // CUST.DBF held by area 1. Area 3 stays unused after the refusal.
  EXPECT_FALSE(Use("cust.dbf"));
  EXPECT_EQ(shared.ErrorNumber, 214);
  EXPECT_EQ(shared.ErrorText, "File: CUST.DBF is already in use. (USE)");
  EXPECT_FALSE(CurrentWorkArea().InUse);
  // Another path text to the same file is not detected.
  EXPECT_TRUE(Use("./CUST.DBF"));
}

TEST_F(OpenTest, WrongUserRecordSize) {
  MakeFiveRecords();
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  std::vector<std::uint8_t> small(Record().size() - 1);
  // The buffer is one byte short of what the fields need. The refusal also costs the area its
  // earlier table: CUST was open here and the area ends up not in use.
  USE("CUST", small.data(), static_cast<std::uint16_t>(small.size()));
  EXPECT_EQ(shared.ErrorNumber, 216);
  EXPECT_EQ(shared.ErrorText, "Database record/buffer size mismatch: CUST.DBF (USE)");
  EXPECT_FALSE(CurrentWorkArea().InUse);
  CloseDatabases();
  EXPECT_EQ(Read("CUST.DBF"), before);
}

TEST_F(OpenTest, EmptyTableLeavesClearedRecord) {
  TableBytes t;
  t.fields = {{"NAME", 'C', 4}, {"WHEN", 'D', 8}, {"NOTE", 'M', 10}, {"N", 'N', 5, 1},
              {"I", 'N', 3}, {"OK", 'L', 1}};
  t.version = 0x83;
  Write("E.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("E"));
  // With no records both ends are reported at once and the record number is 0; the user record
  // still gets blank values, formatted by field type.
  EXPECT_TRUE(AtEof());
  EXPECT_TRUE(AtBof());
  EXPECT_EQ(RecNo(), 0);
  EXPECT_EQ(Text(1), "    ");
  EXPECT_EQ(Text(2), "  /  /  ");
  EXPECT_EQ(Text(3), "---MEMO---");
  EXPECT_EQ(Real(4), 0.0);
  EXPECT_EQ(Long(5), 0);
  EXPECT_FALSE(Bool(6));
  // The user record is laid out differently from the file record: 1 leading byte, then C(4) takes
  // 5, the date 11 (room for a four-digit year), the memo 11, N(5,1) 6 as a real, N(3) 4 as a long
  // and L 1, 39 in all.
  EXPECT_EQ(UserRecordSizeOf(CurrentWorkArea().Table), 1 + 5 + 11 + 11 + 6 + 4 + 1);
}

// The size a program needs for USE, from the file: N(10,2) and C(20) give
// 1 + 6 + 21; the file is only read.
TEST_F(OpenTest, UserRecordSizeOfATableFile) {
  TableBytes t;
  t.fields = {{"PRICE", 'N', 10, 2}, {"NAME", 'C', 20}};
  t.records = {"     12.50abc"};
  Write("S.DBF", BuildDbf(t));
  const std::string before = Read("S.DBF");
  EXPECT_EQ(UserRecordSizeOfTable("s"), 28);
  EXPECT_EQ(Read("S.DBF"), before);
  // Zero stands for failure here, so a caller must look at it before allocating a buffer of that
  // size.
  EXPECT_EQ(UserRecordSizeOfTable("missing"), 0);
  EXPECT_EQ(shared.ErrorNumber, 2);
}

TEST_F(OpenTest, OnlyNavigatedTableIsClosedUntouched) {
  MakeFiveRecords({2});
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  GoBottom();
  SKIP(-2);
  GO(2);
  // Runs past the last record. Moving about, even beyond the end, must not mark the table as
  // changed, or closing it would rewrite the header.
  SKIP(10);
  CloseDatabases();
  EXPECT_TRUE(engine.DbOk);
  EXPECT_EQ(Read("CUST.DBF"), before);
}

TEST_F(OpenTest, LargerHeaderLengthIsHonoured) {
  TableBytes t;
  t.fields = {{"A", 'C', 3}};
  t.records = {"abc", "def"};
  // Records then start at 32 + 32 + 1 + 1 = 66, not right after the terminator at 65. The reader
  // has to take the start from the header length, or each field would be shifted by one byte.
  t.extra_header = 1;  // a byte after the terminator
  Write("X.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("X"));
  EXPECT_EQ(Text(1), "abc");
  SKIP(1);
  EXPECT_EQ(Text(1), "def");
}

TEST_F(OpenTest, MemoTableReadsAndKeepsMemoBytes) {
  TableBytes t;
  t.version = 0x83;
  t.fields = {{"A", 'C', 2}, {"NOTE", 'M', 10}};
  t.records = {"xx0000000017"};
  Write("M.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("M"));
  EXPECT_EQ(Text(2), "---MEMO---");
  SetText(1, "yy");
  // The program sees only a placeholder for a memo field, so whatever it stores there is ignored
  // and REPLACE keeps the block number 0000000017 from the file.
  SetText(2, "garbage!!!");
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  const std::string b = Read("M.DBF");
  // The header length gives the offset of record 1, whose 13 bytes are the deletion flag, A(2) and
  // the memo field's 10.
  EXPECT_EQ(b.substr(Get16(b, 8), 13), " yy0000000017");
}

// A table's name is never cut: a path of any length the system accepts
// opens, is created and packs under exactly that name.
TEST_F(OpenTest, LongTablePathsAreNeverCut) {
  const std::string deep = std::string(70, 'd') + "/" + std::string(70, 'e');
  // The outer directory has to exist before the inner one can be made in it. Together they give a
  // path of 141 characters before any file name.
  ASSERT_EQ(::mkdir(Path(std::string(70, 'd')).c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path(deep).c_str(), 0755), 0);
  TableBytes t;
  t.fields = {{"A", 'C', 2}};
  t.records = {"x1", "x2", "x3"};
  t.deleted = {false, true, false};
  Write(deep + "/LONG.DBF", BuildDbf(t));
  ASSERT_TRUE(Use(deep + "/long"));
  EXPECT_EQ(RecCount(), 3);
  // PACK drops the deleted second record, so the count goes from 3 to 2, both in memory and in the
  // header of the file under the long path.
  EXPECT_EQ(PACK(), PackOutcome::kCompleted);
  EXPECT_EQ(RecCount(), 2);
  CloseDatabases();
  EXPECT_EQ(Get32(Read(deep + "/LONG.DBF"), 4), 2u);

  TableFile made;
  std::vector<FieldDesc> defs = {{"B", 'C', 3, 0, 0}};
  const std::string name = deep + "/" + std::string(90, 'n') + ".DBF";
  CREATEDBF(made, name, defs);
  ASSERT_TRUE(engine.DbOk) << shared.ErrorText;
  EXPECT_TRUE(Exists(name));
  EXPECT_EQ(made.Name, name);
  ASSERT_TRUE(Use(name));
  EXPECT_EQ(RecCount(), 0);
  CloseDatabases();
}

TEST_F(OpenTest, OldLayoutTable) {
  // dBASE II: 8-byte fixed part, 16-byte descriptors, header of 521 bytes.
  std::string b(521, '\0');
  b[0] = 0x02;
  // The record count has only 16 bits in this layout; 40000 is above 32767, so reading it as a
  // signed number would turn it negative.
  Put16(b, 1, 40000);
  b[3] = 6;
  b[4] = 7;
  b[5] = 85;
  // Record length: the deletion flag, NAME(3) and QTY(2) make 6.
  Put16(b, 6, 6);
  // Descriptors start at 8 and take 16 bytes each, so the second is at 24 and the terminator at
  // 40. The type is at offset 11 and the length at 12. Records begin at 521 however few fields
  // there are.
  b.replace(8, 4, "NAME");
  b[8 + 11] = 'C';
  b[8 + 12] = 3;
  b.replace(24, 3, "QTY");
  b[24 + 11] = 'N';
  b[24 + 12] = 2;
  b[40] = 0x0D;
  for (int i = 0; i < 40000; ++i) b += " abc" + std::to_string(10 + i % 90);
  b += '\x1A';
  Write("OLD.DBF", b);
  ASSERT_TRUE(Use("OLD"));
  EXPECT_EQ(RecCount(), 40000);
  EXPECT_EQ(Field(2), "QTY");
  GO(40000);
  EXPECT_EQ(Text(1), "abc");
  // Record 40000 is written with i = 39999, and 39999 % 90 = 39, so QTY is 10 + 39 = 49.
  EXPECT_EQ(Long(2), 49);
  GO(2);
  EXPECT_EQ(Long(2), 11);
  SetText(1, "zz");
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  const std::string after = Read("OLD.DBF");
  EXPECT_EQ(Get16(after, 1), 40000u);
  const std::string today = TodayBytes();
  // The date is stored as month, day, year in bytes 3 to 5, while TodayBytes gives year, month,
  // day as the newer layout has them; hence the crossed indexes.
  EXPECT_EQ(after[5], today[0]);
  EXPECT_EQ(after[3], today[1]);
  EXPECT_EQ(after[4], today[2]);
  EXPECT_EQ(after.substr(8, 513), b.substr(8, 513));  // only bytes 0..7 rewritten
  EXPECT_EQ(after.substr(521 + 6, 6), " zz 11");
}

// ---- Hostile headers --------------------------------------------------

struct BadHeader {
  const char* what;
  // Edits a fresh copy of the good image, so damage from one case does not carry over into the
  // next.
  std::function<void(std::string&)> damage;
  int error;
  std::string detail;
};

class HostileHeaderTest : public TableTest {};

TEST_F(HostileHeaderTest, EachRefusalHasItsNumberAndText) {
  TableBytes good;
  good.fields = {{"NAME", 'C', 5}, {"QTY", 'N', 3}};
  good.records = {"abcde123", "fghij456"};
  // The reference image has its terminator at 32 + 2 * 32 = 96, a header length of 97 and records
  // of 1 + 5 + 3 = 9 bytes. The cases break one of these relations: a record length of 8, for
  // example, is one byte too small for the fields.
  const std::string base = BuildDbf(good);
  const std::vector<BadHeader> cases = {
      {"unknown version", [](std::string& b) { b[0] = static_cast<char>(0x99); }, 210,
       "T.DBF is not a dBASE file\nT.DBF has version byte 0x99: no kind of table the kit knows, "
       "which the kit does not read."},
      {"empty file", [](std::string& b) { b.clear(); }, 210, "T.DBF is not a dBASE file"},
      {"cut inside the fixed part", [](std::string& b) { b.resize(20); }, 210,
       "T.DBF is not a dBASE file"},
      {"header length beyond the file", [](std::string& b) { Put16(b, 8, 5000); }, 210,
       "T.DBF is not a dBASE file"},
      {"no terminator, not at the header length",
       [](std::string& b) {
         b[96] = 'X';
         // The length must move as well: the descriptors end at 96, and a header of exactly 96 or
         // 97 bytes would be accepted without a terminator.
         Put16(b, 8, 100);
       },
       210, "T.DBF is not a dBASE file"},
      {"terminator outside header length", [](std::string& b) { Put16(b, 8, 90); }, 210,
       "T.DBF is not a dBASE file"},
      {"lower-case type", [](std::string& b) { b[32 + 11] = 'c'; }, 211,
       "Field: NAME (c) in T.DBF is not a valid field type."},
      {"unknown type", [](std::string& b) { b[64 + 11] = 'X'; }, 211,
       "Field: QTY (X) in T.DBF is not a valid field type."},
      {"lower-case float", [](std::string& b) { b[64 + 11] = 'f'; }, 211,
       "Field: QTY (f) in T.DBF is not a valid field type."},
      {"fields beyond the record", [](std::string& b) { Put16(b, 10, 8); }, 210,
       "T.DBF is not a dBASE file"},
      {"record length zero", [](std::string& b) { Put16(b, 10, 0); }, 210,
       "T.DBF is not a dBASE file"},
      {"field beyond the record", [](std::string& b) { b[64 + 16] = static_cast<char>(200); },
       210, "T.DBF is not a dBASE file"},
      {"count above 2^31 - 1", [](std::string& b) { Put32(b, 4, 0x80000000u); }, 210,
       "T.DBF is not a dBASE file"},
      {"old layout cut short", [](std::string& b) { b[0] = 0x02; b.resize(520); }, 210,
       "T.DBF is not a dBASE database."},
  };
  for (const BadHeader& c : cases) {
    std::string b = base;
    c.damage(b);
    Write("T.DBF", b);
    EXPECT_FALSE(Use("T")) << c.what;
    EXPECT_EQ(shared.ErrorNumber, c.error) << c.what;
    EXPECT_EQ(shared.ErrorText, c.detail) << c.what;
    EXPECT_FALSE(CurrentWorkArea().InUse) << c.what;
    // A refused file must stay byte for byte as it was.
    EXPECT_EQ(Read("T.DBF"), b) << c.what;
  }
}

TEST_F(HostileHeaderTest, OneFieldTooManyIsRefused) {
  TableBytes t;
  for (int i = 0; i < 256; ++i) t.fields.push_back({"F" + std::to_string(i), 'C', 1});
  Write("W.DBF", BuildDbf(t));
  EXPECT_FALSE(Use("W"));
  EXPECT_EQ(shared.ErrorNumber, 210);
  EXPECT_EQ(shared.ErrorText,
            "W.DBF is not a dBASE file\nW.DBF has 256 fields; the kit reads tables of up to 255 "
            "fields.");
  // Dropping one field gives the largest table that opens. Names count from F0, so field 255 is
  // F254, and the z in the record's last byte shows that its offset is right.
  t.fields.pop_back();
  t.records = {std::string(255, 'x')};
  t.records[0][254] = 'z';
  Write("W.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("W")) << shared.ErrorText;
  EXPECT_EQ(FieldCount(), 255);
  EXPECT_EQ(Field(255), "F254");
  EXPECT_EQ(Text(255), "z");
  // A header cut inside its descriptors beyond the first read is refused.
  std::string cut = BuildDbf(t);
  // The full header takes 32 + 255 * 32 + 1 = 8193 bytes, so the cut falls among the descriptors.
  cut.resize(6000);
  Write("W.DBF", cut);
  EXPECT_FALSE(Use("W"));
  EXPECT_EQ(shared.ErrorText, "W.DBF is not a dBASE file");
}

// A descriptor list that reaches the header's last byte without the 0x0D
// terminator (some writers end it with 0x0A there, or leave no byte for
// it) is read up to the header length.
TEST_F(HostileHeaderTest, DescriptorListEndingAtTheHeaderLength) {
  TableBytes good;
  good.fields = {{"name", 'C', 5}, {"QTY", 'N', 3}};
  good.records = {"abcde123", "fghij456"};
  const std::string base = BuildDbf(good);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string line_feed = base;
  line_feed[96] = '\x0A';
  // Removes the terminator itself, so the records move up by one and the header length has to drop
  // to 96 with them.
  std::string none = base.substr(0, 96) + base.substr(97);
  Put16(none, 8, 96);
  for (const Case& c : {Case{"0x0A in the last byte", line_feed}, Case{"no byte left", none}}) {
    SCOPED_TRACE(c.what);
    Write("T.DBF", c.bytes);
    ASSERT_TRUE(Use("T")) << shared.ErrorText;
    EXPECT_EQ(FieldCount(), 2);
    EXPECT_EQ(Field(1), "name");
    EXPECT_EQ(RecCount(), 2);
    GO(2);
    EXPECT_EQ(Text(1), "fghij");
    EXPECT_EQ(Long(2), 456);
    CloseDatabases();
    EXPECT_EQ(Read("T.DBF"), c.bytes);
  }
}

TEST_F(HostileHeaderTest, NameWithoutNulAndNoFields) {
  TableBytes t;
  t.fields = {{"ABCDEFGHIJK", 'C', 2}};  // 11 bytes, no NUL
  t.records = {"zz"};
  Write("N.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("N"));
  // Ten characters are kept even when all 11 bytes of the name are filled. FieldNo finds the field
  // by that shortened name, whatever the case.
  EXPECT_EQ(Field(1), "ABCDEFGHIJ");
  EXPECT_EQ(FieldNo("abcdefghij"), 1);

  TableBytes none;
  // Without fields a record is only its deletion flag, yet records can still be counted and
  // stepped through.
  none.records = {"", ""};
  Write("Z.DBF", BuildDbf(none));
  shared.CurrentArea = 2;
  ASSERT_TRUE(Use("Z"));
  EXPECT_EQ(FieldCount(), 0);
  EXPECT_EQ(RecCount(), 2);
  SKIP(1);
  EXPECT_EQ(RecNo(), 2);
}

TEST_F(HostileHeaderTest, CountBeyondTheFileGives213) {
  TableBytes t;
  t.fields = {{"A", 'C', 4}};
  t.records = {"aaaa", "bbbb"};
  std::string b = BuildDbf(t);
  Put32(b, 4, 5);
  Write("S.DBF", b);
  // Opening succeeds although the header claims 5 records and the file holds 2, because record 1
  // can be read; the error comes only when a missing record is visited.
  ASSERT_TRUE(Use("S"));
  EXPECT_EQ(RecCount(), 5);
  GO(2);
  EXPECT_TRUE(engine.DbOk);
  SKIP(1);  // record 3 is the end marker alone
  EXPECT_EQ(shared.ErrorNumber, 213);
  EXPECT_EQ(shared.ErrorText, "(S.DBF)");
  GO(5);
  EXPECT_EQ(shared.ErrorNumber, 213);
  GO(6);  // clamped to 5
  EXPECT_EQ(shared.ErrorNumber, 213);
}

// Every byte of the header and of the first record, set to values that
// matter to a reader, and the file cut at every length: the engine opens
// or refuses, and never reads outside its buffers (the sanitizer build
// checks that).
TEST_F(HostileHeaderTest, DamagedAndTruncatedFilesNeverCrash) {
  TableBytes t;
  t.version = 0x83;
  t.fields = {{"NAME", 'C', 5}, {"QTY", 'N', 4, 1}, {"WHEN", 'D', 8}, {"OK", 'L', 1},
              {"NOTE", 'M', 10}, {"CNT", 'N', 3}};
  t.records = {"abcde12.319990101T0000000001 12", "fghij 4.520001231F          -45"};
  const std::string base = BuildDbf(t);
  auto exercise = [&](const std::string& bytes) {
    Write("H.DBF", bytes);
    if (!Use("H")) {
      const int e = shared.ErrorNumber;
      // Refused, or opened with record 1 cut short.
      EXPECT_TRUE(e == 210 || e == 211 || e == 213) << e << " " << shared.ErrorText;
      // Needed in both cases: an area left open would make the next round fail with 214, since
      // each round uses the same file name.
      CloseDatabases();
      return;
    }
    int steps = 0;
    // Ten steps are enough, and the limit matters: a damaged count can claim up to 2^31 - 1
    // records.
    for (GoTop(); engine.DbOk && !AtEof() && steps < 10; ++steps) {
      for (std::uint8_t f = 1; f <= FieldCount(); ++f) (void)FieldAddress(f);
      SKIP(1);
    }
    GoBottom();
    GO(-1);
    CloseDatabases();
  };
  const std::uint8_t values[] = {0x00, 0x01, 0x0D, 0x20, 0x2A, 0x7F, 0x80, 0xFF};
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (std::uint8_t v : values) {
      std::string b = base;
      b[at] = static_cast<char>(v);
      exercise(b);
    }
  }
  for (std::size_t len = 0; len < base.size(); ++len) exercise(base.substr(0, len));
}

}  // namespace
}  // namespace table_test
