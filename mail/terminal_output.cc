/*
 * Builds formatted text and sends it to the screen, a listing or a test capture, pausing at page
 * ends and letting keys stop it. Text goes from WriteText or NewLine through Emit, which moves the
 * modelled cursor and adds to a pending buffer that FlushOutput empties to the current descriptor.
 * NewLine compares that cursor and a line counter with the page length to decide when to prompt.
 * One shared state object links these steps, so a change of output channel has to flush first.
 * StartPaging and EndPaging enclose the stretch in which keys are taken from the terminal.
 */
#include "mail/terminal_output.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "mail/bbs_files.h"
#include "mail/io_error.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/startup.h"

namespace mail::term {

namespace {

TerminalState g_state;
bool g_started_fd_check = false;
bool g_flush_at_exit = false;

constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlS = 19;
constexpr std::uint8_t kAltXScan = 45;
// A threshold, not a cap: Emit flushes once pending has reached it, so one long text can take the
// buffer past 8192 bytes.
constexpr std::size_t kBufferLimit = 8192;
constexpr std::string_view kMorePrompt = "-- more --";
constexpr std::string_view kListingIsBbsFile = "Listing file is a BBS data file!";

// Indexed by days since 1 January 1987 modulo 7. That day was a Thursday, so the table starts
// there.
constexpr std::array<const char*, 7> kDayNames = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
// Counts for a year of 365 days; DayIndex adds the leap days separately.
constexpr std::array<std::int32_t, 12> kDaysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                           181, 212, 243, 273, 304, 334};

// Runs its test once, at the first use. Later changes of out_fd set out_is_terminal themselves, so
// this must not run again and need not.
void CheckStartFds() {
  if (g_started_fd_check) return;
  g_started_fd_check = true;
  g_state.out_is_terminal = platform::keyboard::IsTerminal(g_state.out_fd);
}

bool IsTerminal() {
  CheckStartFds();
  return g_state.capture != nullptr ? g_state.capture_is_terminal : g_state.out_is_terminal;
}

// No prompt: switched off, or the listing is not a terminal.
bool PagingOffNow() { return g_state.PagingOff || !IsTerminal(); }

// Repeats until the whole text is out, since write may take only part of it. An interrupted call
// is tried again, and a result of 0 counts as a disk write error.
void WriteOut(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? platform::DosErrorFromErrno(errno, true) : platform::kDosDiskWriteError;
      // The exit procedure writes whatever pending still holds, so it is emptied before the error
      // report.
      g_state.pending.clear();
      FailIo(code, g_state.listing_name);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// What a terminal shows for a text: CR, LF, BS, BEL and tab act, every
// other control byte is shown as its glyph (so a message text can never
// send escape sequences to the user's terminal); all in UTF-8.
std::string TerminalForm(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13) {
      out += ch;
    } else if (b < 32 || b == 127) {
      platform::AppendUtf8(&out, platform::Cp437Glyph(b));
    } else {
      platform::AppendUtf8(&out, platform::Cp437ToUnicode(b));
    }
  }
  return out;
}

// Follows the cursor through bytes sent to the terminal, inside the window
// of rows 1..24.
void FollowCursor(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (b) {
      case 13: g_state.cursor_col = 1; break;
      case 10: g_state.cursor_row = std::min(g_state.cursor_row + 1, kWindowBottom); break;
      case 8: g_state.cursor_col = std::max(1, g_state.cursor_col - 1); break;
      case 7: break;
      // Tab stops are columns 1, 9, 17 and so on: from column 1, (0 / 8 + 1) * 8 + 1 = 9. From
      // column 75 the sum is 81, which is held to 80.
      case 9: g_state.cursor_col = std::min(kScreenColumns, ((g_state.cursor_col - 1) / 8 + 1) * 8 + 1); break;
      default:
        // Column 81 means the row is full but the wrap has not happened yet. Only the next shown
        // character moves to a new row, so a line of exactly 80 characters followed by CR LF
        // advances one row, not two.
        if (g_state.cursor_col > kScreenColumns) {
          g_state.cursor_col = 1;
          g_state.cursor_row = std::min(g_state.cursor_row + 1, kWindowBottom);
        }
        ++g_state.cursor_col;
        break;
    }
  }
}

