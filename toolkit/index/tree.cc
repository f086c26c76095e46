// The in-memory node tree of an open order: checking a file's nodes, the
// ordered set of linked nodes, insertion, unlinking and the walks.
#include "toolkit/index/tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace toolkit::index {

std::int32_t GetI32(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(v);
}

void PutI32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

Tree::Tree(std::size_t key_length)
    : L_(key_length), N_(key_length + kNodeFixed), linked_(Less{this}) {}

int Tree::Compare(const std::uint8_t* a, const std::uint8_t* b) const {
  return std::memcmp(a, b, L_);
}

bool Tree::Less::operator()(std::int32_t a, std::int32_t b) const {
  const int c = t->Compare(t->Key(a), t->Key(b));
  if (c != 0) return c < 0;
  return t->arrival_[std::size_t(a)] < t->arrival_[std::size_t(b)];
}
bool Tree::Less::operator()(std::int32_t a, Upper b) const {
  return t->Compare(t->Key(a), b.key) <= 0;
}
bool Tree::Less::operator()(Upper a, std::int32_t b) const {
  return t->Compare(a.key, t->Key(b)) < 0;
}
bool Tree::Less::operator()(std::int32_t a, Prefix b) const {
  return std::memcmp(t->Key(a), b.k.data(), b.k.size()) < 0;
}
bool Tree::Less::operator()(Prefix a, std::int32_t b) const {
  return std::memcmp(a.k.data(), t->Key(b), a.k.size()) < 0;
}

std::string Tree::Load(std::vector<std::uint8_t> file_bytes) {
  bytes_ = std::move(file_bytes);
  bytes_.resize(bytes_.size() / N_ * N_);
  linked_.clear();
  set_made_ = false;
  sorted_.clear();
  arrival_.assign(std::size_t(count()), 0);
  next_arrival_ = 0;
  const std::int32_t n_nodes = count();
  if (n_nodes < 2) return "no root node";

  // Every node reachable from the root, each reached once, from the parent
  // it names.
  std::vector<bool> seen(std::size_t(n_nodes), false);
  std::vector<std::int32_t> stack{1};
  if (Parent(1) != 0) return "root has a parent";
  while (!stack.empty()) {
    const std::int32_t n = stack.back();
    stack.pop_back();
    if (seen[std::size_t(n)]) return "node " + std::to_string(n) + " linked twice";
    seen[std::size_t(n)] = true;
    const std::uint8_t* p = node(n);
    if (GetI32(p + kNodeOwn) != n) return "node " + std::to_string(n) + " has a wrong number";
    if (p[kNodeKeyLen] != L_) return "node " + std::to_string(n) + " has a wrong key length";
    for (std::int32_t c : {Right(n), Left(n)}) {
      if (c == 0) continue;
      if (c < 0 || c >= n_nodes) return "node " + std::to_string(n) + " links outside the file";
      if (Parent(c) != n) return "node " + std::to_string(c) + " does not link back to its parent";
      stack.push_back(c);
    }
  }

  // In-order walk: keys must not fall, and every left subtree must lie
  // below its node. The set is filled in that order.
  std::int32_t prev = 0;
  std::int32_t x = 1;
  std::vector<std::int32_t> path;
  while (x != 0 || !path.empty()) {
    while (x != 0) {
      path.push_back(x);
      x = Left(x);
    }
    x = path.back();
    path.pop_back();
    if (prev != 0) {
      const int c = Compare(Key(prev), Key(x));
      if (c > 0 || (c == 0 && Left(x) != 0)) return "keys out of order at node " + std::to_string(x);
    }
    arrival_[std::size_t(x)] = next_arrival_++;
    sorted_.push_back(x);
    prev = x;
    x = Right(x);
  }
  return {};
}

void Tree::Adopt(std::vector<std::uint8_t> file_bytes, std::vector<std::int32_t> in_order) {
  bytes_ = std::move(file_bytes);
  linked_.clear();
  set_made_ = false;
  sorted_ = std::move(in_order);
  arrival_.assign(std::size_t(count()), 0);
  next_arrival_ = 0;
  for (std::int32_t n : sorted_) arrival_[std::size_t(n)] = next_arrival_++;
}

void Tree::NeedSet() {
  if (set_made_) return;
  for (std::int32_t n : sorted_) linked_.emplace_hint(linked_.end(), n);
  std::vector<std::int32_t>().swap(sorted_);
  set_made_ = true;
}

