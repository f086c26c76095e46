// Faults for the table engine's own files: a test that fails or watches the
// engine's reads and writes through the file seam (platform/file_faults.h)
// picks out the calls on a table (.DBF) and on the work copy PACK builds
// beside it, and lets the memo and index files beside them go on as usual.
#pragma once

#include <string_view>

#include "platform/file_faults.h"

namespace kit_test {

inline bool OnTableFile(const platform::FileCallInfo& c) {
  const std::string_view name = c.name;
  if (name.find("~TEMP.") != std::string_view::npos) return true;  // PACK's work copy
  if (name.size() < 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
  return ext[0] == '.' && upper(ext[1]) == 'D' && upper(ext[2]) == 'B' && upper(ext[3]) == 'F';
}

}  // namespace kit_test
