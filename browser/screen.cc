// BROWSE's screen: the clipped cell writes, the column layout, the frame
// (menu, header row, status line), the data rows and the one-line scrolls.
// Every cell goes through WriteAt/ColourArea, which keep to the window.
#include <algorithm>
#include <cstdint>
#include <string>

#include "browser/state.h"
#include "toolkit/entry/entry.h"
#include "platform/console.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace browser::internal {

namespace con = platform::console;
using namespace toolkit::table;

// Turns the browse state and the current table position into console cells, with nearly all
// functions sharing this one object. LayoutColumns gives each field a start and a width,
// ComputeColumns picks the columns to draw, and the row functions then use that list, so layout
// must come before the frame and the frame before the rows. CurrentOrdinal minus TopOrdinal places
// the current record on the screen, and RowRecords remembers which record each row shows. Rows and
// columns count from 0 here and from 1 in the console, hence the + 1 at the console calls.
BrowseState st;

namespace {

bool InWindowRow(int row) { return row >= st.WindowTop && row <= st.WindowBottom; }

// The columns drawn by the last DrawFrame, in drawing order.
std::vector<int> drawn_columns;

// The returned view points into a static string that the next call overwrites, so a caller has to
// copy it at once, as DrawFrame does.
std::string_view MenuItems() {
  static std::string menu;
  menu.clear();
  const bool modify = !st.NoModify;
  if (modify && !st.NoDelete) menu += "^U=Delete  ";
  menu += "Esc=Quit  ";
  if (modify) menu += "F2=Edit  ";
  if (modify && !st.NoAppend) menu += "F3=Append  ";
  if (modify && !st.NoPack) menu += "F4=Pack  ";
  menu += "F5=GoTo  ";
  if (st.IndexActive) menu += "F6=Find  ";
  if (st.Command) menu += "F7=Command  ";
  return menu;
}

std::string HeaderText(std::uint8_t field) {
  for (const HeaderNode& h : st.HeaderList) {
    // The parser puts an entry for field 0 at the head of the list; the zero test keeps it from
    // ever serving as a header. The first entry for a field wins.
    if (h.field == field && field != 0) return h.text;
  }
  return Field(field);
}

// The distance scrolled columns move left so that the first of them lands just after the locked
// ones. With one locked column and widths 10, 5 and 8 from column 0, the starts are 0, 11 and 17;
// if column 3 is the first scrolled, the offset is 17 - 11 = 6 and it is drawn at 11.
int ScrollOffset() {
  if (st.FirstScrolledColumn > st.ColumnCount) return 0;
  const int first = st.ColumnStart[st.ColumnOrder[st.FirstScrolledColumn]];
  const int base = st.LockCount == 0 ? st.WindowLeft : st.ColumnStart[st.ColumnOrder[st.LockCount + 1]];
  return std::max(0, first - base);
}

bool Fits(int i) {
  const int w = st.ColumnWidth[st.ColumnOrder[i]];
  // The cell after the column must lie in the window too. With WindowRight 79, a column 10 wide
  // fits from 69 at the latest, and one as wide as the window does not fit at all.
  return ColumnScreenStart(i) + w <= st.WindowRight;
}

bool StartsInside(int i) {
  const int s = ColumnScreenStart(i);
  return s >= st.WindowLeft && s <= st.WindowRight;
}

int CurrentRowOnScreen() { return st.FirstDataRow + st.CurrentOrdinal - st.TopOrdinal; }

// How many characters a field's value takes on the screen: its length, but
// a date with a four-digit year takes ten.
int ShownLength(std::uint8_t f) {
  // Layout, the deleted colour and the highlight all take their width from here, so they agree on
  // a date of length 8 growing to 10.
  const int len = FieldLen(f);
  if (FieldType(f) == 'D' && toolkit::shared.CenturyOn) return std::max(len, 10);
  return len;
}

}  // namespace

// ---- Clipped cell writes ----------------------------------------------

void WriteAt(int row, int col, std::string_view cp437, std::uint8_t attr) {
  if (!InWindowRow(row)) return;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const int c = col + static_cast<int>(i);
    // A start left of the window loses only its leading characters, so the loop goes on; past the
    // right edge nothing more can show, so it stops.
    if (c < st.WindowLeft) continue;
    if (c > st.WindowRight) break;
    con::PutCell(c + 1, row + 1, {static_cast<std::uint8_t>(cp437[i]), attr});
  }
}

