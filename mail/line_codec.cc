#include "mail/line_codec.h"

#include <algorithm>

namespace mail::line_codec {
namespace {

constexpr unsigned char kHighBit = 128;
constexpr std::size_t kMinRun = 4;

unsigned char At(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool HasHighByte(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= kHighBit; });
}

// Replaces every run of four or more equal characters by 1, length, character.
// A run is looked for only where at least five characters are left, so a run
// of exactly four at the very end of the line stays as it is: the stored form
// of the BBS's own encoder, which reads the same either way.
void EncodeRuns(std::string& s) {
  std::size_t i = 0;
  while (i + kMinRun + 1 <= s.size()) {
    const char c = s[i];
    if (s[i + 1] == c && s[i + 2] == c && s[i + 3] == c) {
      std::size_t j = i + 3;
      while (j + 1 < s.size() && s[j + 1] == c) ++j;
      const std::size_t run = j - i + 1;  // at most 255: the line is that short
      const char length = run == kLineEnd ? '\0' : static_cast<char>(run);
      s.replace(i, run, {kRunMark, length, c});
      i += 3;
    } else {
      ++i;
    }
  }
}

// Drops each blank that is followed by a character and stores that character
// with 128 added; the line then begins with the byte 2. Only for lines
// without bytes of 128 or more (a run length of 128 or more counts too).
void EncodeBlanks(std::string& s) {
  std::string out;
  out.reserve(s.size() + 1);
  out.push_back(kBlankMark);
  bool marked = false;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' && i + 1 < s.size() && At(s, i + 1) < kHighBit) {
      out.push_back(static_cast<char>(At(s, i + 1) + kHighBit));
      marked = true;
      i += 2;
    } else if (s[i] == ' ') {
      // A blank at the end (or before a byte of 128 or more) ends the
      // encoding: the rest is kept as it is.
      out.append(s, i, std::string::npos);
      break;
    } else {
      out.push_back(s[i]);
      ++i;
    }
  }
  if (marked) s = std::move(out);
}

}  // namespace

void CompressLine(std::string& s) {
  if (s.size() > kMaxLineLength) s.resize(kMaxLineLength);
  const bool high_before = HasHighByte(s);
  EncodeRuns(s);
  if (high_before || HasHighByte(s)) return;
  EncodeBlanks(s);
}

void ExpandLine(std::string& s) {
  if (!s.empty() && s[0] == kBlankMark) {
    std::string out;
    out.reserve(s.size() * 2);
    for (std::size_t i = 1; i < s.size(); ++i) {
      const unsigned char c = At(s, i);
      if (c >= kHighBit) {
        out.push_back(' ');
        out.push_back(static_cast<char>(c - kHighBit));
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
    s = std::move(out);
  }
  // One pass from the left: the copies a run gives are not read again, so a
  // run of the byte 1 itself reads back as it was stored.
  std::string out;
  out.reserve(std::min(kMaxLineLength, s.size() * 4));
  std::size_t i = 0;
  while (i < s.size() && out.size() < kMaxLineLength) {
    if (s[i] == kRunMark && i + 2 < s.size()) {
      std::size_t n = At(s, i + 1);
      if (n == 0) n = kLineEnd;
      out.append(std::min(n, kMaxLineLength - out.size()), s[i + 2]);
      i += 3;
    } else {
      out.push_back(s[i]);
      ++i;
    }
  }
  s = std::move(out);
}

}  // namespace mail::line_codec
