// The table engine on a generated table of N records (default 1,000,000):
//
//   scan     USE, GoTop, then SKIP(1) to the end, every field of every
//            record read from the user record
//   replace  GO n, one field changed, REPLACE, for every tenth record
//   mark     GO n, DeleteRecord, for every tenth record
//   pack     PACK of the table with those 10% marked
//
// each compared with the raw limit measured in the same run on the same
// bytes:
//
//   scan     the table file read once with 1 MiB read() calls, its bytes
//            summed as 64-bit words
//   replace  the whole table read and written back in place with 1 MiB
//            calls, every tenth record changed in memory (also shown: one
//            pread and one pwrite per changed record)
//   mark     one 1-byte pwrite per marked record
//   pack     the marked table read with 1 MiB calls and the kept records
//            written to a new file with 1 MiB calls, renamed over it
//
// All files are in the page cache: these are the costs of the engine's own
// work and of its system calls, not of the disk. Every figure is the
// median of the repetitions (--reps, default 5); engine and raw runs
// alternate so that a slow moment hits both. The user record starts a page
// of memory; the scan is also shown with a page boundary inside a slot
// (UserRecord below).
//
//   table_bench [N] [--reps R] [--keep PATH] [--only scan|replace|pack] [--one-thread]
//
// --keep PATH leaves a copy of the generated table (as the scan reads it)
// at PATH, for reading by other programs. --only runs one group of
// measurements (with its raw limits), for profiling. --one-thread keeps
// the scans from reading or loading anything in the background (an empty
// file fault installed: no background read starts while one is), so that
// the scan's own thread reads and loads every record, as where no thread
// is to be had: for counting the instructions of the whole load.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_support.h"
#include "platform/file_faults.h"
#include "platform/keyboard.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace {

using namespace toolkit::table;
using Clock = std::chrono::steady_clock;
using bench::Die;
using bench::Median;
using bench::scratch;

constexpr std::size_t kBlock = 1024 * 1024;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- Host file helpers (the raw side) ---------------------------------

int OpenOrDie(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) Die("cannot open " + path);
  return fd;
}

void WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) Die("write failed");
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void PreadAll(int fd, std::uint8_t* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, at);
    if (r <= 0) Die("pread failed");
    p += r;
    at += r;
    n -= static_cast<std::size_t>(r);
  }
}

void PwriteAll(int fd, const std::uint8_t* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w <= 0) Die("pwrite failed");
    p += w;
    at += w;
    n -= static_cast<std::size_t>(w);
  }
}

void CopyFile(const std::string& from, const std::string& to) {
  const int in = OpenOrDie(from, O_RDONLY);
  const int out = OpenOrDie(to, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<std::uint8_t> buf(kBlock);
  for (;;) {
    const ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) Die("read failed");
    if (r == 0) break;
    WriteAll(out, buf.data(), static_cast<std::size_t>(r));
  }
  ::close(in);
  if (::close(out) != 0) Die("close failed");
}

// Sums the bytes as 64-bit words (the tail byte by byte), so that the
// reads cannot be dropped while costing as little as touching them can:
// four sums side by side, in a function of its own that starts on a cache
// line, so that where the linker puts the code around it cannot make the
// raw read faster or slower than it is.
[[gnu::noinline, gnu::aligned(64)]] std::uint64_t SumWords(const std::uint8_t* p, std::size_t n) {
  std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w0, w1, w2, w3;
    std::memcpy(&w0, p + i, 8);
    std::memcpy(&w1, p + i + 8, 8);
    std::memcpy(&w2, p + i + 16, 8);
    std::memcpy(&w3, p + i + 24, 8);
    s0 += w0;
    s1 += w1;
    s2 += w2;
    s3 += w3;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    s0 += w;
  }
  for (; i < n; ++i) s0 += p[i];
  return s0 + s1 + s2 + s3;
}

// ---- The generated table ----------------------------------------------

struct Layout {
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::uint16_t visits_offset = 0;  // of VISITS in the raw record
};

// What the generator wrote, for checking what the scan read.
struct Expected {
  std::int64_t visits = 0;
  std::int64_t balance_cents = 0;
  std::int64_t active = 0;
};

