// --help and --version as Linux users type them: the program's own help or
// version line on standard output, exit code 0, and no file opened or made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using kit_test::BinPath;
using kit_test::RunOptions;
using kit_test::RunResult;
using kit_test::ScratchDir;

RunResult RunIn(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path();
  options.fake_date = "2026-03-15 10:30:00";
  return kit_test::Run(BinPath(program), args, options);
}

std::vector<std::string> Entries(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The help each program already shows on a command line it cannot run:
// velmot's help screen on standard output, korval's banner and help text on
// the screen (standard error, with DOS line ends); tabulon's usage box and
// tabidx's help on standard output.
std::string OwnHelp(const std::string& program) {
  ScratchDir dir;
  const RunResult r = RunIn(dir, program, {});
  return program == "korval" ? WithoutCarriageReturns(r.err) : r.out;
}

TEST(StandardOptions, HelpAndVersionAnswerWithoutTouchingAnyFile) {
  struct Case {
    std::string program;
    std::string option;
    std::string expected;  // standard output
  };
  const std::vector<Case> cases = {
      {"korval", "--help", OwnHelp("korval")},
      {"velmot", "--help", OwnHelp("velmot")},
      {"korval", "--version", "korval " KIT_VERSION "\n"},
      {"velmot", "--version", "velmot " KIT_VERSION "\n"},
      {"tabulon", "--help", OwnHelp("tabulon")},
      {"tabulon", "--version", "tabulon " KIT_VERSION "\n"},
      {"tabidx", "--help", OwnHelp("tabidx")},
      {"tabidx", "--version", "tabidx " KIT_VERSION "\n"},
      {"make_sample_bbs", "--version", "make_sample_bbs " KIT_VERSION "\n"},
      {"bbscheck", "--version", "bbscheck " KIT_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.option);
    ScratchDir dir;
    const RunResult r = RunIn(dir, c.program, {c.option});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Entries(dir).empty());
  }
  // The help really is the long text, not a line of its own.
  EXPECT_NE(cases[0].expected.find("Syntax: KORVAL command address [options]\n"), std::string::npos);
  EXPECT_NE(cases[1].expected.find(" VELMOT <# Days> <Name> <Mask File> <Data File> \n"), std::string::npos);
  EXPECT_NE(cases[4].expected.find("TABULON"), std::string::npos);
  EXPECT_NE(cases[6].expected.find("tabidx build TABLE INDEX FIELD..."), std::string::npos);
}

TEST(StandardOptions, OnlyAsTheWholeCommandLine) {
  // With more words the command line is the program's own: korval takes
  // "--version" for a command that is neither R nor S, velmot shows its help
  // for a count of words that is not four.
  ScratchDir dir;
  const RunResult korval = RunIn(dir, "korval", {"--version", "A"});
  EXPECT_EQ(korval.exit_code, 0);
  EXPECT_EQ(korval.out, "");
  EXPECT_NE(korval.err.find("Error in Command Line!"), std::string::npos);
  const RunResult velmot = RunIn(dir, "velmot", {"--version", "x"});
  EXPECT_EQ(velmot.out, OwnHelp("velmot"));
}

}  // namespace
