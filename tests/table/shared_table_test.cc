// A table shared with other programs: REPLACE writes only what changed, so
// that two programs editing different fields of one record both keep their
// edit, while alone it leaves exactly the bytes a whole-record write would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/table/table_fixture.h"
#include "platform/file_faults.h"
#include "platform/lock.h"
#include "tests/support/table_faults.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;

// Every write through the table engine's file services: where and how much.
struct WriteSeen {
  std::int64_t at;
  std::size_t size;
};
std::vector<WriteSeen> writes;

int RecordingWrite(const platform::FileCallInfo& c) {
  if (c.call == platform::FileCall::kWrite && kit_test::OnTableFile(c)) writes.push_back({c.offset, c.size});
  return 0;
}

class SharedTableTest : public TableTest {
 protected:
  void TearDown() override {
    platform::SetFileFault({});
    TableTest::TearDown();
  }
};

// Random edits of CUST.DBF: each REPLACE changes some fields, sets others
// to the value they have, and sometimes flips the deletion mark. Beside
// it runs the whole-record writer (each REPLACE's record written whole into
// a copy): after every REPLACE the file equals that copy, and every write
// into the records touched only fields whose bytes changed.
TEST_F(SharedTableTest, ReplaceWritesOnlyChangedFieldsAndLeavesTheSameBytes) {
  MakeFiveRecords();
  std::string copy = Read("CUST.DBF");
  const std::size_t hl = Get16(copy, 8), rl = Get16(copy, 10);
  ASSERT_TRUE(Use("CUST"));
  platform::SetFileFault(RecordingWrite);
  std::mt19937 random(20261231);
  const char* const texts[] = {"Ann", "Bob", "A", "Carla Long", "x"};
  const char* const dates[] = {"01/02/99", "12/31/98", "02/29/96", "        "};
  int partial_writes = 0;
  for (int step = 0; step < 400; ++step) {
    const auto n = static_cast<std::int32_t>(1 + random() % 5);
    if (random() % 2 == 0) {
      GO(n);
    } else {  // a scan's load, which keeps its copy of the record in the read-ahead
      GoTop();
      for (std::int32_t r = 1; r < n; ++r) SKIP(1);
    }
    ASSERT_TRUE(engine.DbOk);
    ASSERT_EQ(RecNo(), n);
    const std::string before = Read("CUST.DBF").substr(hl + std::size_t(n - 1) * rl, rl);
    for (int field = 1; field <= 5; ++field) {
      switch (random() % 3) {
        case 0: break;  // untouched
        case 1:         // the value it has
          if (field == 1) SetText(1, Text(1));
          if (field == 3) SetLong(3, Long(3));
          if (field == 5) SetBool(5, Bool(5));
          break;
        default:
          if (field == 1) SetText(1, texts[random() % 5]);
          if (field == 2) SetReal(2, static_cast<double>(random() % 100000) / 100.0);
          if (field == 3) SetLong(3, static_cast<std::int32_t>(random() % 10000));
          if (field == 4) SetText(4, dates[random() % 4]);
          if (field == 5) SetBool(5, random() % 2 == 0);
      }
    }
    if (random() % 5 == 0) Record()[0] = Record()[0] != 0 ? 0 : 1;
    writes.clear();
    REPLACE();
    ASSERT_TRUE(engine.DbOk) << shared.ErrorText;

    const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
    const std::string after(raw.begin(), raw.end());
    copy.replace(hl + std::size_t(n - 1) * rl, rl, after);
    copy.replace(1, 3, TodayBytes());
    const std::string file = Read("CUST.DBF");
    ASSERT_EQ(file, copy) << "step " << step;

    // Which bytes of the record changed; the fields around them.
    const TableFile& t = CurrentWorkArea().Table;
    std::vector<bool> may_write(rl, false);
    may_write[0] = before[0] != after[0];
    for (const FieldDesc& f : t.Fields) {
      if (before.compare(f.Offset, f.Length, after, f.Offset, f.Length) != 0) {
        for (std::size_t i = f.Offset; i < std::size_t{f.Offset} + f.Length; ++i) may_write[i] = true;
      }
    }
    std::size_t record_bytes = 0;
    for (const WriteSeen& w : writes) {
      ASSERT_GE(w.at, 0);
      const auto at = static_cast<std::size_t>(w.at);
      if (at < hl) continue;  // the header
      ASSERT_GE(at, hl + std::size_t(n - 1) * rl) << "step " << step;
      for (std::size_t i = 0; i < w.size; ++i) {
        const std::size_t in_record = at - hl - std::size_t(n - 1) * rl + i;
        ASSERT_LT(in_record, rl) << "step " << step;
        ASSERT_TRUE(may_write[in_record]) << "step " << step << ": byte " << in_record << " did not change";
      }
      record_bytes += w.size;
    }
    if (before != after) {
      EXPECT_GT(record_bytes, 0u) << "step " << step;
    }
    if (record_bytes > 0 && record_bytes < rl) ++partial_writes;
  }
  EXPECT_GT(partial_writes, 0);
  platform::SetFileFault({});
  CloseDatabases();
  EXPECT_EQ(Read("CUST.DBF"), copy);
}

