// Reads of a block in the background: the bytes at the offset or nothing,
// never with a fault installed, no descriptor left behind, a thread that
// takes no signals, a child of a fork that never waits for its parent's,
// and the work given with a read.
#include "platform/background_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/file_faults.h"
#include "tests/support/run.h"

namespace {

using platform::BackgroundRead;

using kit_test::OpenDescriptors;

class BackgroundReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100000; ++i) bytes_.push_back(static_cast<char>(i * 7 + i / 251));
    dir_.WriteFile("BLOCKS", bytes_);
    fd_ = ::open((dir_ / "BLOCKS").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }

  kit_test::ScratchDir dir_;
  std::string bytes_;
  int fd_ = -1;
};

// The work given with a read runs on the whole block once it was read, in
// parts that split it at whole units, each on the bytes of its part, and
// not on a block cut short. A block large enough is split among threads
// when the process may run on processors to spare. Take and Drop hurry the
// work: one that goes on until it is hurried lets them return.
TEST_F(BackgroundReadTest, TheWorkRunsOnTheBlockReadAndEndsWhenHurried) {
  BackgroundRead r;
  std::vector<std::uint8_t> got;
  struct Part {
    std::size_t begin, end;
    unsigned part;
    std::string bytes;
  };
  struct Seen {
    std::mutex lock;
    std::vector<Part> parts;
  };
  auto seen = std::make_shared<Seen>();
  auto record = [seen](const std::uint8_t* b, std::size_t begin, std::size_t end, unsigned part,
                       const std::atomic<bool>&) {
    std::lock_guard<std::mutex> hold(seen->lock);
    seen->parts.push_back(
        {begin, end, part, std::string(reinterpret_cast<const char*>(b) + begin, end - begin)});
  };
  cpu_set_t cpus;
  ASSERT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
  for (const auto& [at, size, unit] : {std::tuple<std::int64_t, std::size_t, std::size_t>{4093, 1000, 1},
                                       {3, 99000, 7}, {0, 100000, 1000}}) {
    SCOPED_TRACE(testing::Message() << at << " " << size << " " << unit);
    seen->parts.clear();
    ASSERT_TRUE(r.Start(fd_, at, size, 0, record, unit));
    ASSERT_TRUE(r.Take(got));
    EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(size)),
              bytes_.substr(static_cast<std::size_t>(at), size));
    std::vector<Part> parts = seen->parts;
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.part < b.part; });
    ASSERT_FALSE(parts.empty());
    ASSERT_LE(parts.size(), BackgroundRead::kMaxParts);
    std::size_t next = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].part, i);
      EXPECT_EQ(parts[i].begin, next);
      EXPECT_EQ(parts[i].begin % unit, 0u);
      EXPECT_EQ(parts[i].bytes,
                bytes_.substr(static_cast<std::size_t>(at) + parts[i].begin, parts[i].end - parts[i].begin));
      next = parts[i].end;
    }
    EXPECT_EQ(next, size);
    if (size >= 64 * 1024 && CPU_COUNT(&cpus) >= 3) {
      EXPECT_GT(parts.size(), 1u);
    }
  }
  seen->parts.clear();
  ASSERT_TRUE(r.Start(fd_, 99500, 1000, 0, record));  // 500 bytes to be had
  EXPECT_FALSE(r.Take(got));
  EXPECT_TRUE(seen->parts.empty());
  ASSERT_TRUE(r.Start(fd_, 0, 101000, 0, record));  // the last part's bytes cut short
  EXPECT_FALSE(r.Take(got));

  // Ends when hurried, or after a minute (then the test fails).
  auto until_hurried = [](const std::uint8_t*, std::size_t, std::size_t, unsigned, const std::atomic<bool>& hurry) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!hurry.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  };
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "Take" : "Drop");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(r.Start(fd_, 0, 100000, 0, until_hurried));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (take) {
      EXPECT_TRUE(r.Take(got));
      EXPECT_EQ(std::string(got.begin(), got.begin() + 100000), bytes_);
    } else {
      r.Drop();
    }
    EXPECT_FALSE(r.Pending());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST_F(BackgroundReadTest, TakesTheBytesAtTheOffsetOrLeavesTheBufferAsItWas) {
  BackgroundRead r;
  std::vector<std::uint8_t> got(10, 0xAA);
  // Blocks one after the other, as a scan asks for them, each swapped in.
  for (const std::int64_t at : {0, 4093, 50000, 99000}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(r.Start(fd_, at, 1000));
    EXPECT_TRUE(r.Pending());
    EXPECT_EQ(r.offset(), at);
    EXPECT_EQ(r.size(), 1000u);
    ASSERT_TRUE(r.Take(got));
    EXPECT_FALSE(r.Pending());
    ASSERT_GE(got.size(), 1000u);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 1000), bytes_.substr(static_cast<std::size_t>(at), 1000));
  }
  // The buffer handed back is as large as asked for, the block at its start.
  ASSERT_TRUE(r.Start(fd_, 7, 100, 5000));
  ASSERT_TRUE(r.Take(got));
  EXPECT_GE(got.size(), 5000u);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 100), bytes_.substr(7, 100));
  // Past the end of the file, or from a descriptor that cannot read: not
  // taken, and the caller's bytes stay.
  const std::vector<std::uint8_t> before = got;
  ASSERT_TRUE(r.Start(fd_, 99500, 1000));
  EXPECT_FALSE(r.Take(got));
  EXPECT_EQ(got, before);
  const int unreadable = ::open((dir_ / "BLOCKS").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(unreadable, 0);
  ASSERT_TRUE(r.Start(unreadable, 0, 1000));
  ::close(unreadable);  // the read has a descriptor of its own
  EXPECT_FALSE(r.Take(got));
  EXPECT_EQ(got, before);
  EXPECT_FALSE(r.Take(got));  // nothing pending
  EXPECT_FALSE(r.Start(fd_, 0, 0));
  EXPECT_FALSE(r.Start(-1, 0, 10));
}