Tree::Place Tree::WhereFor(const std::uint8_t* key) {
  if (!set_made_) {
    // A key after every linked one (appends in key order) hangs below the
    // last; the sorted vector takes it at its end. Anything else needs the
    // set.
    const std::int32_t last = sorted_.back();
    if (Compare(key, Key(last)) >= 0 && Right(last) == 0) return {last, false};
    NeedSet();
  }
  // The first linked node with a greater key; the one before it is the
  // last with a key less than or equal.
  const auto s = linked_.upper_bound(Upper{key});
  if (s == linked_.begin()) return {*s, true};
  const std::int32_t p = *std::prev(s);
  if (Right(p) == 0 || s == linked_.end()) return {p, false};
  return {*s, true};
}

std::int32_t Tree::Link(Place place, const std::uint8_t* key, std::int32_t rec) {
  if (!set_made_ && (place.parent != sorted_.back() || place.left)) NeedSet();
  const std::int32_t m = count();
  PutI32(node(place.parent) + (place.left ? kNodeLeft : kNodeRight), m);
  bytes_.resize(bytes_.size() + N_, 0);
  std::uint8_t* p = node(m);
  PutI32(p + kNodeRec, rec);
  PutI32(p + kNodeOwn, m);
  PutI32(p + kNodeParent, place.parent);
  p[kNodeKeyLen] = static_cast<std::uint8_t>(L_);
  std::memcpy(p + kNodeKey, key, L_);
  arrival_.push_back(next_arrival_++);
  if (set_made_) {
    linked_.insert(m);
  } else {
    sorted_.push_back(m);
  }
  return m;
}

std::int32_t Tree::Unlink(std::int32_t leaf) {
  NeedSet();
  const std::int32_t p = Parent(leaf);
  if (Right(p) == leaf) {
    PutI32(node(p) + kNodeRight, 0);
  } else if (Left(p) == leaf) {
    PutI32(node(p) + kNodeLeft, 0);
  } else {
    return 0;
  }
  linked_.erase(leaf);
  return p;
}

std::int32_t Tree::FirstLive() const {
  if (!set_made_) {
    for (std::int32_t n : sorted_) {
      if (Rec(n) != 0) return n;
    }
    return 0;
  }
  for (std::int32_t n : linked_) {
    if (Rec(n) != 0) return n;
  }
  return 0;
}

std::int32_t Tree::LastLive() const {
  if (!set_made_) {
    for (auto it = sorted_.rbegin(); it != sorted_.rend(); ++it) {
      if (Rec(*it) != 0) return *it;
    }
    return 0;
  }
  for (auto it = linked_.rbegin(); it != linked_.rend(); ++it) {
    if (Rec(*it) != 0) return *it;
  }
  return 0;
}

std::int32_t Tree::FindFirstMatch(std::string_view k) const {
  if (k.size() > L_) k = k.substr(0, L_);
  if (!set_made_) {
    const Less less{this};
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), Prefix{k},
                               [&](std::int32_t n, Prefix p) { return less(n, p); });
    for (; it != sorted_.end(); ++it) {
      if (std::memcmp(Key(*it), k.data(), k.size()) != 0) break;
      if (Rec(*it) != 0) return *it;
    }
    return 0;
  }
  for (auto it = linked_.lower_bound(Prefix{k}); it != linked_.end(); ++it) {
    if (std::memcmp(Key(*it), k.data(), k.size()) != 0) break;
    if (Rec(*it) != 0) return *it;
  }
  return 0;
}

std::int32_t Tree::NextNode(std::int32_t x, std::int64_t& steps) const {
  if (Right(x) != 0) {
    std::int32_t y = Right(x);
    ++steps;
    while (Left(y) != 0) {
      y = Left(y);
      ++steps;
    }
    return y;
  }
  std::int32_t a = Parent(x);
  while (a != 0) {
    ++steps;
    if (Compare(Key(x), Key(a)) < 0) return a;
    a = Parent(a);
  }
  return -1;
}

std::int32_t Tree::PriorNode(std::int32_t x, std::int64_t& steps) const {
  if (Left(x) != 0) {
    std::int32_t y = Left(x);
    ++steps;
    while (Right(y) != 0) {
      y = Right(y);
      ++steps;
    }
    return y;
  }
  std::int32_t a = Parent(x);
  while (a != 0) {
    ++steps;
    if (Compare(Key(a), Key(x)) <= 0) return a;
    a = Parent(a);
  }
  return -1;
}

}  // namespace toolkit::index
