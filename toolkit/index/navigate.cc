// Key search and movement in key order: FIND, the Find...Rec operations
// and the hooks through which the table engine's movements follow order 1.
#include <string>

#include "toolkit/index/engine_internal.h"
#include "toolkit/index/index.h"

namespace toolkit::index {

using namespace internal;

namespace internal {

std::int32_t CurrentRec(const Order& o) {
  return o.current > 0 ? o.tree->Rec(o.current) : 0;
}

}  // namespace internal

namespace {

// A walk longer than two steps per node cannot happen in a checked tree.
bool WalkTooLong(const Order& o, std::int64_t steps) {
  if (steps <= 2 * std::int64_t{o.tree->count()} + 2) return false;
  return !Fail(222, "Corrupted index " + o.name + " (a walk does not end).");
}

// The next live node after the current one, or 0.
std::int32_t NextLive(const Order& o, bool forward) {
  std::int64_t steps = 0;
  std::int32_t x = o.current;
  for (;;) {
    x = forward ? o.tree->NextNode(x, steps) : o.tree->PriorNode(x, steps);
    if (x < 0 || WalkTooLong(o, steps)) return 0;
    if (o.tree->Rec(x) != 0) return x;
  }
}

}  // namespace

void FIND(std::string_view key) {
  Order* o = OrderOf(state.nav_order);
  if (o == nullptr) {
    Fail(221, "Index not open. (FIND)");
    return;
  }
  flags.Found = false;
  if (RecCount() == 0) return;
  std::string k(key.substr(0, o->L()));
  if (flags.PadFindKey) k.resize(o->L(), ' ');
  const std::int32_t n = o->tree->FindFirstMatch(k);
  if (n == 0) return;  // nothing moves
  flags.Found = true;
  o->current = n;
  o->at_start = o->at_end = false;
  if (state.nav_order != 1 || state.keep_position) return;
  if (!RawGoRecord(o->tree->Rec(n))) return;
  if (RecordVisible()) {
    SaveCurrentKeys();
    return;
  }
  // The first match is hidden: the table and the order go to their end.
  flags.Found = false;
  if (!RawGoRecord(RecCount() + 1)) return;
  FindLastRec();
  PlaceAtEnd(*o);
  SaveCurrentKeys();
}

namespace {

// The order on its lowest (highest) live key; with none it stays.
std::int32_t FindEnd(bool lowest, const char* not_open) {
  Order* o = OrderOf(state.nav_order);
  if (o == nullptr) {
    Fail(221, not_open);
    return 0;
  }
  const std::int32_t n = lowest ? o->tree->FirstLive() : o->tree->LastLive();
  if (n != 0) o->current = n;
  o->at_start = o->at_end = false;
  return CurrentRec(*o);
}

}  // namespace

std::int32_t FindFirstRec() { return FindEnd(true, "Index not open for FindFirstRec"); }

std::int32_t FindLastRec() { return FindEnd(false, "Index not open. (FindLastRec)"); }

std::int32_t FindNextRec() {
  Order* o = OrderOf(state.nav_order);
  if (o == nullptr) {
    Fail(221, "Index not open. (FindNextRec)");
    return 0;
  }
  if (o->current == kEndNode) {  // past the end it stays there
    o->at_end = true;
    return 0;
  }
  const std::int32_t r = CurrentRec(*o);
  if (RecCount() == 0) return r;
  o->at_start = false;
  o->at_end = r == o->HighestRec();
  if (o->at_end) return r;
  const std::int32_t n = NextLive(*o, true);
  if (n == 0) return r;
  o->current = n;
  return o->tree->Rec(n);
}

std::int32_t FindPriorRec() {
  Order* o = OrderOf(state.nav_order);
  if (o == nullptr) {
    Fail(221, "Index not open. (FindPriorRec)");
    return 0;
  }
  if (o->current == kEndNode) {  // back onto the highest key
    o->at_start = o->at_end = false;
    if (o->end_parent > 0 && o->end_parent < o->tree->count()) o->current = o->end_parent;
    return CurrentRec(*o);
  }
  const std::int32_t r = CurrentRec(*o);
  if (RecCount() == 0) return r;
  o->at_end = false;
  o->at_start = r == o->LowestRec();
  if (o->at_start) return r;
  const std::int32_t n = NextLive(*o, false);
  if (n == 0) return r;
  o->current = n;
  return o->tree->Rec(n);
}

namespace internal {

bool WalkToRecord(Order& o, const std::string& key, std::int32_t rec) {
  while (o.tree->KeyText(o.current) == key && CurrentRec(o) != rec &&
         CurrentRec(o) != o.HighestRec()) {
    const std::int32_t before = o.current;
    FindNextRec();
    if (o.current == before) break;
  }
  return CurrentRec(o) == rec;
}

void PlaceAtEnd(Order& o) {
  o.at_end = true;
  if (o.current > 0) o.end_parent = o.current;
  o.current = kEndNode;
}

}  // namespace internal

void SyncIndexToRecord() {
  Order* o = OrderOf(1);
  if (o == nullptr) return;
  Keep<int> nav(state.nav_order, 1);
  if (RecNo() > RecCount()) {
    FindLastRec();
    PlaceAtEnd(*o);
    return;
  }
  std::string k;
  if (!MakeKey(*o, k)) return;
  {
    Keep<bool> keep(state.keep_position, true);
    FIND(k);
  }
  if (!flags.Found) {
    Fail(212, "Key: \"" + toolkit::RTrim(k) + "\" not in index: " + o->name + ". (GO)");
    return;
  }
  if (!WalkToRecord(*o, k, RecNo())) {
    Fail(212, "Record with key: \"" + toolkit::RTrim(k) + "\" not in index: " + o->name + ". (GO)");
  }
}

// A table without records is at both ends, whatever node its order
// stands on (the table engine's movements return at once there and never
// set the flags).
bool IndexAtEnd() {
  const Order* o = OrderOf(1);
  return o != nullptr && (o->at_end || RecCount() == 0);
}

bool IndexAtStart() {
  const Order* o = OrderOf(1);
  return o != nullptr && (o->at_start || RecCount() == 0);
}

void MarkIndexAtStart() {
  Order* o = OrderOf(1);
  if (o != nullptr) o->at_start = true;
}

void SaveCurrentKeys() {
  for (int n = 1; n <= kOrders; ++n) {
    Order* o = OrderOf(n);
    if (o == nullptr) continue;
    std::string k;
    if (!MakeKey(*o, k)) return;
    o->key_store = std::move(k);
    o->key_saved = true;
  }
}

}  // namespace toolkit::index
