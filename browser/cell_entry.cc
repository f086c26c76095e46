#include "browser/cell_entry.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "browser/state.h"
#include "platform/keyboard.h"
#include "toolkit/entry/entry.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "toolkit/table/shared_state.h"

namespace browser::entry {

namespace {

namespace con = platform::console;

// The last screen column and row (0-based) a field is drawn in.
int LastColumn() { return con::Columns() - 1; }
int LastRow() { return con::Rows() - 1; }
using internal::Key;

// Scan codes of the extended keys the edit knows, as its command codes.
constexpr int kEndKey = 0x100 + 240, kPgDn = 0x100 + 241;

// Typed characters keep their byte (0..255); the keys mapped to the edit's
// own codes lie above 255, so that a typed character never acts as one.
struct ScanCommand {
  std::uint8_t scan;
  int code;
};
constexpr ScanCommand kScanCommands[] = {
    {0x47, 1},  {0x48, 5},  {0x49, 18}, {0x4B, 19}, {0x4D, 4},   {0x4F, kEndKey},
    {0x50, 24}, {0x51, kPgDn}, {0x52, 22}, {0x53, 7}, {0x74, 2}, {0x75, 23},
};
constexpr int kNoAction = 26;  // ^Z

int CommandOf(Key k) {
  if (k.ch != 0) return k.ch;
  for (const ScanCommand& c : kScanCommands) {
    if (c.scan == k.scan) return c.code;
  }
  return kNoAction;  // function keys call no procedure here
}

struct Editor {
  const Field& f;
  std::string buf;
  std::string picture;  // '9' or '#' per position, other bytes literals; empty: none
  int width = 1;
  int pos = 0;
  int offset = 0;  // first buffer position shown
  bool insert = false;

  bool Literal(int i) const {
    return !picture.empty() && picture[static_cast<std::size_t>(i)] != '9' &&
           picture[static_cast<std::size_t>(i)] != '#';
  }
  int Start() const { return f.col + static_cast<int>(f.prompt.size()); }
  int Visible() const { return std::max(1, std::min(width, std::min(f.right, LastColumn()) - Start() + 1)); }

  void Put(int col, char c, std::uint8_t attr) const {
    if (col < f.col || col > f.right || col > LastColumn() || f.row < 0 || f.row > LastRow()) return;
    con::PutCell(col + 1, f.row + 1, {static_cast<std::uint8_t>(c), attr});
  }

  void Draw(std::uint8_t attr) {
    const int vis = Visible();
    if (pos < offset) offset = pos;
    if (pos >= offset + vis) offset = pos - vis + 1;
    for (std::size_t i = 0; i < f.prompt.size(); ++i) Put(f.col + static_cast<int>(i), f.prompt[i], f.normal);
    for (int i = 0; i < vis; ++i) {
      const int at = offset + i;
      Put(Start() + i, at < width ? buf[static_cast<std::size_t>(at)] : ' ', attr);
    }
    internal::PlaceCursor(f.row, std::min(Start() + pos - offset, std::min(f.right, LastColumn())));
  }

  int NextPos(int p) const {
    ++p;
    while (p < width && Literal(p)) ++p;
    return p;
  }
  int PrevPos(int p) const {
    --p;
    while (p >= 0 && Literal(p)) --p;
    return p;
  }
  int FirstPos() const { return Literal(0) ? NextPos(0) : 0; }
  // The end of the run of editable positions that holds p.
  int RunEnd(int p) const {
    while (p + 1 < width && !Literal(p + 1)) ++p;
    return p;
  }

  void DeleteAt(int p) {
    if (p < 0 || p >= width || Literal(p)) return;
    const int end = RunEnd(p);
    for (int i = p; i < end; ++i) buf[static_cast<std::size_t>(i)] = buf[static_cast<std::size_t>(i) + 1];
    buf[static_cast<std::size_t>(end)] = ' ';
  }

