// korval on a terminal that never answers the cursor-row question (a pseudo
// terminal nobody reads for): the pager asks once, waits a moment, and the
// terminal's mode is the one it found whenever and however the program ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

// A pseudo terminal in line mode with echo; the test holds its master side.
struct SilentTerminal {
  int master = -1;
  std::string slave_name;

  SilentTerminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave_name = ::ptsname(master);
  }
  ~SilentTerminal() {
    if (master >= 0) ::close(master);
  }

  // The slave's local modes, as a program started on it finds or leaves them.
  tcflag_t LocalModes() const {
    const int fd = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (fd >= 0) {
      (void)::tcgetattr(fd, &mode);
      ::close(fd);
    }
    return mode.c_lflag;
  }

  // Starts korval with the slave as its controlling terminal and its
  // standard handles.
  pid_t Start(const kit_test::ScratchDir& dir, const std::vector<std::string>& args) const {
    const std::string program = kit_test::BinPath("korval");
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setsid();
    const int fd = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
    for (int std_fd = 0; std_fd < 3; ++std_fd) ::dup2(fd, std_fd);
    if (fd > 2) ::close(fd);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
};

// Reads what the program writes (so that it never blocks on output) until
// `marker` has come or `limit` has passed; true when it came.
bool ReadUntil(int master, const std::string& marker, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const int flags = ::fcntl(master, F_GETFL);
  ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
  std::string seen;
  char buf[4096];
  while (std::chrono::steady_clock::now() < end) {
    ssize_t n = 0;
    while ((n = ::read(master, buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
    if (!marker.empty() && seen.find(marker) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

constexpr const char* kCursorQuestion = "\x1b[6n";

TEST(KorvalSilentTerminalTest, SignalDuringTheCursorQuestionLeavesTheTerminalAsFound) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  // Stored and listed on the real clock.
  ASSERT_EQ(Korval(dir, {"s", "Abe Tollo", "-s", "hello"}, "one line\n", "").exit_code, 0);
  const SilentTerminal tty;
  ASSERT_FALSE(tty.slave_name.empty());
  const tcflag_t before = tty.LocalModes();
  ASSERT_NE(before & ECHO, 0u);
  ASSERT_NE(before & ICANON, 0u);

  // Each signal that ends a program as its normal end would.
  for (const int sig : {SIGTERM, SIGHUP}) {
    const pid_t pid = tty.Start(dir, {"R", "Abe", "Tollo", "-m"});
    ASSERT_GT(pid, 0);
    // The signal comes while korval waits for the answer.
    ASSERT_TRUE(ReadUntil(tty.master, kCursorQuestion, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const tcflag_t after = tty.LocalModes();
    EXPECT_NE(after & ECHO, 0u) << "signal " << sig << ": echo left off";
    EXPECT_NE(after & ICANON, 0u) << "signal " << sig << ": line mode left off";
  }

  // Without a signal the unanswered question gives up, the listing runs to
  // its end and the terminal is as it was.
  const pid_t pid = tty.Start(dir, {"R", "Abe", "Tollo", "-m"});
  ASSERT_GT(pid, 0);
  int status = 0;
  EXPECT_TRUE(ReadUntil(tty.master, kCursorQuestion, std::chrono::seconds(20)));
  for (int i = 0; i < 800 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
    ReadUntil(tty.master, "", std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(tty.LocalModes() & (ECHO | ICANON), before & (ECHO | ICANON));
}

}  // namespace
}  // namespace korval_e2e
