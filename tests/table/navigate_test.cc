// Movement, visibility, field access and the index hooks.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/table/plain_record_load.h"
#include "tests/table/table_fixture.h"
#include "platform/file_faults.h"
#include "tests/support/table_faults.h"
#include "toolkit/table/dbf_format.h"
#include "toolkit/table/engine_internal.h"
#include "toolkit/table/table.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;
using toolkit::RTrim;
using toolkit::CenturyDigits;

class NavigateTest : public TableTest {};

TEST_F(NavigateTest, GoClampsAndRefusesNegative) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  struct Case {
    std::int32_t go;
    std::int32_t recno;
    std::string name;
  } cases[] = {{0, 1, "A"}, {3, 3, "C"}, {99, 5, "E"}, {5, 5, "E"}};
  for (const Case& c : cases) {
    GO(c.go);
    EXPECT_TRUE(engine.DbOk) << c.go;
    EXPECT_EQ(RecNo(), c.recno) << c.go;
    EXPECT_EQ(RTrim(Text(1)), c.name) << c.go;
    EXPECT_FALSE(AtEof());
    EXPECT_FALSE(AtBof());
  }
  GO(-1);
  EXPECT_FALSE(engine.DbOk);
  EXPECT_EQ(shared.ErrorNumber, 212);
  EXPECT_EQ(shared.ErrorText, "Invalid record number = -1 (CUST.DBF)");
}

TEST_F(NavigateTest, SkipToBothEnds) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  GoBottom();
  EXPECT_EQ(RecNo(), 5);
  SKIP(1);
  EXPECT_EQ(RecNo(), 6);
  EXPECT_TRUE(AtEof());
  EXPECT_EQ(Text(1), "          ");  // cleared
  EXPECT_EQ(Long(3), 0);
  SKIP(1);
  EXPECT_EQ(RecNo(), 6);
  EXPECT_TRUE(AtEof());
  SKIP(-1);
  EXPECT_EQ(RecNo(), 5);
  EXPECT_FALSE(AtEof());
  EXPECT_EQ(RTrim(Text(1)), "E");

  GoTop();
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(AtBof());
  EXPECT_EQ(RTrim(Text(1)), "A");
  SKIP(-1);  // nothing happens at Bof
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(AtBof());

  GO(2);
  SKIP(5);  // three records left
  EXPECT_TRUE(AtEof());
  EXPECT_EQ(RecNo(), 6);
  GO(4);
  SKIP(-2);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_TRUE(engine.DbOk);
}

// A forward scan reads ahead; what the program writes through another work
// area that has the same file open under another name is seen all the same.
TEST_F(NavigateTest, ScanSeesWritesMadeThroughAnotherArea) {
  MakeFiveRecords();
  shared.CurrentArea = 2;
  ASSERT_TRUE(Use("./CUST.DBF"));
  GoTop();
  SKIP(1);  // record 2; records 3 to 5 are read ahead
  shared.CurrentArea = 1;
  ASSERT_TRUE(Use("CUST"));
  GO(3);
  SetText(1, "CHANGED");
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  shared.CurrentArea = 2;
  SKIP(1);
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(RTrim(Text(1)), "CHANGED");
}

// A table of random layout (C, D, L and N fields) and `count` records of
// random bytes: numbers mostly as a writer formats them, sometimes cut or
// made of other characters; dates mostly valid; a tenth of the records
// marked deleted; more records when they are fewer than `file_bytes` worth.
TableBytes RandomTable(std::mt19937& rng, int count, std::size_t file_bytes = 0) {
  TableBytes t;
  const int fields = 1 + static_cast<int>(rng() % 9);
  for (int i = 0; i < fields; ++i) {
    const std::string name = "F" + std::to_string(i);
    switch (rng() % 6) {
      case 0: t.fields.push_back({name, 'C', 1 + static_cast<int>(rng() % 50)}); break;
      case 1: t.fields.push_back({name, 'D', 8}); break;
      case 2: t.fields.push_back({name, 'L', 1}); break;
      default: {
        const int length = 1 + static_cast<int>(rng() % 18);
        t.fields.push_back({name, 'N', length, rng() % 2 == 0 ? 0 : static_cast<int>(rng() % length)});
      }
    }
  }
  std::size_t length = 1;
  for (const FieldSpec& f : t.fields) length += static_cast<std::size_t>(f.length);
  count = std::max(count, static_cast<int>(file_bytes / length));
  for (int r = 0; r < count; ++r) {
    std::string rec;
    for (const FieldSpec& f : t.fields) {
      std::string bytes(static_cast<std::size_t>(f.length), ' ');
      if (f.type == 'N' && rng() % 8 != 0) {  // as a writer formats a number, or cut
        char text[64];
        const double v = (static_cast<double>(rng() % 2000000) - 500000.0) / 100.0;
        std::snprintf(text, sizeof text, "%*.*f", f.length, f.decimals, v);
        bytes.assign(text, std::min<std::size_t>(std::strlen(text), bytes.size()));
        bytes.resize(static_cast<std::size_t>(f.length), ' ');
      } else if (f.type == 'D' && rng() % 4 != 0) {
        std::snprintf(bytes.data(), bytes.size() + 1, "%04u%02u%02u", 1900 + static_cast<unsigned>(rng() % 200),
                      1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
      } else {
        for (char& c : bytes) c = "0123456789 .-+TtFY*ab"[rng() % 21];
      }
      rec += bytes;
    }
    t.records.push_back(rec);
    t.deleted.push_back(rng() % 10 == 0);
  }
  return t;
}

// A scan (GoTop, then SKIP(1) to the end) on tables of random layout and
// bytes: every record it stops at is the file's record, loaded as the plain
// field-by-field load does, and it stops at every record but the marked
// ones while they are hidden.
TEST_F(NavigateTest, AScanLoadsEveryRecordAsThePlainLoad) {
  std::mt19937 rng(20261231);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const int count = 300;
    const TableBytes t = RandomTable(rng, count);
    Write("RAND.DBF", BuildDbf(t));
    const std::string file = Read("RAND.DBF");
    const std::size_t hl = Get16(file, 8), rl = Get16(file, 10);
    shared.HideDeleted = round % 2 == 1;
    shared.CenturyOn = round % 3 == 0;
    ASSERT_TRUE(Use("RAND"));
    const std::vector<FieldDesc> descs = CurrentWorkArea().Table.Fields;
    std::vector<std::uint8_t> plain(kit_test::PlainUserRecordBytes(descs));
    ASSERT_LE(plain.size(), Record().size());
    std::int32_t expected = 0;
    GoTop();
    while (!AtEof()) {
      do {
        ++expected;
      } while (shared.HideDeleted && t.deleted[static_cast<std::size_t>(expected - 1)]);
      ASSERT_EQ(RecNo(), expected);
      const std::string raw = file.substr(hl + static_cast<std::size_t>(expected - 1) * rl, rl);
      const std::vector<std::uint8_t>& read = CurrentWorkArea().Table.RawRecord;
      ASSERT_EQ(std::string(read.begin(), read.end()), raw);
      kit_test::PlainLoadRecord(descs, reinterpret_cast<const std::uint8_t*>(raw.data()), plain.data(),
                                shared.CenturyOn);
      ASSERT_TRUE(std::equal(plain.begin(), plain.end(), Record().begin())) << "record " << expected;
      SKIP(1);
      ASSERT_TRUE(engine.DbOk);
    }
    while (expected < count && shared.HideDeleted && t.deleted[static_cast<std::size_t>(expected)]) ++expected;
    EXPECT_EQ(expected, count);
    CloseDatabases();
  }
  shared.HideDeleted = false;
}

