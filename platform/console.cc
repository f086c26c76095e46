// The console: the cell model with the CRT operations on it, and the
// terminal backend that shows it.
#include "platform/console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace platform::console {

namespace {

using Screen = std::array<std::array<Cell, kMaxColumns>, kMaxRows>;

// The console unit's state.
struct ConsoleState {
  bool started = false;
  Backend backend = Backend::kHeadless;

  Screen cells{};                        // the model: what the screen holds
  int columns = kColumns, rows = kRows;  // its size: 80 x 25, or the terminal's (FollowTerminalSize)
  bool follow = false;                   // FollowTerminalSize
  void (*resize_hook)() = nullptr;       // SetResizeHook
  WindowRect window{1, 1, kColumns, kRows};
  int cursor_x = 1, cursor_y = 1;        // whole-screen coordinates, always inside the window
  std::uint8_t attr = 0x07;              // TextAttr
  CursorShape shape = CursorShape::kNormal;
  bool bell = false;                     // a BEL waits for the next Flush
  int bells = 0;                         // Bell() calls since Start

  // Terminal backend.
  bool terminal = false;                 // the tty is in full-screen use (restore pending)
  bool exit_proc = false;                // the restore is on the exit chain
  Screen shown{};                        // what the terminal shows since the last Flush
  bool redraw = true;                    // the terminal's contents are unknown: send everything
  bool too_small_shown = false;          // the "too small" notice is on the terminal
  int term_columns = 0, term_rows = 0;   // the terminal's size
  struct sigaction old_winch {};         // the SIGWINCH disposition before Start
};

ConsoleState state;

// Set by the SIGWINCH handler; the size is read again at the next Flush.
volatile sig_atomic_t resized = 0;

constexpr Cell kBlankDefault{' ', 0x07};

Cell& At(int x, int y) {
  return state.cells[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
}

void ResetModel() {
  for (auto& row : state.cells) row.fill(kBlankDefault);
  state.columns = kColumns;
  state.rows = kRows;
  state.window = {1, 1, kColumns, kRows};
  state.cursor_x = 1;
  state.cursor_y = 1;
  state.attr = 0x07;
  state.shape = CursorShape::kNormal;
  state.bell = false;
  state.bells = 0;
}

// Moves the rows top..bottom of the window by `lines` (up when positive,
// down when negative); rows that come free are blank in TextAttr.
void ShiftRows(int top, int bottom, int lines) {
  const WindowRect& w = state.window;
  const Cell blank{' ', state.attr};
  const int height = bottom - top + 1;
  if (height <= 0 || lines == 0) return;
  const int count = lines > 0 ? lines : -lines;
  if (count >= height) {
    for (int y = top; y <= bottom; ++y)
      for (int x = w.x1; x <= w.x2; ++x) At(x, y) = blank;
    return;
  }
  if (lines > 0) {
    for (int y = top; y <= bottom; ++y)
      for (int x = w.x1; x <= w.x2; ++x) At(x, y) = y + count <= bottom ? At(x, y + count) : blank;
  } else {
    for (int y = bottom; y >= top; --y)
      for (int x = w.x1; x <= w.x2; ++x) At(x, y) = y - count >= top ? At(x, y - count) : blank;
  }
}

void LineFeed() {
  if (state.cursor_y < state.window.y2) {
    ++state.cursor_y;
  } else {
    ShiftRows(state.window.y1, state.window.y2, 1);
  }
}

// ---------------------------------------------------------------------------
// Terminal backend

// Writes all of `data`, going on after partial writes and interruptions.
void WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing to show it on
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

// Alternate screen, no automatic margins (the bottom-right cell must not
// scroll), attributes reset, screen cleared.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[2J";
// Attributes, margins, cursor style and visibility back, main screen.
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";

// Gives the terminal back. Runs from the exit chain, possibly inside a
// signal handler: only async-signal-safe calls.
void RestoreTerminal() {
  if (!state.terminal) return;
  state.terminal = false;
  WriteAll(kLeaveSequence, sizeof kLeaveSequence - 1);
}

void OnResize(int) { resized = 1; }

bool ReadSize(int* columns, int* rows) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  *columns = ws.ws_col;
  *rows = ws.ws_row;
  return true;
}

// Short enough to fit on the small terminal it talks about.
std::string TooSmallLine(int columns, int rows) {
  return "The terminal is " + std::to_string(columns) + " x " + std::to_string(rows) +
         "; this program needs " + std::to_string(kColumns) + " x " + std::to_string(kRows) + ".";
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string* out, int n) { *out += std::to_string(n); }

void AppendSgr(std::string* out, std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  *out += "\x1b[0;";
  AppendNumber(out, (fg < 8 ? 30 : 90) + kAnsiColour[static_cast<std::size_t>(fg & 7)]);
  *out += ';';
  AppendNumber(out, 40 + kAnsiColour[static_cast<std::size_t>(bg)]);
  if ((attr & 0x80) != 0) *out += ";5";
  *out += 'm';
}

void AppendMove(std::string* out, int x, int y) {
  *out += "\x1b[";
  AppendNumber(out, y);
  *out += ';';
  AppendNumber(out, x);
  *out += 'H';
}

// The cursor as the shape asks: hidden, or a blinking underline (normal) or
// block.
void AppendCursor(std::string* out) {
  switch (state.shape) {
    case CursorShape::kHidden: *out += "\x1b[?25l"; break;
    case CursorShape::kNormal: *out += "\x1b[3 q\x1b[?25h"; break;
    case CursorShape::kBlock: *out += "\x1b[1 q\x1b[?25h"; break;
  }
}

// With FollowTerminalSize, the model takes the terminal's size when it is
// at least 80 x 25 (up to the largest model); cells that come into use are
// blank, the text window that was the whole screen is the whole screen
// again, another one is kept inside it, and the program's resize hook lays
// its screen out anew.
void TakeTerminalSize() {
  if (!state.follow || state.term_columns < kColumns || state.term_rows < kRows) return;
  const int columns = std::min(state.term_columns, kMaxColumns);
  const int rows = std::min(state.term_rows, kMaxRows);
  if (columns == state.columns && rows == state.rows) return;
  const bool whole = state.window.x1 == 1 && state.window.y1 == 1 && state.window.x2 == state.columns &&
                     state.window.y2 == state.rows;
  for (int y = 1; y <= kMaxRows; ++y) {
    for (int x = 1; x <= kMaxColumns; ++x) {
      if (x > state.columns || y > state.rows) At(x, y) = kBlankDefault;
    }
  }
  state.columns = columns;
  state.rows = rows;
  WindowRect& w = state.window;
  if (whole || w.x2 > columns || w.y2 > rows) {
    w = {1, 1, columns, rows};
  }
  state.cursor_x = std::min(state.cursor_x, w.x2);
  state.cursor_y = std::min(state.cursor_y, w.y2);
  if (state.resize_hook != nullptr) state.resize_hook();
}

// Shows the plain notice that the terminal is too small, once, in place of
// the screen.
void ShowTooSmall() {
  if (state.too_small_shown) return;
  std::string line = TooSmallLine(state.term_columns, state.term_rows);
  if (state.term_columns > 0 && line.size() > static_cast<std::size_t>(state.term_columns)) {
    line.resize(static_cast<std::size_t>(state.term_columns));
  }
  std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25l" + line;
  WriteAll(out.data(), out.size());
  state.too_small_shown = true;
  state.redraw = true;
}

void FlushTerminal() {
  if (resized != 0) {
    resized = 0;
    int columns = 0, rows = 0;
    if (ReadSize(&columns, &rows) && (columns != state.term_columns || rows != state.term_rows)) {
      state.term_columns = columns;
      state.term_rows = rows;
      state.too_small_shown = false;
      state.redraw = true;
      TakeTerminalSize();
    }
  }
  if (state.term_columns < kColumns || state.term_rows < kRows) {
    ShowTooSmall();
    state.bell = false;
    return;
  }
  state.too_small_shown = false;

  std::string out;
  out.reserve(4096);
  const bool all = state.redraw;
  if (all) out += "\x1b[0m\x1b[2J";
  bool hid_cursor = false;
  int attr = -1;        // the attribute the terminal writes with now
  int at_x = -1, at_y = -1;  // where the terminal's cursor is, if known
  for (int y = 1; y <= state.rows; ++y) {
    for (int x = 1; x <= state.columns; ++x) {
      const Cell& cell = At(x, y);
      Cell& old = state.shown[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
      if (!all && cell == old) continue;
      if (!hid_cursor) {
        out += "\x1b[?25l";  // no cursor flying over the screen while it is drawn
        hid_cursor = true;
      }
      if (at_x != x || at_y != y) AppendMove(&out, x, y);
      if (attr != cell.attr) {
        AppendSgr(&out, cell.attr);
        attr = cell.attr;
      }
      AppendUtf8(&out, Cp437Glyph(cell.ch));
      old = cell;
      at_x = x < state.columns ? x + 1 : -1;  // without margins the last column holds the cursor
      at_y = y;
    }
  }
  if (state.bell) out += '\a';
  state.bell = false;
  AppendMove(&out, state.cursor_x, state.cursor_y);
  AppendCursor(&out);
  WriteAll(out.data(), out.size());
  state.redraw = false;
}

// ReadKey's hook: the screen is shown before the program waits for a key,
// and again after a resize interrupted the wait.
void FlushBeforeWait() { Flush(); }

bool StartTerminal(std::string* why) {
  auto fail = [why](const std::string& line) {
    if (why != nullptr) *why = line;
    return false;
  };
  if (::isatty(STDOUT_FILENO) == 0) {
    return fail("This program needs a terminal, and its output does not go to one.");
  }
  int columns = 0, rows = 0;
  if (!ReadSize(&columns, &rows)) return fail("This program cannot tell the size of its terminal.");
  if (columns < kColumns || rows < kRows) return fail(TooSmallLine(columns, rows));
  if (!keyboard::UseTerminal()) {
    return fail("This program needs a terminal to read keys from, and it has none.");
  }
  if (!state.exit_proc) {
    state.exit_proc = true;
    AddExitProc([] { RestoreTerminal(); });
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = 0;  // no SA_RESTART: a resize wakes a waiting ReadKey
  ::sigaction(SIGWINCH, &winch, &state.old_winch);
  resized = 0;

  state.term_columns = columns;
  state.term_rows = rows;
  state.redraw = true;
  state.too_small_shown = false;
  state.terminal = true;
  TakeTerminalSize();
  WriteAll(kEnterSequence, sizeof kEnterSequence - 1);
  keyboard::SetWaitHook(FlushBeforeWait);
  return true;
}

}  // namespace

bool Start(Backend backend, std::string* why) {
  if (state.started) Stop();
  ResetModel();
  if (backend == Backend::kTerminal && !StartTerminal(why)) return false;
  state.backend = backend;
  state.started = true;
  return true;
}

void Stop() {
  // The exit chain may have given the terminal back already; the rest of
  // the backend is undone here all the same.
  if (state.started && state.backend == Backend::kTerminal) {
    keyboard::SetWaitHook(nullptr);
    ::sigaction(SIGWINCH, &state.old_winch, nullptr);
    RestoreTerminal();
    keyboard::Release();
  }
  state.started = false;
  state.backend = Backend::kHeadless;
}

bool Started() { return state.started; }

void FollowTerminalSize(bool on) { state.follow = on; }
int Columns() { return state.columns; }
int Rows() { return state.rows; }
void SetResizeHook(void (*hook)()) { state.resize_hook = hook; }
Backend CurrentBackend() { return state.backend; }

void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > state.columns || y2 > state.rows || x1 > x2 || y1 > y2) return;
  state.window = {x1, y1, x2, y2};
  state.cursor_x = x1;
  state.cursor_y = y1;
}

