// BROWSE on generated tables of 1,000 and of N records (default
// 1,000,000), headless: scripted key sequences, each reported as time per
// key and records read per key, the screen composed in the console's cells
// for every key.
//
//   pgdn     1,000 x PgDn from the top (on 1,000 records the table ends
//            after 48 pages; the presses after that only meet its end)
//   pgdn47   47 x PgDn from the top: pages on both tables
//   end      End
//   home     Home from the last record
//   down     1,000 x Down from the top (on 1,000 records the read-ahead,
//            which doubles while the scan goes on, stops at the table's end)
//   down500  500 x Down from the top: read-ahead blocks within both tables
//   pan      40 x Right and 40 x Left across 40 columns
//   goto     100 x F5, a random record number, Enter (also shown per GoTo,
//            as the numbers of the large table have more digits)
//   edit     100 x F2, one character, Enter (Enter mode D: next record)
//
// The table: NAME C(10) and 39 fields N(3), 128-byte records, 40 columns of
// which 19 fit on the screen. Records read are the bytes the table engine
// read from the file divided by the record length (its read-ahead reads a
// block when records are read in sequence). Each sequence's figures are
// those of its BROWSE run less those of a run that only sets up and leaves,
// the median of --reps runs (default 5).
//
// The search (F8) over every record of the large table, for a text in no
// record (one whole pass: "zzzz", which only the NAME column can hold, and
// "-7", which could be part of a number, so that every number cell is
// written out as the grid shows it), beside a plain scan of the same table
// through the table engine (GoTop, then SKIP(1) to the end), median of the
// runs, in the same run.
//
// Compared in the same run with the raw limit of a screenful: 23 records
// read with one pread each at random places of the file (what a key that
// redraws the grid needs at the least), and with the budget of 1 ms a key.
//
//   browser_bench [N] [--reps R]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_support.h"
#include "browser/browse.h"
#include "platform/console.h"
#include "platform/file_faults.h"
#include "platform/keyboard.h"
#include "tests/support/table_faults.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace {

using namespace toolkit::table;
using bench::Die;
using bench::Median;
using bench::scratch;
using Clock = std::chrono::steady_clock;

constexpr int kFields = 40;
constexpr std::size_t kRecordLength = 1 + 10 + 39 * 3;

void MakeTable(const std::string& path, std::int32_t n) {
  std::vector<bench::Field> fields = {{"NAME", 'C', 10}};
  for (int i = 1; i < kFields; ++i) fields.push_back({bench::Numbered("N", i, ""), 'N', 3});
  bench::WriteTable(path, n, fields, [](std::int32_t r, char* rec) {
    char text[kRecordLength + 1];
    int at = std::snprintf(text, sizeof text, "%-10d", r);
    for (int i = 1; i < kFields; ++i) at += std::snprintf(text + at, sizeof text - at, "%3d", (r + i) % 1000);
    std::memcpy(rec, text, kRecordLength - 1);
  });
}

// Bytes the table engine asked of its table files.
std::uint64_t bytes_read = 0;
int CountingRead(const platform::FileCallInfo& c) {
  if (c.call == platform::FileCall::kRead && kit_test::OnTableFile(c)) bytes_read += c.size;
  return 0;
}

struct Figures {
  double ms = 0;
  double records = 0;
};

// One BROWSE run on `keys` from record `start`.
Figures RunOnce(const std::string& table, std::int32_t start, const std::string& keys) {
  const std::uint16_t size = UserRecordSizeOfTable(table);
  std::vector<std::uint8_t> user(size);
  USE(table, user.data(), size);
  GO(start);
  platform::keyboard::UseScript(keys);
  bytes_read = 0;
  const Clock::time_point t0 = Clock::now();
  browser::BROWSE("");
  const Clock::time_point t1 = Clock::now();
  Figures f;
  f.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  f.records = static_cast<double>(bytes_read) / kRecordLength;
  CloseDatabases();
  return f;
}

struct Sequence {
  const char* name;
  std::int32_t start;  // 0: the last record
  std::string keys;
  int count;           // keys pressed
};

std::string Ext(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

std::vector<Sequence> Sequences(std::int32_t n) {
  std::vector<Sequence> s;
  auto repeat = [](const std::string& k, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += k;
    return out;
  };
  s.push_back({"pgdn", 1, repeat(Ext(0x51), 1000), 1000});
  // As many pages as 1,000 records hold, so that both tables page alike.
  s.push_back({"pgdn47", 1, repeat(Ext(0x51), 47), 47});
  s.push_back({"end", 1, Ext(0x4F), 1});
  s.push_back({"home", 0, Ext(0x47), 1});
  s.push_back({"down", 1, repeat(Ext(0x50), 1000), 1000});
  s.push_back({"down500", 1, repeat(Ext(0x50), 500), 500});
  s.push_back({"pan", 1, repeat(Ext(0x4D), 40) + repeat(Ext(0x4B), 40), 80});
  std::mt19937 rng(42);
  std::string go;
  int go_keys = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string number = std::to_string(std::uniform_int_distribution<std::int32_t>(1, n)(rng));
    go += Ext(0x3F) + "\x19" + number + "\r";  // F5, ^Y blanks the field, the number, Enter
    go_keys += 3 + static_cast<int>(number.size());
  }
  s.push_back({"goto", 1, go, go_keys});
  s.push_back({"edit", 1, repeat(Ext(0x3C) + "x\r", 100), 300});
  return s;
}

