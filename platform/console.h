// The console: an 80 x 25 model of text video memory (larger, as large as
// the terminal, for a program that asks for it: FollowTerminalSize) and the
// CRT-style operations on it.
//
// A cell is a code page 437 character and an attribute (background * 16 +
// foreground, 16 PC colours, bit 7 blink). Coordinates are 1-based. Window,
// GotoXY, WhereX/WhereY, ClrScr, ClrEol, InsLine, DelLine and Write work
// inside the current text window as the PC's CRT unit does; PutCell/GetCell
// address the whole screen directly (video memory).
//
// Backends: kHeadless keeps the cells in memory only (tests read them back);
// kTerminal also shows them on a real tty: raw mode, the alternate screen,
// code page 437 shown as UTF-8, 16 colours, and on Flush() only the cells
// that changed since the last Flush are sent, in one write. The terminal is
// restored by Stop() and by the exit chain (normal end, halt, fatal signal).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::console {

// The screen: 80 x 25, or, for a program that follows the terminal's size,
// as large as the terminal up to kMaxColumns x kMaxRows.
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kMaxColumns = 255;
constexpr int kMaxRows = 255;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class Backend { kHeadless, kTerminal };

// Starts the console. kTerminal needs standard output to be a terminal of at
// least 80 x 25; otherwise it returns false and *why holds one clear line
// for the user. Starting the terminal backend also takes the keyboard from
// the terminal.
bool Start(Backend backend, std::string* why);
void Stop();
bool Started();
Backend CurrentBackend();

// With `on` (set before Start; off at first), the terminal backend's screen
// takes the terminal's size whenever that is at least 80 x 25: at Start and
// at the Flush after a resize. A text window that was the whole screen
// becomes the whole new screen. While it is off, and with the headless
// backend, the screen is 80 x 25.
void FollowTerminalSize(bool on);
// The screen's size now.
int Columns();
int Rows();
// Called (from Flush, so also while ReadKey waits) right after the screen
// took a new size, before it is shown: the program lays its screen out
// again there. nullptr removes it.
void SetResizeHook(void (*hook)());

// Text window, 1-based inclusive screen coordinates.
void Window(int x1, int y1, int x2, int y2);
struct WindowRect { int x1, y1, x2, y2; };
WindowRect CurrentWindow();

void GotoXY(int x, int y);  // relative to the window
int WhereX();
int WhereY();

void SetTextAttr(std::uint8_t attr);
std::uint8_t TextAttr();
void TextColor(int color);       // 0..15, +128 blink
void TextBackground(int color);  // 0..7

void ClrScr();
void ClrEol();
void InsLine();
void DelLine();
// Scrolls the window's contents up (or down) by `lines`, filling with blanks
// in the current attribute.
void ScrollUp(int lines);
void ScrollDown(int lines);

// Writes code page 437 text at the cursor: CR, LF, BS and BEL act as on the
// PC; at the window's bottom a line feed scrolls the window up. As on the
// PC, writing the window's last column moves the cursor to the next line at
// once (so a character in the window's bottom-right cell scrolls it; use
// PutCell for that cell). Every other byte is shown as its glyph.
void Write(std::string_view cp437);
void WriteLn(std::string_view cp437);

// Direct cell access, whole-screen coordinates.
void PutCell(int x, int y, Cell cell);
Cell GetCell(int x, int y);

// The cursor at a whole-screen position, kept inside the text window.
void PlaceCursor(int x, int y);

// One screen row of cells (its first 80), saved and written back (a message
// shown on a row and the row given back afterwards). Rows outside the
// screen read as blanks and are not written.
using Row = std::array<Cell, kColumns>;
Row SaveRow(int y);
void RestoreRow(int y, const Row& row);

// Sounds the terminal bell at the next Flush. BellsSounded counts the calls
// (tests).
void Bell();
int BellsSounded();

enum class CursorShape { kNormal, kBlock, kHidden };
void SetCursorShape(CursorShape shape);
CursorShape GetCursorShape();

// Shows the model on the terminal (terminal backend); no-op when headless.
// It is also done each time ReadKey is about to wait for a key. After a
// resize the whole screen is sent again; while the terminal is smaller than
// 80 x 25 it shows one line that says so instead of the screen.
void Flush();

// Test helpers: the characters of one screen row (80 bytes of code page
// 437 on an 80 x 25 screen) and of the whole screen, rows separated by
// '\n'.
std::string RowText(int y);
std::string ScreenText();

}  // namespace platform::console
