// The system clock in local time. The time comes from clock_gettime, which
// faketime replaces in tests.
#include "platform/clock.h"

#include <ctime>

namespace platform {

DateTime Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  DateTime dt;
  dt.year = tm.tm_year + 1900;
  dt.month = tm.tm_mon + 1;
  dt.day = tm.tm_mday;
  dt.day_of_week = tm.tm_wday;
  dt.hour = tm.tm_hour;
  dt.minute = tm.tm_min;
  dt.second = tm.tm_sec;
  dt.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return dt;
}

}  // namespace platform
