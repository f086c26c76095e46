// The merge of a survey record into a mask: any mask text, any field
// values. A merged line is never longer than 255 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "survey/mask_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Part 1 is the mask, the others are field 1, field 2, ...
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 12);
  const std::string mask = parts[0];
  std::vector<std::string> fields(parts.begin() + 1, parts.end());
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  (void)survey::merge::DateAsMonthDayYear(fields.size() > 1 ? fields[1] : "");
  std::string_view rest = mask;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const survey::merge::MergeResult merged = survey::merge::MergeMaskLine(line, fields);
    if (merged.line.size() > survey::merge::kLineLimit) std::abort();
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
