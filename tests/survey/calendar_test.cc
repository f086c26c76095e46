/*
 * Pins down the calendar unit: leap years, month lengths, the conversion between dates and day
 * numbers, spans between two days, and dates read from text by a picture. Most tests run a table
 * of cases and print the failing one. One test instead walks the whole valid range against its own
 * day counter, so that the unit is not checked only against itself. The picture tests depend on
 * the year last given to NoteCurrentYear, which stays set between calls.
 */
#include "survey/calendar.h"

#include <gtest/gtest.h>

namespace survey::calendar {
namespace {

TEST(CalendarTest, LeapYears) {
  struct Case { std::int32_t year; bool leap; };
  // 4000 is expected to be no leap year although 400 divides it. The plain rule in
  // EveryValidDayRoundTrips does not meet this case, because its walk ends with 3999.
  const Case cases[] = {{1600, true}, {2000, true}, {1700, false}, {1900, false}, {2100, false},
                        {1988, true}, {1989, false}, {4000, false}, {2400, true}};
  for (const Case& c : cases) EXPECT_EQ(YearIsLeap(c.year), c.leap) << c.year;
}

TEST(CalendarTest, MonthLengths) {
  const std::int16_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthLength(m, 1989), lengths[m - 1]) << m;
  EXPECT_EQ(MonthLength(2, 1988), 29);
  EXPECT_EQ(MonthLength(2, 88), 29);  // 1988
  EXPECT_EQ(MonthLength(2, 0), 28);   // 1900
  EXPECT_EQ(MonthLength(0, 1989), 0);
  EXPECT_EQ(MonthLength(13, 1989), 0);
  EXPECT_EQ(MonthLength(-1, 1989), 0);
}

TEST(CalendarTest, DayNumbersOfNamedDates) {
  struct Case { std::int32_t day, month, year; CalendarDay expected; };
  // Day 0 is 1 January 1600. 1601 starts at 366 because 1600 is a leap year, and 2000 at 400 * 365
  // + 97 leap days = 146097. The range holds six such 400-year cycles, 876582 days, so its last
  // number is 876581.
  const Case cases[] = {
      {1, 1, 1600, 0},
      {31, 1, 1600, 30},
      {1, 2, 1600, 31},
      {29, 2, 1600, 59},
      {1, 3, 1600, 60},
      {1, 1, 1601, 366},
      {1, 1, 2000, 146097},
      {31, 12, 3999, 876581},
      {29, 2, 1900, NoCalendarDay},
      {31, 12, 1599, NoCalendarDay},
      {1, 1, 4000, NoCalendarDay},
      {0, 1, 2000, NoCalendarDay},
      {32, 1, 2000, NoCalendarDay},
      {1, 0, 2000, NoCalendarDay},
      {1, 13, 2000, NoCalendarDay},
      {31, 4, 2000, NoCalendarDay},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToCalendarDay(c.day, c.month, c.year), c.expected)
        << c.day << "." << c.month << "." << c.year;
  }
}

TEST(CalendarTest, TwoDigitYearsMeanTheNineteenHundreds) {
  EXPECT_EQ(ToCalendarDay(9, 10, 89), ToCalendarDay(9, 10, 1989));
  EXPECT_TRUE(DateIsValid(29, 2, 88));
  EXPECT_FALSE(DateIsValid(29, 2, 89));
  EXPECT_FALSE(DateIsValid(29, 2, 0));  // 1900 is no leap year
}

// Walks every day of the valid range with a plain day-after-day counter:
// each date gets the next number and the number gives the date back.
TEST(CalendarTest, EveryValidDayRoundTrips) {
  Date d{1, 1, 1600};
  for (CalendarDay n = 0; n <= kLastCalendarDay; ++n) {
    // ASSERT ends the walk at the first mismatch; after one slip nearly every later day could fail
    // as well.
    ASSERT_EQ(ToCalendarDay(d.day, d.month, d.year), n) << d.day << "." << d.month << "." << d.year;
    ASSERT_EQ(FromCalendarDay(n), d) << n;
    // The next day, counted without the calendar unit.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const int length = d.month == 2 && leap ? 29 : kDays[d.month - 1];
    if (d.day < length) {
      ++d.day;
    } else if (d.month < 12) {
      d.day = 1;
      ++d.month;
    } else {
      d = Date{1, 1, static_cast<std::int16_t>(d.year + 1)};
    }
  }
  // The loop steps once past the last number, so landing on 1 January 4000 shows that
  // kLastCalendarDay is 31 December 3999.
  EXPECT_EQ(d, (Date{1, 1, 4000}));
  EXPECT_EQ(ToCalendarDay(d.day, d.month, d.year), NoCalendarDay);
}

