/*
 * Turns text into numbers and numbers into right-aligned text. The three readers first cut their
 * input down with NumberPart, then accept or refuse what is left as a whole. Refused text reads as
 * 0, so a caller cannot tell it from a real zero.
 */
#include "browser/text.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <string>

namespace browser::text {

namespace {

// The number part of `s`: leading blanks and one '+' dropped, commas
// removed, cut at the first blank and before the first character that is
// not in `allowed`.
std::string NumberPart(std::string_view s, std::string_view allowed) {
  std::string t = LTrim(s);
  // Blanks may follow the '+': "+ 12" gives "12". A second '+' ends the number at once, leaving it
  // empty.
  if (!t.empty() && t[0] == '+') t = LTrim(std::string_view(t).substr(1));
  std::string out;
  for (char c : t) {
    if (c == ',') continue;
    // The integer readers do not allow '.', so "1,234.9" becomes "1234": the fraction is dropped,
    // not rounded.
    if (c == ' ' || allowed.find(c) == std::string_view::npos) break;
    out.push_back(c);
  }
  return out;
}

// A sign and digits; anything else (a '-' inside, no digit) reads as 0.
bool ParseInteger(const std::string& n, long double* v) {
  std::size_t i = 0;
  bool negative = false;
  if (i < n.size() && n[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == n.size()) return false;
  long double value = 0;
  for (; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return false;
    value = value * 10 + (n[i] - '0');
    if (value > 1e30L) value = 1e30L;  // far beyond every clamp
  }
  *v = negative ? -value : value;
  return true;
}

}  // namespace

std::string LTrim(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a));
}

std::string Trim(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

std::int16_t StrToInt(std::string_view s) {
  long double v = 0;
  if (!ParseInteger(NumberPart(s, "0123456789-"), &v)) return 0;
  // Clamped before the cast, which is undefined for a value outside the target type: "40000" gives
  // 32767.
  if (v < -32768) return -32768;
  if (v > 32767) return 32767;
  return static_cast<std::int16_t>(v);
}

std::int32_t StrToLong(std::string_view s) {
  long double v = 0;
  if (!ParseInteger(NumberPart(s, "0123456789-"), &v)) return 0;
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

double StrToReal(std::string_view s) {
  std::string n = NumberPart(s, "0123456789-.");
  // ".5" becomes "0.5", and the next line makes "-.5" into "-0.5".
  if (!n.empty() && n[0] == '.') n.insert(0, "0");
  if (n.size() >= 2 && n[0] == '-' && n[1] == '.') n.insert(1, "0");
  // A sign, digits, at most one point with digits after it.
  std::size_t i = n.empty() || n[0] != '-' ? 0 : 1;
  const std::size_t digits_from = i;
  bool point = false;
  for (; i < n.size(); ++i) {
    if (n[i] == '.') {
      if (point) return 0;
      point = true;
    } else if (n[i] < '0' || n[i] > '9') {
      return 0;
    }
  }
  // A lone "-" has no digits, and "5." ends in its point: both read as 0.
  if (n.size() == digits_from || n.back() == '.') return 0;
  const double v = std::strtod(n.c_str(), nullptr);
  // Too large a number gives 0 here, where the integer readers clamp to their limit.
  return std::isfinite(v) ? v : 0;
}

std::string LongToStr(std::int64_t v, int width) {
  std::string s = std::to_string(v);
  // `width` is a minimum: -1234 in width 3 stays "-1234", uncut.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string RealToStr(double v, int width, int decimals) {
  char buf[512];
  // At most 30 decimals keep the longest finite double, 309 digits before the point, within the
  // buffer.
  std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals > 30 ? 30 : decimals, v);
  std::string s = buf;
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace browser::text
