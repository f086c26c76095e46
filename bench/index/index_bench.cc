// The index engine against SQLite on the same keys, in one run:
//
//   index_bench [N]          (default 1000000)
//
// Two tables of N records, KEY C(20) random upper-case letters and digits
// and VAL N(8): one in random order, one in key order; the same rows in
// two SQLite tables of a database file beside them (journal and sync off).
// Each figure is the median of five runs, the two sides of a pair run in
// turn:
//   build     Index_On over each table   /  CREATE INDEX on each table
//             (the key written into the engine's text; on the sorted
//             table also returned as a new text each time, the other form
//             of a key maker); goal: at most 0.8
//   find      100000 FINDs of random present keys (the record read into
//             the user record)           /  a prepared point SELECT of the
//             row (rowid, key, value read back)
//   append    100000 appends in ascending key order with the index open
//                                        /  the same appends with no index
// and the ratio of each pair (below 1: the engine is faster). Memory: the
// heap an open order of the N-record index holds, and the process's peak.
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace {

using namespace toolkit::table;
constexpr std::size_t kKey = 20;
constexpr int kRuns = 5;

// The key: KEY's stored bytes, written into the engine's text.
void Key(std::string& key) {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  key.assign(reinterpret_cast<const char*>(raw.data()) + 1, kKey);
}
// The same key returned as a new text.
std::string ReturnedKey() {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  return std::string(reinterpret_cast<const char*>(raw.data()) + 1, kKey);
}
constexpr double kBuildGoal = 0.8;

void Put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, std::size_t at, unsigned v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

void WriteTable(const std::string& name, const std::vector<std::string>& keys) {
  std::string b(32 * 3 + 1, '\0');
  b[0] = 3;
  b[1] = 126;
  b[2] = 1;
  b[3] = 1;
  Put32(b, 4, static_cast<unsigned>(keys.size()));
  Put16(b, 8, 32 * 3 + 1);
  Put16(b, 10, 1 + kKey + 8);
  std::memcpy(&b[32], "KEY", 3);
  b[32 + 11] = 'C';
  b[32 + 16] = static_cast<char>(kKey);
  std::memcpy(&b[64], "VAL", 3);
  b[64 + 11] = 'N';
  b[64 + 16] = 8;
  b[96] = 0x0D;
  b.reserve(b.size() + keys.size() * (1 + kKey + 8) + 1);
  char val[16];
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::snprintf(val, sizeof val, "%8zu", (i + 1) % 100000000);
    b += ' ';
    b += keys[i];
    b.append(val, 8);
  }
  b += '\x1A';
  platform::File f;
  if (f.Create(name) != 0 || f.Write(b.data(), b.size()) != 0 || f.Close() != 0) {
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
    std::exit(1);
  }
}

double Ms(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double MedianOf(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The two sides of a comparison, run in turn so that both meet the same
// load of the machine; the median of each.
std::pair<double, double> Pair(const std::function<double()>& ours,
                               const std::function<double()>& theirs) {
  std::vector<double> a;
  std::vector<double> b;
  for (int i = 0; i < kRuns; ++i) {
    a.push_back(ours());
    b.push_back(theirs());
  }
  return {MedianOf(a), MedianOf(b)};
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Exec(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

void Fill(sqlite3* db, const std::string& table, const std::vector<std::string>& keys) {
  Exec(db, "CREATE TABLE " + table + " (k TEXT, v INTEGER)");
  Exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES (?, ?)").c_str(), -1, &st, nullptr),
        db, "prepare");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sqlite3_bind_text(st, 1, keys[i].data(), static_cast<int>(kKey), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(i + 1));
    Check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db, "COMMIT");
}

std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // small blocks and mapped large ones
}

long PeakKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kb;
}

