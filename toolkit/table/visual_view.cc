/*
 * Works in two steps: MakeVisualView turns the stored field descriptors into a plan of columns
 * with offsets, widths and flag bit numbers, and RenderView follows that plan to turn one stored
 * record into text. The plan has to be built over all fields in order, since a column's flag bits
 * and view offset depend on the fields before it. The output is a deletion byte followed by the
 * columns without gaps. A value that is null, not finite or not wholly inside the record leaves
 * its column blank instead of failing the record.
 */
#include "toolkit/table/visual_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/table/dbf_format.h"

namespace toolkit::table::internal {

namespace {

bool Variable(char t) { return t == 'V' || t == 'Q'; }

// Takes the highest byte first, so the stored bytes read as little-endian on any host.
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Gregorian date of a Julian day number.
void CivilFromJulian(std::int64_t jdn, int* y, int* m, int* d) {
  // Days are counted from 1 March of the year -4800, which puts the leap day at the end of a
  // counted year. The divisors are the days in 400 years (146097), in 4 years (1461) and in five
  // months from March (153). Day 2451545 gives b = 67, c = 36465, dd = 99, e = 306 and mm = 10.
  // Month 10 counted from March is January, and mm / 10 carries it into the next year: 2000-01-01.
  std::int64_t a = jdn + 32044;
  const std::int64_t b = (4 * a + 3) / 146097;
  const std::int64_t c = a - 146097 * b / 4;
  const std::int64_t dd = (4 * c + 3) / 1461;
  const std::int64_t e = c - 1461 * dd / 4;
  const std::int64_t mm = (5 * e + 2) / 153;
  *d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
  *m = static_cast<int>(mm + 3 - 12 * (mm / 10));
  *y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

// Right-aligns as dBASE numbers are: "-42" in width 11 gets 8 blanks before it. A text as long as
// the width or longer keeps its first `width` characters, and no terminating zero is written.
void PutRight(std::uint8_t* out, std::size_t width, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memset(out, ' ', width);
  if (n >= width) {
    std::memcpy(out, text, width);
  } else {
    std::memcpy(out + width - n, text, n);
  }
}

}  // namespace

int MakeVisualView(const std::vector<FieldDesc>& stored, std::uint16_t record_length,
                   const std::string& table_name, VisualView* view, std::vector<FieldDesc>* fields,
                   std::string* detail) {
  *view = VisualView{};
  fields->clear();
  int bit = 0;
  std::uint32_t at = 1;
  for (const FieldDesc& s : stored) {
    if (s.Type == '0' || (s.Flags & dbf::kFlagSystem) != 0) {
      // A flags field that does not fit in the record is ignored: null_length stays 0, and
      // RenderView then treats every bit as clear.
      if (s.Type == '0' && s.Offset + s.Length <= record_length) {
        view->null_offset = s.Offset;
        view->null_length = s.Length;
      }
      // Skipped before any bit is handed out, so a system field does not shift the bit numbers of
      // the fields after it.
      continue;
    }
    VisualView::Column c;
    c.stored = s;
    FieldDesc f;
    f.Name = s.Name;
    switch (s.Type) {
      case 'C': case 'V': case 'Q': f.Type = 'C'; f.Length = s.Length; break;
      case 'N': case 'F':
        f.Type = 'N';
        f.FileType = s.Type == 'F' ? 'F' : 0;
        f.Length = s.Length;
        f.Decimals = s.Decimals;
        break;
      case 'D': f.Type = 'D'; f.Length = 8; break;
      case 'L': f.Type = 'L'; f.Length = 1; break;
      case 'M': case 'G': case 'W': f.Type = 'M'; f.Length = 10; break;
      // 11 characters hold the longest value, "-2147483648". The 10 of a memo field likewise hold
      // the largest block number, 4294967295.
      case 'I': f.Type = 'N'; f.Length = 11; break;
      case 'B': f.Type = 'N'; f.Length = 20; f.Decimals = s.Decimals; break;
      case 'Y': f.Type = 'N'; f.Length = 20; f.Decimals = 4; break;
      case 'T': f.Type = 'C'; f.Length = 19; break;
      default:
        *detail = "Field: " + s.Name + " (" + std::string(1, s.Type) + ") in " + table_name +
                  " is not a valid field type.";
        return 211;
    }
    // The binary types need their full width in the stored record.
    const std::size_t need = (s.Type == 'I' || s.Type == 'M' || s.Type == 'G' || s.Type == 'W') ? 4
                             : (s.Type == 'B' || s.Type == 'Y' || s.Type == 'T')                ? 8
                                                                                                 : 0;
    if (s.Length < need) {
      *detail = "Field: " + s.Name + " (" + std::string(1, s.Type) + ") in " + table_name +
                " is not a valid field type.";
      return 211;
    }
    // The order of these two lines fixes which bit is which. A nullable V field that comes first
    // takes bit 0 for its length and bit 1 for null; a nullable C field after it takes bit 2.
    if (Variable(s.Type)) c.length_bit = bit++;
    if ((s.Flags & dbf::kFlagNullable) != 0) c.null_bit = bit++;
    f.Offset = static_cast<std::uint16_t>(at);
    c.view_offset = f.Offset;
    c.view_length = f.Length;
    at += f.Length;
    // Checked after each field, so the 16-bit casts of `at` for the next offset and for
    // view_length lose nothing.
    if (at > 0xFFFF) {
      *detail = table_name + " is not a dBASE file";
      return 210;
    }
    view->columns.push_back(c);
    fields->push_back(std::move(f));
  }
  view->view_length = static_cast<std::uint16_t>(at);
  return 0;
}

namespace {

// The bytes a binary type reads whatever the field's length says.
std::size_t StoredWidth(char type) {
  // Has to agree with what the cases in RenderView read through Get32 and Get64; T counts as 8
  // because it reads two 4-byte halves.
  switch (type) {
    case 'I': case 'M': case 'G': case 'W': return 4;
    case 'B': case 'Y': case 'T': return 8;
    default: return 0;
  }
}

}  // namespace

void RenderView(const VisualView& view, const std::uint8_t* in, std::size_t in_size,
                std::uint8_t* out) {
  out[0] = in_size > 0 ? in[0] : ' ';
  auto bit_set = [&](int b) {
    // A column without the bit has -1 here. Otherwise bit 10, for example, is bit 2 of the second
    // flag byte; a bit beyond the flags or the record counts as clear.
    if (b < 0 || view.null_length == 0) return false;
    const std::size_t byte = static_cast<std::size_t>(b) / 8;
    if (byte >= view.null_length || view.null_offset + byte >= in_size) return false;
    return (in[view.null_offset + byte] >> (b % 8) & 1) != 0;
  };
  char text[64];
  for (const VisualView::Column& c : view.columns) {
    std::uint8_t* dst = out + c.view_offset;
    const std::uint8_t* src = in + c.stored.Offset;
    const std::size_t len = c.stored.Length;
    // Blanks go in first, so each path below that writes nothing, or writes less than the width,
    // leaves a properly padded field.
    std::memset(dst, ' ', c.view_length);
    if (bit_set(c.null_bit)) continue;
    // A field whose stored bytes (or the fixed width its type reads) do not
    // lie wholly inside the record shows blank: nothing is read past it.
    if (std::size_t{c.stored.Offset} + std::max(len, StoredWidth(c.stored.Type)) > in_size) continue;
    switch (c.stored.Type) {
      case 'V':
      case 'Q': {
        std::size_t n = std::min<std::size_t>(len, c.view_length);
        // With the length bit set, the last byte of the slot holds the real length: a slot of 10
        // ending in 3 shows 3 characters. The cap at len - 1 keeps that length byte itself out of
        // the text. With the bit clear the whole slot is text.
        if (bit_set(c.length_bit) && len > 0) n = std::min<std::size_t>(src[len - 1], std::min<std::size_t>(len - 1, n));
        std::memcpy(dst, src, n);
        break;
      }
      case 'M': case 'G': case 'W': {
        const std::uint32_t block = dbf::Get32(src);
        if (block != 0) {
          std::snprintf(text, sizeof text, "%u", block);
          PutRight(dst, c.view_length, text);
        }
        break;
      }
      case 'I':
        std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(dbf::Get32(src)));
        PutRight(dst, c.view_length, text);
        break;
      case 'B': {
        double v = 0;
        const std::uint64_t bits = Get64(src);
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) dbf::FormatReal(v, c.stored.Decimals, dst, c.view_length);
        break;
      }
      case 'Y': {
        const auto v = static_cast<std::int64_t>(Get64(src));
        // Negating as unsigned also works for the lowest 64-bit value, which has no positive
        // counterpart. The sign is printed apart from the digits because the whole part may be 0:
        // -5 becomes "-0.0005".
        const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "",
                      static_cast<unsigned long long>(mag / 10000),
                      static_cast<unsigned long long>(mag % 10000));
        PutRight(dst, c.view_length, text);
        break;
      }
      case 'T': {
        const std::uint32_t day = dbf::Get32(src);
        const std::uint32_t ms = dbf::Get32(src + 4);
        if (day != 0) {
          int y = 0, m = 0, d = 0;
          CivilFromJulian(day, &y, &m, &d);
          // Milliseconds are dropped, not rounded, and a count past one day wraps. 45296000 gives
          // 45296 seconds, shown as 12:34:56.
          const std::uint32_t secs = (ms / 1000) % 86400;
          std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%02u", y % 10000, m, d,
                        secs / 3600, secs / 60 % 60, secs % 60);
          std::memcpy(dst, text, std::min<std::size_t>(std::strlen(text), c.view_length));
        }
        break;
      }
      default:  // C N F D L: the bytes as stored
        std::memcpy(dst, src, std::min<std::size_t>(len, c.view_length));
        break;
    }
  }
}

}  // namespace toolkit::table::internal
