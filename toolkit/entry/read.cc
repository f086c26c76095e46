// GET and READ: fields declared at GET levels, edited one after the other
// in the key loop, tested and stored into the program's variables.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/entry_internal.h"
#include "toolkit/entry/line_editor.h"

namespace toolkit::entry {

namespace console = platform::console;
namespace keyboard = platform::keyboard;
using namespace internal;
using platform::keyboard::Ctrl;

namespace {

constexpr std::string_view kTrueChars = "YT";
constexpr std::string_view kFalseChars = "N F";
constexpr std::string_view kNestingDetail = " Cannot nest Validation or FKEY Procs.";

// One declared field: the shape the line editor edits (type, width,
// decimals, picture, function letter, clear-on-first-key) and the rest.
struct GetEntry : line::Shape {
  std::string prompt;
  std::uint8_t normal = 0x07;
  std::uint8_t enhanced = 0x70;
  int prompt_at = 0;          // screen offset of the prompt
  int start = 0;              // screen offset of the value's first cell
  Variable var;
  std::string left, right;    // delimiters
  bool required = false;
  bool range = false;
  std::string lower, upper;   // at most 14 characters each
  Procedure pre_edit, validation;
  int index = 0;              // 0-based within its level
};

// Levels 1 and 2; a procedure called by READ works at the level above.
struct Level {
  std::vector<std::unique_ptr<GetEntry>> fields;
  GetEntry* last = nullptr;  // what the setters act on
};

struct UnitState {
  std::array<Level, 2> levels;
  int level = 1;
  console::CursorShape startup_shape = console::CursorShape::kNormal;
  bool exit_proc = false;
};

UnitState unit;

Level& Current() { return unit.levels[static_cast<std::size_t>(std::clamp(unit.level, 1, 2) - 1)]; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool In(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsNumeric(std::uint8_t type) {
  return type == kByte || type == kReal || type == kWord || type == kInteger || type == kShortInt ||
         type == kLongInt;
}

// The variable kind each type edits.
Variable::Kind KindOf(std::uint8_t type) {
  switch (type) {
    case kBoolean: return Variable::Kind::kBool;
    case kByte: return Variable::Kind::kByte;
    case kCharacter: return Variable::Kind::kChar;
    case kDate: case kTime: case kString: return Variable::Kind::kText;
    case kReal: return Variable::Kind::kReal;
    case kWord: return Variable::Kind::kWord;
    case kInteger: return Variable::Kind::kInt;
    case kShortInt: return Variable::Kind::kShort;
    case kLongInt: return Variable::Kind::kLong;
    default: return Variable::Kind::kNone;
  }
}

template <typename T>
T& Ref(const Variable& v) {
  return *static_cast<T*>(v.address);
}

// The most characters the variable's value can take.
int Capacity(const GetEntry& f) {
  if (f.type == kBoolean || f.type == kCharacter) return 1;
  if (f.var.kind == Variable::Kind::kText) return std::max<int>(1, f.var.capacity);
  return 255;
}

void LimitWidth(GetEntry& f) {
  f.width = std::clamp(f.width, 1, Capacity(f));
  // A real's decimals leave room for the point and a digit before it.
  if (f.type == kReal) f.decimals = std::clamp(f.decimals, 0, std::max(0, f.width - 2));
}

std::string Nines(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), '9'); }

// "-" and n nines: the lowest value n digits and a sign can show.
std::string NegativeNines(int n) {
  std::string s = Nines(n + 1);
  s[0] = '-';
  return s;
}

void SetBounds(GetEntry& f, std::string lower, std::string upper) {
  f.range = true;
  f.lower = std::move(lower);
  f.upper = std::move(upper);
}

// The type's defaults: width, range and built-in picture.
void ApplyDefaults(GetEntry& f, int width) {
  const int w = width;
  switch (f.type) {
    case kBoolean: case kCharacter: case kDate: case kTime: line::SetBuiltInPicture(f); break;
    case kByte:
      f.width = w == 0 ? 3 : w;
      if (f.width == 2) SetBounds(f, "0", "99");
      else if (f.width != 1) SetBounds(f, "0", "255");
      break;
    case kReal: f.width = w; break;
    case kString:
      f.width = w != 0 ? w : static_cast<int>(Ref<std::string>(f.var).size());
      break;
    case kWord:
      f.width = w == 0 ? 5 : w;
      if (f.width >= 5) SetBounds(f, "0", "65535");
      else if (f.width >= 2) SetBounds(f, "0", Nines(f.width));
      break;
    case kInteger:
      f.width = w == 0 ? 6 : w;
      if (f.width >= 6) SetBounds(f, "-32768", "32767");
      else if (f.width == 5) SetBounds(f, NegativeNines(f.width - 1), "32767");
      break;
    case kShortInt:
      f.width = w == 0 ? 3 : w;
      if (f.width == 3) SetBounds(f, "-99", "127");
      else if (f.width > 3) SetBounds(f, "-128", "127");
      break;
    case kLongInt:
      f.width = w == 0 ? 11 : w;
      if (f.width >= 11) SetBounds(f, "-2147483648", "2147483647");
      else if (f.width == 10) SetBounds(f, NegativeNines(f.width - 1), "2147483647");
      break;
    default: break;
  }
  LimitWidth(f);
  if (f.type == kReal) line::SetBuiltInPicture(f);
}

// ---- Pictures ----------------------------------------------------------

using line::IsLiteral;
using line::PlaceLiterals;

// ---- Values ------------------------------------------------------------

std::string Fit(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

// A number in the width, or the width in asterisks when it does not fit.
std::string NumberIn(const std::string& text, int width, bool* overflow) {
  if (text.size() > static_cast<std::size_t>(width)) {
    if (overflow != nullptr) *overflow = true;
    return std::string(static_cast<std::size_t>(width), '*');
  }
  return text;
}

// The field's value as the text it shows.
std::string ValueText(const GetEntry& f, bool* overflow) {
  if (overflow != nullptr) *overflow = false;
  std::string s;
  switch (f.type) {
    case kBoolean: s = std::string(1, Ref<bool>(f.var) ? settings.TrueChar : settings.FalseChar); break;
    case kByte: s = NumberIn(LongToStr(Ref<std::uint8_t>(f.var), f.width), f.width, overflow); break;
    case kCharacter: s = std::string(1, Ref<char>(f.var)); break;
    case kReal: s = NumberIn(RealToStr(Ref<double>(f.var), f.width, f.decimals), f.width, overflow); break;
    case kWord: s = NumberIn(LongToStr(Ref<std::uint16_t>(f.var), f.width), f.width, overflow); break;
    case kInteger: s = NumberIn(LongToStr(Ref<std::int16_t>(f.var), f.width), f.width, overflow); break;
    case kShortInt: s = NumberIn(LongToStr(Ref<std::int8_t>(f.var), f.width), f.width, overflow); break;
    case kLongInt: s = NumberIn(LongToStr(Ref<std::int32_t>(f.var), f.width), f.width, overflow); break;
    default: s = Ref<std::string>(f.var); break;
  }
  s = Fit(std::move(s), f.width);
  if (overflow == nullptr || !*overflow) PlaceLiterals(f, s);
  return s;
}

template <typename T>
T Clamped(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<T>(std::clamp(v, lo, hi));
}

// The number in the buffer, read as storing reads it.
std::int64_t BufferLong(const std::string& buf) { return StrToLong(buf); }

void Store(const GetEntry& f, const std::string& buf) {
  switch (f.type) {
    case kBoolean: {
      const char c = Upper(buf.empty() ? ' ' : buf[0]);
      if (In(kTrueChars, c)) Ref<bool>(f.var) = true;
      else if (In(kFalseChars, c)) Ref<bool>(f.var) = false;
      break;
    }
    case kByte: Ref<std::uint8_t>(f.var) = Clamped<std::uint8_t>(BufferLong(buf), 0, 255); break;
    case kCharacter: Ref<char>(f.var) = buf.empty() ? ' ' : buf[0]; break;
    case kWord: Ref<std::uint16_t>(f.var) = Clamped<std::uint16_t>(BufferLong(buf), 0, 65535); break;
    case kInteger: Ref<std::int16_t>(f.var) = Clamped<std::int16_t>(BufferLong(buf), -32768, 32767); break;
    case kShortInt: Ref<std::int8_t>(f.var) = Clamped<std::int8_t>(BufferLong(buf), -128, 127); break;
    case kLongInt: Ref<std::int32_t>(f.var) = StrToLong(buf); break;
    case kReal: Ref<double>(f.var) = StrToReal(buf); break;
    case kString:
      if (f.decimals != 0) {
        Ref<std::string>(f.var) = RTrim(LTrim(buf));
      } else {
        Ref<std::string>(f.var) = buf;
      }
      break;
    default: Ref<std::string>(f.var) = buf; break;
  }
}

// ---- Drawing ---------------------------------------------------------------

void DrawValue(const GetEntry& f, const std::string& buf, std::uint8_t attr) {
  WriteLinear(f.start, buf, attr);
}

void DrawInactive(const GetEntry& f) {
  WriteLinear(f.prompt_at, f.prompt, f.normal);
  DrawValue(f, ValueText(f, nullptr), f.normal);
}

void DrawDelimiters(const GetEntry& f, const std::string& left, const std::string& right) {
  if (!f.left.empty()) WriteLinear(f.start - 1, left, f.normal);
  if (!f.right.empty()) WriteLinear(f.start + f.width, right, f.normal);
}

void DrawActive(const GetEntry& f, const std::string& buf, bool editing) {
  DrawDelimiters(f, f.left, f.right);
  const std::uint8_t attr = editing && settings.HighlightAttr != 0 ? settings.HighlightAttr : f.enhanced;
  DrawValue(f, buf, attr);
}

// ---- Checks ------------------------------------------------------------------

std::string Part(std::string_view s, std::size_t at, std::size_t n) {
  if (at >= s.size()) return std::string(n, ' ');
  std::string p(s.substr(at, n));
  p.resize(n, ' ');
  return p;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// Year, month and day of a date text (or hours, minutes and seconds of a
// time) joined into one number.
std::int64_t DateKey(std::string_view s, bool four_digit_year) {
  const std::string year = four_digit_year ? Part(s, 6, 4) : Part(s, 6, 2);
  return StrToLong(year + Part(s, 0, 2) + Part(s, 3, 2));
}

std::int64_t TimeKey(std::string_view s) { return StrToLong(Part(s, 0, 2) + Part(s, 3, 2) + Part(s, 6, 2)); }

bool HasTemplateText(const GetEntry& f, const std::string& buf) {
  for (int i = 0; i < f.width; ++i) {
    const bool position = f.picture.empty() || static_cast<std::size_t>(i) >= f.picture.size() || !IsLiteral(f, i);
    if (position && buf[static_cast<std::size_t>(i)] != ' ') return true;
  }
  return false;
}

}  // namespace

bool DateValid(std::string_view text, bool* bell) {
  if (bell != nullptr) *bell = true;
  const bool four = text.size() >= 10;
  std::string blank = four ? "  /  /    " : "  /  /  ";
  if (RTrim(LTrim(text)).empty() || text == blank) return true;
  const std::string mm = Part(text, 0, 2), dd = Part(text, 3, 2);
  const std::string yy = four ? Part(text, 8, 2) : Part(text, 6, 2);
  if (mm == "  " || dd == "  " || yy == "  ") {
    if (bell != nullptr) *bell = false;
    return false;
  }
  // A blank inside a part ("5/22/87", "05/22/ 7", a four-digit year with
  // three digits) is no date: only eight digits or eight blanks are stored.
  const std::string year = four ? Part(text, 6, 4) : yy;
  if (!AllDigits(mm) || !AllDigits(dd) || !AllDigits(year)) return false;
  if (mm < "01" || mm > "12" || dd < "01" || dd > "31") return false;
  if (mm == "02" && dd > "29") return false;
  if (dd == "31" && std::string_view(".04.06.09.11.").find("." + mm + ".") != std::string_view::npos) {
    return false;
  }
  if (mm == "02" && dd == "29") {
    if (four) {
      const int y = (year[0] - '0') * 1000 + (year[1] - '0') * 100 + (year[2] - '0') * 10 + (year[3] - '0');
      return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    }
    return ((yy[0] - '0') * 10 + (yy[1] - '0')) % 4 == 0;
  }
  return true;
}

bool TimeValid(std::string& text) {
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
    if (text[i] == ' ') text[i] = '0';
  }
  return !(Part(text, 3, 2) > "59" || Part(text, 6, 2) > "59");
}

namespace {

// ---- The run ------------------------------------------------------------------

enum class Move { kForward, kBackward, kFirst, kLast, kEnd };

// How the run ends, when it does.
enum class Ending { kNone, kNormal, kQuit, kEscape, kTimeout, kUp, kExit, kLost };

// The field being edited: the line editor's buffer (typed: a character was
// typed into it; edited: the user or a procedure changed it) and READ's own.
struct Edit : line::Buffer {
  GetEntry* f = nullptr;
  bool overflow = false; // loaded as asterisks
  bool refused = false;  // the validation procedure refused the value
};

struct Run {
  std::vector<GetEntry*> fields;
  int count = 0;
  Ending ending = Ending::kNone;
  std::uint8_t exit_code = 0;
  KeyCode last_key = 0;
};

// The exit code READ gives for each ending.
std::uint8_t ExitCodeOf(Ending how) {
  switch (how) {
    case Ending::kNone: case Ending::kNormal: return 0;
    case Ending::kQuit: return 1;
    case Ending::kEscape: case Ending::kLost: return 2;
    case Ending::kTimeout: return 3;
    case Ending::kUp: return 254;
    case Ending::kExit: return 255;
  }
  return 0;
}

void EndRun(Run& run, Ending how) {
  run.ending = how;
  run.exit_code = ExitCodeOf(how);
}

using line::FirstPos;
using line::LastPos;
using line::NextPos;
using line::PrevPos;

void Load(Edit& e) {
  e.buf = ValueText(*e.f, &e.overflow);
  e.edited = false;
  e.typed = false;
}

// The buffer a procedure may have changed, made a field's buffer again.
void Normalise(Edit& e, const std::string& before) {
  e.buf = Fit(std::move(e.buf), e.f->width);
  PlaceLiterals(*e.f, e.buf);
  if (e.buf != before) e.edited = true;
}

void Redraw(const Edit& e) { DrawActive(*e.f, e.buf, true); }

// A procedure of the run, called one GET level up. False when the level
// would pass 2 (the halt screen, or with halting off the end of the run).
bool CallProcedure(const Procedure& p, Edit& e, Run& run) {
  proc.ProcGetIndex = static_cast<std::uint8_t>(e.f->index + 1);
  proc.ProcEditBuffer = &e.buf;
  ++unit.level;
  if (unit.level >= 3) {
    unit.level = 2;
    proc.ProcEditBuffer = nullptr;
    ShowHalt(220, kNestingDetail);
    EndRun(run, Ending::kExit);
    return false;
  }
  const std::string before = e.buf;
  p();
  --unit.level;
  proc.ProcEditBuffer = nullptr;
  Normalise(e, before);
  Redraw(e);
  return true;
}

// The date and time checks, silent; a time's blanks become zeros.
bool TypeValid(const GetEntry& f, std::string& buf, bool* bell) { return line::Valid(f, buf, bell); }

void ShowRangeMessage(const GetEntry& f) {
  int row = settings.MessageRow + (settings.ZeroBased ? 1 : 0);
  row = std::clamp(row, 1, console::kRows);
  const console::Row saved = console::SaveRow(row);
  const int at = (row - 1) * console::kColumns;
  WriteLinear(at, std::string(console::kColumns, ' '), settings.NormalAttr);
  std::string text = "Range = " + f.lower;
  if (f.type == kCharacter) {
    text += "   Press any key...";
  } else {
    text += " to " + f.upper + "  Press any key...";
  }
  constexpr int kMessageColumn = 19;
  text.resize(std::min<std::size_t>(text.size(), console::kColumns - (kMessageColumn - 1)));
  WriteLinear(at + kMessageColumn - 1, text, settings.NormalAttr);
  CursorAt(at + kMessageColumn - 1 + static_cast<int>(text.size()));
  if (keyboard::KeyPressed() || keyboard::KeysCanCome()) {
    if (keyboard::ReadKey() == 0) keyboard::ReadKey();
  }
  keyboard::DiscardKeys();
  console::RestoreRow(row, saved);
}

bool InRange(const GetEntry& f, const std::string& buf) {
  if (f.type == kCharacter) return !buf.empty() && In(f.lower, buf[0]);
  if (IsNumeric(f.type)) {
    const double v = StrToReal(buf);
    return v >= StrToReal(f.lower) && v <= StrToReal(f.upper);
  }
  if (f.type == kDate) {
    const bool four = f.width >= 10;
    const std::int64_t v = DateKey(buf, four);
    return v >= DateKey(f.lower, four) && v <= DateKey(f.upper, four);
  }
  if (f.type == kTime) {
    const std::int64_t v = TimeKey(buf);
    return v >= TimeKey(f.lower) && v <= TimeKey(f.upper);
  }
  return true;
}

// The tests of a field that is being left. False keeps the user in it,
// with the cursor at its start.
bool PassesChecks(Edit& e, Run& run) {
  const GetEntry& f = *e.f;
  bool bell = true;
  bool valid = true;
  if (f.required) {
    if (f.type == kBoolean || f.type == kCharacter) {
      valid = !e.buf.empty() && e.buf[0] != ' ';
    } else if (f.type == kDate || f.type == kTime) {
      valid = TypeValid(f, e.buf, &bell);
    } else {
      valid = HasTemplateText(f, e.buf);
    }
  } else {
    valid = TypeValid(f, e.buf, &bell);
  }
  if (f.type == kTime) Redraw(e);  // its blanks became zeros
  if (!valid) {
    if (bell) Bell();
    e.pos = FirstPos(f);
    return false;
  }
  if (f.range && !InRange(f, e.buf)) {
    Bell();
    e.pos = FirstPos(f);
    if (settings.RangeMessageOn) ShowRangeMessage(f);
    return false;
  }
  if (f.validation && unit.level == 1 && run.ending != Ending::kEscape) {
    proc.ProcNextField = 0;
    proc.ProcExitRead = 0;
    if (!CallProcedure(f.validation, e, run)) return true;
    if (proc.ProcExitRead == 1) {
      // Ends the run even when the value was refused; a refused value is
      // not stored.
      EndRun(run, Ending::kExit);
      if (proc.ProcValid == 0) e.refused = true;
      return true;
    }
    if (proc.ProcValid == 0) {
      e.pos = FirstPos(f);
      return false;
    }
  }
  return true;
}

// Stores the buffer unless it holds what must not reach the variable: a
// date or time its type refuses, or asterisks of a value too wide that the
// user did not touch.
void StoreChecked(Edit& e) {
  std::string buf = e.buf;
  if (!TypeValid(*e.f, buf, nullptr)) return;
  if (e.overflow && !e.edited) return;
  if (e.refused) return;
  Store(*e.f, buf);
  if (IsNumeric(e.f->type)) Load(e);
  Redraw(e);
}

bool IsExitKey(KeyCode k) { return k < kKeyCodes && settings.ExitKeys.test(k); }

// The next key of the run, mapped; nullopt when the run ended waiting (time-
// out, no key can come).
std::optional<KeyCode> NextKey(Run& run) {
  if (settings.ReadTimeout != 0 && !keyboard::KeyPressed()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.ReadTimeout);
    if (!keyboard::WaitForKey(deadline)) {
      EndRun(run, Ending::kTimeout);
      return std::nullopt;
    }
  }
  if (!keyboard::KeyPressed() && !keyboard::KeysCanCome()) {
    EndRun(run, Ending::kLost);
    return std::nullopt;
  }
  console::Flush();
  const std::uint8_t b = keyboard::ReadKey();
  KeyCode raw = b;
  KeyCode key = b;
  if (b == 0) {
    const std::uint8_t scan = keyboard::ReadKey();
    raw = ExtendedKey(scan);
    key = line::MapScan(scan);
  }
  run.last_key = key;
  if (IsExitKey(raw) || IsExitKey(key)) {
    EndRun(run, Ending::kExit);
  }
  return key;
}

// What a key asks of the field: to stay, or to leave it with a move. A
// leave that the checks refuse keeps the user in the field.
struct KeyAction {
  bool leaving = false;
  Move move = Move::kForward;
};

// A typed character into the buffer; a filled field is left forward unless
// the run confirms.
KeyAction TypeChar(Edit& e, char c) {
  switch (line::Type(*e.f, e, c)) {
    case line::Typed::kRefused: Bell(); break;
    case line::Typed::kFilled:
      if (!settings.ConfirmMode) return {true, Move::kForward};
      break;
    case line::Typed::kIgnored: case line::Typed::kTyped: break;
  }
  return {};
}

// How a procedure that READ called wants the run to go on.
enum class AfterProc { kStay, kNextField, kEnded };

// Calls a pre-edit or function-key procedure with the communication
// variables cleared. It may end the run (ProcExitRead: the value is
// stored as it is) or ask for the next field.
AfterProc RunProcedure(const Procedure& p, Edit& e, Run& run) {
  proc.ProcExitRead = 0;
  proc.ProcNextField = 0;
  if (!CallProcedure(p, e, run)) return AfterProc::kEnded;
  if (proc.ProcExitRead == 1) {
    EndRun(run, Ending::kExit);
    StoreChecked(e);
    return AfterProc::kEnded;
  }
  return proc.ProcNextField == 1 ? AfterProc::kNextField : AfterProc::kStay;
}

// The editing keys, mapped: what each does to the buffer, and which leave.
KeyAction EditingKey(Edit& e, Run& run, KeyCode key) {
  const GetEntry& f = *e.f;
  const bool free_moves = !settings.ConfinedMode;
  switch (key) {
    case Ctrl('A'): e.pos = FirstPos(f); break;
    case Ctrl('C'): return {true, Move::kLast};
    case Ctrl('D'): {
      const int n = NextPos(f, e.pos);
      if (n < f.width) e.pos = n;
      else if (free_moves) return {true, Move::kForward};
      break;
    }
    case Ctrl('E'):
      if (free_moves) return {true, Move::kBackward};
      break;
    case Ctrl('G'): line::DeleteAt(f, e, e.pos); break;
    case keyboard::kBackspace: line::Backspace(f, e); break;
    case keyboard::kLineFeed: case keyboard::kEnter:
      if (IsNumeric(f.type) && e.typed) line::AlignNumber(f, e);
      return {true, Move::kForward};
    case Ctrl('R'): return {true, Move::kFirst};
    case Ctrl('S'): {
      const int p = PrevPos(f, e.pos);
      if (p >= 0) e.pos = p;
      else if (free_moves) return {true, Move::kBackward};
      break;
    }
    case Ctrl('T'): line::DeleteWord(f, e); break;
    case Ctrl('U'): Load(e); e.pos = std::min(e.pos, LastPos(f)); break;
    case Ctrl('V'):
      settings.InsertMode = !settings.InsertMode;
      CursorOn();
      break;
    case Ctrl('W'): case kPgDnKey:
      EndRun(run, Ending::kExit);
      return {true, Move::kEnd};
    case Ctrl('X'):
      if (free_moves) return {true, Move::kForward};
      break;
    case Ctrl('Y'): line::ClearToEnd(f, e); break;
    case Ctrl('Z'): case Ctrl('B'): break;
    case kEndKey: line::ToEnd(f, e); break;
    default:
      if (key < 256) return TypeChar(e, static_cast<char>(key));
      break;
  }
  return {};
}

// The start of a field: its value loaded and drawn, the pre-edit procedure,
// the cursor placed. False when the field is done before a key is read
// (*move tells how the run goes on).
bool StartField(Edit& e, Run& run, Move* move) {
  GetEntry& f = *e.f;
  console::SetTextAttr(f.normal);
  Load(e);
  Redraw(e);
  e.pos = FirstPos(f);
  if (f.pre_edit) {
    switch (RunProcedure(f.pre_edit, e, run)) {
      case AfterProc::kEnded: *move = Move::kEnd; return false;
      case AfterProc::kNextField:
        StoreChecked(e);
        *move = Move::kForward;
        return false;
      case AfterProc::kStay: break;
    }
  }
  if (Upper(static_cast<char>(f.function)) == 'E') {
    line::ToEnd(f, e);
    if (IsLiteral(f, e.pos)) e.pos = std::min(NextPos(f, e.pos), LastPos(f));
  }
  return true;
}

// The field is being left: the checks decide. True when it is left (the
// value stored; *move tells where the run goes), false to stay in it.
bool LeaveField(Edit& e, Run& run, Move* move) {
  // An end asked for by a key holds only when the field may be left.
  const Ending requested = run.ending;
  run.ending = Ending::kNone;
  if (!PassesChecks(e, run)) {
    if (run.ending == Ending::kNone) return false;
    *move = Move::kEnd;  // a procedure could not run
    return true;
  }
  if (run.ending == Ending::kNone && requested != Ending::kNone) EndRun(run, requested);
  StoreChecked(e);
  if (run.ending != Ending::kNone) {
    *move = Move::kEnd;
  } else if (proc.ProcNextField == 1 && e.f->validation && unit.level == 1) {
    proc.ProcNextField = 0;
    *move = Move::kForward;
  }
  return true;
}

// Edits one field; how the run goes on.
Move EditField(GetEntry& f, Run& run) {
  Edit e;
  e.f = &f;
  Move move = Move::kForward;
  if (!StartField(e, run, &move)) return move;
  for (;;) {
    CursorAt(f.start + e.pos);
    const std::optional<KeyCode> got = NextKey(run);
    if (!got) {
      StoreChecked(e);
      return Move::kEnd;
    }
    const KeyCode key = *got;
    KeyAction action;
    if (run.ending == Ending::kExit) {
      action = {true, Move::kEnd};
    } else if (key >= FunctionKey(1) && key <= FunctionKey(10, 3)) {
      // A copy: the procedure may install another one for its own key,
      // which must not free the one that is running.
      const Procedure p = settings.FKeyProc[key - FunctionKey(1)];
      if (p) {
        const AfterProc after = RunProcedure(p, e, run);
        if (after == AfterProc::kEnded) return Move::kEnd;
        action.leaving = after == AfterProc::kNextField;
      }
    } else if (key == Ctrl('Q')) {
      EndRun(run, Ending::kQuit);
      StoreChecked(e);
      return Move::kEnd;
    } else if (key == keyboard::kEsc) {
      if (settings.EscapeAllowed) {
        EndRun(run, Ending::kEscape);
        StoreChecked(e);
        return Move::kEnd;
      }
    } else {
      action = EditingKey(e, run, key);
    }
    Redraw(e);
    move = action.move;
    if (action.leaving && LeaveField(e, run, &move)) return move;
  }
}

void DrawRunEnd(const GetEntry& f) {
  if (!settings.BlankDelimitersAfterRead) return;
  DrawDelimiters(f, f.left.empty() ? "" : " ", f.right.empty() ? "" : " ");
  for (int i = 0; i < f.width; ++i) {
    console::Cell c = GetAt(f.start + i);
    c.attr = f.normal;
    PutAt(f.start + i, c);
  }
}

}  // namespace

// ---- Public operations ----------------------------------------------------------

void StartEntry() {
  settings = EntrySettings{};
  proc = ProcVariables{};
  last_read = ReadResult{};
  unit.levels = {};
  unit.level = 1;
  unit.startup_shape = console::GetCursorShape();
  if (!unit.exit_proc) {
    unit.exit_proc = true;
    platform::AddExitProc([] { console::SetCursorShape(unit.startup_shape); });
  }
}

void GET(int p1, int p2, std::string_view prompt, Variable value, std::uint8_t type, int width,
         int decimals) {
  Level& level = Current();
  level.last = nullptr;
  if (static_cast<int>(level.fields.size()) + 1 > kMaxGets) {
    WriteAt(p1, p2, "Too many GETS");
    return;
  }
  if (type > kLongInt || value.address == nullptr || value.kind != KindOf(type)) return;
  auto f = std::make_unique<GetEntry>();
  f->prompt = std::string(prompt.substr(0, 255));
  f->type = type;
  f->var = value;
  f->left = settings.LeftDelimiter;
  f->right = settings.RightDelimiter;
  f->normal = settings.NormalAttr;
  f->enhanced = settings.EnhancedAttr;
  f->prompt_at = Linear(p1, p2);
  f->start = f->prompt_at + static_cast<int>(f->prompt.size()) + (f->left.empty() ? 0 : 1);
  f->decimals = std::clamp(decimals, 0, 255);
  f->index = static_cast<int>(level.fields.size());
  ApplyDefaults(*f, std::clamp(width, 0, 255));
  DrawInactive(*f);
  const int end = f->start + f->width - 1;
  if (OnScreen(end) && end % console::kColumns < console::kColumns - 2) CursorAt(end + 2);
  level.last = f.get();
  level.fields.push_back(std::move(f));
}

void SetPicture(std::string_view picture) {
  GetEntry* f = Current().last;
  if (f == nullptr || f->type == kDate || f->type == kTime || f->type == kReal) return;
  std::string pic(picture.substr(0, 255));
  if (!pic.empty() && pic[0] == '@') {
    if (pic.size() < 2) return;
    const char letter = pic[1];
    f->function = static_cast<unsigned char>(letter);
    const char up = Upper(letter);
    if (up != 'K' && up != 'E') f->picture.assign(static_cast<std::size_t>(f->width), letter);
    if (pic.size() <= 2) return;
    pic = pic.size() > 3 ? pic.substr(3) : std::string();
    if (pic.empty()) return;
  }
  if (pic.empty()) return;
  f->picture = pic;
  f->width = static_cast<int>(pic.size());
  LimitWidth(*f);
  DrawInactive(*f);
}

void SetRequired(bool on) {
  if (GetEntry* f = Current().last) f->required = on;
}

void SetClearOnFirstKey(bool on) {
  if (GetEntry* f = Current().last) f->clear_first = on;
}

void SetRange(std::string_view lower, std::string_view upper) {
  if (GetEntry* f = Current().last) SetBounds(*f, std::string(lower.substr(0, 14)), std::string(upper.substr(0, 14)));
}

void ClearRange() {
  if (GetEntry* f = Current().last) f->range = false;
}

void SetPreEdit(Procedure p) {
  if (GetEntry* f = Current().last) f->pre_edit = std::move(p);
}

void SetValidation(Procedure p) {
  if (GetEntry* f = Current().last) f->validation = std::move(p);
}

void SetFKeyProc(int code, Procedure p) {
  if (code < 128 || code > 167) return;
  settings.FKeyProc[static_cast<std::size_t>(code - 128)] = std::move(p);
}

int GetCount() { return static_cast<int>(Current().fields.size()); }
int GetLevel() { return unit.level; }

void ClearGets() {
  Level& level = Current();
  level.fields.clear();
  level.last = nullptr;
}

ReadResult READ() {
  Run run;
  last_read = ReadResult{};
  const int my_level = std::clamp(unit.level, 1, 2);
  Level& level = unit.levels[static_cast<std::size_t>(my_level - 1)];
  if (level.fields.empty()) return last_read;
  // A run inside a procedure keeps the procedure's own view of its READ.
  const ProcVariables saved_proc = proc;
  for (auto& f : level.fields) run.fields.push_back(f.get());
  run.count = static_cast<int>(run.fields.size());

  for (GetEntry* f : run.fields) DrawActive(*f, ValueText(*f, nullptr), false);
  const console::CursorShape saved_shape = console::GetCursorShape();
  CursorOn();

  int index = 1;
  while (index >= 1 && index <= run.count && run.ending == Ending::kNone) {
    const Move move = EditField(*run.fields[static_cast<std::size_t>(index - 1)], run);
    if (run.ending != Ending::kNone) break;
    switch (move) {
      case Move::kForward: ++index; break;
      case Move::kBackward:
        if (index == 1) {
          EndRun(run, Ending::kUp);
        }
        --index;
        break;
      case Move::kFirst: index = 1; break;
      case Move::kLast: index = run.count; break;
      case Move::kEnd:
        if (run.ending == Ending::kNone) {
          EndRun(run, Ending::kExit);
        }
        break;
    }
  }
  if (run.ending == Ending::kNone) run.exit_code = 0;

  for (GetEntry* f : run.fields) DrawRunEnd(*f);
  level.fields.clear();
  level.last = nullptr;
  console::SetTextAttr(settings.NormalAttr);
  console::SetCursorShape(saved_shape);
  if (my_level == 2) proc = saved_proc;
  last_read.LastKey = run.last_key;
  last_read.ExitCode = run.exit_code;
  return last_read;
}

}  // namespace toolkit::entry