void ColourArea(int row, int col, int count, std::uint8_t attr) {
  if (!InWindowRow(row)) return;
  const int from = std::max(col, st.WindowLeft);
  const int to = std::min(col + count - 1, st.WindowRight);
  for (int c = from; c <= to; ++c) {
    // The cell is read back first so that only its colour changes and the character stays.
    con::Cell cell = con::GetCell(c + 1, row + 1);
    cell.attr = attr;
    con::PutCell(c + 1, row + 1, cell);
  }
}

void ClearRow(int row, int from_col, std::uint8_t attr) {
  if (!InWindowRow(row)) return;
  for (int c = std::max(from_col, st.WindowLeft); c <= st.WindowRight; ++c) {
    con::PutCell(c + 1, row + 1, {' ', attr});
  }
}

void ClearWindow() {
  for (int r = st.WindowTop; r <= st.WindowBottom; ++r) ClearRow(r, st.WindowLeft, st.Normal.Attr());
}

void PlaceCursor(int row, int col) {
  con::Window(1, 1, con::Columns(), con::Rows());
  // A cell outside the window leaves the cursor at the nearest edge. The clamp needs left <= right
  // and top <= bottom.
  con::GotoXY(std::clamp(col, st.WindowLeft, st.WindowRight) + 1,
              std::clamp(row, st.WindowTop, st.WindowBottom) + 1);
}

// ---- Cells --------------------------------------------------------------

std::string DisplayText(std::uint8_t n) {
  const std::uint8_t* slot = FieldAddress(n);
  if (slot == nullptr) return {};
  const int len = FieldLen(n);
  switch (FieldType(n)) {
    case 'C':
    case 'M':
      return GetText(slot, static_cast<std::size_t>(len));
    case 'D':
      // A date of length 8 is asked for with 10, the width ShownLength allows with the century on;
      // DrawCurrentRow cuts the text to the column.
      return GetText(slot, static_cast<std::size_t>(len) + 2);
    case 'L':
      return GetBool(slot) ? "T" : "F";
    case 'N':
      // A number the user record cannot hold is shown as stored.
      if (!FieldHeld(n)) {
        std::string text = FieldShownAsStored(n);
        // Right-aligned like other numbers: "12" in a field of length 5 gets three blanks in
        // front.
        if (text.size() < static_cast<std::size_t>(len)) text.insert(0, static_cast<std::size_t>(len) - text.size(), ' ');
        return text;
      }
      // The slot holds a long when the field has no decimals and a real otherwise, so the getter
      // must follow FieldDec.
      if (FieldDec(n) == 0) return toolkit::entry::LongToStr(GetLong(slot), len);
      return toolkit::entry::RealToStr(GetReal(slot), len, FieldDec(n));
    default:
      return {};
  }
}

bool CurrentDeleted() {
  const WorkArea& a = CurrentWorkArea();
  // The first byte of the user record is the deleted mark. The null test has to stand before the
  // read of that byte.
  return a.InUse && a.UserRecordAddress != nullptr && !a.Table.Eof && a.UserRecordAddress[0] != 0;
}

int ColumnScreenStart(int i) {
  // A position that is no column lands one past the right edge, where StartsInside rejects it and
  // WriteAt draws nothing.
  if (i < 1 || i > st.ColumnCount) return st.WindowRight + 1;
  const int start = st.ColumnStart[st.ColumnOrder[i]];
  return i <= st.LockCount ? start : start - ScrollOffset();
}

void LayoutColumns() {
  // A count of 0 means that no columns were chosen, so the table's fields are taken, up to
  // kMaxColumns. ColumnOrder is used as it stands.
  if (st.ColumnCount == 0) st.ColumnCount = std::min<int>(FieldCount(), kMaxColumns);
  if (st.ColumnCount == 0) return;
  st.ColumnStart[st.ColumnOrder[1]] = st.WindowLeft;
  for (int i = 1; i <= st.ColumnCount; ++i) {
    const std::uint8_t f = st.ColumnOrder[i];
    // A field of length 3 headed QUANTITY gets width 8, and the next column starts 9 further on,
    // leaving one blank between. Widths and starts are stored by field number, not by position, so
    // a field may appear only once in ColumnOrder; ParseFields drops repeats.
    const int w = std::min(std::max<int>(ShownLength(f), static_cast<int>(HeaderText(f).size())),
                           st.WindowWidth);
    st.ColumnWidth[f] = w;
    // The last column sets no start for a column after it.
    if (i < st.ColumnCount) st.ColumnStart[st.ColumnOrder[i + 1]] = st.ColumnStart[f] + w + 1;
  }
}

