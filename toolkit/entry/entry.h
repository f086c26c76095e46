// The data-entry unit: fields placed on the screen with GET and edited in
// one run with READ, under pictures, with validation and function-key
// procedures; and the unit's screen services (writing at a position,
// clearing to the line's end, waiting for a key, colours, the bell and the
// direct cell writes of the FastWrite family).
//
// Everything drawn goes into the console's 80 x 25 cell model through one
// clipped path: positions are counted along the screen (a text running past
// column 80 goes on at column 1 of the next row) and cells past row 25 are
// not written.
//
// Positions. With ZeroBased off (the start-up value) a position is
// (P1, P2) = (column, row) counted from 1; with it on, (P1, P2) = (row,
// column) counted from 0. Both are relative to the console's text window.
//
// Keys. READ works on key codes of 16 bits so that typed characters and
// extended keys never share a code:
//   0..255         a typed character (code page 437) or control key (^A = 1);
//   0x100 + scan   an extended key as it arrives, before the editor maps it;
//   0x200 + code   the editor's own codes for the keys it maps: End (240),
//                  PgDn (241), F1..F10 (128..137), Shift-F1..F10 (138..147),
//                  Ctrl-F1..F10 (148..157), Alt-F1..F10 (158..167).
// The other extended keys map to control keys: Home ^A, Up ^E, PgUp ^R,
// Left ^S, Right ^D, Down ^X, Ins ^V, Del ^G, Ctrl-Right ^B, Ctrl-End ^W;
// any other extended key to ^Z (nothing).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "toolkit/table/shared_state.h"

namespace toolkit::entry {

using toolkit::RTrim;

// ---- Field types ---------------------------------------------------------

enum FieldType : std::uint8_t {
  kBoolean = 0,   // bool
  kByte = 1,      // std::uint8_t, 0..255
  kCharacter = 2, // char (one code page 437 byte)
  kDate = 3,      // std::string "MM/DD/YY", or "MM/DD/YYYY" with CenturyOn
  kTime = 4,      // std::string "HH:MM:SS"
  kReal = 5,      // double (the 6-byte real of the user record)
  kString = 6,    // std::string
  kWord = 7,      // std::uint16_t
  kInteger = 8,   // std::int16_t
  kShortInt = 9,  // std::int8_t
  kLongInt = 10,  // std::int32_t
};

// The program's variable a field edits. Built implicitly from a pointer to
// one of the types above; a text can say how many characters it may hold
// (at most 255, the longest text of the system).
struct Variable {
  enum class Kind : std::uint8_t { kNone, kBool, kByte, kChar, kText, kReal, kWord, kInt, kShort, kLong };
  Kind kind = Kind::kNone;
  void* address = nullptr;
  std::uint8_t capacity = 255;  // texts only

