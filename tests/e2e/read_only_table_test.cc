// A table the user may read but not write (mode 444 and another owner), as
// the programs on the toolkit meet it: list_table lists it, tabulon and
// tabidx browse show it as with NOMODIFY and say so once on the message row,
// and a write a program attempts reports its error; a table in a directory
// that takes no new file cannot be packed, and the halt says which table.
// The table's bytes never change. Run as the superuser, the programs are started as the user
// "nobody" (uid 65534), for whom the root-owned 444 file is read-only.
// Nothing here depends on the date (nothing is written), so the programs
// run on the real clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"

namespace {

std::string Table() {
  std::string h = kit_test::DbfHeader(2, {{"NAME", 'C', 6}, {"QTY", 'N', 4}});
  h += std::string(" ") + "apple " + "  12";
  h += std::string(" ") + "pear  " + "  -3";
  return h + "\x1A";
}

// The prefix that runs a program as a user who may only read the table.
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups", "--"};

class ReadOnlyTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("STOCK.DBF", Table());
    ASSERT_EQ(::chmod((dir_ / "STOCK.DBF").c_str(), 0444), 0);
    as_other_ = ::geteuid() == 0;
    if (as_other_) {
      if (::access(kAsNobody[0].c_str(), X_OK) != 0) GTEST_SKIP() << "no setpriv to drop privileges";
      ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    }
  }
  // argv of a program run so that the table is read-only for it.
  std::vector<std::string> Argv(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = as_other_ ? kAsNobody : std::vector<std::string>{};
    argv.push_back(kit_test::BinPath(program));
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  std::string Command(const std::string& program, const std::vector<std::string>& args) const {
    std::string line;
    for (const std::string& word : Argv(program, args)) line += (line.empty() ? "" : " ") + kit_test::ShellQuote(word);
    return line;
  }
  kit_test::ScratchDir dir_;
  bool as_other_ = false;
};

TEST_F(ReadOnlyTableTest, ListTableListsIt) {
  const std::vector<std::string> argv = Argv("list_table", {"stock"});
  kit_test::RunOptions o;
  o.cwd = dir_.path();
  const auto r = kit_test::Run(argv[0], {argv.begin() + 1, argv.end()}, o);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("STOCK.DBF: 2 records, 2 fields"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  NAME  pear"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), Table());
}

// Both browsers: the note on the message row, a menu without the commands
// that write, and those commands refused; Esc ends the program with the
// table as it was.
TEST_F(ReadOnlyTableTest, BrowsersShowItAsWithNoModify) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"tabulon", {"stock"}}, {"tabidx", {"browse", "stock"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    kit_test::TmuxSession tmux(Command(c.program, c.args), dir_.path());
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Read-only table: STOCK.DBF")) << tmux.Capture();
    std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("Esc=Quit  F5=GoTo"), std::string::npos) << screen;
    for (const char* writing : {"F2=Edit", "F3=Append", "F4=Pack", "^U=Delete"}) {
      EXPECT_EQ(screen.find(writing), std::string::npos) << writing << "\n" << screen;
    }
    // The note is said once: the message row is another's afterwards.
    tmux.SendKeys("F4");
    ASSERT_TRUE(tmux.WaitFor("not permitted. Press any key...")) << tmux.Capture();
    tmux.SendKeys("Space");
    ASSERT_TRUE(tmux.WaitFor("apple")) << tmux.Capture();
    tmux.SendKeys("Down F2");
    ASSERT_TRUE(tmux.WaitFor("not permitted. Press any key...")) << tmux.Capture();
    tmux.SendKeys("Space");
    tmux.SendKeys("C-u");
    ASSERT_TRUE(tmux.WaitFor("Deleting Records not permitted. Press any key...")) << tmux.Capture();
    tmux.SendKeys("Space");
    tmux.SendLiteral("x");
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
    EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), Table());
  }
}

