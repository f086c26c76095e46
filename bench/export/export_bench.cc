// tabidx export on a generated table of N records (default 1,000,000):
//
//   export   tabidx export T.DBF -o T.CSV, the program as users run it
//            (start-up included)
//
// compared in the same run on the same table with
//
//   scan     the table engine's scan: ReadRecord of every record in order,
//            the raw record's bytes summed (no user record)
//   raw      the table file read once with 1 MiB read() calls, its bytes
//            summed as 64-bit words
//   dbfread  /usr/bin/python3 with python3-dbfread reading every record and
//            the csv module writing the same fields to a file (start-up
//            included); skipped when the module is missing
//
// Every figure is the median of the repetitions (--reps, default 3; the
// peer runs --peer-reps times, default 1, as it is slow); the runs
// alternate. Files are in the page cache.
//
//   export_bench [N] [--reps R] [--peer-reps P]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/keyboard.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

extern char** environ;

namespace {

using namespace toolkit::table;
using Clock = std::chrono::steady_clock;
using bench::Die;
using bench::Median;
using bench::scratch;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Runs a program, waits for it; its wall time in ms (exit code checked).
double TimeProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) Die("cannot run " + argv[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto t1 = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die(argv[0] + " failed");
  return Ms(t0, t1);
}

double RawRead(const std::string& path, std::uint64_t* sum) {
  const auto t0 = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("cannot open " + path);
  std::vector<std::uint64_t> buf((1 << 20) / 8);
  std::uint64_t s = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buf.data(), 1 << 20);
    if (got <= 0) break;
    const std::size_t words = static_cast<std::size_t>(got) / 8;
    for (std::size_t i = 0; i < words; ++i) s += buf[i];
  }
  ::close(fd);
  *sum += s;
  return Ms(t0, Clock::now());
}

double EngineScan(std::uint64_t* sum) {
  const auto t0 = Clock::now();
  TableFile t;
  t.Name = "T.DBF";
  OpenTable(t);
  if (!engine.DbOk) Die("cannot open T.DBF");
  std::uint64_t s = 0;
  for (std::int32_t n = 1; n <= t.RecordCount; ++n) {
    ReadRecord(t, n);
    for (std::uint8_t b : t.RawRecord) s += b;
  }
  CloseTable(t);
  *sum += s;
  return Ms(t0, Clock::now());
}

constexpr char kPeer[] = R"(
import csv, sys, dbfread
t = dbfread.DBF(sys.argv[1], load=False)
with open(sys.argv[2], 'w', newline='', encoding='utf-8') as f:
    w = csv.writer(f)
    w.writerow(t.field_names)
    for r in t:
        w.writerow([('' if v is None else v) for v in r.values()])
)";

}  // namespace

int main(int argc, char** argv) {
  bench::program = "export_bench";
  std::int32_t count = 1000000;
  int reps = 3, peer_reps = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--peer-reps" && i + 1 < argc) {
      peer_reps = std::max(0, std::atoi(argv[++i]));
    } else {
      count = std::max(1, std::atoi(argv[i]));
    }
  }
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string tabidx = (self.parent_path() / "tabidx").string();
  if (::access(tabidx.c_str(), X_OK) != 0) Die("no " + tabidx + ": build tabidx first");
  const std::filesystem::path dir = bench::MakeScratch("export_bench");
  if (::chdir(dir.c_str()) != 0) Die("cannot enter " + dir.string());
  toolkit::StartSharedState();
  StartTableEngine();
  platform::keyboard::UseNone();

  bench::WriteTable("T.DBF", count,
                    {{"NAME", 'C', 20}, {"CITY", 'C', 15}, {"AMOUNT", 'N', 10}, {"COUNT", 'N', 6},
                     {"SINCE", 'D', 8}, {"OK", 'L', 1}},
                    [](std::int32_t r, char* p) {
                      char text[80];
                      std::snprintf(text, sizeof text, "%-20s%-15s%10d%6d%04d%02d%02d%c",
                                    ("Name " + std::to_string(r)).c_str(),
                                    r % 3 == 0 ? "Town, \"Old\"" : "City", r * 7 % 100000,
                                    r % 1000, 1950 + r % 70, 1 + r % 12, 1 + r % 28, r % 2 ? 'T' : 'F');
                      std::memcpy(p, text, 20 + 15 + 10 + 6 + 8 + 1);
                    });
  const bool peer = peer_reps > 0 && TimeProgram({"/usr/bin/python3", "-c", "import dbfread"}) >= 0;
  std::vector<double> exports, scans, raws, peers;
  std::uint64_t sum = 0;
  for (int r = 0; r < reps; ++r) {
    raws.push_back(RawRead("T.DBF", &sum));
    scans.push_back(EngineScan(&sum));
    exports.push_back(TimeProgram({tabidx, "export", "T.DBF", "-o", "T.CSV"}));
    if (peer && r < peer_reps) peers.push_back(TimeProgram({"/usr/bin/python3", "-c", kPeer, "T.DBF", "P.CSV"}));
  }
  std::error_code ec;
  const auto csv_size = std::filesystem::file_size("T.CSV", ec);
  const double e = Median(exports), s = Median(scans), w = Median(raws);
  std::printf("export_bench: %d records, table %ld bytes, CSV %ld bytes (checksum %llu)\n", count,
              static_cast<long>(std::filesystem::file_size("T.DBF")), static_cast<long>(csv_size),
              static_cast<unsigned long long>(sum % 1000));
  std::printf("%-8s %10s %s\n", "", "ms", "ratio");
  std::printf("%-8s %10.1f\n", "export", e);
  std::printf("%-8s %10.1f   export / scan    = %.2f\n", "scan", s, e / s);
  std::printf("%-8s %10.1f   export / raw     = %.2f\n", "raw", w, e / w);
  if (!peers.empty()) {
    const double p = Median(peers);
    std::printf("%-8s %10.1f   export / dbfread = %.3f   (dbfread + csv is %.1f times as long)\n",
                "dbfread", p, e / p, p / e);
  } else {
    std::printf("dbfread  skipped (no python3-dbfread for /usr/bin/python3, or --peer-reps 0)\n");
  }
  std::filesystem::remove_all(dir, ec);
  return 0;
}