void Line(const char* what, double ours, const char* peer, double theirs, double goal = 0) {
  std::printf("%-22s %10.1f ms   %-28s %10.1f ms   ratio %.3f", what, ours, peer, theirs,
              ours / theirs);
  if (goal > 0) std::printf("   goal <= %.1f: %s", goal, ours / theirs <= goal ? "met" : "NOT met");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  constexpr std::size_t kFinds = 100000;
  constexpr std::size_t kAppends = 100000;
  char dir_template[] = "/tmp/index_bench.XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  if (dir == nullptr || ::chdir(dir) != 0) return 1;

  std::mt19937_64 rng(2026);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> keys(n);
  for (std::string& k : keys) {
    k.resize(kKey);
    for (char& c : k) c = alphabet[rng() % 36];
  }
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  WriteTable("RAND.DBF", keys);
  WriteTable("SORTED.DBF", sorted);

  sqlite3* db = nullptr;
  if (sqlite3_open("peer.db", &db) != SQLITE_OK) return 1;
  Exec(db, "PRAGMA journal_mode=OFF");
  Exec(db, "PRAGMA synchronous=OFF");
  Exec(db, "PRAGMA cache_size=-262144");  // 256 MiB: the whole database in memory
  Fill(db, "rand", keys);
  Fill(db, "sorted", sorted);

  toolkit::StartSharedState();
  StartTableEngine();
  toolkit::index::StartIndexEngine();
  std::vector<std::uint8_t> record(1 + (kKey + 1) + 4);  // deletion flag, KEY, VAL
  auto use = [&](const char* name) { USE(name, record.data(), static_cast<std::uint16_t>(record.size())); };

  std::printf("index_bench: %zu records, key C(20); medians of %d runs\n", n, kRuns);
  struct BuildCase {
    const char* t;
    toolkit::KeyMaker key;
    const char* what;
  };
  for (const BuildCase& c : {BuildCase{"rand", Key, "Index_On rand"},
                             BuildCase{"sorted", Key, "Index_On sorted"},
                             BuildCase{"sorted", ReturnedKey, "Index_On sorted, ret."}}) {
    const std::string t = c.t;
    const std::string table = t == "rand" ? "RAND" : "SORTED";
    const auto [ours, theirs] = Pair(
        [&] {
          use(table.c_str());
          return Ms([&] { toolkit::index::Index_On(c.key, table); });
        },
        [&] {
          Exec(db, "DROP INDEX IF EXISTS " + t + "_k");
          return Ms([&] { Exec(db, "CREATE INDEX " + t + "_k ON " + t + "(k)"); });
        });
    Line(c.what, ours, "CREATE INDEX", theirs, kBuildGoal);
  }

  // FIND against point SELECTs of random present keys.
  std::vector<std::string> probes(kFinds);
  for (std::string& p : probes) p = keys[rng() % n];
  CloseDatabases();
  const std::size_t heap_before = HeapInUse();
  use("RAND");
  toolkit::index::SetIndex(Key, "RAND", 1);
  const std::size_t heap_order = HeapInUse() - heap_before;
  std::size_t misses = 0;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT rowid, k, v FROM rand WHERE k = ?", -1, &st, nullptr), db,
        "prepare");
  std::size_t rows = 0;
  const auto [find, select] = Pair(
      [&] {
        return Ms([&] {
          for (const std::string& p : probes) {
            toolkit::index::FIND(p);
            if (!toolkit::index::flags.Found) ++misses;
          }
        });
      },
      [&] {
        return Ms([&] {
          for (const std::string& p : probes) {
            sqlite3_bind_text(st, 1, p.data(), static_cast<int>(kKey), SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW) {
              rows += sqlite3_column_int64(st, 0) > 0 && sqlite3_column_bytes(st, 1) == kKey &&
                      sqlite3_column_int64(st, 2) > 0;
            }
            sqlite3_reset(st);
          }
        });
      });
  sqlite3_finalize(st);
  Line("100000 FIND", find, "100000 point SELECT", select);
  if (misses != 0 || rows != kRuns * kFinds) {
    std::fprintf(stderr, "lookups missed: %zu FIND, %zu rows\n", misses, rows);
    return 1;
  }

  // Appends in ascending key order after the highest key, with and without
  // the index, each run on a fresh copy of the sorted table.
  auto appends = [&](bool indexed) {
    return [&, indexed] {
      CloseDatabases();
      WriteTable("APP.DBF", sorted);
      use("APP");
      if (indexed) toolkit::index::Index_On(Key, "APP");
      return Ms([&] {
        char k[32];
        for (std::size_t i = 0; i < kAppends; ++i) {
          ClearRecord();
          std::snprintf(k, sizeof k, "ZZZZZZZZZZ%010zu", i);
          std::uint8_t* slot = FieldAddress(1);
          slot[0] = kKey;
          std::memcpy(slot + 1, k, kKey);
          AddRecord();
        }
        CloseDatabases();
      });
    };
  };
  const auto [with_index, without] = Pair(appends(true), appends(false));
  Line("100000 appends indexed", with_index, "100000 appends, no index", without);
  std::printf("memory: an open order of %zu keys holds %.1f MiB of heap (%.1f bytes a key); "
              "peak of the process %.1f MiB\n",
              n, double(heap_order) / 1048576.0, double(heap_order) / double(n),
              double(PeakKb()) / 1024.0);
  sqlite3_close(db);
  CloseDatabases();
  const std::string cleanup = std::string("rm -rf '") + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
