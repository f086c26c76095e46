// BROWSE's search (F8, Shift+F8): a text looked for in every column of the
// grid, record by record in the grid's own order (key order under an
// index, hidden records skipped as SKIP skips them), from the record after
// the current one, once round the table.
//
// A cell matches when the text is part of its display text, letters of code
// page 437 matched without regard to case. One record costs what reading it
// costs and little more: text, memo and date cells are looked at in the
// user record as they are, and a number cell is written out only when the
// text could be part of a number at all (digits, '-', '.' and blanks).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/cell_entry.h"
#include "browser/state.h"
#include "platform/console.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace browser::internal {

using namespace toolkit::table;

namespace {

// The longest text F8 takes.
constexpr std::size_t kMaxSearchText = 70;

// Code page 437 letters to upper case: ASCII, and the accented and Greek
// letters the code page holds in both cases.
constexpr std::array<std::uint8_t, 256> MakeFold() {
  std::array<std::uint8_t, 256> fold{};
  for (int i = 0; i < 256; ++i) fold[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) fold[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 'A');
  constexpr std::uint8_t kPairs[][2] = {
      {0x81, 0x9A},  // u diaeresis
      {0x82, 0x90},  // e acute
      {0x84, 0x8E},  // a diaeresis
      {0x86, 0x8F},  // a ring
      {0x87, 0x80},  // c cedilla
      {0x91, 0x92},  // ae
      {0x94, 0x99},  // o diaeresis
      {0xA4, 0xA5},  // n tilde
      {0xE5, 0xE4},  // sigma
      {0xED, 0xE8},  // phi
  };
  for (const auto& p : kPairs) fold[p[0]] = p[1];
  return fold;
}

constexpr std::array<std::uint8_t, 256> kFold = MakeFold();

bool CanBeInNumber(std::string_view folded) {
  for (char c : folded) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ' ')) return false;
  }
  return true;
}

// Whether the folded `needle` is part of `hay`.
bool Contains(const std::uint8_t* hay, std::size_t size, std::string_view needle) {
  const std::size_t n = needle.size();
  if (n == 0 || n > size) return false;
  const std::uint8_t first = static_cast<std::uint8_t>(needle[0]);
  for (std::size_t i = 0; i + n <= size; ++i) {
    if (kFold[hay[i]] != first) continue;
    std::size_t k = 1;
    while (k < n && kFold[hay[i + k]] == static_cast<std::uint8_t>(needle[k])) ++k;
    if (k == n) return true;
  }
  return false;
}

bool Contains(std::string_view hay, std::string_view needle) {
  return Contains(reinterpret_cast<const std::uint8_t*>(hay.data()), hay.size(), needle);
}

// What every record's test needs of the text, worked out once.
struct Needle {
  std::string folded;
  bool numeric = false;  // could be part of a number's text
};

Needle MakeNeedle(std::string_view text) {
  Needle n;
  n.folded.reserve(text.size());
  for (char c : text) n.folded.push_back(static_cast<char>(kFold[static_cast<std::uint8_t>(c)]));
  n.numeric = CanBeInNumber(n.folded);
  return n;
}

bool CellMatches(std::uint8_t f, const Needle& needle) {
  const std::uint8_t* slot = FieldAddress(f);
  if (slot == nullptr) return false;
  const std::size_t len = FieldLen(f);
  switch (FieldType(f)) {
    case 'C':
    case 'M':
      return Contains(slot + 1, std::min<std::size_t>(slot[0], len), needle.folded);
    case 'D':
      return Contains(slot + 1, std::min<std::size_t>(slot[0], len + 2), needle.folded);
    case 'L':
      return Contains(GetBool(slot) ? "T" : "F", needle.folded);
    case 'N':
      return needle.numeric && Contains(DisplayText(f), needle.folded);
    default:
      return false;
  }
}

// The first column of the current record that matches, in column order
// (from the last column backwards), or 0.
int MatchingColumn(const Needle& needle, bool backward) {
  for (int k = 1; k <= st.ColumnCount; ++k) {
    const int i = backward ? st.ColumnCount + 1 - k : k;
    if (CellMatches(st.ColumnOrder[static_cast<std::size_t>(i)], needle)) return i;
  }
  return 0;
}

void Say(const std::string& text) {
  ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
  WriteAt(st.MessageRow, st.WindowLeft, text, st.Normal.Attr());
}

// The cursor onto column `column` of the record found, the grid moved only
// as far as it must: a record on screen keeps its row.
void ShowMatch(int column) {
  const std::int32_t rec = RecNo();
  const int first = st.FirstScrolledColumn;
  st.CurrentColumn = column;
  if (column > st.LockCount) {
    if (column < st.FirstScrolledColumn) st.FirstScrolledColumn = column;
    ComputeColumns();
    while (column > st.LastVisibleColumn && st.FirstScrolledColumn < column) {
      ++st.FirstScrolledColumn;
      ComputeColumns();
    }
  }
  int row = 0;
  for (int k = 1; k <= st.DataRows; ++k) {
    if (st.RowRecords[static_cast<std::size_t>(k)] == rec) row = k;
  }
  if (row == 0) {
    ResetView();
  } else {
    st.CurrentOrdinal = st.TopOrdinal + row - 1;
    if (st.FirstScrolledColumn != first) RedrawKeepTop();
    DrawStatusValues();
  }
  RestoreEnterModeIfPending();
  CallMoveHook();
}

}  // namespace

bool CellContains(std::uint8_t field, std::string_view text) {
  return CellMatches(field, MakeNeedle(text));
}

void Search(bool backward, bool ask) {
  if (RecCount() == 0 || AtEof()) return;
  if (ask) {
    const int width = std::clamp<int>(st.WindowWidth - 9, 1, static_cast<int>(kMaxSearchText));
    const entry::Field f = [&] {
      entry::Field field;
      field.row = st.MessageRow;
      field.col = st.WindowLeft;
      field.right = st.WindowRight;
      field.prompt = "Search: ";
      field.kind = entry::Kind::kString;
      field.width = width;
      field.normal = st.Normal.Attr();
      field.enhanced = st.Enhanced.Attr();
      return field;
    }();
    entry::Value v;
    entry::Read(f, v);
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    const std::string typed = toolkit::RTrim(v.text);
    // An empty text repeats the last search.
    if (!typed.empty()) st.SearchText = typed;
  }
  if (st.SearchText.empty()) return;

  const Needle needle = MakeNeedle(st.SearchText);
  const std::int32_t start = RecNo();
  Say("Searching...");
  platform::console::Flush();
  // Once round: the records after the current one to the end, then from
  // the other end up to the current one itself.
  bool wrapped = false;
  int column = 0;
  SKIP(backward ? -1 : 1);
  for (;;) {
    if (backward ? AtBof() : AtEof()) {
      if (wrapped) break;
      wrapped = true;
      if (backward) {
        GoBottom();
      } else {
        GoTop();
      }
      if (AtEof()) break;
    }
    column = MatchingColumn(needle, backward);
    if (column != 0 || (wrapped && RecNo() == start)) break;
    SKIP(backward ? -1 : 1);
  }
  ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
  if (column == 0) {
    GO(start);
    DiscardKeys();
    Say(st.SearchText + " not found. Press any key...");
    ReadKey();
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    return;
  }
  ShowMatch(column);
}

}  // namespace browser::internal
