// The merge of one survey record into one line of a mask text.
//
// A marker is a '%' followed by a token: N (the user's name, field 1), D
// (the survey date, field 2 as MM/DD/YYYY) or a field number k (field k + 2).
// The value is laid over the text after the marker: the marker goes, then as
// many characters as the value is long, then the value is put in their
// place, so a mask keeps its columns when each marker is followed by as many
// fillers as its field is wide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace survey::merge {

constexpr std::size_t kLineLimit = 255;  // a mask line, before and after merging

struct MergeResult {
  std::string line;
  bool ok = true;  // false: a marker named no field of the record
};

// Field 2's YYYYMMDD as MM/DD/YYYY (characters 5-6, 7-8 and 1-4; shorter
// where the field is shorter).
std::string DateAsMonthDayYear(std::string_view field2);

// Merges `fields` (field 1 first, each as stored at full width) into `line`
// (cut to 255 characters first and after every replacement).
//
// Markers are searched from the start of the line; after a replacement the
// search goes on behind the inserted value, so text that a value brings in
// is never taken for a marker (a name holding "%N" stays as it is). For
// values without '%' this is the same as searching from the start again.
//
// A field-number token without digits (%x, a lone %), or a number whose
// field does not exist, stops the merge with ok false.
MergeResult MergeMaskLine(std::string_view line, const std::vector<std::string>& fields);

}  // namespace survey::merge
