// Index maintenance: keys of appended records, keys moved by REPLACE.
#include <new>
#include <string>

#include "toolkit/index/engine_internal.h"
#include "toolkit/index/index.h"

namespace toolkit::index {

using namespace internal;

namespace internal {

bool Insert(Order& o, const std::string& key) {
  const std::int32_t rec = RecNo();
  const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
  const Tree::Place place = o.tree->WhereFor(k);
  std::int32_t m = 0;
  try {
    m = o.tree->Link(place, k, rec);
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to add a key to index: " + o.name);
  }
  // The parent's new link and the new node; one write when they touch
  // (ascending appends hang each node below the one before).
  const bool ok = place.parent == m - 1
                      ? WriteNodes(o, m - 1, 2)
                      : WriteNodes(o, place.parent, 1) && WriteNodes(o, m, 1);
  o.current = m;
  if (!ok) return false;
  if (key >= o.highest) {
    o.SetHighestRec(rec);
    o.highest = key;
  }
  if (key < o.lowest) {
    o.SetLowestRec(rec);
    o.lowest = key;
  }
  return true;
}

}  // namespace internal

namespace {

// Takes the key of the order's current node out of the order.
bool DeleteCurrentKey(Order& o) {
  Tree& t = *o.tree;
  const std::int32_t d = o.current;
  const std::size_t L = o.L();
  if (RecCount() == 1) {
    o.SetLowestRec(0);
    o.SetHighestRec(0);
    o.lowest.assign(L, '\xFF');
    o.highest.assign(L, '\0');
  } else {
    const std::int32_t r = t.Rec(d);
    if (r == o.LowestRec()) {
      o.SetLowestRec(FindNextRec());
      o.lowest = t.KeyText(o.current);
    }
    if (r == o.HighestRec()) {
      o.current = d;
      o.SetHighestRec(FindPriorRec());
      o.highest = t.KeyText(o.current);
    }
  }
  o.current = d;
  if (t.Left(d) == 0 && t.Right(d) == 0 && t.Parent(d) != 0) {
    const std::int32_t p = t.Unlink(d);
    if (p == 0) return Fail(254, "Error deleting node: " + o.name);
    o.current = p;
    return WriteNodes(o, p, 1);
  }
  t.Empty(d);
  return WriteNodes(o, d, 1);
}

}  // namespace

void AppendIndex(int order, std::string_view key) {
  Order* o = OrderOf(order);
  if (o == nullptr) {
    Fail(221, "Index not open. (AppendIndex)");
    return;
  }
  if (key.size() != o->L()) {
    WrongKeyLength("Incorrect keylength returned by user defined key maker.", o->L(), key);
    return;
  }
  if (!o->for_change) {
    Fail(5, "Index " + o->name + " is open only for reading");
    return;
  }
  if (Insert(*o, std::string(key))) WriteHeader(*o);
}

void AddRecordKeys() {
  for (int n = 1; n <= kOrders; ++n) {
    Order* o = OrderOf(n);
    if (o == nullptr) continue;
    std::string k;
    if (!MakeKey(*o, k)) return;
    if (!o->for_change) {
      Fail(5, "Index " + o->name + " is open only for reading");
      return;
    }
    if (!Insert(*o, k)) return;
    o->SetKeyCount(o->KeyCount() + 1);
    if (!WriteHeader(*o)) return;
    // The table has moved to the new record and the order stands on its
    // node: neither at the start nor at the end, also when the table was
    // at one of them before the append.
    o->at_start = o->at_end = false;
  }
}

void UpdateRecordKeys() {
  for (int n = 1; n <= kOrders; ++n) {
    Order* o = OrderOf(n);
    if (o == nullptr) continue;
    std::string now;
    if (!MakeKey(*o, now)) return;
    if (o->key_saved && now == o->key_store) continue;
    if (!o->for_change) {
      Fail(5, "Index " + o->name + " is open only for reading");
      return;
    }
    // Both modes come back however this order's step ends.
    Keep<int> nav(state.nav_order, n);
    Keep<bool> keep(state.keep_position, true);
    const std::string old = o->key_saved ? o->key_store : std::string();
    if (o->key_saved) FIND(old);
    if (!o->key_saved || !flags.Found) {
      Fail(254, "Stored Key " + old + " not found.");
      return;
    }
    if (!WalkToRecord(*o, old, RecNo())) {
      Fail(254, "Record number " + std::to_string(RecNo()) + " not found in index.");
      return;
    }
    if (!DeleteCurrentKey(*o)) return;
    if (!Insert(*o, now)) return;
    if (!WriteHeader(*o)) return;
  }
}

}  // namespace toolkit::index
