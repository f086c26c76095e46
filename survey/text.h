// Text helpers of the survey mailer: blanks stripped, the n-th word of a
// text, and a decimal number read from a text. Texts are code page 437 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace survey::text {

// The text without its trailing, then its leading, characters of code 32 or
// less.
std::string StripBlanks(std::string_view text);

// Word n (counted from 1) of `text`, words being the maximal runs of
// characters that are not in `separators`; empty when there are fewer than n
// words.
std::string NthWord(int n, std::string_view text, std::string_view separators);

// A decimal integer: leading blanks, an optional sign, then one or more
// digits up to the end of the text. Empty for anything else, and for a
// number outside [min, max].
std::optional<std::int32_t> ReadDecimal(std::string_view text, std::int32_t min, std::int32_t max);

}  // namespace survey::text