// All output passes here.
void Emit(std::string_view bytes) {
  // Cursor following works on the code page 437 bytes, where one byte is one column; after the
  // UTF-8 conversion a glyph could count as several. The IsTerminal call also makes sure that
  // out_is_terminal has been set before it is read directly below.
  if (IsTerminal()) FollowCursor(bytes);
  if (g_state.capture != nullptr) {
    g_state.capture->append(bytes);
    return;
  }
  if (g_state.out_is_terminal) {
    g_state.pending += TerminalForm(bytes);
  } else {
    g_state.pending.append(bytes);
  }
  if (g_state.pending.size() >= kBufferLimit) FlushOutput();
}

// Control sequences for the terminal itself, not followed by the cursor model.
void EmitControl(std::string_view sequence) {
  if (g_state.capture != nullptr) {
    g_state.capture->append(sequence);
    return;
  }
  // Bypasses TerminalForm, which would turn the ESC byte into a visible glyph.
  g_state.pending.append(sequence);
}

// Pads on the left to at least the given width: 3 in width 2 gives " 3". A longer number is not
// cut.
std::string Digits(std::int32_t n, int width) {
  std::string text = std::to_string(n);
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

// Built by appending: an insert at the front of the short string makes GCC 12
// at -O3 warn about an overlapping copy that cannot happen.
std::string TwoDigits(unsigned n) {
  std::string text(n < 10 ? 1 : 0, '0');
  text += std::to_string(n);
  return text;
}

}  // namespace

// Hands out the live state, so a change made through the reference takes effect at once.
TerminalState& State() { return g_state; }

void StartTerminal(bool graphics) {
  g_state.Aborted = false;
  g_state.AbortPermitted = false;
  g_state.LineCounter = 0;
  g_state.Graphics = graphics;
  platform::IgnoreBreak();
  g_state.cursor_row = std::min(g_state.cursor_row, kWindowBottom);
  // The exit procedure is registered once, however often the terminal is started. It ignores the
  // result of its write, so a failure at that point is not reported.
  if (!g_flush_at_exit) {
    g_flush_at_exit = true;
    platform::AddExitProc([] {
      if (g_state.capture == nullptr && !g_state.pending.empty()) {
        const std::string bytes = std::move(g_state.pending);
        g_state.pending.clear();
        (void)!::write(g_state.out_fd, bytes.data(), bytes.size());
      }
    });
  }
}

void OpenListing(std::string_view file_name) {
  CheckStartFds();
  // Text buffered for the screen has to leave before out_fd changes, or it would end up in the
  // listing.
  FlushOutput();
  // Standard output that was closed when the program started cannot take a
  // listing: writing to it fails as writing to a closed handle does.
  if (file_name.empty() && platform::StandardHandleWasClosed(1)) {
    FailIo(platform::kDosInvalidHandle, "");
  }
  // A listing written into a BBS data file would destroy it (a new file is
  // emptied first): refused before anything is written.
  if (file_name.empty() ? bbs::IsBbsFileHandle(1) : bbs::IsBbsFileName(file_name)) {
    WriteLine(kListingIsBbsFile);
    FlushOutput();
    bbs::CloseBbsFiles();
    platform::Halt(1);
  }
  g_state.listing = true;
  if (file_name.empty()) {
    g_state.out_fd = 1;
    g_state.listing_name.clear();
  } else {
    g_state.listing_name = std::string(file_name);
    if (int err = g_state.listing_file.Create(file_name); err != 0) FailIo(err, file_name);
    g_state.out_fd = g_state.listing_file.fd();
  }
  g_state.out_is_terminal = platform::keyboard::IsTerminal(g_state.out_fd);
}

void CloseListing() {
  // The flush still needs the listing's descriptor and name, and a failed Close is reported under
  // that name, so both are reset only afterwards.
  FlushOutput();
  if (g_state.listing_file.IsOpen()) {
    if (int err = g_state.listing_file.Close(); err != 0) FailIo(err, g_state.listing_name);
  }
  g_state.listing = false;
  g_state.listing_name.clear();
  g_state.out_fd = 2;
  g_state.out_is_terminal = platform::keyboard::IsTerminal(2);
}

void FlushOutput() {
  if (g_state.pending.empty()) return;
  // The buffer is taken out before writing, so an error path that ends the program does not find
  // the same bytes pending again.
  const std::string bytes = std::move(g_state.pending);
  g_state.pending.clear();
  WriteOut(g_state.out_fd, bytes);
}

void CaptureForTests(std::string* sink, bool as_terminal, int cursor_row) {
  FlushOutput();
  g_state.capture = sink;
  g_state.capture_is_terminal = as_terminal;
  g_state.cursor_row = cursor_row;
  g_state.cursor_col = 1;
}