  // Control characters are refused while the data-entry setting says so;
  // the characters of code page 437 above 127 are text.
  bool Accepts(std::uint8_t c) const {
    if ((c < 32 || c == 127) && toolkit::entry::settings.RejectControlChars) return false;
    const bool digit = c >= '0' && c <= '9';
    switch (f.kind) {
      case Kind::kBoolean:
        return std::string_view("YNTFyntf").find(static_cast<char>(c)) != std::string_view::npos;
      case Kind::kLong:
        return digit || c == '-' || c == ' ';
      case Kind::kReal:
        return digit || c == '-' || c == '.' || c == ' ';
      case Kind::kDate:
        return digit || c == ' ';
      case Kind::kString:
        return true;
    }
    return false;
  }

  // Types c at the cursor; true when the cursor went past the end.
  bool Type(std::uint8_t c) {
    if (f.kind == Kind::kReal && c == '-' && buf.find('-') != std::string::npos) return false;
    const std::size_t dot = picture.find('.');
    if (f.kind == Kind::kReal && c == '.' && dot != std::string::npos) {
      // The digits typed so far go to the right end of the integer part.
      std::string whole = toolkit::RTrim(toolkit::entry::LTrim(buf.substr(0, std::min<std::size_t>(static_cast<std::size_t>(pos), dot))));
      if (whole.size() > dot) whole = whole.substr(whole.size() - dot);
      buf.replace(0, dot, std::string(dot - whole.size(), ' ') + whole);
      pos = static_cast<int>(dot) + 1;
      return pos >= width;
    }
    if (insert) {
      const int end = RunEnd(pos);
      for (int i = end; i > pos; --i) buf[static_cast<std::size_t>(i)] = buf[static_cast<std::size_t>(i) - 1];
    }
    buf[static_cast<std::size_t>(pos)] = static_cast<char>(c);
    pos = NextPos(pos);
    return pos >= width;
  }

