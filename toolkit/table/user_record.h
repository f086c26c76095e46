// The user record: the program's typed copy of the current record, bound to
// a work area by USE. Packed, no alignment gaps, in field order:
//
//   Part              Size          Content
//   Deleted           1             0 or 1: the record is marked deleted
//   C field           length + 1    text: length byte + up to `length` characters
//   D field           length + 3    text of up to 10 characters: "MM/DD/YY", or
//                                   "MM/DD/YYYY" with CenturyOn
//   L field           1             0 or 1
//   M field           length + 1    text: always "---MEMO---" (cut to the length)
//   N, decimals > 0   6             48-bit real (below)
//   N, decimals 0     4             signed 32-bit integer, little-endian
//
// A text slot holds a length byte, the characters, and zero bytes after them.
//
// The 48-bit real, 6 bytes:
//   Offset  Size  Meaning
//   0       1     exponent e, biased by 129; 0 means the value 0
//   1       5     fraction: bits 0..38 (byte 1 lowest), bit 39 (byte 5 bit 7) the sign
//   value = (-1)^sign * 2^(e - 129) * (1 + fraction / 2^39)
//
// These helpers read and write one slot; FieldAddress (table.h) gives where
// a field's slot starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace toolkit::table {

constexpr std::size_t kReal48Size = 6;
constexpr std::size_t kLongSize = 4;

// The 48-bit real beside the IEEE double (1 sign bit, 11 exponent bits
// biased by 1023, 52 fraction bits): a 48-bit real is a double with the
// exponent rebiased and the fraction cut to 39 bits.
namespace real48 {
constexpr int kReal48Bias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << kFractionBits;
constexpr int kDoubleBias = 1023;
constexpr int kDoubleFractionBits = 52;
constexpr int kDroppedBits = kDoubleFractionBits - kFractionBits;  // 13
}  // namespace real48

// Largest magnitude a 48-bit real holds (2^126 * (2 - 2^-39)).
double Real48Max();

// Encodes v, rounded to the nearest 48-bit real (ties to even). Values too
// small for the format become 0. Returns false, leaving `out` untouched, for
// a value too large or not a number.
bool EncodeReal48(double v, std::uint8_t out[kReal48Size]);
// Exact: every 48-bit real is a double. A zero exponent reads as 0.
inline double DecodeReal48(const std::uint8_t in[kReal48Size]) {
  using namespace real48;
  if (in[0] == 0) return 0.0;
  // The 40 bits after the exponent byte, lowest byte first (the compiler
  // reads them as one 4-byte and one 1-byte load).
  const std::uint64_t bits = std::uint64_t{in[1]} | (std::uint64_t{in[2]} << 8) | (std::uint64_t{in[3]} << 16) |
                             (std::uint64_t{in[4]} << 24) | (std::uint64_t{in[5]} << 32);
  // Exponents 1..255 are all normal doubles: the value is exact.
  const std::uint64_t sign = (bits & kSignBit) != 0 ? std::uint64_t{1} << 63 : 0;
  const auto exponent = static_cast<std::uint64_t>(in[0] - kReal48Bias + kDoubleBias);
  const std::uint64_t b = sign | (exponent << kDoubleFractionBits) | ((bits & kFractionMask) << kDroppedBits);
  double v = 0;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Text slot: `capacity` is the most characters the slot holds (its size - 1).
// A length byte above `capacity` (a slot the program damaged) is read as
// `capacity`.
std::string GetText(const std::uint8_t* slot, std::size_t capacity);
void PutText(std::uint8_t* slot, std::size_t capacity, std::string_view text);

// The number and logical slots are read and written here, inline: a
// program does it for every field of every record.
inline std::int32_t GetLong(const std::uint8_t* slot) {
  const std::uint32_t u = std::uint32_t{slot[0]} | (std::uint32_t{slot[1]} << 8) |
                          (std::uint32_t{slot[2]} << 16) | (std::uint32_t{slot[3]} << 24);
  return static_cast<std::int32_t>(u);
}
inline void PutLong(std::uint8_t* slot, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                 static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
  std::memcpy(slot, bytes, sizeof bytes);
}

inline double GetReal(const std::uint8_t* slot) { return DecodeReal48(slot); }
// False (slot unchanged) for a value the 48-bit real cannot hold.
bool PutReal(std::uint8_t* slot, double v);

inline bool GetBool(const std::uint8_t* slot) { return slot[0] != 0; }
inline void PutBool(std::uint8_t* slot, bool v) { slot[0] = v ? 1 : 0; }

}  // namespace toolkit::table
