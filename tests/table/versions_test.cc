// Tables of the later xBase versions: the version bytes of the dBASE III
// layout are read and written with their byte kept, the other layouts are
// refused with a line that says what the table is, F fields act like N,
// and Visual FoxPro tables are shown through their text view, read only.
#include <string>
#include <vector>

#include "tests/support/xbase_files.h"
#include "tests/table/table_fixture.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;

// Builds whole table files in memory, opens them and compares the fields, the error state and the
// bytes left on disk. A test writes its image with Write and opens it with Use, which makes it the
// current work area; fields are then reached by number, counted from 1. CloseDatabases comes
// before changed records are read back, so the comparison sees the finished file. The Visual
// FoxPro tests share the image from VisualTable, so a change to its field list moves the field
// numbers and patched offsets they rely on.
class VersionTest : public TableTest {};

TEST_F(VersionTest, DbaseThreeLayoutBytesReadWriteAndKeepTheirByte) {
  struct Case {
    std::uint8_t byte;
    MemoKind memo;
  };
  // 0x04 is accepted here but refused in the next test, where the header has another shape: the
  // version byte alone does not settle the layout.
  const Case cases[] = {
      {0x03, MemoKind::kNone},   {0x04, MemoKind::kNone},   {0x05, MemoKind::kNone},
      {0x43, MemoKind::kNone},   {0x63, MemoKind::kDbase4}, {0x7B, MemoKind::kDbase4},
      {0x83, MemoKind::kDbase3}, {0x8B, MemoKind::kDbase4}, {0xCB, MemoKind::kDbase4},
      {0xEB, MemoKind::kDbase4}, {0xF5, MemoKind::kFox},    {0xFB, MemoKind::kFox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    TableBytes t;
    t.version = c.byte;
    // A record takes 22 bytes: the delete flag, then 6, 5 and 10.
    t.fields = {{"NAME", 'C', 6}, {"QTY", 'N', 5}, {"NOTE", 'M', 10}};
    t.records = {"first    12         1", "second   34          "};
    const std::string before = BuildDbf(t);
    Write("V.DBF", before);
    ASSERT_TRUE(Use("V")) << shared.ErrorText;
    EXPECT_EQ(CurrentWorkArea().Table.Memo, c.memo);
    EXPECT_FALSE(CurrentWorkArea().Table.ReadOnly);
    EXPECT_EQ(Text(1), "first ");
    EXPECT_EQ(Long(2), 12);
    GO(2);
    SetLong(2, 99);
    REPLACE();
    ASSERT_TRUE(engine.DbOk) << shared.ErrorText;
    ClearRecord();
    SetText(1, "third");
    AddRecord();
    ASSERT_TRUE(engine.DbOk) << shared.ErrorText;
    CloseDatabases();
    const std::string after = Read("V.DBF");
    EXPECT_EQ(static_cast<std::uint8_t>(after[0]), c.byte);
    // The count at offset 4 goes from 2 to 3 because of the appended record.
    EXPECT_EQ(Get32(after, 4), 3u);
    // The header is 129 bytes: 32 fixed, three descriptors of 32 and the terminator. The
    // comparison starts at 8 because the bytes before it hold the version, the update date and the
    // record count, which a write may change.
    EXPECT_EQ(after.substr(8, 97 + 32 - 8), before.substr(8, 97 + 32 - 8));
    const std::size_t rec = 32 * 4 + 1;
    EXPECT_EQ(after.substr(rec, 22), before.substr(rec, 22));  // record 1 untouched
    // Flag, NAME and QTY of record 2: only QTY was set, so NAME must still be the text that GO
    // loaded.
    EXPECT_EQ(after.substr(rec + 22, 12), " second   99");
    // ClearRecord leaves a number as 0, written right-aligned, and a memo reference as ten blanks.
    EXPECT_EQ(after.substr(rec + 44, 22), " third     0          ");
  }
}

TEST_F(VersionTest, OtherLayoutsAreRefusedWithWhatTheyAre) {
  // dBASE 7: 68-byte fixed part, 48-byte descriptors.
  std::string level7(68 + 48 + 1, '\0');
  level7[0] = 0x04;
  // Header length 117, then at offset 10 the record length 6: the delete flag and the five
  // characters of NAME.
  Put16(level7, 8, 68 + 48 + 1);
  Put16(level7, 10, 6);
  // In the dBASE III layout the first field descriptor would start at offset 32; here a name
  // stands there and the descriptors begin at 68.
  level7.replace(32, 8, "DBWINUS0");
  level7.replace(68, 4, "NAME");
  level7[68 + 32] = 'C';
  level7[68 + 33] = 5;
  level7[68 + 48] = 0x0D;
  std::string memo7 = level7;
  memo7[0] = static_cast<char>(0x8C);
  TableBytes smt;
  smt.version = 0xE5;
  smt.fields = {{"NAME", 'C', 5}};
  TableBytes unknown = smt;
  // Gives 0x41, the byte named in the last expected line. The rest is copied from smt, so only the
  // version byte differs between the two tables.
  unknown.version = 0x31 + 0x10;
  struct Case {
    const char* what;
    std::string bytes;
    std::string line;
  };
  const Case cases[] = {
      {"dBASE 7", level7, "T.DBF has version byte 0x04: a dBASE 7 table, which the kit does not read."},
      {"dBASE 7 with memo", memo7,
       "T.DBF has version byte 0x8C: a dBASE 7 table with memo fields, which the kit does not read."},
      {"SMT memo", BuildDbf(smt),
       "T.DBF has version byte 0xE5: a table with an SMT memo file, which the kit does not read."},
      {"unknown", BuildDbf(unknown),
       "T.DBF has version byte 0x41: no kind of table the kit knows, which the kit does not read."},
  };
  for (const Case& c : cases) {
    Write("T.DBF", c.bytes);
    EXPECT_FALSE(Use("T")) << c.what;
    EXPECT_EQ(shared.ErrorNumber, 210) << c.what;
    EXPECT_EQ(shared.ErrorText, "T.DBF is not a dBASE file\n" + c.line) << c.what;
    // A refused open must leave the file as it was, byte for byte.
    EXPECT_EQ(Read("T.DBF"), c.bytes) << c.what;
  }
}

TEST_F(VersionTest, FloatFieldsActLikeNumbers) {
  TableBytes t;
  t.fields = {{"X", 'F', 10, 3}, {"N", 'F', 4}};
  t.records = {"    -1.250  17", "  1.5e+002 abc"};
  Write("F.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("F")) << shared.ErrorText;
  // In memory the field has become N, while the descriptor on disk keeps its F, as checked after
  // closing.
  EXPECT_EQ(FieldType(1), 'N');
  EXPECT_EQ(FieldDec(1), 3);
  EXPECT_EQ(Real(1), -1.25);
  EXPECT_EQ(Long(2), 17);
  GO(2);
  EXPECT_EQ(Real(1), 150.0);
  // Text that is no number reads as 0 and does not fail.
  EXPECT_EQ(Long(2), 0);
  SetReal(1, 2.5);
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  const std::string after = Read("F.DBF");
  EXPECT_EQ(after[32 + 11], 'F');  // the descriptors keep their letter
  EXPECT_EQ(after[64 + 11], 'F');
  // Record 2 starts at 97 + 15: a header of 32 * 3 + 1 and records of 1 + 10 + 4. The second field
  // still holds " abc" although it read as 0, so REPLACE must not rewrite a field that was not
  // set.
  EXPECT_EQ(after.substr(97 + 15, 15), "      2.500 abc");

  // A new table may have F fields; they read back as F.
  std::vector<FieldDesc> defs = {{"Y", 'f', 8, 2, 0}};
  TableFile nt;
  CREATEDBF(nt, "NEWF.DBF", defs);
  ASSERT_TRUE(engine.DbOk);
  // The definition gave a small f; the file must hold the capital letter.
  EXPECT_EQ(Read("NEWF.DBF")[32 + 11], 'F');
  ASSERT_TRUE(Use("NEWF"));
  ClearRecord();
  SetReal(1, 3.25);
  AddRecord();
  CloseDatabases();
  // The header ends at 65 and the delete flag takes that byte, so the field's text starts at 66.
  EXPECT_EQ(Read("NEWF.DBF").substr(66, 8), "    3.25");
}

// PACK of a wide dBASE IV table with F fields: the new file has the same
// header bytes (version, F letters, 200 descriptors beyond the first read)
// and only the live records.
TEST_F(VersionTest, PackKeepsTheHeaderOfAWideLaterTable) {
  TableBytes t;
  t.version = 0x8B;
  // Odd-numbered fields are F yet get letters as data. The output must match exactly, so a PACK
  // that reformatted numbers would show up here.
  for (int i = 0; i < 200; ++i) t.fields.push_back({"X" + std::to_string(i), i % 2 ? 'F' : 'C', 3, 0});
  t.records = {std::string(600, 'a'), std::string(600, 'b'), std::string(600, 'c')};
  t.deleted = {false, true, false};
  const std::string before = BuildDbf(t);
  Write("W.DBF", before);
  ASSERT_TRUE(Use("W")) << shared.ErrorText;
  EXPECT_EQ(FieldCount(), 200);
  ASSERT_EQ(PACK(), PackOutcome::kCompleted) << shared.ErrorText;
  CloseDatabases();
  const std::string after = Read("W.DBF");
  const std::size_t header = 32 * 201 + 1;
  EXPECT_EQ(after.substr(8, header - 8), before.substr(8, header - 8));
  EXPECT_EQ(static_cast<std::uint8_t>(after[0]), 0x8B);
  EXPECT_EQ(Get32(after, 4), 2u);
  EXPECT_EQ(after.substr(header, 601), " " + std::string(600, 'a'));
  // Record 3 has moved into the second slot, since the deleted record 2 leaves no gap.
  EXPECT_EQ(after.substr(header + 601, 601), " " + std::string(600, 'c'));
}

// A Visual FoxPro table of every stored type.
std::string VisualTable() {
  using kit_test::Le32;
  using kit_test::Le64;
  using kit_test::LeDouble;
  // The stored widths add up to 70 bytes, and each record string below must supply exactly that
  // many in this order. PRICE is an integer scaled by 10000, so 1234567 stands for 123.4567.
  const std::vector<kit_test::VfpField> fields = {
      {"NAME", 'C', 6},          {"COUNT", 'I', 4},     {"RATE", 'B', 8, 2},
      {"PRICE", 'Y', 8},         {"STAMP", 'T', 8},     {"BORN", 'D', 8},
      {"OK", 'L', 1},            {"QTY", 'N', 5},       {"WEIGHT", 'F', 7, 1},
      {"NOTE", 'M', 4},          {"PIC", 'G', 4},       {"NICK", 'V', 6, 0, 0x02},
      {"_NullFlags", '0', 1, 0, 0x05},
  };
  // 2451545 is 2000-01-01; 45296000 ms is 12:34:56.
  std::string r1 = "alpha " + Le32(static_cast<std::uint32_t>(-42)) + LeDouble(3.14159) +
                   Le64(1234567) + Le32(2451545) + Le32(45296000) + "19990102" + "T" + "  123" +
                   "   -2.5" + Le32(9) + Le32(0) + std::string("bob\0\0\x03", 6) + std::string(1, '\x01');
  // NICK is null (bit 1; bit 0 is its length bit).
  std::string r2 = "beta  " + Le32(7) + LeDouble(-0.5) +
                   Le64(static_cast<std::uint64_t>(-25000)) + Le32(0) + Le32(0) + "        " +
                   "F" + "    0" + "    0.0" + Le32(0) + Le32(0) + "xxxxxx" + std::string(1, '\x02');
  // In record 1 the flag byte is 1, so the last byte of NICK, 3, is its length and the text is
  // "bob". In record 2 it is 2, which marks NICK as null, so its x's must never be shown.
  return kit_test::VfpTable(0x30, fields, {r1, r2});
}

TEST_F(VersionTest, VisualFoxProIsShownThroughItsTextView) {
  const std::string bytes = VisualTable();
  Write("VFP.DBF", bytes);
  ASSERT_TRUE(Use("VFP")) << shared.ErrorText;
  EXPECT_TRUE(CurrentWorkArea().Table.ReadOnly);
  EXPECT_EQ(CurrentWorkArea().Table.Memo, MemoKind::kFox);
  ASSERT_EQ(FieldCount(), 12);  // _NullFlags is not shown
  // One letter per shown field: I, B, Y and F all become N, the date-time T becomes text, G
  // becomes M and V becomes C.
  const std::string types = "CNNNCDLNNMMC";
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(FieldType(static_cast<std::uint8_t>(i)), types[i - 1]) << i;
  EXPECT_EQ(Text(1), "alpha ");
  EXPECT_EQ(Long(2), -42);
  // RATE declares two decimals, so the stored 3.14159 is cut to 3.14 by the text view.
  EXPECT_NEAR(Real(3), 3.14, 1e-9);
  EXPECT_NEAR(Real(4), 123.4567, 1e-9);
  EXPECT_EQ(Text(5), "2000-01-01 12:34:56");
  EXPECT_EQ(Text(6), "01/02/99");
  EXPECT_TRUE(Bool(7));
  EXPECT_EQ(Long(8), 123);
  EXPECT_DOUBLE_EQ(Real(9), -2.5);
  EXPECT_EQ(Text(12), "bob   ");
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  const FieldDesc& note = CurrentWorkArea().Table.Fields[9];
  // The stored memo reference is a 4-byte integer; the view turns it into the ten-character,
  // right-aligned form that memo fields have in the older layouts.
  EXPECT_EQ(std::string(raw.begin() + note.Offset, raw.begin() + note.Offset + 10), "         9");
  GO(2);
  EXPECT_EQ(Long(2), 7);
  EXPECT_DOUBLE_EQ(Real(4), -2.5);
  // A day number of zero means no date-time and gives 19 blanks, the full width of the text form.
  EXPECT_EQ(Text(5), std::string(19, ' '));
  EXPECT_EQ(Text(6), "  /  /  ");
  EXPECT_EQ(Text(12), "      ");  // null
}

TEST_F(VersionTest, VisualFoxProIsNeverWritten) {
  const std::string bytes = VisualTable();
  Write("VFP.DBF", bytes);
  ASSERT_TRUE(Use("VFP"));
  const std::string refusal = "VFP.DBF is a Visual FoxPro table, which the kit only reads.";
  // Changes the record in memory only; the refusal comes when REPLACE tries to store it.
  SetText(1, "gamma");
  REPLACE();
  EXPECT_FALSE(engine.DbOk);
  EXPECT_EQ(shared.ErrorNumber, 5);
  EXPECT_EQ(shared.ErrorText, refusal);
  AddRecord();
  EXPECT_EQ(shared.ErrorNumber, 5);
  DeleteRecord();
  EXPECT_EQ(shared.ErrorNumber, 5);
  EXPECT_EQ(PACK(), PackOutcome::kFailed);
  EXPECT_EQ(shared.ErrorText, refusal);
  CloseDatabases();
  EXPECT_EQ(Read("VFP.DBF"), bytes);
}

TEST_F(VersionTest, DamagedVisualFoxProHeadersAreRefused) {
  const std::string good = VisualTable();
  struct Case {
    const char* what;
    std::size_t at;
    std::string value;
    int error;
  };
  // Offset 32 + 12 is where the first descriptor keeps its field's place in the record, and 32 * 2
  // is the start of COUNT's descriptor, with the type at 11 and the length at 16. In the wrapping
  // case 0xFFFFFFFF + 6 becomes 5 in 32 bits, so a plain check of the sum would pass.
  const Case cases[] = {
      {"field offset beyond the record", 32 + 12, "\x70", 210},
      {"field offset zero", 32 + 12, std::string(1, '\0'), 210},
      // Offset plus length past 2^32 wraps to a small number.
      {"field offset that wraps round", 32 + 12, "\xFF\xFF\xFF\xFF", 210},
      {"unknown stored type", 32 * 2 + 11, "Z", 211},
      {"integer field too short", 32 * 2 + 16, "\x02", 211},
  };
  for (const Case& c : cases) {
    std::string b = good;
    // Overwrites as many bytes as the value has, so the file keeps its size and the rest stays
    // valid.
    b.replace(c.at, c.value.size(), c.value);
    Write("VFP.DBF", b);
    EXPECT_FALSE(Use("VFP")) << c.what;
    EXPECT_EQ(shared.ErrorNumber, c.error) << c.what;
  }
}

}  // namespace
}  // namespace table_test
