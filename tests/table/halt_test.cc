// The halt screen, its exit code, and the tables closed on the way out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/table/table_fixture.h"
#include "toolkit/table/table.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;

class HaltTest : public TableTest {};

TEST_F(HaltTest, RecordZeroOfCustomer) {
  MakeFiveRecords();
  Write("CUSTOMER.DBF", Read("CUST.DBF"));
  const ChildResult r = RunInChild([this] {
    shared.HaltOnError = true;
    Use("CUSTOMER");
    ReadRecord(CurrentWorkArea().Table, 0);
    std::printf("not reached\n");
  });
  EXPECT_EQ(r.exit_code, 212);
  // Standard output is no terminal here: the screen goes to standard error.
  EXPECT_EQ(r.err,
            "\a\nProgram halted.\nError # 212 (Request beyond range)\n"
            "Invalid record number = 0 (CUSTOMER.DBF)\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(HaltTest, ScreenForEveryKindOfNumber) {
  struct Case {
    int number;
    std::string text;
    std::string line;
  } cases[] = {
      {254, "x", "Error # 254 (Kelvane internal error)"},
      {7, "", "Error #   7 (Undefined error)"},
      {2, "Failure to open A.DBF", "Error #   2 (File not found)"},
      {17, "", "Error #  17 (Cannot rename across drives)"},
      {223, "", "Error # 223 (Index version mismatch)"},
      {209, "", "Error # 209 (Overlay file read error)"},
  };
  for (const Case& c : cases) {
    const ChildResult r = RunInChild([&c] {
      shared.ErrorNumber = static_cast<std::int16_t>(c.number);
      shared.ErrorText = c.text;
      ReportError();
    });
    EXPECT_EQ(r.exit_code, c.number);
    EXPECT_EQ(r.err, "\a\nProgram halted.\n" + c.line + "\n" + c.text + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(HaltTest, NothingToReport) {
  const ChildResult r = RunInChild([] {
    shared.ErrorNumber = 0;
    ReportError();
    std::printf("returned");
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "returned");
}

TEST_F(HaltTest, ExitChainClosesTablesAfterAHalt) {
  MakeFiveRecords();
  Write("SECOND.DBF", Read("CUST.DBF"));
  const ChildResult r = RunInChild([this] {
    shared.HaltOnError = true;
    Use("CUST");
    ClearRecord();
    SetText(1, "new");
    AddRecord();
    shared.CurrentArea = 4;
    Use("SECOND");
    GO(3);
    DeleteRecord();
    GO(-1);  // halts
  });
  EXPECT_EQ(r.exit_code, 212);
  const std::string a = Read("CUST.DBF");
  EXPECT_EQ(Get32(a, 4), 6u);
  EXPECT_EQ(a.substr(1, 3), TodayBytes());
  EXPECT_EQ(a.size(), Get16(a, 8) + 6u * 32 + 1);
  EXPECT_EQ(a.back(), '\x1A');
  const std::string b = Read("SECOND.DBF");
  EXPECT_EQ(b.substr(1, 3), TodayBytes());
  EXPECT_EQ(b[Get16(b, 8) + 2 * 32], '*');
}

TEST_F(HaltTest, ExitChainClosesTablesAtANormalEnd) {
  MakeFiveRecords();
  const ChildResult r = RunInChild([this] {
    Use("CUST");
    ClearRecord();
    AddRecord();
  });  // returns: exit(0) runs the chain
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Get32(Read("CUST.DBF"), 4), 6u);
}

TEST_F(HaltTest, SomeFailuresNeverHalt) {
  const ChildResult r = RunInChild([] {
    shared.HaltOnError = true;
    DeleteRecord();
    RecallRecord();
    RawNextRecord();
    RawFirstRecord();
    std::printf("%d %d", shared.ErrorNumber, engine.DbOk ? 1 : 0);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "215 0");
}

TEST_F(HaltTest, HaltingOffReturnsNeutrally) {
  shared.HaltOnError = false;
  GoTop();
  EXPECT_EQ(shared.ErrorNumber, 215);
  EXPECT_EQ(shared.ErrorText, "No database in use. (GoTop)");
  EXPECT_FALSE(engine.DbOk);
}

}  // namespace
}  // namespace table_test
