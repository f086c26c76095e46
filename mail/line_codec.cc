#include "mail/line_codec.h"

#include <algorithm>
#include <cstring>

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
  // The line is at most kMaxLineLength bytes here (CompressLine cuts it), and
  // its encoded form one byte more at most.
  if (s.size() > kMaxLineLength) return;
  char out[kMaxLineLength + 1];
  std::size_t n = 0;
  out[n++] = kBlankMark;
  bool marked = false;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' && i + 1 < s.size() && At(s, i + 1) < kHighBit) {
      out[n++] = static_cast<char>(At(s, i + 1) + kHighBit);
      marked = true;
      i += 2;
    } else if (s[i] == ' ') {
      // A blank at the end (or before a byte of 128 or more) ends the
      // encoding: the rest is kept as it is.
      std::memcpy(out + n, s.data() + i, s.size() - i);
      n += s.size() - i;
      break;
    } else {
      out[n++] = s[i];
      ++i;
    }
  }
  if (marked) s.assign(out, n);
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
  // First the blanks come back: each byte of 128 or more is a blank and the
  // byte less 128. Then the runs, in one pass from the left: the copies a
  // run gives are not read again, so a run of the byte 1 itself reads back
  // as it was stored. The result is cut at kMaxLineLength.
  static thread_local std::string spaced;
  std::string_view text = s;
  if (!s.empty() && s[0] == kBlankMark) {
    spaced.resize(2 * s.size());
    char* p = spaced.data();
    for (std::size_t i = 1; i < s.size(); ++i) {
      const unsigned char c = At(s, i);
      if (c >= kHighBit) {
        *p++ = ' ';
        *p++ = static_cast<char>(c - kHighBit);
      } else {
        *p++ = static_cast<char>(c);
      }
    }
    text = std::string_view(spaced.data(), static_cast<std::size_t>(p - spaced.data()));
  }
  char out[kMaxLineLength];
  std::size_t done = 0;
  std::size_t i = 0;
  while (i < text.size() && done < kMaxLineLength) {
    if (text[i] == kRunMark && i + 2 < text.size()) {
      std::size_t n = static_cast<unsigned char>(text[i + 1]);
      if (n == 0) n = kLineEnd;
      n = std::min(n, kMaxLineLength - done);
      std::memset(out + done, text[i + 2], n);
      done += n;
      i += 3;
      continue;
    }
    // Plain bytes up to the next run mark (a mark too near the end to be a
    // run is a plain byte).
    const std::size_t room = std::min(text.size() - i, kMaxLineLength - done);
    const auto* mark = static_cast<const char*>(std::memchr(text.data() + i + 1, kRunMark, room - 1));
    const std::size_t take = mark == nullptr ? room : static_cast<std::size_t>(mark - (text.data() + i));
    std::memcpy(out + done, text.data() + i, take);
    done += take;
    i += take;
  }
  s.assign(out, done);
}

}  // namespace mail::line_codec
