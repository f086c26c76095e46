// REPLACE, appending, deletion marks and PACK, with failing writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/keyboard.h"
#include "tests/support/table_faults.h"
#include "tests/table/table_fixture.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;

// The names of the records left in CUST.DBF, in file order, with "*" for
// a marked one.
std::string Names(const std::string& b) {
  const std::size_t hl = Get16(b, 8), rl = Get16(b, 10), n = Get32(b, 4);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = hl + i * rl;
    if (b[at] == '*') out += '*';
    out += b[at + 1];
  }
  return out;
}

class UpdateTest : public TableTest {
 protected:
  // M.DBF with memo: A C(1), NOTE M; record 1 "x" with memo reference 42.
  void WriteMemoTable() {
    TableBytes t;
    t.version = 0x83;
    t.fields = {{"A", 'C', 1}, {"NOTE", 'M', 10}};
    t.records = {"x0000000042"};
    Write("M.DBF", BuildDbf(t));
  }
};

TEST_F(UpdateTest, ReplaceStoresPaddedAndShowsStoredValues) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  GO(2);
  SetText(1, "Zed");
  SetReal(2, 3.14159);
  SetLong(3, 12345);  // wider than N(4): cut on the right
  SetBool(5, true);
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  EXPECT_EQ(Text(1), "Zed       ");
  std::uint8_t r48[6];
  ASSERT_TRUE(EncodeReal48(3.14, r48));
  EXPECT_EQ(Real(2), DecodeReal48(r48));  // as re-read from "    3.14"
  EXPECT_EQ(Long(3), 1234);
  EXPECT_TRUE(Bool(5));
  // The change is dated on disk at once, not only when the table closes.
  EXPECT_EQ(CurrentWorkArea().Table.State, TableState::kClean);
  EXPECT_EQ(Read("CUST.DBF").substr(1, 3), TodayBytes());
  CloseDatabases();
  const std::string b = Read("CUST.DBF");
  EXPECT_EQ(b.substr(1, 3), TodayBytes());
  EXPECT_EQ(Get32(b, 4), 5u);
  // The date was not changed: its bytes stay as read.
  EXPECT_EQ(b.substr(Get16(b, 8) + 32, 32), " Zed           3.14123419990102T");
  EXPECT_EQ(b.size(), Get16(b, 8) + 5u * 32 + 1);
}

// A value the program did not change is written back as it was read, even
// where converting it would not give the same bytes; the field it changed is
// converted, the others stay.
TEST_F(UpdateTest, ReplaceKeepsTheBytesOfUnchangedFields) {
  // The field as plain values, made into a FieldSpec in the loop: an array
  // of FieldSpecs here makes GCC 12 at -O3 warn of strings it thinks unset.
  struct Case {
    const char* what;
    char type;
    int length, decimals;
    const char* bytes;
  } cases[] = {
      {"1965 with two-digit years", 'D', 8, 0, "19651231"},
      {"number wider than 32 bits", 'N', 20, 0, "12345678901234567890"},
      {"many decimals", 'N', 20, 9, "1234567.123456789012"},
      {"unknown logical", 'L', 1, 0, "?"},
      {"number written left-aligned", 'N', 6, 1, "2.5   "},
      {"blank number", 'N', 5, 0, "     "},
      {"bad date", 'D', 8, 0, "2024XX01"},
  };
  for (const Case& c : cases) {
    TableBytes t;
    t.fields = {{std::string(1, c.type), c.type, c.length, c.decimals}, {"NAME", 'C', 4}};
    t.records = {std::string(c.bytes) + "abcd", std::string(c.bytes) + "efgh"};
    Write("K.DBF", BuildDbf(t));
    const std::string before = Read("K.DBF");
    ASSERT_TRUE(Use("K"));
    REPLACE();  // nothing changed
    GO(2);
    SetText(2, "wxyz");
    REPLACE();
    ASSERT_TRUE(engine.DbOk) << c.what;
    CloseDatabases();
    const std::string b = Read("K.DBF");
    const std::size_t hl = Get16(b, 8), rl = Get16(b, 10);
    EXPECT_EQ(b.substr(hl), before.substr(hl, rl) + " " + c.bytes + "wxyz\x1A") << c.what;
  }
  // The deletion flag, too, keeps its byte unless the program changed it.
  TableBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {"a"};
  Write("F.DBF", BuildDbf(t));
  std::string odd = Read("F.DBF");
  odd[Get16(odd, 8)] = '#';
  Write("F.DBF", odd);
  ASSERT_TRUE(Use("F"));
  REPLACE();
  CloseDatabases();
  EXPECT_EQ(Read("F.DBF")[Get16(odd, 8)], '#');
}

