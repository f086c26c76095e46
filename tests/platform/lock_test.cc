// Whole-file locks between processes: another process sees the lock, waits
// for it, and gets it when it is released; updates under the lock never
// interleave.
#include "platform/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "platform/dos_error.h"
#include "platform/files.h"
#include "tests/support/run.h"

namespace {

using platform::File;
using platform::OpenMode;

// Runs `fn` in a child process; its result (0..255) is the exit code.
pid_t Spawn(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn() & 0xFF);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The lock another process holds on the whole file, as that process sees
// it: F_WRLCK and the holder's pid, or F_UNLCK.
struct Seen { short type; pid_t pid; };
Seen LockSeenFromOutside(const std::string& path) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {-1, 0};
  const pid_t pid = Spawn([&] {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &fl) != 0) return 1;
    Seen s{fl.l_type, fl.l_type == F_UNLCK ? 0 : fl.l_pid};
    return ::write(pipefd[1], &s, sizeof s) == static_cast<ssize_t>(sizeof s) ? 0 : 1;
  });
  ::close(pipefd[1]);
  Seen s{-1, 0};
  if (::read(pipefd[0], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) s = {-1, 0};
  ::close(pipefd[0]);
  EXPECT_EQ(Wait(pid), 0);
  return s;
}

TEST(Lock, OtherProcessesSeeTheLockUntilItIsReleased) {
  kit_test::ScratchDir dir;
  dir.WriteFile("MESSAGE.BBS", "data");
  File f;
  ASSERT_EQ(f.Open(dir / "message.bbs", OpenMode::kReadWrite), 0);

  EXPECT_EQ(LockSeenFromOutside(f.path()).type, F_UNLCK);
  ASSERT_EQ(platform::LockWholeFile(f.fd()), 0);
  const Seen held = LockSeenFromOutside(f.path());
  EXPECT_EQ(held.type, F_WRLCK);
  EXPECT_EQ(held.pid, ::getpid());
  EXPECT_EQ(platform::LockWholeFile(f.fd()), 0);  // the process holds it already
  ASSERT_EQ(platform::UnlockWholeFile(f.fd()), 0);
  EXPECT_EQ(LockSeenFromOutside(f.path()).type, F_UNLCK);
}

// True when /proc/locks shows `pid` waiting for a lock ("->" lines).
bool IsWaitingForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string id = " " + std::to_string(pid) + " ";
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(id) != std::string::npos) return true;
  }
  return false;
}

TEST(Lock, ASecondProcessWaitsUntilTheHolderReleases) {
  kit_test::ScratchDir dir;
  dir.WriteFile("USER.BBS", "old!");
  File f;
  ASSERT_EQ(f.Open(dir / "USER.BBS", OpenMode::kReadWrite), 0);
  ASSERT_EQ(platform::LockWholeFile(f.fd()), 0);

  int got[2];
  ASSERT_EQ(::pipe(got), 0);
  const std::string path = f.path();
  const pid_t child = Spawn([&] {
    ::close(got[0]);
    File g;
    if (g.Open(path, OpenMode::kReadWrite) != 0) return 1;
    if (platform::LockWholeFile(g.fd()) != 0) return 2;
    // Under the lock the holder's whole update is visible.
    char buf[4];
    if (g.ReadRecord(0, 4, buf, nullptr) != 0) return 3;
    if (::write(got[1], buf, 4) != 4) return 4;
    return platform::UnlockWholeFile(g.fd()) == 0 ? 0 : 5;
  });
  ::close(got[1]);

  // Wait (bounded) until the kernel shows the child blocked on the lock.
  bool waiting = false;
  for (int i = 0; i < 1000 && !(waiting = IsWaitingForALock(child)); ++i) ::usleep(10000);
  EXPECT_TRUE(waiting);
  pollfd p{got[0], POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the child got the lock while it was held";

  ASSERT_EQ(f.WriteRecord(0, 4, "new!"), 0);
  ASSERT_EQ(platform::UnlockWholeFile(f.fd()), 0);
  char buf[4] = {};
  EXPECT_EQ(::read(got[0], buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "new!");
  ::close(got[0]);
  EXPECT_EQ(Wait(child), 0);
}

TEST(Lock, UpdatesUnderTheLockNeverInterleave) {
  kit_test::ScratchDir dir;
  dir.WriteFile("COUNT.DAT", std::string(4, '\0'));
  constexpr int kRounds = 300;
  auto worker = [&] {
    File f;
    if (f.Open(dir / "COUNT.DAT", OpenMode::kReadWrite) != 0) return 1;
    for (int i = 0; i < kRounds; ++i) {
      if (platform::LockWholeFile(f.fd()) != 0) return 2;
      std::uint32_t n = 0;
      if (f.ReadRecord(0, sizeof n, &n, nullptr) != 0) return 3;
      ++n;
      if (f.WriteRecord(0, sizeof n, &n) != 0) return 4;
      if (platform::UnlockWholeFile(f.fd()) != 0) return 5;
    }
    return 0;
  };
  const pid_t a = Spawn(worker), b = Spawn(worker), c = Spawn(worker);
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  EXPECT_EQ(Wait(c), 0);
  const std::string bytes = dir.ReadFile("COUNT.DAT");
  ASSERT_EQ(bytes.size(), 4u);
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  EXPECT_EQ(n, 3u * kRounds);
}

TEST(Lock, BadHandlesFail) {
  kit_test::ScratchDir dir;
  dir.WriteFile("R.DAT", "r");
  EXPECT_EQ(platform::LockWholeFile(-1), platform::kDosInvalidHandle);
  EXPECT_EQ(platform::UnlockWholeFile(-1), platform::kDosInvalidHandle);
  File f;
  ASSERT_EQ(f.Open(dir / "R.DAT", OpenMode::kRead), 0);
  EXPECT_EQ(platform::LockWholeFile(f.fd()), platform::kDosInvalidHandle);  // not open for writing
}

}  // namespace
