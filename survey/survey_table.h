// The survey mailer's own reader of one .DBF table: it opens the file, reads
// the header and field descriptors once, reads records by number into a
// buffer and hands out a field's stored text by the field's position. It
// never writes the table and never looks at field names.
//
// What it takes from the file (all numbers little-endian):
//
//   Header, fixed part
//   | Offset | Size | Meaning                                               |
//   |--------|------|-------------------------------------------------------|
//   | 0      | 1    | version: 0x03 plain table, 0x83 table with memo file  |
//   | 1      | 3    | date of last update (not used here)                   |
//   | 4      | 4    | record count (taken as signed 32-bit)                 |
//   | 8      | 2    | header length: file offset of record 1                |
//   | 10     | 2    | record length, deletion flag included                 |
//   | 12     | 20   | reserved (not used)                                   |
//
//   Field descriptors, 32 bytes each from offset 32, ended by a byte 0x0D at
//   the start of a descriptor slot, all within the header length. A list
//   that fills the header up to its last byte is whole without the 0x0D:
//   some writers end it there with another byte (0x0A), or with none.
//   | Offset | Size | Meaning                                               |
//   |--------|------|-------------------------------------------------------|
//   | 0      | 11   | name (not used: fields are known by position)         |
//   | 11     | 1    | type letter: C, D, L, M or N                          |
//   | 12     | 4    | data address (not used)                               |
//   | 16     | 1    | field length                                          |
//   | 17     | 1    | decimal count                                         |
//   | 18     | 14   | reserved (not used)                                   |
//
//   Record n (from 1) at header length + (n - 1) x record length:
//   | 0      | 1    | deletion flag ('*' deleted, blank not; never examined)|
//   | 1      | ...  | the fields in descriptor order, each at full width    |
//
// Header bytes after the terminator and before the header length (written
// by some programs) are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace survey::table {

// The reader's own error codes; every other nonzero code is a DOS error.
constexpr int kNotATable = 128;       // version, header length or layout refused
constexpr int kBadFieldType = 129;    // a type other than C, D, L, M, N
constexpr int kNoSuchRecord = 130;    // a record number outside 1..record count

// Offsets of the fixed header part.
constexpr std::size_t kVersionOffset = 0;
constexpr std::size_t kRecordCountOffset = 4;
constexpr std::size_t kHeaderLengthOffset = 8;
constexpr std::size_t kRecordLengthOffset = 10;
constexpr std::size_t kFixedHeaderSize = 32;
// Offsets inside a field descriptor.
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kDescriptorTypeOffset = 11;
constexpr std::size_t kDescriptorLengthOffset = 16;
constexpr std::size_t kDescriptorDecimalsOffset = 17;

constexpr std::uint8_t kVersionPlain = 0x03;
constexpr std::uint8_t kVersionWithMemo = 0x83;
constexpr std::uint8_t kHeaderTerminator = 0x0D;
// One read fetches the header: 32 bytes, 128 descriptors and the terminator.
constexpr std::size_t kHeaderReadSize = 4129;

struct SurveyField {
  char type = 'C';
  std::uint8_t width = 0;
  std::uint8_t decimals = 0;
  std::uint16_t offset = 0;  // first byte in the record buffer (1 for field 1)
};

// The one table of a run, and the reader's state.
struct SurveyTable {
  std::string file_name;               // as given, never cut
  platform::File file;                 // open from a successful opening to the end
  std::int32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::vector<SurveyField> fields;     // in descriptor order
  std::vector<std::uint8_t> record;    // the current record as stored, flag first
  // Status of the last opening or record read: 0, a DOS code or 128..130.
  int TableError = 0;
  bool TableOk = false;
};

// Opens table.file_name and reads its header. On
// success the file stays open, the field table and a record buffer of record
// length bytes are in place, and TableOk is true. On failure the file is
// closed and TableError says why: a DOS code, 128 for a file that is no
// table of a known version or whose header is damaged (shorter than its
// header length, a descriptor list that ends neither with its terminator
// nor at the header's last byte, or fields that do not fit in the
// record length), 129 for a field type outside C, D, L, M, N.
void OpenSurveyTable(SurveyTable& table);

// Reads record n into the record buffer. A record number outside 1..record
// count gives 130 and leaves the buffer as it was. A record cut short by the
// end of the file is no error: the bytes missing keep their former contents.
// A record that starts at or beyond the end of the file gives DOS error 100
// (nothing read) and leaves the buffer as it was.
void ReadSurveyRecord(SurveyTable& table, std::int32_t n);

// Field n (from 1) of the current record exactly as stored, at its full
// width. Empty for a field number outside 1..field count.
std::string SurveyFieldText(const SurveyTable& table, int n);

int FieldCount(const SurveyTable& table);

}  // namespace survey::table
