// Field conversions: the 48-bit real, numeric text both ways, dates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "toolkit/table/dbf_format.h"
#include "toolkit/table/user_record.h"

namespace {

using namespace toolkit::table;

const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(Real48, KnownEncodings) {
  struct Case {
    double v;
    std::uint8_t bytes[6];
  } cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {2.0, {0x82, 0, 0, 0, 0, 0}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {1.5, {0x81, 0, 0, 0, 0, 0x40}},
      {12.5, {0x84, 0, 0, 0, 0, 0x48}},
      {-10.0, {0x84, 0, 0, 0, 0, 0xA0}},
  };
  for (const Case& c : cases) {
    std::uint8_t out[6];
    std::memset(out, 0x55, sizeof out);
    ASSERT_TRUE(EncodeReal48(c.v, out)) << c.v;
    EXPECT_EQ(0, std::memcmp(out, c.bytes, 6)) << c.v;
    EXPECT_EQ(DecodeReal48(c.bytes), c.v);
  }
}

TEST(Real48, RoundTripsAndRounding) {
  // Values with at most 40 significant bits come back exactly.
  for (double v : {3.0, 0.125, 1234567.25, -98765.5, 549755813887.0, 1e-30, 1.5e38}) {
    std::uint8_t out[6];
    ASSERT_TRUE(EncodeReal48(v, out));
    const double back = DecodeReal48(out);
    EXPECT_NEAR(back, v, std::fabs(v) * std::ldexp(1.0, -39)) << v;
  }
  // 0.1 is rounded to 40 significant bits, nearest.
  std::uint8_t out[6];
  ASSERT_TRUE(EncodeReal48(0.1, out));
  EXPECT_LE(std::fabs(DecodeReal48(out) - 0.1), std::ldexp(0.1, -40));
  // 1 + 2^-40 is a tie between 1 and 1 + 2^-39: to even gives 1.
  ASSERT_TRUE(EncodeReal48(1.0 + std::ldexp(1.0, -40), out));
  EXPECT_EQ(DecodeReal48(out), 1.0);
  // Carry out of the fraction raises the exponent.
  ASSERT_TRUE(EncodeReal48(2.0 - std::ldexp(1.0, -45), out));
  EXPECT_EQ(DecodeReal48(out), 2.0);
}

TEST(Real48, OutOfRange) {
  std::uint8_t out[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(EncodeReal48(1e39, out));
  EXPECT_FALSE(EncodeReal48(std::nan(""), out));
  EXPECT_EQ(out[0], 9);  // untouched
  EXPECT_EQ(Real48Max(), std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
  EXPECT_TRUE(EncodeReal48(Real48Max(), out));
  EXPECT_EQ(DecodeReal48(out), Real48Max());
  const std::uint8_t largest[6] = {255, 255, 255, 255, 255, 0x7F};
  EXPECT_EQ(std::memcmp(out, largest, 6), 0);
  EXPECT_TRUE(EncodeReal48(1e-40, out));  // too small: zero
  EXPECT_EQ(out[0], 0);
}

TEST(NumericText, ReadsAsTheFieldSays) {
  struct Case {
    std::string text;
    double real;
    std::int32_t whole;
  } cases[] = {
      {"   12.50", 12.5, 0},
      // Blanks and NUL bytes around the number are padding.
      {"12.50   ", 12.5, 0},    // left-aligned
      {"      12", 12, 12},
      {std::string("12\0\0\0\0\0\0\0", 9), 12, 12},
      {std::string("\0\0 -3.25\0 ", 10), -3.25, 0},
      {std::string(" 7 \0", 4), 7, 7},
      {"        ", 0, 0},       // all blank
      {std::string(8, '\0'), 0, 0},
      {std::string(" \0 \0", 4), 0, 0},
      {"1 2", 0, 0},            // a blank inside is not padding
      {std::string("1\0" "2", 3), 0, 0},
      {"     -42", -42, -42},
      {"  +7", 7, 7},
      {"1e3", 1000, 0},
      {"  1.2.3", 0, 0},
      {" 12a", 0, 0},
      {"-", 0, 0},
      {"2147483647", 2147483647.0, 2147483647},
      {"-2147483648", -2147483648.0, -2147483647 - 1},
      {"2147483648", 2147483648.0, 0},  // beyond 32 bits
      {"0.125", 0.125, 0},
      {"1" + std::string(40, '0'), 0, 0},  // beyond the 48-bit real
      // Past the exact shortcut: exponents and more than 15 digits.
      {"1.5E2", 150, 0},
      {" -2.5e-3", -0.0025, 0},
      {"12345678901234567.5", 12345678901234568.0, 0},
      {"0.1000000000000000055511151231257827", 0.1, 0},
      {"1e400", 0, 0},     // beyond a double
      {"1e-400", 0, 0},    // below the smallest double
      {"4e-320", 4e-320, 0},  // subnormal: kept
      {"1e", 0, 0},
      {"1e+", 0, 0},
      {"1e3 ", 1000, 0},   // padding after an exponent too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbf::ParseReal(Bytes(c.text), c.text.size()), c.real) << "[" << c.text << "]";
    EXPECT_EQ(dbf::ParseLong(Bytes(c.text), c.text.size()), c.whole) << "[" << c.text << "]";
  }
}

TEST(NumericText, WrittenRightAlignedAndCut) {
  struct Case {
    double v;
    int len, dec;
    std::string stored;
  } cases[] = {
      {12.5, 8, 2, "   12.50"},
      {-3.14159, 7, 3, " -3.142"},
      {0.005, 5, 2, " 0.01"},  // 0.005 is just above in binary
      {123456.0, 5, 1, "12345"},  // wider than the field: cut on the right
      {0.0, 4, 1, " 0.0"},
  };
  for (const Case& c : cases) {
    std::string out(static_cast<std::size_t>(c.len), '?');
    dbf::FormatReal(c.v, static_cast<std::uint8_t>(c.dec),
                    reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    EXPECT_EQ(out, c.stored) << c.v;
  }
  struct LongCase {
    std::int32_t v;
    int len;
    std::string stored;
  } longs[] = {{42, 6, "    42"}, {12345, 3, "123"}, {-7, 2, "-7"}, {0, 1, "0"}};
  for (const LongCase& c : longs) {
    std::string out(static_cast<std::size_t>(c.len), '?');
    dbf::FormatLong(c.v, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    EXPECT_EQ(out, c.stored) << c.v;
  }
}

TEST(DateText, LoadAndStore) {
  EXPECT_EQ(dbf::LoadDate(Bytes("19991231"), 8, false), "12/31/99");
  EXPECT_EQ(dbf::LoadDate(Bytes("19991231"), 8, true), "12/31/1999");
  EXPECT_EQ(dbf::LoadDate(Bytes("        "), 8, false), "  /  /  ");
  EXPECT_EQ(dbf::LoadDate(Bytes("        "), 8, true), "  /  /    ");
  EXPECT_EQ(dbf::LoadDate(Bytes("2024"), 4, true), "  /  /2024");  // short field: blanks

  struct Case {
    std::string text;
    bool century;
    std::string stored;
  } cases[] = {
      {"12/31/99", false, "20991231"},
      {"12/31/1999", true, "19991231"},
      {"12/31/1999", false, "20191231"},  // taken as MM/DD/YY
      {"", false, "        "},
      {"        ", true, "        "},
      {"  /  /  ", false, "        "},
      {"          ", true, "        "},
      {"  /  /    ", true, "        "},
      {"1/2", false, "20  1/  "},  // neither form: blank-padded, no overrun
  };
  for (const Case& c : cases) {
    std::string out(8, '?');
    dbf::StoreDate(c.text, c.century, "20", reinterpret_cast<std::uint8_t*>(out.data()), 8);
    EXPECT_EQ(out, c.stored) << "[" << c.text << "]";
  }
}

TEST(UserRecordSlots, TextsLongsAndBooleans) {
  std::uint8_t slot[12];
  std::memset(slot, 0xEE, sizeof slot);
  PutText(slot, 10, "abc");
  EXPECT_EQ(slot[0], 3);
  EXPECT_EQ(GetText(slot, 10), "abc");
  EXPECT_EQ(slot[4], 0);   // rest of the slot zeroed
  EXPECT_EQ(slot[11], 0xEE);  // nothing past the slot
  PutText(slot, 4, "abcdefgh");
  EXPECT_EQ(GetText(slot, 4), "abcd");
  slot[0] = 200;  // a damaged length byte
  EXPECT_EQ(GetText(slot, 4).size(), 4u);
  PutLong(slot, -2);
  EXPECT_EQ(slot[0], 0xFE);
  EXPECT_EQ(slot[3], 0xFF);
  EXPECT_EQ(GetLong(slot), -2);
  PutBool(slot, true);
  EXPECT_TRUE(GetBool(slot));
}

}  // namespace