// Raw limit: 23 records read with one pread each at random places.
double RawScreenful(const std::string& path, std::int32_t n) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("cannot open " + path);
  std::mt19937 rng(7);
  char buf[kRecordLength];
  const std::size_t header = 32 + 32 * kFields + 1;
  constexpr int kRounds = 2000;
  const Clock::time_point t0 = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    const std::int32_t first = std::uniform_int_distribution<std::int32_t>(1, std::max(1, n - 23))(rng);
    for (int i = 0; i < 23; ++i) {
      const off_t at = static_cast<off_t>(header + (static_cast<std::size_t>(first) + i - 1) * kRecordLength);
      if (::pread(fd, buf, sizeof buf, at) < 0) Die("cannot read " + path);
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kRounds;
  ::close(fd);
  return ms;
}

// A plain scan: every record through the table engine in order.
double ScanOnce(const std::string& table) {
  const std::uint16_t size = UserRecordSizeOfTable(table);
  std::vector<std::uint8_t> user(size);
  USE(table, user.data(), size);
  const Clock::time_point t0 = Clock::now();
  std::int32_t seen = 0;
  for (GoTop(); !AtEof(); SKIP(1)) ++seen;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (seen != RecCount()) Die("the scan saw " + std::to_string(seen) + " records");
  CloseDatabases();
  return ms;
}

void SearchAgainstScan(const std::string& path, std::int32_t n, int reps) {
  std::printf("\nsearch over %d records, the text in none of them (one whole pass):\n", n);
  std::printf("%-8s %12s %12s %12s\n", "text", "search ms", "scan ms", "search/scan");
  for (const char* text : {"zzzz", "-7"}) {
    // F8, the text, Enter; the "not found" message takes a key; Esc.
    const std::string keys = Ext(0x42) + text + "\r" + " " + "\x1B";
    std::vector<double> search, scan;
    for (int r = 0; r < reps; ++r) {
      const Figures base = RunOnce(path, 1, "");
      const Figures run = RunOnce(path, 1, keys);
      search.push_back(std::max(0.0, run.ms - base.ms));
      scan.push_back(ScanOnce(path));
    }
    const double a = Median(search), b = Median(scan);
    std::printf("%-8s %12.1f %12.1f %12.2f\n", text, a, b, b > 0 ? a / b : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t big = 1000000;
  int reps = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (!a.empty() && a[0] != '-') {
      big = std::max(1000, std::atoi(a.c_str()));
    } else {
      Die("usage: browser_bench [N] [--reps R]");
    }
  }
  bench::program = "browser_bench";
  bench::MakeScratch("browser_bench");

  platform::console::Start(platform::console::Backend::kHeadless, nullptr);
  toolkit::StartSharedState();
  StartTableEngine();
  toolkit::entry::StartEntry();
  browser::StartBrowseUnit();
  browser::SetEnterMode('D');
  platform::SetFileFault(CountingRead);

  std::printf("%-8s %10s %12s %12s %12s %12s %8s\n", "sequence", "keys", "us/key 1k", "rec/key 1k",
              "us/key N", "rec/key N", "N/1k");
  struct Result {
    double us = 0, records = 0;
    int keys = 0;
  };
  const std::int32_t sizes[] = {1000, big};
  std::vector<std::vector<Result>> results(2);
  double raw_ms[2] = {0, 0};
  std::string big_path;
  for (int s = 0; s < 2; ++s) {
    const std::string path = (scratch / bench::Numbered("T", s, ".DBF")).string();
    big_path = path;
    MakeTable(path, sizes[s]);
    raw_ms[s] = RawScreenful(path, sizes[s]);
    for (const Sequence& q : Sequences(sizes[s])) {
      const std::int32_t start = q.start == 0 ? sizes[s] : q.start;
      std::vector<double> ms, records;
      for (int r = 0; r < reps; ++r) {
        // The edits change the table; each run edits the same records.
        const Figures base = RunOnce(path, start, "");
        const Figures run = RunOnce(path, start, q.keys);
        ms.push_back(std::max(0.0, run.ms - base.ms));
        records.push_back(std::max(0.0, run.records - base.records));
      }
      results[static_cast<std::size_t>(s)].push_back(
          {Median(ms) * 1000 / q.count, Median(records) / q.count, q.count});
    }
  }
  const std::vector<Sequence> names = Sequences(big);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Result& a = results[0][i];
    const Result& b = results[1][i];
    std::printf("%-8s %10d %12.2f %12.1f %12.2f %12.1f %8.2f\n", names[i].name, names[i].count, a.us, a.records,
                b.us, b.records, a.us > 0 ? b.us / a.us : 0.0);
  }
  // A GoTo is F5, ^Y, the digits and Enter: the record numbers of the large
  // table have more digits, so per GoTo is the figure to compare.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::string_view(names[i].name) != "goto") continue;
    const Result& a = results[0][i];
    const Result& b = results[1][i];
    std::printf("per GoTo (100 of them; %d keys on 1k, %d on N): %.2f us and %.1f records on 1k, "
                "%.2f us and %.1f records on N\n",
                a.keys, b.keys, a.us * a.keys / 100, a.records * a.keys / 100, b.us * b.keys / 100,
                b.records * b.keys / 100);
  }
  std::printf("raw screenful (23 preads): %.2f us on 1k, %.2f us on N = %d\n", raw_ms[0] * 1000,
              raw_ms[1] * 1000, big);
  double worst = 0;
  for (const Result& r : results[1]) worst = std::max(worst, r.us);
  std::printf("slowest key on N: %.2f us = %.3f of the 1 ms budget, %.1f x the raw screenful\n", worst,
              worst / 1000, raw_ms[1] > 0 ? worst / (raw_ms[1] * 1000) : 0.0);
  SearchAgainstScan(big_path, big, reps);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
