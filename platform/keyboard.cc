// The keyboard: terminal bytes decoded into BIOS key bytes, and the three
// key sources (terminal, script, none).
#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>

#include "platform/cp437.h"
#include "platform/runtime.h"

namespace platform::keyboard {

namespace {

// ---------------------------------------------------------------------------
// Decoding

// The keys that terminals send as escape sequences.
enum class Key {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

// The PC scan code of a key without and with each shift key. Shift on the
// grey cursor keys gives the plain code, as on the PC.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanCodes, 22> kScanCodes = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
}};

// Scan codes of Alt + letter (a..z) and Alt + digit (1..9, 0).
constexpr std::array<std::uint8_t, 26> kAltLetter = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr std::array<std::uint8_t, 10> kAltDigit = {0x81, 0x78, 0x79, 0x7A, 0x7B,
                                                    0x7C, 0x7D, 0x7E, 0x7F, 0x80};

constexpr char kEscChar = '\x1b';

void PutExtended(std::string* out, std::uint8_t scan) {
  out->push_back('\0');
  out->push_back(static_cast<char>(scan));
}

// The xterm modifier parameter (1 + shift 1, alt 2, ctrl 4, meta 8) as the
// code the BIOS gives: Alt wins over Ctrl, Ctrl over Shift.
void PutKey(std::string* out, Key key, int modifier) {
  const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(key)];
  const int bits = modifier - 1;
  if (bits < 0 || bits > 15) return;  // not a modifier: drop the key
  if ((bits & (2 | 8)) != 0) {
    PutExtended(out, codes.alt);
  } else if ((bits & 4) != 0) {
    PutExtended(out, codes.ctrl);
  } else if ((bits & 1) != 0) {
    PutExtended(out, codes.shift);
  } else {
    PutExtended(out, codes.plain);
  }
}

// The numeric parameters of a sequence: at most two, each at most three
// digits, separated by ';'. Anything else makes the sequence unknown.
struct Params {
  int count = 0;
  std::array<int, 2> value = {-1, -1};  // -1: left out
};

std::optional<Params> ParseParams(std::string_view text) {
  Params p;
  if (text.empty()) return p;
  p.count = 1;
  int digits = 0;
  for (char c : text) {
    if (c == ';') {
      if (p.count == 2) return std::nullopt;
      ++p.count;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 3) return std::nullopt;
      int& v = p.value[static_cast<std::size_t>(p.count - 1)];
      v = (v < 0 ? 0 : v * 10) + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return p;
}

// The modifier of a sequence whose first parameter must be 1 or left out
// ("CSI A", "CSI 1;5A"); 0 when the first parameter is anything else.
int ModifierAfterOne(const Params& p) {
  if (p.count == 0) return 1;
  if (p.value[0] != -1 && p.value[0] != 1) return 0;
  if (p.count == 1) return 1;
  return p.value[1] < 0 ? 1 : p.value[1];
}

// The key of a letter final (CSI or SS3 form), if it names one.
std::optional<Key> LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A': return Key::kUp;
    case 'B': return Key::kDown;
    case 'C': return Key::kRight;
    case 'D': return Key::kLeft;
    case 'H': return Key::kHome;
    case 'F': return Key::kEnd;
    case 'P': return Key::kF1;
    case 'Q': return Key::kF2;
    case 'R': return Key::kF3;
    case 'S': return Key::kF4;
    default: return std::nullopt;
  }
}

// The key of "CSI n ~".
std::optional<Key> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return Key::kHome;
    case 2: return Key::kIns;
    case 3: return Key::kDel;
    case 4: case 8: return Key::kEnd;
    case 5: return Key::kPgUp;
    case 6: return Key::kPgDn;
    case 11: return Key::kF1;
    case 12: return Key::kF2;
    case 13: return Key::kF3;
    case 14: return Key::kF4;
    case 15: return Key::kF5;
    case 17: return Key::kF6;
    case 18: return Key::kF7;
    case 19: return Key::kF8;
    case 20: return Key::kF9;
    case 21: return Key::kF10;
    case 23: return Key::kF11;
    case 24: return Key::kF12;
    default: return std::nullopt;
  }
}

