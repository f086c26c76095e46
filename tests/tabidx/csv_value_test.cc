// The eight-bytes-at-a-time CSV values of tabidx export against the plain
// byte-by-byte writer: the same bytes for every type, length and content.
#include "tools/tabidx/csv_value.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using tabidx::csv::EmitValue;
using tabidx::csv::EmitValuePlain;
using tabidx::csv::kSlack;
using tabidx::csv::MostBytes;

// Both writers on one field's bytes, the fast one reading from a record
// with garbage after the field and writing into a buffer full of garbage.
void ExpectSame(char type, const std::vector<std::uint8_t>& field, std::uint8_t after) {
  std::vector<std::uint8_t> record(field);
  record.resize(field.size() + kSlack, after);
  std::string plain(MostBytes(field.size()) + 10 + 4, '\0');
  std::string fast(MostBytes(field.size()) + 10 + 4 + kSlack, '\x7f');
  char* pe = EmitValuePlain(plain.data(), type, field.size(), record.data());
  char* fe = EmitValue(fast.data(), type, field.size(), record.data());
  const std::string want(plain.data(), static_cast<std::size_t>(pe - plain.data()));
  const std::string got(fast.data(), static_cast<std::size_t>(fe - fast.data()));
  EXPECT_EQ(got, want) << "type " << type << " field \"" << std::string(field.begin(), field.end()) << "\"";
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(CsvValue, EdgeCasesGiveThePlainBytes) {
  const char* texts[] = {"",          " ",          "        ",       "       x",         "x       ",
                         "1234567",   "12345678",   "123456789",      "   -12.50",        "  1.5e3 ",
                         "Smith, J",  "say \"hi\"", "line\r\nnext",   "\x80\x9a\xe1\xff", "abc\x82  ",
                         "19991231",  "1999123 ",   "2000-1-1",       "  1  2  ",         "/9:0999:",
                         "abcdefghijklmnop   ",     "               ,",                   "\"       "};
  const char types[] = {'C', 'N', 'D', 'L', 'M'};
  for (const char* s : texts) {
    const std::string text(s);
    for (char type : types) {
      for (std::uint8_t after : {std::uint8_t{' '}, std::uint8_t{0}, std::uint8_t{'"'}, std::uint8_t{0xe9}}) {
        ExpectSame(type, Bytes(text), after);
      }
    }
  }
  // NUL bytes, as some programs pad with them.
  for (char type : types) {
    ExpectSame(type, {0, 0, '4', '2', 0, ' ', 0, 0, 0}, 'x');
    ExpectSame(type, {'1', 0, '2'}, 'x');
    ExpectSame(type, {0, 0, 0, 0, 0, 0, 0, 0}, ' ');
  }
}

// Every byte value at every place of a date and of a short text: the
// digit, blank and quote checks of whole words meet each edge ('/' ':'
// beside the digits, 0x7f and 0x80, NUL beside the blank).
TEST(CsvValue, EveryByteAtEveryPlaceGivesThePlainBytes) {
  for (const char* base : {"19991231", "        ", "Ab 7    "}) {
    for (std::size_t at = 0; at < 8; ++at) {
      for (int b = 0; b < 256; ++b) {
        std::vector<std::uint8_t> field = Bytes(base);
        field[at] = static_cast<std::uint8_t>(b);
        for (char type : {'C', 'N', 'D', 'L'}) ExpectSame(type, field, ' ');
      }
    }
  }
}

TEST(CsvValue, RandomFieldsGiveThePlainBytes) {
  std::mt19937 rng(19);
  // Bytes drawn mostly from the ones the writers treat apart.
  const std::uint8_t common[] = {' ', 0, '0', '5', '9', '/', ':', 'a', 'T', ',', '"', '\r', '\n', 0x80, 0xff, '-'};
  const char types[] = {'C', 'N', 'D', 'L'};
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = rng() % 3 == 0 ? 8 : rng() % 40;
    std::vector<std::uint8_t> field(length);
    for (auto& b : field) {
      b = rng() % 2 ? common[rng() % sizeof common] : static_cast<std::uint8_t>(rng());
    }
    // Padding runs on either side, as tables store numbers and names.
    if (length > 0 && rng() % 2) {
      const std::size_t pad = rng() % length;
      for (std::size_t i = 0; i < pad; ++i) field[rng() % 2 ? i : length - 1 - i] = rng() % 3 ? ' ' : 0;
    }
    for (char type : types) ExpectSame(type, field, static_cast<std::uint8_t>(rng()));
  }
}

}  // namespace
