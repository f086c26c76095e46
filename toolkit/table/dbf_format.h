// The .DBF table file, byte by byte (internal to the table engine).
// Multi-byte numbers are little-endian; text is code page 437.
//
// File: header (fixed part, descriptors, terminator 0x0D), the records from
// the header length on, then the end marker 0x1A at
// HeaderLength + RecordCount * RecordLength. Bytes after it are left alone.
//
// Version bytes (offset 0), what each is and what the engine does with it.
// Tables of the dBASE III layout below are read and written like 0x03; the
// engine rewrites only bytes 1 to 7 of a header, so the version byte stays.
//   Byte  Table                                    Layout       Memo file
//   0x02  dBASE II                                 dBASE II     -
//   0x03  dBASE III/IV/5, FoxPro, FoxBASE+         dBASE III    -
//   0x04  dBASE IV/5 (dBASE III layout)            dBASE III    -
//         dBASE 7 (68-byte fixed part, 48-byte     refused
//         descriptors)
//   0x05  dBASE 5                                  dBASE III    -
//   0x30  Visual FoxPro                            Visual       .FPT  (read only)
//   0x31  Visual FoxPro, autoincrement fields      Visual       .FPT  (read only)
//   0x32  Visual FoxPro, varchar/varbinary fields  Visual       .FPT  (read only)
//   0x43  dBASE IV SQL table                       dBASE III    -
//   0x63  dBASE IV SQL system table                dBASE III    .DBT, dBASE IV
//   0x7B  dBASE IV with memo                       dBASE III    .DBT, dBASE IV
//   0x83  dBASE III with memo                      dBASE III    .DBT, dBASE III
//   0x8B  dBASE IV with memo                       dBASE III    .DBT, dBASE IV
//   0x8C  dBASE 7 with memo                        refused
//   0xCB  dBASE IV SQL table with memo             dBASE III    .DBT, dBASE IV
//   0xE5  table with an SMT memo file              refused
//   0xEB  dBASE IV SQL system table with memo      dBASE III    .DBT, dBASE IV
//   0xF5  FoxPro 2.x with memo                     dBASE III    .FPT
//   0xFB  FoxBASE with memo                        dBASE III    .FPT
// Any other byte is refused. A refusal's detail is the usual line, then a
// second one naming the table, its version byte and what it is.
//
// Field types: C, D, L, M, N, and F (float), which is stored, read and
// written exactly like N (FieldDesc::Type 'N', FileType 'F'). A table has at
// most 255 fields (kMaxFields); its header is read whole, whatever its length.
//
// Visual FoxPro layout: the dBASE III fixed part and descriptors, where
// descriptor offset 12 holds the field's offset in the record and offset 18
// its flags (0x01 system, 0x02 nullable, 0x04 binary); after the terminator
// 263 bytes (the database container's name) inside the header length. Its
// types beyond the above: I (4-byte integer), B (8-byte double), Y (8-byte
// currency, 1/10000 units), T (8 bytes: day number, milliseconds), G and W
// (4-byte memo block number, like its M), V and Q (variable length, real
// length in the last byte when a _NullFlags bit says so), and the system
// field _NullFlags (type 0), one bit per nullable or variable field. Such a
// table is shown through a text view of each record (visual_view.h).
//
// Fixed part, version 0x03 (no memo) / 0x83 (memo), 32 bytes:
//   Offset  Size  Meaning
//   0       1     version
//   1       1     year of last update - 1900 (a number: 2026 gives 126)
//   2       1     month of last update
//   3       1     day of last update
//   4       4     record count, unsigned (at most 2^31 - 1 accepted)
//   8       2     header length = offset of record 1
//   10      2     record length, deletion flag included
//   12      20    reserved: zero on creation, never rewritten
// Descriptors from offset 32, 32 bytes each:
//   0       11    name up to the first NUL (at most 10 characters)
//   11      1     type letter C, D, L, M or N (upper case only)
//   12      4     data address: zero, never read
//   16      1     length
//   17      1     decimal count
//   18      14    reserved: zero
// The terminator 0x0D starts the slot after the last descriptor and must lie
// inside the header length, except that a list reaching the header's last
// byte needs none (some writers put 0x0A there, or nothing at all). The engine writes header length 32 * (n + 1) + 1.
//
// Fixed part, version 0x02, 8 bytes (the header length is always 521):
//   0       1     version 0x02
//   1       2     record count, unsigned 16-bit
//   3       1     month of last update
//   4       1     day of last update
//   5       1     year of last update - 1900
//   6       2     record length
// Descriptors from offset 8, 16 bytes each, ended by 0x0D at a slot's start
// within the 521 bytes:
//   0       11    name;  11  1  type;  12  1  length;  13  2  data address;  15  1  decimals
//
// Record: offset 0 the deletion flag ("*" marked, " " not), then the fields
// in descriptor order, each at the running sum of the lengths before it.
// Stored forms: C text padded with blanks; N right-aligned decimal text;
// D YYYYMMDD or eight blanks; L "T"/"F" (read: T or Y in either case is
// true); M ten bytes of the memo file's reference, never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/table/table.h"

