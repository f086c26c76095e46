// A Visual FoxPro table in every program, as users run them: listed by
// list_table, indexed by a character key with tabidx build, browsed in key
// order in tmux where typing changes nothing, and never written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/xbase_files.h"

namespace {

// Each record is the field widths laid end to end with no separators: 6 for NAME, 4 for COUNT, 8
// for RATE and 1 for _NullFlags, so 19 bytes. zeta is stored before alpha, which makes record
// order and key order differ.
std::string VisualTable() {
  using kit_test::Le32;
  using kit_test::LeDouble;
  const std::vector<kit_test::VfpField> fields = {
      {"NAME", 'C', 6}, {"COUNT", 'I', 4}, {"RATE", 'B', 8, 2}, {"_NullFlags", '0', 1, 0, 0x05}};
  return kit_test::VfpTable(0x31, fields,
                            {"zeta  " + Le32(3) + LeDouble(1.5) + std::string(1, '\0'),
                             "alpha " + Le32(static_cast<std::uint32_t>(-9)) + LeDouble(-2.25) +
                                 std::string(1, '\0')});
}

// The program starts in the scratch directory because the tests pass bare table names such as
// "vis" and look for byname.IND in that same place.
kit_test::RunResult RunIn(const kit_test::ScratchDir& dir, const std::string& program,
                          const std::vector<std::string>& args) {
  kit_test::RunOptions o;
  o.cwd = dir.path();
  return kit_test::Run(kit_test::BinPath(program), args, o);
}

TEST(VisualTableTest, ListedIndexedAndBrowsedButNeverWritten) {
  kit_test::ScratchDir dir;
  // The bytes are kept to be compared with the file at the very end.
  const std::string table = VisualTable();
  dir.WriteFile("VIS.DBF", table);
  const auto listed = RunIn(dir, "list_table", {"vis"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "VIS.DBF: 2 records, 3 fields\n"
            "\nRecord 1\n  NAME   zeta\n  COUNT  3\n  RATE   1.50\n"
            "\nRecord 2\n  NAME   alpha\n  COUNT  -9\n  RATE   -2.25\n");
  const auto built = RunIn(dir, "tabidx", {"build", "vis", "byname", "name"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  // Browsing needs this index, so a missing one stops the test here.
  ASSERT_TRUE(dir.Exists("byname.IND"));

  // The session takes one command line, hence the shell quoting of the program's path.
  kit_test::TmuxSession tmux(kit_test::ShellQuote(kit_test::BinPath("tabidx")) + " browse vis byname name",
                             dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:2/2")) << tmux.Capture();  // alpha comes first
  tmux.SendLiteral("xyz");
  tmux.SendKeys("F2");
  ASSERT_TRUE(tmux.WaitFor("Editing Records not permitted. Press any key...")) << tmux.Capture();
  // Space answers the message, then Down moves from alpha to zeta, which is record 1.
  tmux.SendKeys("Space Down");
  ASSERT_TRUE(tmux.WaitFor("Rec:1/2")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("xyz"), std::string::npos) << tmux.Capture();
  tmux.SendKeys("Escape");
  // The program must have ended before the table is read back, or a late write could be missed.
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("VIS.DBF"), table);
}

}  // namespace
