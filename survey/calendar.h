// The survey mailer's calendar: dates as consecutive day numbers and back,
// the distance of two dates in calendar years, months and days, and dates
// read from a text by a picture such as "mm/dd/yyyy".
//
// Day 0 is 1 January 1600; 31 December 3999 (day 876581) is the last valid
// day. A year below 100 given to MonthLength, DateIsValid or ToCalendarDay
// means 19xx.
#pragma once

#include <cstdint>
#include <string_view>

namespace survey::calendar {

using CalendarDay = std::int32_t;
constexpr CalendarDay NoCalendarDay = -1;
constexpr CalendarDay kLastCalendarDay = 876581;  // 31 December 3999

constexpr std::int16_t kFirstYear = 1600;
constexpr std::int16_t kLastYear = 3999;

// The unit's only state.
struct CalendarState {
  // Year of the system date, noted once at program start; ReadDateByPicture
  // supplies it for a text that gives month and day but no year.
  std::int16_t CurrentYear = 0;
};

// Notes CurrentYear from the system clock.
void StartCalendar();
// Notes a given year as CurrentYear (for callers that fix the clock).
void NoteCurrentYear(std::int16_t year);
std::int16_t CurrentYear();

struct Date {
  std::int16_t day = 0;
  std::int16_t month = 0;
  std::int16_t year = 0;
  bool operator==(const Date&) const = default;
};

// Years, months and days between two dates, the earlier one first. Days may
// come out negative when the borrowed month is shorter than the earlier
// date's day (31 January to 1 March: 1 month, -2 days).
struct Span {
  std::int32_t days = 0;
  std::int32_t months = 0;
  std::int32_t years = 0;
  bool operator==(const Span&) const = default;
};

// Divisible by 4, not by 4000, and not by 100 unless by 400.
bool YearIsLeap(std::int32_t year);
// Days in a month, 0 for a month outside 1..12.
std::int16_t MonthLength(std::int32_t month, std::int32_t year);
// day >= 1, 1600 <= year <= 3999, 1 <= month <= 12, day <= MonthLength.
bool DateIsValid(std::int32_t day, std::int32_t month, std::int32_t year);
// The day number of a date, NoCalendarDay when the date is not valid.
CalendarDay ToCalendarDay(std::int32_t day, std::int32_t month, std::int32_t year);
// The date of a day number; all zero for NoCalendarDay and for any number
// outside 0..876581, which no valid date has.
Date FromCalendarDay(CalendarDay n);
// Symmetric: the arguments may come in either order.
Span CalendarSpan(CalendarDay a, CalendarDay b);

// The number in the columns of `text` where `picture` holds the component
// letter ('m', 'd' or 'y', in either case) from its first occurrence on;
// blanks in those columns are left out. 0 when the letter is absent, the
// lengths of text and picture differ, or the columns hold no number.
std::int16_t PictureComponent(std::string_view picture, std::string_view text, char letter);

struct PictureDate {
  Date date;
  bool valid = false;
};
// Month, day and year by picture (both cut to 20 characters); a text with
// month and day but no year takes CurrentYear.
PictureDate ReadDateByPicture(std::string_view picture, std::string_view text);
CalendarDay PictureToCalendarDay(std::string_view picture, std::string_view text);
// The day number of the system date.
CalendarDay SystemCalendarDay();

}  // namespace survey::calendar
