// The system's local date and time (tests fix it with faketime).
#pragma once

namespace platform {

struct DateTime {
  int year = 0;      // four digits
  int month = 0;     // 1..12
  int day = 0;       // 1..31
  int day_of_week = 0;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

DateTime Now();

}  // namespace platform