// A scan in one work area has record 3 loaded; another area of the same
// program, with the same file open under another name, changes one field of
// it, then the scan's area changes another: both changes are in the file.
TEST_F(SharedTableTest, AnEditAfterAScanKeepsWhatAnotherAreaWroteMeanwhile) {
  MakeFiveRecords();
  shared.CurrentArea = 2;
  ASSERT_TRUE(Use("./CUST.DBF"));
  GoTop();
  SKIP(1);
  SKIP(1);
  ASSERT_EQ(RecNo(), 3);
  shared.CurrentArea = 1;
  ASSERT_TRUE(Use("CUST"));
  GO(3);
  SetText(1, "CHANGED");
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  shared.CurrentArea = 2;
  SetLong(3, 77);
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  ASSERT_TRUE(Use("CUST"));
  GO(3);
  EXPECT_EQ(Text(1), "CHANGED   ");
  EXPECT_EQ(Long(3), 77);
}

// A scan has record 33 loaded, the last of the first block it read ahead
// (records 2 to 33); the program then reads records 34 and 33 into the raw
// record, the first of them a read that refills the read-ahead, and edits
// the text of record 33. REPLACE writes that edit and keeps every other
// field's bytes as stored (AMOUNT's leading zeros), whatever the refill put
// where the record was.
TEST_F(SharedTableTest, AnEditAfterTheReadAheadMovedOnKeepsTheStoredBytes) {
  TableBytes t;
  t.fields = {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"COUNT", 'N', 4}};
  for (int i = 1; i <= 100; ++i) {
    char rec[32];
    std::snprintf(rec, sizeof rec, "R%-9d%08.2f%4d", i, 1.5 * i, i);
    t.records.push_back(rec);
  }
  Write("CUST.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("CUST"));
  GoTop();
  while (RecNo() < 33) SKIP(1);
  ASSERT_EQ(Long(3), 33);
  TableFile& table = CurrentWorkArea().Table;
  ReadRecord(table, 34);
  ReadRecord(table, 33);
  ASSERT_TRUE(engine.DbOk);
  SetText(1, "CHANGED");
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  const std::string file = Read("CUST.DBF");
  const std::size_t hl = Get16(file, 8);
  const std::size_t rl = Get16(file, 10);
  EXPECT_EQ(file.substr(hl + 32 * rl, rl), " CHANGED   00049.50  33");
  EXPECT_EQ(file.substr(hl + 64 * rl, rl), " R65       00097.50  65");
}

// Two programs (two processes) have record 1 loaded; each changes one field
// and stores it: both changes are in the file.
TEST_F(SharedTableTest, TwoProgramsEditingDifferentFieldsOfOneRecordBothKeepTheirEdit) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  GO(1);
  const ChildResult child = RunInChild([&] {
    StartTableEngine();
    ASSERT_TRUE(Use("CUST"));
    GO(1);
    SetLong(3, 777);
    REPLACE();
    std::printf("%d", engine.DbOk ? 1 : 0);
    CloseDatabases();
  });
  ASSERT_EQ(child.exit_code, 0);
  ASSERT_EQ(child.out, "1");
  SetText(1, "Parent");
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  const std::string b = Read("CUST.DBF");
  const std::string record = b.substr(Get16(b, 8), Get16(b, 10));
  EXPECT_EQ(record.substr(1, 10), "Parent    ");
  EXPECT_EQ(record.substr(19, 4), " 777");
}