TEST_F(UpdateTest, ReplaceKeepsAnUnchangedDateWhenTheCenturySettingChanged) {
  // The record is loaded with two-digit years and written after the
  // program turned four-digit years on: the date the program left alone
  // keeps its bytes, whichever setting, and the changed name is written.
  for (const bool first : {false, true}) {
    TableBytes t;
    t.fields = {{"D", 'D', 8}, {"NAME", 'C', 4}};
    t.records = {"19651231abcd"};
    Write("C.DBF", BuildDbf(t));
    shared.CenturyOn = first;
    ASSERT_TRUE(Use("C"));
    shared.CenturyOn = !first;
    SetText(2, "wxyz");
    REPLACE();
    ASSERT_TRUE(engine.DbOk);
    CloseDatabases();
    shared.CenturyOn = false;
    const std::string b = Read("C.DBF");
    EXPECT_EQ(b.substr(Get16(b, 8)), " 19651231wxyz\x1A") << "loaded with century " << first;
  }
}

TEST_F(UpdateTest, ReplaceKeepsUnchangedFieldsAfterAnotherTableInTheArea) {
  // Two tables of different record lengths take turns in area 1, each
  // opened over the other: the number nobody touched keeps its leading
  // zeros (written afresh it would be "  1.5"), the changed name is written.
  TableBytes wide;
  wide.fields = {{"AMOUNT", 'N', 5, 1}, {"NAME", 'C', 8}, {"NOTE", 'C', 9}};
  wide.records = {"001.5abcdefgh123456789", "002.5ijklmnop987654321"};
  TableBytes narrow;
  narrow.fields = {{"AMOUNT", 'N', 5, 1}, {"NAME", 'C', 2}};
  narrow.records = {"003.5qr", "004.5st"};
  Write("WIDE.DBF", BuildDbf(wide));
  Write("NARROW.DBF", BuildDbf(narrow));
  struct Turn {
    const char* table;
    std::int32_t record;
    const char* name;
    const char* records;  // every record's bytes after the turn
  } turns[] = {
      {"WIDE", 2, "WXYZ", " 001.5abcdefgh123456789 002.5WXYZ    987654321"},
      {"NARROW", 1, "QQ", " 003.5QQ 004.5st"},
      {"WIDE", 1, "A", " 001.5A       123456789 002.5WXYZ    987654321"},
      {"NARROW", 2, "S", " 003.5QQ 004.5S "},
  };
  for (const Turn& turn : turns) {
    ASSERT_TRUE(Use(turn.table)) << turn.table;
    GO(turn.record);
    SetText(2, turn.name);
    REPLACE();
    ASSERT_TRUE(engine.DbOk) << turn.table << " " << turn.record;
    const std::string b = Read(std::string(turn.table) + ".DBF");
    EXPECT_EQ(b.substr(Get16(b, 8)), std::string(turn.records) + "\x1A")
        << turn.table << " " << turn.record;
  }
}

