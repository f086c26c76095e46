// Little-endian fields of the BBS's binary records, and the date and time
// forms stored in them.
//
// Records are kept as whole byte arrays and read or written whole; a field is
// reached only through these helpers at a named offset, so every byte a
// program does not know stays as it was read. Every helper checks its bounds:
// a field that would reach past the end of the record reads as zero and is
// not written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mail::bytes {

// Three bytes in the files: year modulo 100, month, day.
struct ShortDate {
  std::uint8_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  bool operator==(const ShortDate&) const = default;
};

// Two bytes in the files: hour 0..23, minute.
struct ShortTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  bool operator==(const ShortTime&) const = default;
};

inline bool Fits(std::size_t record_size, std::size_t offset, std::size_t size) {
  return offset <= record_size && size <= record_size - offset;
}

inline std::uint8_t GetByte(std::span<const std::uint8_t> rec, std::size_t offset) {
  return Fits(rec.size(), offset, 1) ? rec[offset] : std::uint8_t{0};
}

inline void PutByte(std::span<std::uint8_t> rec, std::size_t offset, std::uint8_t value) {
  if (Fits(rec.size(), offset, 1)) rec[offset] = value;
}

inline std::uint16_t GetWord(std::span<const std::uint8_t> rec, std::size_t offset) {
  if (!Fits(rec.size(), offset, 2)) return 0;
  return static_cast<std::uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}

inline void PutWord(std::span<std::uint8_t> rec, std::size_t offset, std::uint16_t value) {
  if (!Fits(rec.size(), offset, 2)) return;
  rec[offset] = static_cast<std::uint8_t>(value & 0xFF);
  rec[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::int16_t GetInt(std::span<const std::uint8_t> rec, std::size_t offset) {
  return static_cast<std::int16_t>(GetWord(rec, offset));
}

inline void PutInt(std::span<std::uint8_t> rec, std::size_t offset, std::int16_t value) {
  PutWord(rec, offset, static_cast<std::uint16_t>(value));
}

// A length-prefixed text whose field is `field_size` bytes (the length byte
// and room for field_size - 1 characters). A stored length beyond the room
// is cut to it.
inline std::string GetText(std::span<const std::uint8_t> rec, std::size_t offset,
                           std::size_t field_size) {
  if (field_size == 0 || !Fits(rec.size(), offset, field_size)) return {};
  std::size_t len = std::min<std::size_t>(rec[offset], field_size - 1);
  return std::string(reinterpret_cast<const char*>(rec.data() + offset + 1), len);
}

// Writes the length byte and the characters, cut to field_size - 1; the
// bytes of the field after the text keep their contents.
inline void PutText(std::span<std::uint8_t> rec, std::size_t offset, std::size_t field_size,
                    std::string_view text) {
  if (field_size == 0 || !Fits(rec.size(), offset, field_size)) return;
  std::size_t len = std::min<std::size_t>({text.size(), field_size - 1, 255});
  rec[offset] = static_cast<std::uint8_t>(len);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), len, rec.data() + offset + 1);
}

inline ShortDate GetShortDate(std::span<const std::uint8_t> rec, std::size_t offset) {
  return {GetByte(rec, offset), GetByte(rec, offset + 1), GetByte(rec, offset + 2)};
}

inline void PutShortDate(std::span<std::uint8_t> rec, std::size_t offset, ShortDate date) {
  if (!Fits(rec.size(), offset, 3)) return;
  rec[offset] = date.year;
  rec[offset + 1] = date.month;
  rec[offset + 2] = date.day;
}

}  // namespace mail::bytes
