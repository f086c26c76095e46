// One-field entry for BROWSE's cells and prompts: a field with a prompt at a
// screen position, edited by the data-entry unit's line editor (its buffer,
// cursor and editing keys, overwrite or insert as the data-entry settings
// say, its checks: an invalid date is never stored), then stored back into
// its value. Only the field types BROWSE uses are here: boolean,
// date string, real, string and long integer.
//
// Unlike READ, which runs a field on along the screen, this field keeps to
// the columns it is given: a value wider than them scrolls sideways under
// the cursor, so that nothing is drawn outside BROWSE's window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"

namespace browser::entry {

enum class Kind : std::uint8_t { kBoolean = 0, kDate = 3, kReal = 5, kString = 6, kLong = 10 };

struct Value {
  std::string text;      // kString, kDate
  bool boolean = false;  // kBoolean
  std::int32_t number = 0;  // kLong
  double real = 0;          // kReal
};

struct Field {
  int row = 0, col = 0;   // 0-based screen position of the prompt
  int right = 79;         // last screen column the field may use
  std::string prompt;
  Kind kind = Kind::kString;
  int width = 1;          // kString, kLong, kReal; dates and booleans have their own
  int decimals = 0;       // kReal
  bool start_at_end = false;  // the cursor starts after the last non-blank
  std::uint8_t normal = 0x07;   // prompt, and the value once left
  std::uint8_t enhanced = 0x70; // the value while edited
};

// Keys as the edit hands them on: the control codes of its commands
// (an extended key as the control key it maps to: Up ^E, Down ^X, ...).
constexpr std::uint8_t kCtrlD = platform::keyboard::Ctrl('D'), kCtrlE = platform::keyboard::Ctrl('E'),
                       kEnter = platform::keyboard::kEnter, kCtrlQ = platform::keyboard::Ctrl('Q'),
                       kCtrlS = platform::keyboard::Ctrl('S'), kCtrlU = platform::keyboard::Ctrl('U'),
                       kCtrlW = platform::keyboard::Ctrl('W'), kCtrlX = platform::keyboard::Ctrl('X');

struct Result {
  std::uint8_t last_key = 0;
  bool changed = false;  // the edit buffer differs from the value it started with
};

// Edits `value` in `field` until the field is left or the edit ended; the
// value is stored back only when the buffer was changed.
Result Read(const Field& field, Value& value);


}  // namespace browser::entry
