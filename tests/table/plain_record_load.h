// The record load written plainly, field by field through the public
// readers and slot writers, for the differential test of the engine's
// conversion.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/table/table.h"

namespace kit_test {

// Size of the user record for these fields: the flag byte and every slot.
std::size_t PlainUserRecordBytes(const std::vector<toolkit::table::FieldDesc>& fields);

// The raw record into the user record, the way the engine did it before it
// read numbers in one pass.
void PlainLoadRecord(const std::vector<toolkit::table::FieldDesc>& fields, const std::uint8_t* raw,
                     std::uint8_t* user, bool century);

}  // namespace kit_test
