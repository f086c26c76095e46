// The survey mailer's run: the command line, the date window, one merge of
// the mask into Temp.qx and one start of the mail utility per selected
// survey record. Everything goes to standard output; the exit code is 0 on
// every path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "survey/calendar.h"
#include "survey/survey_table.h"

namespace survey::run {

constexpr std::size_t kRecipientLimit = 25;
constexpr std::size_t kCommandTailLimit = 126;
constexpr std::string_view kTempFileName = "Temp.qx";
constexpr std::string_view kMailProgram = "KORVAL.EXE";
constexpr std::string_view kDatePicture = "mm/dd/yyyy";

// The run's state, set from the command line and at start-up.
struct RunState {
  std::uint16_t DaysBack = 0;      // window half-width in days
  std::string RecipientName;       // at most 25 characters, '_' made blanks
  std::string MaskFileName;        // as given, never cut
  std::string DataFileName;        // as given, never cut
  calendar::CalendarDay TodayDay = calendar::NoCalendarDay;
  platform::TextReader mask;       // the mask, read afresh for every record
  platform::TextWriter temp;       // Temp.qx, rewritten for every record
  table::SurveyTable table;        // the survey answers
};

// The first argument as a number of days: a decimal integer with leading
// blanks and a sign allowed. Negative values wrap to 16 bits as they always
// did (-1 is 65535); anything outside -32768..65535 is no number.
std::optional<std::uint16_t> ParseDaysBack(std::string_view argument);

// The recipient argument cut to 25 characters, every '_' a blank.
std::string RecipientFromArgument(std::string_view argument);

// Field 2 (YYYYMMDD) as a day number; NoCalendarDay when it is no valid date.
calendar::CalendarDay RecordCalendarDay(std::string_view field2);

// Within the window: 0 years, 0 months and at most DaysBack days between
// today and the record's date, in either direction. A record without a
// valid date, or a clock without one, is never selected.
bool RecordIsSelected(calendar::CalendarDay today, calendar::CalendarDay record,
                      std::uint16_t days_back);

// " S <recipient> -s Quilvery -f <field 1 as stored> -n TEMP.QX", cut to
// 126 characters.
std::string BuildCommandTail(std::string_view recipient, std::string_view sender_field);

// The whole program; `args` are the command-line arguments without the
// program name. Returns the exit code (always 0).
int VelmotMain(const std::vector<std::string>& args);

}  // namespace survey::run
