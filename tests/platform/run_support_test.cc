// The end-to-end helpers themselves: a child's output, exit code, input,
// directory, fixed date and time limit arrive as a test expects them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run.h"

namespace {

// Each run in these tests starts from this base, with a scratch directory as its working
// directory; a test sets further fields on the returned copy.
kit_test::RunOptions In(const kit_test::ScratchDir& dir) {
  kit_test::RunOptions o;
  o.cwd = dir.path();
  return o;
}

TEST(RunSupport, CapturesOutputErrorAndExitCode) {
  kit_test::ScratchDir dir;
  auto r = kit_test::Run("/bin/sh", {"-c", "printf 'out\\n'; printf 'err\\n' >&2; exit 3"}, In(dir));
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(RunSupport, ArgumentsArriveUnexpanded) {
  kit_test::ScratchDir dir;
  // printf reuses its format for each argument, so the brackets show the word boundaries: a split
  // "a b" would print [a][b].
  auto r = kit_test::Run("/usr/bin/printf", {"[%s]", "a b", "$HOME", "*", "x;y"}, In(dir));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "[a b][$HOME][*][x;y]");
}

TEST(RunSupport, FeedsLargeStandardInputWhileReadingOutput) {
  // Larger than a pipe buffer in both directions: a helper that wrote all
  // input before reading any output would deadlock here.
  kit_test::ScratchDir dir;
  std::string input;
  // The repeating alphabet makes lost or reordered bytes show up in the comparison, not just in
  // the size.
  for (int i = 0; i < 300000; ++i) input += static_cast<char>('a' + i % 26);
  auto o = In(dir);
  o.stdin_bytes = input;
  auto r = kit_test::Run("/bin/cat", {}, o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), input.size());
  // EXPECT_TRUE keeps a failure from printing both 300000-byte strings.
  EXPECT_TRUE(r.out == input);
}

TEST(RunSupport, StandardInputIsEmptyByDefault) {
  kit_test::ScratchDir dir;
  // wc counts until end of file, so this also needs the child's standard input to be closed, not
  // just silent.
  auto r = kit_test::Run("/usr/bin/wc", {"-c"}, In(dir));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "0\n");
}

TEST(RunSupport, RunsInTheGivenDirectoryWithExtraEnvironment) {
  kit_test::ScratchDir dir;
  auto o = In(dir);
  o.env = {"KIT_PROBE=hello world"};
  auto r = kit_test::Run("/bin/sh", {"-c", "pwd; printf '%s\\n' \"$KIT_PROBE\""}, o);
  EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\nhello world\n");
}

TEST(RunSupport, FixesTheDateWithFaketime) {
  kit_test::ScratchDir dir;
  auto o = In(dir);
  o.fake_date = "2026-03-15 10:30:00";
  // Seconds are left out, so the match holds even if the clock runs on from the given time.
  auto r = kit_test::Run("/bin/date", {"+%Y-%m-%d %H:%M"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "2026-03-15 10:30\n");
}

TEST(RunSupport, ReportsDeathBySignalAndKillsAfterTimeLimit) {
  kit_test::ScratchDir dir;
  auto r = kit_test::Run("/bin/sh", {"-c", "kill -TERM $$"}, In(dir));
  // A death by signal is reported as 128 plus the signal number: SIGTERM gives 143, and SIGKILL at
  // the time limit below gives 137.
  EXPECT_EQ(r.exit_code, 128 + 15);

  auto o = In(dir);
  o.timeout_seconds = 1;
  r = kit_test::Run("/bin/sleep", {"30"}, o);
  EXPECT_EQ(r.exit_code, 128 + 9);
}

TEST(RunSupport, MissingProgramIsAFailureNotAHang) {
  kit_test::ScratchDir dir;
  auto r = kit_test::Run(dir / "no-such-program", {}, In(dir));
  EXPECT_NE(r.exit_code, 0);
}

TEST(RunSupport, ShellQuoteSurvivesTheShell) {
  kit_test::ScratchDir dir;
  for (std::string word : {"plain", "two words", "it's", "'", "$HOME `x` \"q\" \\ ;|&*", ""}) {
    // The quoted word is spliced into shell source. With no newline in the format, the output must
    // equal the word exactly; an unquoted "two words" would print "twowords".
    auto r = kit_test::Run("/bin/sh", {"-c", "printf %s " + kit_test::ShellQuote(word)}, In(dir));
    EXPECT_EQ(r.out, word);
  }
}

TEST(RunSupport, ScratchDirFilesAndCleanup) {
  std::string path;
  {
    kit_test::ScratchDir dir;
    path = dir.path();
    // The explicit length 5 keeps the bytes after the NUL; without it the string would end at "x".
    dir.WriteFile("a.bin", std::string("x\0y\r\n", 5));
    EXPECT_TRUE(dir.Exists("a.bin"));
    EXPECT_FALSE(dir.Exists("b.bin"));
    EXPECT_EQ(dir.ReadFile("a.bin"), std::string("x\0y\r\n", 5));
    // A missing file reads as empty, so only Exists tells the two apart.
    EXPECT_EQ(dir.ReadFile("b.bin"), "");
    std::filesystem::create_directories(dir / "sub/locked");
    // Without permissions an ordinary user cannot list or enter "sub", so cleanup has to restore
    // access before it can delete the tree.
    std::filesystem::permissions(dir / "sub", std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
