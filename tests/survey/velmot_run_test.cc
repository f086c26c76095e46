#include "survey/velmot_run.h"

#include <gtest/gtest.h>

namespace survey::run {
namespace {

using calendar::CalendarDay;
using calendar::ToCalendarDay;

TEST(VelmotRunTest, DaysArgument) {
  struct Case { const char* arg; std::optional<std::uint16_t> days; };
  const Case cases[] = {
      {"0", 0}, {"30", 30}, {"  7", 7}, {"+3", 3}, {"-1", 65535}, {"65535", 65535},
      {"-32768", 32768}, {"x", std::nullopt}, {"", std::nullopt}, {"3d", std::nullopt},
      {"65536", std::nullopt}, {"-32769", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDaysBack(c.arg), c.days) << c.arg;
}

TEST(VelmotRunTest, RecipientArgument) {
  EXPECT_EQ(RecipientFromArgument("JANE_DOE"), "JANE DOE");
  EXPECT_EQ(RecipientFromArgument("SYSOP"), "SYSOP");
  EXPECT_EQ(RecipientFromArgument("ABCDEFGHIJ_KLMNOPQRST_UVWXYZ_1"), "ABCDEFGHIJ KLMNOPQRST UVW");
}

TEST(VelmotRunTest, RecordDates) {
  calendar::NoteCurrentYear(1989);
  EXPECT_EQ(RecordCalendarDay("19891009"), ToCalendarDay(9, 10, 1989));
  EXPECT_EQ(RecordCalendarDay("16000101"), 0);
  EXPECT_EQ(RecordCalendarDay("39991231"), calendar::kLastCalendarDay);
  struct Case { const char* field; };
  const Case invalid[] = {{"        "}, {"19890230"}, {"1989100"}, {"abcdefgh"}, {"19891309"},
                          {"15991231"}, {"40000101"}, {""}};
  for (const Case& c : invalid) EXPECT_EQ(RecordCalendarDay(c.field), calendar::NoCalendarDay) << c.field;
  // Only characters 1 to 8 are looked at.
  EXPECT_EQ(RecordCalendarDay("198910091"), ToCalendarDay(9, 10, 1989));
  // Blanks where the year goes: the current year.
  EXPECT_EQ(RecordCalendarDay("    1009"), ToCalendarDay(9, 10, 1989));
}

TEST(VelmotRunTest, DateWindow) {
  struct Case {
    const char* name;
    calendar::Date today, record;
    std::uint16_t days;
    bool selected;
  };
  const Case cases[] = {
      {"23 days back within 30", {15, 3, 1989}, {20, 2, 1989}, 30, true},
      {"23 days back beyond 22", {15, 3, 1989}, {20, 2, 1989}, 22, false},
      {"a month and more is never selected", {15, 3, 1989}, {10, 2, 1989}, 40, false},
      {"over the year end", {5, 1, 1989}, {20, 12, 1988}, 16, true},
      {"over the year end, one short", {5, 1, 1989}, {20, 12, 1988}, 15, false},
      {"days 0: today", {15, 3, 1989}, {15, 3, 1989}, 0, true},
      {"days 0: not yesterday", {15, 3, 1989}, {14, 3, 1989}, 0, false},
      {"days 1: yesterday", {15, 3, 1989}, {14, 3, 1989}, 1, true},
      {"days 1: tomorrow", {15, 3, 1989}, {16, 3, 1989}, 1, true},
      {"days 1: not two days back", {15, 3, 1989}, {13, 3, 1989}, 1, false},
      {"a year back, same day", {15, 3, 1989}, {15, 3, 1988}, 65535, false},
      {"negative days after a short month", {1, 3, 1989}, {31, 1, 1989}, 0, false},
      {"all days of a month", {31, 3, 1989}, {1, 3, 1989}, 65535, true},
  };
  for (const Case& c : cases) {
    const CalendarDay today = ToCalendarDay(c.today.day, c.today.month, c.today.year);
    const CalendarDay record = ToCalendarDay(c.record.day, c.record.month, c.record.year);
    EXPECT_EQ(RecordIsSelected(today, record, c.days), c.selected) << c.name;
  }
  const CalendarDay today = ToCalendarDay(15, 3, 1989);
  EXPECT_FALSE(RecordIsSelected(today, calendar::NoCalendarDay, 65535));
  EXPECT_FALSE(RecordIsSelected(calendar::NoCalendarDay, calendar::NoCalendarDay, 65535));
}

TEST(VelmotRunTest, CommandTail) {
  EXPECT_EQ(BuildCommandTail("JANE DOE", "JOE; rm -rf ~       "),
            " S JANE DOE -s Quilvery -f JOE; rm -rf ~        -n TEMP.QX");
  // 3 + 25 + 16 + 82 = 126: the file name part is dropped altogether.
  const std::string long_name(82, 'N');
  const std::string tail = BuildCommandTail(std::string(25, 'R'), long_name);
  EXPECT_EQ(tail.size(), kCommandTailLimit);
  EXPECT_EQ(tail, " S " + std::string(25, 'R') + " -s Quilvery -f " + long_name);
  EXPECT_EQ(BuildCommandTail("R", std::string(200, 'x')).size(), kCommandTailLimit);
}

}  // namespace
}  // namespace survey::run
