// BROWSE's module state and the operations its parts share (internal).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "toolkit/table/shared_state.h"

namespace browser::internal {

constexpr int kMaxColumns = 255;
// The index orders the help window lists.
constexpr int kHelpOrders = 7;
// The most data rows a window can have: the rows of the largest screen
// less the header row and the message row (NOMENU NOSTATUS on the whole
// screen; 23 on 80 x 25).
constexpr int kMaxDataRows = platform::console::kMaxRows - 2;
// The status line's template ("BROWSE", the separators 0xBA), 76 characters.
constexpr std::string_view kStatusTemplate =
    "BROWSE \xBA< :>\xBA            \xBA            \xBAKL:   \xBA         \xBARec:"
    "               \xBA";
static_assert(kStatusTemplate.size() == 76);

// A colour pair: foreground and background colour numbers.
struct Pair {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  std::uint8_t Attr() const { return static_cast<std::uint8_t>((bg & 0x0F) * 16 + (fg & 0x0F)); }
};

struct HeaderNode {
  std::uint8_t field = 0;
  std::string text;
};

// One BROWSE at a time: all of it lives here.
struct BrowseState {
  // Window, 0-based, inclusive.
  int WindowTop = 0, WindowBottom = 24, WindowLeft = 0, WindowRight = 79, WindowWidth = 80;
  // Derived rows.
  int HeaderRow = 1, FirstDataRow = 2, LastDataRow = 22, StatusRow = 23, MessageRow = 24;
  int DataRows = 21;

  // Columns. ColumnOrder/ColumnEditable by column (1..ColumnCount),
  // ColumnStart/ColumnWidth by field number (1..255).
  int ColumnCount = 0;
  std::array<std::uint8_t, kMaxColumns + 1> ColumnOrder{};
  std::array<bool, kMaxColumns + 1> ColumnEditable{};
  std::array<int, kMaxColumns + 1> ColumnStart{};
  std::array<int, kMaxColumns + 1> ColumnWidth{};
  std::vector<HeaderNode> HeaderList;  // HeaderList[0] is the dummy node
  int LockCount = 0;
  int FirstScrolledColumn = 1;
  int LastVisibleColumn = 1;
  int CurrentColumn = 1;
  std::uint8_t FreezeField = 0;
  bool FreezeActive = false;

  // Rows.
  std::int32_t CurrentOrdinal = 0, TopOrdinal = 0;
  std::array<std::int32_t, kMaxDataRows + 1> RowRecords{};  // 1..DataRows

  // Options and the index.
  bool NoModify = false, NoAppend = false, NoPack = false, NoDelete = false, NoFollow = false;
  bool NoMenu = false, NoStatus = false, NoPrompt = false, Command = false;
  bool IndexActive = false;
  // The table is open for reading only: BROWSE runs as with NOMODIFY
  // whatever the command says, and a typed character is no edit.
  bool ReadOnly = false;
  // An empty table asks the append question instead of ending BROWSE.
  bool AppendWhenEmpty = false;

  // Colours.
  Pair Normal{7, 0}, Enhanced{0, 7};
  Pair Deleted{0, 4}, DeletedCurrent{14, 4}, Frame{1, 6};

  char EnterMode = 'S';
  char SavedEnterMode = 'S';
  bool RestorePending = false;
  void (*MoveHook)() = nullptr;
  bool RecordChanged = false;
  // The data-entry convention and delimiters of BROWSE's caller.
  bool CallerZeroBased = false;
  std::string CallerLeftDelimiter, CallerRightDelimiter;

