// A table shared with other programs: REPLACE writes only what changed, so
// that two programs editing different fields of one record both keep their
// edit, while alone it leaves exactly the bytes a whole-record write would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/table/table_fixture.h"
#include "toolkit/table/file_ops.h"
#include "toolkit/table/table.h"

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

int RecordingWrite(platform::File& f, const void* buf, std::size_t size) {
  std::int64_t at = -1;
  f.Position(&at);
  writes.push_back({at, size});
  return PlatformFileOps().Write(f, buf, size);
}

class SharedTableTest : public TableTest {
 protected:
  void TearDown() override {
    file_ops = PlatformFileOps();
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
  file_ops.Write = RecordingWrite;
  std::mt19937 random(20261231);
  const char* const texts[] = {"Ann", "Bob", "A", "Carla Long", "x"};
  const char* const dates[] = {"01/02/99", "12/31/98", "02/29/96", "        "};
  int partial_writes = 0;
  for (int step = 0; step < 400; ++step) {
    const auto n = static_cast<std::int32_t>(1 + random() % 5);
    GO(n);
    ASSERT_TRUE(engine.DbOk);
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
  file_ops = PlatformFileOps();
  CloseDatabases();
  EXPECT_EQ(Read("CUST.DBF"), copy);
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

}  // namespace
}  // namespace table_test
