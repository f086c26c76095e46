// The clock reads the system's local time, which faketime can fix: the test
// runs this binary again under faketime in a mode that only prints Now().
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/run.h"

namespace {

// Child mode: with KIT_CLOCK_CHILD set, print the clock and end before any
// test runs.
const bool kChildMode = [] {
  if (std::getenv("KIT_CLOCK_CHILD") == nullptr) return false;
  const platform::DateTime t = platform::Now();
  std::printf("%04d-%02d-%02d %d %02d:%02d:%02d\n", t.year, t.month, t.day, t.day_of_week, t.hour,
              t.minute, t.second);
  std::fflush(stdout);
  std::_Exit(0);
}();

std::string ClockUnder(const std::string& fake_date, const std::string& tz) {
  kit_test::ScratchDir dir;
  kit_test::RunOptions o;
  o.cwd = dir.path();
  o.fake_date = fake_date;
  o.env = {"KIT_CLOCK_CHILD=1", "TZ=" + tz};
  // The real path: under faketime, /proc/self/exe would name faketime.
  auto r = kit_test::Run(std::filesystem::read_symlink("/proc/self/exe").string(), {}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out.substr(0, r.out.find('\n'));
}

TEST(Clock, ReadsTheFixedLocalDateAndTime) {
  EXPECT_FALSE(kChildMode);
  // 15 March 2026 is a Sunday (0), 29 February 2028 a Tuesday (2), 31
  // December 1999 a Friday (5).
  EXPECT_EQ(ClockUnder("2026-03-15 10:30:00", "UTC").substr(0, 19), "2026-03-15 0 10:30:");
  EXPECT_EQ(ClockUnder("2028-02-29 23:59:00", "UTC").substr(0, 19), "2028-02-29 2 23:59:");
  EXPECT_EQ(ClockUnder("1999-12-31 00:00:00", "UTC").substr(0, 19), "1999-12-31 5 00:00:");
}

TEST(Clock, UsesTheLocalZone) {
  // faketime takes the date in the local zone, so the wall clock reads back
  // the same in any zone; the weekday follows the local date.
  EXPECT_EQ(ClockUnder("2026-07-01 01:15:00", "Asia/Tokyo").substr(0, 19), "2026-07-01 3 01:15:");
  EXPECT_EQ(ClockUnder("2026-07-01 01:15:00", "America/New_York").substr(0, 19),
            "2026-07-01 3 01:15:");
}

TEST(Clock, FieldsAreInRange) {
  const platform::DateTime t = platform::Now();
  EXPECT_GE(t.year, 2000);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_GE(t.day_of_week, 0);
  EXPECT_LE(t.day_of_week, 6);
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
}

}  // namespace