// The records a long scan finds loaded in the background are the plain
// load's too, on tables of random layout. The scan gives the reading
// threads time to load each block ahead; inside every other such block,
// past its middle, it turns SET CENTURY over, or marks a record a little
// ahead deleted through another work area, and the records after that are
// the plain load of the bytes and the setting as they are then.
TEST_F(NavigateTest, AScanLoadsTheRecordsLoadedInTheBackgroundAsThePlainLoad) {
  std::mt19937 rng(20270101);
  std::int64_t from_background = 0;
  std::int64_t from_later_parts = 0;  // of a block's parts after its first
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Enough records for several blocks read in the background.
    const TableBytes t = RandomTable(rng, 0, 8 * 256 * 1024);
    const int count = static_cast<int>(t.records.size());
    Write("RAND.DBF", BuildDbf(t));
    std::string file = Read("RAND.DBF");
    const std::size_t hl = Get16(file, 8), rl = Get16(file, 10);
    shared.HideDeleted = false;
    shared.CenturyOn = round % 2 == 0;
    shared.CurrentArea = 2;
    ASSERT_TRUE(Use("./RAND.DBF"));
    shared.CurrentArea = 1;
    ASSERT_TRUE(Use("RAND"));
    const std::vector<FieldDesc> descs = CurrentWorkArea().Table.Fields;
    std::vector<std::uint8_t> plain(kit_test::PlainUserRecordBytes(descs));
    std::int64_t pending_at = -1;
    std::int32_t block = -1;  // the last block with images, by its first record
    int blocks = 0;
    int changes = 0;
    GoTop();
    for (std::int32_t n = 1; n <= count; ++n) {
      ASSERT_FALSE(AtEof());
      ASSERT_EQ(RecNo(), n);
      const ReadAhead& c = CurrentWorkArea().Table.Cache;
      const bool loaded_ahead =
          n >= c.staged_first && n < c.staged_end && c.staged->century == shared.CenturyOn;
      if (loaded_ahead) {
        ++from_background;
        if (c.staged_first > c.staged->first) ++from_later_parts;
        if (c.staged->first != block) {
          block = c.staged->first;
          ++blocks;
        }
      }
      const std::string raw = file.substr(hl + static_cast<std::size_t>(n - 1) * rl, rl);
      kit_test::PlainLoadRecord(descs, reinterpret_cast<const std::uint8_t*>(raw.data()), plain.data(),
                                shared.CenturyOn);
      ASSERT_TRUE(std::equal(plain.begin(), plain.end(), Record().begin())) << "record " << n;
      if (c.next.Pending() && c.next.offset() != pending_at) {
        pending_at = c.next.offset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const auto block_records =
          loaded_ahead ? static_cast<std::int32_t>(c.staged->images.size() / c.staged->image_size) : 0;
      if (loaded_ahead && blocks % 2 == 0 && n == c.staged->first + block_records * 5 / 8) {
        if (++changes % 2 == 1) {
          // The next unmarked record loaded ahead.
          std::int32_t m = n + 1;
          while (m < c.staged_end && file[hl + static_cast<std::size_t>(m - 1) * rl] == '*') ++m;
          ASSERT_LT(m, c.staged_end);
          shared.CurrentArea = 2;
          GO(m);
          DeleteRecord();
          ASSERT_TRUE(engine.DbOk);
          file[hl + static_cast<std::size_t>(m - 1) * rl] = '*';
          shared.CurrentArea = 1;
        } else {
          shared.CenturyOn = !shared.CenturyOn;
        }
      }
      SKIP(1);
      ASSERT_TRUE(engine.DbOk);
    }
    EXPECT_TRUE(AtEof());
    EXPECT_GE(changes, 2);
    CloseDatabases();
  }
  shared.CenturyOn = false;
  // The reading threads loaded records, and the scan took them: with
  // processors to spare, those of every part of a block.
  EXPECT_GT(from_background, 1000);
  cpu_set_t cpus;
  ASSERT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
  if (CPU_COUNT(&cpus) >= 3) {
    EXPECT_GT(from_later_parts, from_background / 3);
  }

  // A reader that loads records its own way (an index build's) has none
  // loaded ahead for it.
  ASSERT_TRUE(Use("RAND"));
  RawFirstRecord();
  int pending = 0;
  std::int64_t pending_at = -1;
  while (!TableAtEnd()) {
    const ReadAhead& c = CurrentWorkArea().Table.Cache;
    ASSERT_EQ(c.staged_end, ReadAhead::kNoImages) << RecNo();
    if (c.next.Pending() && c.next.offset() != pending_at) {
      pending_at = c.next.offset();
      ++pending;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    RawNextRecord();
  }
  EXPECT_GT(pending, 1);
  CloseDatabases();
}

std::vector<std::size_t> g_read_sizes;
int CountingRead(const platform::FileCallInfo& c) {
  if (c.call == platform::FileCall::kRead && kit_test::OnTableFile(c)) g_read_sizes.push_back(c.size);
  return 0;
}

TEST_F(NavigateTest, AScanReadsAheadInWholeRecordsUpToTheLargestBlock) {
  // Record lengths that do and do not divide the block of 256 KiB.
  for (int length : {70, 64, 1000, 4001}) {
    SCOPED_TRACE(length);
    TableBytes t;
    for (int left = length - 1, n = 1; left > 0; left -= 250, ++n) {
      t.fields.push_back({"TEXT" + std::to_string(n), 'C', std::min(left, 250)});
    }
    const std::size_t count = std::size_t{4} * 1024 * 1024 / static_cast<std::size_t>(length);
    for (std::size_t r = 0; r < count; ++r) {
      std::string rec = std::to_string(r);
      rec.resize(static_cast<std::size_t>(length - 1), ' ');
      t.records.push_back(rec);
    }
    Write("WIDE.DBF", BuildDbf(t));
    ASSERT_TRUE(Use("WIDE"));
    g_read_sizes.clear();
    platform::SetFileFault(CountingRead);
    GoTop();
    std::size_t seen = 1;
    bool in_order = true;
    while (!AtEof()) {
      if (std::stoul(RTrim(Text(1))) != seen - 1) in_order = false;
      SKIP(1);
      if (!AtEof()) ++seen;
    }
    platform::SetFileFault({});
    EXPECT_TRUE(in_order);
    EXPECT_EQ(seen, count);
    std::size_t largest = 0;
    for (std::size_t i = 0; i < g_read_sizes.size(); ++i) {
      // Every block but the last (cut at the last record) is whole records.
      if (i + 1 < g_read_sizes.size()) {
        EXPECT_EQ(g_read_sizes[i] % static_cast<std::size_t>(length), 0u) << "read " << i;
      }
      largest = std::max(largest, g_read_sizes[i]);
    }
    const std::size_t cap = 256 * 1024 / static_cast<std::size_t>(length) * static_cast<std::size_t>(length);
    EXPECT_EQ(largest, cap);
    // The window doubles from 32 records up to the largest block and stays
    // there: the 4 MiB take the blocks up to it and then whole ones.
    EXPECT_LE(g_read_sizes.size(), 4u * 1024 * 1024 / cap + 12) << "the window fell back";
  }
}

// Once its blocks are at full size, a scan has the block after the one it
// is in read in the background. What the program writes into that block
// through another work area before the scan gets there is what the scan
// loads, with background reads (no fault installed) and without them (a
// fault that lets every call through); closing the table mid-scan leaves no
// descriptor of it open.
TEST_F(NavigateTest, ALongScanSeesWritesIntoTheBlockReadInTheBackground) {
  TableBytes t;
  t.fields = {{"NAME", 'C', 99}};
  const int count = 12000;  // 1.2 MB: blocks of 2621 records
  for (int r = 1; r <= count; ++r) {
    std::string rec = "R" + std::to_string(r);
    rec.resize(99, ' ');
    t.records.push_back(rec);
  }
  const std::string bytes = BuildDbf(t);
  const std::int64_t hl = Get16(bytes, 8), rl = Get16(bytes, 10);
  for (const bool faulted : {false, true}) {
    SCOPED_TRACE(faulted ? "a fault installed" : "no fault");
    Write("LONG.DBF", bytes);
    std::optional<platform::ScopedFileFault> fault;
    if (faulted) fault.emplace([](const platform::FileCallInfo&) { return 0; });
    shared.CurrentArea = 1;
    ASSERT_TRUE(Use("LONG"));
    shared.CurrentArea = 2;
    ASSERT_TRUE(Use("./LONG.DBF"));
    GoTop();
    std::vector<bool> changed(count + 1, false);
    int seen = 0, background = 0;
    while (!AtEof()) {
      ++seen;
      const int n = RecNo();
      const std::string want = changed[static_cast<std::size_t>(n)] ? "CHANGED " + std::to_string(n)
                                                                      : "R" + std::to_string(n);
      if (RTrim(Text(1)) != want) {
        ADD_FAILURE() << "record " << n << ": " << RTrim(Text(1));
        break;
      }
      const ReadAhead& c = CurrentWorkArea().Table.Cache;
      if (n % 500 == 0 && c.next.Pending()) {
        // The first and the last record of that block, once it has been read.
        ++background;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto first = static_cast<std::int32_t>((c.next.offset() - hl) / rl + 1);
        const auto last = static_cast<std::int32_t>(first + static_cast<std::int64_t>(c.next.size()) / rl - 1);
        shared.CurrentArea = 1;
        for (const std::int32_t m : {first, last}) {
          GO(m);
          SetText(1, "CHANGED " + std::to_string(m));
          REPLACE();
          ASSERT_TRUE(engine.DbOk);
          changed[static_cast<std::size_t>(m)] = true;
        }
        shared.CurrentArea = 2;
      }
      SKIP(1);
    }
    EXPECT_EQ(seen, count);
    if (faulted) {
      EXPECT_EQ(background, 0);
    } else {
      EXPECT_GT(background, 0);
    }
    USE("", nullptr, 0);
    shared.CurrentArea = 1;
    USE("", nullptr, 0);
  }
  const int open_before = kit_test::OpenDescriptors();
  ASSERT_TRUE(Use("LONG"));
  GoTop();
  while (!AtEof() && !CurrentWorkArea().Table.Cache.next.Pending()) SKIP(1);
  EXPECT_FALSE(AtEof());
  USE("", nullptr, 0);
  EXPECT_EQ(kit_test::OpenDescriptors(), open_before);
}

int FailingSeek(const platform::FileCallInfo& c) {
  return c.call == platform::FileCall::kSeek && kit_test::OnTableFile(c) ? 25 : 0;
}

TEST_F(NavigateTest, AFailingSeekInAScanKeepsThePosition) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  GO(1);
  platform::SetFileFault(FailingSeek);
  SKIP(1);
  platform::SetFileFault({});
  EXPECT_EQ(shared.ErrorNumber, 25);
  EXPECT_EQ(shared.ErrorText, "(CUST.DBF)");
  EXPECT_EQ(CurrentWorkArea().Table.CurrentRecord, 1);
  EXPECT_TRUE(AtEof());
}

