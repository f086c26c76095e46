// BROWSE on a generated table of N records (default 1,000,000) with an
// index open on its key field, headless: scripted key sequences, each
// reported as time per key, against the same keys on the same table without
// an index, in the same run.
//
//   find     100 x F6, ^Y, a random record's whole key (10 characters,
//            which fill the field and leave it): 12 keys a find. Without
//            an index F6 is refused, so the reference is F5, ^Y, the same
//            record's number (and Enter when it does not fill the field).
//   pgdn     1,000 x PgDn from the top
//   end      End from the top
//   home     Home from the bottom
//   edit1st  F2, "!", Enter on the key field, the first change after the
//            index was opened
//   edit     100 x F2, "!", Enter on the key field (Enter mode D: next
//            record) after one such edit (in the base run too); with the
//            index each edit moves its record in key order and the grid
//            follows it. The table and the index are restored before each
//            run.
//
// The table: NAME C(10), the key, "%010u" of a scrambling of the record
// number (so key order is far from record order), and 9 fields N(5);
// 56-byte records. The index's key is NAME's stored bytes. Each figure is
// the time from the moment the first measured key is read (the keyboard's
// wait hook notes it) to BROWSE's return, divided by the keys, the median
// of --reps runs (default 5); opening the table and the index and BROWSE's
// set-up are not timed.
//
//   browse_index_bench [N] [--reps R] [--only SEQUENCE]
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

#include "bench/support/bench_support.h"
#include "browser/browse.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "toolkit/entry/entry.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace {

using namespace toolkit::table;
namespace ix = toolkit::index;
using bench::Die;
using bench::Median;
using bench::scratch;
using Clock = std::chrono::steady_clock;

constexpr int kNumbers = 9;
constexpr std::size_t kKeyLength = 10;
constexpr std::size_t kRecordLength = 1 + kKeyLength + kNumbers * 5;

// Record r's key: a bijection of the 32-bit numbers, so every key differs.
std::string KeyOf(std::int32_t r) {
  char key[16];
  std::snprintf(key, sizeof key, "%010u", static_cast<std::uint32_t>(r) * 2654435761u);
  return key;
}

void MakeTable(const std::string& path, std::int32_t n) {
  std::vector<bench::Field> fields = {{"NAME", 'C', static_cast<std::uint8_t>(kKeyLength)}};
  for (int i = 1; i <= kNumbers; ++i) fields.push_back({bench::Numbered("N", i, ""), 'N', 5});
  bench::WriteTable(path, n, fields, [](std::int32_t r, char* rec) {
    char text[kRecordLength + 1];
    int at = std::snprintf(text, sizeof text, "%s", KeyOf(r).c_str());
    for (int i = 1; i <= kNumbers; ++i) at += std::snprintf(text + at, sizeof text - at, "%5d", (r + i) % 100000);
    std::memcpy(rec, text, kRecordLength - 1);
  });
}

std::string NameKey() {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  return std::string(raw.begin() + 1, raw.begin() + 1 + kKeyLength);
}

std::string table_path, index_path;

enum class Start { kTop, kBottom };

// When each key was about to be read: the keyboard's wait hook runs just
// before every key byte a script gives.
std::vector<Clock::time_point> stamps;
void Stamp() { stamps.push_back(Clock::now()); }

struct Outcome {
  double ms = 0;                 // from the key read after `skip` reads to BROWSE's return
  std::int32_t last_record = 0;  // the current record when BROWSE ended
  std::size_t reads = 0;         // key bytes read
};

Outcome RunOnce(bool indexed, Start start, const std::string& keys, std::size_t skip) {
  const std::uint16_t size = UserRecordSizeOfTable(table_path);
  std::vector<std::uint8_t> user(size);
  USE(table_path, user.data(), size);
  if (indexed) ix::SetIndex(NameKey, index_path, 1);
  if (!engine.DbOk) Die("cannot open the table or its index");
  if (start == Start::kTop) {
    GoTop();
  } else {
    GoBottom();
  }
  platform::keyboard::UseScript(keys);
  stamps.clear();
  platform::keyboard::SetWaitHook(Stamp);
  browser::BROWSE("");
  const Clock::time_point t1 = Clock::now();
  platform::keyboard::SetWaitHook(nullptr);
  Outcome o;
  o.reads = stamps.size();
  if (skip < stamps.size()) o.ms = std::chrono::duration<double, std::milli>(t1 - stamps[skip]).count();
  o.last_record = RecNo();
  ix::CloseAllIndexes(toolkit::shared.CurrentArea);
  CloseDatabases();
  return o;
}

std::string Ext(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }
std::string Repeat(const std::string& k, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += k;
  return out;
}

struct Keys {
  std::string bytes;
  int count = 0;
};

struct Sequence {
  const char* name = "";
  Start start = Start::kTop;
  Keys indexed, plain;
  bool restore = false;          // the files copied back before each run
  std::string warmup;            // keys before the measured ones, in the base run too
  std::int32_t expect_last = 0;  // the record BROWSE must end on (0: not checked)
};

Sequence Make(const char* name, Start start, const Keys& indexed, const Keys& plain) {
  Sequence q;
  q.name = name;
  q.start = start;
  q.indexed = indexed;
  q.plain = plain;
  return q;
}

