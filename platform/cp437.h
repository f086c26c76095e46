// Code page 437 <-> Unicode. Every text inside the kit is code page 437;
// only what goes to a terminal is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The glyph of a byte as the PC shows it in a screen cell (0x00..0x1F and
// 0x7F are the graphic glyphs: 0x01 is U+263A, ...; 0x00 is a blank).
char32_t Cp437Glyph(std::uint8_t byte);
// A byte of a text stream: controls (0x00..0x1F, 0x7F) stay themselves,
// every other byte is its code page 437 character.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte of a character, or -1 when it has none. ASCII maps
// to itself; the graphic glyphs of 0x01..0x1F map back to their bytes.
int UnicodeToCp437(char32_t ch);

// Text stream conversions (controls kept as they are).
std::string Cp437ToUtf8(std::string_view cp437);
// Characters without a code page 437 form become '?'.
std::string Utf8ToCp437(std::string_view utf8);
// True when the bytes are well-formed UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view bytes);
// The one rule for text that comes in from Linux (arguments, a text or mask
// file, standard input): it is UTF-8 when it is valid UTF-8 and holds at
// least one multi-byte sequence; any other text is code page 437 bytes, as a
// DOS editor wrote them.
bool ReadsAsUtf8(std::string_view text);
// The code page 437 form of such a text (see ReadsAsUtf8): converted when it
// reads as UTF-8 (a character without a code page 437 form becomes '?'),
// otherwise the bytes as they are.
std::string LinuxTextToCp437(std::string_view text);
// The same for a text held as lines (the decision is made on all of them).
void LinuxLinesToCp437(std::vector<std::string>* lines);
// The same decision for a text read piece by piece (a file read twice: once
// to decide, once to convert).
struct TextEncodingVerdict {
  bool valid = true;        // every piece so far is valid UTF-8
  bool multi_byte = false;  // some piece holds a multi-byte sequence
  void Add(std::string_view piece);
  bool ReadsAsUtf8() const { return valid && multi_byte; }
};
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string* out, char32_t ch);

}  // namespace platform
