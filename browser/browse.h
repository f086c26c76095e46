// BROWSE: the table of the current work area shown as a full-screen grid,
// one record per row and one field per column, with a menu line, a header
// row, a status line and a message row around it. The user moves a
// highlighted cell, pages, pans across columns that do not fit, edits cells,
// appends, marks and recalls records, packs the table and goes to a record
// number. Any program on the toolkit may call it; tabulon calls it once with
// an empty command string.
//
// BROWSE moves records only through the table engine (GO, SKIP, GoTop,
// GoBottom...), so it follows physical order, or index order while an index
// is open in the area. What a key costs never grows with the table: a move,
// a page or a pan reads at most a screenful of records.
//
// Screen positions inside BROWSE are 0-based (row 0..24, column 0..79 on
// the 80 x 25 screen); every cell it writes is clipped to its window. While
// no window was set, the window is the whole screen, and follows it when
// the screen takes the size of a larger terminal (the console's
// FollowTerminalSize): more rows and wider columns, the frame on the
// screen's edges, laid out again after a resize.
//
// Start order: the console, the shared state, the table engine, the data
// entry unit, then StartBrowseUnit().
#pragma once

#include <cstdint>
#include <string_view>

namespace browser {

// The BROWSE unit's start-up: the whole screen as window, enter mode 'S',
// no move hook, the deleted (0 on 4), deleted-current (14 on 4) and frame
// (1 on 6) colours.
void StartBrowseUnit();

// Browses the current work area with the options of `command` (at most 255
// characters are taken). Returns when the user presses Esc; returns at once,
// drawing nothing, when the table has no records or no fields (but see
// SetAppendWhenEmpty). Needs the console started.
//
// A table open for reading only (toolkit::table::TableReadOnly) is browsed
// as with NOMODIFY whatever the command says, and typed characters do not
// start an edit: no key can write to it.
void BROWSE(std::string_view command);

// With `on`, BROWSE on a table that has fields but no records draws its
// screen and asks the append question of F3 on the message row: Y appends
// the first record, whose first cell is edited as after F3, and the table
// is browsed; N (or Esc) ends BROWSE with the table still empty. No question
// is asked where appending is not permitted. Off at start-up.
void SetAppendWhenEmpty(bool on);

// What the help window (F1) says about the key of index order `order`
// (1..7), for example the fields it is made of; at most 40 characters are
// kept. Empty (the start-up value): only the index's file name is shown.
void SetIndexKeyText(int order, std::string_view text);

// The window BROWSE draws in. With the data-entry unit's 0-based convention
// the arguments are (top row, left column, bottom row, right column),
// otherwise the 1-based (left x, top y, right x, bottom y). Values are
// clipped to the screen; a window that is then smaller than 5 x 5 is
// refused and the window stays as it was.
void SetBrowseWindow(int a, int b, int c, int d);

// Colour numbers (0..15) of deleted records, of the current cell of a
// deleted record, and of the frame (header row and status line).
void SetBrowseColours(std::uint8_t deleted_fg, std::uint8_t deleted_bg,
                      std::uint8_t deleted_current_fg, std::uint8_t deleted_current_bg,
                      std::uint8_t frame_fg, std::uint8_t frame_bg);

// What Enter does after an edit: 'R' next column, 'D' next record, 'S' stay.
// The letter is upper-cased; any other letter is ignored.
void SetEnterMode(char letter);

// A procedure called after every vertical move, edit, delete/recall and pack,
// and once at the start; nullptr (the start-up value) disables it. It runs
// with the caller's data-entry convention; while it runs after an edit or a
// delete/recall, RecordChanged() is true, and the data-entry unit's last key
// (toolkit::entry::last_read.LastKey) is the edit's last key, or ^U.
void SetBrowseMoveHook(void (*hook)());
bool RecordChanged();

}  // namespace browser
