/*
 * Small parsers over byte strings that keep no state between calls; a word or number that cannot
 * be found comes back as an empty string or an empty optional.
 */
#include "survey/text.h"

namespace survey::text {

namespace {
// Without the cast, bytes from 128 up would be negative where char is signed and count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string StripBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && IsBlank(text[begin])) ++begin;
  return std::string(text.substr(begin, end - begin));
}

std::string NthWord(int n, std::string_view text, std::string_view separators) {
  auto is_separator = [separators](char c) { return separators.find(c) != std::string_view::npos; };
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    if (i >= text.size()) break;
    ++count;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    // For "%12%" with separator "%", word 1 is "12". The count is at least 1 here, so an n below 1
    // matches nothing.
    if (count == n) return std::string(text.substr(start, i - start));
  }
  return {};
}

std::optional<std::int32_t> ReadDecimal(std::string_view text, std::int32_t min, std::int32_t max) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // An empty text, blanks alone or a lone sign ends here, so the loop sees at least one character.
  if (i >= text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Past any 32-bit bound already: stop before the sum can overflow.
    if (value > (std::int64_t{1} << 32)) return std::nullopt;
  }
  if (negative) value = -value;
  // Checked after the sign is applied, so min can be negative; the bounds are 32-bit, so the cast
  // loses nothing.
  if (value < min || value > max) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace survey::text
