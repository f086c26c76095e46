// The header of a dBASE III table as the end-to-end tests write their
// tables: version 03h, no memo, the records to follow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit_test {

struct DbfField {
  std::string name;  // at most 10 characters
  char type;
  int length;
  int decimals = 0;
};

// The header and field descriptors of a table of `count` records with these
// fields, last updated on the given date (year - 1900, month, day), ended by
// 0Dh. The records (deletion flag and field bytes each) and the end marker
// 1Ah are the caller's.
std::string DbfHeader(std::uint32_t count, const std::vector<DbfField>& fields, int year = 99, int month = 1,
                      int day = 2);

}  // namespace kit_test