bool IsParamByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Each Decode* looks at the start of `s`, appends what it means to `out`
// and returns how many bytes it used; 0 means the sequence is not complete.

std::size_t DecodeCsi(std::string_view s, std::string* out) {
  if (s.size() < 3) return 0;
  // The Linux console's function keys: ESC [ [ A .. ESC [ [ E.
  if (s[2] == '[') {
    if (s.size() < 4) return 0;
    if (s[3] >= 'A' && s[3] <= 'E') {
      PutKey(out, static_cast<Key>(static_cast<int>(Key::kF1) + (s[3] - 'A')), 1);
    }
    return 4;
  }
  std::size_t i = 2;
  while (i < s.size() && IsParamByte(static_cast<unsigned char>(s[i]))) ++i;
  const std::size_t params_end = i;
  while (i < s.size() && IsIntermediateByte(static_cast<unsigned char>(s[i]))) ++i;
  if (i == s.size()) return 0;
  const auto final_byte = static_cast<unsigned char>(s[i]);
  // A byte that cannot be in a sequence ends it unread: the sequence is
  // dropped and that byte is decoded on its own.
  if (!IsFinalByte(final_byte)) return i;
  const std::size_t used = i + 1;
  if (params_end != i) return used;  // intermediates: nothing we know
  const std::optional<Params> params = ParseParams(s.substr(2, params_end - 2));
  if (!params) return used;
  if (final_byte == '~') {
    if (params->count == 0 || params->value[0] < 0) return used;
    if (const auto key = TildeKey(params->value[0])) {
      PutKey(out, *key, params->count == 2 && params->value[1] >= 0 ? params->value[1] : 1);
    }
    return used;
  }
  if (final_byte == 'Z') {  // Shift-Tab
    if (params->count == 0) PutExtended(out, 0x0F);
    return used;
  }
  if (const auto key = LetterKey(static_cast<char>(final_byte))) {
    // F1..F4 in CSI form come only with a modifier ("CSI 1;5P").
    const bool function_key = *key >= Key::kF1;
    if (function_key && params->count < 2) return used;
    if (const int modifier = ModifierAfterOne(*params); modifier != 0) PutKey(out, *key, modifier);
  }
  return used;
}

std::size_t DecodeSs3(std::string_view s, std::string* out) {
  std::size_t i = 2;
  while (i < s.size() && IsParamByte(static_cast<unsigned char>(s[i]))) ++i;
  if (i == s.size()) return 0;
  const auto final_byte = static_cast<unsigned char>(s[i]);
  if (!IsFinalByte(final_byte)) return i;
  const std::size_t used = i + 1;
  const std::optional<Params> params = ParseParams(s.substr(2, i - 2));
  if (!params) return used;
  // Old forms put the modifier alone in front of the final ("SS3 5P").
  int modifier = 1;
  if (params->count == 1) {
    modifier = params->value[0] < 0 ? 1 : params->value[0];
  } else if (params->count == 2) {
    modifier = ModifierAfterOne(*params);
  }
  if (modifier == 0) return used;
  if (const auto key = LetterKey(static_cast<char>(final_byte))) {
    PutKey(out, *key, modifier);
    return used;
  }
  if (params->count != 0) return used;
  // The keypad in application mode sends its keys as SS3 too.
  if (final_byte == 'M') {
    out->push_back('\r');
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr std::string_view kPad = "*+,-./0123456789";
    out->push_back(kPad[final_byte - 'j']);
  }
  return used;
}

std::size_t DecodeEscape(std::string_view s, std::string* out) {
  if (s.size() < 2) return 0;
  const auto next = static_cast<unsigned char>(s[1]);
  if (next == '[') return DecodeCsi(s, out);
  if (next == 'O') return DecodeSs3(s, out);
  if (next == 0x1B || next >= 0x80) {
    // Esc pressed before another Esc or a typed character: a lone Esc.
    out->push_back(kEscChar);
    return 1;
  }
  if (next >= 'a' && next <= 'z') {
    PutExtended(out, kAltLetter[next - 'a']);
  } else if (next >= 'A' && next <= 'Z') {
    PutExtended(out, kAltLetter[next - 'A']);
  } else if (next >= '0' && next <= '9') {
    PutExtended(out, kAltDigit[next - '0']);
  }
  // Alt with anything else has no BIOS code: dropped.
  return 2;
}