TEST(CalendarTest, NumbersWithoutADateGiveZeros) {
  // The list takes the numbers next to the valid range and the extremes of 32 bits. A braced list
  // in a range-for needs one common type, hence the CalendarDay braces.
  for (CalendarDay n : {NoCalendarDay, CalendarDay{-2}, kLastCalendarDay + 1, CalendarDay{INT32_MAX},
                        CalendarDay{INT32_MIN}}) {
    EXPECT_EQ(FromCalendarDay(n), (Date{0, 0, 0})) << n;
  }
}

TEST(CalendarTest, SpansInCalendarUnits) {
  struct Case {
    Date from, to;
    Span expected;
  };
  // Spans read days, months, years. A negative day difference borrows the month before the later
  // date: 20 December to 5 January gives 5 - 20 + 31 = 16. Only one month is borrowed, so 31
  // January to 1 March gives 1 - 31 + 28 = -2 days and 1 month.
  const Case cases[] = {
      // 20 February to 15 March 1989: February's 28 days borrowed.
      {{20, 2, 1989}, {15, 3, 1989}, {23, 0, 0}},
      {{20, 2, 1988}, {15, 3, 1988}, {24, 0, 0}},
      {{10, 2, 1989}, {15, 3, 1989}, {5, 1, 0}},
      {{20, 12, 1988}, {5, 1, 1989}, {16, 0, 0}},
      {{31, 1, 1989}, {1, 3, 1989}, {-2, 1, 0}},
      {{15, 3, 1989}, {15, 3, 1989}, {0, 0, 0}},
      {{14, 3, 1989}, {16, 3, 1989}, {2, 0, 0}},
      {{15, 3, 1988}, {15, 3, 1989}, {0, 0, 1}},
      {{1, 1, 1600}, {31, 12, 3999}, {30, 11, 2399}},
  };
  for (const Case& c : cases) {
    const CalendarDay a = ToCalendarDay(c.from.day, c.from.month, c.from.year);
    const CalendarDay b = ToCalendarDay(c.to.day, c.to.month, c.to.year);
    EXPECT_EQ(CalendarSpan(a, b), c.expected) << a << " " << b;
    // The order of the two days does not matter: the span is the same and carries no direction.
    EXPECT_EQ(CalendarSpan(b, a), c.expected) << "swapped " << a << " " << b;
  }
}

TEST(CalendarTest, PictureComponents) {
  struct Case { const char* picture; const char* text; char letter; std::int16_t expected; };
  // The component is the number in the text positions where the picture has the letter, in either
  // case. A 0 can mean no letter, no digits or unequal lengths, and a two-digit year comes back as
  // it stands, 89 and not 1989.
  const Case cases[] = {
      {"mm/dd/yyyy", "10/09/1989", 'm', 10},
      {"mm/dd/yyyy", "10/09/1989", 'd', 9},
      {"mm/dd/yyyy", "10/09/1989", 'y', 1989},
      {"MM/DD/YY", "03/15/89", 'y', 89},
      {"mm/DD/yy", "03/15/89", 'd', 15},
      {"dd.mm.yyyy", "09.10.1989", 'm', 10},
      {"mm/dd/yyyy", "10/09/198", 'y', 0},     // lengths differ
      {"mm/dd/yyyy", "10/ 9/1989", 'd', 9},    // blanks left out
      {"mm/dd/yyyy", "10/09/    ", 'y', 0},    // nothing left
      {"mm/dd/yyyy", "10/x9/1989", 'd', 0},    // no number
      {"mm/dd/yyyy", "10/-9/1989", 'd', -9},   // a sign is allowed
      {"mm/dd", "10/09", 'y', 0},              // letter absent
      {"", "", 'm', 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureComponent(c.picture, c.text, c.letter), c.expected)
        << c.picture << " " << c.text << " " << c.letter;
  }
}

TEST(CalendarTest, DatesByPicture) {
  NoteCurrentYear(1989);
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yyyy", "10/09/1989"), ToCalendarDay(9, 10, 1989));
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yyyy", "10/09/198"), NoCalendarDay);
  // A blank year takes the noted year, so the same text gives a 2026 date further down. The
  // shorter text above also has year component 0, but its length rules it out.
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yyyy", "10/09/    "), ToCalendarDay(9, 10, 1989));
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yyyy", "  /  /    "), NoCalendarDay);
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yyyy", "02/30/1989"), NoCalendarDay);
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yy", "02/28/89"), ToCalendarDay(28, 2, 1989));
  NoteCurrentYear(2026);
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yyyy", "10/09/    "), ToCalendarDay(9, 10, 2026));
  const PictureDate read = ReadDateByPicture("mm/dd/yyyy", "13/01/2026");
  EXPECT_FALSE(read.valid);
  // The parts read are handed back even when they form no date, here month 13.
  EXPECT_EQ(read.date, (Date{1, 13, 2026}));
  // Text and picture are both cut to 20 characters before they are compared.
  EXPECT_EQ(PictureToCalendarDay("mm/dd/yyyy..........xx", "10/09/1989..........yy"),
            ToCalendarDay(9, 10, 1989));
}

}  // namespace
}  // namespace survey::calendar
