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

bool EncodeReal48(double v, std::uint8_t out[kReal48Size]) {
  if (std::isnan(v) || std::isinf(v)) return false;
  if (v == 0.0) {
    std::memset(out, 0, kReal48Size);
    return true;
  }
  const bool negative = std::signbit(v);
  int exp2 = 0;
  // |v| = m * 2^exp2 with m in [0.5, 1): as 1.f * 2^(exp2 - 1).
  const double m = std::frexp(std::fabs(v), &exp2);
  // 40 significant bits: the hidden 1 and 39 fraction bits, rounded to even.
  double scaled = std::ldexp(m, kFractionBits + 1);  // in [2^39, 2^40)
  double whole = std::nearbyint(scaled);               // default mode: ties to even
  std::uint64_t mant = static_cast<std::uint64_t>(whole);
  int e = exp2 - 1 + kReal48Bias;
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
  for (std::size_t i = 1; i < kReal48Size; ++i) {
    out[i] = static_cast<std::uint8_t>(bits & 0xFF);
    bits >>= 8;
  }
  return true;
}

double DecodeReal48(const std::uint8_t in[kReal48Size]) {
  if (in[0] == 0) return 0.0;
  std::uint64_t bits = 0;
  for (std::size_t i = kReal48Size - 1; i >= 1; --i) bits = (bits << 8) | in[i];
  const bool negative = (bits & kSignBit) != 0;
  const std::uint64_t mant = (bits & kFractionMask) | (std::uint64_t{1} << kFractionBits);
  const double v = std::ldexp(static_cast<double>(mant), in[0] - kReal48Bias - kFractionBits);
  return negative ? -v : v;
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