std::size_t DecodeUtf8(std::string_view s, std::string* out) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;  // not a lead byte: dropped
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == s.size()) return 0;
    const auto c = static_cast<unsigned char>(s[i]);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (c < lo || c > hi) return 1;  // broken: drop the lead, resynchronise
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // Only the characters of the upper half can be typed: a glyph of a control
  // byte (U+263A for 0x01, ...) would arrive as that control key.
  const int byte = UnicodeToCp437(cp);
  if (byte >= 0x80 && byte <= 0xFF) out->push_back(static_cast<char>(byte));
  return length;
}

std::size_t DecodeOne(std::string_view s, std::string* out) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == 0x1B) return DecodeEscape(s, out);
  if (b >= 0x80) return DecodeUtf8(s, out);
  if (b == 0x7F) {
    out->push_back('\b');  // Backspace
  } else if (b == 0x00) {
    PutExtended(out, 0x03);  // Ctrl-@: a lone 0 would swallow the next key
  } else {
    out->push_back(static_cast<char>(b));
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Key sources

enum class Source { kNone, kScript, kTerminal };

// The keyboard unit's state.
struct KeyboardState {
  Source source = Source::kNone;
  std::string queue;     // decoded BIOS bytes not read yet
  std::size_t head = 0;  // next byte of `queue`
  std::deque<std::string> later;  // scripted batches typed after the queue
  Decoder decoder;       // terminal bytes not complete yet
  std::chrono::steady_clock::time_point pending_since{};  // when the decoder began to wait

  int tty = -1;            // /dev/tty while the terminal is ours
  termios saved{};         // its mode before we took it
  bool raw = false;        // `saved` must be put back
  bool exit_proc = false;  // the restore is on the exit chain
  void (*wait_hook)() = nullptr;
};

KeyboardState state;

bool QueueEmpty() { return state.head >= state.queue.size(); }

// The next scripted batch arrives once the queue is read up.
void ArriveLater() {
  while (QueueEmpty() && !state.later.empty()) {
    state.queue = std::move(state.later.front());
    state.head = 0;
    state.later.pop_front();
  }
}

void Enqueue(const std::string& bytes) {
  if (QueueEmpty()) {
    state.queue.clear();
    state.head = 0;
  }
  state.queue += bytes;
}

// Puts the terminal's mode back. Runs from the exit chain, possibly inside a
// signal handler: only async-signal-safe calls.
void RestoreTty() {
  if (state.raw) {
    ::tcsetattr(state.tty, TCSANOW, &state.saved);
    state.raw = false;
  }
}

void CloseTty() {
  RestoreTty();
  if (state.tty >= 0) {
    ::close(state.tty);
    state.tty = -1;
  }
}

// Reads what the terminal has (waiting at most `timeout_ms`, -1: no limit)
// and decodes it. False when the terminal is gone.
bool ReadTerminal(int timeout_ms) {
  pollfd fd{state.tty, POLLIN, 0};
  const int n = ::poll(&fd, 1, timeout_ms);
  if (n < 0) {
    if (errno == EINTR) {
      if (state.wait_hook != nullptr) state.wait_hook();
      return true;
    }
    return false;
  }
  if (n == 0) return true;
  if ((fd.revents & POLLIN) == 0) return false;  // hung up or broken
  char buf[256];
  const ssize_t got = ::read(state.tty, buf, sizeof buf);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  const bool was_pending = state.decoder.pending();
  Enqueue(state.decoder.Feed(std::string_view(buf, static_cast<std::size_t>(got))));
  if (state.decoder.pending() && !was_pending) state.pending_since = std::chrono::steady_clock::now();
  return true;
}

// A sequence that waited past the Esc time-out is complete as it is.
void ResolveEscTimeout() {
  if (!state.decoder.pending()) return;
  const auto waited = std::chrono::steady_clock::now() - state.pending_since;
  if (waited >= std::chrono::milliseconds(kEscTimeoutMs)) Enqueue(state.decoder.Flush());
}

// The terminal went away (hang-up): nothing more can come from it.
void LoseTerminal() {
  CloseTty();
  state.decoder.Flush();
  state.source = Source::kNone;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoder

std::string Decoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::string out;
  std::size_t i = 0;
  while (i < pending_.size()) {
    const std::size_t used = DecodeOne(std::string_view(pending_).substr(i), &out);
    if (used == 0) break;
    i += used;
  }
  pending_.erase(0, i);
  // An endless sequence is not kept: what remains of it is held as an
  // unknown one ('<' is a parameter byte no key uses), so that its tail is
  // dropped with it instead of showing up as typed text.
  if (pending_.size() > kMaxSequence && pending_[0] == kEscChar) pending_ = "\x1b[<";
  return out;
}

std::string Decoder::Flush() {
  std::string out;
  if (pending_.size() == 1 && pending_[0] == kEscChar) out.push_back(kEscChar);
  pending_.clear();
  return out;
}

// ---------------------------------------------------------------------------
// Sources

bool UseTerminal() {
  if (state.source == Source::kTerminal && state.tty >= 0) return true;
  UseNone();
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) {
    ::close(fd);
    return false;
  }
  state.tty = fd;
  state.saved = mode;
  if (!state.exit_proc) {
    state.exit_proc = true;
    AddExitProc([] { RestoreTty(); });
  }
  // Keys as they are typed: no echo, no line editing, no signals from
  // Ctrl-C/Ctrl-Z/Ctrl-\, no flow control, Enter as CR. Output processing
  // stays on, so a program that writes lines still gets CR LF.
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &mode) != 0) {
    ::close(fd);
    state.tty = -1;
    return false;
  }
  state.raw = true;
  state.source = Source::kTerminal;
  return true;
}