WindowRect CurrentWindow() { return state.window; }

void GotoXY(int x, int y) {
  const WindowRect& w = state.window;
  if (x < 1 || y < 1 || x > w.x2 - w.x1 + 1 || y > w.y2 - w.y1 + 1) return;
  state.cursor_x = w.x1 + x - 1;
  state.cursor_y = w.y1 + y - 1;
}

int WhereX() { return state.cursor_x - state.window.x1 + 1; }
int WhereY() { return state.cursor_y - state.window.y1 + 1; }

void SetTextAttr(std::uint8_t attr) { state.attr = attr; }
std::uint8_t TextAttr() { return state.attr; }

void TextColor(int color) {
  state.attr = static_cast<std::uint8_t>((state.attr & 0x70) | (color & 0x8F));
}

void TextBackground(int color) {
  state.attr = static_cast<std::uint8_t>((state.attr & 0x8F) | ((color & 0x07) << 4));
}

void ClrScr() {
  const WindowRect& w = state.window;
  ShiftRows(w.y1, w.y2, w.y2 - w.y1 + 1);
  state.cursor_x = w.x1;
  state.cursor_y = w.y1;
}

void ClrEol() {
  for (int x = state.cursor_x; x <= state.window.x2; ++x) At(x, state.cursor_y) = {' ', state.attr};
}