// Nor is one taken that a fault came after: the caller reads through it.
TEST_F(BackgroundReadTest, NoReadIsStartedOrTakenWhileAFileFaultIsInstalled) {
  BackgroundRead r;
  std::vector<std::uint8_t> got;
  {
    platform::ScopedFileFault fault([](const platform::FileCallInfo&) { return 0; });
    EXPECT_FALSE(r.Start(fd_, 0, 100));
    EXPECT_FALSE(r.Pending());
  }
  ASSERT_TRUE(r.Start(fd_, 0, 100));
  {
    platform::ScopedFileFault fault([](const platform::FileCallInfo&) { return 0; });
    EXPECT_FALSE(r.Take(got));
    EXPECT_FALSE(r.Pending());
  }
  EXPECT_TRUE(got.empty());
}

// Dropped, replaced, destroyed or assigned over: the read's duplicate of
// the descriptor is closed by then.
TEST_F(BackgroundReadTest, LeavesNoDescriptorBehind) {
  const int open_before = OpenDescriptors();
  {
    BackgroundRead r;
    ASSERT_TRUE(r.Start(fd_, 0, 50000));
    r.Drop();
    EXPECT_EQ(OpenDescriptors(), open_before);
    ASSERT_TRUE(r.Start(fd_, 0, 50000));
    ASSERT_TRUE(r.Start(fd_, 50000, 50000));  // the first one dropped
    r = BackgroundRead{};
    EXPECT_EQ(OpenDescriptors(), open_before);
    ASSERT_TRUE(r.Start(fd_, 0, 50000));
  }
  EXPECT_EQ(OpenDescriptors(), open_before);
}

// The reading thread blocks every signal: they reach the program's own
// threads as before.
TEST_F(BackgroundReadTest, TheReadingThreadTakesNoSignals) {
  BackgroundRead r;
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(r.Start(fd_, 0, 100));
  ASSERT_TRUE(r.Take(got));
  int threads = 0;
  DIR* d = ::opendir("/proc/self/task");
  ASSERT_NE(d, nullptr);
  while (const dirent* e = ::readdir(d)) {
    const std::string tid = e->d_name;
    if (tid == "." || tid == ".." || std::stol(tid) == ::getpid()) continue;
    std::ifstream status("/proc/self/task/" + tid + "/status");
    std::string line, blocked;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) == 0) blocked = line.substr(line.find_first_not_of(" \t", 7));
    }
    ++threads;
    const std::uint64_t mask = std::stoull(blocked, nullptr, 16);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGCONT,
                          SIGTSTP, SIGWINCH}) {
      EXPECT_NE(mask & (std::uint64_t{1} << (sig - 1)), 0u) << "thread " << tid << ", signal " << sig;
    }
  }
  ::closedir(d);
  EXPECT_GE(threads, 1);
}

// A child of a fork has no thread of its parent's: a read the parent
// started is not taken there, and nothing waits for it; the child's own
// reads are served by a thread of its own.
TEST_F(BackgroundReadTest, AForkedChildNeverWaitsForItsParentsRead) {
  BackgroundRead r;
  ASSERT_TRUE(r.Start(fd_, 0, 100000));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    std::vector<std::uint8_t> got;
    if (r.Take(got)) ::_exit(1);
    BackgroundRead own;
    if (!own.Start(fd_, 10, 20) || !own.Take(got)) ::_exit(2);
    if (std::string(got.begin(), got.begin() + 20) != bytes_.substr(10, 20)) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::uint8_t> got;
  EXPECT_TRUE(r.Take(got));
}

}  // namespace
