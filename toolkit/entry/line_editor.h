// The line editor of the data-entry unit: one field's edit buffer under its
// type and picture, the moves and edits its keys make, the map of extended
// keys to the editor's codes and the check a value must pass before it is
// stored. READ drives it for every GET field; BROWSE drives it for a cell
// and for its one-line prompts, with the ends and the sideways scrolling of
// a cell. Every rule of editing a line lives here once.
//
// Positions count from 0 along the buffer. A picture position that holds no
// template character is a literal: it shows the picture's character and the
// cursor passes over it.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/entry/entry.h"

namespace toolkit::entry::line {

// What is edited: the field's type (FieldType), its width and decimals,
// its picture and the picture's function letter.
struct Shape {
  std::uint8_t type = kString;
  int width = 1;
  int decimals = 0;
  std::string picture;      // empty: none
  int function = -1;        // the function letter, -1: none
  bool clear_first = false; // the first typed character clears the buffer
  // Code page 437 characters from 128 up are text even while control
  // characters are refused (a cell of a table); READ refuses them then.
  bool high_chars = false;
};

// The buffer being edited: `width` characters, the cursor, and whether a
// character was typed or the text changed.
struct Buffer {
  std::string buf;
  int pos = 0;
  bool typed = false;
  bool edited = false;
};

// The type's own width and picture: dates (by CenturyOn), times, reals
// (decimals limited to width - 2), booleans and characters one wide.
void SetBuiltInPicture(Shape& s);

bool IsTemplate(char c);
bool IsLiteral(const Shape& s, int i);
// The picture's literals into their positions.
void PlaceLiterals(const Shape& s, std::string& buf);

int FirstPos(const Shape& s);        // the first editable position (0 when none)
int NextPos(const Shape& s, int p);  // s.width: past the end
int PrevPos(const Shape& s, int p);  // -1: before the start
int LastPos(const Shape& s);
int SegmentEnd(const Shape& s, int p);  // the end of the run of editable positions at p

void DeleteAt(const Shape& s, Buffer& b, int p);  // the run closes up, a blank at its end
void Backspace(const Shape& s, Buffer& b);        // ^H
void DeleteWord(const Shape& s, Buffer& b);       // ^T: the blanks, or the word, at the cursor
void ClearToEnd(const Shape& s, Buffer& b);       // ^Y
void ToEnd(const Shape& s, Buffer& b);            // End: after the last non-blank character

// A typed character: refused (the caller sounds the bell), passed over (a
// real's second sign), typed with the cursor on the next position, or typed
// into the last position (the cursor stays; the field is left unless the
// caller confirms).
enum class Typed : std::uint8_t { kRefused, kIgnored, kTyped, kFilled };
Typed Type(const Shape& s, Buffer& b, char c);

// Enter after typing in a numeric field: the number typed so far, right-
// aligned (a real with its decimals).
void AlignNumber(const Shape& s, Buffer& b);

// An extended key's scan code as the editor's code (entry.h, Keys).
KeyCode MapScan(std::uint8_t scan);

// The check of a value before it is stored: dates the date check, times the
// time check (blanks become '0'); other types pass. `bell`: whether a
// refusal sounds the bell.
bool Valid(const Shape& s, std::string& buf, bool* bell);

}  // namespace toolkit::entry::line
