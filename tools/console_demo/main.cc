// console_demo: a small program on the console and keyboard units, for
// trying them on a real terminal and for the terminal tests.
//
//   console_demo box     a coloured double-line box; any key ends (exit 0)
//   console_demo halt    the same box; any key halts with exit code 3
//   console_demo keys    full screen; shows each key read as its BIOS bytes,
//                        numbered ("3: 00 48"), q ends
//   console_demo lines   not full-screen: keys from the terminal, shown the
//                        same way on standard output, q ends
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace {

namespace con = platform::console;
namespace kbd = platform::keyboard;

std::string Hex(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}

bool StartScreen() {
  std::string why;
  if (!con::Start(con::Backend::kTerminal, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
  }
  return true;
}

void DrawBox() {
  constexpr int x1 = 3, y1 = 2, x2 = 44, y2 = 9;
  constexpr std::uint8_t frame = 0x1E;  // yellow on blue
  for (int x = x1 + 1; x < x2; ++x) {
    con::PutCell(x, y1, {0xCD, frame});
    con::PutCell(x, y2, {0xCD, frame});
  }
  for (int y = y1 + 1; y < y2; ++y) {
    con::PutCell(x1, y, {0xBA, frame});
    con::PutCell(x2, y, {0xBA, frame});
  }
  con::PutCell(x1, y1, {0xC9, frame});
  con::PutCell(x2, y1, {0xBB, frame});
  con::PutCell(x1, y2, {0xC8, frame});
  con::PutCell(x2, y2, {0xBC, frame});

  con::Window(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  con::SetTextAttr(0x1F);
  con::ClrScr();
  con::WriteLn(" Console demo");
  con::TextColor(14);
  con::WriteLn(" pid " + std::to_string(::getpid()));
  con::TextColor(12);
  con::WriteLn(" Red on blue, \x82t\x82 in code page 437");
  con::TextColor(10);
  con::Write(" Press a key to end.");
  con::Window(1, 1, con::kColumns, con::kRows);

  // The 16 colours as foregrounds on black, the 8 backgrounds under white,
  // and a blinking cell.
  for (int c = 0; c < 16; ++c) {
    con::PutCell(x1 + c, y2 + 2, {static_cast<std::uint8_t>(Hex(static_cast<std::uint8_t>(c))[1]),
                                  static_cast<std::uint8_t>(c)});
  }
  for (int c = 0; c < 8; ++c) {
    con::PutCell(x1 + c, y2 + 3, {static_cast<std::uint8_t>('0' + c),
                                  static_cast<std::uint8_t>(c << 4 | 0x0F)});
  }
  con::PutCell(x1, y2 + 4, {'B', 0x8C});
  con::SetCursorShape(con::CursorShape::kHidden);
}

int Box(bool halt) {
  if (!StartScreen()) return 1;
  DrawBox();
  kbd::ReadKey();
  if (halt) platform::Halt(3);
  con::Stop();
  std::printf("demo ended\n");
  return 0;
}

// Reads one key as the BIOS gives it (one byte, or 0 and a scan code) and
// numbers it: "3: 00 48". True for the plain key q.
bool ReadNumberedKey(int number, std::string* line) {
  const std::uint8_t key = kbd::ReadKey();
  *line = std::to_string(number) + ": " + Hex(key);
  if (key == 0) {
    *line += ' ';
    *line += Hex(kbd::ReadKey());
  }
  return key == 'q';
}

int Keys() {
  if (!StartScreen()) return 1;
  con::SetTextAttr(0x70);
  con::ClrEol();
  con::Write("Keys read (q ends):");
  con::Window(1, 2, con::kColumns, con::kRows);
  con::SetTextAttr(0x07);
  std::string line;
  for (int n = 1;; ++n) {
    const bool quit = ReadNumberedKey(n, &line);
    con::WriteLn(line);
    if (quit) break;
  }
  con::Stop();
  std::printf("demo ended\n");
  return 0;
}

int Lines() {
  if (!kbd::UseTerminal()) {
    std::fprintf(stderr, "No terminal to read keys from.\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  for (int n = 1;; ++n) {
    const bool quit = ReadNumberedKey(n, &line);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (quit) break;
  }
  kbd::Release();
  std::printf("demo ended\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "box";
  if (mode == "box") return Box(false);
  if (mode == "halt") return Box(true);
  if (mode == "keys") return Keys();
  if (mode == "lines") return Lines();
  std::fprintf(stderr, "usage: console_demo box|halt|keys|lines\n");
  return 2;
}
