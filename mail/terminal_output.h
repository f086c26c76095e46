// Terminal output of korval: text and line output with key checks, the
// "-- more --" pager, the key handling that pauses or aborts a listing, and
// the number, date, time and day-name forms of the message header display.
//
// Output channels. At start every routine writes to the screen, which is
// standard error here (on DOS that output could not be redirected). The R
// command switches to the listing with OpenListing: standard output or the
// -n file. Text to a terminal is shown as UTF-8; to a file or pipe the code
// page 437 bytes go out as they are.
//
// Keys come from the user's terminal (never from standard input), and only
// while a paged listing runs (StartPaging .. EndPaging); otherwise no key
// is ever waiting. The pager prompts only when the listing is a terminal;
// the cursor row it looks at is asked from the terminal at StartPaging
// (platform::keyboard::AskCursorRow, which gives the terminal's mode back
// at every end) and followed through the output from there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mail/record_bytes.h"
#include "platform/files.h"

namespace mail::term {

using bytes::ShortDate;

// Lines per page of the read command.
constexpr std::uint8_t kListingPageLength = 24;
// Bottom row of the screen window (rows 1..24 of 80 columns).
constexpr int kWindowBottom = 24;
constexpr int kScreenColumns = 80;

// The unit's state.
struct TerminalState {
  std::uint8_t PageLength = kListingPageLength;  // lines per page
  std::uint8_t LineCounter = 0;   // lines left before the next prompt; 0 = idle
  bool Aborted = false;           // the user aborted; output is dropped
  bool AbortPermitted = false;    // ^C and blank may abort (paged listing only)
  bool PagingOff = false;         // no prompt is ever shown
  bool KeyChecksOff = false;      // keys are not looked at during output
  bool Graphics = false;          // graphics flag of the configuration

  bool listing = false;           // output goes to the listing, not the screen
  int out_fd = 2;                 // where output goes now
  bool out_is_terminal = false;   // out_fd is a terminal (UTF-8, pager possible)
  platform::File listing_file;    // the -n file, when one is named
  std::string listing_name;       // its name, for the I/O error report
  std::string pending;            // output not yet written out
  std::string* capture = nullptr; // tests: output goes here instead
  bool capture_is_terminal = false;
  int cursor_row = 1;             // the followed cursor position, 1-based
  int cursor_col = 1;
  bool keyboard_taken = false;    // the terminal's keys are in use
};
TerminalState& State();

// Start of the terminal (after the BBS files are open): clears Aborted, the
// abort permission and LineCounter, takes the graphics flag; Ctrl-Break and
// Ctrl-C no longer end the program.
void StartTerminal(bool graphics);

// Switches all further output to the listing: standard output for an empty
// name, otherwise the named file, created or emptied (a failure ends the
// program through the run-time's I/O error report). Standard output closed
// at start-up ends the program the same way (invalid handle, 6). A listing
// that would go into one of the open BBS files, by any name or through
// standard output, is refused with "Listing file is a BBS data file!" on
// the screen; the program ends with exit code 1.
void OpenListing(std::string_view file_name);
// Flushes and closes the listing file (if any); output goes to the screen.
void CloseListing();
// Brings buffered output out.
void FlushOutput();

// Tests: output goes to *sink (nullptr ends it); as_terminal makes the pager
// act as on a terminal with the cursor at cursor_row. Keys then come from
// platform::keyboard's script.
void CaptureForTests(std::string* sink, bool as_terminal, int cursor_row);

void WriteText(std::string_view text);
void NewLine();
void WriteLine(std::string_view text);
void WritePadded(std::string_view text, int width);
void WriteNumber(std::int32_t n, int width);
// The 3-byte read counter: the signed word of bytes 0..1, plus 32768 when
// bit 0 of byte 2 is set, with commas between groups of three digits.
void WriteCount(const std::uint8_t counter[3]);
// The same forms as texts.
std::string CountText(const std::uint8_t counter[3]);
std::string ShortDateText(ShortDate date);                       // " 3-05-89"
std::string ShortTimeText(std::uint8_t hour, std::uint8_t minute);  // " 9:07 pm"
std::string DayNameText(ShortDate date);                         // "Thu", or ""
void WriteShortDate(ShortDate date);
void WriteShortTime(std::uint8_t hour, std::uint8_t minute);
void WriteDayName(ShortDate date);

// Day number of a date, 1 January 87 = 1. Two-digit years 87..99 are
// 1987..1999, 00..86 are 2000..2086, so differences compare dates over that
// whole range.
std::int32_t DayIndex(ShortDate date);

// Bracket a paged listing.
void StartPaging();
void EndPaging();
// The read command without -m: both switches on (no prompts, no key checks),
// and off again at its end.
void SetPagingOff(bool off);
void SetKeyChecksOff(bool off);

// Handles one waiting key (^S pauses, ^C or blank aborts when permitted).
void CheckKey();
// Waits for a key; an extended key gives 0, and Alt-X closes the BBS files,
// clears the screen and ends the program with exit code 0.
std::uint8_t ReadKeyFull();

bool Aborted();

}  // namespace mail::term
