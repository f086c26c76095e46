// velmot's reader of the survey table on any bytes as a .DBF file: the
// header, every record, every field's stored text, and the date window on
// field 2.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "survey/survey_table.h"
#include "survey/velmot_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteScratchFile("SURVEY.DBF", std::string(reinterpret_cast<const char*>(data), size));
  survey::table::SurveyTable table;
  table.file_name = "SURVEY.DBF";
  survey::table::OpenSurveyTable(table);
  if (!table.TableOk) return 0;
  const std::int32_t last = std::min<std::int32_t>(table.record_count, 1000);
  const survey::calendar::CalendarDay today = survey::calendar::SystemCalendarDay();
  // Numbers on both sides of the table's range too.
  for (std::int32_t n = -1; n <= last + 1; ++n) {
    survey::table::ReadSurveyRecord(table, n);
    for (int f = 0; f <= survey::table::FieldCount(table) + 1; ++f) {
      (void)survey::table::SurveyFieldText(table, f);
    }
    const survey::calendar::CalendarDay day =
        survey::run::RecordCalendarDay(survey::table::SurveyFieldText(table, 2));
    (void)survey::run::RecordIsSelected(today, day, static_cast<std::uint16_t>(n));
  }
  return 0;
}