void WriteText(std::string_view text) {
  if (g_state.Aborted) return;
  // Without a keyboard to look at between the characters nothing can stop
  // the text half-way: it goes out as one run.
  if (g_state.KeyChecksOff || (!g_state.keyboard_taken && g_state.capture == nullptr)) {
    if (!text.empty()) Emit(text);
    return;
  }
  // One character at a time, so that a key can stop the text in the middle. CheckKey may set
  // Aborted, which is why it is tested again before each character.
  for (char ch : text) {
    if (g_state.Aborted) return;
    Emit(std::string_view(&ch, 1));
    if (!g_state.KeyChecksOff && (g_state.keyboard_taken || g_state.capture != nullptr) &&
        platform::keyboard::KeyPressed()) {
      CheckKey();
    }
  }
}

void NewLine() {
  if (g_state.Aborted) return;
  Emit("\r\n");
  // A terminal sees each finished line at once; output to a file or pipe keeps collecting until
  // the buffer limit or an explicit flush.
  if (g_state.capture == nullptr && IsTerminal()) FlushOutput();
  if (g_state.LineCounter > 1) --g_state.LineCounter;
  // The counter stops at 1 and waits there until the cursor has reached the page's last row, so a
  // listing begun high on the screen fills it before the first prompt. A counter of 0 never
  // prompts.
  if (g_state.LineCounter != 1 || g_state.cursor_row < g_state.PageLength || PagingOffNow()) return;
  // Sent with Emit, because the key check in WriteText could swallow the key that is meant to
  // answer the prompt.
  Emit(kMorePrompt);
  std::uint8_t key = 0;
  while (key == 0) key = ReadKeyFull();
  // Only ^C aborts here; a blank continues to the next page, although it aborts in CheckKey.
  if (g_state.AbortPermitted && key == kCtrlC) {
    Emit("^C\r\n");
    g_state.Aborted = true;
  } else if (g_state.Graphics) {
    Emit("\r");
    EmitControl("\x1b[K");
  } else {
    for (std::size_t i = 0; i < kMorePrompt.size(); ++i) Emit("\b \b");
  }
  g_state.LineCounter = g_state.PageLength;
  if (g_state.capture == nullptr) FlushOutput();
}

void WriteLine(std::string_view text) {
  WriteText(text);
  NewLine();
}

void WritePadded(std::string_view text, int width) {
  if (width <= 0) return;
  const auto w = static_cast<std::size_t>(width);
  std::string field(text.substr(0, std::min(text.size(), w)));
  field.resize(w, ' ');
  WriteText(field);
}

void WriteNumber(std::int32_t n, int width) { WriteText(Digits(n, width)); }

