// BROWSE: set-up, the key loop with its key table, the view correction and
// the moves, and the unit's setters.
#include "browser/browse.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "toolkit/entry/entry.h"
#include "browser/state.h"
#include "platform/keyboard.h"
#include "platform/console.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace browser {

namespace con = platform::console;
using namespace internal;
using namespace toolkit::table;

namespace internal {

void CallMoveHook() {
  if (st.MoveHook != nullptr) {
    toolkit::entry::SetZeroBased(st.CallerZeroBased ? 1 : 0);
    st.MoveHook();
    toolkit::entry::SetZeroBased(1);
  }
  st.RecordChanged = false;
}

void RestoreEnterModeIfPending() {
  if (!st.RestorePending) return;
  st.EnterMode = st.SavedEnterMode;
  st.RestorePending = false;
}

void MoveUp() {
  SKIP(-1);
  if (!AtBof()) --st.CurrentOrdinal;
  RestoreEnterModeIfPending();
  CallMoveHook();
  DrawStatusValues();
}

void MoveDown() {
  SKIP(1);
  if (AtEof()) {
    SKIP(-1);
    RestoreEnterModeIfPending();
    return;
  }
  ++st.CurrentOrdinal;
  CallMoveHook();
  DrawStatusValues();
  RestoreEnterModeIfPending();
}

void MoveRight() {
  if (st.CurrentColumn >= st.ColumnCount) return;
  const int column = st.CurrentColumn, first = st.FirstScrolledColumn;
  ++st.CurrentColumn;
  // Out of the locked columns onto a scrolled one that is panned away: the
  // cursor goes to the first scrolled column on screen.
  if (st.CurrentColumn > st.LockCount && st.CurrentColumn < st.FirstScrolledColumn) {
    st.CurrentColumn = st.FirstScrolledColumn;
  }
  if (st.CurrentColumn <= st.LastVisibleColumn) return;
  // Pan until the cursor's column is on screen (one column at a time may
  // not do when columns differ in width).
  while (st.CurrentColumn > st.LastVisibleColumn && st.FirstScrolledColumn < st.CurrentColumn) {
    ++st.FirstScrolledColumn;
    ComputeColumns();
  }
  if (st.CurrentColumn > st.LastVisibleColumn) {
    // Nothing beyond the locked columns fits: the cursor stays.
    st.CurrentColumn = column;
    st.FirstScrolledColumn = first;
    ComputeColumns();
    return;
  }
  RedrawKeepTop();
}

void MoveLeft() {
  if (st.CurrentColumn <= 1) return;
  --st.CurrentColumn;
  if (st.CurrentColumn > st.LockCount && st.CurrentColumn < st.FirstScrolledColumn) {
    st.FirstScrolledColumn = st.CurrentColumn;
    RedrawKeepTop();
  }
}

}  // namespace internal

