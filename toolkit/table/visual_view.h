// The text view of a Visual FoxPro table (internal to the table engine).
//
// Such a table stores some fields in binary; the engine shows it through a
// record of dBASE III text fields made from each stored record as it is
// read, so that loading, keys, BROWSE and export treat it like any other
// table. The table is read only: the view is never written back.
//
//   Stored  Length  View            What the view holds
//   C V Q   n       C n             the bytes; V and Q cut to their length
//   N F     n       N n, decimals   the text as stored
//   D       8       D 8             as stored
//   L       1       L 1             as stored
//   M G W   4       M 10            the block number as text (blank for 0)
//   I       4       N 11            the integer
//   B       8       N 20, decimals  the double, with the descriptor's decimals
//   Y       8       N 20, 4         the currency value (units of 1/10000)
//   T       8       C 19            YYYY-MM-DD HH:MM:SS (blank for day 0)
// A field whose null bit is set is all blanks. _NullFlags and the other
// system fields are not shown. Bits of _NullFlags go to the fields in field
// order: first the length bit of a V or Q field, then the null bit of a
// nullable one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/table/table.h"

namespace toolkit::table {

struct VisualView {
  struct Column {
    FieldDesc stored;        // Type the stored letter, Offset in the stored record
    std::uint16_t view_offset = 0;
    std::uint8_t view_length = 0;
    int null_bit = -1;       // -1: none
    int length_bit = -1;
  };
  std::vector<Column> columns;
  std::uint16_t null_offset = 0;  // 0: no _NullFlags field
  std::uint8_t null_length = 0;
  std::uint16_t view_length = 1;  // deletion flag included
};

namespace internal {

// The view of the stored fields `stored` (as the header gives them), and the
// fields that describe it. Returns 0, or 211 with `detail` for a stored type
// the view does not know.
int MakeVisualView(const std::vector<FieldDesc>& stored, std::uint16_t record_length,
                   const std::string& table_name, VisualView* view, std::vector<FieldDesc>* fields,
                   std::string* detail);
// Renders the stored record `in` (the table's record length) into `out`
// (view_length bytes).
void RenderView(const VisualView& view, const std::uint8_t* in, std::size_t in_size,
                std::uint8_t* out);

}  // namespace internal

}  // namespace toolkit::table
