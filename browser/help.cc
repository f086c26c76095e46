// BROWSE's help (F1): a window over the grid with every key and what it
// does, the keys the current options forbid marked with the option, and the
// open indexes with their keys. Any key closes it and gives back the cells
// it covered; the menu line is never covered.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/state.h"
#include "platform/console.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace browser::internal {

namespace con = platform::console;

namespace {

constexpr int kBoxWidth = 72;
constexpr std::uint8_t kBoxAttr = 0x1F;     // white on blue
constexpr std::uint8_t kRefusedAttr = 0x1E;  // yellow on blue

struct HelpLine {
  std::string keys, what, refused;  // refused: why the options forbid it, or empty
};

// Why a command that changes the table is refused, or empty.
std::string ModifyRefusal(bool own_option, const char* option) {
  if (st.ReadOnly) return "read-only table";
  if (st.NoModify) return "not with NOMODIFY";
  if (own_option) return std::string("not with ") + option;
  return {};
}

bool GridHasMemo() {
  for (int i = 1; i <= st.ColumnCount; ++i) {
    if (toolkit::table::FieldType(st.ColumnOrder[static_cast<std::size_t>(i)]) == 'M') return true;
  }
  return false;
}

std::vector<HelpLine> KeyLines() {
  std::vector<HelpLine> lines = {
      {"Up, Down", "previous, next record", ""},
      {"PgUp, PgDn", "a page back, a page forward", ""},
      {"Home, End", "first, last record", ""},
      {"Left, Right", "previous, next column", ""},
      {st.ReadOnly ? "F2" : "F2, typing", "edit the current cell", ModifyRefusal(false, "")},
      {"F3", "append a record", ModifyRefusal(st.NoAppend, "NOAPPEND")},
      {"F4", "pack away the records marked deleted", ModifyRefusal(st.NoPack, "NOPACK")},
      {"F5", "go to a record number", ""},
      {"F6", "find a key in the index", st.IndexActive ? "" : "no index open"},
      {"F7", "change the BROWSE command", st.Command ? "" : "needs COMMAND"},
      {"F8, Shift+F8", "search the columns, forward, backward", ""},
      {"Ctrl+U", "mark the record deleted, or recall it", ModifyRefusal(st.NoDelete, "NODELETE")},
      {"F1, Esc", "this help, leave BROWSE", ""},
  };
  if (GridHasMemo()) lines.insert(lines.begin() + 5, {"F2, Enter", "on a memo cell: show the memo", ""});
  return lines;
}

std::vector<std::string> IndexLines() {
  std::vector<std::string> lines;
  toolkit::IndexHooks& hooks = toolkit::shared.IndexHooks;
  if (!st.IndexActive || hooks.IndexFileName == nullptr) return lines;
  for (int n = 1; n <= kHelpOrders; ++n) {
    std::uint8_t order = static_cast<std::uint8_t>(n);
    const std::string name = toolkit::RTrim(hooks.IndexFileName(order));
    if (name.empty()) continue;
    std::string line = std::to_string(n) + "  " + name;
    const std::string& key = st.IndexKeyText[static_cast<std::size_t>(n)];
    if (!key.empty()) line += "  key " + key;
    lines.push_back(line);
  }
  return lines;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// One row of the box: borders and the text between them.
void BoxRow(int row, int left, const std::string& inner, std::uint8_t attr) {
  WriteAt(row, left, "\xBA", kBoxAttr);
  WriteAt(row, left + 1, Padded(inner, kBoxWidth - 2), attr);
  WriteAt(row, left + kBoxWidth - 1, "\xBA", kBoxAttr);
}

// A border row with a title in it.
void BorderRow(int row, int left, char l, char r, char bar, const std::string& title) {
  std::string line(static_cast<std::size_t>(kBoxWidth), bar);
  line.front() = l;
  line.back() = r;
  if (!title.empty()) line.replace(3, title.size() + 2, " " + title + " ");
  WriteAt(row, left, line, kBoxAttr);
}

}  // namespace

void ShowHelp() {
  const std::vector<HelpLine> keys = KeyLines();
  const std::vector<std::string> indexes = IndexLines();
  const int rows = 2 + static_cast<int>(keys.size()) + (indexes.empty() ? 0 : 1 + static_cast<int>(indexes.size()));
  // Below the menu line, centred in the window as far as it goes.
  const int top = st.HeaderRow;
  const int left = st.WindowLeft + std::max(0, (st.WindowWidth - kBoxWidth) / 2);
  const int bottom = std::min(st.WindowBottom, top + rows - 1);

  std::vector<con::Cell> saved;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c < left + kBoxWidth; ++c) saved.push_back(con::GetCell(c + 1, r + 1));
  }

  int row = top;
  BorderRow(row++, left, '\xC9', '\xBB', '\xCD', "BROWSE keys");
  for (const HelpLine& k : keys) {
    std::string inner(1, ' ');
    inner += Padded(k.keys, 14);
    inner += Padded(k.what, 38);
    inner += k.refused;
    BoxRow(row++, left, inner, k.refused.empty() ? kBoxAttr : kRefusedAttr);
  }
  if (!indexes.empty()) {
    BorderRow(row++, left, '\xC7', '\xB6', '\xC4', "Indexes, by order");
    for (const std::string& line : indexes) BoxRow(row++, left, " " + line, kBoxAttr);
  }
  BorderRow(row, left, '\xC8', '\xBC', '\xCD', "any key closes this window");

  PlaceCursor(bottom, left + kBoxWidth - 1);
  con::CursorShape shape = con::GetCursorShape();
  con::SetCursorShape(con::CursorShape::kHidden);
  ReadKey();
  con::SetCursorShape(shape);

  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c < left + kBoxWidth; ++c) {
      if (c >= st.WindowLeft && c <= st.WindowRight) con::PutCell(c + 1, r + 1, saved[i]);
      ++i;
    }
  }
}

}  // namespace browser::internal

namespace browser {

void SetIndexKeyText(int order, std::string_view text) {
  if (order < 1 || order > internal::kHelpOrders) return;
  internal::st.IndexKeyText[static_cast<std::size_t>(order)] = std::string(text.substr(0, 40));
}

}  // namespace browser