// A second program that has a table open: a child process that USEs it,
// says so, and keeps it open until the test lets it go.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& table) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      StartTableEngine();
      std::vector<std::uint8_t> record(UserRecordSizeOfTable(table));
      USE(table, record.data(), static_cast<std::uint16_t>(record.size()));
      const char ok = engine.DbOk ? '1' : '0';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(3);
      char c;
      while (::read(go[0], &c, 1) > 0) {
      }
      CloseDatabases();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    release_ = go[1];
    char ok = 0;
    opened_ = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
  }
  ~OtherProgram() { Close(); }
  bool opened() const { return opened_; }
  // Lets the program close the table and end; its exit code.
  int Close() {
    if (pid_ <= 0) return -1;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

TEST_F(SharedTableTest, PackIsRefusedWhileAnotherProgramHasTheTableOpen) {
  MakeFiveRecords({2, 4});
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  {
    OtherProgram other("CUST.DBF");
    ASSERT_TRUE(other.opened());
    EXPECT_EQ(PACK(), PackOutcome::kInUse);
    EXPECT_EQ(shared.ErrorNumber, 0);
    EXPECT_TRUE(engine.DbOk);
    EXPECT_EQ(Read("CUST.DBF"), before);
    EXPECT_FALSE(Exists(PackTempName()));
    // The table goes on as it was.
    GO(5);
    EXPECT_EQ(toolkit::RTrim(Text(1)), "E");
    EXPECT_EQ(other.Close(), 0);
  }
  // Alone with it again: the pack goes ahead.
  EXPECT_EQ(PACK(), PackOutcome::kCompleted);
  EXPECT_EQ(RecCount(), 3);
}

TEST_F(SharedTableTest, ATableBeingPackedCannotBeOpenedByAnotherProgram) {
  MakeFiveRecords({2});
  ASSERT_TRUE(Use("CUST"));
  // The lock PACK holds from its start to the rename, taken as PACK takes it.
  TableFile& t = CurrentWorkArea().Table;
  ASSERT_EQ(platform::LockKitRegion(t.File.fd(), platform::KitLock::kOpen, true, false), 0);
  const ChildResult child = RunInChild([] {
    StartTableEngine();
    shared.HaltOnError = false;
    std::vector<std::uint8_t> record(UserRecordSizeOfTable("CUST.DBF") + 1u);
    std::printf("%d %s", shared.ErrorNumber, shared.ErrorText.c_str());
  });
  EXPECT_EQ(child.out, "5 Failure to open CUST.DBF: another program is packing it");
  ASSERT_EQ(platform::LockKitRegion(t.File.fd(), platform::KitLock::kOpen, false, false), 0);
}

// Appends of two programs each get a record of their own, and the count
// written back is never lower than what the other program counted.
TEST_F(SharedTableTest, AppendsOfTwoProgramsEachGetTheirOwnRecord) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  GO(2);
  const ChildResult child = RunInChild([] {
    StartTableEngine();
    shared.HaltOnError = false;
    std::vector<std::uint8_t> record(UserRecordSizeOfTable("CUST.DBF"));
    USE("CUST.DBF", record.data(), static_cast<std::uint16_t>(record.size()));
    for (const char* name : {"child 1", "child 2", "child 3"}) {
      ClearRecord();
      PutText(FieldAddress(1), 10, name);
      AddRecord();
    }
    std::printf("%d", RecCount());
    CloseDatabases();
  });
  ASSERT_EQ(child.out, "8");
  EXPECT_EQ(Get32(Read("CUST.DBF"), 4), 8u) << "the child's appends are counted on disk";
  // This program still counts 5; its append goes behind the child's.
  ClearRecord();
  SetText(1, "parent");
  AddRecord();
  ASSERT_TRUE(engine.DbOk);
  EXPECT_EQ(RecNo(), 9);
  EXPECT_EQ(RecCount(), 9);
  // An edit afterwards writes the count back as it is on disk.
  GO(2);
  SetLong(3, 42);
  REPLACE();
  CloseDatabases();
  const std::string b = Read("CUST.DBF");
  ASSERT_EQ(Get32(b, 4), 9u);
  const std::size_t hl = Get16(b, 8), rl = Get16(b, 10);
  const char* const names[] = {"A", "B", "C", "D", "E", "child 1", "child 2", "child 3", "parent"};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(toolkit::RTrim(b.substr(hl + i * rl + 1, 10)), names[i]) << "record " << i + 1;
  }
  EXPECT_EQ(b.size(), hl + 9 * rl + 1);
  EXPECT_EQ(b.back(), '\x1A');
}

