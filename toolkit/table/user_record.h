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
#include <string>
#include <string_view>

namespace toolkit::table {

constexpr std::size_t kReal48Size = 6;
constexpr std::size_t kLongSize = 4;

// Largest magnitude a 48-bit real holds (2^126 * (2 - 2^-39)).
double Real48Max();

// Encodes v, rounded to the nearest 48-bit real (ties to even). Values too
// small for the format become 0. Returns false, leaving `out` untouched, for
// a value too large or not a number.
bool EncodeReal48(double v, std::uint8_t out[kReal48Size]);
// Exact: every 48-bit real is a double. A zero exponent reads as 0.
double DecodeReal48(const std::uint8_t in[kReal48Size]);

// Text slot: `capacity` is the most characters the slot holds (its size - 1).
// A length byte above `capacity` (a slot the program damaged) is read as
// `capacity`.
std::string GetText(const std::uint8_t* slot, std::size_t capacity);
void PutText(std::uint8_t* slot, std::size_t capacity, std::string_view text);

std::int32_t GetLong(const std::uint8_t* slot);
void PutLong(std::uint8_t* slot, std::int32_t v);

double GetReal(const std::uint8_t* slot);
// False (slot unchanged) for a value the 48-bit real cannot hold.
bool PutReal(std::uint8_t* slot, double v);

bool GetBool(const std::uint8_t* slot);
void PutBool(std::uint8_t* slot, bool v);

}  // namespace toolkit::table