namespace toolkit::table::dbf {

// dBASE III fixed part.
constexpr std::size_t kVersion = 0;
constexpr std::size_t kYear = 1;
constexpr std::size_t kMonth = 2;
constexpr std::size_t kDay = 3;
constexpr std::size_t kRecordCount = 4;
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kRecordLength = 10;
constexpr std::size_t kFixedSize = 32;
// dBASE III descriptor.
constexpr std::size_t kDescSize = 32;
constexpr std::size_t kDescName = 0;
constexpr std::size_t kDescNameSize = 11;
constexpr std::size_t kDescType = 11;
constexpr std::size_t kDescLength = 16;
constexpr std::size_t kDescDecimals = 17;
// dBASE II fixed part and descriptor.
constexpr std::size_t kOldRecordCount = 1;
constexpr std::size_t kOldMonth = 3;
constexpr std::size_t kOldDay = 4;
constexpr std::size_t kOldYear = 5;
constexpr std::size_t kOldRecordLength = 6;
constexpr std::size_t kOldFixedSize = 8;
constexpr std::size_t kOldDescSize = 16;
constexpr std::size_t kOldDescType = 11;
constexpr std::size_t kOldDescLength = 12;
constexpr std::size_t kOldDescDecimals = 15;
constexpr std::uint16_t kOldHeaderLength = 521;

constexpr std::uint8_t kVersionOld = 0x02;
constexpr std::uint8_t kVersionPlain = 0x03;
constexpr std::uint8_t kVersionMemo = 0x83;
constexpr std::uint8_t kTerminator = 0x0D;
constexpr std::uint8_t kEndMarker = 0x1A;
constexpr std::uint8_t kDeletedFlag = '*';
constexpr std::uint8_t kLiveFlag = ' ';
// Bytes read from the start of a table at opening in one read (32 + 128 *
// 32 + 1); a header that is longer is read on up to its header length.
constexpr std::size_t kMaxHeaderRead = 4129;
// Descriptor flags of the Visual FoxPro layout (offset 18).
constexpr std::size_t kDescDisplacement = 12;
constexpr std::size_t kDescFlags = 18;
constexpr std::uint8_t kFlagSystem = 0x01;
constexpr std::uint8_t kFlagNullable = 0x02;
constexpr std::size_t kVisualBacklink = 263;

enum class Layout : std::uint8_t { kDbase3, kDbase2, kVisual, kRefused };

// One row of the version table above.
struct Version {
  std::uint8_t byte;
  Layout layout;
  MemoKind memo;
  std::string_view what;  // "a dBASE 7 table", for the refusal line
};
// The row of a version byte; an unknown byte gives a refused row.
Version VersionOf(std::uint8_t byte);
// Bytes of the header rewritten at a flush or close.
constexpr std::size_t kHeaderUpdateSize = 8;

inline std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// What a header says, or why it is refused.
struct HeaderInfo {
  int error = 0;          // 0, 210 or 211
  std::string detail;     // the error's detail text
  bool old_layout = false;
  bool has_memo = false;
  MemoKind memo = MemoKind::kNone;
  bool visual = false;    // Visual FoxPro: read only, shown through a view
  // Visual FoxPro: the fields as stored (Type the stored letter, Offset the
  // descriptor's), and the _NullFlags field's offset and length (0: none).
  std::vector<FieldDesc> stored;
  std::uint16_t null_offset = 0;
  std::uint8_t null_length = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::int32_t record_count = 0;
  std::vector<FieldDesc> fields;
};

// The header length the first `got` bytes claim (dBASE III and Visual
// layouts), or 0: how far a header longer than kMaxHeaderRead is read on.
std::size_t ClaimedHeaderLength(const std::uint8_t* bytes, std::size_t got);

// Interprets the first `got` bytes of a table named `name` (upper case, for
// the detail texts). Never looks past `got` bytes nor past the header.
HeaderInfo ParseHeader(const std::uint8_t* bytes, std::size_t got, std::string_view name);

// Builds a new header (CREATEDBF) for fields already normalised; returns the
// header length; the buffer holds header length + 1 bytes (last one 0).
std::vector<std::uint8_t> BuildHeader(const std::vector<FieldDesc>& fields, bool has_memo,
                                      std::uint16_t record_length);

// Writes today's date and the record count into a header copy.
void StampHeader(std::uint8_t* copy, bool old_layout, std::int32_t record_count);

// Field conversions. `p` points at the field's `len` bytes.
// Blanks and NUL bytes before and after the number are padding and skipped
// (a field of nothing else reads 0).
// N, decimals 0: the rest must be a signed 32-bit integer, else 0.
std::int32_t ParseLong(const std::uint8_t* p, std::size_t len);
// N, decimals > 0: the rest must be a number (sign, digits, point, digits,
// exponent), else 0. Numbers beyond the 48-bit real's range read as 0.
double ParseReal(const std::uint8_t* p, std::size_t len);
// Formats with width `len`, right-aligned, `decimals` digits after the point
// (an integer for 0), and stores the first `len` characters.
void FormatReal(double v, std::uint8_t decimals, std::uint8_t* p, std::size_t len);
// The number a numeric field holds, its padding aside, as the nearest
// double, whatever its size; false for a blank field or a text that is no
// number (what ParseLong and ParseReal read as 0).
bool NumberValue(const std::uint8_t* p, std::size_t len, double* value);
// The stored text of a number without its padding.
std::string NumberTextOf(const std::uint8_t* p, std::size_t len);
void FormatLong(std::int32_t v, std::uint8_t* p, std::size_t len);

// D: stored YYYYMMDD (len bytes, taken as 8, blank-padded) to the user's
// text, "MM/DD/YY" or with `century` "MM/DD/YYYY".
std::string LoadDate(const std::uint8_t* p, std::size_t len, bool century);
// The user's date text to YYYYMMDD; `digits` is CenturyDigits().
void StoreDate(std::string_view text, bool century, std::string_view digits, std::uint8_t* p,
               std::size_t len);

}  // namespace toolkit::table::dbf