namespace {

// What GetBrowseKey hands the loop.
enum class Command : std::uint8_t { kNothing, kEditTyped, kDeleteRecall, kQuit, kScan, kMemo };

struct BrowseKey {
  Command command = Command::kNothing;
  std::uint8_t scan = 0;
};

// A character that starts an edit stays waiting, to be the edit's first
// keystroke: printable ASCII, the control keys but ^U and Esc, and the
// letters of code page 437 above 127 (typed as UTF-8 on a terminal, they
// are text like any other). An extended key is never taken for a control
// character: its scan code is a command of its own (Alt+Y, scan 15h, is not
// ^U).
// On a table open for reading only such a character is taken and does
// nothing.
BrowseKey GetBrowseKey() {
  st.Idle = true;
  const Key k = ReadKey();
  st.Idle = false;
  const std::uint8_t c = k.ch;
  // Enter or F2 on a memo cell opens its text, on any table.
  if ((c == 0x0D || (c == 0 && k.scan == 0x3C)) && CurrentCellIsMemo()) return {Command::kMemo, 0};
  if ((c >= 0x21 && c <= 0x7E) || (c >= 0x01 && c <= 0x14) || (c >= 0x16 && c <= 0x1A) || c >= 0x80) {
    if (st.ReadOnly) return {Command::kNothing, 0};
    PutBack(k);
    return {Command::kEditTyped, 0};
  }
  if (c == platform::keyboard::Ctrl('U')) return {Command::kDeleteRecall, 0};
  if (c == platform::keyboard::kEsc) return {Command::kQuit, 0};
  if (c != 0) return {Command::kNothing, 0};
  return {Command::kScan, k.scan};
}

void PageUp() {
  const std::int32_t old = RecNo();
  SKIP(-std::max(1, st.DataRows - 1));
  if (RecNo() == old) return;
  st.CurrentOrdinal -= st.DataRows + 1;
  if (AtBof()) {
    ResetView();
  } else {
    DrawStatusValues();
  }
  RestoreEnterModeIfPending();
  CallMoveHook();
}

// The end test asks the table whether the page ran off its end, so that it
// holds in index order as in physical order.
void PageDown() {
  const std::int32_t old = RecNo();
  SKIP(std::max(1, st.DataRows - 1));
  const bool at_end = AtEof();
  if (at_end) {
    SKIP(-1);
    if (RecNo() == old) return;
  }
  st.CurrentOrdinal += st.DataRows + 1;
  if (at_end) {
    ResetView();
  } else {
    DrawStatusValues();
  }
  RestoreEnterModeIfPending();
  CallMoveHook();
}

void Home() {
  GoTop();
  ResetView();
  RestoreEnterModeIfPending();
}

void End() {
  GoBottom();
  ResetView();
  RestoreEnterModeIfPending();
}

void EditByF2() { EditCell(false); }
void SearchForward() { Search(false, true); }
// Shift+F8 asks for the text only when there is none to repeat yet.
void SearchBackward() { Search(true, st.SearchText.empty()); }

struct ScanEntry {
  std::uint8_t scan;
  void (*run)();
};

namespace scan = platform::keyboard::scan;
constexpr ScanEntry kScanTable[] = {
    {scan::kUp, MoveUp},       {scan::kDown, MoveDown},       {scan::kLeft, MoveLeft},  {scan::kRight, MoveRight},
    {scan::kPgUp, PageUp},     {scan::kPgDn, PageDown},       {scan::kHome, Home},      {scan::kEnd, End},
    {scan::kF2, EditByF2},     {scan::kF3, AppendRecord},     {scan::kF4, PackTable},   {scan::kF5, GoToRecord},
    {scan::kF6, FindRecord},   {scan::kF7, AlterCommand},     {scan::kF8, SearchForward},
    {scan::kShiftF8, SearchBackward},                         {scan::kF1, ShowHelp},
};

void CorrectView() {
  const std::int32_t shown = st.CurrentOrdinal - st.TopOrdinal;
  if (shown >= st.DataRows) {
    st.TopOrdinal = st.CurrentOrdinal - st.DataRows + 1;
    if (shown == st.DataRows) {
      ScrollDataUp();
      DrawCurrentRow();
    } else {
      RedrawAll();
    }
  } else if (st.CurrentOrdinal < st.TopOrdinal) {
    const bool one = st.TopOrdinal - st.CurrentOrdinal == 1;
    st.TopOrdinal = st.CurrentOrdinal;
    if (one) {
      ScrollDataDown();
      DrawCurrentRow();
    } else {
      RedrawAll();
    }
  }
}

// Yellow on black, as the message row's other notes.
constexpr std::uint8_t kReadOnlyNoteAttr = 0x0E;

con::WindowRect saved_window{1, 1, con::kColumns, con::kRows};
con::CursorShape saved_shape = con::CursorShape::kNormal;

// The screen took a new size: a grid on the whole screen is laid out in it
// at once while the loop waits for a key, else when the command ends.
void OnResize() {
  if (!st.WholeScreen) return;
  FitWholeScreen();
  if (st.Idle) {
    Relayout();
    HighlightCurrent();
  } else {
    st.RelayoutPending = true;
  }
}

// The window cleared and what BROWSE took from its caller given back.
void EndBrowse() {
  con::SetResizeHook(nullptr);
  ClearWindow();
  con::Window(saved_window.x1, saved_window.y1, saved_window.x2, saved_window.y2);
  toolkit::entry::SetZeroBased(st.CallerZeroBased ? 1 : 0);
  toolkit::entry::SetDelimiters(st.CallerLeftDelimiter, st.CallerRightDelimiter);
  con::SetCursorShape(saved_shape);
}

}  // namespace

