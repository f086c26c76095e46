#include "survey/velmot_run.h"

#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/standard_options.h"
#include "survey/mask_merge.h"
#include "survey/text.h"

namespace survey::run {

namespace {

constexpr std::string_view kHelpScreen[] = {
    "",
    " VELMOT - Quilvery 2.1 | 9.10.89 ",
    "",
    " VELMOT <# Days> <Name> <Mask File> <Data File> ",
    "",
    " # days : 0 - Send data dated today.",
    "          1 - Send yesterdays data and todays.",
    "                Etc...",
    "",
    " Name   : Name to send data to. Usually SYSOP",
    "          Fill spaces in names with '_' Ex: JANE_DOE",
    "",
    " Mask   : Name of file to insert data into and mail to <Name>",
    "",
    " Data   : Name of .DBF file to read data out of",
    "",
    " How to make Mask File:",
    "",
    "Make a normal text file. Insert a % plus the number of the data field you",
    "wish to include in your file. Use %N for user name on board, %D for date ",
    "user filled out survey. *NOTE* DO NOT pad % numbers with 0's   --Thanks!",
};

constexpr std::string_view kNotANumber = " The first parameter on your command line should be a number!";
constexpr std::string_view kNoMask = "Error - Could not find Mask File!";
constexpr std::string_view kNoTemp = "Error - Could not rewrite Temp-Mask File!";
constexpr std::string_view kNoTable = "Error - could not open data file : ";
// A name the system refuses for its length (a component or the whole path
// too long) is named whole, in place of the message of a missing file.
constexpr std::string_view kMaskNameTooLong = "Error - Mask File name too long for the system : ";
constexpr std::string_view kTableNameTooLong = "Error - data file name too long for the system : ";
constexpr std::string_view kBadField = "Error - Invalid field number!";
// A mask whose line never ends (platform::kMaxSkippedLine): a device such as
// /dev/zero named as the mask would otherwise be read for ever.
constexpr std::string_view kMaskLineTooLong = "Error - Mask File line too long!";
constexpr std::string_view kStandardOutput = "standard output";

// A failed write to standard output ends the program through the
// run-time's I/O error report, as every unchecked I/O error does.
void WriteLine(std::string_view line) {
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF) {
    platform::RuntimeError(platform::DosErrorFromErrno(errno, true), "write error", kStandardOutput);
  }
}

void FlushOutput() {
  if (std::fflush(stdout) != 0) {
    platform::RuntimeError(platform::DosErrorFromErrno(errno, true), "write error", kStandardOutput);
  }
}

// Message of a failure between two empty lines.
void WriteFramed(std::string_view message) {
  WriteLine("");
  WriteLine(message);
  WriteLine("");
}

void CheckTempIo(int error) {
  if (error != 0) platform::RuntimeError(error, "write error", kTempFileName);
}

void CloseTemp(RunState& state) {
  if (state.temp.IsOpen()) CheckTempIo(state.temp.Close());
}

std::vector<std::string> RecordFields(const table::SurveyTable& table) {
  std::vector<std::string> fields;
  fields.reserve(static_cast<std::size_t>(table::FieldCount(table)));
  for (int n = 1; n <= table::FieldCount(table); ++n) fields.push_back(table::SurveyFieldText(table, n));
  return fields;
}

// Copies the mask into Temp.qx with the record's values over its markers.
// False when the program has to stop; the message is written then.
bool MergeMask(RunState& state, const std::vector<std::string>& fields) {
  state.mask.Close();
  if (state.mask.Open(state.MaskFileName) != 0) {
    WriteFramed(kNoMask);
    return false;
  }
  CloseTemp(state);
  if (state.temp.Create(kTempFileName) != 0) {
    WriteFramed(kNoTemp);
    return false;
  }
  // The mask is converted from UTF-8 when the whole of it reads so, by the
  // rule every text from Linux follows: a first pass decides.
  std::string line;
  platform::TextEncodingVerdict verdict;
  while (state.mask.ReadLine(&line)) verdict.Add(line);
  if (state.mask.error() == 0 && state.mask.Rewind() != 0) {
    WriteFramed(kNoMask);
    return false;
  }
  while (state.mask.ReadLine(&line)) {
    if (verdict.ReadsAsUtf8()) line = platform::Utf8ToCp437(line);
    const merge::MergeResult merged = merge::MergeMaskLine(line, fields);
    if (!merged.ok) {
      // Temp.qx keeps the lines merged so far; no mail for this record.
      CloseTemp(state);
      WriteLine("");
      WriteLine(kBadField);
      return false;
    }
    CheckTempIo(state.temp.WriteLine(merged.line));
  }
  if (state.mask.error() != 0) {
    platform::RuntimeError(state.mask.error(), "read error", state.MaskFileName);
  }
  CloseTemp(state);
  if (state.mask.TooLong()) {
    // Temp.qx keeps the lines merged so far; no mail for this record.
    WriteFramed(kMaskLineTooLong);
    return false;
  }
  return true;
}

void StartMailUtility(const RunState& state, std::string_view sender_field) {
  // The child writes to the same output; what we wrote comes first.
  FlushOutput();
  // Its exit code, and a failure to start it, are not looked at.
  (void)platform::RunProgram(kMailProgram, BuildCommandTail(state.RecipientName, sender_field));
}

// False when the program has to stop.
bool MailSelectedRecords(RunState& state) {
  for (std::int32_t n = 1; n <= state.table.record_count; ++n) {
    table::ReadSurveyRecord(state.table, n);
    // A record that is not in the file at all ends the pass: its buffer
    // would still hold the record before it, which must not be mailed twice.
    if (!state.table.TableOk) break;
    const std::vector<std::string> fields = RecordFields(state.table);
    const calendar::CalendarDay day = RecordCalendarDay(table::SurveyFieldText(state.table, 2));
    if (!RecordIsSelected(state.TodayDay, day, state.DaysBack)) continue;
    if (!MergeMask(state, fields)) return false;
    StartMailUtility(state, table::SurveyFieldText(state.table, 1));
  }
  return true;
}

}  // namespace