  void ToEnd() {
    const std::size_t last = buf.find_last_not_of(' ');
    pos = last == std::string::npos ? FirstPos() : std::min(width - 1, static_cast<int>(last) + 1);
    while (pos > 0 && Literal(pos)) --pos;
  }
};

std::string Load(const Field& f, const Value& v, int width) {
  std::string s;
  switch (f.kind) {
    case Kind::kBoolean:
      s = std::string(1, v.boolean ? toolkit::entry::settings.TrueChar
                                   : toolkit::entry::settings.FalseChar);
      break;
    case Kind::kLong:
      s = toolkit::entry::LongToStr(v.number, width);
      break;
    case Kind::kReal:
      s = toolkit::entry::RealToStr(v.real, width, f.decimals);
      break;
    case Kind::kDate:
    case Kind::kString:
      s = v.text;
      break;
  }
  if (static_cast<int>(s.size()) > width) {
    s = (f.kind == Kind::kLong || f.kind == Kind::kReal) ? std::string(static_cast<std::size_t>(width), '*')
                                                          : s.substr(0, static_cast<std::size_t>(width));
  }
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

void Store(const Field& f, const std::string& buf, Value& v) {
  switch (f.kind) {
    case Kind::kBoolean: {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
      if (c == 'Y' || c == 'T') v.boolean = true;
      if (c == 'N' || c == ' ' || c == 'F') v.boolean = false;
      break;
    }
    case Kind::kLong:
      v.number = toolkit::entry::StrToLong(buf);
      break;
    case Kind::kReal:
      v.real = toolkit::entry::StrToReal(buf);
      break;
    case Kind::kDate:
    case Kind::kString:
      v.text = buf;
      break;
  }
}

}  // namespace


Result Read(const Field& f, Value& value) {
  Editor e{f, {}, {}, 1, 0, 0, toolkit::entry::settings.InsertMode};
  switch (f.kind) {
    case Kind::kBoolean:
      e.width = 1;
      break;
    case Kind::kDate:
      e.width = toolkit::shared.CenturyOn ? 10 : 8;
      e.picture = toolkit::shared.CenturyOn ? "99/99/9999" : "99/99/99";
      break;
    case Kind::kReal:
      e.width = std::max(1, f.width);
      e.picture.assign(static_cast<std::size_t>(e.width), '#');
      if (f.decimals > 0 && f.decimals < e.width) {
        e.picture[static_cast<std::size_t>(e.width - f.decimals - 1)] = '.';
      }
      break;
    case Kind::kString:
    case Kind::kLong:
      e.width = std::max(1, f.width);
      break;
  }
  const std::string original = Load(f, value, e.width);
  e.buf = original;
  if (!e.picture.empty()) {
    for (int i = 0; i < e.width; ++i) {
      if (e.Literal(i)) e.buf[static_cast<std::size_t>(i)] = e.picture[static_cast<std::size_t>(i)];
    }
  }
  e.pos = e.FirstPos();
  if (f.start_at_end) e.ToEnd();

  Result r;
  bool abandoned = false;
  for (;;) {
    e.Draw(f.enhanced);
    // When no key can come any more (a script ran out, the terminal is
    // gone) the edit ends and the value stays as it was.
    if (!platform::keyboard::KeysCanCome()) {
      abandoned = true;
      r.last_key = kCtrlQ;
      break;
    }
    const Key key = internal::ReadKey();
    const int code = CommandOf(key);
    // The Esc of a key source that ran out ends the edit: no key can come.
    if (code == 27 && !platform::keyboard::KeysCanCome()) break;
    bool leave = false;
    switch (code) {
      case 1: e.pos = e.FirstPos(); break;
      case 4: {
        const int next = e.NextPos(e.pos);
        if (next >= e.width) leave = true;
        else e.pos = next;
        break;
      }
      case 5: case 10: case 13: case 17: case 23: case 24: case kPgDn: leave = true; break;
      case 7: e.DeleteAt(e.pos); break;
      case 8:
        if (e.pos > e.FirstPos()) {
          e.pos = e.PrevPos(e.pos);
          e.DeleteAt(e.pos);
        }
        break;
      case 19: {
        const int prev = e.PrevPos(e.pos);
        if (prev < 0) leave = true;
        else e.pos = prev;
        break;
      }
      case 20:
        if (e.buf[static_cast<std::size_t>(e.pos)] == ' ') {
          for (int n = 0; n < e.width && e.buf[static_cast<std::size_t>(e.pos)] == ' '; ++n) e.DeleteAt(e.pos);
        } else {
          for (int n = 0; n < e.width && std::isalnum(static_cast<unsigned char>(e.buf[static_cast<std::size_t>(e.pos)])); ++n) {
            const std::string before = e.buf;
            e.DeleteAt(e.pos);
            if (e.buf == before) break;
          }
        }
        break;
      case 21: e.buf = original; break;
      case 22:  // the insert state is the data-entry unit's, kept for the next edit
        e.insert = !e.insert;
        toolkit::entry::settings.InsertMode = e.insert;
        toolkit::entry::CursorOn();
        break;
      case 25:
        for (int i = e.pos; i < e.width; ++i) {
          if (!e.Literal(i)) e.buf[static_cast<std::size_t>(i)] = ' ';
        }
        break;
      case kEndKey: e.ToEnd(); break;
      default:
        if (key.ch == 0 || code == 27 || code < 32) break;  // Esc is not allowed
        if (!e.Accepts(key.ch)) break;
        leave = e.Type(key.ch);
        break;
    }
    if (!leave) continue;
    // A date must be valid before the field is left; ^Q leaves without
    // the test, and an invalid date is then not stored.
    if (f.kind == Kind::kDate && !toolkit::entry::DateValid(e.buf)) {
      if (code == kCtrlQ) {
        e.buf = original;
      } else {
        e.pos = e.FirstPos();
        continue;
      }
    }
    r.last_key = key.ch != 0 ? key.ch : static_cast<std::uint8_t>(code < 256 ? code : 0);
    break;
  }
  r.changed = !abandoned && e.buf != original;
  if (r.changed) Store(f, e.buf, value);
  // The value is shown as stored, in the normal colours.
  e.buf = Load(f, value, e.width);
  if (!e.picture.empty()) {
    for (int i = 0; i < e.width; ++i) {
      if (e.Literal(i)) e.buf[static_cast<std::size_t>(i)] = e.picture[static_cast<std::size_t>(i)];
    }
  }
  e.pos = std::min(e.pos, e.width - 1);
  e.Draw(f.normal);
  return r;
}

}  // namespace browser::entry
