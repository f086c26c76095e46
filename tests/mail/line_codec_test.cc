/*
 * Checks the coding of message lines, in which runs of a character and single blanks are packed
 * into fewer bytes. One table of lines with their stored bytes is used in both directions, and
 * generated lines, exhaustive for short ones and random for long ones, must come back unchanged.
 * Damaged stored text is compared with fixed results and with a slow second decoder written here.
 * The codec changes its argument in place, so small wrappers take a copy and return the result.
 */
#include "mail/line_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace mail::line_codec {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::string Compressed(std::string s) {
  CompressLine(s);
  return s;
}

std::string Expanded(std::string s) {
  ExpandLine(s);
  return s;
}

// One table entry serves the compressing and the expanding test, so a pair belongs here only if it
// holds in both directions; stored text that no line compresses to goes into the damaged cases.
struct CodecCase {
  const char* name;
  std::string line;
  std::string stored;
};

// Lines with the exact bytes they are stored as.
const std::vector<CodecCase>& StoredForms() {
  // Runs are packed first, as mark 1, length, character; then, behind a leading mark 2, a blank is
  // folded into the next byte by adding 128. So "x " and 40 y become x, blank, 1, 40, y and then
  // 2, x, 129, 40, y. A length of 13 would be a carriage return, the line end, and is stored as 0.
  // A length of 32 looks like a blank and is folded too. Any byte of 128 or more, even a length,
  // rules the folding out, because the high bit is then taken.
  static const std::vector<CodecCase> cases = {
      {"empty", "", ""},
      {"plain word", "hello", "hello"},
      {"twenty dashes", std::string(20, '-'), Bytes({1, 20, '-'})},
      {"thirteen equal stores length 0", std::string(13, '='), Bytes({1, 0, '='})},
      {"twelve and fourteen keep their length", std::string(12, '*') + "x" + std::string(14, '#'),
       Bytes({1, 12, '*', 'x', 1, 14, '#'})},
      {"three equal stay", "aaab", "aaab"},
      {"four equal inside", "xaaaab", Bytes({'x', 1, 4, 'a', 'b'})},
      {"four equal at the very end stay", "ab----", "ab----"},
      {"five equal at the end", "ab-----", Bytes({'a', 'b', 1, 5, '-'})},
      {"a blank b", "a b", Bytes({2, 'a', 'b' + 128})},
      {"leading blank", " a", Bytes({2, 'a' + 128})},
      {"trailing blank kept", "a b ", Bytes({2, 'a', 'b' + 128, ' '})},
      {"two blanks", "a  b", Bytes({2, 'a', ' ' + 128, 'b'})},
      {"three blanks", "a   b", Bytes({2, 'a', ' ' + 128, 'b' + 128})},
      {"lone blank", " ", " "},
      {"high character keeps blanks", "a b\xB0", "a b\xB0"},
      {"high character still gets runs", "\xC4\xC4\xC4\xC4\xC4 x",
       Bytes({1, 5, 0xC4, ' ', 'x'})},
      {"blank run then text", "a" + std::string(10, ' ') + "b",
       Bytes({2, 'a', 1, 10, 'b' + 128})},
      {"blank run at the end", "a" + std::string(10, ' '), Bytes({'a', 1, 10, ' '})},
      {"blank before a run", "x " + std::string(40, 'y'), Bytes({2, 'x', 1 + 128, 40, 'y'})},
      {"run of 32 is a blank byte", "x" + std::string(32, 'y') + "z",
       Bytes({2, 'x', 1, 'y' + 128, 'z'})},
      {"run of 128 keeps its blanks", "a b" + std::string(128, '-'),
       "a b" + Bytes({1, 128, '-'})},
      {"run of 200 keeps its blanks", std::string(200, '=') + " end",
       Bytes({1, 200, '='}) + " end"},
      {"run of 127 gets blank encoding", "a b" + std::string(127, '-'),
       Bytes({2, 'a', 'b' + 128, 1, 127, '-'})},
  };
  return cases;
}

