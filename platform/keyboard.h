// The keyboard with BIOS semantics.
//
// A plain key is its character code (Ctrl-A..Z are 1..26, Esc 27, Enter 13,
// Backspace 8, Tab 9). An extended key is delivered as two ReadKey results:
// 0, then its PC scan code (Up 48h, Down 50h, Left 4Bh, Right 4Dh, Home 47h,
// End 4Fh, PgUp 49h, PgDn 51h, Ins 52h, Del 53h, F1..F10 3Bh..44h,
// Shift-F1..F10 54h..5Dh, Ctrl-F1..F10 5Eh..67h, Alt-F1..F10 68h..71h,
// Ctrl-End 75h, Ctrl-Right 74h, Ctrl-Left 73h, Ctrl-Home 77h, Ctrl-PgUp 84h,
// Ctrl-PgDn 76h, Alt-X 2Dh).
//
// Keys come from one source at a time: the user's terminal (/dev/tty, not
// standard input, which may carry data), a script (tests), or none. With no
// source no key is ever waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::keyboard {

// ---- Key names ---------------------------------------------------------

// Plain keys: their character codes.
constexpr std::uint8_t Ctrl(char letter) { return static_cast<std::uint8_t>((letter & 0x1F)); }  // Ctrl-A..Z: 1..26
constexpr std::uint8_t kBackspace = 8, kTab = 9, kLineFeed = 10, kEnter = 13, kEsc = 27;

// Extended keys: the scan code that follows the 0.
namespace scan {
constexpr std::uint8_t kAltX = 0x2D;
constexpr std::uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F, kF6 = 0x40, kF7 = 0x41,
                       kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                       kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr std::uint8_t kShiftF1 = 0x54, kShiftF8 = 0x5B, kCtrlF1 = 0x5E, kAltF1 = 0x68, kAltF10 = 0x71;
constexpr std::uint8_t kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75, kCtrlPgDn = 0x76, kCtrlHome = 0x77,
                       kCtrlPgUp = 0x84;
}  // namespace scan

// Decodes the bytes a terminal sends (xterm/VT escape sequences, UTF-8) into
// BIOS key bytes: extended keys as 0 + scan code, typed characters in code
// page 437. Unknown sequences, and characters without a code page 437 form,
// are dropped. Holds an incomplete sequence until more bytes arrive;
// Flush() resolves a pending lone Esc (called after the Esc timeout).
class Decoder {
 public:
  std::string Feed(std::string_view bytes);
  std::string Flush();
  bool pending() const { return !pending_.empty(); }

 private:
  std::string pending_;
};

// The longest escape sequence kept whole; a longer one is dropped as a whole.
constexpr std::size_t kMaxSequence = 32;

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscTimeoutMs = 50;

// Takes keys from the controlling terminal, in raw mode (no echo, no line
// buffering, Ctrl-C as key 3). The terminal's mode is restored by Release()
// and by the exit chain. Returns false (source: none) when there is no
// controlling terminal.
bool UseTerminal();
// Takes keys from a script of BIOS key bytes (tests). Replaces the queue.
void UseScript(std::string_view bios_bytes);
// Appends to the scripted queue.
void PushScript(std::string_view bios_bytes);
// Keys the user types later: a batch that arrives only when every key
// before it has been read (so a discard of waiting keys leaves it alone).
// Scripted sources only; each call adds one batch.
void PushScriptLater(std::string_view bios_bytes);
// No key source at all.
void UseNone();
// Gives the terminal back in its normal mode (if it was taken).
void Release();

// True when a key is waiting (never blocks).
bool KeyPressed();
// Reads one BIOS key byte, waiting for it. With no source, or a script that
// ran out, returns 27 (Esc) at once so that nothing waits for a key that
// cannot come.
std::uint8_t ReadKey();

// The next key byte without taking it, or -1 when no key is waiting (never
// blocks). A program looks at the key before it decides who reads it.
int PeekKey();

// Puts key bytes back in front of the waiting keys, so that they are the
// next ones read: a plain key as its byte, an extended key as 0 and its scan
// code. Works with every source (an editor started by a key that was typed
// receives that key first).
void PutBack(std::string_view bios_bytes);

// Waits until a key is waiting or `deadline` (monotonic clock) has passed;
// true when a key is waiting. The screen is shown first (the wait hook), as
// for ReadKey. A script or no source never waits: what is not queued cannot
// come.
bool WaitForKey(std::chrono::steady_clock::time_point deadline);

// Throws away every key waiting now, including what the terminal has sent
// but the program has not read; an extended key goes with both its bytes.
void DiscardKeys();

// False when no further key can ever arrive: no source, or a script that
// ran out. A key loop ends then instead of reading the Esc that ReadKey
// gives in that case.
bool KeysCanCome();

// Called just before ReadKey blocks on the terminal, and again each time a
// signal (a window resize) interrupts the wait: the console shows its model
// there, so the screen is current whenever the program waits for the user.
// With a script it is called before every key ReadKey gives (tests look at
// the screen there). nullptr removes it.
void SetWaitHook(void (*hook)());

// True while the keys come from the terminal.
bool UsingTerminal();

// True when descriptor fd is open on a terminal. The programs ask here, not
// the system, so that every question about the user's terminal has one place.
bool IsTerminal(int fd);

// Asks the user's terminal (/dev/tty) for its cursor row (ESC [ 6 n) and
// gives it, 1-based, or 0 when there is no terminal or it does not answer
// within half a second. For the question the terminal is in raw mode (no
// echo, no line editing); its mode is put back before the call returns, and
// by the exit chain when the program ends during the wait (a signal
// included), as for UseTerminal. While the keys come from the terminal the
// question goes through the same descriptor, and keys typed meanwhile are
// kept for ReadKey.
int AskCursorRow();

}  // namespace platform::keyboard