  std::string CommandCopy;  // BROWSE's own copy of the command string
  std::string SearchText;   // the last text F8 looked for (code page 437)
  // The window is the whole screen (no SetBrowseWindow): it follows the
  // screen's size. Idle: the key loop waits for a key; RelayoutPending: the
  // screen took a new size while a command ran.
  bool WholeScreen = true;
  bool Idle = false;
  bool RelayoutPending = false;
  // What the help window says of the key of index orders 1..7.
  std::array<std::string, kHelpOrders + 1> IndexKeyText;
};

extern BrowseState st;

// ---- Options (options.cc) ----
void ParseBrowseCommand(std::string_view command);
// Rows derived from the window and NOMENU/NOSTATUS.
void DeriveRows();

// ---- Screen (screen.cc) ----
// Clipped writes, 0-based screen positions; nothing lands outside the
// window.
void WriteAt(int row, int col, std::string_view cp437, std::uint8_t attr);
void ColourArea(int row, int col, int count, std::uint8_t attr);
void ClearRow(int row, int from_col, std::uint8_t attr = 0x07);
void ClearWindow();
void PlaceCursor(int row, int col);

// The display text of field n of the current record.
std::string DisplayText(std::uint8_t n);
bool CurrentDeleted();
// Screen column of column i.
int ColumnScreenStart(int i);
void LayoutColumns();
// The columns shown and LastVisibleColumn, from FirstScrolledColumn.
void ComputeColumns();
void DrawFrame();
void DrawStatusValues();
// The window made the whole screen again (WholeScreen), and the grid laid
// out and drawn anew in it: the current record keeps its row if it is still
// in the window, else it goes to the top row; the cursor's column is kept
// on screen.
void FitWholeScreen();
void Relayout();
void DrawCurrentRow();
void RedrawAll();
void RedrawKeepTop();
void ResetView();
void ScrollDataUp();
void ScrollDataDown();
void HighlightCurrent();
void UnhighlightCurrent();

// ---- Keys (keys.cc) ----
// A key as BIOS gives it: ch, or ch 0 and the scan code of an extended key.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};
Key ReadKey();
void PutBack(Key k);
void DiscardKeys();

// ---- Moves and commands (browse.cc, commands.cc) ----
// Options parsed, columns laid out, the grid drawn with the current record
// on the top row, the move hook called once.
void BrowseSetup(std::string_view command);
void CallMoveHook();
// The index engine's two slots for the browser, for order `order` of the
// current work area: its file name (empty when the order is not open) and
// its KeyMaker. Without a running index engine there is no index: the
// wrappers answer as for an order that is not open, and IndexSlotsPresent
// is false.
bool IndexSlotsPresent();
std::string IndexFileName(std::uint8_t order);
toolkit::KeyMaker IndexKeyMaker(std::uint8_t order);
void RestoreEnterModeIfPending();
void MoveUp();
void MoveDown();
void MoveLeft();
void MoveRight();
void EditCell(bool typed);
void AppendRecord();
void PackTable();
void GoToRecord();
void DeleteOrRecall();
void NotPermitted(std::string_view what);
// A refusal on the message row: `why`, "Press any key...", a key waited for.
void Refuse(std::string_view why);
// F6 and F7, and the rebuilding of the open indexes after a pack: their
// index and command-box parts come with the index commands.
void FindRecord();
void AlterCommand();
void ReindexAfterPack();

// F1: the help window over the grid until a key is pressed; the cells it
// covered are given back as they were.
void ShowHelp();

// F8 (forward, `ask`: the text is asked for; an empty answer repeats the
// last one) and Shift+F8 (backward, the last text): the next record in the
// grid's order, once round the table, with a column whose display text holds
// the text, letters matched without regard to case; the cursor goes onto
// that column. "<text> not found. Press any key..." otherwise, the position
// kept.
void Search(bool backward, bool ask);
// Whether field `field` of the current record holds `text` as the search
// matches it.
bool CellContains(std::uint8_t field, std::string_view text);

// ---- The memo window (memo_window.cc) ----
// The memo of field n of the current record in a window over the grid,
// until Esc; the grid is drawn again after it.
void ShowMemo(std::uint8_t field);
// The cursor is on a memo cell of a record.
bool CurrentCellIsMemo();

// The key of the current record in the first index order, or empty.
std::string KeyOfCurrentRecord();

}  // namespace browser::internal