std::vector<Sequence> Sequences(std::int32_t n) {
  std::vector<Sequence> s;
  std::mt19937 rng(42);
  Sequence find = Make("find", Start::kTop, {}, {});
  for (int i = 0; i < 100; ++i) {
    const std::int32_t r = std::uniform_int_distribution<std::int32_t>(1, n)(rng);
    const std::string key = KeyOf(r), number = std::to_string(r);
    // F6, ^Y blanks the field, the key: the field is as wide as the key, so
    // it is left when full, without Enter.
    find.indexed.bytes += Ext(0x40) + "\x19" + key;
    find.indexed.count += 2 + static_cast<int>(key.size());
    // F5 to the same record; Enter unless the number fills the field.
    const bool fills = number.size() >= std::max<std::size_t>(6, std::to_string(n).size());
    find.plain.bytes += Ext(0x3F) + "\x19" + number + (fills ? "" : "\r");
    find.plain.count += 2 + static_cast<int>(number.size()) + (fills ? 0 : 1);
    find.expect_last = r;
  }
  s.push_back(find);
  const Keys pgdn{Repeat(Ext(0x51), 1000), 1000};
  s.push_back(Make("pgdn", Start::kTop, pgdn, pgdn));
  const Keys end{Ext(0x4F), 1}, home{Ext(0x47), 1};
  s.push_back(Make("end", Start::kTop, end, end));
  s.push_back(Make("home", Start::kBottom, home, home));
  const std::string one_edit = Ext(0x3C) + "!\r";
  const Keys first{one_edit, 3};
  Sequence e1 = Make("edit1st", Start::kTop, first, first);
  e1.restore = true;
  s.push_back(e1);
  const Keys edit{Repeat(one_edit, 100), 300};
  Sequence e = Make("edit", Start::kTop, edit, edit);
  e.restore = true;
  e.warmup = one_edit;
  s.push_back(e);
  return s;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) Die("cannot copy " + from + ": " + ec.message());
}

}  // namespace

int main(int argc, char** argv) {
  std::int32_t n = 1000000;
  int reps = 5;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      n = std::max(1000, std::atoi(a.c_str()));
    } else {
      Die("usage: browse_index_bench [N] [--reps R] [--only SEQUENCE]");
    }
  }
  bench::program = "browse_index_bench";
  bench::MakeScratch("browse_index_bench");
  table_path = (scratch / "T.DBF").string();
  index_path = (scratch / "T.IND").string();
  const std::string pristine_table = (scratch / "P.DBF").string(), pristine_index = (scratch / "P.IND").string();

  platform::console::Start(platform::console::Backend::kHeadless, nullptr);
  toolkit::StartSharedState();
  StartTableEngine();
  ix::StartIndexEngine();
  toolkit::entry::StartEntry();
  browser::StartBrowseUnit();
  browser::SetEnterMode('D');

  MakeTable(table_path, n);
  {
    const std::uint16_t size = UserRecordSizeOfTable(table_path);
    std::vector<std::uint8_t> user(size);
    USE(table_path, user.data(), size);
    const Clock::time_point t0 = Clock::now();
    ix::Index_On(NameKey, index_path);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!engine.DbOk) Die("Index_On failed");
    ix::CloseAllIndexes(toolkit::shared.CurrentArea);
    CloseDatabases();
    std::printf("table of %d records, index built in %.2f s\n", n, s);
  }
  CopyFile(table_path, pristine_table);
  CopyFile(index_path, pristine_index);

  std::printf("%-8s %10s %14s %10s %14s %12s\n", "sequence", "keys idx", "us/key index", "keys", "us/key plain",
              "index/plain");
  double worst = 0;
  for (const Sequence& q : Sequences(n)) {
    if (!only.empty() && only != q.name) continue;
    double us[2] = {0, 0};
    for (int indexed = 1; indexed >= 0; --indexed) {
      const Keys& keys = indexed ? q.indexed : q.plain;
      std::vector<double> ms;
      for (int r = 0; r < reps; ++r) {
        if (q.restore) {
          CopyFile(pristine_table, table_path);
          CopyFile(pristine_index, index_path);
        }
        // The warm-up's own reads, then the measured keys from the first
        // of theirs on.
        const std::size_t skip = q.warmup.empty() ? 0 : RunOnce(indexed != 0, q.start, q.warmup, 0).reads;
        if (q.restore) {
          CopyFile(pristine_table, table_path);
          CopyFile(pristine_index, index_path);
        }
        const Outcome run = RunOnce(indexed != 0, q.start, q.warmup + keys.bytes, skip);
        if (q.expect_last != 0 && run.last_record != q.expect_last) {
          Die(std::string(q.name) + " ended on record " + std::to_string(run.last_record) + ", not " +
              std::to_string(q.expect_last));
        }
        ms.push_back(run.ms);
      }
      us[indexed] = Median(ms) * 1000 / keys.count;
    }
    worst = std::max(worst, us[1]);
    std::printf("%-8s %10d %14.2f %10d %14.2f %12.2f\n", q.name, q.indexed.count, us[1], q.plain.count, us[0],
                us[0] > 0 ? us[1] / us[0] : 0.0);
    std::fflush(stdout);
  }
  std::printf("slowest key with the index: %.2f us = %.3f of the 1 ms budget\n", worst, worst / 1000);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
