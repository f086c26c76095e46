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
//   down     1,000 x Down from the top
//   pan      40 x Right and 40 x Left across 40 columns
//   goto     100 x F5, a random record number, Enter
//   edit     100 x F2, one character, Enter (Enter mode D: next record)
//
// The table: NAME C(10) and 39 fields N(3), 128-byte records, 40 columns of
// which 19 fit on the screen. Records read are the bytes the table engine
// read from the file divided by the record length (its read-ahead reads a
// block when records are read in sequence). Each sequence's figures are
// those of its BROWSE run less those of a run that only sets up and leaves,
// the median of --reps runs (default 5).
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
#include <vector>

#include "browser/browse.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/file_ops.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace {

using namespace toolkit::table;
using Clock = std::chrono::steady_clock;

constexpr int kFields = 40;
constexpr std::size_t kRecordLength = 1 + 10 + 39 * 3;

std::filesystem::path scratch;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "browser_bench: %s\n", what.c_str());
  if (!scratch.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  std::exit(1);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

void MakeTable(const std::string& path, std::int32_t n) {
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 1;
  h[3] = 1;
  const unsigned count = static_cast<unsigned>(n);
  Put16(h, 4, count & 0xFFFF);
  Put16(h, 6, count >> 16);
  const std::size_t header_length = 32 + 32 * kFields + 1;
  Put16(h, 8, static_cast<unsigned>(header_length));
  Put16(h, 10, static_cast<unsigned>(kRecordLength));
  for (int i = 0; i < kFields; ++i) {
    std::string d(32, '\0');
    // Appended, not "N" + ...: GCC 12 at -O3 warns about that insert, as
    // about "T" + a number for the table names below.
    std::string name = i == 0 ? "NAME" : "N";
    if (i != 0) name += std::to_string(i);
    d.replace(0, name.size(), name);
    d[11] = i == 0 ? 'C' : 'N';
    d[16] = static_cast<char>(i == 0 ? 10 : 3);
    h += d;
  }
  h += '\r';
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Die("cannot create " + path);
  std::fwrite(h.data(), 1, h.size(), f);
  std::string block;
  char rec[kRecordLength + 1];
  for (std::int32_t r = 1; r <= n; ++r) {
    int at = std::snprintf(rec, sizeof rec, " %-10d", r);
    for (int i = 1; i < kFields; ++i) at += std::snprintf(rec + at, sizeof rec - at, "%3d", (r + i) % 1000);
    block.append(rec, kRecordLength);
    if (block.size() >= (1u << 20)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  block += '\x1A';
  std::fwrite(block.data(), 1, block.size(), f);
  if (std::fclose(f) != 0) Die("cannot write " + path);
}

// Bytes the table engine read from its files.
std::uint64_t bytes_read = 0;
int CountingRead(platform::File& f, void* buf, std::size_t size, std::size_t* got) {
  const int err = PlatformFileOps().Read(f, buf, size, got);
  bytes_read += *got;
  return err;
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
  scratch = std::filesystem::temp_directory_path() / ("browser_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);

  platform::console::Start(platform::console::Backend::kHeadless, nullptr);
  toolkit::StartSharedState();
  StartTableEngine();
  toolkit::entry::StartEntry();
  browser::StartBrowseUnit();
  browser::SetEnterMode('D');
  file_ops.Read = CountingRead;

  std::printf("%-8s %10s %12s %12s %12s %12s %8s\n", "sequence", "keys", "us/key 1k", "rec/key 1k",
              "us/key N", "rec/key N", "N/1k");
  struct Result {
    double us = 0, records = 0;
  };
  const std::int32_t sizes[] = {1000, big};
  std::vector<std::vector<Result>> results(2);
  double raw_ms[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    const std::string path = (scratch / (s == 0 ? "T0.DBF" : "T1.DBF")).string();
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
          {Median(ms) * 1000 / q.count, Median(records) / q.count});
    }
  }
  const std::vector<Sequence> names = Sequences(big);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Result& a = results[0][i];
    const Result& b = results[1][i];
    std::printf("%-8s %10d %12.2f %12.1f %12.2f %12.1f %8.2f\n", names[i].name, names[i].count, a.us, a.records,
                b.us, b.records, a.us > 0 ? b.us / a.us : 0.0);
  }
  std::printf("raw screenful (23 preads): %.2f us on 1k, %.2f us on N = %d\n", raw_ms[0] * 1000,
              raw_ms[1] * 1000, big);
  double worst = 0;
  for (const Result& r : results[1]) worst = std::max(worst, r.us);
  std::printf("slowest key on N: %.2f us = %.3f of the 1 ms budget, %.1f x the raw screenful\n", worst,
              worst / 1000, raw_ms[1] > 0 ? worst / (raw_ms[1] * 1000) : 0.0);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
