// The CSV values of tabidx export, two ways that give the same bytes:
//
//   EmitValuePlain   byte by byte; the reference
//   EmitValue        eight bytes at a time (trimming, the quote and code
//                    page check, the copy and the date's digits), handing
//                    anything that needs quotes or conversion to the plain
//                    writer
//
// A field of n bytes becomes at most MostBytes(n) bytes of CSV, a date 10.
// EmitValue reads up to kSlack bytes past the field's end and writes up to
// kSlack bytes past the value's end (the bytes there are garbage, to be
// overwritten by what follows): the caller gives it a record copied into a
// buffer with kSlack bytes more, and as much more room for the output.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace tabidx::csv {

constexpr std::size_t kSlack = 8;

// UTF-8 of each code page 437 byte.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
  Utf8Table() {
    for (int b = 0; b < 256; ++b) {
      std::string s;
      if (b < 0x80) {
        s = std::string(1, static_cast<char>(b));
      } else {
        platform::AppendUtf8(&s, platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      }
      length[b] = static_cast<std::uint8_t>(s.size());
      std::memcpy(bytes[b].data(), s.data(), s.size());
    }
  }
};
// Made at the first export, not at every start of the program.
inline const Utf8Table& Utf8() {
  static const Utf8Table table;
  return table;
}

// Bytes that make a field need quotes or conversion: 1 quote, 2 not ASCII.
struct ByteClass {
  std::array<std::uint8_t, 256> of{};
  ByteClass() {
    for (int c = 0x80; c < 256; ++c) of[c] = 2;
    of[','] = of['"'] = of['\r'] = of['\n'] = 1;
  }
};
inline const ByteClass& Class() {
  static const ByteClass table;
  return table;
}

// The most bytes one field of n bytes becomes: each byte 3 bytes of UTF-8
// or a doubled quote, and the two quotes.
constexpr std::size_t MostBytes(std::size_t n) { return 3 * n + 2; }

constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;

// True when one of the 8 bytes of w is a byte that needs quotes or
// conversion (the bit tricks find a zero byte in w ^ c for each c).
inline bool Special8(std::uint64_t w) {
  auto has_zero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  return (w & kHigh) != 0 || has_zero(w ^ (kOnes * ',')) || has_zero(w ^ (kOnes * '"')) ||
         has_zero(w ^ (kOnes * '\r')) || has_zero(w ^ (kOnes * '\n'));
}

inline bool NeedsWork(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (Special8(w)) return true;
  }
  std::uint8_t any = 0;
  for (; i < n; ++i) any |= Class().of[p[i]];
  return any != 0;
}

// The bytes as one field, converted to UTF-8 and quoted when they need it.
inline char* EmitConverted(char* o, const std::uint8_t* p, std::size_t n) {
  const ByteClass& cls = Class();
  bool quote = false;
  for (std::size_t i = 0; i < n && !quote; ++i) quote = cls.of[p[i]] == 1;
  if (quote) *o++ = '"';
  const Utf8Table& utf8 = Utf8();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (c == '"') *o++ = '"';
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else {
      std::memcpy(o, utf8.bytes[c].data(), 4);
      o += utf8.length[c];
    }
  }
  if (quote) *o++ = '"';
  return o;
}

// Writes the bytes as one CSV field at o, UTF-8, quoted when they need it;
// returns the end. There must be room for MostBytes(n) and 4.
inline char* EmitField(char* o, const std::uint8_t* p, std::size_t n) {
  if (!NeedsWork(p, n)) {
    std::memcpy(o, p, n);
    return o + n;
  }
  return EmitConverted(o, p, n);
}

// The eight digits of a stored date as YYYY-MM-DD at o; returns the end.
inline char* EmitIsoDate(char* o, const std::uint8_t* p) {
  std::memcpy(o, p, 4);
  o[4] = '-';
  std::memcpy(o + 5, p + 4, 2);
  o[7] = '-';
  std::memcpy(o + 8, p + 6, 2);
  return o + 10;
}