void InsLine() { ShiftRows(state.cursor_y, state.window.y2, -1); }
void DelLine() { ShiftRows(state.cursor_y, state.window.y2, 1); }

void ScrollUp(int lines) {
  if (lines > 0) ShiftRows(state.window.y1, state.window.y2, lines);
}

void ScrollDown(int lines) {
  if (lines > 0) ShiftRows(state.window.y1, state.window.y2, -lines);
}

void Write(std::string_view cp437) {
  for (char c : cp437) {
    switch (c) {
      case '\a':
        Bell();
        break;
      case '\b':
        if (state.cursor_x > state.window.x1) --state.cursor_x;
        break;
      case '\n':
        LineFeed();
        break;
      case '\r':
        state.cursor_x = state.window.x1;
        break;
      default:
        At(state.cursor_x, state.cursor_y) = {static_cast<std::uint8_t>(c), state.attr};
        if (++state.cursor_x > state.window.x2) {
          state.cursor_x = state.window.x1;
          LineFeed();
        }
        break;
    }
  }
}

void WriteLn(std::string_view cp437) {
  Write(cp437);
  Write("\r\n");
}

void PutCell(int x, int y, Cell cell) {
  if (x < 1 || y < 1 || x > state.columns || y > state.rows) return;
  At(x, y) = cell;
}

