// An independent check of an .IND file against its .DBF table, for the
// crash tests: written from the file layouts alone, sharing no code with
// the index engine.
#pragma once

#include <cstddef>
#include <string>

namespace kit_test {

// Walks the index's tree from the root (node 1) in key order and compares
// its live keys with what the index of the key field (the `length` bytes
// at `offset` in each record, after the flag byte at 0) must hold: every
// record's key once, in key order, equal keys in record order. (The
// header's lowest and highest record and count are not checked: opening
// takes them from the tree.) Returns an empty text when the index matches
// the table exactly, else what is wrong.
std::string CheckIndexAgainstTable(const std::string& dbf, const std::string& ind, std::size_t offset,
                                   std::size_t length);

}  // namespace kit_test
