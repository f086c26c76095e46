// What one store costs korval S in system calls on the BBS files, seen with
// strace on the built program: from the end of the text input to the exit,
// every call on a descriptor of USER.BBS, INDEX.BBS or MESSAGE.BBS. Records
// are read and written at their offsets (no seeks), a file's size is asked
// for once while it is locked, and each lock is taken once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

struct Calls {
  std::map<std::string, int> by_name;  // "pwrite64" -> count
  int total = 0;
  int locks = 0;  // fcntl lock and unlock calls
  int Of(const std::string& name) const {
    const auto it = by_name.find(name);
    return it == by_name.end() ? 0 : it->second;
  }
};

// The calls of a trace on the BBS files after the input file `input` was
// closed.
Calls CountStoreCalls(const std::string& trace, const std::string& input) {
  Calls calls;
  std::map<int, bool> bbs_fd;
  int input_fd = -1;
  bool counting = false;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t open = line.find('(');
    if (open == std::string::npos) continue;
    const std::string name = line.substr(0, open);
    const std::size_t eq = line.rfind(" = ");
    const int result = eq == std::string::npos ? -1 : std::atoi(line.c_str() + eq + 3);
    if (name == "openat") {
      const bool bbs = line.find("USER.BBS\"") != std::string::npos ||
                       line.find("INDEX.BBS\"") != std::string::npos ||
                       line.find("MESSAGE.BBS\"") != std::string::npos;
      if (result >= 0) bbs_fd[result] = bbs;
      if (line.find(input + "\"") != std::string::npos) input_fd = result;
      continue;
    }
    const int fd = std::atoi(line.c_str() + open + 1);
    if (name == "close" && fd == input_fd && input_fd >= 0) {
      counting = true;
      continue;
    }
    // The files are closed once at the end of the run, not by the store.
    if (!counting || !bbs_fd[fd] || name == "close") continue;
    ++calls.total;
    ++calls.by_name[name];
    if (name == "fcntl" && line.find("F_SETLK") != std::string::npos) ++calls.locks;
  }
  return calls;
}

std::string Describe(const Calls& c) {
  std::string s;
  for (const auto& [name, n] : c.by_name) s += name + " " + std::to_string(n) + ", ";
  return s + "total " + std::to_string(c.total);
}

TEST(KorvalSystemCallsTest, OneStoreStaysWithinItsCalls) {
  const char* strace = "/usr/bin/strace";
  if (::access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(100 + i) + " of text\n";
  struct Case {
    const char* what;
    std::vector<std::string> address;
  } cases[] = {
      {"mailbox", {"Abe", "Tollo"}},
      {"subboard", {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_test::ScratchDir dir;
    MakeBbs(dir);
    dir.WriteFile("MSG.TXT", text);
    // A mailbox with a message already: the store links to its last header.
    std::vector<std::string> args = {"s"};
    args.insert(args.end(), c.address.begin(), c.address.end());
    args.insert(args.end(), {"-n", "MSG.TXT"});
    ASSERT_EQ(Korval(dir, args).exit_code, 0);

    kit_test::RunOptions opt;
    opt.cwd = dir.path();
    opt.fake_date = kToday;
    // A sanitizer build's leak check cannot run under ptrace; libfaketime
    // comes before its run-time, as for every run with a fixed date.
    const char* asan = std::getenv("ASAN_OPTIONS");
    opt.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                      "verify_asan_link_order=0:detect_leaks=0");
    std::vector<std::string> traced = {"-o", dir / "trace.txt", "-s", "0", "-e", "signal=none",
                                       kit_test::BinPath("korval")};
    traced.insert(traced.end(), args.begin(), args.end());
    const kit_test::RunResult r = kit_test::Run(strace, traced, opt);
    const std::string trace = dir.ReadFile("trace.txt");
    if (r.exit_code != 0 && trace.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_NE(r.err.find("Saving"), std::string::npos) << r.err;

    const Calls calls = CountStoreCalls(trace, "MSG.TXT");
    ASSERT_GT(calls.total, 0) << "no calls on the BBS files seen in\n" << trace;
    EXPECT_LE(calls.total, 25) << Describe(calls);
    EXPECT_EQ(calls.Of("lseek"), 0) << Describe(calls);
    EXPECT_EQ(calls.locks, 4) << "one lock and one unlock of each of two files: " << Describe(calls);
    // The size of the message file, once under its lock; every other record
    // is read or written without asking.
    EXPECT_EQ(calls.Of("newfstatat") + calls.Of("fstat"), 1) << Describe(calls);

    // And the second message is there, linked.
    const std::vector<std::string> read_args =
        c.address.size() == 1 ? std::vector<std::string>{"r", c.address[0]}
                              : std::vector<std::string>{"r", c.address[0], c.address[1]};
    const auto read = Korval(dir, read_args);
    ASSERT_EQ(read.exit_code, 0) << read.err;
    std::size_t shown = 0;
    for (std::size_t at = read.out.find("line 119 of text"); at != std::string::npos;
         at = read.out.find("line 119 of text", at + 1)) {
      ++shown;
    }
    EXPECT_EQ(shown, 2u) << read.out;
  }
}

}  // namespace
}  // namespace korval_e2e
