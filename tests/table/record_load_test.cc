// The engine's record load (one pass over each number field) against the
// plain field-by-field load: on random layouts and random or edge-case field
// bytes every byte of the user record is the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/table/plain_record_load.h"
#include "toolkit/table/engine_internal.h"
#include "toolkit/table/user_record.h"

namespace {

using toolkit::table::FieldDesc;

// Texts a number field may hold: the usual right-aligned numbers and the
// damaged or unusual ones each reader has to judge the same way.
const std::string kNumberTexts[] = {
    "0", "-0", "+0", "-0.00", "0.000", ".", "-", "+", "", " ", ".5", "5.", "-.5", "+.25",
    "1", "-1", "12.50", "  12.50", "12.50  ", std::string("\0\0" "12", 4), std::string("12\0\0", 4), " 1 2", "1 .5", "- 5",
    "--5", "+-5", "1.2.3", "1e5", "1E-3", "2.5e+10", "abc", "12a", "0x10", "\xff", "1,5",
    "2147483647", "-2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
    "999999999999999", "9999999999999999", "123456789012.345", "1234567890123.456",
    "0.000000000000001", "0.0000000000000001", "000000000000001", "0000000000000001",
    "-999999999.99", "99999999999999999999", "1e400", "-1e400", "1e-400", "3.4e38", "1.7e38",
    "1e38", "1e39", "0.1", "0.3", "2.675", "9007199254740993", "  -42  ", "*****", "1-",
    // 2^40 + 1 and 2^40 + 3: halfway between two 6-byte reals, rounded to the even one.
    "1099511627777.0", "-1099511627777.0", "1099511627779.0", "109951162777.70",
    // 2^40 - 0.5: rounds up to 2^40, a carry into the exponent.
    "1099511627775.5", "-1099511627775.5",
    // Numbers whose digits end just inside or just outside the last 8 of 16
    // bytes, once the point is taken out.
    "234567.89", "1234567.89", "-234567.89", "23456789", "123456789",
};

std::string NumberText(const std::string& text, std::size_t len, std::mt19937& rng) {
  // Right-aligned as a number field keeps it, or at a random place, cut to
  // the field.
  std::string s(len, ' ');
  const std::size_t n = text.size() < len ? text.size() : len;
  const std::size_t room = len - n;
  const std::size_t at = rng() % 2 == 0 ? room : (room == 0 ? 0 : rng() % (room + 1));
  std::memcpy(s.data() + at, text.data(), n);
  return s;
}

std::string RandomNumberBytes(std::size_t len, std::uint8_t decimals, std::mt19937& rng) {
  switch (rng() % 5) {
    case 0: {  // a number as the writer formats it, perhaps too wide
      char buf[128];
      const double v = std::ldexp(static_cast<double>(rng()) - 2147483648.0, static_cast<int>(rng() % 40) - 20);
      std::snprintf(buf, sizeof buf, "%*.*f", static_cast<int>(len), decimals, v);
      return NumberText(buf, len, rng);
    }
    case 1:  // one of the edge cases
      return NumberText(kNumberTexts[rng() % std::size(kNumberTexts)], len, rng);
    case 2: {  // digits with a point somewhere, blanks around
      std::string t;
      const std::size_t digits = rng() % 20;
      if (rng() % 3 == 0) t += rng() % 2 ? '-' : '+';
      for (std::size_t i = 0; i < digits; ++i) t += static_cast<char>('0' + rng() % 10);
      if (digits > 0 && rng() % 2) t.insert(rng() % (t.size() + 1), 1, '.');
      return NumberText(t, len, rng);
    }
    case 3: {  // bytes of the number alphabet in any order
      static const char kAlphabet[] = "0123456789 .-+eE\0";
      std::string s(len, ' ');
      for (char& c : s) c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
      return s;
    }
    default: {  // any bytes
      std::string s(len, ' ');
      for (char& c : s) c = static_cast<char>(rng() % 256);
      return s;
    }
  }
}

std::string RandomFieldBytes(const FieldDesc& f, std::mt19937& rng) {
  const std::size_t len = f.Length;
  if (f.Type == 'N') return RandomNumberBytes(len, f.Decimals, rng);
  std::string s(len, ' ');
  if (f.Type == 'D' && rng() % 2 == 0) {
    for (std::size_t i = 0; i < len; ++i) s[i] = static_cast<char>('0' + rng() % 10);
    return s;
  }
  if (f.Type == 'L' && len > 0) {
    static const char kLetters[] = "TtYyFfNn ?\0";
    s[0] = kLetters[rng() % (sizeof kLetters - 1)];
    return s;
  }
  for (char& c : s) c = static_cast<char>(rng() % 256);
  return s;
}

std::vector<FieldDesc> RandomLayout(std::mt19937& rng) {
  std::vector<FieldDesc> fields;
  const std::size_t count = 1 + rng() % 12;
  std::uint16_t offset = 1;
  for (std::size_t i = 0; i < count; ++i) {
    FieldDesc f;
    f.Name = "F" + std::to_string(i);
    switch (rng() % 8) {
      case 0:
        f.Type = 'C';
        f.Length = static_cast<std::uint8_t>(rng() % 2 ? rng() % 40 : rng() % 256);
        break;
      case 1:
        f.Type = 'D';
        f.Length = static_cast<std::uint8_t>(rng() % 2 ? 8 : rng() % 14);
        break;
      case 2:
        f.Type = 'L';
        f.Length = static_cast<std::uint8_t>(rng() % 3);
        break;
      case 3:
        f.Type = 'M';
        f.Length = static_cast<std::uint8_t>(rng() % 2 ? 10 : rng() % 20);
        break;
      default:
        f.Type = 'N';
        f.Length = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 40 : 1 + rng() % 20);
        f.Decimals = static_cast<std::uint8_t>(rng() % 2 || f.Length < 2 ? 0 : 1 + rng() % (f.Length - 1));
        break;
    }
    f.Offset = offset;
    offset = static_cast<std::uint16_t>(offset + f.Length);
    fields.push_back(f);
  }
  return fields;
}