TEST(LineCodecTest, StoresEachLineInItsEncodedForm) {
  for (const CodecCase& c : StoredForms()) {
    EXPECT_EQ(Compressed(c.line), c.stored) << c.name;
  }
}

TEST(LineCodecTest, ReadsEachStoredFormBack) {
  for (const CodecCase& c : StoredForms()) {
    EXPECT_EQ(Expanded(c.stored), c.line) << c.name;
  }
}

TEST(LineCodecTest, EncodedLineNeverHoldsACarriageReturnOrGrows) {
  for (int run = 1; run <= 255; ++run) {
    // The prefixes steer the second stage: none leaves a bare run, "a " offers a blank to fold,
    // and the high character forbids folding. Run 13 is the length that would put a carriage
    // return into the stored line.
    for (const std::string& prefix : {std::string(), std::string("a "), std::string("\xB0")}) {
      std::string line = prefix + std::string(static_cast<std::size_t>(run), 'q');
      // With a prefix the longest runs pass 255 characters, and the codec cuts there; the line is
      // cut beforehand so that the comparison after expanding is fair.
      line.resize(std::min<std::size_t>(line.size(), kMaxLineLength));
      const std::string stored = Compressed(line);
      EXPECT_EQ(stored.find('\r'), std::string::npos) << "run " << run;
      EXPECT_LE(stored.size(), line.size()) << "run " << run;
      EXPECT_EQ(Expanded(stored), line) << "run " << run;
    }
  }
}

// Every line of up to seven characters over an alphabet that exercises runs,
// blanks and high characters reads back exactly as it was written.
TEST(LineCodecTest, EveryShortLineRoundTrips) {
  // Four characters give 4, 16, 64 and so on up to 16384 lines of length seven, each length built
  // by extending the lines of the one before.
  const std::string alphabet = "a b\xB0";
  std::vector<std::string> lines = {""};
  for (int len = 1; len <= 7; ++len) {
    std::vector<std::string> next;
    for (const std::string& l : lines) {
      for (char c : alphabet) next.push_back(l + c);
    }
    lines = std::move(next);
    for (const std::string& line : lines) {
      const std::string stored = Compressed(line);
      ASSERT_EQ(Expanded(stored), line) << "line of length " << len;
    }
  }
}

TEST(LineCodecTest, RandomLongLinesRoundTrip) {
  std::mt19937 gen(20260315);
  const std::string pieces[] = {" ", "  ", "-", "=", "ab", "\xCD", "x", "\r", "\t", "\x7F"};
  for (int n = 0; n < 3000; ++n) {
    std::string line;
    const std::size_t target = std::uniform_int_distribution<std::size_t>(0, 255)(gen);
    while (line.size() < target) {
      const std::string& p = pieces[gen() % std::size(pieces)];
      // About one draw in four repeats its piece up to 199 times, which gives run lengths on both
      // sides of 128; the others add it once, for short mixed text.
      const std::size_t repeat = gen() % 4 == 0 ? gen() % 200 : 1;
      for (std::size_t r = 0; r < repeat && line.size() < target; ++r) line += p;
    }
    // A piece of two characters can pass the target by one: at 4 of 5 characters, "ab" makes 6.
    line.resize(std::min(line.size(), target));
    std::string stored = Compressed(line);
    ASSERT_LE(stored.size(), line.size());
    ASSERT_EQ(Expanded(stored), line) << "case " << n;
  }
}

TEST(LineCodecTest, LinesLongerThan255AreCut) {
  EXPECT_EQ(Expanded(Compressed(std::string(300, 'k'))), std::string(255, 'k'));
  std::string wide = std::string(300, 'v');
  CompressLine(wide);
  // The cut comes before the packing: the length byte is 255, not what is left of 300 in one byte.
  EXPECT_EQ(wide, Bytes({1, 255, 'v'}));
}

