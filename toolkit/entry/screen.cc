// The data-entry unit's screen services, settings with side effects,
// conversions and halt screen.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/entry_internal.h"
#include "toolkit/table/table.h"

namespace toolkit::entry {

namespace console = platform::console;
namespace keyboard = platform::keyboard;

// Turns row and column positions into one cell offset, counted from 0 at the top left, and reads
// or writes the console's cells through it. Some routines take positions through Linear, which
// follows the current window and the ZeroBased setting; the Fast, Save and Restore ones use
// AbsoluteLinear, which heeds neither. Both paths end in PutAt and GetAt, where offsets outside
// the screen are caught. The shared settings object carries colours, insert mode and bell count
// from one call to later ones. The rest reads typed numbers leniently and formats numbers as text.
EntrySettings settings;
ProcVariables proc;
ReadResult last_read;

namespace internal {

// The two conventions differ in order as well as base: normally p1 is the 1-based column and p2
// the row, but with ZeroBased p1 is the 0-based row and p2 the column. In a window starting at 1,
// 1, column 6 of row 3 and zero-based row 2, column 5 both give 2 * 80 + 5 = 165.
int Linear(int p1, int p2) {
  int x = p1, y = p2;
  if (settings.ZeroBased) {
    x = p2 + 1;
    y = p1 + 1;
  }
  const console::WindowRect w = console::CurrentWindow();
  return (w.y1 - 1 + y - 1) * console::kColumns + (w.x1 - 1 + x - 1);
}

int AbsoluteLinear(int row, int column) { return (row - 1) * console::kColumns + (column - 1); }

bool OnScreen(int offset) { return offset >= 0 && offset < kScreenCells; }

void PutAt(int offset, console::Cell cell) {
  // A negative offset must not reach the arithmetic below: -1 % 80 is -1 in C++, which would come
  // out as column 0 of row 1.
  if (!OnScreen(offset)) return;
  console::PutCell(offset % console::kColumns + 1, offset / console::kColumns + 1, cell);
}

console::Cell GetAt(int offset) {
  if (!OnScreen(offset)) return console::Cell{};
  return console::GetCell(offset % console::kColumns + 1, offset / console::kColumns + 1);
}

// Offsets simply run on, so text passing the right edge continues in the first column of the next
// row, and PutAt drops what passes the last cell.
void WriteLinear(int offset, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    PutAt(offset + static_cast<int>(i), {static_cast<std::uint8_t>(text[i]), attr});
  }
}

void CursorAt(int offset) {
  // Text ending in the bottom right cell leaves an offset of kScreenCells, one past the end;
  // clamping keeps the cursor on the last cell.
  offset = std::clamp(offset, 0, kScreenCells - 1);
  console::PlaceCursor(offset % console::kColumns + 1, offset / console::kColumns + 1);
}

}  // namespace internal

using namespace internal;

// ---- Settings with side effects ---------------------------------------------

void SetDelimiters(std::string_view left, std::string_view right) {
  // The substr of an empty text is empty, so an empty argument leaves that side without a
  // delimiter.
  settings.LeftDelimiter = std::string(left.substr(0, 1));
  settings.RightDelimiter = std::string(right.substr(0, 1));
}

void SetZeroBased(std::uint8_t flag) {
  const bool zero = flag == 1;
  // The message row follows the convention only when it really changes.
  if (zero != settings.ZeroBased) {
    if (zero) {
      // Row 25 becomes 24 and returns to 25 when the mode is switched off. Row 0 cannot go lower
      // and stays.
      if (settings.MessageRow > 0) --settings.MessageRow;
    } else {
      ++settings.MessageRow;
    }
  }
  // Stored after the comparison, which needs the old value to tell a real change from a repeated
  // call.
  settings.ZeroBased = zero;
}

namespace {
// The background fills the high four bits and the foreground the low four: Attr(7, 1) is 17h.
// Higher bits are cut off, so colour 16 becomes 0.
std::uint8_t Attr(int fg, int bg) { return static_cast<std::uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F)); }
}  // namespace

