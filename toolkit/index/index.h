// The index engine: ordered access to the records of the tables the table
// engine has open, through .IND files (the layout is in tree.h), up to
// seven open orders per work area. Order 1 is the order the table engine's
// movements follow (GoTop, GoBottom, SKIP, GO); orders 2 to 7 are kept up
// to date on appends and REPLACE.
//
// A key is the text a program's KeyMaker builds from the record in the
// current work area's buffer; all keys of one index have one length L (1 to
// 100), fixed when the index is built. Keys are compared as unsigned bytes;
// equal keys keep the order in which they were inserted.
//
// The engine meets the table engine only through the slot tables of the
// shared state: at start-up it fills shared.IndexHooks and then calls the
// table engine through shared.TableServices. Every entry works on the work
// area in shared.CurrentArea.
//
// Failures: ErrorNumber and ErrorText are set and, with HaltOnError, the
// table engine's halt screen ends the program with the number; otherwise
// the operation returns at once, leaving its modes (the order searched, the
// source of record numbers) as they were before it.
//
// While an order is open all of its nodes are held in memory, and every
// change is written through to the file at once. The engine assumes it is
// the only program changing the file meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/table/shared_state.h"

namespace toolkit::index {

constexpr int kOrders = 7;

// Public flags, all false at start-up.
struct IndexFlags {
  bool Found = false;              // the result of the last FIND
  bool ShowIndexProgress = false;  // Index_On prints running counts to standard output
  bool PadFindKey = false;         // FIND pads its key with blanks and compares whole keys
};
extern IndexFlags flags;

// Start-up, after the table engine: fills shared.IndexHooks and sets
// shared.IndexEnginePresent. Without the table engine it writes
// "DBF4 Unit not compiled, or incorrect order in USES statment.  Halting
// program." to standard output and ends the program with exit code 0.
void StartIndexEngine();

// Opens the index file `name` (".IND" added to a name without a dot, after
// its trailing blanks are cut) as order 1..7 of the current area, closing
// what was open there; a blank name only closes the order. Opening order
// 1 of a table with records makes the record with the lowest key the
// current record; orders 2 to 7 leave the table where it is. A file open
// in another order or area already is refused (220). A key count that
// differs from the table's record count is reported (222) but the order
// stays open.
void SetIndex(KeyMaker key_maker, std::string_view name, int order);
// Closes orders 1 to 7 of work area `area`, writing each header back.
void CloseAllIndexes(std::uint8_t area);
// The file name of the order in the current area, or "".
std::string IndexFileName(std::uint8_t order);
// The KeyMaker of the order in the current area, or null.
KeyMaker IndexKeyMaker(std::uint8_t order);

// Seeks `key` in order 1: keys beginning with it match (with PadFindKey,
// the key padded with blanks to L must equal the whole key). A key longer
// than L is cut. On a match the first matching record in key order becomes
// the current record and Found is true; when that record is hidden, Found
// is false and the table and the order stand at their end. Without a
// match, nothing moves and Found is false.
void FIND(std::string_view key);
// Order 1 on its lowest (highest) live key: that record's number, 0 when
// the index holds no key. The table does not move.
std::int32_t FindFirstRec();
std::int32_t FindLastRec();
// The next (previous) live key's record number. At the last (first) key
// the order does not move, its at-end (at-start) flag is set and the same
// number is returned; past the end, FindNextRec stays there.
std::int32_t FindNextRec();
std::int32_t FindPriorRec();

// Builds the index `name` over every record of the current area's table
// and opens it as the area's only order (order 1). The keys are shuffled
// batch by batch through the hash file HASHTABL.$$$, which, like the new
// index, is made beside the index file under a temporary name; the new
// index replaces an old one only when it is complete, and an old index
// stays whole when the build fails. Afterwards the table stands on the
// first visible record in key order, or at its end.
void Index_On(KeyMaker key_maker, std::string_view name);

// The hook procedures (shared.IndexHooks).
bool HasIndex();
void SyncIndexToRecord();
bool IndexAtEnd();
bool IndexAtStart();
void MarkIndexAtStart();
void SaveCurrentKeys();
void AddRecordKeys();
void UpdateRecordKeys();
// Inserts `key` for the current record into an order (used by AddRecordKeys).
void AppendIndex(int order, std::string_view key);

}  // namespace toolkit::index
