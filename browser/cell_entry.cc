// BROWSE's one-field entry: a driver of the data-entry unit's line editor
// (toolkit/entry/line_editor.h). The buffer, its moves and edits, the key
// map and the date check are the line editor's; what is the cell's own is
// here: it keeps to its columns and scrolls sideways under the cursor, ends
// on the keys that move between cells, and calls no procedures.
#include "browser/cell_entry.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "browser/state.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/line_editor.h"
#include "toolkit/table/shared_state.h"

namespace browser::entry {

namespace {

namespace con = platform::console;

// The last screen column and row (0-based) a field is drawn in.
int LastColumn() { return con::Columns() - 1; }
int LastRow() { return con::Rows() - 1; }
namespace kb = platform::keyboard;
namespace line = toolkit::entry::line;
using internal::Key;
using kb::Ctrl;

// The line editor's shape of a cell of the given kind.
line::Shape ShapeOf(const Field& f) {
  line::Shape s;
  switch (f.kind) {
    case Kind::kBoolean: s.type = toolkit::entry::kBoolean; break;
    case Kind::kDate: s.type = toolkit::entry::kDate; break;
    case Kind::kReal: s.type = toolkit::entry::kReal; break;
    case Kind::kString: s.type = toolkit::entry::kString; break;
    case Kind::kLong: s.type = toolkit::entry::kLongInt; break;
  }
  s.width = std::max(1, f.width);
  s.decimals = f.decimals;
  // A table's text holds every character of code page 437.
  s.high_chars = true;
  line::SetBuiltInPicture(s);
  return s;
}

// The cell on the screen: the prompt, then as much of the buffer as fits
// between the value's start and the cell's right end, from `offset` on.
struct View {
  const Field& f;
  int offset = 0;  // first buffer position shown

  int Start() const { return f.col + static_cast<int>(f.prompt.size()); }
  int Visible(int width) const { return std::max(1, std::min(width, std::min(f.right, LastColumn()) - Start() + 1)); }

  void Put(int col, char c, std::uint8_t attr) const {
    if (col < f.col || col > f.right || col > LastColumn() || f.row < 0 || f.row > LastRow()) return;
    con::PutCell(col + 1, f.row + 1, {static_cast<std::uint8_t>(c), attr});
  }