  Variable() = default;
  Variable(bool* v) : kind(Kind::kBool), address(v) {}
  Variable(std::uint8_t* v) : kind(Kind::kByte), address(v) {}
  Variable(char* v) : kind(Kind::kChar), address(v) {}
  Variable(std::string* v, std::uint8_t cap = 255) : kind(Kind::kText), address(v), capacity(cap) {}
  Variable(double* v) : kind(Kind::kReal), address(v) {}
  Variable(std::uint16_t* v) : kind(Kind::kWord), address(v) {}
  Variable(std::int16_t* v) : kind(Kind::kInt), address(v) {}
  Variable(std::int8_t* v) : kind(Kind::kShort), address(v) {}
  Variable(std::int32_t* v) : kind(Kind::kLong), address(v) {}
};

// ---- Keys ------------------------------------------------------------------

using KeyCode = std::uint16_t;

constexpr KeyCode ExtendedKey(std::uint8_t scan) { return static_cast<KeyCode>(0x100 + scan); }
constexpr KeyCode EditorCode(std::uint8_t code) { return static_cast<KeyCode>(0x200 + code); }
constexpr KeyCode kEndKey = EditorCode(240);
constexpr KeyCode kPgDnKey = EditorCode(241);
// Function key n (1..10) of a shift group: 0 plain, 1 Shift, 2 Ctrl, 3 Alt.
constexpr KeyCode FunctionKey(int n, int group = 0) {
  return EditorCode(static_cast<std::uint8_t>(128 + group * 10 + n - 1));
}
constexpr std::size_t kKeyCodes = 0x300;

// ---- Procedures -----------------------------------------------------------

using Procedure = std::function<void()>;

// ---- Settings ---------------------------------------------------------------

struct EntrySettings {
  bool ZeroBased = false;
  std::uint8_t NormalAttr = 0x07;     // background * 16 + foreground
  std::uint8_t EnhancedAttr = 0x70;
  std::uint8_t HighlightAttr = 0;     // 0: none; else the field being edited shows it
  std::string LeftDelimiter;          // at most one character
  std::string RightDelimiter;
  bool InsertMode = false;            // insert (true) or overwrite
  bool ConfirmMode = false;           // a filled field is not left by itself
  bool ConfinedMode = false;          // cursor keys stay inside the field
  bool RejectControlChars = true;     // typed bytes below 32 or from 127 up are refused
  bool RangeMessageOn = true;
  bool BlankDelimitersAfterRead = true;
  bool EscapeAllowed = false;         // Esc ends READ with exit code 2
  char TrueChar = 'Y';
  char FalseChar = 'N';
  char CustomTemplateChar = '|';
  std::string CustomCharSet;          // empty: the custom template character is a literal
  int MessageRow = 1;                 // in the current convention
  std::uint16_t ReadTimeout = 0;      // seconds without a key; 0: none
  std::bitset<kKeyCodes> ExitKeys;    // key codes that end READ (exit code 255)
  int BellCount = 0;
  int BellFrequency = 550;
  int BellDuration = 100;
  std::array<Procedure, 40> FKeyProc; // codes 128..167, see SetFKeyProc
};

// The communication variables between READ and the procedures it calls.
struct ProcVariables {
  std::uint8_t ProcGetIndex = 0;      // index (1-based) of the field being edited
  std::string* ProcEditBuffer = nullptr;  // its edit buffer, only during a call
  std::uint8_t ProcExitRead = 0;      // set to 1: READ ends (exit code 255)
  std::uint8_t ProcNextField = 0;     // set to 1: the field is left forward
  std::uint8_t ProcValid = 0;         // the validation procedure's verdict
};

// What READ leaves behind.
struct ReadResult {
  KeyCode LastKey = 0;   // the last key the editor read (mapped)
  // 0 normal end, 1 ^Q, 2 Esc, 3 time-out, 254 up out of the first field,
  // 255 ^W, PgDn, Ctrl-End, an exit key or a procedure.
  std::uint8_t ExitCode = 0;
};

extern EntrySettings settings;
extern ProcVariables proc;
extern ReadResult last_read;

// Start-up: the settings above, GET level 1 with no fields, the cursor
// shape saved and put back by the exit chain. Call after the console has
// started and after toolkit::StartSharedState().
void StartEntry();

// ---- Fields -----------------------------------------------------------------

constexpr int kMaxGets = 128;

// Declares a field at the current GET level and draws it (inactive). A
// width of 0 selects the type's default; the width is then limited to what
// the variable holds (1..255; 1 for boolean and character, the text's
// capacity for texts) and a real's decimals to width - 2. More than 128
// fields at a level: "Too many GETS" at the position, nothing declared. A
// variable whose kind does not fit the type: nothing declared. After a GET
// that declared nothing the setters below act on nothing.
void GET(int p1, int p2, std::string_view prompt, Variable value, std::uint8_t type,
         int width = 0, int decimals = 0);
// The picture of the last declared field (ignored for date, time and real
// fields). "@X..." sets the function letter X: K clears the field on the
// first typed key, E starts with the cursor after the last non-blank
// character, any other letter fills the picture with X over the width;
// text from the fourth character on is the picture. A picture sets the
// field's width to its length, limited as for GET.
void SetPicture(std::string_view picture);
// Per-field settings of the last declared field.
void SetRequired(bool on);
void SetClearOnFirstKey(bool on);
void SetRange(std::string_view lower, std::string_view upper);  // sets the range flag
void ClearRange();
void SetPreEdit(Procedure p);
void SetValidation(Procedure p);
// The procedure of a function-key code (128..167); an empty one removes it.
void SetFKeyProc(int code, Procedure p);
// Fields declared at the current level.
int GetCount();
int GetLevel();

// Edits the fields of the current level, then discards them; the result is
// also left in last_read.
ReadResult READ();
// Discards the fields of the current level without editing.
void ClearGets();

// ---- Settings with side effects ------------------------------------------------

void SetDelimiters(std::string_view left, std::string_view right);
void SetZeroBased(std::uint8_t flag);
void SetColours(int fg, int bg, int enhanced_fg, int enhanced_bg);
void GetColours(int& fg, int& bg, int& enhanced_fg, int& enhanced_bg);
void ColourArea(int p1, int p2, int count, int fg, int bg);
// The cursor shape of the current insert state.
void CursorOn();

// ---- Screen services -----------------------------------------------------------

// Text at a position in the normal attribute; the cursor after it.
void WriteAt(int p1, int p2, std::string_view text);
// Blanks from the position to column 80; the cursor at the position.
void ClearToEol(int p1, int p2);
// Writes the prompt at the cursor, waits for one key and discards every key
// still waiting. Returns the key (an extended key as 0x100 + scan code).
KeyCode WaitKey(std::string_view prompt);
// BellCount beeps.
void Bell();

// Direct cell access, 1-based absolute screen positions, counted along the
// screen and clipped to it.
void FastWrite(std::string_view text, int row, int column, std::uint8_t attr);
void FastWriteChars(std::string_view text, int row, int column);
void FastAttr(int count, int row, int column, std::uint8_t attr);
void SaveScreenWords(int row, int column, std::span<platform::console::Cell> target);
void RestoreScreenWords(std::span<const platform::console::Cell> source, int row, int column);

// The video adapter as the unit sees it: a console answers as a colour
// adapter in text mode 3 with EGA or better would, so there is no snow to
// avoid.
constexpr std::uint16_t VideoSegment = 0xB800;
constexpr bool SnowCheck = false;
inline int VideoMode() { return 3; }
inline bool IsEga() { return true; }

// The halt screen of the unit (with HaltOnError on): bell, "Program
// halted.", "Error # " + code + " (Invalid Parameter)", the detail line,
// then the end of the program with the code. Returns with halting off.
void ShowHalt(int code, std::string_view detail);

// ---- Conversions ------------------------------------------------------------

std::int16_t StrToInt(std::string_view s);
std::int32_t StrToLong(std::string_view s);
double StrToReal(std::string_view s);
// Right-aligned in `width`; longer when the number needs more.
std::string LongToStr(std::int64_t value, int width);
std::string RealToStr(double value, int width, int decimals);
std::string LTrim(std::string_view s);
std::string Spaces(int count);
std::string StringOfChar(char c, int count);
bool FileExists(std::string_view name);

// The date and time checks of the editor: true when the text is a valid
// (or blank) date of the current year setting, a valid time. `bell` tells
// whether a refusal sounds the bell (a date with a blank part does not).
bool DateValid(std::string_view text, bool* bell = nullptr);
bool TimeValid(std::string& text);  // blanks become '0'

}  // namespace toolkit::entry