void SetColours(int fg, int bg, int enhanced_fg, int enhanced_bg) {
  settings.NormalAttr = Attr(fg, bg);
  settings.EnhancedAttr = Attr(enhanced_fg, enhanced_bg);
  console::SetTextAttr(settings.NormalAttr);
}

void GetColours(int& fg, int& bg, int& enhanced_fg, int& enhanced_bg) {
  fg = settings.NormalAttr & 0x0F;
  bg = settings.NormalAttr >> 4;
  enhanced_fg = settings.EnhancedAttr & 0x0F;
  enhanced_bg = settings.EnhancedAttr >> 4;
}

void ColourArea(int p1, int p2, int count, int fg, int bg) {
  const int start = Linear(p1, p2);
  // The second bound ends the loop after one screenful, however large the count is.
  for (int i = 0; i < count && i < kScreenCells; ++i) {
    console::Cell c = GetAt(start + i);
    c.attr = Attr(fg, bg);
    PutAt(start + i, c);
  }
}

void CursorOn() {
  console::SetCursorShape(settings.InsertMode ? console::CursorShape::kBlock
                                              : console::CursorShape::kNormal);
}

// ---- Screen services ------------------------------------------------------------

void WriteAt(int p1, int p2, std::string_view text) {
  // A row above the screen is taken as its first row.
  if (settings.ZeroBased) {
    p1 = std::max(p1, 0);
  } else {
    p2 = std::max(p2, 1);
  }
  const int start = Linear(p1, p2);
  WriteLinear(start, text, settings.NormalAttr);
  CursorAt(start + static_cast<int>(text.size()));
}

void ClearToEol(int p1, int p2) {
  const int start = Linear(p1, p2);
  if (!OnScreen(start)) return;
  // The offset of the next row's first cell: a start of 165 lies in the third row, so cells 165 to
  // 239 are cleared.
  const int row_end = (start / console::kColumns + 1) * console::kColumns;
  for (int i = start; i < row_end; ++i) PutAt(i, {' ', settings.NormalAttr});
  CursorAt(start);
}

KeyCode WaitKey(std::string_view prompt) {
  console::Write(prompt);
  // Escape is the answer when no key is waiting and none can come, so the call returns instead of
  // waiting for input that will not arrive.
  KeyCode key = 27;
  if (keyboard::KeyPressed() || keyboard::KeysCanCome()) {
    key = keyboard::ReadKey();
    // A first value of 0 announces an extended key whose code follows; both reads together make
    // one key.
    if (key == 0) key = ExtendedKey(keyboard::ReadKey());
  }
  // Keys typed ahead are dropped here, so they cannot answer a later prompt.
  keyboard::DiscardKeys();
  return key;
}

void Bell() {
  for (int i = 0; i < settings.BellCount && i < 255; ++i) console::Bell();
}

void FastWrite(std::string_view text, int row, int column, std::uint8_t attr) {
  WriteLinear(AbsoluteLinear(row, column), text, attr);
}

void FastWriteChars(std::string_view text, int row, int column) {
  const int start = AbsoluteLinear(row, column);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int at = start + static_cast<int>(i);
    // The cell is read first so that its attribute survives and just the character changes;
    // FastAttr does the reverse.
    console::Cell c = GetAt(at);
    c.ch = static_cast<std::uint8_t>(text[i]);
    PutAt(at, c);
  }
}

void FastAttr(int count, int row, int column, std::uint8_t attr) {
  const int start = AbsoluteLinear(row, column);
  for (int i = 0; i < count && i < kScreenCells; ++i) {
    console::Cell c = GetAt(start + i);
    c.attr = attr;
    PutAt(start + i, c);
  }
}

void SaveScreenWords(int row, int column, std::span<console::Cell> target) {
  const int start = AbsoluteLinear(row, column);
  // The span's size sets the count. Places off the screen receive GetAt's default cell, so the
  // whole target is filled, and restoring at the same position skips them again.
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = GetAt(start + static_cast<int>(i));
}

void RestoreScreenWords(std::span<const console::Cell> source, int row, int column) {
  const int start = AbsoluteLinear(row, column);
  for (std::size_t i = 0; i < source.size() && i < static_cast<std::size_t>(kScreenCells); ++i) {
    PutAt(start + static_cast<int>(i), source[i]);
  }
}