TEST(LineCodecTest, DamagedStoredLinesDecodeWithinBounds) {
  struct Damaged {
    const char* name;
    std::string stored;
    std::string line;
  };
  // A run mark without both a length and a character behind it is kept as text. A run of run marks
  // yields five bytes of 1 that are not expanded again. Of two runs of 200, the second gives only
  // 55 characters. In the last case 254 bytes would expand to 508 characters, and the cut at 255
  // falls after 127 pairs of blank and z and one more blank.
  const std::vector<Damaged> cases = {
      {"run mark at the end", Bytes({'a', 1}), Bytes({'a', 1})},
      {"run mark without character", Bytes({'a', 1, 9}), Bytes({'a', 1, 9})},
      {"run of run marks reads as stored", Bytes({1, 5, 1}), Bytes({1, 1, 1, 1, 1})},
      {"lone blank mark", Bytes({2}), ""},
      {"runs beyond 255 are cut", Bytes({1, 200, 'a', 1, 200, 'b'}),
       std::string(200, 'a') + std::string(55, 'b')},
      {"blank-encoded line longer than 255",
       std::string(1, '\2') + std::string(254, static_cast<char>('z' + 128)),
       [] {
         std::string s;
         for (int i = 0; i < 127; ++i) s += " z";
         return s + " ";
       }()},
  };
  for (const Damaged& c : cases) {
    EXPECT_EQ(Expanded(c.stored), c.line) << c.name;
  }
}

// The reading of a stored line step by step, one byte at a time: blanks
// back first, then the runs from the left, cut at 255.
std::string ExpandedByteByByte(const std::string& stored) {
  std::string s = stored;
  if (!s.empty() && s[0] == kBlankMark) {
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      // Blanks must come back before runs are read, since a run mark or a length may itself carry
      // the added 128: 129, 40, y has to become blank, 1, 40, y first.
      if (c >= 128) out += ' ';
      out += static_cast<char>(c >= 128 ? c - 128 : c);
    }
    s = out;
  }
  std::string out;
  std::size_t i = 0;
  while (i < s.size() && out.size() < kMaxLineLength) {
    // Both the length and the character must be present; otherwise the mark is copied like any
    // other byte.
    if (s[i] == kRunMark && i + 2 < s.size()) {
      std::size_t n = static_cast<unsigned char>(s[i + 1]);
      if (n == 0) n = kLineEnd;
      for (std::size_t k = 0; k < n && out.size() < kMaxLineLength; ++k) out += s[i + 2];
      i += 3;
    } else {
      out += s[i++];
    }
  }
  return out;
}

TEST(LineCodecTest, AnyStoredBytesReadAsTheStepByStepReading) {
  // Random stored texts, rich in run marks, blank marks and high bytes, of
  // every length up to well beyond a line: the same line byte for byte.
  std::mt19937 rng(21);
  // Three entries in sixteen are run marks, so that runs overlap and break off often. 0x81 unfolds
  // to a blank and a run mark, 0xE1 to a blank and an a.
  const std::string alphabet = Bytes({1, 1, 1, 2, 0, 13, ' ', 'a', 'b', 0x7F, 0x80, 0x81, 0xE1, 0xFF, 3, 255});
  for (int round = 0; round < 20000; ++round) {
    std::string stored;
    // Every tenth round may reach 699 bytes to exercise the cut at 255; the rest stay below 40.
    const std::size_t length = rng() % (round % 10 == 0 ? 700 : 40);
    if (rng() % 2 == 0) stored += kBlankMark;
    for (std::size_t i = 0; i < length; ++i) stored += alphabet[rng() % alphabet.size()];
    ASSERT_EQ(Expanded(stored), ExpandedByteByByte(stored)) << "round " << round;
  }
}

}  // namespace
}  // namespace mail::line_codec
