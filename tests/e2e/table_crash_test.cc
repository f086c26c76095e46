// The table engine when its program dies or its disk fills: PACK killed at
// random moments leaves the old table or the packed one, whole; appending
// until the disk is full never leaves a header that counts a record that is
// not there; a table on another file system than the current directory
// packs.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"

namespace {

constexpr std::size_t kNumLength = 8;
constexpr std::size_t kRecordLength = 1 + kNumLength + 40;
constexpr std::size_t kHeaderLength = 32 + 2 * 32 + 1;

std::uint32_t Long(const std::string& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return v;
}

// A dBASE III table NUM C(8), TEXT C(40) of `count` records; every third is
// marked deleted when `deleted` is set.
std::string Table(std::size_t count, bool deleted) {
  std::string t = kit_test::DbfHeader(static_cast<std::uint32_t>(count),
                                      {{"NUM", 'C', static_cast<int>(kNumLength)}, {"TEXT", 'C', 40}}, 126, 3, 15);
  for (std::size_t n = 1; n <= count; ++n) {
    char num[16];
    std::snprintf(num, sizeof num, "%8zu", n);
    std::string text = "record " + std::to_string(n) + " of the table";
    text.resize(40, ' ');
    t += std::string(deleted && n % 3 == 0 ? "*" : " ") + num + text;
  }
  t += "\x1A";
  return t;
}

// What PACK must make of `old`: the same header but for the date and the
// count, the live records in order, the end marker.
bool IsPackedFormOf(const std::string& packed, const std::string& old) {
  std::string records;
  for (std::size_t at = kHeaderLength; at + kRecordLength <= old.size(); at += kRecordLength) {
    if (old[at] != '*') records += old.substr(at, kRecordLength);
  }
  const std::size_t live = records.size() / kRecordLength;
  return packed.size() == kHeaderLength + records.size() + 1 && packed[0] == old[0] &&
         Long(packed, 4) == live && packed.compare(8, kHeaderLength - 8, old, 8, kHeaderLength - 8) == 0 &&
         packed.compare(kHeaderLength, records.size(), records) == 0 && packed.back() == '\x1A';
}

TEST(TableCrashTest, PackKilledAtRandomLeavesTheOldTableOrThePackedOne) {
  constexpr int kKills = 120;
  const std::string old = Table(30000, true);
  const std::string tool = kit_test::TestProgramPath("table_tool");

  // Whole PACKs, to see how long one takes here (the fastest of three) and
  // what it leaves.
  std::chrono::microseconds whole = std::chrono::seconds(10);
  for (int i = 0; i < 3; ++i) {
    kit_test::ScratchDir dir;
    dir.WriteFile("STOCK.DBF", old);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(kit_test::WaitForExit(kit_test::StartInBackground(tool, {"pack", "STOCK"}, dir.path())), 0);
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0));
    ASSERT_TRUE(IsPackedFormOf(dir.ReadFile("STOCK.DBF"), old));
  }

  // The kills fall anywhere in the time one PACK took. On a busy machine a
  // PACK in the loop may take much longer than the fastest one above, so
  // while no kill has come late enough to find the packed table, the window
  // doubles every 20 kills.
  std::mt19937 random(31122026);
  long window = std::max<long>(1000, static_cast<long>(whole.count()));
  int old_left = 0, packed_left = 0, finished = 0, temp_left = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < kKills && std::chrono::steady_clock::now() < deadline; ++i) {
    if (i > 0 && i % 20 == 0 && packed_left == 0) window *= 2;
    kit_test::ScratchDir run;
    run.WriteFile("STOCK.DBF", old);
    const int pid = kit_test::StartInBackground(tool, {"pack", "STOCK"}, run.path());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, window)(random)));
    ::kill(pid, SIGKILL);
    const int code = kit_test::WaitForExit(pid);
    ASSERT_TRUE(code == 0 || code == 128 + SIGKILL) << code;
    if (code == 0) ++finished;
    const std::string table = run.ReadFile("STOCK.DBF");
    if (table == old) {
      ++old_left;
    } else {
      ASSERT_TRUE(IsPackedFormOf(table, old)) << "kill " << i << ": " << table.size() << " bytes";
      ++packed_left;
    }
    // The temporary table of a killed PACK may stay behind; it is never the table.
    if (std::distance(std::filesystem::directory_iterator(run.path()), std::filesystem::directory_iterator()) > 1) {
      ++temp_left;
    }
  }
  std::printf("PACK killed at random: %d times the old table, %d times the packed one (%d runs finished "
              "first), a temporary table left %d times (one PACK takes %lld us here, the last window %ld us)\n",
              old_left, packed_left, finished, temp_left, static_cast<long long>(whole.count()), window);
  EXPECT_GT(old_left, 0);
  EXPECT_GT(packed_left, 0);
}