void ShowHalt(int code, std::string_view detail) {
  // With HaltOnError off nothing is shown and control returns, so a caller must be able to go on
  // after this call.
  if (!toolkit::shared.HaltOnError) return;
  table::WriteHaltScreen(
      code, code == 220 ? std::string_view("Invalid Parameter") : table::ErrorMessage(code), detail);
  platform::Halt(code);
}

// ---- Conversions ------------------------------------------------------------------

namespace {

// The number part of a text as the readers take it: leading blanks and one
// '+' dropped, commas removed, cut at the first blank and before the first
// character that is not a digit, '-' (or, for reals, '.').
std::string NumberText(std::string_view s, bool real) {
  // For example, "  + 1,234 kg" gives "1234": blanks are skipped on both sides of the plus sign,
  // and the blank before the unit ends the number.
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && s[i] == '+') ++i;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string out;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ',') continue;
    if (c == ' ') break;
    if ((c >= '0' && c <= '9') || c == '-' || (real && c == '.')) {
      out.push_back(c);
    } else {
      break;
    }
  }
  return out;
}

// The value of an optional '-' followed by digits, saturated at the int64
// ends; what follows the digits is not read.
std::int64_t LeadingInteger(const std::string& t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  std::int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    // Once v has reached 10^15 further digits are ignored, so v stays below 10^16 and cannot
    // overflow. It is then still far outside the 32-bit range, so the callers' clamps give the
    // right end.
    if (v < 1'000'000'000'000'000LL) v = v * 10 + (t[i] - '0');
  }
  return negative ? -v : v;
}

}  // namespace

std::int16_t StrToInt(std::string_view s) {
  // Clamping comes before the narrowing cast, so "40000" gives 32767 instead of wrapping negative.
  // Text without a number gives 0, and "12.7" gives 12.
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(LeadingInteger(NumberText(s, false)), -32768, 32767));
}

std::int32_t StrToLong(std::string_view s) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(LeadingInteger(NumberText(s, false)), INT32_MIN, INT32_MAX));
}

double StrToReal(std::string_view s) {
  const std::string t = NumberText(s, true);
  // '-'? digits ('.' digits)? ; a leading '.' reads as "0.".
  std::string clean;
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') clean.push_back(t[i++]);
  bool digits = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    clean.push_back(t[i]);
    digits = true;
  }
  if (i < t.size() && t[i] == '.') {
    // So "-.5" is handed on as "-0.5". A second point or a later minus sign ends the number:
    // "1.2.3" reads as 1.2.
    if (!digits) clean.push_back('0');
    clean.push_back('.');
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) clean.push_back(t[i]);
    digits = true;
  }
  if (!digits) return 0.0;
  const double v = std::strtod(clean.c_str(), nullptr);
  // A digit string too long for a double makes strtod return infinity, which is turned into 0
  // here.
  return std::isfinite(v) ? v : 0.0;
}

std::string LongToStr(std::int64_t value, int width) {
  std::string s = std::to_string(value);
  width = std::clamp(width, 0, 255);
  // Padding goes on the left and nothing is ever cut: 42 in width 5 gets three blanks, while 1234
  // in width 2 stays whole.
  if (s.size() < static_cast<std::size_t>(width)) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string RealToStr(double value, int width, int decimals) {
  width = std::clamp(width, 0, 255);
  decimals = std::clamp(decimals, 0, 30);
  if (!std::isfinite(value)) value = 0.0;
  // The longest result is a sign, 309 digits, a point and 30 decimals, 341 characters, so the
  // clamped arguments cannot overrun the buffer.
  char text[400];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  return text;
}

std::string LTrim(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

std::string Spaces(int count) { return StringOfChar(' ', count); }

std::string StringOfChar(char c, int count) {
  if (count < 1) return {};
  // Longer requests are cut to 255 characters, which also bounds Spaces.
  return std::string(static_cast<std::size_t>(std::min(count, 255)), c);
}

bool FileExists(std::string_view name) {
  platform::File f;
  // The test is whether the file opens for reading, so one that exists but cannot be read counts
  // as missing.
  return f.Open(name, platform::OpenMode::kRead) == 0;
}

}  // namespace toolkit::entry