void UseScript(std::string_view bios_bytes) {
  UseNone();
  state.source = Source::kScript;
  state.queue.assign(bios_bytes);
  state.head = 0;
}

void PushScript(std::string_view bios_bytes) {
  if (state.source != Source::kScript) {
    UseScript(bios_bytes);
    return;
  }
  Enqueue(std::string(bios_bytes));
}

void PushScriptLater(std::string_view bios_bytes) {
  if (state.source != Source::kScript) UseScript("");
  state.later.emplace_back(bios_bytes);
}

void UseNone() {
  CloseTty();
  state.decoder.Flush();
  state.later.clear();
  state.queue.clear();
  state.head = 0;
  state.source = Source::kNone;
}

void Release() {
  if (state.source == Source::kTerminal) UseNone();
  CloseTty();
}

bool UsingTerminal() { return state.source == Source::kTerminal; }

bool IsTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

namespace {

// How long the terminal has to answer the cursor question.
constexpr int kCursorAnswerMs = 500;
// An answer longer than this is no answer to our question.
constexpr std::size_t kMaxCursorAnswer = 64;

// The row of a cursor report "ESC [ row ; col R" at the start of `s`; 0 when
// `s` does not begin with one. *used: its length.
int CursorReportAt(std::string_view s, std::size_t* used) {
  if (s.size() < 6 || s[0] != kEscChar || s[1] != '[') return 0;
  std::size_t i = 2;
  int row = 0;
  int digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (++digits > 4) return 0;
    row = row * 10 + (s[i] - '0');
  }
  if (digits == 0 || i >= s.size() || s[i] != ';') return 0;
  digits = 0;
  for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (++digits > 4) return 0;
  }
  if (digits == 0 || i >= s.size() || s[i] != 'R') return 0;
  *used = i + 1;
  return row;
}

// Sends the question on `fd` (in raw mode) and waits for the report. Bytes
// before and after it are typed keys: they are handed to *typed.
int QueryCursorRow(int fd, std::string* typed) {
  if (::write(fd, "\x1b[6n", 4) != 4) return 0;
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorAnswerMs);
  for (;;) {
    for (std::size_t at = answer.find(kEscChar); at != std::string::npos; at = answer.find(kEscChar, at + 1)) {
      std::size_t used = 0;
      if (const int row = CursorReportAt(std::string_view(answer).substr(at), &used); row > 0) {
        typed->append(answer, 0, at);
        typed->append(answer, at + used);
        return row;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || answer.size() > kMaxCursorAnswer) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (p.revents & POLLIN) == 0) break;
    char buf[32];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    answer.append(buf, static_cast<std::size_t>(got));
  }
  typed->append(answer);
  return 0;
}

}  // namespace