  void Draw(const line::Shape& s, const line::Buffer& b, std::uint8_t attr) {
    const int vis = Visible(s.width);
    if (b.pos < offset) offset = b.pos;
    if (b.pos >= offset + vis) offset = b.pos - vis + 1;
    for (std::size_t i = 0; i < f.prompt.size(); ++i) Put(f.col + static_cast<int>(i), f.prompt[i], f.normal);
    for (int i = 0; i < vis; ++i) {
      const int at = offset + i;
      Put(Start() + i, at < s.width ? b.buf[static_cast<std::size_t>(at)] : ' ', attr);
    }
    internal::PlaceCursor(f.row, std::min(Start() + b.pos - offset, std::min(f.right, LastColumn())));
  }
};

// The value as the buffer's text, the picture's literals in place.
std::string Load(const Field& f, const line::Shape& s, const Value& v) {
  const int width = s.width;
  std::string text;
  switch (f.kind) {
    case Kind::kBoolean:
      text = std::string(1, v.boolean ? toolkit::entry::settings.TrueChar : toolkit::entry::settings.FalseChar);
      break;
    case Kind::kLong: text = toolkit::entry::LongToStr(v.number, width); break;
    case Kind::kReal: text = toolkit::entry::RealToStr(v.real, width, s.decimals); break;
    case Kind::kDate: case Kind::kString: text = v.text; break;
  }
  if (static_cast<int>(text.size()) > width) {
    text = (f.kind == Kind::kLong || f.kind == Kind::kReal) ? std::string(static_cast<std::size_t>(width), '*')
                                                            : text.substr(0, static_cast<std::size_t>(width));
  }
  text.resize(static_cast<std::size_t>(width), ' ');
  line::PlaceLiterals(s, text);
  return text;
}

void Store(const Field& f, const std::string& buf, Value& v) {
  switch (f.kind) {
    case Kind::kBoolean: {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
      if (c == 'Y' || c == 'T') v.boolean = true;
      if (c == 'N' || c == ' ' || c == 'F') v.boolean = false;
      break;
    }
    case Kind::kLong: v.number = toolkit::entry::StrToLong(buf); break;
    case Kind::kReal: v.real = toolkit::entry::StrToReal(buf); break;
    case Kind::kDate: case Kind::kString: v.text = buf; break;
  }
}

// The next key as the line editor's code: a typed character or control key
// as itself, an extended key mapped (its scan code in `scan`).
toolkit::entry::KeyCode NextCode(Key* key) {
  *key = internal::ReadKey();
  return key->ch != 0 ? key->ch : line::MapScan(key->scan);
}

// The keys that leave a cell (with the cursor's moves past either end, and
// a character typed into the last position).
bool EndsCell(toolkit::entry::KeyCode code) {
  switch (code) {
    case Ctrl('E'): case Ctrl('X'): case Ctrl('Q'): case Ctrl('W'): case kb::kEnter: case kb::kLineFeed:
    case toolkit::entry::kPgDnKey:
      return true;
    default:
      return false;
  }
}

// One key of the edit; true when it leaves the cell.
bool EditKey(const line::Shape& s, line::Buffer& b, const std::string& original, toolkit::entry::KeyCode code,
             const Key& key) {
  if (code == kb::kEnter || code == kb::kLineFeed) {
    if (b.typed && (s.type == toolkit::entry::kLongInt || s.type == toolkit::entry::kReal)) line::AlignNumber(s, b);
    return true;
  }
  if (EndsCell(code)) return true;
  switch (code) {
    case Ctrl('A'): b.pos = line::FirstPos(s); break;
    case Ctrl('D'): {
      const int next = line::NextPos(s, b.pos);
      if (next >= s.width) return true;
      b.pos = next;
      break;
    }
    case Ctrl('S'): {
      const int prev = line::PrevPos(s, b.pos);
      if (prev < 0) return true;
      b.pos = prev;
      break;
    }
    case Ctrl('G'): line::DeleteAt(s, b, b.pos); break;
    case kb::kBackspace: line::Backspace(s, b); break;
    case Ctrl('T'): line::DeleteWord(s, b); break;
    case Ctrl('U'): b.buf = original; break;
    case Ctrl('V'):  // the insert state is the data-entry unit's, kept for the next edit
      toolkit::entry::settings.InsertMode = !toolkit::entry::settings.InsertMode;
      toolkit::entry::CursorOn();
      break;
    case Ctrl('Y'): line::ClearToEnd(s, b); break;
    case toolkit::entry::kEndKey: line::ToEnd(s, b); break;
    default:
      // Esc, the other control keys and the function keys do nothing here.
      if (key.ch < 32) break;
      switch (line::Type(s, b, static_cast<char>(key.ch))) {
        case line::Typed::kRefused: toolkit::entry::Bell(); break;
        case line::Typed::kFilled: return true;
        case line::Typed::kIgnored: case line::Typed::kTyped: break;
      }
      break;
  }
  return false;
}

}  // namespace

Result Read(const Field& f, Value& value) {
  const line::Shape shape = ShapeOf(f);
  View view{f};
  const std::string original = Load(f, shape, value);
  line::Buffer b;
  b.buf = original;
  b.pos = line::FirstPos(shape);
  if (f.start_at_end) line::ToEnd(shape, b);

  Result r;
  bool abandoned = false;
  for (;;) {
    view.Draw(shape, b, f.enhanced);
    // When no key can come any more (a script ran out, the terminal is
    // gone) the edit ends and the value stays as it was.
    if (!kb::KeysCanCome()) {
      abandoned = true;
      r.last_key = kCtrlQ;
      break;
    }
    Key key;
    const toolkit::entry::KeyCode code = NextCode(&key);
    // The Esc of a key source that ran out ends the edit: no key can come.
    if (code == kb::kEsc && !kb::KeysCanCome()) break;
    if (!EditKey(shape, b, original, code, key)) continue;
    // The value must pass the line editor's check before the cell is left;
    // ^Q leaves without it, and a value that fails is then not stored.
    bool bell = true;
    std::string checked = b.buf;
    if (!line::Valid(shape, checked, &bell)) {
      if (code != Ctrl('Q')) {
        if (bell) toolkit::entry::Bell();
        b.pos = line::FirstPos(shape);
        continue;
      }
      b.buf = original;
    }
    r.last_key = static_cast<std::uint8_t>(code < 256 ? code : 0);
    break;
  }
  r.changed = !abandoned && b.buf != original;
  if (r.changed) Store(f, b.buf, value);
  // The value is shown as stored, in the normal colours.
  b.buf = Load(f, shape, value);
  b.pos = std::min(b.pos, shape.width - 1);
  view.Draw(shape, b, f.normal);
  return r;
}

}  // namespace browser::entry