TEST_F(NavigateTest, HideDeletedPassesOverMarkedRecords) {
  MakeFiveRecords({1, 2, 4});
  shared.HideDeleted = true;
  ASSERT_TRUE(Use("CUST"));
  EXPECT_EQ(RecNo(), 3);
  SKIP(1);
  EXPECT_EQ(RecNo(), 5);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 3);
  SKIP(-1);  // past the first visible record
  EXPECT_EQ(RecNo(), 3);
  EXPECT_TRUE(AtBof());
  GoBottom();
  EXPECT_EQ(RecNo(), 5);
  GO(2);  // GO ignores visibility
  EXPECT_EQ(RecNo(), 2);
  EXPECT_TRUE(Deleted());

  MakeFiveRecords({1, 2, 3, 4, 5});
  shared.CurrentArea = 2;
  ASSERT_TRUE(Use("CUST.DBF") == false);  // same name in area 1
  shared.CurrentArea = 1;
  ASSERT_TRUE(Use("CUST"));
  EXPECT_TRUE(AtEof());
  EXPECT_EQ(RecNo(), 6);
  GoBottom();
  EXPECT_TRUE(AtEof());
  EXPECT_EQ(RecNo(), 6);
}


// SKIP(1) without index engine or filter takes its own short way; every
// state a caller can see after it must be what the record-at-a-time path
// (internal::SkipEach) leaves. Random tables with marked records, hidden
// or shown, walked by the same random moves twice: once with SKIP(1), once
// with SkipEach(1), the two traces compared step by step.
TEST_F(NavigateTest, PlainSkipForwardMatchesTheRecordAtATimePath) {
  std::mt19937 rng(20261231);
  int walked[2] = {0, 0};  // walks over whole tables, over cut ones
  struct Step {
    std::int32_t current, loaded;
    bool eof, bof, at_eof, at_bof, ok;
    std::int16_t error;
    std::vector<std::uint8_t> user;
    bool operator==(const Step&) const = default;
  };
  for (int round = 0; round < 400; ++round) {
    const int records = static_cast<int>(rng() % 10);
    const int mark_percent = static_cast<int>(rng() % 4) * 33;  // 0, 33, 66, 99
    TableBytes tb;
    tb.fields = {{"NAME", 'C', 6}, {"AMOUNT", 'N', 7, 2}, {"COUNT", 'N', 3}, {"OK", 'L', 1}};
    for (int i = 0; i < records; ++i) {
      char rec[32];
      std::snprintf(rec, sizeof rec, "R%-5d%7.2f%3d%c", i + 1, 1.25 * i, i, i % 2 ? 'T' : 'F');
      tb.records.push_back(rec);
      tb.deleted.push_back(static_cast<int>(rng() % 100) < mark_percent);
    }
    std::string bytes = BuildDbf(tb);
    // Every fourth table lost its tail: the header counts records the file
    // no longer holds, so reads fail part-way through the walk.
    const bool cut = records > 0 && round % 4 == 3;
    if (cut) bytes.resize(bytes.size() - 1 - rng() % (static_cast<std::size_t>(records) * 17));
    Write("WALK.DBF", bytes);
    const bool hide = rng() % 2 == 0;
    std::vector<int> moves;  // 0 SKIP(1), 1 SKIP(-1), 2 GoTop, 3 GoBottom, 4 GO, 5 SKIP(2)
    for (int i = 0; i < 24; ++i) moves.push_back(rng() % 3 == 0 ? static_cast<int>(rng() % 6) : 0);
    const std::int32_t go_to = static_cast<std::int32_t>(rng() % 12);

    std::vector<Step> traces[2];
    for (int way = 0; way < 2; ++way) {
      shared.HideDeleted = hide;
      shared.ErrorNumber = 0;
      const bool opened = Use("WALK");
      ASSERT_TRUE(opened || cut) << round;
      if (!opened) {
        CloseDatabases();
        continue;
      }
      ++walked[cut];
      for (int m : moves) {
        switch (m) {
          case 0:
            if (way == 0) {
              SKIP(1);
            } else {
              internal::SkipEach(1);
            }
            break;
          case 1: SKIP(-1); break;
          case 2: GoTop(); break;
          case 3: GoBottom(); break;
          case 4: GO(go_to); break;
          default: SKIP(2); break;
        }
        const WorkArea& a = CurrentWorkArea();
        traces[way].push_back(Step{a.Table.CurrentRecord, a.LoadedRecord, a.Table.Eof,
                                   a.Table.Bof, AtEof(), AtBof(), engine.DbOk,
                                   shared.ErrorNumber, Record()});
      }
      CloseDatabases();
    }
    ASSERT_EQ(traces[0].size(), traces[1].size());
    for (std::size_t i = 0; i < traces[0].size(); ++i) {
      const Step& f = traces[0][i];
      const Step& o = traces[1][i];
      EXPECT_TRUE(f == o) << "round " << round << " step " << i << " move " << moves[i]
                          << " records " << records << " hide " << hide << ": recno "
                          << f.current << "/" << o.current << " eof " << f.eof << "/" << o.eof
                          << " bof " << f.bof << "/" << o.bof << " ok " << f.ok << "/" << o.ok;
      if (!(f == o)) break;
    }
  }
  EXPECT_GT(walked[1], 0) << "no cut table was opened: the failed reads went untested";
}

