// Text and number conversions BROWSE uses for cells and prompts: the
// data-entry unit's number reading (leading blanks and one '+' dropped,
// commas removed, cut at the first blank and before the first character
// that is no part of a number; what is left converted, nothing gives 0) and
// right-aligned number writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace browser::text {

std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);

// Clamped to -32768..32767.
std::int16_t StrToInt(std::string_view s);
// Clamped to the 32-bit range.
std::int32_t StrToLong(std::string_view s);
double StrToReal(std::string_view s);

// Right-aligned in `width` (longer numbers keep all their characters).
std::string LongToStr(std::int64_t v, int width);
std::string RealToStr(double v, int width, int decimals);

}  // namespace browser::text
