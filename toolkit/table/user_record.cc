#include "toolkit/table/user_record.h"

#include <cmath>
#include <cstring>

namespace toolkit::table {

namespace {

constexpr int kReal48Bias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << kFractionBits;

}  // namespace

double Real48Max() { return std::ldexp(2.0 - std::ldexp(1.0, -kFractionBits), 126); }

// Both conversions work on the bits of the IEEE double (1 sign bit, 11
// exponent bits biased by 1023, 52 fraction bits): a 48-bit real is a
// double with the exponent rebiased and the fraction cut to 39 bits.
namespace {

constexpr int kDoubleBias = 1023;
constexpr int kDoubleFractionBits = 52;
constexpr int kDroppedBits = kDoubleFractionBits - kFractionBits;  // 13
constexpr std::uint64_t kDoubleFractionMask = (std::uint64_t{1} << kDoubleFractionBits) - 1;

}  // namespace

bool EncodeReal48(double v, std::uint8_t out[kReal48Size]) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  const int exponent = static_cast<int>((b >> kDoubleFractionBits) & 0x7FF);
  if (exponent == 0x7FF) return false;  // infinity or not a number
  if (exponent == 0) {                  // zero, or far below the smallest 48-bit real
    std::memset(out, 0, kReal48Size);
    return true;
  }
  const bool negative = (b >> 63) != 0;
  // 40 significant bits: the hidden 1 and 39 fraction bits, rounded to even.
  const std::uint64_t full = (b & kDoubleFractionMask) | (std::uint64_t{1} << kDoubleFractionBits);
  std::uint64_t mant = full >> kDroppedBits;
  const std::uint64_t rest = full & ((std::uint64_t{1} << kDroppedBits) - 1);
  const std::uint64_t half = std::uint64_t{1} << (kDroppedBits - 1);
  if (rest > half || (rest == half && (mant & 1) != 0)) ++mant;
  int e = exponent - kDoubleBias + kReal48Bias;
  if (mant == (std::uint64_t{1} << (kFractionBits + 1))) {  // rounding carried
    mant >>= 1;
    ++e;
  }
  if (e > 255) return false;
  if (e < 1) {
    std::memset(out, 0, kReal48Size);
    return true;
  }
  std::uint64_t bits = mant & kFractionMask;
  if (negative) bits |= kSignBit;
  out[0] = static_cast<std::uint8_t>(e);
  out[1] = static_cast<std::uint8_t>(bits);
  out[2] = static_cast<std::uint8_t>(bits >> 8);
  out[3] = static_cast<std::uint8_t>(bits >> 16);
  out[4] = static_cast<std::uint8_t>(bits >> 24);
  out[5] = static_cast<std::uint8_t>(bits >> 32);
  return true;
}

double DecodeReal48(const std::uint8_t in[kReal48Size]) {
  if (in[0] == 0) return 0.0;
  // The 40 bits after the exponent byte, lowest byte first (the compiler
  // reads them as one 4-byte and one 1-byte load).
  const std::uint64_t bits = std::uint64_t{in[1]} | (std::uint64_t{in[2]} << 8) | (std::uint64_t{in[3]} << 16) |
                             (std::uint64_t{in[4]} << 24) | (std::uint64_t{in[5]} << 32);
  // Exponents 1..255 are all normal doubles: the value is exact.
  const std::uint64_t sign = (bits & kSignBit) != 0 ? std::uint64_t{1} << 63 : 0;
  const auto exponent = static_cast<std::uint64_t>(in[0] - kReal48Bias + kDoubleBias);
  const std::uint64_t b =
      sign | (exponent << kDoubleFractionBits) | ((bits & kFractionMask) << kDroppedBits);
  double v = 0;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

std::string GetText(const std::uint8_t* slot, std::size_t capacity) {
  std::size_t n = slot[0];
  if (n > capacity) n = capacity;
  return std::string(reinterpret_cast<const char*>(slot + 1), n);
}

void PutText(std::uint8_t* slot, std::size_t capacity, std::string_view text) {
  if (capacity > 255) capacity = 255;
  const std::size_t n = text.size() < capacity ? text.size() : capacity;
  slot[0] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(slot + 1, text.data(), n);
  if (capacity > n) std::memset(slot + 1 + n, 0, capacity - n);
}

std::int32_t GetLong(const std::uint8_t* slot) {
  const std::uint32_t u = std::uint32_t{slot[0]} | (std::uint32_t{slot[1]} << 8) |
                          (std::uint32_t{slot[2]} << 16) | (std::uint32_t{slot[3]} << 24);
  return static_cast<std::int32_t>(u);
}

void PutLong(std::uint8_t* slot, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) slot[i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
}

double GetReal(const std::uint8_t* slot) { return DecodeReal48(slot); }

bool PutReal(std::uint8_t* slot, double v) { return EncodeReal48(v, slot); }

bool GetBool(const std::uint8_t* slot) { return slot[0] != 0; }

void PutBool(std::uint8_t* slot, bool v) { slot[0] = v ? 1 : 0; }

}  // namespace toolkit::table
