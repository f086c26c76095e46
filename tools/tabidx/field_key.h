// What the tabidx subcommands share: the toolkit's start-up with a table
// open in work area 1, and the key of stored field bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/table/shared_state.h"

namespace tabidx {

// Starts the shared state, the table engine and the index engine, and
// opens `table` in work area 1 bound to `record`, sized for it. A table
// that cannot be opened ends the program through the halt screen. With
// `read_only` the table is opened for reading only.
bool OpenTable(const std::string& table, std::vector<std::uint8_t>& record, bool read_only = false);

// The most indexes one table has open: one per order.
constexpr int kMaxKeys = 7;

// Makes key `which` (1..kMaxKeys) the concatenation of these fields of the
// open table, in this order. False, with a message on standard error, when
// one of them is not in the table.
bool SetKeyFields(const std::vector<std::string>& names, int which = 1);

// The KeyMaker of key 1: the stored bytes of its fields in the record in
// the current work area's buffer, one after the other, written into `key`.
void FieldKey(std::string& key);
// The KeyMaker of key `which` (1..kMaxKeys).
toolkit::KeyMaker FieldKeyMaker(int which);

}  // namespace tabidx
