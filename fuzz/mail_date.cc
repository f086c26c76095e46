// korval's dates of -b and -e, and the stepping back of -l: any text, any
// count. An accepted date is a month 1..12, a day 1..31 and a two-digit
// year; so is every date stepped back from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/options.h"

namespace {

bool Plausible(const mail::bytes::ShortDate& d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.year <= 99;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Four bytes of count, the rest is the date's text.
  const std::int32_t n = static_cast<std::int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                                   (static_cast<std::uint32_t>(data[3]) << 24));
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  mail::bytes::ShortDate date{};
  if (!mail::options::ParseMailDate(text, &date)) return 0;
  if (!Plausible(date)) std::abort();
  // -l takes a signed 16-bit count.
  const mail::bytes::ShortDate back = mail::options::DaysBefore(date, static_cast<std::int16_t>(n));
  if (!Plausible(back)) std::abort();
  return 0;
}