// A writer outside the kit that appends a record and counts it, between
// two writes of this program: it is not cut off.
TEST_F(SharedTableTest, AWriterOutsideTheKitIsNeverCutOff) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  GO(1);
  {
    std::string b = Read("CUST.DBF");
    const std::size_t hl = Get16(b, 8), rl = Get16(b, 10);
    std::string rec = " outside";
    rec.resize(rl, ' ');
    b.replace(hl + 5 * rl, 1, rec + "\x1A");
    Put32(b, 4, 6);
    Write("CUST.DBF", b);
  }
  SetText(1, "first");
  REPLACE();
  EXPECT_EQ(Get32(Read("CUST.DBF"), 4), 6u);
  CloseDatabases();
  EXPECT_EQ(Get32(Read("CUST.DBF"), 4), 6u);
}

// Counts at the largest a layout can hold: an append is refused plainly,
// nothing is written, the count stays.
TEST_F(SharedTableTest, AnAppendBeyondTheLargestCountIsRefused) {
  // dBASE III: 2^31 - 1 records, one of them in the file.
  TableBytes tb;
  tb.fields = {{"A", 'C', 4}};
  tb.records = {"abcd"};
  std::string dbase3 = BuildDbf(tb);
  Put32(dbase3, 4, 0x7FFFFFFF);
  // dBASE II: 65535 records, one of them in the file.
  std::string dbase2(521, '\0');
  dbase2[0] = 0x02;
  Put16(dbase2, 1, 0xFFFF);
  Put16(dbase2, 6, 5);
  dbase2.replace(8, 1, "A");
  dbase2[8 + 11] = 'C';
  dbase2[8 + 12] = 4;
  dbase2[24] = 0x0D;
  dbase2 += " abcd\x1A";
  struct Case {
    std::string bytes;
    std::int32_t count;
  };
  const Case cases[] = {{dbase3, 0x7FFFFFFF}, {dbase2, 0xFFFF}};
  for (const Case& c : cases) {
    Write("FULL.DBF", c.bytes);
    ASSERT_TRUE(Use("FULL"));
    EXPECT_EQ(RecCount(), c.count);
    ClearRecord();
    AddRecord();
    EXPECT_EQ(shared.ErrorNumber, 212);
    EXPECT_EQ(shared.ErrorText, "Database \"FULL.DBF\" holds " + std::to_string(c.count) +
                                    " records, the most a table can: nothing appended.");
    EXPECT_FALSE(engine.DbOk);
    EXPECT_EQ(RecCount(), c.count);
    CloseDatabases();
    EXPECT_EQ(Read("FULL.DBF"), c.bytes);
  }
}

// Names that are not regular files are refused before they are opened:
// nothing blocks on a pipe or reads a device.
TEST_F(SharedTableTest, NamesThatAreNotRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo(Path("PIPE.DBF").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(Path("DIR.DBF").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/zero", Path("ZERO.DBF").c_str()), 0);
  for (const char* name : {"PIPE.DBF", "DIR.DBF", "ZERO.DBF"}) {
    TableFile t;
    t.Name = name;
    OpenTable(t);
    EXPECT_FALSE(engine.DbOk) << name;
    EXPECT_EQ(shared.ErrorNumber, 5) << name;
    EXPECT_EQ(shared.ErrorText, "Failure to open " + std::string(name) + ": not a regular file");
    EXPECT_FALSE(t.File.IsOpen()) << name;
  }
}

}  // namespace
}  // namespace table_test