namespace internal {

bool IndexSlotsPresent() {
  const toolkit::SharedState& s = toolkit::shared;
  return s.IndexEnginePresent && s.IndexHooks.IndexFileName != nullptr && s.IndexHooks.IndexKeyMaker != nullptr;
}

std::string IndexFileName(std::uint8_t order) {
  if (!IndexSlotsPresent()) return {};
  return toolkit::shared.IndexHooks.IndexFileName(order);
}

toolkit::KeyMaker IndexKeyMaker(std::uint8_t order) {
  if (!IndexSlotsPresent()) return nullptr;
  return toolkit::shared.IndexHooks.IndexKeyMaker(order);
}

void BrowseSetup(std::string_view command) {
  st.NoModify = st.NoAppend = st.NoPack = st.NoDelete = st.NoFollow = false;
  st.NoMenu = st.NoStatus = st.NoPrompt = st.Command = false;
  st.IndexActive = !IndexFileName(1).empty();
  st.ColumnCount = 0;
  for (int i = 1; i <= kMaxColumns; ++i) {
    st.ColumnOrder[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    st.ColumnEditable[static_cast<std::size_t>(i)] = true;
  }
  st.RowRecords.fill(0);
  ParseBrowseCommand(command);
  st.ReadOnly = TableReadOnly();
  if (st.ReadOnly) st.NoModify = true;

  ClearWindow();
  // The data-entry unit's colours are BROWSE's normal and enhanced pairs;
  // its convention and delimiters are BROWSE's own while it runs (the
  // caller's were saved once, when BROWSE was called).
  const toolkit::entry::EntrySettings& es = toolkit::entry::settings;
  st.Normal = {static_cast<std::uint8_t>(es.NormalAttr & 0x0F), static_cast<std::uint8_t>(es.NormalAttr >> 4)};
  st.Enhanced = {static_cast<std::uint8_t>(es.EnhancedAttr & 0x0F),
                 static_cast<std::uint8_t>(es.EnhancedAttr >> 4)};
  toolkit::entry::SetDelimiters("", "");
  toolkit::entry::SetZeroBased(1);

  LayoutColumns();
  st.FirstScrolledColumn = st.LockCount + 1;
  st.CurrentOrdinal = st.TopOrdinal = 0;
  RedrawAll();
  st.CurrentColumn = 1;
  HighlightCurrent();
  toolkit::entry::CursorOn();
  CallMoveHook();
  HighlightCurrent();  // the hook may have moved the cursor
}

}  // namespace internal

void StartBrowseUnit() { st = BrowseState{}; }

void SetAppendWhenEmpty(bool on) { st.AppendWhenEmpty = on; }

void BROWSE(std::string_view command) {
  if (FieldCount() == 0) return;
  if (RecCount() == 0 && !st.AppendWhenEmpty) return;
  st.CommandCopy = std::string(command.substr(0, std::min<std::size_t>(command.size(), 255)));
  // What BROWSE gives back when it ends, saved once per call: the command
  // box sets BROWSE up again without touching it.
  const toolkit::entry::EntrySettings& es = toolkit::entry::settings;
  st.CallerZeroBased = es.ZeroBased;
  st.CallerLeftDelimiter = es.LeftDelimiter;
  st.CallerRightDelimiter = es.RightDelimiter;
  saved_window = con::CurrentWindow();
  saved_shape = con::GetCursorShape();
  FitWholeScreen();
  st.RelayoutPending = false;
  con::SetResizeHook(OnResize);
  BrowseSetup(st.CommandCopy);
  if (CurrentWorkArea().Table.Unwritable) {
    // A table the user did not ask to see read-only is said to be so, once;
    // the row is the message row's until the next message.
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    WriteAt(st.MessageRow, st.WindowLeft, "Read-only table: " + CurrentWorkArea().Table.Name,
            kReadOnlyNoteAttr);
  }
  // An empty table: the append question, as F3 asks it; without a record
  // there is nothing to browse.
  if (RecCount() == 0) {
    if (!st.NoAppend && !st.NoModify) AppendRecord();
    if (RecCount() == 0) {
      EndBrowse();
      return;
    }
    CorrectView();
    HighlightCurrent();
  }
  for (;;) {
    const BrowseKey key = GetBrowseKey();
    UnhighlightCurrent();
    switch (key.command) {
      case Command::kEditTyped:
        EditCell(true);
        break;
      case Command::kDeleteRecall:
        DeleteOrRecall();
        break;
      case Command::kMemo:
        ShowMemo(st.ColumnOrder[static_cast<std::size_t>(st.CurrentColumn)]);
        break;
      case Command::kScan:
        for (const ScanEntry& e : kScanTable) {
          if (e.scan == key.scan) e.run();
        }
        break;
      case Command::kNothing:
      case Command::kQuit:
        break;
    }
    if (st.RelayoutPending) Relayout();
    CorrectView();
    HighlightCurrent();
    if (key.command == Command::kQuit) break;
  }
  EndBrowse();
}

void SetBrowseWindow(int a, int b, int c, int d) {
  int top, left, bottom, right;
  const int rows = con::Rows(), columns = con::Columns();
  if (toolkit::entry::settings.ZeroBased) {
    top = std::clamp(a, 0, rows - 1);
    left = std::clamp(b, 0, columns - 1);
    bottom = std::clamp(c, 0, rows - 1);
    right = std::clamp(d, 0, columns - 1);
  } else {
    left = std::clamp(a, 1, columns) - 1;
    top = std::clamp(b, 1, rows) - 1;
    right = std::clamp(c, 1, columns) - 1;
    bottom = std::clamp(d, 1, rows) - 1;
  }
  // The smallest window with a menu, a header, a data row, the status line
  // and the message row.
  if (right - left + 1 < 5 || bottom - top + 1 < 5) return;
  st.WholeScreen = false;
  st.WindowTop = top;
  st.WindowBottom = bottom;
  st.WindowLeft = left;
  st.WindowRight = right;
  st.WindowWidth = right - left + 1;
  DeriveRows();
}

void SetBrowseColours(std::uint8_t deleted_fg, std::uint8_t deleted_bg,
                      std::uint8_t deleted_current_fg, std::uint8_t deleted_current_bg,
                      std::uint8_t frame_fg, std::uint8_t frame_bg) {
  st.Deleted = {deleted_fg, deleted_bg};
  st.DeletedCurrent = {deleted_current_fg, deleted_current_bg};
  st.Frame = {frame_fg, frame_bg};
}

void SetEnterMode(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter == 'R' || letter == 'D' || letter == 'S') st.EnterMode = letter;
}

void SetBrowseMoveHook(void (*hook)()) { st.MoveHook = hook; }
bool RecordChanged() { return st.RecordChanged; }

}  // namespace browser
