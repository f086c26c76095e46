// The example program built on the toolkit: list_table on a table written
// byte by byte here.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"

namespace {

// A dBASE III table: NAME C(6), QTY N(4), PRICE N(6,2), WHEN D, OK L;
// two records, the second marked deleted. The name holds 0x8E (an A with
// umlaut in code page 437).
std::string TwoRecordTable() {
  std::string h = kit_test::DbfHeader(
      2, {{"NAME", 'C', 6}, {"QTY", 'N', 4}, {"PRICE", 'N', 6, 2}, {"WHEN", 'D', 8}, {"OK", 'L', 1}});
  h += std::string(" ") + "\x8E" "le   " + "  12" + "  3.50" + "19991231" + "T";
  h += std::string("*") + "pear  " + "  -3" + " -0.25" + "        " + "F";
  h += "\x1A";
  return h;
}

class ListTableTest : public ::testing::Test {
 protected:
  kit_test::RunResult List(const std::vector<std::string>& args) {
    kit_test::RunOptions o;
    o.cwd = dir_.path();
    return kit_test::Run(kit_test::BinPath("list_table"), args, o);
  }
  kit_test::ScratchDir dir_;
};

TEST_F(ListTableTest, ListsEveryRecordWithItsFieldNames) {
  dir_.WriteFile("STOCK.DBF", TwoRecordTable());
  const auto r = List({"stock"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "STOCK.DBF: 2 records, 5 fields\n"
            "\nRecord 1\n"
            "  NAME   \x8Ele\n"
            "  QTY    12\n"
            "  PRICE  3.50\n"
            "  WHEN   12/31/1999\n"
            "  OK     T\n"
            "\nRecord 2 (deleted)\n"
            "  NAME   pear\n"
            "  QTY    -3\n"
            "  PRICE  -0.25\n"
            "  WHEN     /  /    \n"
            "  OK     F\n");
  EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), TwoRecordTable()) << "only read, never written";

  const auto hidden = List({"STOCK.DBF", "-d"});
  ASSERT_EQ(hidden.exit_code, 0);
  EXPECT_EQ(hidden.out.find("Record 2"), std::string::npos) << hidden.out;
  EXPECT_NE(hidden.out.find("Record 1"), std::string::npos);
}

// Numbers the program's record cannot hold are listed as stored; numbers
// padded with NUL bytes or written left-aligned as the number they are.
TEST_F(ListTableTest, NumbersAreListedAsStored) {
  std::string t = kit_test::DbfHeader(1, {{"BIG", 'N', 10}, {"MONEY", 'N', 16, 2}, {"PAD", 'N', 9}, {"LEFT", 'N', 8, 2}});
  t += std::string(" ") + "5000000000" + "1234567890123.45" + std::string("12\0\0\0\0\0\0\0", 9) + "12.50   ";
  t += "\x1A";
  dir_.WriteFile("BIG.DBF", t);
  const auto r = List({"big"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "BIG.DBF: 1 records, 4 fields\n"
            "\nRecord 1\n"
            "  BIG    5000000000\n"
            "  MONEY  1234567890123.45\n"
            "  PAD    12\n"
            "  LEFT   12.50\n");
  EXPECT_EQ(dir_.ReadFile("BIG.DBF"), t);
}

TEST_F(ListTableTest, AMissingTableEndsWithTheHaltScreenAndItsNumber) {
  const auto r = List({"nothere"});
  EXPECT_EQ(r.exit_code, 2);
  // On standard error: standard output, a pipe here, holds only the listing.
  EXPECT_NE(r.err.find("Program halted."), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(List({}).exit_code, 1);
}

// On a terminal the halt screen is text like any other the kit shows: its
// code page 437 bytes appear as UTF-8 (a name with 0x81 shows "ü"), also
// when standard output is redirected and the screen goes to standard error.
TEST_F(ListTableTest, TheHaltScreenOnATerminalIsUtf8) {
  const std::string list = kit_test::ShellQuote(kit_test::BinPath("list_table"));
  struct Case {
    const char* what;
    std::string command;
  };
  const Case cases[] = {
      {"on the terminal", list + " \u00fcber; echo rc=$?; sleep 5"},
      {"standard output to a file", list + " \u00fcber > OUT.TXT; echo rc=$?; sleep 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_test::TmuxSession tmux(c.command, dir_.path());
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("rc=2")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("Error #   2 (File not found)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Failure to open \u00fcber.DBF"), std::string::npos) << screen;
  }
  EXPECT_EQ(dir_.ReadFile("OUT.TXT"), "");
}

}  // namespace