Cell GetCell(int x, int y) {
  if (x < 1 || y < 1 || x > state.columns || y > state.rows) return kBlankDefault;
  return At(x, y);
}

void PlaceCursor(int x, int y) {
  const WindowRect& w = state.window;
  state.cursor_x = x < w.x1 ? w.x1 : (x > w.x2 ? w.x2 : x);
  state.cursor_y = y < w.y1 ? w.y1 : (y > w.y2 ? w.y2 : y);
}

Row SaveRow(int y) {
  Row row;
  row.fill(kBlankDefault);
  if (y < 1 || y > state.rows) return row;
  const auto& cells = state.cells[static_cast<std::size_t>(y - 1)];
  std::copy_n(cells.begin(), kColumns, row.begin());
  return row;
}

void RestoreRow(int y, const Row& row) {
  if (y < 1 || y > state.rows) return;
  std::copy_n(row.begin(), kColumns, state.cells[static_cast<std::size_t>(y - 1)].begin());
}

void Bell() {
  state.bell = true;
  ++state.bells;
}

int BellsSounded() { return state.bells; }

void SetCursorShape(CursorShape shape) { state.shape = shape; }
CursorShape GetCursorShape() { return state.shape; }

void Flush() {
  if (state.terminal) FlushTerminal();
}

std::string RowText(int y) {
  std::string row;
  if (y < 1 || y > state.rows) return row;
  row.reserve(static_cast<std::size_t>(state.columns));
  for (int x = 1; x <= state.columns; ++x) row.push_back(static_cast<char>(At(x, y).ch));
  return row;
}

std::string ScreenText() {
  std::string text;
  text.reserve(static_cast<std::size_t>((state.columns + 1) * state.rows));
  for (int y = 1; y <= state.rows; ++y) {
    if (y > 1) text.push_back('\n');
    text += RowText(y);
  }
  return text;
}

}  // namespace platform::console