// ---- Frame ----------------------------------------------------------------

void ComputeColumns() {
  drawn_columns.clear();
  // Locked columns stay at their place; the first that does not fit is
  // still shown clipped when it starts inside the window, and ends them.
  for (int i = 1; i <= st.LockCount && i <= st.ColumnCount; ++i) {
    if (!StartsInside(i)) break;
    drawn_columns.push_back(i);
    if (!Fits(i)) break;
  }
  // Scrolled columns while they fit; the first of them always when it starts
  // inside the window (a column wider than the room left), and the next one
  // that does not fit clipped, without counting as visible.
  st.LastVisibleColumn = st.LockCount;
  for (int i = st.FirstScrolledColumn; i <= st.ColumnCount; ++i) {
    if (!StartsInside(i)) break;
    drawn_columns.push_back(i);
    if (!Fits(i) && i != st.FirstScrolledColumn) break;
    st.LastVisibleColumn = i;
    if (!Fits(i)) break;
  }
}

void DrawFrame() {
  if (!st.NoMenu) {
    std::string menu(MenuItems().substr(0, static_cast<std::size_t>(st.WindowWidth)));
    menu.resize(static_cast<std::size_t>(st.WindowWidth), ' ');
    WriteAt(st.WindowTop, st.WindowLeft, menu, 0x0E);
  }

  const std::uint8_t frame = st.Frame.Attr();
  // The dashes go down first and the headers over them, so the gaps between headers stay dashed.
  WriteAt(st.HeaderRow, st.WindowLeft, std::string(static_cast<std::size_t>(st.WindowWidth), '-'),
          frame);
  ComputeColumns();
  for (int i : drawn_columns) {
    const std::uint8_t f = st.ColumnOrder[i];
    std::string h = HeaderText(f).substr(0, static_cast<std::size_t>(st.ColumnWidth[f]));
    WriteAt(st.HeaderRow, ColumnScreenStart(i), h, frame);
  }

  if (!st.NoStatus) {
    // The template brings the separators; the values are then written over it at fixed offsets,
    // each only when the window is wide enough for it.
    std::string line(kStatusTemplate.substr(0, static_cast<std::size_t>(st.WindowWidth)));
    WriteAt(st.StatusRow, st.WindowLeft, line, frame);
    // No drive letters here: the current drive is shown as C.
    if (st.WindowLeft + 9 <= st.WindowRight) WriteAt(st.StatusRow, st.WindowLeft + 9, "C", frame);
    // The name keeps to its 12 columns, so the separators stay.
    if (st.WindowLeft + 13 < st.WindowRight - 12) {
      WriteAt(st.StatusRow, st.WindowLeft + 13, TableName().substr(0, 12), frame);
    }
    if (st.IndexActive && st.WindowLeft + 26 < st.WindowRight - 12) {
      WriteAt(st.StatusRow, st.WindowLeft + 26, IndexFileName(1).substr(0, 12), frame);
    }
    DrawStatusValues();
  }
}

void DrawStatusValues() {
  // Rewrites just the values that depend on the current record, without touching the rest of the
  // frame. Each is padded to a fixed width so that a shorter value wipes out a longer one.
  if (st.NoStatus) return;
  const std::uint8_t frame = st.Frame.Attr();
  const int left = st.WindowLeft;
  if (left + 60 < st.WindowRight - 13) {
    std::string rec = std::to_string(RecNo()) + "/" + std::to_string(RecCount()) + "     ";
    rec.resize(15, ' ');  // up to the separator before "Del"
    WriteAt(st.StatusRow, left + 60, rec, frame);
  }
  if (left + 76 <= st.WindowRight - 3) {
    WriteAt(st.StatusRow, left + 76, CurrentDeleted() ? "Del" : "   ", frame);
  }
  if (st.IndexActive) {
    const std::string key = KeyOfCurrentRecord();
    if (left + 42 < st.WindowRight - 3) {
      WriteAt(st.StatusRow, left + 42, toolkit::entry::LongToStr(static_cast<std::int64_t>(key.size()), 3),
              frame);
    }
    if (left + 46 < st.WindowRight - 9) {
      std::string k = key.substr(0, 9);
      k.resize(9, ' ');
      WriteAt(st.StatusRow, left + 46, k, frame);
    }
  }
}