std::optional<std::uint16_t> ParseDaysBack(std::string_view argument) {
  const auto value = text::ReadDecimal(argument, INT16_MIN, UINT16_MAX);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::string RecipientFromArgument(std::string_view argument) {
  std::string name(argument.substr(0, kRecipientLimit));
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

calendar::CalendarDay RecordCalendarDay(std::string_view field2) {
  return calendar::PictureToCalendarDay(kDatePicture, merge::DateAsMonthDayYear(field2));
}

bool RecordIsSelected(calendar::CalendarDay today, calendar::CalendarDay record,
                      std::uint16_t days_back) {
  if (today == calendar::NoCalendarDay || record == calendar::NoCalendarDay) return false;
  const calendar::Span span = calendar::CalendarSpan(today, record);
  return span.years == 0 && span.months == 0 && span.days <= static_cast<std::int32_t>(days_back);
}

std::string BuildCommandTail(std::string_view recipient, std::string_view sender_field) {
  std::string tail = " S ";
  tail += recipient;
  tail += " -s Quilvery -f ";
  tail += sender_field;
  tail += " -n TEMP.QX";
  if (tail.size() > kCommandTailLimit) tail.resize(kCommandTailLimit);
  return tail;
}

int VelmotMain(const std::vector<std::string>& args) {
  if (platform::AnswerStandardOption(args, {kHelpScreen, "velmot " KIT_VERSION})) return 0;
  calendar::StartCalendar();
  if (args.size() != 4) {
    for (std::string_view line : kHelpScreen) WriteLine(line);
    FlushOutput();
    return 0;
  }
  RunState state;
  state.TodayDay = calendar::SystemCalendarDay();
  const std::optional<std::uint16_t> days = ParseDaysBack(args[0]);
  if (!days) {
    WriteLine("");
    WriteLine(kNotANumber);
    FlushOutput();
    return 0;
  }
  state.DaysBack = *days;
  state.RecipientName = RecipientFromArgument(args[1]);
  state.MaskFileName = args[2];
  state.DataFileName = args[3];

  if (state.mask.Open(state.MaskFileName) != 0) {
    if (platform::NameTooLong(state.MaskFileName)) {
      WriteFramed(std::string(kMaskNameTooLong) + state.MaskFileName);
    } else {
      WriteFramed(kNoMask);
    }
  } else if (state.temp.Create(kTempFileName) != 0) {
    WriteFramed(kNoTemp);
  } else {
    state.table.file_name = state.DataFileName;
    table::OpenSurveyTable(state.table);
    if (!state.table.TableOk) {
      WriteLine("");
      std::string message(platform::NameTooLong(state.DataFileName) ? kTableNameTooLong : kNoTable);
      message += state.DataFileName;
      WriteLine(message);
    } else {
      MailSelectedRecords(state);
    }
  }
  state.mask.Close();
  CloseTemp(state);
  FlushOutput();
  return 0;
}

}  // namespace survey::run