// A write the program attempts still fails, with the error of a write to a
// read-only file, and nothing is written.
TEST_F(ReadOnlyTableTest, AWriteAttemptedReportsItsError) {
  kit_test::TmuxSession tmux(Command("edit_record", {"stock", "1"}) + "; echo rc=$?; sleep 5", dir_.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("NAME: apple")) << tmux.Capture();
  tmux.SendLiteral("plum");
  tmux.SendKeys("PageDown");
  ASSERT_TRUE(tmux.WaitFor("rc=5")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Error #   5 (File access denied)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("STOCK.DBF is open for reading only"), std::string::npos) << screen;
  EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), Table());
}

// A PACK that fails halts with a screen that names the table, its text in
// UTF-8 on the terminal (the temporary name's 0xF9 dots as U+2219): here
// the table may be written but its directory takes no new file.
TEST_F(ReadOnlyTableTest, AFailedPackNamesTheTable) {
  ASSERT_EQ(::mkdir((dir_ / "sub").c_str(), 0755), 0);
  dir_.WriteFile("sub/STOCK.DBF", Table());
  if (as_other_) {
    ASSERT_EQ(::chown((dir_ / "sub/STOCK.DBF").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((dir_ / "sub").c_str(), 0755), 0);
  } else {
    ASSERT_EQ(::chmod((dir_ / "sub").c_str(), 0555), 0);
  }
  ASSERT_EQ(::chmod((dir_ / "sub/STOCK.DBF").c_str(), 0644), 0);
  kit_test::TmuxSession tmux(Command("tabulon", {"sub/stock"}) + "; echo rc=$?; sleep 5", dir_.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("F4=Pack")) << tmux.Capture();
  tmux.SendKeys("F4");
  ASSERT_TRUE(tmux.WaitFor("(Pack)")) << tmux.Capture();
  tmux.SendLiteral("Y");
  ASSERT_TRUE(tmux.WaitFor("rc=")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("rc=5"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error #   5 (File access denied)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Failure to create temp file SUB/\u2219~TEMP.\u2219\u2219\u2219 during PACK of SUB/STOCK.DBF"),
            std::string::npos)
      << screen;
  ::chmod((dir_ / "sub").c_str(), 0755);
  EXPECT_EQ(dir_.ReadFile("sub/STOCK.DBF"), Table());
}

// A table on a read-only mount (its mode would allow writing): list_table
// lists it, and a PACK fails with error 5 naming the table, the table as it
// was. The mount is made in a mount namespace of the test's own, where the
// machine allows it.
TEST(ReadOnlyMountTest, ListedButNeverPacked) {
  kit_test::ScratchDir dir;
  std::filesystem::create_directory(dir / "ro");
  dir.WriteFile("ro/STOCK.DBF", Table());
  kit_test::RunOptions o;
  o.cwd = dir.path();
  const kit_test::RunResult r = kit_test::Run(
      "/usr/bin/unshare",
      {"-m", "/bin/sh", "-c",
       "mount --bind ro ro 2>/dev/null && mount -o remount,bind,ro ro 2>/dev/null || exit 77; "
       "\"$0\" ro/stock > LISTED.TXT; echo $? > LISTED.RC; exec \"$1\" pack ro/STOCK.DBF",
       kit_test::BinPath("list_table"), kit_test::TestProgramPath("table_tool")},
      o);
  if (r.exit_code == 77 || r.exit_code == -1 || r.err.find("unshare") != std::string::npos) {
    GTEST_SKIP() << "no read-only mount can be made here: " << r.err;
  }
  EXPECT_EQ(dir.ReadFile("LISTED.RC"), "0\n");
  EXPECT_NE(dir.ReadFile("LISTED.TXT").find("RO/STOCK.DBF: 2 records, 2 fields"), std::string::npos)
      << dir.ReadFile("LISTED.TXT");
  EXPECT_EQ(r.exit_code, 5) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("is open for reading only"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(dir.ReadFile("ro/STOCK.DBF"), Table());
}

}  // namespace