// ---- Rows -----------------------------------------------------------------

void DrawCurrentRow() {
  const int slot = st.CurrentOrdinal - st.TopOrdinal + 1;
  // With CurrentOrdinal 4 and TopOrdinal 0 the slot is 5. A record outside the data rows is
  // skipped, which also keeps the index into RowRecords in range.
  if (slot < 1 || slot > st.DataRows) return;
  const bool have = RecCount() > 0 && !AtEof();
  // 0 marks a row without a record. RedrawKeepTop and Relayout rely on slot 1 to know the record
  // at the top.
  st.RowRecords[static_cast<std::size_t>(slot)] = have ? RecNo() : 0;
  if (!have) return;
  const int row = CurrentRowOnScreen();
  const bool deleted = CurrentDeleted();
  for (int i : drawn_columns) {
    const std::uint8_t f = st.ColumnOrder[i];
    const int w = st.ColumnWidth[f];
    std::string cell = DisplayText(f).substr(0, static_cast<std::size_t>(w));
    cell.resize(static_cast<std::size_t>(w), ' ');
    const int col = ColumnScreenStart(i);
    WriteAt(row, col, cell, st.Normal.Attr());
    // Only the value's own length is coloured; the part of a column widened by its header stays
    // normal.
    if (deleted) ColourArea(row, col, std::min<int>(ShownLength(f), w), st.Deleted.Attr());
  }
}

namespace {

// Draws rows downwards from the current record until the window is full or
// the table ends; the position is left wherever the drawing stopped.
void DrawRowsFromHere() {
  int drawn = 0;
  while (!AtEof() && RecCount() > 0 && drawn < st.DataRows) {
    DrawCurrentRow();
    SKIP(1);
    // The ordinal moves together with the record, otherwise each row would be drawn on the same
    // line. Both are left changed, and the caller must put them back.
    ++st.CurrentOrdinal;
    ++drawn;
  }
}

}  // namespace

void RedrawAll() {
  ClearWindow();
  DrawFrame();
  st.RowRecords.fill(0);
  if (RecCount() == 0) {
    st.CurrentOrdinal = st.TopOrdinal = 0;
    return;
  }
  const std::int32_t rec = RecNo();
  GO(rec);
  st.CurrentOrdinal = st.TopOrdinal = 0;
  DrawRowsFromHere();
  // The drawing has moved the record and the ordinals, so both return to the record that now
  // stands on the first row.
  GO(rec);
  st.CurrentOrdinal = st.TopOrdinal = 0;
  DrawCurrentRow();
}

void RedrawKeepTop() {
  ClearWindow();
  DrawFrame();
  if (RecCount() == 0) return;
  const std::int32_t rec = RecNo();
  const std::int32_t ordinal = st.CurrentOrdinal;
  // The top record must be read before the fill wipes it. If the slot is 0, drawing starts from
  // the current record instead.
  const std::int32_t top = st.RowRecords[1];
  st.RowRecords.fill(0);
  st.CurrentOrdinal = st.TopOrdinal;
  GO(top > 0 ? top : rec);
  DrawRowsFromHere();
  GO(rec);
  // Restoring the ordinal along with the record keeps the current record on the screen line it
  // had. The highlight is not drawn here.
  st.CurrentOrdinal = ordinal;
}

void FitWholeScreen() {
  if (!st.WholeScreen) return;
  st.WindowTop = 0;
  st.WindowLeft = 0;
  st.WindowBottom = con::Rows() - 1;
  st.WindowRight = con::Columns() - 1;
  st.WindowWidth = con::Columns();
  // The row positions derive from the window edges, so they are worked out after them. On 25 by 80
  // with menu and status, the header is row 1 and the data rows 2 to 22, 21 in all. Columns are
  // left to Relayout.
  DeriveRows();
}

