// Program execution: the command tail reaches the child as plain words, the
// DOS program name is found as DOS would find it, and the caller learns how
// the child ended.
#include "platform/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(CommandTail, SplitsAtBlanksAndTabsAndCutsAt126) {
  struct Case { std::string tail; Words words; };
  const std::string a120(120, 'A');
  const std::string b126(126, 'B');
  const std::vector<Case> cases = {
      {"", {}},
      {"   \t ", {}},
      {" S JOE;rm -rf x -f A", {"S", "JOE;rm", "-rf", "x", "-f", "A"}},
      {"S  SYSOP\t-s Quilvery -f \"JOE\" -n TEMP.QX ",
       {"S", "SYSOP", "-s", "Quilvery", "-f", "\"JOE\"", "-n", "TEMP.QX"}},
      {"$HOME `id` * a|b >out", {"$HOME", "`id`", "*", "a|b", ">out"}},
      {a120 + " BCDEFGHIJ", {a120, "BCDEF"}},  // the cut falls inside a word
      {b126, {b126}},
      {b126 + "C", {b126}},
      {std::string(126, ' ') + "LOST", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandTail(c.tail), c.words) << c.tail;
}

// Runs the rest of the test inside `dir` and goes back afterwards.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path old_;
};

// A program that writes its arguments, one per line, to args.txt, then runs
// `last_line` (by default: ends with exit code 3). Its shell only runs the
// script; the words it writes are the argv it was given.
void WriteArgDumper(const kit_test::ScratchDir& dir, const std::string& name,
                    const std::string& last_line = "exit 3") {
  dir.WriteFile(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n" +
                          last_line + "\n");
  fs::permissions(dir / name, fs::perms::owner_all);
}

TEST(RunProgram, TheTailReachesTheChildAsWordsWithoutAShell) {
  kit_test::ScratchDir dir;
  WriteArgDumper(dir, "korval");
  dir.WriteFile("x", "must survive");
  InDirectory in(dir.path());

  EXPECT_EQ(platform::RunProgram("KORVAL.EXE", " S JOE;rm -rf x -f A"), 3);
  EXPECT_EQ(dir.ReadFile("args.txt"), "S\nJOE;rm\n-rf\nx\n-f\nA\n");
  EXPECT_EQ(dir.ReadFile("x"), "must survive");

  EXPECT_EQ(platform::RunProgram("korval.exe", "$HOME `touch y` * 'q' a>b"), 3);
  EXPECT_EQ(dir.ReadFile("args.txt"), "$HOME\n`touch\ny`\n*\n'q'\na>b\n");
  EXPECT_FALSE(dir.Exists("y"));
  EXPECT_FALSE(dir.Exists("b"));

  // Over 126 characters: the rest never reaches the child.
  const std::string tail = " S " + std::string(118, 'N') + " -n TEMP.QX";
  EXPECT_EQ(platform::RunProgram("KORVAL.EXE", tail), 3);
  EXPECT_EQ(dir.ReadFile("args.txt"), "S\n" + std::string(118, 'N') + "\n-n\nT\n");
}