std::uint64_t Next(std::uint64_t& s) {  // splitmix64
  std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void PutField(std::uint8_t* dst, std::size_t len, std::string_view text) {
  std::memset(dst, ' ', len);
  std::memcpy(dst, text.data(), std::min(len, text.size()));
}

// Creates `name` in the current directory with CREATEDBF, then appends the
// records with large writes and sets the count and the end marker.
Layout Generate(const std::string& name, std::int32_t count, Expected* expected) {
  std::vector<FieldDesc> defs = {
      {"NAME", 'C', 24, 0, 0},   {"CITY", 'C', 18, 0, 0},  {"BALANCE", 'N', 12, 2, 0},
      {"VISITS", 'N', 6, 0, 0},  {"JOINED", 'D', 8, 0, 0}, {"ACTIVE", 'L', 1, 0, 0},
      {"RATE", 'N', 5, 3, 0},    {"NOTE", 'C', 40, 0, 0},
  };
  TableFile t;
  CREATEDBF(t, name, defs);
  if (!engine.DbOk) Die("CREATEDBF failed: " + toolkit::shared.ErrorText);
  OpenTable(t);
  if (!engine.DbOk) Die("cannot open the new table");
  Layout l;
  l.header_length = t.HeaderLength;
  l.record_length = t.RecordLength;
  std::vector<std::uint16_t> at;
  for (const FieldDesc& f : t.Fields) at.push_back(f.Offset);
  l.visits_offset = at[3];
  CloseTable(t);

  static const char* const kFirst[] = {"ANNA", "BORIS", "CLARA", "DMITRI", "EDITH", "FRANZ",
                                       "GRETA", "HUGO", "IRMA", "JONAS", "KARLA", "LEO"};
  static const char* const kLast[] = {"ABERNATHY", "BELL", "CORWIN", "DUVALL", "ESTERHAZY",
                                      "FINCH", "GALLOWAY", "HOLM", "IVERSEN", "JANSSEN"};
  static const char* const kCity[] = {"ALBANY", "BRISTOL", "CARDIFF", "DUNDEE", "EXETER",
                                      "FAIRBANKS", "GALVESTON", "HALIFAX", "INVERNESS"};
  static const char* const kWords[] = {"called", "about", "the", "renewal", "of", "her",
                                       "account", "and", "asked", "for", "a", "new", "manual"};

  const int fd = OpenOrDie(name, O_RDWR);
  if (::lseek(fd, l.header_length, SEEK_SET) != l.header_length) Die("seek failed");
  std::vector<std::uint8_t> buf;
  buf.reserve(kBlock + l.record_length);
  std::uint64_t seed = 0x5EED;
  char text[64];
  for (std::int32_t r = 0; r < count; ++r) {
    const std::size_t base = buf.size();
    buf.resize(base + l.record_length, ' ');
    std::uint8_t* rec = buf.data() + base;
    const std::uint64_t x = Next(seed);
    const std::uint64_t y = Next(seed);
    std::snprintf(text, sizeof text, "%s %s %u", kFirst[x % 12], kLast[(x >> 8) % 10],
                  static_cast<unsigned>(r % 1000));
    PutField(rec + at[0], 24, text);
    PutField(rec + at[1], 18, kCity[(x >> 16) % 9]);
    const std::int64_t cents = static_cast<std::int64_t>((x >> 20) % 20000000) - 5000000;
    std::snprintf(text, sizeof text, "%12.2f", static_cast<double>(cents) / 100.0);
    PutField(rec + at[2], 12, text);
    const std::int32_t visits = static_cast<std::int32_t>((y >> 4) % 100000);
    std::snprintf(text, sizeof text, "%6d", visits);
    PutField(rec + at[3], 6, text);
    if ((y >> 24) % 20 != 0) {
      std::snprintf(text, sizeof text, "%04u%02u%02u", static_cast<unsigned>(1950 + (y >> 28) % 76),
                    static_cast<unsigned>(1 + (y >> 36) % 12), static_cast<unsigned>(1 + (y >> 40) % 28));
      PutField(rec + at[4], 8, text);
    }
    const bool active = ((y >> 45) & 1) != 0;
    rec[at[5]] = active ? 'T' : 'F';
    std::snprintf(text, sizeof text, "%5.3f", static_cast<double>((y >> 46) % 10000) / 1000.0);
    PutField(rec + at[6], 5, text);
    std::string note;
    const unsigned words = static_cast<unsigned>((y >> 50) % 8);
    for (unsigned w = 0; w < words; ++w) {
      if (w > 0) note += ' ';
      note += kWords[(x >> (4 * w)) % 13];
    }
    PutField(rec + at[7], 40, note);
    expected->visits += visits;
    expected->balance_cents += cents;
    expected->active += active ? 1 : 0;
    if (buf.size() >= kBlock) {
      WriteAll(fd, buf.data(), buf.size());
      buf.clear();
    }
  }
  buf.push_back(0x1A);
  WriteAll(fd, buf.data(), buf.size());
  std::uint8_t n4[4];
  for (int i = 0; i < 4; ++i) n4[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
  PwriteAll(fd, n4, 4, 4);
  if (::close(fd) != 0) Die("close failed");
  return l;
}

// ---- Measurements -----------------------------------------------------

// The file once with 1 MiB read() calls; returns the byte sum.
std::uint64_t RawRead(const std::string& path) {
  // The buffer starts a page, as each block of the file does in the page
  // cache. The kernel's copy into a buffer that starts 1 to 31 bytes past
  // the block's place in its page takes 4 to 6 times as long on this kind of
  // machine, and a heap block of 1 MiB that malloc maps on its own starts 16
  // bytes into a page: the anchor's figure would hang on where it lies.
  static std::vector<std::uint8_t> space(kBlock + 4096);
  static std::uint8_t* const buf =
      space.data() + (4096 - reinterpret_cast<std::uintptr_t>(space.data()) % 4096) % 4096;
  const int fd = OpenOrDie(path, O_RDONLY);
  std::uint64_t sum = 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf, kBlock);
    if (r < 0) Die("read failed");
    if (r == 0) break;
    sum += SumWords(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  return sum;
}

// A program's user record in a buffer of its own, `offset` bytes after the
// start of a 4 KiB page. Where the record lies against a page boundary is
// the program's, not the engine's, and it shows: a 16-byte store of a text
// slot that crosses a page costs the scan about 10 ns a record on this
// kind of machine (a page-aligned record, whose slots never cross, against
// one with the boundary inside a slot). So the scan's figure is taken with
// the record at a page's start, where no heap layout can move it, and the
// same scan with the boundary inside the CITY slot is shown beside it.
class UserRecord {
 public:
  static constexpr std::size_t kPage = 4096;

  UserRecord(std::uint16_t size, std::size_t offset) : bytes_(size + offset + kPage), size_(size) {
    const auto at = reinterpret_cast<std::uintptr_t>(bytes_.data());
    data_ = bytes_.data() + ((kPage - at % kPage) % kPage) + offset;
  }
  std::uint8_t* data() const { return data_; }
  std::uint16_t size() const { return size_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t* data_ = nullptr;
  std::uint16_t size_ = 0;
};

struct ScanTotals {
  std::int64_t records = 0;
  std::int64_t deleted = 0;
  std::int64_t visits = 0;
  double balance = 0;
  double rate = 0;
  std::int64_t active = 0;
  std::uint64_t text = 0;  // lengths, first and last characters of the text slots

  bool operator==(const ScanTotals&) const = default;
};

// USE, GoTop (USE does it), SKIP(1) to the end, every slot read. The slots
// are sorted by what they hold once, before the loop, and the sums are kept
// in locals: the loop over the records is what a program that reads every
// field does, a getter a slot, and no more.
ScanTotals Scan(const std::string& name, const UserRecord& user) {
  USE(name, user.data(), user.size());
  if (!engine.DbOk) Die("USE failed: " + toolkit::shared.ErrorText);
  GoTop();
  const std::uint8_t count = FieldCount();
  std::vector<const std::uint8_t*> texts, logicals, longs, balances, rates;
  for (std::uint8_t n = 1; n <= count; ++n) {
    const std::uint8_t* at = FieldAddress(n);
    switch (FieldType(n)) {
      case 'C':
      case 'D':
        texts.push_back(at);
        break;
      case 'L':
        logicals.push_back(at);
        break;
      case 'N':
        (FieldDec(n) == 0 ? longs : FieldDec(n) == 2 ? balances : rates).push_back(at);
        break;
      default:
        break;
    }
  }
  const std::uint8_t* const deleted_flag = user.data();
  std::int64_t records = 0, deleted = 0, visits = 0, active = 0;
  double balance = 0, rate = 0;
  std::uint64_t text = 0;
  while (!AtEof()) {
    ++records;
    deleted += *deleted_flag;
    for (const std::uint8_t* at : texts) {
      if (at[0] > 0) text += at[0] + at[1] + at[at[0]];
    }
    for (const std::uint8_t* at : logicals) active += GetBool(at) ? 1 : 0;
    for (const std::uint8_t* at : longs) visits += GetLong(at);
    for (const std::uint8_t* at : balances) balance += GetReal(at);
    for (const std::uint8_t* at : rates) rate += GetReal(at);
    SKIP(1);
  }
  USE("", nullptr, 0);
  return ScanTotals{records, deleted, visits, balance, rate, active, text};
}

// GO n, VISITS + 1, REPLACE for n = 1, 11, 21, ...
void Replace(const std::string& name, const UserRecord& user) {
  USE(name, user.data(), user.size());
  if (!engine.DbOk) Die("USE failed");
  const std::uint8_t visits = FieldNo("VISITS");
  std::uint8_t* slot = FieldAddress(visits);
  const std::int32_t count = RecCount();
  for (std::int32_t r = 1; r <= count; r += 10) {
    GO(r);
    PutLong(slot, GetLong(slot) + 1);
    REPLACE();
  }
  USE("", nullptr, 0);
}

// The whole table read and written back with 1 MiB calls, the VISITS
// field of every tenth record changed in memory.
void RawReplace(const std::string& path, const Layout& l, std::int32_t count) {
  const int fd = OpenOrDie(path, O_RDWR);
  const std::size_t per_block = std::max<std::size_t>(1, kBlock / l.record_length);
  std::vector<std::uint8_t> buf(per_block * l.record_length);
  for (std::int32_t first = 0; first < count;) {
    const std::size_t n = std::min<std::size_t>(per_block, static_cast<std::size_t>(count - first));
    const off_t at = static_cast<off_t>(l.header_length) + static_cast<off_t>(first) * l.record_length;
    PreadAll(fd, buf.data(), n * l.record_length, at);
    for (std::size_t i = (10 - first % 10) % 10; i < n; i += 10) {
      std::uint8_t* digit = buf.data() + i * l.record_length + l.visits_offset + 5;
      *digit = static_cast<std::uint8_t>(*digit == '9' ? '0' : *digit + 1);
    }
    PwriteAll(fd, buf.data(), n * l.record_length, at);
    first += static_cast<std::int32_t>(n);
  }
  if (::close(fd) != 0) Die("close failed");
}

// One pread and one pwrite per tenth record: the floor of updating records
// one by one.
void RecordByRecordReplace(const std::string& path, const Layout& l, std::int32_t count) {
  const int fd = OpenOrDie(path, O_RDWR);
  std::vector<std::uint8_t> rec(l.record_length);
  for (std::int32_t r = 0; r < count; r += 10) {
    const off_t at = static_cast<off_t>(l.header_length) + static_cast<off_t>(r) * l.record_length;
    PreadAll(fd, rec.data(), rec.size(), at);
    std::uint8_t* digit = rec.data() + l.visits_offset + 5;
    *digit = static_cast<std::uint8_t>(*digit == '9' ? '0' : *digit + 1);
    PwriteAll(fd, rec.data(), rec.size(), at);
  }
  if (::close(fd) != 0) Die("close failed");
}

// GO n, DeleteRecord for n = 1, 11, 21, ... (the table stays open for PACK).
void Mark(const std::string& name, const UserRecord& user) {
  USE(name, user.data(), user.size());
  if (!engine.DbOk) Die("USE failed");
  const std::int32_t count = RecCount();
  for (std::int32_t r = 1; r <= count; r += 10) {
    GO(r);
    DeleteRecord();
  }
}

void RawMark(const std::string& path, const Layout& l, std::int32_t count) {
  const int fd = OpenOrDie(path, O_RDWR);
  const std::uint8_t star = '*';
  for (std::int32_t r = 0; r < count; r += 10) {
    PwriteAll(fd, &star, 1, static_cast<off_t>(l.header_length) + static_cast<off_t>(r) * l.record_length);
  }
  if (::close(fd) != 0) Die("close failed");
}

// The marked table read with 1 MiB calls, its live records written to a
// new file with 1 MiB calls, the header's count set, renamed over it.
void RawPack(const std::string& path, const Layout& l, std::int32_t count) {
  const std::string temp = path + ".new";
  const int in = OpenOrDie(path, O_RDONLY);
  const int out = OpenOrDie(temp, O_WRONLY | O_CREAT | O_TRUNC);
  std::vector<std::uint8_t> header(l.header_length);
  PreadAll(in, header.data(), header.size(), 0);
  WriteAll(out, header.data(), header.size());
  const std::size_t per_block = std::max<std::size_t>(1, kBlock / l.record_length);
  std::vector<std::uint8_t> buf(per_block * l.record_length);
  std::vector<std::uint8_t> kept;
  kept.reserve(buf.size() + 1);
  std::uint32_t live = 0;
  for (std::int32_t first = 0; first < count;) {
    const std::size_t n = std::min<std::size_t>(per_block, static_cast<std::size_t>(count - first));
    PreadAll(in, buf.data(), n * l.record_length,
             static_cast<off_t>(l.header_length) + static_cast<off_t>(first) * l.record_length);
    kept.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* rec = buf.data() + i * l.record_length;
      if (rec[0] == '*') continue;
      kept.insert(kept.end(), rec, rec + l.record_length);
      ++live;
    }
    WriteAll(out, kept.data(), kept.size());
    first += static_cast<std::int32_t>(n);
  }
  const std::uint8_t marker = 0x1A;
  WriteAll(out, &marker, 1);
  std::uint8_t n4[4];
  for (int i = 0; i < 4; ++i) n4[i] = static_cast<std::uint8_t>(live >> (8 * i));
  PwriteAll(out, n4, 4, 4);
  ::close(in);
  if (::close(out) != 0) Die("close failed");
  if (::rename(temp.c_str(), path.c_str()) != 0) Die("rename failed");
}

template <typename F>
double Time(F&& f) {
  const Clock::time_point t0 = Clock::now();
  f();
  return Ms(Clock::now() - t0);
}

// `goal`: the largest ratio the line is to reach, 0 for none; `note`, if
// any, follows the ratio.
void Line(const char* what, double ms, const char* base_name, double base_ms, double goal = 0,
          const char* note = nullptr) {
  std::printf("%-8s %10.1f ms   %6.2f x %s", what, ms, ms / base_ms, base_name);
  if (goal > 0) std::printf("   goal <= %.0f: %s", goal, ms / base_ms <= goal ? "met" : "NOT met");
  if (note != nullptr) std::printf("   %s", note);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  bench::program = "table_bench";
  std::int64_t records = 1000000;
  int reps = 5;
  std::string keep;
  std::string only;
  bool one_thread = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--reps" && i + 1 < argc) {
      reps = std::atoi(argv[++i]);
    } else if (a == "--keep" && i + 1 < argc) {
      keep = std::filesystem::absolute(argv[++i]).string();
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--one-thread") {
      one_thread = true;
    } else if (!a.empty() && a[0] != '-') {
      records = std::atoll(argv[i]);
    } else {
      std::fprintf(stderr,
                   "usage: table_bench [N] [--reps R] [--keep PATH] [--only scan|replace|pack] [--one-thread]\n");
      return 2;
    }
  }
  if (records < 100 || records > 10000000 || reps < 1 || reps > 100) {
    std::fprintf(stderr, "table_bench: N from 100 to 10000000, R from 1 to 100\n");
    return 2;
  }
  if (!only.empty() && only != "scan" && only != "replace" && only != "pack") {
    std::fprintf(stderr, "table_bench: --only scan, replace or pack\n");
    return 2;
  }
  const bool run_scan = only.empty() || only == "scan";
  const bool run_replace = only.empty() || only == "replace";
  const bool run_pack = only.empty() || only == "pack";
  const auto count = static_cast<std::int32_t>(records);

  const std::filesystem::path dir = bench::MakeScratch("table_bench");
  if (::chdir(dir.c_str()) != 0) Die("cannot enter " + dir.string());

  toolkit::StartSharedState();
  StartTableEngine();
  platform::keyboard::UseNone();
  engine.ShowProgress = false;
  toolkit::shared.ConfirmPack = false;

  Expected expected;
  const Layout layout = Generate("MASTER.DBF", count, &expected);
  if (!keep.empty()) CopyFile("MASTER.DBF", keep);
  CopyFile("MASTER.DBF", "BENCH.DBF");
  CopyFile("MASTER.DBF", "RAW.DBF");

  std::uint16_t user_size = 0;
  {
    TableFile t;
    t.Name = "BENCH.DBF";
    OpenTable(t);
    user_size = UserRecordSizeOf(t);
    CloseTable(t);
  }
  const UserRecord user(user_size, 0);
  // The deleted flag, NAME's slot (25 bytes), then CITY's 19: the page
  // ends 6 bytes into CITY.
  const UserRecord user_across(user_size, UserRecord::kPage - 32);
  const double table_mb =
      (static_cast<double>(layout.header_length) + static_cast<double>(count) * layout.record_length + 1) / 1e6;
  std::printf("table: %d records of %u bytes (%.1f MB), fields C C N(12,2) N(6) D L N(5,3) C; "
              "median of %d runs, files in the page cache\n",
              count, layout.record_length, table_mb, reps);

  // Scan against one large-read pass over the same file.
  std::uint64_t sink = 0;
  if (run_scan) {
    std::vector<double> raw_read, scan, scan_across;
    ScanTotals totals, totals_across;
    std::optional<platform::ScopedFileFault> no_background;
    if (one_thread) {
      no_background.emplace([](const platform::FileCallInfo&) { return 0; });
      std::printf("scans on one thread: no background reads\n");
    }
    for (int i = 0; i < reps; ++i) {
      raw_read.push_back(Time([&] { sink += RawRead("BENCH.DBF"); }));
      scan.push_back(Time([&] { totals = Scan("BENCH.DBF", user); }));
      scan_across.push_back(Time([&] { totals_across = Scan("BENCH.DBF", user_across); }));
    }
    if (totals_across != totals) Die("the scans of the two user records differ");
    if (totals.records != count || totals.deleted != 0 || totals.visits != expected.visits ||
        totals.active != expected.active ||
        std::fabs(totals.balance - static_cast<double>(expected.balance_cents) / 100.0) > 1.0) {
      Die("the scan did not read what was generated");
    }
    sink += totals.text;
    const double rr = Median(raw_read);
    std::printf("raw-read %10.1f ms   (1 MiB read() calls over the table, summed as 64-bit words)\n", rr);
    Line("scan", Median(scan), "raw-read", rr, 4);
    Line("scan", Median(scan_across), "raw-read", rr, 0, "(user record across a page, inside CITY)");
  }

  // REPLACE against rewriting the whole table with large I/O, and against
  // updating the same records one by one with the fewest system calls.
  if (run_replace) {
    std::vector<double> replace, raw_replace, one_by_one;
    for (int i = 0; i < reps; ++i) {
      raw_replace.push_back(Time([&] { RawReplace("RAW.DBF", layout, count); }));
      one_by_one.push_back(Time([&] { RecordByRecordReplace("RAW.DBF", layout, count); }));
      replace.push_back(Time([&] { Replace("BENCH.DBF", user); }));
    }
    const double rw = Median(raw_replace);
    const double rec = Median(one_by_one);
    std::printf("raw-rw   %10.1f ms   (table read and written back in place with 1 MiB calls)\n", rw);
    std::printf("raw-rec  %10.1f ms   (one pread + one pwrite per tenth record)\n", rec);
    Line("replace", Median(replace), "raw-rw", rw);
    Line("replace", Median(replace), "raw-rec", rec);
  }

  // Marking and PACK, each on a fresh copy.
  if (run_pack) {
    std::vector<double> mark, raw_mark, pack, raw_pack;
    for (int i = 0; i < reps; ++i) {
      CopyFile("MASTER.DBF", "PACK.DBF");
      CopyFile("MASTER.DBF", "RAWPACK.DBF");
      raw_mark.push_back(Time([&] { RawMark("RAWPACK.DBF", layout, count); }));
      mark.push_back(Time([&] { Mark("PACK.DBF", user); }));
      raw_pack.push_back(Time([&] { RawPack("RAWPACK.DBF", layout, count); }));
      pack.push_back(Time([&] {
        PACK();
        USE("", nullptr, 0);
      }));
      if (!engine.DbOk) Die("PACK failed");
    }
    TableFile t;
    t.Name = "PACK.DBF";
    OpenTable(t);
    if (t.RecordCount != count - (count + 9) / 10) Die("PACK left the wrong number of records");
    CloseTable(t);
    const double rm = Median(raw_mark);
    std::printf("raw-mark %10.1f ms   (one 1-byte pwrite per tenth record)\n", rm);
    Line("mark", Median(mark), "raw-mark", rm);
    const double rp = Median(raw_pack);
    std::printf("raw-pack %10.1f ms   (read with 1 MiB calls, 90%% written with 1 MiB calls, rename)\n",
                rp);
    Line("pack", Median(pack), "raw-pack", rp);
  }
  std::printf("checksum %llu\n", static_cast<unsigned long long>(sink));

  if (::chdir("/") != 0) Die("cannot leave " + dir.string());
  std::filesystem::remove_all(dir);
  return 0;
}
