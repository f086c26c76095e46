// BROWSE's search (F8, Shift+F8): a text looked for in every column of the
// grid, record by record in the grid's own order (key order under an
// index, hidden records skipped as SKIP skips them), from the record after
// the current one, once round the table.
//
// A cell matches when the text is part of its display text, letters of code
// page 437 matched without regard to case. One record costs what reading it
// costs and little more: text, memo and date cells are looked at in the
// user record as they are, a number cell only when the text could be part
// of a number at all (digits, '-', '.' and blanks), and then in its stored
// bytes where they are the very text shown; only other numbers are written
// out as the grid shows them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One column as the search looks at it: worked out once per search, so
// that a record costs no call into the table engine but the move to it.
struct Cell {
  int column = 0;
  std::uint8_t field = 0;
  char type = ' ';
  const std::uint8_t* slot = nullptr;  // in the user record
  std::size_t length = 0;              // the field's length in the file
  std::size_t offset = 0;              // of the field in the raw record
  std::uint8_t decimals = 0;
};

// Whether the stored bytes of a number field are the very text the grid
// shows for it: right-aligned, an optional '-', digits without a leading
// zero, and with decimals a '.' and exactly that many digits; few enough
// digits that the number read back is written out the same. Only
// then can the search look at the stored bytes instead of writing the
// number out.
bool ShownAsStored(const std::uint8_t* raw, std::size_t length, std::uint8_t decimals) {
  std::size_t i = 0;
  while (i < length && raw[i] == ' ') ++i;
  if (i == length) return false;
  bool negative = false;
  if (raw[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t int_from = i;
  while (i < length && raw[i] >= '0' && raw[i] <= '9') ++i;
  const std::size_t int_digits = i - int_from;
  if (int_digits == 0 || (int_digits > 1 && raw[int_from] == '0')) return false;
  bool nonzero = false;
  for (std::size_t k = int_from; k < i; ++k) nonzero = nonzero || raw[k] != '0';
  std::size_t digits = int_digits;
  if (decimals > 0) {
    if (i == length || raw[i] != '.') return false;
    ++i;
    const std::size_t frac_from = i;
    while (i < length && raw[i] >= '0' && raw[i] <= '9') ++i;
    if (i - frac_from != decimals) return false;
    for (std::size_t k = frac_from; k < i; ++k) nonzero = nonzero || raw[k] != '0';
    digits += decimals;
  }
  if (negative && !nonzero) return false;  // "-0" is shown as "0"
  // A whole number is held in 32 bits, a number with decimals as a 48-bit
  // real: up to 9 and 11 digits come back as they were.
  return i == length && digits <= (decimals == 0 ? 9u : 11u);
}

bool CellMatches(const Cell& c, const std::uint8_t* raw, std::size_t raw_size, const Needle& needle) {
  switch (c.type) {
    case 'C':
    case 'M':
      return Contains(c.slot + 1, std::min<std::size_t>(c.slot[0], c.length), needle.folded);
    case 'D':
      return Contains(c.slot + 1, std::min<std::size_t>(c.slot[0], c.length + 2), needle.folded);
    case 'L':
      return Contains(GetBool(c.slot) ? "T" : "F", needle.folded);
    case 'N':
      if (c.offset + c.length <= raw_size && ShownAsStored(raw + c.offset, c.length, c.decimals)) {
        return Contains(raw + c.offset, c.length, needle.folded);
      }
      return Contains(DisplayText(c.field), needle.folded);
    default:
      return false;
  }
}

// Column `column`, showing `field`, as the search looks at it; false when
// it cannot hold the text: a number column only when the text could be
// part of a number, a logical one only for "T" or "F".
bool PlanCell(int column, std::uint8_t field, const Needle& needle, Cell* c) {
  const TableFile& t = CurrentWorkArea().Table;
  c->column = column;
  c->field = field;
  c->type = FieldType(field);
  c->slot = FieldAddress(field);
  c->length = FieldLen(field);
  c->decimals = FieldDec(field);
  if (c->slot == nullptr || field == 0 || field > t.Fields.size()) return false;
  c->offset = t.Fields[field - 1u].Offset;
  if (c->type == 'N' && !needle.numeric) return false;
  if (c->type == 'L' && needle.folded != "T" && needle.folded != "F") return false;
  return true;
}

// The columns of the grid that can hold the text, in column order.
std::vector<Cell> PlanCells(const Needle& needle) {
  std::vector<Cell> cells;
  for (int i = 1; i <= st.ColumnCount; ++i) {
    Cell c;
    if (PlanCell(i, st.ColumnOrder[static_cast<std::size_t>(i)], needle, &c)) cells.push_back(c);
  }
  return cells;
}

// The first column of the current record that matches, in column order
// (from the last column backwards), or 0.
int MatchingColumn(const std::vector<Cell>& cells, const Needle& needle, bool backward) {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  const std::size_t n = cells.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Cell& c = cells[backward ? n - 1 - k : k];
    if (CellMatches(c, raw.data(), raw.size(), needle)) return c.column;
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
  const Needle needle = MakeNeedle(text);
  Cell c;
  if (!PlanCell(1, field, needle, &c)) return false;
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  return CellMatches(c, raw.data(), raw.size(), needle);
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
  const std::vector<Cell> cells = PlanCells(needle);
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
    column = MatchingColumn(cells, needle, backward);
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
