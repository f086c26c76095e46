// Code page 437 tables and the UTF-8 conversions built on them.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

// The graphic glyphs the PC shows for the control bytes 0x00..0x1F in a
// screen cell (0x00 shows as a blank).
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The glyph of 0x7F ("house").
constexpr char32_t kHouse = 0x2302;

// Bytes 0x80..0xFF.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Characters that look the same as a code page 437 glyph and are commonly
// typed for it: Greek beta for the sharp s, Greek mu for the micro sign,
// the ohm sign for omega, n-ary sum for sigma.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 4> kLookAlikes = {{
    {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2211, 0xE4},
}};

using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>,
                                kControlGlyphs.size() - 1 + 1 + kHighHalf.size() + kLookAlikes.size()>;

// Every non-ASCII character with a code page 437 form, sorted for search.
const ReverseTable& Reverse() {
  static const ReverseTable table = [] {
    ReverseTable t{};
    std::size_t n = 0;
    for (std::size_t b = 1; b < kControlGlyphs.size(); ++b)
      t[n++] = {kControlGlyphs[b], static_cast<std::uint8_t>(b)};
    t[n++] = {kHouse, 0x7F};
    for (std::size_t i = 0; i < kHighHalf.size(); ++i)
      t[n++] = {kHighHalf[i], static_cast<std::uint8_t>(0x80 + i)};
    for (const auto& alike : kLookAlikes) t[n++] = alike;
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437Glyph(std::uint8_t byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte == 0x7F) return kHouse;
  return Cp437ToUnicode(byte);
}

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 0x80) return byte;
  return kHighHalf[byte - 0x80u];
}

int UnicodeToCp437(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  const ReverseTable& t = Reverse();
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, std::uint8_t>{ch, 0});
  if (it != t.end() && it->first == ch) return it->second;
  return -1;
}

void AppendUtf8(std::string* out, char32_t ch) {
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out->push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(&out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

namespace {

// One UTF-8 sequence at bytes[i]: its code point and how many bytes it
// takes. A broken sequence (invalid lead, stray or missing continuation,
// overlong form, surrogate, beyond U+10FFFF) answers false with `taken` the
// bytes that belong to it so far (at least 1).
bool DecodeUtf8At(std::string_view bytes, std::size_t i, char32_t* ch, std::size_t* taken) {
  const auto lead = static_cast<std::uint8_t>(bytes[i]);
  std::size_t len = 0;
  char32_t value = 0, min = 0;
  if (lead < 0x80) {
    len = 1, value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, value = lead & 0x1Fu, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, value = lead & 0x0Fu, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, value = lead & 0x07u, min = 0x10000;
  } else {
    *taken = 1;
    return false;
  }
  std::size_t k = 1;
  for (; k < len && i + k < bytes.size(); ++k) {
    const auto cont = static_cast<std::uint8_t>(bytes[i + k]);
    if ((cont & 0xC0) != 0x80) break;
    value = (value << 6) | (cont & 0x3Fu);
  }
  *taken = k;
  if (k < len || value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *ch = value;
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t ch = 0;
    std::size_t taken = 0;
    if (!DecodeUtf8At(bytes, i, &ch, &taken)) return false;
    i += taken;
  }
  return true;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = 0;
    std::size_t taken = 0;
    if (!DecodeUtf8At(utf8, i, &ch, &taken)) {
      // A broken sequence: one '?' for the bytes it took.
      out.push_back('?');
    } else {
      const int b = UnicodeToCp437(ch);
      out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    i += taken;
  }
  return out;
}

void TextEncodingVerdict::Add(std::string_view piece) {
  if (!valid) return;
  for (char c : piece) multi_byte = multi_byte || static_cast<unsigned char>(c) >= 0x80;
  valid = IsValidUtf8(piece);
}

bool ReadsAsUtf8(std::string_view text) {
  TextEncodingVerdict verdict;
  verdict.Add(text);
  return verdict.ReadsAsUtf8();
}

std::string LinuxTextToCp437(std::string_view text) {
  return ReadsAsUtf8(text) ? Utf8ToCp437(text) : std::string(text);
}

void LinuxLinesToCp437(std::vector<std::string>* lines) {
  TextEncodingVerdict verdict;
  for (const std::string& line : *lines) verdict.Add(line);
  if (!verdict.ReadsAsUtf8()) return;
  for (std::string& line : *lines) line = Utf8ToCp437(line);
}

}  // namespace platform
