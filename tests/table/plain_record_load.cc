/*
 * Turns a raw table record into a packed user record, with PlainUserRecordBytes sizing the buffer
 * the caller provides and PlainLoadRecord filling it, both stepping by SlotSize so that they agree
 * on where each slot begins.
 */
#include "tests/table/plain_record_load.h"

#include <string_view>

#include "toolkit/table/dbf_format.h"
#include "toolkit/table/user_record.h"

namespace kit_test {

using toolkit::table::FieldDesc;

namespace {

std::size_t SlotSize(const FieldDesc& f) {
  switch (f.Type) {
    case 'C':
    case 'M':
      return std::size_t{f.Length} + 1;
    case 'D':
      // One length byte plus two for the century digits: a date of 8 raw bytes takes 11.
      return std::size_t{f.Length} + 3;
    case 'L':
      return 1;
    case 'N':
      return f.Decimals > 0 ? toolkit::table::kReal48Size : toolkit::table::kLongSize;
    default:
      return 0;
  }
}

}  // namespace

std::size_t PlainUserRecordBytes(const std::vector<FieldDesc>& fields) {
  std::size_t n = 1;
  for (const FieldDesc& f : fields) n += SlotSize(f);
  return n;
}

void PlainLoadRecord(const std::vector<FieldDesc>& fields, const std::uint8_t* raw,
                     std::uint8_t* user, bool century) {
  namespace t = toolkit::table;
  user[0] = raw[0] == t::dbf::kDeletedFlag ? 1 : 0;
  std::size_t at = 1;
  for (const FieldDesc& f : fields) {
    std::uint8_t* slot = user + at;
    const std::uint8_t* src = raw + f.Offset;
    const std::size_t len = f.Length;
    switch (f.Type) {
      case 'C':
        slot[0] = f.Length;
        for (std::size_t i = 0; i < len; ++i) slot[1 + i] = src[i];
        break;
      case 'D': {
        // The length must fit the slot's single length byte, so a field of 254 bytes gets 255, not
        // 256.
        const std::size_t capacity = len + 2 < 255 ? len + 2 : 255;
        t::PutText(slot, capacity, t::dbf::LoadDate(src, len, century));
        break;
      }
      case 'L': {
        // A field of no width has no byte to read and loads as false.
        const std::uint8_t c = len > 0 ? src[0] : 0;
        t::PutBool(slot, c == 'T' || c == 't' || c == 'Y' || c == 'y');
        break;
      }
      case 'M':
        t::PutText(slot, len, std::string_view("---MEMO---"));
        break;
      default:
        if (f.Decimals > 0) {
          // A value PutReal refuses is stored as zero, so the slot is still written.
          if (!t::PutReal(slot, t::dbf::ParseReal(src, len))) t::PutReal(slot, 0.0);
        } else {
          t::PutLong(slot, t::dbf::ParseLong(src, len));
        }
        break;
    }
    at += SlotSize(f);
  }
}

}  // namespace kit_test
