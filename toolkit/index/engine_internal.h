// The index engine's state and the helpers its source files share (not for
// programs).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "toolkit/index/index.h"
#include "toolkit/index/tree.h"
#include "toolkit/table/shared_state.h"

namespace toolkit::index::internal {

constexpr int kAreas = 10;

// One open order (the control record of an open index).
struct Order {
  platform::File file;
  std::string name;                        // as opened, at most 79 characters
  KeyMaker key_maker = nullptr;
  std::array<std::uint8_t, kHeaderSize> header{};  // lowest/highest record, count kept current
  std::string lowest;                      // key of the lowest live node, or L bytes of FFh
  std::string highest;                     // key of the highest live node, or L bytes of 00h
  std::string key_store;                   // the current record's key as last saved
  bool key_saved = false;
  std::int32_t current = 1;                // node the order stands on, or kEndNode
  std::int32_t end_parent = 0;             // past the end: the node of the highest key
  bool at_start = false;
  bool at_end = false;
  // Open for change: the file is open for writing and this program holds
  // its writer lock (platform::KitLock::kWriter), so no other program
  // changes it meanwhile. Otherwise it is open only to be read (its table
  // is), and nothing is written to it.
  bool for_change = true;
  std::unique_ptr<Tree> tree;

  std::size_t L() const { return tree->key_length(); }
  std::int32_t LowestRec() const { return GetI32(header.data() + kHdrLowestRec); }
  std::int32_t HighestRec() const { return GetI32(header.data() + kHdrHighestRec); }
  std::int32_t KeyCount() const { return GetI32(header.data() + kHdrKeyCount); }
  void SetLowestRec(std::int32_t r) { PutI32(header.data() + kHdrLowestRec, r); }
  void SetHighestRec(std::int32_t r) { PutI32(header.data() + kHdrHighestRec, r); }
  void SetKeyCount(std::int32_t n) { PutI32(header.data() + kHdrKeyCount, n); }
};

struct State {
  std::array<std::array<std::unique_ptr<Order>, kOrders>, kAreas> areas;
  int nav_order = 1;             // the order FIND and the Find...Rec operations work on
  bool keep_position = false;    // a FIND that matches positions only the order
};
extern State state;

// The engine's current area (shared.CurrentArea, 1 when out of range).
int Area();
// Order n (1..7) of the current area, or null when closed.
Order* OrderOf(int n);

// ErrorNumber and ErrorText, then the halt screen with HaltOnError.
// Returns false, for `return Fail(...)`.
bool Fail(int number, std::string_view message);
// The 216 report for a key of the wrong length.
bool WrongKeyLength(std::string_view intro, std::size_t expected, std::string_view key);
// Calls the order's KeyMaker: false (216 reported) when the key is not L long.
bool MakeKey(const Order& o, std::string& key);

// Table services.
std::int32_t RecNo();
std::int32_t RecCount();
std::string TableName();
bool RawGoRecord(std::int32_t n);  // false when it failed (reported by the table engine)
bool RecordVisible();

// Writes `count` consecutive nodes from `first` to the file. False when
// the seek or write failed (reported).
bool WriteNodes(Order& o, std::int32_t first, std::int32_t count);

// Sets a mode for a scope and puts it back however the scope ends.
template <typename T>
class Keep {
 public:
  Keep(T& var, T value) : var_(var), old_(var) { var = value; }
  ~Keep() { var_ = old_; }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;

 private:
  T& var_;
  T old_;
};

// From the first node with `key`, steps over the equal keys (up to the
// highest key) to the node of record `rec` (the order searched is
// NavOrder). False when no node with that key has the record.
bool WalkToRecord(Order& o, const std::string& key, std::int32_t rec);

// Order on its past-the-end position (order 1 only).
void PlaceAtEnd(Order& o);

void CloseIndexOrder(int area, int order);

// Writes the order's header (node 0's first bytes) to the file: after
// every change of its keys, so that the lowest and highest records and the
// key count on disk are current even when the program is killed. False
// when the write failed (reported).
bool WriteHeader(Order& o);

// The record number of the node the order stands on (0 past the end).
std::int32_t CurrentRec(const Order& o);
// Inserts key (L bytes) for the current record; false when a write failed.
bool Insert(Order& o, const std::string& key);

// Name handling shared by SetIndex and Index_On: ".IND" added to a name
// without a dot (after its trailing blanks are cut).
std::string IndexName(std::string_view name);

// Opens `name` as order n of the current area (SetIndex without the count
// check). False when it failed. `built`, when given, holds the file's nodes
// as Index_On has just written them, so they are not read back.
bool OpenIndexFile(KeyMaker key_maker, const std::string& name, int n,
                   std::unique_ptr<Tree> built = nullptr);
// SetIndex's count check for an order just opened.
void CheckKeyCount(int order);

// True when `f` is the file of an open order in any area.
bool OpenElsewhere(const platform::File& f);

}  // namespace toolkit::index::internal