// Field `type` of `length` bytes at p as a CSV value at o (room for
// MostBytes(length) + 10); memo fields write nothing here.
inline char* EmitValuePlain(char* o, char type, std::size_t length, const std::uint8_t* p) {
  std::size_t n = length;
  switch (type) {
    case 'C':
      while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
      return EmitField(o, p, n);
    case 'N': {
      // The padding of blanks or NUL bytes on either side is not the number.
      std::size_t i = 0;
      while (i < n && (p[i] == ' ' || p[i] == 0)) ++i;
      while (n > i && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
      return EmitField(o, p + i, n - i);
    }
    case 'D': {
      bool digits = n == 8, blank = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != ' ') blank = false;
        if (p[i] < '0' || p[i] > '9') digits = false;
      }
      if (blank) return o;
      if (digits) return EmitIsoDate(o, p);
      while (n > 0 && p[n - 1] == ' ') --n;
      return EmitField(o, p, n);
    }
    case 'L': {
      const std::uint8_t c = n > 0 ? p[0] : ' ';
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') *o++ = 'T';
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') *o++ = 'F';
      return o;
    }
    default:
      return o;
  }
}

namespace word {

inline std::uint64_t Load(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// The low n bytes (n < 8) of a word, the others zero.
inline std::uint64_t Low(std::uint64_t w, std::size_t n) { return w & ((std::uint64_t{1} << (8 * n)) - 1); }
// The high bit of each byte of w that is neither blank nor NUL.
inline std::uint64_t Kept(std::uint64_t w) {
  const std::uint64_t t = w & (kOnes * 0xDF);
  return (((t & ~kHigh) + ~kHigh) | t) & kHigh;
}
// The length of p[0..n) without trailing blanks and NUL bytes.
inline std::size_t TrimEnd(const std::uint8_t* p, std::size_t n) {
  for (; n >= 8; n -= 8) {
    const std::uint64_t kept = Kept(Load(p + n - 8));
    if (kept != 0) return n - 8 + static_cast<std::size_t>(std::bit_width(kept)) / 8;
  }
  if (n == 0) return 0;
  return static_cast<std::size_t>(std::bit_width(Kept(Low(Load(p), n)))) / 8;
}
// How many leading blanks and NUL bytes p[0..n) has.
inline std::size_t TrimStart(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t kept = Kept(Load(p + i));
    if (kept != 0) return i + static_cast<std::size_t>(std::countr_zero(kept)) / 8;
  }
  if (i == n) return n;
  const std::uint64_t kept = Kept(Low(Load(p + i), n - i));
  return kept != 0 ? i + static_cast<std::size_t>(std::countr_zero(kept)) / 8 : n;
}
inline char* Field(char* o, const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = Load(p + i);
    if (Special8(w)) return EmitConverted(o, p, n);
    std::memcpy(o + i, &w, 8);
  }
  if (i < n) {
    const std::uint64_t w = Low(Load(p + i), n - i);
    if (Special8(w)) return EmitConverted(o, p, n);
    std::memcpy(o + i, &w, 8);
  }
  return o + n;
}
inline bool Digits8(std::uint64_t w) {
  return (w & kHigh) == 0 && ((w + kOnes * 0x46) & kHigh) == 0 && (((w | kHigh) - kOnes * 0x30) & kHigh) == kHigh;
}

}  // namespace word

// EmitValuePlain's bytes, eight at a time where the machine is little
// endian; p must be readable kSlack bytes past the field and o writable
// kSlack bytes past MostBytes(length) + 10.
inline char* EmitValue(char* o, char type, std::size_t length, const std::uint8_t* p) {
  if constexpr (std::endian::native != std::endian::little) {
    return EmitValuePlain(o, type, length, p);
  } else {
    switch (type) {
      case 'C':
        return word::Field(o, p, word::TrimEnd(p, length));
      case 'N': {
        const std::size_t i = word::TrimStart(p, length);
        return word::Field(o, p + i, word::TrimEnd(p + i, length - i));
      }
      case 'D': {
        if (length != 8) break;
        const std::uint64_t w = word::Load(p);
        if (w == kOnes * ' ') return o;
        if (!word::Digits8(w)) break;
        return EmitIsoDate(o, p);
      }
      default:
        break;
    }
    return EmitValuePlain(o, type, length, p);
  }
}

}  // namespace tabidx::csv
