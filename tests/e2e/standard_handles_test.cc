// Programs started with standard handles closed: no file they open may get
// one of those numbers, so screen text, listings and input never go into or
// come out of a BBS data file or a table. These runs use the real clock, so
// that nothing but the program's own start-up runs before its first file is
// opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

const std::vector<std::string> kBbsFiles = {"CONFIG.BBS", "SYSTEM.BBS", "USER.BBS", "INDEX.BBS",
                                            "MESSAGE.BBS"};

std::map<std::string, std::string> Snapshot(const kit_test::ScratchDir& dir,
                                            const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names) files[name] = dir.ReadFile(name);
  return files;
}

kit_test::RunResult RunClosed(const kit_test::ScratchDir& dir, const std::string& program,
                              const std::vector<std::string>& args, std::vector<int> closed,
                              const std::string& input = "") {
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  opt.stdin_bytes = input;
  opt.closed_fds = std::move(closed);
  opt.timeout_seconds = 20;
  return kit_test::Run(program, args, opt);
}

// The sample survey table with every date moved to today (real clock).
std::string SurveysOfToday() {
  std::string table = kit_test::ReadFileBytes(kit_test::SourcePath("samples/SURVEY.DBF"));
  const std::size_t header = Word(table, 8), length = Word(table, 10);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[32];
  std::snprintf(today, sizeof today, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  constexpr std::size_t kDateField = 1 + 25;  // after the flag and NAME C(25)
  for (std::size_t at = header; at + length <= table.size(); at += length) {
    if (table[at + kDateField] != ' ') table.replace(at + kDateField, 8, std::string(today, 8));
  }
  return table;
}

TEST(StandardHandlesTest, StartUpRunsInEveryProgramOnThePlatform) {
  // The probe calls nothing of the platform layer: the start-up step is
  // there because the library always brings it.
  kit_test::ScratchDir dir;
  const kit_test::RunResult r =
      RunClosed(dir, kit_test::TestProgramPath("handle_probe"), {dir / "report"}, {0, 1, 2});
  ASSERT_EQ(r.exit_code, 0);
  // The file got a number above the standard handles (which one depends on
  // what else the test run hands down), and all three are open.
  const std::string report = dir.ReadFile("report");
  ASSERT_NE(report.find(' '), std::string::npos) << report;
  EXPECT_GE(std::stoi(report.substr(0, report.find(' '))), 3) << report;
  EXPECT_EQ(report.substr(report.find(' ')), " open open open\n");
}

TEST(StandardHandlesTest, KorvalNeverWritesIntoOrReadsFromItsDataFiles) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> closed;
    std::string input;
    bool fails;        // the run is an error (non-zero exit) and stores nothing
    bool stores;       // a message "hi" is on subboard A afterwards
  } cases[] = {
      {{"R", "A"}, {1}, "", true, false},                       // the listing has nowhere to go
      {{"S", "A", "-s", "x"}, {2}, "hi\n", false, true},        // the screen text is dropped
      {{"S", "A", "-s", "x"}, {0, 1, 2}, "", true, false},      // no text to read
      {{"S", "A"}, {0}, "", true, false},
      {{"R", "A"}, {0, 2}, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " closed " + testing::PrintToString(c.closed));
    kit_test::ScratchDir dir;
    MakeBbs(dir);
    const auto before = Snapshot(dir, kBbsFiles);
    const kit_test::RunResult r = RunClosed(dir, kit_test::BinPath("korval"), c.args, c.closed, c.input);
    if (c.fails) {
      EXPECT_NE(r.exit_code, 0);
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    const auto after = Snapshot(dir, kBbsFiles);
    for (const std::string& name : kBbsFiles) {
      if (c.stores && (name == "INDEX.BBS" || name == "MESSAGE.BBS")) continue;
      EXPECT_TRUE(after.at(name) == before.at(name)) << name << " changed";
    }
    const kit_test::RunResult listing = RunClosed(dir, kit_test::BinPath("korval"), {"R", "A"}, {});
    EXPECT_EQ(Count(listing.out, "Msg # "), c.stores ? 1u : 0u) << listing.out;
    if (c.stores) {
      EXPECT_NE(listing.out.find("\r\nhi\r\n"), std::string::npos) << listing.out;
    }
  }
}