TEST_F(NavigateTest, FilterDecidesVisibility) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  CurrentWorkArea().FilterFunc = [] {
    const std::uint8_t* p = FieldAddress(3);
    return p != nullptr && p[0] % 2 == 0;  // COUNT even
  };
  CurrentWorkArea().FilterOn = true;
  GoTop();
  EXPECT_EQ(RecNo(), 2);
  SKIP(1);
  EXPECT_EQ(RecNo(), 4);
  SKIP(1);
  EXPECT_TRUE(AtEof());
  CurrentWorkArea().FilterOn = false;
  GoTop();
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(NavigateTest, FieldValuesLoadAndStore) {
  TableBytes t;
  t.fields = {{"N", 'N', 8, 2}, {"L", 'L', 1}, {"D", 'D', 8}, {"C", 'C', 6}};
  t.records = {"   12.50y19991231abc", "12.50   ?        x", "        Y20240229"};
  Write("V.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("V"));
  EXPECT_EQ(Real(1), 12.5);
  EXPECT_TRUE(Bool(2));
  EXPECT_EQ(Text(3), "12/31/99");
  EXPECT_EQ(Text(4), "abc   ");
  SKIP(1);
  EXPECT_EQ(Real(1), 12.5);  // left-aligned: the blanks after it are padding
  EXPECT_FALSE(Bool(2));
  EXPECT_EQ(Text(3), "  /  /  ");
  SKIP(1);
  EXPECT_EQ(Real(1), 0.0);
  EXPECT_TRUE(Bool(2));

  shared.CenturyOn = true;
  GO(1);
  EXPECT_EQ(Text(3), "12/31/1999");
  // Values the program did not change keep their bytes as read: the
  // logical "y" and the "?" stay, so do the number written left-aligned
  // and the dates. A changed value is converted.
  REPLACE();
  GO(2);
  REPLACE();
  GO(3);
  SetBool(2, false);
  SetText(3, "02/03/1988");
  REPLACE();
  CloseDatabases();
  const std::string b = Read("V.DBF");
  const std::size_t r1 = Get16(b, 8) + 1;
  EXPECT_EQ(b.substr(r1, 23), "   12.50y19991231abc   ");
  EXPECT_EQ(b.substr(r1 + 24, 23), "12.50   ?        x     ");
  EXPECT_EQ(b.substr(r1 + 48 + 8, 9), "F19880203");
}

// Some writers pad numbers with NUL bytes: the padding is skipped when the
// field is read, and the bytes stay until the field itself is edited.
TEST_F(NavigateTest, NumbersPaddedWithNulBytes) {
  TableBytes t;
  t.fields = {{"N", 'N', 9}, {"R", 'N', 8, 2}, {"C", 'C', 2}};
  const std::string n1("12\0\0\0\0\0\0\0", 9), r1("\0\0 -3.50", 8);
  const std::string n2(9, '\0'), r2("\0\0\0\0\0\0\0\0", 8);
  t.records = {n1 + r1 + "ab", n2 + r2 + "cd"};
  Write("P.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("P"));
  EXPECT_EQ(Long(1), 12);
  EXPECT_EQ(Real(2), -3.5);
  SetText(3, "xy");
  REPLACE();
  SKIP(1);
  EXPECT_EQ(Long(1), 0);
  EXPECT_EQ(Real(2), 0.0);
  SetLong(1, 7);
  REPLACE();
  CloseDatabases();
  const std::string b = Read("P.DBF");
  const std::size_t at = Get16(b, 8);
  EXPECT_EQ(b.substr(at, 20), " " + n1 + r1 + "xy");
  EXPECT_EQ(b.substr(at + 20, 20), "         7" + r2 + "cd");
}

// Numbers beyond what the user record holds (32-bit integers, the 48-bit
// real's digits) are told apart and shown as stored; every other number,
// blank or not a number at all, is held.
TEST_F(NavigateTest, NumbersTheUserRecordCannotHold) {
  struct Case {
    std::string stored;
    int len, dec;
    bool held;
    std::string shown;  // FieldShownAsStored
  } cases[] = {
      {"5000000000", 10, 0, false, "5000000000"},
      {"-2147483649", 11, 0, false, "-2147483649"},
      {" 2147483647", 11, 0, true, "2147483647"},
      {" 1234567890123.45", 17, 2, false, "1234567890123.45"},
      {std::string("99999999999999\0\0", 16), 16, 0, false, "99999999999999"},
      {"  12.5", 6, 0, false, "12.5"},  // a fraction in a field without decimals
      {"   12.50", 8, 2, true, "12.50"},
      {"12.5    ", 8, 2, true, "12.5"},
      {"   -0.00", 8, 2, true, "-0.00"},
      {"  123456789.12", 14, 2, true, "123456789.12"},
      {"   1e300", 8, 2, false, "1e300"},  // beyond the 48-bit real
      {"        ", 8, 2, true, ""},
      {"   abc  ", 8, 0, true, "abc"},  // no number: reads 0 as ever
  };
  for (const Case& c : cases) {
    TableBytes t;
    t.fields = {{"N", 'N', static_cast<std::uint8_t>(c.len), static_cast<std::uint8_t>(c.dec)}, {"C", 'C', 1}};
    t.records = {c.stored + "x"};
    Write("H.DBF", BuildDbf(t));
    ASSERT_TRUE(Use("H"));
    EXPECT_EQ(FieldHeld(1), c.held) << c.stored;
    EXPECT_EQ(FieldShownAsStored(1), c.shown) << c.stored;
    EXPECT_TRUE(FieldHeld(2));
    EXPECT_EQ(FieldShownAsStored(2), "");
    // Another field changed: the number keeps its bytes.
    SetText(2, "y");
    REPLACE();
    CloseDatabases();
    const std::string b = Read("H.DBF");
    EXPECT_EQ(b.substr(Get16(b, 8), c.stored.size() + 2), " " + c.stored + "y") << c.stored;
  }
}

// FieldHeld answers the most common numbers without writing both values
// out; on every kind of stored text it must answer what writing them out
// and comparing says.
TEST_F(NavigateTest, FieldHeldAgreesWithComparingBothValuesWrittenOut) {
  const auto fixed = [](double v, int decimals) {
    char text[800];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
    return s;
  };
  std::mt19937 rng(20261231);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int checked = 0, not_held = 0;
  for (int table = 0; table < 40; ++table) {
    TableBytes t;
    for (int f = 0; f < 8; ++f) {
      const int len = pick(1, 20);
      const int dec = len >= 3 && pick(0, 2) > 0 ? pick(1, std::min(len - 2, 15)) : 0;
      t.fields.push_back({"N" + std::to_string(f), 'N', len, dec});
    }
    for (int r = 0; r < 25; ++r) {
      std::string rec;
      for (const auto& f : t.fields) {
        // A number of random digits, point and sign, padded with blanks or
        // NULs on either side, now and then a stray character.
        std::string num;
        if (pick(0, 5) == 0) num += pick(0, 1) ? '-' : '+';
        const int whole = pick(0, 14), frac = pick(0, 1) ? pick(0, 8) : -1;
        for (int i = 0; i < whole; ++i) num += static_cast<char>('0' + (i == 0 && pick(0, 1) ? 0 : pick(0, 9)));
        if (frac >= 0) {
          num += '.';
          for (int i = 0; i < frac; ++i) num += static_cast<char>('0' + pick(0, 9));
        }
        if (pick(0, 20) == 0) num.insert(static_cast<std::size_t>(pick(0, static_cast<int>(num.size()))), 1, 'e');
        num = num.substr(0, static_cast<std::size_t>(f.length));
        const char pad = pick(0, 3) == 0 ? '\0' : ' ';
        std::string field(static_cast<std::size_t>(f.length), pad);
        const std::size_t at = pick(0, 1) ? field.size() - num.size() : 0;
        field.replace(at, num.size(), num);
        rec += field;
      }
      t.records.push_back(rec);
    }
    Write("H.DBF", BuildDbf(t));
    ASSERT_TRUE(Use("H"));
    for (std::size_t r = 0; r < t.records.size(); ++r, SKIP(1)) {
      std::size_t offset = 0;
      for (std::size_t f = 0; f < t.fields.size(); ++f) {
        const int n = static_cast<int>(f) + 1, dec = t.fields[f].decimals;
        const std::size_t len = static_cast<std::size_t>(t.fields[f].length);
        const std::string bytes = t.records[r].substr(offset, len);
        offset += len;
        double stored = 0;
        const bool expected =
            !toolkit::table::dbf::NumberValue(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &stored) ||
            fixed(dec > 0 ? Real(n) : static_cast<double>(Long(n)), dec) == fixed(stored, dec);
        ASSERT_EQ(FieldHeld(static_cast<std::uint8_t>(n)), expected)
            << "\"" << bytes << "\" N(" << bytes.size() << "," << dec << ")";
        ++checked;
        not_held += expected ? 0 : 1;
      }
    }
    CloseDatabases();
  }
  // Both answers occur often enough to mean something.
  EXPECT_GT(not_held, checked / 50);
  EXPECT_LT(not_held, checked / 2);
}

// Field lengths other writers may leave: a logical field of length 0 as
// the record's last byte position, a date shorter than eight.
TEST_F(NavigateTest, OddFieldLengthsStayInsideTheRecord) {
  TableBytes t;
  t.fields = {{"C", 'C', 2}, {"D", 'D', 4}, {"L", 'L', 0}};
  t.records = {"ab1999", "cd    "};
  Write("O.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("O"));
  EXPECT_EQ(Text(1), "ab");
  EXPECT_FALSE(Bool(3));
  SKIP(1);
  EXPECT_EQ(Text(1), "cd");
  EXPECT_FALSE(Bool(3));
  EXPECT_TRUE(engine.DbOk);
}

TEST_F(NavigateTest, TwoDigitYearsGoToTheCurrentCentury) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  EXPECT_EQ(Text(4), "01/01/99");
  SetText(4, "01/02/99");
  REPLACE();
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  const std::string b = Read("CUST.DBF");
  EXPECT_EQ(b.substr(Get16(b, 8) + 1 + 22, 8), CenturyDigits() + "990102");
}

// Tables written by other programs often carry lower- or mixed-case field
// names: every lookup by name finds them whatever the case on either side,
// and the stored names keep their case.
TEST_F(NavigateTest, FieldNamesMatchWhateverTheirCase) {
  TableBytes t;
  t.fields = {{"featurecla", 'C', 4}, {"Name", 'C', 3}, {"POP", 'N', 3}};
  t.records = {"landabc  7"};
  Write("LOW.DBF", BuildDbf(t));
  ASSERT_TRUE(Use("LOW"));
  struct Case {
    const char* name;
    int no;
  };
  const Case cases[] = {{"featurecla", 1}, {"FEATURECLA", 1}, {"FeatureCla", 1}, {"name", 2},
                        {"NAME", 2},       {"nAmE  ", 2},     {"pop", 3},        {"Pop", 3},
                        {"names", 0},      {"nam", 0},        {"feature", 0}};
  for (const Case& c : cases) EXPECT_EQ(FieldNo(c.name), c.no) << c.name;
  EXPECT_EQ(Field(1), "featurecla");
  EXPECT_EQ(Field(2), "Name");
}

TEST_F(NavigateTest, FieldOperations) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  EXPECT_EQ(FieldCount(), 5);
  EXPECT_EQ(FieldType(2), 'N');
  EXPECT_EQ(FieldLen(2), 8);
  EXPECT_EQ(FieldDec(2), 2);
  EXPECT_EQ(Field(4), "SINCE");
  EXPECT_EQ(FieldAddress(1), Record().data() + 1);
  EXPECT_EQ(FieldAddress(2), Record().data() + 1 + 11);
  EXPECT_EQ(FieldAddress(3), Record().data() + 1 + 11 + 6);
  struct Case {
    std::string name;
    int no;
  } names[] = {{"amount", 2}, {"since  ", 4}, {" since", 0}, {"nothing", 0}, {"okxxxxxxxxxx", 0},
               {"ok", 5}};
  for (const Case& c : names) EXPECT_EQ(FieldNo(c.name), c.no) << c.name;
  EXPECT_EQ(shared.ErrorNumber, 0);

  struct Bad {
    std::function<void()> call;
    std::string detail;
  } bad[] = {{[] { EXPECT_EQ(FieldType(0), ' '); }, "Invalid field number. (FieldType)"},
             {[] { EXPECT_EQ(FieldType(6), ' '); }, "Invalid field number. (FieldType)"},
             {[] { EXPECT_EQ(FieldLen(6), 0); }, "Invalid field number. (FieldLen)"},
             {[] { EXPECT_EQ(FieldDec(0), 0); }, "Invalid field number. (FieldDec)"},
             {[] { EXPECT_EQ(FieldAddress(9), nullptr); }, "Invalid field number. (FieldAddress)"},
             {[] { EXPECT_EQ(Field(6), ""); }, "Invalid field number. (Field)"}};
  for (const Bad& b : bad) {
    engine.DbOk = true;
    b.call();
    EXPECT_EQ(shared.ErrorNumber, 220);
    EXPECT_EQ(shared.ErrorText, b.detail);
    EXPECT_TRUE(engine.DbOk);  // the field operations leave DbOk alone
  }
}

TEST_F(NavigateTest, OperationsWithoutATable) {
  struct Case {
    std::function<void()> call;
    std::string op;
  } cases[] = {{GoTop, "GoTop"},       {GoBottom, "GoBottom"},  {[] { SKIP(1); }, "SKIP"},
               {[] { GO(1); }, "GO"},  {[] { EXPECT_EQ(RecNo(), 0); }, "RecNo"},
               {[] { EXPECT_EQ(RecCount(), 0); }, "RecCount"}, {REPLACE, "REPLACE"},
               {PACK, "PACK"},         {[] { EXPECT_EQ(FieldCount(), 0); }, "FieldCount"}};
  for (const Case& c : cases) {
    shared.ErrorNumber = 0;
    shared.ErrorText.clear();
    c.call();
    EXPECT_EQ(shared.ErrorNumber, 215) << c.op;
    EXPECT_EQ(shared.ErrorText, "No database in use. (" + c.op + ")");
    EXPECT_FALSE(engine.DbOk) << c.op;
  }
  // These leave the detail text as it was.
  for (auto call : {AddRecord, DeleteRecord, RecallRecord, RawNextRecord, RawFirstRecord}) {
    shared.ErrorNumber = 0;
    shared.ErrorText = "earlier";
    call();
    EXPECT_EQ(shared.ErrorNumber, 215);
    EXPECT_EQ(shared.ErrorText, "earlier");
    EXPECT_FALSE(engine.DbOk);
  }
  ClearRecord();
  EXPECT_EQ(shared.ErrorText, "No database in use. (ClearRecord)");
  EXPECT_EQ(TableName(), "");
  EXPECT_TRUE(RecordVisible());
}

TEST_F(NavigateTest, RawEntries) {
  MakeFiveRecords({2});
  shared.HideDeleted = true;
  ASSERT_TRUE(Use("CUST"));
  RawFirstRecord();
  EXPECT_EQ(RecNo(), 1);
  RawNextRecord();
  EXPECT_EQ(RecNo(), 2);  // no visibility test
  EXPECT_FALSE(RecordVisible());
  std::int32_t n = 5;
  RawGoRecord(n);
  EXPECT_EQ(RecNo(), 5);
  RawNextRecord();
  EXPECT_TRUE(TableAtEnd());
  EXPECT_EQ(RecNo(), 5);
  n = 9;
  RawGoRecord(n);
  EXPECT_TRUE(TableAtEnd());
  EXPECT_EQ(RecNo(), 6);
  EXPECT_EQ(Text(1), "          ");
  n = 0;
  RawGoRecord(n);
  EXPECT_EQ(shared.ErrorNumber, 212);
  EXPECT_FALSE(engine.DbOk);
  const toolkit::TableServices& s = shared.TableServices;
  ASSERT_NE(s.RecCount, nullptr);
  EXPECT_EQ(s.RecCount(), 5);
  EXPECT_EQ(s.TableName(), "CUST.DBF");
}

// ---- The index hooks, filled with a fake index ------------------------

// A fake index that orders the records 5, 3, 1, 4, 2 and logs every call.
struct FakeIndex {
  std::vector<std::int32_t> order = {5, 3, 1, 4, 2};
  int pos = 0;  // index into order; -1 before, order.size() past
  bool active = true;
  std::vector<std::string> log;
};
FakeIndex fake;

void Log(const std::string& s) { fake.log.push_back(s); }
std::int32_t Here() {
  if (fake.pos < 0) return fake.order.front();
  if (fake.pos >= static_cast<int>(fake.order.size())) return fake.order.back();
  return fake.order[static_cast<std::size_t>(fake.pos)];
}

void InstallFakeIndex() {
  fake = FakeIndex{};
  toolkit::IndexHooks& h = shared.IndexHooks;
  h.HasIndex = [] { Log("HasIndex"); return fake.active; };
  h.SyncIndexToRecord = [] {
    Log("Sync");
    const std::int32_t r = RecNo();
    fake.pos = static_cast<int>(fake.order.size());
    for (std::size_t i = 0; i < fake.order.size(); ++i) {
      if (fake.order[i] == r) fake.pos = static_cast<int>(i);
    }
  };
  h.FindNextRec = [] {
    Log("Next");
    if (fake.pos + 1 < static_cast<int>(fake.order.size())) ++fake.pos;
    else return Here();
    return Here();
  };
  h.FindPriorRec = [] {
    Log("Prior");
    if (fake.pos > 0) --fake.pos;
    return Here();
  };
  h.FindFirstRec = [] { Log("First"); fake.pos = 0; return Here(); };
  h.FindLastRec = [] {
    Log("Last");
    fake.pos = static_cast<int>(fake.order.size()) - 1;
    return Here();
  };
  h.IndexAtEnd = [] { Log("AtEnd"); return false; };
  h.IndexAtStart = [] { Log("AtStart"); return false; };
  h.AddRecordKeys = [] { Log("AddKeys"); };
  h.SaveCurrentKeys = [] { Log("SaveKeys"); };
  h.UpdateRecordKeys = [] { Log("UpdateKeys"); };
  h.MarkIndexAtStart = [] { Log("MarkStart"); };
  h.CloseAllIndexes = [] { Log("CloseAll"); };
}

std::string Calls() {
  std::string s;
  for (const std::string& c : fake.log) s += (s.empty() ? "" : " ") + c;
  fake.log.clear();
  return s;
}

TEST_F(NavigateTest, IndexHooksAreCalledOnlyWhenPresentAndActive) {
  MakeFiveRecords();
  InstallFakeIndex();
  shared.IndexEnginePresent = false;
  ASSERT_TRUE(Use("CUST"));
  SKIP(1);
  EXPECT_EQ(Calls(), "");  // engine absent: not even HasIndex
  EXPECT_EQ(RecNo(), 2);

  shared.IndexEnginePresent = true;
  fake.active = false;
  SKIP(1);
  // No order to follow, but the keys of other open orders are kept.
  EXPECT_EQ(Calls(), "HasIndex SaveKeys");
  EXPECT_EQ(RecNo(), 3);
  REPLACE();
  EXPECT_EQ(Calls(), "HasIndex UpdateKeys SaveKeys");
  DeleteRecord();
  RecallRecord();
  EXPECT_EQ(Calls(), "");  // deletion marks make no index calls
}

TEST_F(NavigateTest, MovementFollowsKeyOrderThroughTheHooks) {
  MakeFiveRecords();
  ASSERT_TRUE(Use("CUST"));
  InstallFakeIndex();
  shared.IndexEnginePresent = true;

  GoTop();
  EXPECT_EQ(RecNo(), 5);
  EXPECT_EQ(Calls(), "HasIndex First SaveKeys");
  SKIP(2);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Calls(), "HasIndex Next Next SaveKeys");
  GO(4);
  EXPECT_EQ(Calls(), "HasIndex Sync SaveKeys");
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Calls(), "HasIndex Prior SaveKeys");
  GoBottom();
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(Calls(), "HasIndex Last SaveKeys");
  SKIP(1);  // the index answers the same number: the end
  EXPECT_TRUE(CurrentWorkArea().Table.Eof);
  EXPECT_EQ(RecNo(), 6);
  EXPECT_EQ(Calls(), "HasIndex Next Sync SaveKeys");
  EXPECT_FALSE(AtEof());  // asks the index
  EXPECT_EQ(Calls(), "HasIndex AtEnd");

  GoTop();
  Calls();
  SKIP(-1);  // before the first key
  EXPECT_EQ(RecNo(), 5);
  EXPECT_TRUE(CurrentWorkArea().Table.Bof);
  EXPECT_EQ(Calls(), "HasIndex Prior HasIndex First SaveKeys MarkStart SaveKeys");

  SetText(1, "Q");
  REPLACE();
  EXPECT_EQ(Calls(), "HasIndex UpdateKeys SaveKeys");
  ClearRecord();
  AddRecord();
  EXPECT_EQ(RecNo(), 6);
  EXPECT_EQ(Calls(), "HasIndex AddKeys SaveKeys");
  USE("", nullptr, 0);
  EXPECT_EQ(Calls(), "HasIndex CloseAll");
}

TEST_F(NavigateTest, HiddenRecordsInKeyOrder) {
  MakeFiveRecords({5, 3});
  shared.HideDeleted = true;
  ASSERT_TRUE(Use("CUST"));
  InstallFakeIndex();
  shared.IndexEnginePresent = true;
  GoTop();  // 5 and 3 hidden
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Calls(), "HasIndex First HasIndex Next AtEnd HasIndex Next AtEnd SaveKeys");
}

}  // namespace
}  // namespace table_test
