// bbscheck on a message base of 65,535 records, the most 16-bit record
// numbers reach: 24 full subboards of 480 messages, mailboxes of 200 users,
// every message a header and three text blocks, the rest on the free list.
//
// Measured in one run, each the median of N: the bbscheck program as a sysop
// runs it (start, open, locks, read, check, report), its check alone on the
// bytes in memory, a raw read of the same three files, and starting a
// program that does nothing (/bin/true). The table gives the times and the
// ratios to the raw read.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "tools/bbscheck/base_check.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using bench::PutText;
using bench::PutWord;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) bench::Die("cannot write " + path.string());
}

// The raw I/O: the whole file in one read() after its size.
std::string ReadFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) bench::Die("cannot open " + path.string());
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) bench::Die("cannot read " + path.string());
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

constexpr std::uint32_t kRecords = 65535;
constexpr int kUsers = 200;
constexpr int kBlocks = 3;

// The board's five files in dir.
void MakeBoard(const std::filesystem::path& dir) {
  std::string config(1404, '\0');
  PutWord(config, 130, 1);
  PutWord(config, 132, 1);
  PutWord(config, 846, 162);
  WriteFile(dir / "CONFIG.BBS", config);
  WriteFile(dir / "SYSTEM.BBS", std::string(336, '\0'));
  std::string users(176u * (kUsers + 1), '\0');
  std::string index(25u * 1024, '\0');
  std::string base(kRecords * 96u, '\0');
  std::uint32_t next = 1;
  // One message (header at `next`, then its blocks); its header's number.
  auto message = [&](std::uint16_t number_or_next, std::uint16_t sender) {
    const std::uint32_t h = next;
    std::string& b = base;
    b[h * 96 + 4] = 1;
    PutWord(b, h * 96 + 5, number_or_next);
    PutWord(b, h * 96 + 7, sender);
    b[h * 96 + 10] = 10;
    b[h * 96 + 12] = 26;
    b[h * 96 + 13] = 3;
    b[h * 96 + 14] = 15;
    PutText(b, h * 96 + 44, "Benchmark");
    PutWord(b, h * 96, static_cast<std::uint16_t>(h + 1));
    for (int k = 1; k <= kBlocks; ++k) {
      const std::uint32_t r = h + static_cast<std::uint32_t>(k);
      PutWord(b, r * 96, k == kBlocks ? 0 : static_cast<std::uint16_t>(r + 1));
      b[r * 96 + 5] = 90;
      for (int i = 0; i < 90; ++i) b[r * 96 + 6 + static_cast<std::uint32_t>(i)] = static_cast<char>('a' + i % 26);
    }
    next = h + 1 + kBlocks;
    return static_cast<std::uint16_t>(h);
  };
  for (int s = 1; s <= 24; ++s) {
    PutText(index, s * 1024u + 1, "Subboard " + std::to_string(s));
    PutWord(index, s * 1024u + 29, 480);
    PutWord(index, s * 1024u + 31, 480);
    for (int i = 1; i <= 480; ++i) {
      PutWord(index, s * 1024u + 31 + 2u * static_cast<unsigned>(i), message(static_cast<std::uint16_t>(i), 1));
    }
  }
  for (int u = 1; u <= kUsers; ++u) PutText(users, 176u * u, "USER " + std::to_string(u));
  std::vector<std::uint16_t> last(kUsers + 1, 0);
  for (int u = 1; next + 1 + kBlocks <= kRecords; u = u % kUsers + 1) {
    const std::uint16_t h = message(0, static_cast<std::uint16_t>(u));
    if (last[u] == 0) {
      PutWord(users, 176u * u + 108, h);
    } else {
      PutWord(base, last[u] * 96u + 5, h);
    }
    last[u] = h;
    PutWord(users, 176u * u + 110, h);
  }
  // The rest is free.
  if (next < kRecords) PutWord(base, 0, static_cast<std::uint16_t>(next));
  for (std::uint32_t r = next; r < kRecords; ++r) {
    PutWord(base, r * 96, r + 1 < kRecords ? static_cast<std::uint16_t>(r + 1) : 0);
  }
  WriteFile(dir / "USER.BBS", users);
  WriteFile(dir / "INDEX.BBS", index);
  WriteFile(dir / "MESSAGE.BBS", base);
}

// Runs program with args, its output to /dev/null; its exit status.
int Spawn(const std::string& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    bench::Die("cannot start " + program);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

double Time(int n, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    const auto t0 = Clock::now();
    step();
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return bench::Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  bench::program = "bbscheck_bench";
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string checker = (self.parent_path() / "bbscheck").string();
  if (!std::filesystem::exists(checker)) bench::Die("no " + checker + ": build the bbscheck target");
  bench::MakeScratch("bbscheck_bench");
  MakeBoard(bench::scratch);
  if (const char* keep = std::getenv("BBSCHECK_BENCH_BOARD"); keep != nullptr && *keep != '\0') {
    // Leaves a copy of the board for a look with the real program.
    std::filesystem::create_directories(keep);
    for (const char* f : {"CONFIG.BBS", "SYSTEM.BBS", "USER.BBS", "INDEX.BBS", "MESSAGE.BBS"}) {
      std::filesystem::copy_file(bench::scratch / f, std::filesystem::path(keep) / f,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  const std::string dir = bench::scratch.string();

  // The base must be clean, or the time is not that of a whole walk.
  if (Spawn(checker, {"-p", dir}) != 0) bench::Die("the generated base is not clean");
  std::string message, index, users;
  const double raw = Time(n, [&] {
    message = ReadFile(bench::scratch / "MESSAGE.BBS");
    index = ReadFile(bench::scratch / "INDEX.BBS");
    users = ReadFile(bench::scratch / "USER.BBS");
  });
  bbscheck::BaseCheck check;
  const double walk = Time(n, [&] { check = bbscheck::CheckMessageBase(message, index, users, false); });
  const double program = Time(n, [&] { (void)Spawn(checker, {"-p", dir}); });
  const double start = Time(n, [&] { (void)Spawn("/bin/true", {}); });

  std::printf("bbscheck on %zu records (%zu messages, %zu text records, %zu free), median of %d:\n",
              check.records, check.messages, check.text_records, check.free, n);
  std::printf("  %-44s %10s %10s\n", "", "ms", "x raw read");
  auto row = [raw](const char* what, double s) {
    std::printf("  %-44s %10.2f %10.2f\n", what, s * 1e3, s / raw);
  };
  row("raw read of MESSAGE.BBS, INDEX.BBS, USER.BBS", raw);
  row("the check on the bytes in memory", walk);
  row("bbscheck -p DIR, the whole program", program);
  row("starting /bin/true", start);
  std::error_code ignored;
  std::filesystem::remove_all(bench::scratch, ignored);
  return check.problems.empty() ? 0 : 1;
}