// Words cross the process boundary as UTF-8 and are code page 437 inside: a
// name with an umlaut typed in a shell becomes the stored "M\x81LLER", and a
// code page 437 word handed to a child arrives as the same text.
TEST(ProgramArguments, Utf8WordsBecomeCodePage437) {
  struct Case { std::string arg, cp437; };
  const std::vector<Case> cases = {
      {"SYSOP", "SYSOP"},
      {"M\xC3\xBCLLER", "M\x81LLER"},          // ü
      {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},  // box corner and line
      {"\xE2\x82\xAC" "5", "?5"},                 // the euro sign has no form
      {"M\x81LLER", "M\x81LLER"},               // not UTF-8: taken as it is
  };
  std::vector<std::string> storage = {"prog"};
  for (const Case& c : cases) storage.push_back(c.arg);
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const Words args = platform::ProgramArguments(static_cast<int>(storage.size()), argv.data());
  ASSERT_EQ(args.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(args[i], cases[i].cp437) << i;
}

TEST(RunProgram, TheChildGetsItsWordsAsUtf8) {
  kit_test::ScratchDir dir;
  WriteArgDumper(dir, "korval");
  InDirectory in(dir.path());
  EXPECT_EQ(platform::RunProgram("KORVAL.EXE", " S M\x81LLER -f \xC9"), 3);
  EXPECT_EQ(dir.ReadFile("args.txt"), "S\nM\xC3\xBCLLER\n-f\n\xE2\x95\x94\n");
}

TEST(RunProgram, ReportsHowTheChildEnded) {
  kit_test::ScratchDir dir;
  WriteArgDumper(dir, "ZERO", "exit 0");
  WriteArgDumper(dir, "KILLED", "kill -TERM $$");
  WriteArgDumper(dir, "Plain.Txt");
  fs::permissions(dir / "Plain.Txt", fs::perms::owner_read | fs::perms::owner_write);
  InDirectory in(dir.path());
  EXPECT_EQ(platform::RunProgram("zero.exe", ""), 0);
  EXPECT_EQ(platform::RunProgram("killed.exe", ""), 128 + 15);
  EXPECT_EQ(platform::RunProgram("MISSING.EXE", "S"), -1);
  EXPECT_EQ(platform::RunProgram("PLAIN.TXT", ""), -1);  // not executable
  EXPECT_EQ(platform::RunProgram("C:\\ZERO.EXE", ""), -1);
}

TEST(RunProgram, TheChildDoesNotInheritAnIgnoredBreak) {
  kit_test::ScratchDir dir;
  WriteArgDumper(dir, "INTR", "kill -INT $$\nexit 0");
  // In a child of its own, so that IgnoreBreak stays out of the test runner.
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::IgnoreBreak();
    InDirectory in(dir.path());
    ::_exit(platform::RunProgram("INTR.EXE", "") & 0xFF);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + 2);
}

TEST(RunProgram, TheCallersBufferedOutputComesFirst) {
  kit_test::ScratchDir dir;
  dir.WriteFile("CHILD", "#!/bin/sh\nprintf 'child\\n'\n");
  fs::permissions(dir / "CHILD", fs::perms::owner_all);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Standard output is a pipe here, so stdio holds "before" back.
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    InDirectory in(dir.path());
    std::printf("before\n");
    const int code = platform::RunProgram("CHILD.EXE", "");
    std::printf("after %d\n", code);
    std::fflush(stdout);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(got, "before\nchild\nafter 0\n");
}

TEST(FindProgram, LooksInTheCurrentDirectoryThenBesideTheOwnExecutable) {
  kit_test::ScratchDir dir;
  // A DOS program file of the name (not runnable here) and the runnable one
  // without its extension.
  dir.WriteFile("KORVAL.EXE", "MZ");
  WriteArgDumper(dir, "korval");
  WriteArgDumper(dir, "Velmot.Exe");
  InDirectory in(dir.path());

  EXPECT_EQ(platform::FindProgram("KORVAL.EXE"), "./korval");
  EXPECT_EQ(platform::FindProgram("korval"), "./korval");
  EXPECT_EQ(platform::FindProgram("VELMOT.EXE"), "./Velmot.Exe");
  EXPECT_EQ(platform::FindProgram(dir.path() + "\\KORVAL.EXE"), dir / "korval");
  EXPECT_EQ(platform::FindProgram("NOTHERE.EXE"), "");
  EXPECT_EQ(platform::FindProgram(""), "");

  // Not in the current directory: the one beside this test program.
  const std::string own = fs::read_symlink("/proc/self/exe").string();
  const std::string own_dir = own.substr(0, own.rfind('/') + 1);
  EXPECT_EQ(platform::OwnExecutableDir(), own_dir);
  const std::string own_name = own.substr(own_dir.size());
  std::string dos_name;
  for (char c : own_name) dos_name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(platform::FindProgram(dos_name + ".EXE"), own);
}

}  // namespace