TEST(StandardHandlesTest, AListingThatCannotBeWrittenIsAnError) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  ASSERT_EQ(Korval(dir, {"S", "A", "-s", "x"}, "hi\n").exit_code, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"R", "A", "-n", "/dev/full"}, std::vector<std::string>{"R", "A"}}) {
    kit_test::RunOptions opt;
    opt.cwd = dir.path();
    opt.timeout_seconds = 20;
    // Without -n the listing goes to standard output, here /dev/full too.
    const std::string program = kit_test::BinPath("korval");
    kit_test::RunResult r;
    if (args.size() > 2) {
      r = kit_test::Run(program, args, opt);
    } else {
      r = kit_test::Run("/bin/sh", {"-c", "exec \"$0\" R A >/dev/full", program}, opt);
    }
    EXPECT_NE(r.exit_code, 0) << testing::PrintToString(args);
    EXPECT_NE(r.err.find("Runtime error 101"), std::string::npos) << r.err;
  }
}

TEST(StandardHandlesTest, VelmotAndTheToolkitKeepTheirFilesWhole) {
  kit_test::ScratchDir dir;
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  ASSERT_EQ(kit_test::Run(kit_test::BinPath("make_sample_bbs"),
                          {kit_test::SourcePath("samples/bbs.txt"), dir.path()}, opt)
                .exit_code,
            0);
  dir.WriteFile("SURVEY.DBF", SurveysOfToday());
  std::filesystem::copy_file(kit_test::SourcePath("samples/SURVEY.MSK"), dir / "SURVEY.MSK");
  // USER.BBS changes: the mailbox gets its messages.
  const std::vector<std::string> kept = {"SURVEY.DBF", "SURVEY.MSK", "CONFIG.BBS", "SYSTEM.BBS"};
  const auto before = Snapshot(dir, kept);

  // Every dated survey of the table is within 7 days of today.
  // With standard error closed the mask would take its number, and korval,
  // which inherits it, could not write its screen text and would end
  // without storing the mail.
  for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
    const kit_test::RunResult velmot =
        RunClosed(dir, kit_test::BinPath("velmot"), {"7", "MARA_LIND", "SURVEY.MSK", "SURVEY.DBF"}, closed);
    EXPECT_EQ(velmot.exit_code, 0);
  }
  const kit_test::RunResult list =
      RunClosed(dir, kit_test::BinPath("list_table"), {"SURVEY.DBF"}, {1});
  EXPECT_EQ(list.exit_code, 0);
  // Without a terminal edit_record only says so; the table stays as it was.
  const kit_test::RunResult edit =
      RunClosed(dir, kit_test::BinPath("edit_record"), {"SURVEY.DBF", "1"}, {1});
  EXPECT_EQ(edit.exit_code, 1);
  const auto after = Snapshot(dir, kept);
  for (const std::string& name : kept) EXPECT_TRUE(after.at(name) == before.at(name)) << name;

  // Each run mailed every dated survey (five in the sample table).
  const kit_test::RunResult mailbox = RunClosed(dir, kit_test::BinPath("korval"), {"R", "Mara", "Lind"}, {});
  EXPECT_EQ(Count(mailbox.out, "Msg # "), 15u) << mailbox.out;
}

TEST(StandardHandlesTest, TabidxAndTabulonHaltOnTheirOwnError) {
  // Both halt with the halt screen on standard output, here closed: the
  // screen goes nowhere, the exit code is the error's own and no table
  // takes the screen's text.
  kit_test::ScratchDir dir;
  const std::string survey = kit_test::ReadFileBytes(kit_test::SourcePath("samples/SURVEY.DBF"));
  std::string bad = survey;
  bad[32 + 11] = 'X';  // the first field's type
  dir.WriteFile("SURVEY.DBF", survey);
  dir.WriteFile("BAD.DBF", bad);
  const kit_test::RunResult build =
      RunClosed(dir, kit_test::BinPath("tabidx"), {"build", "SURVEY.DBF", "nodir/NAME.IND", "NAME"}, {1});
  EXPECT_EQ(build.exit_code, 3) << build.err;  // path not found
  const kit_test::RunResult tabulon = RunClosed(dir, kit_test::BinPath("tabulon"), {"BAD.DBF"}, {1});
  EXPECT_EQ(tabulon.exit_code, 211) << tabulon.err;  // not a valid field type
  EXPECT_EQ(dir.ReadFile("SURVEY.DBF"), survey);
  EXPECT_EQ(dir.ReadFile("BAD.DBF"), bad);
}

}  // namespace
}  // namespace korval_e2e
