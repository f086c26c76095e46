// Code page 437 <-> Unicode: the tables and the UTF-8 conversions.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using platform::Cp437Glyph;
using platform::Cp437ToUnicode;
using platform::Cp437ToUtf8;
using platform::UnicodeToCp437;
using platform::Utf8ToCp437;

TEST(Cp437, BoxAndTextCharactersBecomeTheirUnicodeForms) {
  // Double-line frame corners and edges, shading, accents, Greek, fractions.
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB\xBA\xC8\xBC"), "╔═╗║╚╝");
  EXPECT_EQ(Cp437ToUtf8("\xDA\xC4\xBF\xB3\xC0\xD9\xC5"), "┌─┐│└┘┼");
  EXPECT_EQ(Cp437ToUtf8("\xB0\xB1\xB2\xDB"), "░▒▓█");
  EXPECT_EQ(Cp437ToUtf8("Gr\x94\xE1" "e \xAB \x9C\xF8 \xE3\xEA"), "Größe ½ £° πΩ");
  EXPECT_EQ(Utf8ToCp437("╔═╗║ Größe ½ £° πΩ"), "\xC9\xCD\xBB\xBA Gr\x94\xE1" "e \xAB \x9C\xF8 \xE3\xEA");
}

TEST(Cp437, StreamTextKeepsControlsScreenCellsShowGlyphs) {
  struct Case { std::uint8_t byte; char32_t glyph; };
  for (Case c : {Case{0x00, U' '}, Case{0x01, U'☺'}, Case{0x03, U'♥'}, Case{0x0D, U'♪'},
                 Case{0x10, U'►'}, Case{0x1A, U'→'}, Case{0x1F, U'▼'}, Case{0x7F, U'⌂'}}) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int(c.byte);
    EXPECT_EQ(Cp437ToUnicode(c.byte), char32_t{c.byte}) << int(c.byte);
  }
  EXPECT_EQ(Cp437ToUtf8("a\r\n\tb\x1b"), "a\r\n\tb\x1b");
  // Printable bytes look the same in a cell as in a stream.
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  EXPECT_EQ(Cp437Glyph(0xC9), U'╔');
}

TEST(Cp437, EveryByteRoundTripsAndEveryCharacterIsDistinct) {
  std::set<char32_t> stream, glyphs;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), b);
    if (b != 0) {
      EXPECT_EQ(UnicodeToCp437(Cp437Glyph(byte)), b);
    }
    stream.insert(Cp437ToUnicode(byte));
    glyphs.insert(Cp437Glyph(byte));
  }
  EXPECT_EQ(stream.size(), 256u);
  EXPECT_EQ(glyphs.size(), 255u);  // 0x00 and 0x20 are both a blank

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Cp437, CharactersWithoutAFormAndBrokenUtf8BecomeQuestionMarks) {
  struct Case { const char* utf8; const char* cp437; };
  const Case cases[] = {
      {"€5", "?5"},                  // no code page 437 form
      {"😀x", "?x"},                 // four-byte sequence, no form
      {"a\x80" "b", "a?b"},          // stray continuation byte
      {"\xC0\xAF", "??"},            // overlong '/'
      {"\xED\xA0\x80z", "?z"},       // encoded surrogate
      {"\xE2\x95" "A", "?A"},        // cut sequence does not eat the next character
      {"x\xE2\x95", "x?"},           // cut at the end
      {"\xF5\x80\x80\x80", "????"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(0x110000), -1);
}

TEST(Cp437, LookAlikeCharactersMapToTheGlyphUsersMean) {
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);
  EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
  EXPECT_EQ(UnicodeToCp437(U'µ'), 0xE6);
}

TEST(Cp437, AppendUtf8EncodesAllLengths) {
  std::string out;
  for (char32_t ch : {U'A', U'é', U'╔', U'😀'}) platform::AppendUtf8(&out, ch);
  EXPECT_EQ(out, "Aé╔😀");
  out.clear();
  platform::AppendUtf8(&out, 0xD800);  // a lone surrogate is not encodable
  EXPECT_EQ(out, "\xEF\xBF\xBD");
}

// The one rule for text from Linux: UTF-8 only when valid throughout and
// holding a multi-byte sequence somewhere; otherwise the bytes as they are.
TEST(LinuxText, UsesUtf8OnlyWhenTheWholeTextReadsSo) {
  struct Case {
    std::vector<std::string> lines;
    bool utf8;
    std::vector<std::string> cp437;
  };
  const std::vector<Case> cases = {
      {{"plain", "ascii"}, false, {"plain", "ascii"}},
      {{"Gr\xC3\xBC\xC3\x9F" "e", "plain"}, true, {"Gr\x81\xE1" "e", "plain"}},
      {{"plain", "\xE2\x95\x94"}, true, {"plain", "\xC9"}},          // the decision spans the lines
      {{"\xC3\xBC", "K\x94ln"}, false, {"\xC3\xBC", "K\x94ln"}},    // one line not UTF-8: none converted
      {{"\x81\xE1"}, false, {"\x81\xE1"}},
      {{"\xE2\x82\xAC"}, true, {"?"}},                                // no code page 437 form
      {{"\xC3"}, false, {"\xC3"}},                                     // a cut sequence
      {{}, false, {}},
  };
  for (const Case& c : cases) {
    std::string joined;
    platform::TextEncodingVerdict verdict;
    for (const std::string& line : c.lines) {
      joined += line + "\n";
      verdict.Add(line);
    }
    EXPECT_EQ(verdict.ReadsAsUtf8(), c.utf8) << joined;
    EXPECT_EQ(platform::ReadsAsUtf8(joined), c.utf8) << joined;
    std::vector<std::string> lines = c.lines;
    platform::LinuxLinesToCp437(&lines);
    EXPECT_EQ(lines, c.cp437) << joined;
    std::string expected;
    for (const std::string& line : c.cp437) expected += line + "\n";
    EXPECT_EQ(platform::LinuxTextToCp437(joined), expected) << joined;
  }
}

}  // namespace
