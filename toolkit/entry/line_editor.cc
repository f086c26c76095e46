// The line editor: the buffer rules shared by READ and BROWSE's cells.
#include "toolkit/entry/line_editor.h"

#include <algorithm>
#include <string_view>

#include "platform/keyboard.h"
#include "toolkit/table/shared_state.h"

namespace toolkit::entry::line {

namespace scan = platform::keyboard::scan;
using platform::keyboard::Ctrl;

namespace {

// Applies single editing steps to a field's text buffer, guided by a Shape that holds the type,
// width and picture. Picture characters are either templates, which say what may be typed there,
// or literals, which stay in place and which the cursor skips. Type checks a character, stores it
// and moves on; the delete functions shift text only between literals, so separators never move.
// The functions index the buffer directly, so it must be at least as long as the width.
// AlignNumber and Valid work on the whole text, and MapScan turns extended keys into editor codes.
constexpr std::string_view kTemplateChars = "Xx!9#AaLY";
constexpr std::string_view kLogicalChars = "YNTFynft";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool In(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters a type takes, whatever the picture.
bool IsTypeChar(std::uint8_t type, char c) {
  switch (type) {
    case kBoolean: return In(kLogicalChars, c);
    case kByte: case kWord: return IsDigit(c) || c == ' ';
    case kInteger: case kShortInt: case kLongInt: return IsDigit(c) || c == '-' || c == ' ';
    case kReal: return IsDigit(c) || c == '-' || c == '.' || c == ' ';
    default: return true;
  }
}

// The characters a picture position takes.
bool IsPictureChar(char pic, char c) {
  // Tested before the switch, so a custom template character overrides a built-in meaning of the
  // same character.
  if (!settings.CustomCharSet.empty() && pic == settings.CustomTemplateChar) return In(settings.CustomCharSet, c);
  switch (pic) {
    case '9': return IsDigit(c) || c == ' ';
    case '#': return IsDigit(c) || c == ' ' || c == '-' || c == '.';
    case 'L': return In(kLogicalChars, c);
    case 'Y': return In("YyNn", c);
    case 'A': case 'a': return IsLetter(c);
    default: return true;
  }
}

std::size_t PointAt(const Shape& s) { return s.type == kReal ? s.picture.find('.') : std::string::npos; }

// Type, picture position and control-character rules must all agree. Past the end of the picture
// only the type and control rules count.
bool Accepts(const Shape& s, const Buffer& b, char c) {
  bool ok = IsTypeChar(s.type, c);
  if (ok && !s.picture.empty() && static_cast<std::size_t>(b.pos) < s.picture.size()) {
    ok = IsPictureChar(s.picture[static_cast<std::size_t>(b.pos)], c);
  }
  // Made unsigned first, because a plain char may be negative for codes from 128 up and would then
  // pass as below 32.
  const auto byte = static_cast<unsigned char>(c);
  const bool control = byte < 32 || byte == 127 || (byte > 127 && !s.high_chars);
  if (settings.RejectControlChars && control) ok = false;
  const std::size_t point = PointAt(s);
  // A second point typed among the decimals is refused; left of the point it is the command to
  // jump there.
  if (ok && point != std::string::npos && c == '.' && static_cast<std::size_t>(b.pos) > point) ok = false;
  return ok;
}

}  // namespace

// Text and whole-number types keep the width and picture they came with.
void SetBuiltInPicture(Shape& s) {
  switch (s.type) {
    case kBoolean: case kCharacter: s.width = 1; break;
    case kDate:
      s.width = toolkit::shared.CenturyOn ? 10 : 8;
      s.picture = toolkit::shared.CenturyOn ? "99/99/9999" : "99/99/99";
      break;
    case kTime:
      s.width = 8;
      s.picture = "99:99:99";
      break;
    case kReal:
      s.width = std::max(1, s.width);
      // A real's decimals leave room for the point and a digit before it.
      s.decimals = std::clamp(s.decimals, 0, std::max(0, s.width - 2));
      s.picture.assign(static_cast<std::size_t>(s.width), '#');
      // Width 8 with 2 decimals puts the point at index 5, giving "#####.##". The point is a
      // literal, so the cursor steps over it.
      if (s.decimals > 0) s.picture[static_cast<std::size_t>(s.width - s.decimals - 1)] = '.';
      break;
    default: break;
  }
}

bool IsTemplate(char c) {
  if (In(kTemplateChars, c)) return true;
  return !settings.CustomCharSet.empty() && c == settings.CustomTemplateChar;
}

// Positions outside the picture count as free, so a field without a picture can be edited
// throughout.
bool IsLiteral(const Shape& s, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < s.picture.size() && !IsTemplate(s.picture[static_cast<std::size_t>(i)]);
}

void PlaceLiterals(const Shape& s, std::string& buf) {
  for (int i = 0; i < s.width && static_cast<std::size_t>(i) < buf.size(); ++i) {
    if (IsLiteral(s, i)) buf[static_cast<std::size_t>(i)] = s.picture[static_cast<std::size_t>(i)];
  }
}

int FirstPos(const Shape& s) {
  int p = 0;
  while (p < s.width && IsLiteral(s, p)) ++p;
  // A picture made only of literals has no free position; 0 keeps the cursor inside the buffer.
  return p < s.width ? p : 0;
}

// Returns the width when no free position follows, which Type takes as a filled field. In
// "99/99/99" position 1 leads to 3.
int NextPos(const Shape& s, int p) {
  ++p;
  while (p < s.width && IsLiteral(s, p)) ++p;
  return p;
}

// Gives -1 when no free position lies to the left.
int PrevPos(const Shape& s, int p) {
  --p;
  while (p >= 0 && IsLiteral(s, p)) --p;
  return p;
}

int LastPos(const Shape& s) {
  int p = s.width - 1;
  while (p > 0 && IsLiteral(s, p)) --p;
  return p;
}

// The last position before the next literal or the field's end: in "99/99/99" position 3 gives 4.
int SegmentEnd(const Shape& s, int p) {
  int e = p;
  while (e + 1 < s.width && !IsLiteral(s, e + 1)) ++e;
  return e;
}

// Closes the gap within one segment: deleting at 3 in "12/34/56" gives "12/4 /56". On a literal or
// outside the field nothing happens.
void DeleteAt(const Shape& s, Buffer& b, int p) {
  if (p < 0 || p >= s.width || IsLiteral(s, p)) return;
  const int end = SegmentEnd(s, p);
  for (int i = p; i < end; ++i) b.buf[static_cast<std::size_t>(i)] = b.buf[static_cast<std::size_t>(i + 1)];
  b.buf[static_cast<std::size_t>(end)] = ' ';
  b.edited = true;
}

void Backspace(const Shape& s, Buffer& b) {
  if (b.pos <= FirstPos(s)) return;
  // Steps over literals, so from position 3 of "12/34/56" it is the 2 at position 1 that goes.
  const int p = PrevPos(s, b.pos);
  if (p >= 0) b.pos = p;
  DeleteAt(s, b, b.pos);
}

void DeleteWord(const Shape& s, Buffer& b) {
  // The character under the cursor decides what is removed: a run of blanks, or a run of letters
  // and digits.
  const bool blank = b.buf[static_cast<std::size_t>(b.pos)] == ' ';
  for (int guard = 0; guard < s.width; ++guard) {
    const char c = b.buf[static_cast<std::size_t>(b.pos)];
    if (blank ? c != ' ' : !(IsDigit(c) || IsLetter(c))) break;
    const std::string before = b.buf;
    DeleteAt(s, b, b.pos);
    // Deleting a blank when only blanks follow changes nothing, as does deleting on a literal;
    // either way there is nothing left to remove.
    if (b.buf == before) break;
  }
}

void ClearToEnd(const Shape& s, Buffer& b) {
  for (int i = b.pos; i < s.width; ++i) {
    if (!IsLiteral(s, i)) b.buf[static_cast<std::size_t>(i)] = ' ';
  }
  b.edited = true;
}

void ToEnd(const Shape& s, Buffer& b) {
  int p = s.width - 1;
  while (p >= 0 && b.buf[static_cast<std::size_t>(p)] == ' ') --p;
  // In a full field the cursor rests on the last free position, not past the end.
  b.pos = std::min(p + 1, LastPos(s));
}

Typed Type(const Shape& s, Buffer& b, char c) {
  // A real has one sign: a second one is passed over without a sound.
  if (s.type == kReal && c == '-' && b.buf.find('-') != std::string::npos) return Typed::kIgnored;
  if (!Accepts(s, b, c)) return Typed::kRefused;
  // Comes after the acceptance check, so a refused key does not wipe the old content.
  if (!b.typed && (Upper(static_cast<char>(s.function)) == 'K' || s.clear_first)) {
    b.buf.assign(static_cast<std::size_t>(s.width), ' ');
    PlaceLiterals(s, b.buf);
  }
  b.typed = true;
  b.edited = true;
  const std::size_t point = PointAt(s);
  if (point != std::string::npos && c == '.') {
    // The digits typed so far go to the right end of the integer part; the
    // cursor to the first decimal place.
    const std::string digits = RTrim(LTrim(b.buf.substr(0, static_cast<std::size_t>(b.pos))));
    // With "#####.##" and "12" typed from the left, the point gives "   12" before it and puts the
    // cursor at 6. Only text left of the cursor is kept in the integer part; the decimals stay.
    std::string integer(point, ' ');
    const std::size_t n = std::min(integer.size(), digits.size());
    integer.replace(integer.size() - n, n, digits.substr(0, n));
    b.buf.replace(0, point, integer);
    b.pos = std::min(static_cast<int>(point) + 1, s.width - 1);
    return Typed::kTyped;
  }
  const char pic = static_cast<std::size_t>(b.pos) < s.picture.size() ? s.picture[static_cast<std::size_t>(b.pos)] : 'X';
  // Done after Accepts, so small letters are taken and then stored as capitals.
  if (pic == 'A' || pic == '!' || pic == 'Y' || s.function == '!') c = Upper(c);
  if (settings.InsertMode) {
    // The segment's last character is lost: inserting 9 at position 3 of "12/34/56" gives
    // "12/93/56".
    const int end = SegmentEnd(s, b.pos);
    for (int i = end; i > b.pos; --i) b.buf[static_cast<std::size_t>(i)] = b.buf[static_cast<std::size_t>(i - 1)];
  }
  b.buf[static_cast<std::size_t>(b.pos)] = c;
  const int next = NextPos(s, b.pos);
  // The cursor stays on the character just stored, so it remains a valid index; the caller learns
  // from the result that the field is full.
  if (next >= s.width) return Typed::kFilled;
  b.pos = next;
  return Typed::kTyped;
}

void AlignNumber(const Shape& s, Buffer& b) {
  std::string text;
  if (s.type == kReal) {
    text = RealToStr(StrToReal(b.buf), s.width, s.decimals);
  } else {
    // The characters as typed, not the number read from them: a number too
    // large for its variable must still meet the range check.
    text = LTrim(b.buf);
    // Keeps the text up to the first inner blank, so "12 3" becomes "12" before it is padded on
    // the left.
    text = text.substr(0, text.find(' '));
    text.insert(0, static_cast<std::size_t>(s.width) - std::min(text.size(), static_cast<std::size_t>(s.width)), ' ');
  }
  // A real that needs more than the width leaves the buffer as typed.
  if (text.size() <= static_cast<std::size_t>(s.width)) b.buf = text;
}

KeyCode MapScan(std::uint8_t code) {
  switch (code) {
    case scan::kHome: return Ctrl('A');
    case scan::kUp: return Ctrl('E');
    case scan::kPgUp: return Ctrl('R');
    case scan::kLeft: return Ctrl('S');
    case scan::kRight: return Ctrl('D');
    case scan::kEnd: return kEndKey;
    case scan::kDown: return Ctrl('X');
    case scan::kPgDn: return kPgDnKey;
    case scan::kIns: return Ctrl('V');
    case scan::kDel: return Ctrl('G');
    case scan::kCtrlRight: return Ctrl('B');
    case scan::kCtrlEnd: return Ctrl('W');
    default: break;
  }
  if (code >= scan::kF1 && code <= scan::kF10) return FunctionKey(code - scan::kF1 + 1);
  // Shift, Ctrl and Alt with F1..F10 follow each other from Shift-F1 on.
  if (code >= scan::kShiftF1 && code <= scan::kAltF10) {
    // For n = 12 the remainder gives key 3 and the quotient group 2, which is Ctrl-F3.
    const int n = code - scan::kShiftF1;
    return FunctionKey(n % 10 + 1, n / 10 + 1);
  }
  return Ctrl('Z');  // nothing
}

bool Valid(const Shape& s, std::string& buf, bool* bell) {
  // Set first because only the date check may turn it off. A time may come back changed, with its
  // blanks made zeros.
  if (bell != nullptr) *bell = true;
  if (s.type == kDate) return DateValid(buf, bell);
  if (s.type == kTime) return TimeValid(buf);
  return true;
}

}  // namespace toolkit::entry::line