// Appends until the file-size limit stops the program (halt screen, exit
// with the error number), then checks the header against the file.
void AppendUntilFull(const char* what, const std::string& table_path, const kit_test::RunResult& r,
                     std::size_t before) {
  EXPECT_EQ(r.exit_code, 101) << r.out << r.err;
  EXPECT_NE(r.err.find("Program halted."), std::string::npos) << r.err;
  const std::string table = kit_test::ReadFileBytes(table_path);
  ASSERT_GE(table.size(), kHeaderLength);
  const std::uint32_t count = Long(table, 4);
  std::printf("appending until %s: exit %d, the header counts %u records (%zu before), the file holds %zu bytes "
              "(%zu whole records)\n",
              what, r.exit_code, count, before, table.size(), (table.size() - kHeaderLength) / kRecordLength);
  EXPECT_GT(count, before) << "some records went in";
  ASSERT_GE(table.size(), kHeaderLength + std::size_t{count} * kRecordLength)
      << "the header counts " << count << " records";
  for (std::uint32_t n = 1; n <= count; ++n) {
    const std::string num = table.substr(kHeaderLength + (n - 1) * kRecordLength + 1, kNumLength);
    ASSERT_EQ(std::stoul(num), n) << "record " << n;
  }
}

TEST(TableFullDiskTest, TheHeaderNeverCountsARecordThatIsNotThere) {
  // A file-size limit of 40 x 512 bytes that falls inside a record.
  kit_test::ScratchDir dir;
  dir.WriteFile("STOCK.DBF", Table(10, false));
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  opt.timeout_seconds = 30;
  const kit_test::RunResult r = kit_test::Run(
      "/bin/sh",
      {"-c", "trap '' XFSZ; ulimit -f 40 && exec \"$0\" append STOCK 100000", kit_test::TestProgramPath("table_tool")},
      opt);
  AppendUntilFull("the file-size limit", dir / "STOCK.DBF", r, 10);
}

// Runs `script` (table_tool as $0) in dir, in a mount namespace of its own
// in which a tmpfs of `size` is mounted on dir/disk. See NoTmpfs.
kit_test::RunResult RunWithTmpfs(const kit_test::ScratchDir& dir, const std::string& size,
                                 const std::string& script) {
  std::filesystem::create_directory(dir / "disk");
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  opt.timeout_seconds = 30;
  return kit_test::Run("/usr/bin/unshare",
                       {"-m", "/bin/sh", "-c",
                        "mount -t tmpfs -o size=" + size + " tmpfs disk 2>/dev/null || exit 77; " + script,
                        kit_test::TestProgramPath("table_tool")},
                       opt);
}

// The machine allows no such mount.
bool NoTmpfs(const kit_test::RunResult& r) {
  return r.exit_code == 77 || r.exit_code == -1 || r.err.find("unshare") != std::string::npos;
}

TEST(TableFullDiskTest, OnASmallTmpfs) {
  // A real full disk: a 64 KiB tmpfs in a mount namespace of its own, where
  // the machine allows it. The table is copied out before the namespace goes.
  kit_test::ScratchDir dir;
  dir.WriteFile("STOCK.DBF", Table(10, false));
  const kit_test::RunResult r = RunWithTmpfs(
      dir, "64k",
      "cp STOCK.DBF disk/ && cd disk && \"$0\" append STOCK 100000; rc=$?; cp STOCK.DBF ../STOCK.DBF; exit $rc");
  if (NoTmpfs(r)) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
  AppendUntilFull("a 64 KiB tmpfs is full", dir / "STOCK.DBF", r, 10);
}

// The temporary copy of a PACK is made beside the table, so that the rename
// that ends it stays on one file system: a table on a tmpfs packs from a
// current directory elsewhere, and leaves nothing behind but itself. The
// tmpfs is mounted in a mount namespace of its own, where the machine
// allows it.
TEST(TablePackTest, OnAnotherFileSystemThanTheCurrentDirectory) {
  kit_test::ScratchDir dir;
  const std::string old = Table(10, true);
  dir.WriteFile("STOCK.DBF", old);
  const kit_test::RunResult r = RunWithTmpfs(dir, "1m",
                                             "cp STOCK.DBF disk/ && \"$0\" pack disk/STOCK.DBF; rc=$?; "
                                             "cp disk/STOCK.DBF PACKED.DBF; ls -A disk > LEFT.TXT; exit $rc");
  if (NoTmpfs(r)) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(IsPackedFormOf(dir.ReadFile("PACKED.DBF"), old));
  EXPECT_EQ(dir.ReadFile("LEFT.TXT"), "STOCK.DBF\n");
}

}  // namespace
