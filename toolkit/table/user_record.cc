#include "toolkit/table/user_record.h"

#include <bit>
#include <cstring>

namespace toolkit::table {

// The encoding works on the double's bits (real48 in the header).
namespace {

using real48::kDoubleBias;
using real48::kDoubleFractionBits;
using real48::kDroppedBits;
using real48::kFractionBits;
using real48::kFractionMask;
using real48::kReal48Bias;
using real48::kSignBit;
constexpr std::uint64_t kDoubleFractionMask = (std::uint64_t{1} << kDoubleFractionBits) - 1;

}  // namespace

// Built from its bits (every fraction bit set under the exponent 126), so
// that no maths library is needed for it.
double Real48Max() {
  constexpr std::uint64_t kBits =
      (std::uint64_t{126 + kDoubleBias} << kDoubleFractionBits) | (kFractionMask << kDroppedBits);
  return std::bit_cast<double>(kBits);
}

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

bool PutReal(std::uint8_t* slot, double v) { return EncodeReal48(v, slot); }

}  // namespace toolkit::table