std::string CountText(const std::uint8_t counter[3]) {
  // Bytes 10h, 27h, 01h give 10000 + 32768 = 42768, written "42,768". The low word is signed, so
  // FFFFh with the bit set gives -1 + 32768 = 32767.
  std::int32_t value = static_cast<std::int16_t>(counter[0] | (counter[1] << 8));
  if ((counter[2] & 1) != 0) value += 32768;
  const bool negative = value < 0;
  const std::string digits = std::to_string(negative ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

void WriteCount(const std::uint8_t counter[3]) { WriteText(CountText(counter)); }

std::string ShortDateText(ShortDate date) {
  return Digits(date.month, 2) + "-" + TwoDigits(date.day) + "-" + TwoDigits(date.year);
}

std::string ShortTimeText(std::uint8_t hour, std::uint8_t minute) {
  // Hour 0 becomes 12 am, 12 stays 12 pm, and 21 becomes 9 pm.
  int h = hour;
  const bool pm = h >= 12;
  if (h == 0) h = 12;
  if (h >= 13) h -= 12;
  return Digits(h, 2) + ":" + TwoDigits(minute) + (pm ? " pm" : " am");
}

std::int32_t DayIndex(ShortDate date) {
  // Years since 1987: 87..99 are 1987..1999, 00..86 are 2000..2086.
  const std::int32_t y = date.year;
  const std::int32_t c = y < 87 ? y + 13 : y - 87;
  const std::int32_t m = date.month;
  // A month outside 1..12 adds no days instead of reading past the table.
  const std::int32_t before = (m >= 1 && m <= 12) ? kDaysBeforeMonth[static_cast<std::size_t>(m - 1)] : 0;
  // The first term counts the 29 Februarys since 1987 (every fourth year,
  // 2000 included, through 2086).
  return (m + 12 * c + 33) / 48 + before + 365 * c + date.day;
}

std::string DayNameText(ShortDate date) {
  if (date.year > 99) return {};
  // For 5 March 89 the index is 1 + 59 + 730 + 5 = 795; 794 days after the base leave 3, "Sun".
  std::int32_t k = (DayIndex(date) - DayIndex(ShortDate{87, 1, 1})) % 7;
  // A day of 0 in January 87 lies before the base, and its remainder of -1 has to become 6 to be a
  // valid index.
  if (k < 0) k += 7;
  return kDayNames[static_cast<std::size_t>(k)];
}

void WriteShortDate(ShortDate date) { WriteText(ShortDateText(date)); }
void WriteShortTime(std::uint8_t hour, std::uint8_t minute) { WriteText(ShortTimeText(hour, minute)); }
void WriteDayName(ShortDate date) { WriteText(DayNameText(date)); }

void StartPaging() {
  // Aborting is allowed only where prompts can appear, and this is decided here once: the paging
  // switch has to be set before this call to count.
  g_state.AbortPermitted = !PagingOffNow();
  g_state.Aborted = false;
  if (g_state.LineCounter == 0) {
    g_state.LineCounter = g_state.PageLength > 0 ? static_cast<std::uint8_t>(g_state.PageLength - 1) : 0;
  }
  // Keys are also taken when no prompt can appear but key checks are on, so ^S can still pause a
  // listing that goes to a file.
  if (g_state.capture == nullptr && !g_state.keyboard_taken &&
      (!PagingOffNow() || !g_state.KeyChecksOff)) {
    // The text must reach the terminal first, or the row it answers with would not include that
    // text. Without an answer the followed row is kept.
    FlushOutput();
    if (IsTerminal()) {
      if (int row = platform::keyboard::AskCursorRow(); row > 0) {
        g_state.cursor_row = std::min(row, kWindowBottom);
        g_state.cursor_col = 1;
      }
    }
    g_state.keyboard_taken = platform::keyboard::UseTerminal();
  }
}

void EndPaging() {
  g_state.AbortPermitted = false;
  g_state.Aborted = false;
  // Back to idle, so that NewLine does not prompt outside a paged listing and the next StartPaging
  // sets a fresh count.
  g_state.LineCounter = 0;
  if (g_state.keyboard_taken) {
    FlushOutput();
    platform::keyboard::Release();
    platform::keyboard::UseNone();
    g_state.keyboard_taken = false;
  }
}

void SetPagingOff(bool off) { g_state.PagingOff = off; }
void SetKeyChecksOff(bool off) { g_state.KeyChecksOff = off; }

void CheckKey() {
  if (g_state.KeyChecksOff || !platform::keyboard::KeyPressed()) return;
  std::uint8_t key = ReadKeyFull();
  // The key that ends the pause is judged as well: ^S followed by ^C aborts, while another key
  // just resumes and is used up.
  if (key == kCtrlS) key = ReadKeyFull();
  if (g_state.AbortPermitted && (key == kCtrlC || key == ' ')) {
    Emit("^C\r\n");
    g_state.Aborted = true;
  }
}

std::uint8_t ReadKeyFull() {
  // Anything buffered, such as the prompt, has to be visible before the program waits.
  if (g_state.capture == nullptr) FlushOutput();
  const std::uint8_t key = platform::keyboard::ReadKey();
  if (key != 0) return key;
  // An extended key arrives as 0 followed by its scan code. The second byte is read here in each
  // case, so it is not mistaken for a key of its own.
  if (platform::keyboard::ReadKey() == kAltXScan) {
    bbs::CloseBbsFiles();
    // Clear the 80 x 25 screen and put the cursor at the top left.
    constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
    if (g_state.capture != nullptr) {
      EmitControl(kClearScreen);
    } else {
      FlushOutput();
      // If the listing goes to a file or pipe, the clear sequence goes to standard error when that
      // is a terminal, and otherwise nowhere, which keeps it out of the listing.
      const int fd = g_state.out_is_terminal ? g_state.out_fd : (platform::keyboard::IsTerminal(2) ? 2 : -1);
      if (fd >= 0) (void)!::write(fd, kClearScreen.data(), kClearScreen.size());
    }
    g_state.cursor_row = 1;
    g_state.cursor_col = 1;
    platform::keyboard::Release();
    platform::Halt(0);
  }
  return 0;
}

bool Aborted() { return g_state.Aborted; }

}  // namespace mail::term