TEST_F(UpdateTest, ReplaceWithoutACurrentRecord) {
  TableBytes t;
  t.fields = {{"A", 'C', 2}};
  Write("E.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("E"));
  REPLACE();
  EXPECT_EQ(shared.ErrorNumber, 212);
  EXPECT_EQ(shared.ErrorText, "Database \"E.DBF\" is empty. (REPLACE)");
  MakeFiveRecords();
  shared.CurrentArea = 2;
  ASSERT_TRUE(Use("CUST"));
  GoBottom();
  SKIP(1);
  REPLACE();
  EXPECT_EQ(shared.ErrorNumber, 212);
  EXPECT_EQ(shared.ErrorText, "Database \"CUST.DBF\" is beyond EOF. (REPLACE)");
}

TEST_F(UpdateTest, AppendToEmptyTableWritesCountAndMarker) {
  std::vector<FieldDesc> defs = {{"NAME", 'C', 4, 0, 0}, {"NOTE", 'M', 10, 0, 0}};
  TableFile t;
  CREATEDBF(t, "A.DBF", defs);
  ASSERT_TRUE(Use("A"));
  ClearRecord();
  SetText(1, "one");
  AddRecord();
  ASSERT_TRUE(engine.DbOk);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(RecCount(), 1);
  EXPECT_FALSE(AtEof());
  EXPECT_FALSE(AtBof());
  CloseDatabases();
  const std::string b = Read("A.DBF");
  EXPECT_EQ(Get32(b, 4), 1u);
  EXPECT_EQ(b.substr(1, 3), TodayBytes());
  EXPECT_EQ(b.substr(Get16(b, 8)), " one           \x1A");
}

TEST_F(UpdateTest, WritesToAFileShorterThanItsRecordCount) {
  // The header counts five records of 32 bytes. With the file cut after the
  // third, a write behind the end of the file would leave a gap of records
  // never written (a damaged count can make that gigabytes) and is refused:
  // an append, and a REPLACE or a mark of record 5, whose read failed but
  // left it the current record. A write that leaves no gap goes through: to
  // record 3 of that file, or an append to a file that only lacks its end
  // marker.
  struct Case {
    const char* what;
    std::size_t cut;  // bytes taken off the end of the file
    std::function<void()> write;
    bool writes;
  };
  const auto append = [this] {
    ClearRecord();
    SetText(1, "F");
    AddRecord();
  };
  const auto replace = [this](std::int32_t n) {
    GO(n);
    SetText(1, "Z");
    REPLACE();
  };
  const std::vector<Case> cases = {
      {"append", 2 * 32 + 1, append, false},
      {"replace 5", 2 * 32 + 1, [&] { replace(5); }, false},
      {"mark 5", 2 * 32 + 1, [] { GO(5); DeleteRecord(); }, false},
      {"replace 3", 2 * 32 + 1, [&] { replace(3); }, true},
      {"append, no marker", 1, append, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFiveRecords();
    std::string bytes = Read("CUST.DBF");
    bytes.resize(bytes.size() - c.cut);
    Write("CUST.DBF", bytes);
    ASSERT_TRUE(Use("CUST"));
    c.write();
    EXPECT_EQ(engine.DbOk, c.writes);
    if (!c.writes) {
      EXPECT_EQ(shared.ErrorNumber, 213);
      EXPECT_EQ(shared.ErrorText, "Database \"CUST.DBF\" is shorter than its 5 records.");
    }
    EXPECT_EQ(RecCount(), c.writes && c.cut == 1 ? 6 : 5);
    CloseDatabases();
    const std::string after = Read("CUST.DBF");
    if (c.writes) {
      EXPECT_EQ(after.size(), c.cut == 1 ? bytes.size() + 32 + 1 : bytes.size());
    } else {
      EXPECT_EQ(after, bytes);
    }
  }
}

TEST_F(UpdateTest, AppendedMemoIsBlankNotAnotherRecordsReference) {
  WriteMemoTable();
  ASSERT_TRUE(Use("M"));  // record 1, with its memo reference, in the buffer
  SetText(1, "y");
  AddRecord();
  ASSERT_TRUE(engine.DbOk);
  EXPECT_EQ(RecNo(), 2);
  CloseDatabases();
  const std::string b = Read("M.DBF");
  EXPECT_EQ(b.substr(Get16(b, 8)), " x0000000042 y          \x1A");
}

TEST_F(UpdateTest, DeletionMarksWriteOnlyTheFlag) {
  MakeFiveRecords();
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  GO(2);
  SetText(1, "not stored");
  DeleteRecord();
  EXPECT_TRUE(engine.DbOk);
  EXPECT_TRUE(Deleted());
  CloseDatabases();
  std::string b = Read("CUST.DBF");
  const std::size_t flag2 = Get16(b, 8) + 32;
  EXPECT_EQ(b[flag2], '*');
  std::string expect = before;
  expect[flag2] = '*';
  expect.replace(1, 3, TodayBytes());
  EXPECT_EQ(b, expect);

  ASSERT_TRUE(Use("CUST"));
  GO(2);
  RecallRecord();
  EXPECT_FALSE(Deleted());
  GoBottom();
  SKIP(1);
  shared.ErrorNumber = 0;
  DeleteRecord();  // at the end position: nothing happens
  EXPECT_TRUE(engine.DbOk);
  CloseDatabases();
  b = Read("CUST.DBF");
  EXPECT_EQ(b[flag2], ' ');
  EXPECT_EQ(Names(b), "ABCDE");
}

TEST_F(UpdateTest, PackDropsMarkedRecords) {
  MakeFiveRecords({2, 4});
  ASSERT_TRUE(Use("CUST"));
  GO(5);
  EXPECT_EQ(PACK(), PackOutcome::kCompleted);
  ASSERT_TRUE(engine.DbOk) << shared.ErrorText;
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(toolkit::RTrim(Text(1)), "A");
  SKIP(1);
  EXPECT_EQ(toolkit::RTrim(Text(1)), "C");
  CloseDatabases();
  const std::string b = Read("CUST.DBF");
  EXPECT_EQ(Names(b), "ACE");
  EXPECT_EQ(b.size(), 193u + 3 * 32 + 1);
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(b.substr(1, 3), TodayBytes());
  EXPECT_FALSE(Exists("\xE2\x88\x99~TEMP.\xE2\x88\x99\xE2\x88\x99\xE2\x88\x99"));
}

TEST_F(UpdateTest, PackOfEverythingAndOfNothing) {
  MakeFiveRecords({1, 2, 3, 4, 5});
  ASSERT_TRUE(Use("CUST"));
  PACK();
  ASSERT_TRUE(engine.DbOk);
  EXPECT_EQ(RecCount(), 0);
  EXPECT_TRUE(AtEof());
  EXPECT_TRUE(AtBof());
  EXPECT_EQ(Text(1), "          ");
  const std::string empty = Read("CUST.DBF");
  EXPECT_EQ(empty.size(), 194u);
  PACK();  // no records: nothing written
  EXPECT_TRUE(engine.DbOk);
  EXPECT_EQ(Read("CUST.DBF"), empty);
}

TEST_F(UpdateTest, PackShowsProgress) {
  TableBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {"a", "b", "c", "d"};
  Write("P.DBF", BuildDbf(t));
  const ChildResult r = RunInChild([this] {
    ASSERT_TRUE(Use("P"));
    engine.ShowProgress = true;
    PACK();
    std::fflush(stdout);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\n0% complete.\r25% complete.\r50% complete.\r75% complete.\r100% complete.\r\n");
}

TEST_F(UpdateTest, ConfirmAndAbort) {
  const std::string temp_on_disk = "\xE2\x88\x99~TEMP.\xE2\x88\x99\xE2\x88\x99\xE2\x88\x99";
  struct Case {
    const char* what;
    bool confirm;
    std::string keys;
    std::string out;
    std::string names;  // left in the table
    bool temp_left;
    PackOutcome outcome;
  } cases[] = {
      {"confirm no", true, "xn", "\nPack CUST.DBF ?  (y/n) ", "A*BC*DE", false,
       PackOutcome::kAborted},
      {"confirm yes", true, "Y", "\nPack CUST.DBF ?  (y/n) ", "ACE", false,
       PackOutcome::kCompleted},
      {"esc then no", false, std::string("\x1B") + "qN", "\nAbort Pack ?  (y/n) ", "ACE", false,
       PackOutcome::kCompleted},
      {"esc then yes", false, std::string("\x00\x3B\x1By", 4), "\nAbort Pack ?  (y/n) ",
       "A*BC*DE", true, PackOutcome::kAborted},
  };
  for (const Case& c : cases) {
    MakeFiveRecords({2, 4});
    dir_.WriteFile(temp_on_disk, "");
    ::unlink(Path(temp_on_disk).c_str());
    const std::string before = Read("CUST.DBF");
    const ChildResult r = RunInChild([&c, this] {
      shared.ConfirmPack = c.confirm;
      platform::keyboard::UseScript(c.keys);
      if (!Use("CUST")) std::exit(99);
      const PackOutcome outcome = PACK();
      std::fflush(stdout);
      std::exit(engine.DbOk ? 10 + static_cast<int>(outcome) : 1);
    });
    EXPECT_EQ(r.exit_code, 10 + static_cast<int>(c.outcome)) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(Names(Read("CUST.DBF")), c.names) << c.what;
    EXPECT_EQ(Exists(temp_on_disk), c.temp_left) << c.what;
    if (c.names == "A*BC*DE") {
      EXPECT_EQ(Read("CUST.DBF"), before) << c.what;
    }
  }
}

// ---- Failing writes ---------------------------------------------------

// A write to a table fails once `writes_left` is used up.
int writes_left = 0;
int FailingWrite(const platform::FileCallInfo& c) {
  if (c.call != platform::FileCall::kWrite || !kit_test::OnTableFile(c)) return 0;
  if (writes_left-- <= 0) return 101;
  return 0;
}

TEST_F(UpdateTest, FailedAppendIsNotCounted) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  GO(3);
  platform::SetFileFault(FailingWrite);
  writes_left = 0;
  AddRecord();
  EXPECT_EQ(shared.ErrorNumber, 101);
  EXPECT_EQ(shared.ErrorText, "(CUST.DBF)");
  EXPECT_FALSE(engine.DbOk);
  EXPECT_EQ(RecCount(), 5);
  EXPECT_EQ(RecNo(), 3);
  platform::SetFileFault({});
  CloseDatabases();
  const std::string b = Read("CUST.DBF");
  EXPECT_EQ(Get32(b, 4), 5u);
  EXPECT_EQ(b.size(), Get16(b, 8) + 5u * 32 + 1);
  EXPECT_EQ(b.back(), '\x1A');
}

TEST_F(UpdateTest, FailedAppendKeepsTheCurrentRecordsMemo) {
  WriteMemoTable();
  ASSERT_TRUE(Use("M"));
  platform::SetFileFault(FailingWrite);
  writes_left = 0;
  AddRecord();
  EXPECT_EQ(shared.ErrorNumber, 101);
  platform::SetFileFault({});
  REPLACE();  // still on record 1
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  const std::string b = Read("M.DBF");
  EXPECT_EQ(b.substr(Get16(b, 8)), " x0000000042\x1A");
}

TEST_F(UpdateTest, FailedHeaderWriteKeepsTheTableOpen) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  // The record is written, the header after it is not: REPLACE reports it
  // and the header stays to be written.
  SetText(1, "Zed");
  platform::SetFileFault(FailingWrite);
  writes_left = 1;
  REPLACE();
  EXPECT_EQ(shared.ErrorNumber, 101);
  EXPECT_FALSE(engine.DbOk);
  EXPECT_EQ(CurrentWorkArea().Table.State, TableState::kHeaderDirty);
  writes_left = 0;
  CloseTable(CurrentWorkArea().Table);
  EXPECT_EQ(shared.ErrorNumber, 101);
  EXPECT_TRUE(CurrentWorkArea().Table.File.IsOpen());
  EXPECT_FALSE(CurrentWorkArea().Table.RawRecord.empty());
  platform::SetFileFault({});
  CloseDatabases();
  EXPECT_TRUE(engine.DbOk);
  EXPECT_EQ(Read("CUST.DBF").substr(1, 3), TodayBytes());
}

TEST_F(UpdateTest, PackOfOddFieldLengths) {
  // Fields of lengths CREATEDBF would not make (a date of 4, a memo of 4, a
  // logical of 3, a date of 0) keep their lengths and their bytes: the
  // packed table has the same layout, and the program's user record fits it.
  struct Case {
    char type;          // of the odd field
    int length;
    const char* value;  // its stored bytes in both records
  };
  const Case cases[] = {
      {'D', 4, "2026"},
      {'D', 0, ""},
      {'M', 4, "0042"},
      {'L', 3, "T  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + std::to_string(c.length));
    TableBytes t;
    t.fields = {{"NAME", 'C', 2}, {"ODD", c.type, c.length}};
    t.records = {std::string("A ") + c.value, std::string("B ") + c.value};
    t.deleted = {true, false};
    Write("ODD.DBF", BuildDbf(t));
    const std::string before = Read("ODD.DBF");
    ASSERT_TRUE(Use("ODD"));
    shared.ErrorNumber = 0;
    EXPECT_EQ(PACK(), PackOutcome::kCompleted);
    EXPECT_TRUE(engine.DbOk);
    EXPECT_EQ(RecCount(), 1);
    EXPECT_EQ(Text(1), "B ");
    CloseDatabases();
    const std::string after = Read("ODD.DBF");
    const std::size_t hl = Get16(before, 8), rl = Get16(before, 10);
    EXPECT_EQ(after.substr(8, hl - 8), before.substr(8, hl - 8));
    EXPECT_EQ(after.substr(hl, rl), before.substr(hl + rl, rl));
    EXPECT_EQ(after.size(), hl + rl + 1);
    EXPECT_FALSE(Exists(PackTempName()));
  }
}

// What PACK changes of a table: the removed records, the count and the
// date. Every other header byte stays: the version, the reserved bytes 12
// to 31 (the code-page mark at 29 among them), each descriptor byte for byte
// with its name's case and its reserved bytes, and whatever lies between
// the terminator and the first record.
TEST_F(UpdateTest, PackKeepsEveryHeaderByteButCountAndDate) {
  auto dbase3 = [](std::uint8_t version, int extra, std::uint8_t terminator) {
    TableBytes t;
    t.version = version;
    t.fields = {{"name", 'C', 3}, {"Qty", 'N', 2}};
    if (version == 0x83) t.fields.push_back({"memo", 'M', 10});
    const std::string memo = version == 0x83 ? "0000000007" : "";
    t.records = {"aaa 1" + memo, "bbb 2" + memo, "ccc 3" + memo};
    t.deleted = {false, true, false};
    t.extra_header = extra;
    std::string b = BuildDbf(t);
    for (std::size_t i = 12; i < 32; ++i) b[i] = static_cast<char>(0xA0 + i);
    b[29] = 0x57;  // a code-page mark
    b[32 + 12] = 'x';  // a descriptor's data address and reserved bytes
    b[32 + 31] = 'y';
    const std::size_t term = 32 * (t.fields.size() + 1);
    b[term] = static_cast<char>(terminator);
    for (int i = 1; i <= extra; ++i) b[term + i] = static_cast<char>('0' + i);
    return b;
  };
  auto dbase2 = [] {
    std::string b(521, '\0');
    b[0] = 0x02;
    Put16(b, 1, 3);
    b[3] = 6;
    b[4] = 7;
    b[5] = 85;
    Put16(b, 6, 4);
    b.replace(8, 4, "Name");
    b[8 + 11] = 'C';
    b[8 + 12] = 3;
    b[8 + 13] = 'q';  // data address: kept
    b[24] = 0x0D;
    for (std::size_t i = 25; i < 521; ++i) b[i] = static_cast<char>(i & 0x7F);
    b += " aaa*bbb ccc\x1A";
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"dBASE III", dbase3(0x03, 0, 0x0D)},
      {"descriptors ended by 0x0A", dbase3(0x03, 0, 0x0A)},
      {"with memo, bytes after the terminator", dbase3(0x83, 263, 0x0D)},
      {"dBASE II", dbase2()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("KEEP.DBF", c.bytes);
    ASSERT_TRUE(Use("keep"));
    EXPECT_EQ(Field(1), c.bytes[0] == 0x02 ? "Name" : "name");
    EXPECT_EQ(PACK(), PackOutcome::kCompleted);
    EXPECT_EQ(RecCount(), 2);
    EXPECT_EQ(RecNo(), 1);
    CloseDatabases();
    const std::string& b = c.bytes;
    const std::string after = Read("KEEP.DBF");
    const bool old = b[0] == 0x02;
    const std::size_t hl = old ? 521 : Get16(b, 8);
    const std::size_t rl = old ? Get16(b, 6) : Get16(b, 10);
    ASSERT_EQ(after.size(), hl + 2 * rl + 1);
    std::string expected = b.substr(0, hl) + b.substr(hl, rl) + b.substr(hl + 2 * rl, rl) + '\x1A';
    if (old) {
      Put16(expected, 1, 2);
      const std::string today = TodayBytes();  // year, month, day
      expected[3] = today[1];
      expected[4] = today[2];
      expected[5] = today[0];
    } else {
      Put32(expected, 4, 2);
      expected.replace(1, 3, TodayBytes());
    }
    EXPECT_EQ(after, expected);
  }
}

// The file a PACK replaces keeps what the user gave it: its permission
// bits, its owner and group (where the process may set them: always as the
// superuser, the group of its own groups otherwise), and a link to the
// table stays a link, its target packed in the target's directory.
TEST_F(UpdateTest, PackKeepsModeOwnerAndLink) {
  ASSERT_EQ(::mkdir(Path("real").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("links").c_str(), 0755), 0);
  struct Case {
    const char* what;
    const char* open_as;   // the name USE is given
    const char* file;      // the table's own file
    mode_t mode;
  };
  const Case cases[] = {
      {"plain table, mode 640", "PLAIN", "PLAIN.DBF", 0640},
      {"set-group-id bit kept", "GID", "GID.DBF", 02660},
      {"table through a link", "links/LINKED", "real/LINKED.DBF", 0604},
  };
  ASSERT_EQ(::symlink("../real/LINKED.DBF", Path("links/LINKED.DBF").c_str()), 0);
  const bool root = ::geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFiveRecords({2, 4});
    ASSERT_EQ(::rename(Path("CUST.DBF").c_str(), Path(c.file).c_str()), 0);
    ASSERT_EQ(::chmod(Path(c.file).c_str(), c.mode), 0);
    const uid_t uid = root ? 4321 : ::geteuid();
    const gid_t gid = root ? 4322 : ::getegid();
    if (root) {
      ASSERT_EQ(::chown(Path(c.file).c_str(), uid, gid), 0);
    }
    if (root) {
      ASSERT_EQ(::chmod(Path(c.file).c_str(), c.mode), 0);
    }
    ASSERT_TRUE(Use(c.open_as));
    EXPECT_EQ(PACK(), PackOutcome::kCompleted);
    EXPECT_EQ(RecCount(), 3);
    CloseDatabases();
    struct stat st {};
    ASSERT_EQ(::stat(Path(c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(Names(Read(c.file)), "ACE");
    EXPECT_FALSE(Exists(PackTempName()));
    EXPECT_FALSE(Exists("real/" + PackTempName()));
    EXPECT_FALSE(Exists("links/" + PackTempName()));
  }
  struct stat link {};
  ASSERT_EQ(::lstat(Path("links/LINKED.DBF").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST_F(UpdateTest, PackFailingAnywhereLeavesTheTableIntact) {
  // The writes of a PACK: the temporary table's creation, the records, its
  // header and end marker at closing. Each one fails in turn.
  for (int fail_at = 0; fail_at < 6; ++fail_at) {
    MakeFiveRecords({2, 4});
    const std::string before = Read("CUST.DBF");
    ASSERT_TRUE(Use("CUST"));
    platform::SetFileFault(FailingWrite);
    writes_left = fail_at;
    EXPECT_EQ(PACK(), PackOutcome::kFailed) << fail_at;
    EXPECT_EQ(shared.ErrorNumber, 101) << fail_at;
    EXPECT_EQ(shared.ErrorText,
              fail_at < 3 ? "Failure to create temp file " + PackTempName() + " during PACK of CUST.DBF"
                          : "(" + PackTempName() + ") during PACK of CUST.DBF")
        << fail_at;
    EXPECT_FALSE(engine.DbOk);
    platform::SetFileFault({});
    EXPECT_EQ(Read("CUST.DBF"), before) << fail_at;
    EXPECT_FALSE(Exists(PackTempName())) << fail_at << ": the work file is left";
    // The area is still usable.
    EXPECT_TRUE(CurrentWorkArea().InUse);
    GO(5);
    EXPECT_TRUE(engine.DbOk) << fail_at;
    EXPECT_EQ(toolkit::RTrim(Text(1)), "E");
    CloseDatabases();
    EXPECT_EQ(Names(Read("CUST.DBF")), "A*BC*DE") << fail_at;
  }
}

bool RenamesATable(const platform::FileCallInfo& c) {
  return c.call == platform::FileCall::kRename && kit_test::OnTableFile(c);
}

int FailingRename(const platform::FileCallInfo& c) { return RenamesATable(c) ? 5 : 0; }

std::string renamed_from;
int RecordingRename(const platform::FileCallInfo& c) {
  if (RenamesATable(c)) renamed_from = c.name;
  return 0;
}

// The temporary table sits beside the table, so that the rename that ends
// a PACK never has to cross file systems.
TEST_F(UpdateTest, PackBuildsItsCopyInTheTablesDirectory) {
  ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
  TableBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {"a", "b", "c"};
  t.deleted = {false, true, false};
  Write("sub/P.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("sub/p"));
  platform::SetFileFault(RecordingRename);
  EXPECT_EQ(PACK(), PackOutcome::kCompleted);
  platform::SetFileFault({});
  EXPECT_EQ(renamed_from, "SUB/" + PackTempName());
  EXPECT_EQ(RecCount(), 2);
  CloseDatabases();
  EXPECT_EQ(Get32(Read("sub/P.DBF"), 4), 2u);
  EXPECT_EQ(PackTempPath("..\\DATA\\T.DBF"), "..\\DATA\\" + PackTempName());
  EXPECT_EQ(PackTempPath("T.DBF"), PackTempName());
}

TEST_F(UpdateTest, PackThatCannotReplaceKeepsTheOldTable) {
  MakeFiveRecords({2, 4});
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  platform::SetFileFault(FailingRename);
  EXPECT_EQ(PACK(), PackOutcome::kFailed);
  EXPECT_EQ(shared.ErrorNumber, 5);
  EXPECT_EQ(shared.ErrorText, "Unable to replace CUST.DBF during PACK");
  platform::SetFileFault({});
  EXPECT_EQ(Read("CUST.DBF"), before);
  EXPECT_FALSE(Exists(PackTempName()));
  EXPECT_EQ(RecCount(), 5);
  EXPECT_EQ(RecNo(), 1);
}

// A table opened for writing is refused; opened for reading it is not.
int DeniedOpen(const platform::FileCallInfo& c) {
  return c.call == platform::FileCall::kOpen && c.writing && kit_test::OnTableFile(c) ? 5 : 0;
}

// A table the process may read but not write opens read-only: it reads as
// any other, every write to it fails with error 5 and the table's name,
// PACK too, and closing it writes nothing. (The file system's refusal is
// made here by the seam, so that the test means the same as the superuser.)
TEST_F(UpdateTest, AReadOnlyTableReadsButRefusesEveryWrite) {
  MakeFiveRecords({2});
  const std::string before = Read("CUST.DBF");
  platform::SetFileFault(DeniedOpen);
  ASSERT_TRUE(Use("CUST"));
  EXPECT_TRUE(CurrentWorkArea().Table.ReadOnly);
  GO(3);
  EXPECT_EQ(toolkit::RTrim(Text(1)), "C");
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"REPLACE", [this] { SetText(1, "Z"); REPLACE(); }},
      {"AddRecord", [] { AddRecord(); }},
      {"DeleteRecord", [] { DeleteRecord(); }},
      {"RecallRecord", [] { GO(2); RecallRecord(); }},
      {"PACK", [] { EXPECT_EQ(PACK(), PackOutcome::kFailed); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shared.ErrorNumber = 0;
    shared.ErrorText.clear();
    c.write();
    EXPECT_EQ(shared.ErrorNumber, 5);
    EXPECT_FALSE(engine.DbOk);
    const std::string what = c.what;
    if (what != "DeleteRecord" && what != "RecallRecord") {
      EXPECT_EQ(shared.ErrorText, "CUST.DBF is open for reading only");
    }
    EXPECT_EQ(RecCount(), 5);
  }
  shared.ErrorNumber = 0;
  CloseDatabases();
  EXPECT_TRUE(engine.DbOk);
  EXPECT_EQ(Read("CUST.DBF"), before);
  EXPECT_FALSE(Exists(PackTempName()));
  // A directory under a table's name is still refused.
  ASSERT_EQ(::mkdir(Path("DIR.DBF").c_str(), 0755), 0);
  EXPECT_FALSE(Use("DIR"));
  EXPECT_EQ(shared.ErrorNumber, 5);
  EXPECT_EQ(shared.ErrorText, "Failure to open DIR.DBF: not a regular file");
  platform::SetFileFault({});
}

TEST_F(UpdateTest, FlushWritesBringsTheHeaderUpToDateAtOnce) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  engine.FlushWrites = true;
  ClearRecord();
  SetText(1, "F");
  AddRecord();
  ASSERT_TRUE(engine.DbOk);
  const std::string b = Read("CUST.DBF");  // while still open
  EXPECT_EQ(Get32(b, 4), 6u);
  EXPECT_EQ(b.back(), '\x1A');
  EXPECT_EQ(CurrentWorkArea().Table.State, TableState::kClean);
}

}  // namespace
}  // namespace table_test