std::string Describe(const std::vector<FieldDesc>& fields, const std::vector<std::uint8_t>& raw) {
  std::string out;
  for (const FieldDesc& f : fields) {
    out += f.Type;
    out += '(' + std::to_string(f.Length) + ',' + std::to_string(f.Decimals) + ") [";
    for (std::size_t i = 0; i < f.Length; ++i) {
      const unsigned char c = raw[f.Offset + i];
      char buf[8];
      std::snprintf(buf, sizeof buf, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
      out += buf;
    }
    out += "] ";
  }
  return out;
}

void ExpectSameLoad(const std::vector<FieldDesc>& fields, const std::vector<std::uint8_t>& raw,
                    bool century) {
  const std::size_t size = kit_test::PlainUserRecordBytes(fields);
  // Both start from different garbage, so that a byte left unwritten shows.
  std::vector<std::uint8_t> plain(size, 0xA5), fast(size, 0x5A);
  kit_test::PlainLoadRecord(fields, raw.data(), plain.data(), century);
  toolkit::table::internal::ConvertRecord(fields, raw.data(), raw.size(), fast.data(), century);
  ASSERT_EQ(plain, fast) << "century " << century << ": " << Describe(fields, raw);
}

TEST(RecordLoadTest, RandomRecordsLoadAsThePlainLoad) {
  std::mt19937 rng(20261231);
  for (int round = 0; round < 40000; ++round) {
    const std::vector<FieldDesc> fields = RandomLayout(rng);
    std::vector<std::uint8_t> raw(1);
    raw[0] = rng() % 3 == 0 ? '*' : (rng() % 2 ? ' ' : static_cast<std::uint8_t>(rng()));
    for (const FieldDesc& f : fields) {
      const std::string bytes = RandomFieldBytes(f, rng);
      raw.insert(raw.end(), bytes.begin(), bytes.end());
    }
    ExpectSameLoad(fields, raw, round % 2 == 0);
  }
}

TEST(RecordLoadTest, EveryEdgeNumberInEveryWidthLoadsAsThePlainLoad) {
  // Each text, whole or cut, at each place in fields of widths 0 to 24,
  // read as a long and with 1 to 4 decimals; the field alone, or between
  // text fields of digits, points and signs (a number read together with
  // the bytes around it must not take any of theirs).
  const struct {
    std::uint8_t before, after;
  } kPlaces[] = {{0, 0}, {3, 0}, {20, 0}, {0, 17}, {9, 9}};
  for (const auto& place : kPlaces) {
    for (const std::string& text : kNumberTexts) {
      for (std::uint8_t len = 0; len <= 24; ++len) {
        for (std::uint8_t decimals = 0; decimals <= 4; ++decimals) {
          for (std::size_t at = 0; at <= len; ++at) {
            std::vector<FieldDesc> fields;
            std::vector<std::uint8_t> raw(1, ' ');
            auto add = [&](char type, std::uint8_t length, std::uint8_t dec) {
              FieldDesc f;
              f.Type = type;
              f.Length = length;
              f.Decimals = dec;
              f.Offset = static_cast<std::uint16_t>(raw.size());
              fields.push_back(f);
              for (std::size_t i = 0; i < length; ++i) raw.push_back(static_cast<std::uint8_t>("9.-8+7"[i % 6]));
            };
            if (place.before > 0) add('C', place.before, 0);
            add('N', len, decimals);
            if (place.after > 0) add('C', place.after, 0);
            const std::size_t start = fields[place.before > 0 ? 1 : 0].Offset;
            std::fill_n(raw.begin() + static_cast<std::ptrdiff_t>(start), len, ' ');
            for (std::size_t i = 0; i < text.size() && at + i < len; ++i) {
              raw[start + at + i] = static_cast<std::uint8_t>(text[i]);
            }
            ExpectSameLoad(fields, raw, false);
          }
        }
      }
    }
  }
}

// Reals whose value lies next to a tie of the 6-byte real's rounding, with
// 1 to 6 decimals: the quotients whose 13 bits below the kept 40 are within
// 8 units of the halfway point, found by going through the numbers of up to
// 8 digits, each loaded right-aligned in a field of 16 bytes.
TEST(RecordLoadTest, RealsNextToATieLoadAsThePlainLoad) {
  FieldDesc f;
  f.Type = 'N';
  f.Length = 16;
  f.Offset = 1;
  int checked = 0;
  for (std::uint8_t decimals = 1; decimals <= 6; ++decimals) {
    f.Decimals = decimals;
    const double scale = std::pow(10.0, decimals);
    for (std::uint64_t mant = 1; mant < 100000000; mant += 1 + mant / 4096) {
      const double q = static_cast<double>(mant) / scale;
      std::uint64_t b = 0;
      std::memcpy(&b, &q, sizeof b);
      const std::uint64_t low = b & 0x1FFF;
      if (low + 8 < 0x1000 || low > 0x1000 + 8) continue;
      char text[32];
      std::snprintf(text, sizeof text, "%16.*f", decimals, static_cast<double>(mant) / scale);
      std::vector<std::uint8_t> raw(17, ' ');
      std::memcpy(raw.data() + 1, text, 16);
      ExpectSameLoad({f}, raw, false);
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(RecordLoadTest, NumbersKeepTheirValues) {
  // The values themselves, against what the field holds.
  struct Case {
    const char* text;
    std::uint8_t decimals;
    double value;
  } cases[] = {
      {"   12.50", 2, 12.5},   {"  -12.50", 2, -12.5},  {"    -.25", 2, -0.25},
      {"   -0.00", 2, 0.0},    {"     1.5", 1, 1.5},    {"  123456", 0, 123456},
      {" -123456", 0, -123456}, {"    12 ", 0, 12},      {"1 2     ", 0, 0},
  };
  for (const Case& c : cases) {
    FieldDesc f;
    f.Type = 'N';
    f.Length = static_cast<std::uint8_t>(std::strlen(c.text));
    f.Decimals = c.decimals;
    f.Offset = 1;
    std::vector<std::uint8_t> raw(1 + std::size_t{f.Length});
    std::memcpy(raw.data() + 1, c.text, f.Length);
    std::vector<std::uint8_t> user(1 + 6, 0xEE);
    toolkit::table::internal::ConvertRecord({f}, raw.data(), raw.size(), user.data(), false);
    const double got = c.decimals > 0 ? toolkit::table::GetReal(user.data() + 1)
                                      : toolkit::table::GetLong(user.data() + 1);
    EXPECT_EQ(got, c.value) << '"' << c.text << '"';
  }
}

}  // namespace
