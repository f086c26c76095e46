/*
 * Converts dates to consecutive day numbers and back, so that distances and comparisons work on
 * plain integers. PictureToCalendarDay has each part of a text read by PictureComponent and
 * checked by DateIsValid before ToCalendarDay numbers it; a refused date ends as NoCalendarDay.
 * CalendarSpan goes the other way, turning day numbers back into dates before it subtracts. The
 * noted year is the only shared state, and StartCalendar or NoteCurrentYear has to set it before a
 * text without a year is read.
 */
#include "survey/calendar.h"

#include <string>

#include "platform/clock.h"
#include "survey/text.h"

namespace survey::calendar {

namespace {

// While CurrentYear is still 0, a text without a year counts as 1900, because FullYear turns 0
// into 1900.
CalendarState state;

// A two-digit year means 19xx.
std::int32_t FullYear(std::int32_t year) { return year < 100 ? year + 1900 : year; }

constexpr std::size_t kPictureLimit = 20;

}  // namespace

void StartCalendar() { NoteCurrentYear(static_cast<std::int16_t>(platform::Now().year)); }

void NoteCurrentYear(std::int16_t year) { state.CurrentYear = year; }

std::int16_t CurrentYear() { return state.CurrentYear; }

bool YearIsLeap(std::int32_t year) {
  return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int16_t MonthLength(std::int32_t month, std::int32_t year) {
  year = FullYear(year);
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return YearIsLeap(year) ? 29 : 28;
    default:
      return 0;
  }
}

bool DateIsValid(std::int32_t day, std::int32_t month, std::int32_t year) {
  // Years of 100 and more pass FullYear unchanged, so MonthLength may apply it again.
  year = FullYear(year);
  return day >= 1 && year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 &&
         day <= MonthLength(month, year);
}

CalendarDay ToCalendarDay(std::int32_t day, std::int32_t month, std::int32_t year) {
  if (!DateIsValid(day, month, year)) return NoCalendarDay;
  year = FullYear(year);
  // The general formula would count these two months in 1599, where c is -1 and division rounds
  // toward zero: 1 January 1600 would come out as 1, not 0.
  if (year == kFirstYear && month == 1) return day - 1;
  if (year == kFirstYear && month == 2) return day + 30;
  // Months counted from March, so that the leap day ends the counting year.
  std::int32_t m = 0;
  if (month >= 3) {
    m = month - 3;
  } else {
    m = month + 9;
    year -= 1;
  }
  const std::int32_t c = year - kFirstYear;
  // Multiplying before dividing keeps the quarter days in 146097 / 4 and 1461 / 4. For 1 January
  // 1601, m is 10 and c is 0: 0 + 0 + 306 + 1 + 59 = 366.
  return (c / 100) * 146097 / 4 + (c % 100) * 1461 / 4 + (153 * m + 2) / 5 + day + 59;
}

Date FromCalendarDay(CalendarDay n) {
  if (n < 0 || n > kLastCalendarDay) return {};
  Date d;
  if (n <= 59) {
    d.year = kFirstYear;
    if (n <= 30) {
      d.month = 1;
      d.day = static_cast<std::int16_t>(n + 1);
    } else {
      d.month = 2;
      d.day = static_cast<std::int16_t>(n - 30);
    }
    return d;
  }
  // Undoes ToCalendarDay in quarter days: 366 gives t = 1227, u = 1227, year 0, v = 1532, month 10
  // and day 1, which the last step turns into January 1601.
  const std::int32_t t = 4 * (n - 59) - 1;
  const std::int32_t u = ((t % 146097) / 4) * 4 + 3;
  std::int32_t year = 100 * (t / 146097) + u / 1461;
  const std::int32_t v = ((u % 1461) + 4) / 4 * 5 - 3;
  std::int32_t month = v / 153;
  const std::int32_t day = ((v % 153) + 5) / 5;
  if (month < 10) {
    month += 3;
  } else {
    month -= 9;
    year += 1;
  }
  d.day = static_cast<std::int16_t>(day);
  d.month = static_cast<std::int16_t>(month);
  d.year = static_cast<std::int16_t>(year + kFirstYear);
  return d;
}

Span CalendarSpan(CalendarDay a, CalendarDay b) {
  if (a > b) std::swap(a, b);
  const Date first = FromCalendarDay(a);
  const Date second = FromCalendarDay(b);
  std::int32_t d1 = first.day, m1 = first.month, y1 = first.year;
  std::int32_t d2 = second.day, m2 = second.month, y2 = second.year;
  // From 20 December to 5 January the borrowed month is December: 5 + 31 = 36, so 16 days, 0
  // months, 0 years.
  if (d2 < d1) {
    // Borrow the month before the later date's month.
    m2 -= 1;
    if (m2 == 0) {
      m2 = 12;
      y2 -= 1;
    }
    d2 += MonthLength(m2, y2);
  }
  Span span;
  span.days = d2 - d1;
  if (m2 < m1) {
    m2 += 12;
    y2 -= 1;
  }
  span.months = m2 - m1;
  span.years = y2 - y1;
  return span;
}

std::int16_t PictureComponent(std::string_view picture, std::string_view text, char letter) {
  const char lower = static_cast<char>(letter | 0x20);
  const char upper = static_cast<char>(lower & ~0x20);
  const std::size_t i_lower = picture.find(lower);
  const std::size_t i_upper = picture.find(upper);
  std::size_t i = i_lower;
  if (i == std::string_view::npos || (i_upper != std::string_view::npos && i_upper < i)) i = i_upper;
  // Equal lengths keep text[i] inside the text, as i runs over the picture.
  if (i == std::string_view::npos || text.size() != picture.size()) return 0;
  std::string work;
  for (; i < picture.size() && (picture[i] == lower || picture[i] == upper); ++i) {
    if (text[i] != ' ') work.push_back(text[i]);
  }
  const auto value = text::ReadDecimal(work, INT16_MIN, INT16_MAX);
  return value ? static_cast<std::int16_t>(*value) : std::int16_t{0};
}

PictureDate ReadDateByPicture(std::string_view picture, std::string_view text) {
  picture = picture.substr(0, kPictureLimit);
  text = text.substr(0, kPictureLimit);
  PictureDate result;
  result.date.month = PictureComponent(picture, text, 'm');
  result.date.day = PictureComponent(picture, text, 'd');
  result.date.year = PictureComponent(picture, text, 'y');
  // A year of 00 also reads as 0 and takes CurrentYear. A year such as 89 stays 89 in the result;
  // DateIsValid and ToCalendarDay expand it themselves.
  if (result.date.month != 0 && result.date.day != 0 && result.date.year == 0) {
    result.date.year = state.CurrentYear;
  }
  result.valid = DateIsValid(result.date.day, result.date.month, result.date.year);
  return result;
}

CalendarDay PictureToCalendarDay(std::string_view picture, std::string_view text) {
  const PictureDate read = ReadDateByPicture(picture, text);
  if (!read.valid) return NoCalendarDay;
  return ToCalendarDay(read.date.day, read.date.month, read.date.year);
}

CalendarDay SystemCalendarDay() {
  const platform::DateTime now = platform::Now();
  return ToCalendarDay(now.day, now.month, now.year);
}

}  // namespace survey::calendar