int AskCursorRow() {
  std::string typed;
  if (state.source == Source::kTerminal && state.tty >= 0) {
    // Already ours and in raw mode: keys typed around the answer stay keys.
    const int row = QueryCursorRow(state.tty, &typed);
    if (!typed.empty()) Enqueue(state.decoder.Feed(typed));
    return row;
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) {
    ::close(fd);
    return 0;
  }
  // The restore is on the exit chain before the mode changes, so that a
  // signal during the wait gives the terminal back as it was found.
  state.tty = fd;
  state.saved = mode;
  state.raw = true;
  if (!state.exit_proc) {
    state.exit_proc = true;
    AddExitProc([] { RestoreTty(); });
  }
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  int row = 0;
  if (::tcsetattr(fd, TCSANOW, &mode) == 0) row = QueryCursorRow(fd, &typed);
  // What was typed meanwhile is not the program's to read: the terminal had
  // no reader for it, as on any line-mode terminal that drops it on the
  // switch back.
  CloseTty();
  return row;
}

void SetWaitHook(void (*hook)()) { state.wait_hook = hook; }

bool KeyPressed() {
  ArriveLater();
  if (!QueueEmpty()) return true;
  if (state.source != Source::kTerminal) return false;
  if (!ReadTerminal(0)) {
    LoseTerminal();
    return false;
  }
  ResolveEscTimeout();
  return !QueueEmpty();
}

int PeekKey() {
  if (!KeyPressed()) return -1;
  return static_cast<unsigned char>(state.queue[state.head]);
}

void PutBack(std::string_view bios_bytes) {
  if (bios_bytes.empty()) return;
  if (QueueEmpty()) {
    state.queue.assign(bios_bytes);
  } else {
    state.queue.erase(0, state.head);
    state.queue.insert(0, bios_bytes);
  }
  state.head = 0;
}

bool WaitForKey(std::chrono::steady_clock::time_point deadline) {
  EndIfSignalled();
  ArriveLater();
  if (state.source != Source::kTerminal) return !QueueEmpty();
  if (QueueEmpty() && state.wait_hook != nullptr) state.wait_hook();
  while (QueueEmpty() && state.source == Source::kTerminal) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (state.decoder.pending() && left > kEscTimeoutMs) left = kEscTimeoutMs;
    if (left > 60000) left = 60000;
    const bool still = ReadTerminal(static_cast<int>(left));
    EndIfSignalled();
    if (!still) {
      LoseTerminal();
      break;
    }
    ResolveEscTimeout();
  }
  return !QueueEmpty();
}

void DiscardKeys() {
  if (state.source == Source::kTerminal) {
    // Everything the terminal holds now; a sequence still arriving is kept
    // in the decoder and becomes one whole key later.
    for (int i = 0; i < 64 && state.source == Source::kTerminal; ++i) {
      const std::size_t before = state.queue.size() - state.head;
      if (!ReadTerminal(0)) {
        LoseTerminal();
        break;
      }
      ResolveEscTimeout();
      if (state.queue.size() - state.head == before) break;
    }
  }
  state.queue.clear();
  state.head = 0;
}

bool KeysCanCome() {
  ArriveLater();
  return state.source == Source::kTerminal || !QueueEmpty();
}

std::uint8_t ReadKey() {
  EndIfSignalled();
  if (state.source == Source::kTerminal) {
    if (QueueEmpty() && state.wait_hook != nullptr) state.wait_hook();
    while (QueueEmpty() && state.source == Source::kTerminal) {
      const int timeout = state.decoder.pending() ? kEscTimeoutMs : -1;
      const bool still = ReadTerminal(timeout);
      EndIfSignalled();
      if (!still) {
        LoseTerminal();
        break;
      }
      ResolveEscTimeout();
    }
  }
  ArriveLater();
  if (QueueEmpty()) return 27;
  if (state.source == Source::kScript && state.wait_hook != nullptr) state.wait_hook();
  return static_cast<std::uint8_t>(state.queue[state.head++]);
}

}  // namespace platform::keyboard