void Relayout() {
  st.RelayoutPending = false;
  if (st.ColumnCount == 0) return;
  LayoutColumns();
  ComputeColumns();
  // Locked columns do not scroll, so only a current column beyond them can need bringing into
  // view.
  if (st.CurrentColumn > st.LockCount) {
    if (st.CurrentColumn < st.FirstScrolledColumn) st.FirstScrolledColumn = st.CurrentColumn;
    // Scrolls one column at a time until the current one counts as visible; it ends at the latest
    // when that column is itself the first scrolled one.
    while (st.CurrentColumn > st.LastVisibleColumn && st.FirstScrolledColumn < st.CurrentColumn) {
      ++st.FirstScrolledColumn;
      ComputeColumns();
    }
  }
  // The top is kept only if the current record still has a row. If the window shrinks from 21 data
  // rows to 10 while the record is 15 below the top, RedrawAll puts it on the first row.
  if (RecCount() > 0 && st.RowRecords[1] > 0 && st.CurrentOrdinal - st.TopOrdinal < st.DataRows) {
    RedrawKeepTop();
  } else {
    RedrawAll();
  }
}

void ResetView() {
  st.CurrentOrdinal = st.TopOrdinal = 0;
  RedrawAll();
}

namespace {

// Moves the data rows by one line and RowRecords with them, leaving header and status alone. The
// ordinals and the freed row are the caller's to update.
void ScrollData(bool up) {
  con::Window(st.WindowLeft + 1, st.FirstDataRow + 1, st.WindowRight + 1,
              st.FirstDataRow + st.DataRows);
  con::SetTextAttr(st.Normal.Attr());
  if (up) {
    con::ScrollUp(1);
  } else {
    con::ScrollDown(1);
  }
  con::Window(1, 1, con::Columns(), con::Rows());
  const std::size_t n = static_cast<std::size_t>(st.DataRows);
  if (up) {
    // The copy runs towards the freed end so that no entry is overwritten before it is moved: 7,
    // 8, 9 becomes 8, 9, 0 going up and 0, 7, 8 going down.
    for (std::size_t i = 1; i < n; ++i) st.RowRecords[i] = st.RowRecords[i + 1];
    st.RowRecords[n] = 0;
  } else {
    for (std::size_t i = n; i > 1; --i) st.RowRecords[i] = st.RowRecords[i - 1];
    st.RowRecords[1] = 0;
  }
}

bool CellHighlighted() {
  // With FREEZE in force, only the frozen field's cell is highlighted.
  return !st.FreezeActive || st.ColumnOrder[st.CurrentColumn] == st.FreezeField;
}

int CellWidth() {
  const std::uint8_t f = st.ColumnOrder[st.CurrentColumn];
  return std::min<int>(ShownLength(f), st.ColumnWidth[f]);
}

}  // namespace

void ScrollDataUp() { ScrollData(true); }
void ScrollDataDown() { ScrollData(false); }

void HighlightCurrent() {
  if (st.ColumnCount == 0) return;
  const int row = CurrentRowOnScreen();
  const int col = ColumnScreenStart(st.CurrentColumn);
  if (CellHighlighted() && RecCount() > 0 && !AtEof()) {
    ColourArea(row, col, CellWidth(),
               CurrentDeleted() ? st.DeletedCurrent.Attr() : st.Enhanced.Attr());
  }
  // The cursor is placed even when no cell is coloured, as in an empty table.
  PlaceCursor(row, col);
}

void UnhighlightCurrent() {
  if (st.ColumnCount == 0 || !CellHighlighted() || RecCount() == 0 || AtEof()) return;
  // The cell is found from the current record, column and ordinals, so this must run before any of
  // them change, or the old highlight stays on the screen.
  ColourArea(CurrentRowOnScreen(), ColumnScreenStart(st.CurrentColumn), CellWidth(),
             CurrentDeleted() ? st.Deleted.Attr() : st.Normal.Attr());
}

std::string KeyOfCurrentRecord() {
  if (!st.IndexActive) return {};
  // Only the first index order supplies the key; without a key maker the result is empty, and the
  // status line shows length 0.
  const toolkit::KeyMaker maker = IndexKeyMaker(1);
  return maker != nullptr ? maker() : std::string();
}

}  // namespace browser::internal
