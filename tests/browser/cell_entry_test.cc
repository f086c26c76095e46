// A BROWSE cell and a READ field are edited by one line editor: the same
// keys on the same value store the same result, in every type a cell has,
// and neither ever stores a date that fails the date check.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

#include "browser/cell_entry.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/shared_state.h"

namespace {

namespace console = platform::console;
namespace keyboard = platform::keyboard;
namespace entry = toolkit::entry;
using browser::entry::Kind;

std::string Ext(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }
std::string Ctrl(char letter) { return std::string(1, static_cast<char>(keyboard::Ctrl(letter))); }
const std::string kEnter = "\r", kBs = "\b";
const std::string kRight = Ext(keyboard::scan::kRight), kEndKey = Ext(keyboard::scan::kEnd),
                  kDel = Ext(keyboard::scan::kDel), kIns = Ext(keyboard::scan::kIns),
                  kHome = Ext(keyboard::scan::kHome);

struct Case {
  const char* what;
  Kind kind;
  int width, decimals;
  bool century;
  std::string text;  // strings and dates
  double number;     // numbers, booleans (non-zero: true)
  std::string keys;
  std::string stored_text;  // what both store
  double stored_number;
};

const Case kCases[] = {
    {"a date typed over", Kind::kDate, 8, 0, false, "05/22/87", 0, "052788", "05/27/88", 0},
    {"a blank inside the year is refused, ^U brings the value back", Kind::kDate, 8, 0, false, "05/22/87", 0,
     kEndKey + kBs + kBs + "7" + kEnter + Ctrl('U') + kEnter, "05/22/87", 0},
    {"an impossible date left with ^Q is not stored", Kind::kDate, 8, 0, false, "01/01/80", 0,
     "0230" + Ctrl('Q'), "01/01/80", 0},
    {"a valid date left with ^Q is stored", Kind::kDate, 8, 0, false, "01/01/80", 0, "1224" + Ctrl('Q'),
     "12/24/80", 0},
    {"four-digit years as typed", Kind::kDate, 10, 0, true, "04/06/1993", 0, "0407" + kEnter, "04/07/1993", 0},
    {"three digits of a four-digit year refused", Kind::kDate, 10, 0, true, "04/06/1993", 0,
     kEndKey + kBs + kEnter + "04061987", "04/06/1987", 0},
    {"02/29 of 1900 refused, of 2000 taken", Kind::kDate, 10, 0, true, "01/01/1980", 0,
     "02291900" + kHome + "02292000", "02/29/2000", 0},
    {"a real typed with its point", Kind::kReal, 8, 2, false, "", 1.5, "12.5" + kEnter, "", 12.5},
    {"a real's second sign is passed over", Kind::kReal, 8, 2, false, "", 1.5, "-1-2" + kEnter, "", -12},
    {"a long typed over its digits", Kind::kLong, 5, 0, false, "", 42, "7" + kEnter, "", 7},
    {"a long refuses letters", Kind::kLong, 5, 0, false, "", 42, "1x2" + kEnter, "", 12},
    {"a string: Del, insert, ^Y", Kind::kString, 6, 0, false, "abcdef", 0,
     kDel + kRight + kIns + "X" + kIns + kRight + Ctrl('Y') + kEnter, "bXc   ", 0},
    {"a string: ^T deletes a word, End", Kind::kString, 7, 0, false, "abc def", 0,
     Ctrl('T') + kEndKey + "x" + kEnter, " defx  ", 0},
    {"a logical takes its characters", Kind::kBoolean, 1, 0, false, "", 0, "xt", "", 1},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class CellAndRead : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    console::Start(console::Backend::kHeadless, nullptr);
    keyboard::UseScript("");
    toolkit::StartSharedState();
    entry::StartEntry();
  }
  void TearDown() override {
    keyboard::UseNone();
    console::Stop();
  }
};

TEST_P(CellAndRead, StoreTheSame) {
  const Case& c = GetParam();
  toolkit::shared.CenturyOn = c.century;

  // READ, one GET of the type the cell edits.
  entry::settings.InsertMode = false;
  keyboard::UseScript(c.keys);
  std::string text = c.text;
  double real = c.number;
  std::int32_t whole = static_cast<std::int32_t>(c.number);
  bool flag = c.number != 0;
  switch (c.kind) {
    case Kind::kDate: entry::GET(1, 1, "", &text, entry::kDate); break;
    case Kind::kString: entry::GET(1, 1, "", entry::Variable(&text, static_cast<std::uint8_t>(c.width)), entry::kString, c.width); break;
    case Kind::kReal: entry::GET(1, 1, "", &real, entry::kReal, c.width, c.decimals); break;
    case Kind::kLong: entry::GET(1, 1, "", &whole, entry::kLongInt, c.width); break;
    case Kind::kBoolean: entry::GET(1, 1, "", &flag, entry::kBoolean); break;
  }
  entry::READ();

  // The cell, on the same keys.
  entry::settings.InsertMode = false;
  keyboard::UseScript(c.keys);
  browser::entry::Field field;
  field.row = 3;
  field.kind = c.kind;
  field.width = c.width;
  field.decimals = c.decimals;
  browser::entry::Value value;
  value.text = c.text;
  value.real = c.number;
  value.number = static_cast<std::int32_t>(c.number);
  value.boolean = c.number != 0;
  browser::entry::Read(field, value);

  switch (c.kind) {
    case Kind::kDate: case Kind::kString:
      EXPECT_EQ(text, c.stored_text) << "READ";
      EXPECT_EQ(value.text, c.stored_text) << "cell";
      break;
    case Kind::kReal:
      EXPECT_EQ(real, c.stored_number) << "READ";
      EXPECT_EQ(value.real, c.stored_number) << "cell";
      break;
    case Kind::kLong:
      EXPECT_EQ(whole, c.stored_number) << "READ";
      EXPECT_EQ(value.number, c.stored_number) << "cell";
      break;
    case Kind::kBoolean:
      EXPECT_EQ(flag, c.stored_number != 0) << "READ";
      EXPECT_EQ(value.boolean, c.stored_number != 0) << "cell";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CellAndRead, ::testing::ValuesIn(kCases), [](const auto& param_info) {
  std::string n;
  for (char ch : std::string(param_info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

}  // namespace
