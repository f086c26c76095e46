// The in-memory node tree of an open order: checking a file's nodes, the
// ordered set of linked nodes, insertion, unlinking and the walks.
#include "toolkit/index/tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace toolkit::index {

// Holds the nodes of one open order in chunks of memory and, beside them, a sorted set of the
// linked node numbers. Load, or AddZeroNodes followed by Adopt during a build, fills both before a
// search can run. WhereFor then picks the place for a key, Link hangs a node there and Unlink
// takes a leaf out; the last two change the child links and the set together, because WhereFor
// reads both as one tree. Searches by key use the set, while NextNode and PriorNode follow the
// links alone. Nothing here writes to the file; callers do that for the nodes that changed.
void OrderedNodes::Assign(const std::vector<std::int32_t>& in_order) {
  blocks_.clear();
  blocks_.reserve(in_order.size() / kBlock + 1);
  for (std::size_t i = 0; i < in_order.size(); i += kBlock) {
    const std::size_t n = std::min(kBlock, in_order.size() - i);
    blocks_.emplace_back(in_order.begin() + std::ptrdiff_t(i), in_order.begin() + std::ptrdiff_t(i + n));
  }
}

void OrderedNodes::Insert(Pos p, std::int32_t n) {
  if (blocks_.empty()) {
    blocks_.push_back({n});
    return;
  }
  // End() names a block that does not exist, so it becomes the slot after the last entry of the
  // last block.
  if (p.block == blocks_.size()) p = {p.block - 1, blocks_.back().size()};
  Block& b = blocks_[p.block];
  b.insert(b.begin() + std::ptrdiff_t(p.at), n);
  // With kBlock 512 the split comes at 1025 entries: 512 stay and 513 move to a new block right
  // after this one.
  if (b.size() > 2 * kBlock) {
    Block upper(b.begin() + std::ptrdiff_t(kBlock), b.end());
    b.resize(kBlock);
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(p.block + 1), std::move(upper));
  }
}

void OrderedNodes::Erase(Pos p) {
  Block& b = blocks_[p.block];
  b.erase(b.begin() + std::ptrdiff_t(p.at));
  // An empty block must go, because the searches call back() on every block they probe and Prior
  // takes size() - 1.
  if (b.empty()) blocks_.erase(blocks_.begin() + std::ptrdiff_t(p.block));
}

Tree::Tree(std::size_t key_length) : L_(key_length), N_(key_length + kNodeFixed) {}

int Tree::Compare(const std::uint8_t* a, const std::uint8_t* b) const {
  return std::memcmp(a, b, L_);
}

// Arrival breaks ties between equal keys, so a search for a node lands on that very node and not
// on a twin.
bool Tree::Less::operator()(std::int32_t a, std::int32_t b) const {
  const int c = t->Compare(t->Key(a), t->Key(b));
  if (c != 0) return c < 0;
  return t->Arrival(a) < t->Arrival(b);
}
// A node with an equal key counts as lying before the probe, which puts the probe after all its
// equals.
bool Tree::Less::operator()(std::int32_t a, Upper b) const {
  return t->Compare(t->Key(a), b.key) <= 0;
}
bool Tree::Less::operator()(Upper a, std::int32_t b) const {
  return t->Compare(a.key, t->Key(b)) < 0;
}
// Only the prefix's own bytes are compared, so all nodes beginning with it tie with it and
// LowerBound stops at the first of them.
bool Tree::Less::operator()(std::int32_t a, Prefix b) const {
  return std::memcmp(t->Key(a), b.k.data(), b.k.size()) < 0;
}
bool Tree::Less::operator()(Prefix a, std::int32_t b) const {
  return std::memcmp(a.k.data(), t->Key(b), a.k.size()) < 0;
}

void Tree::TakeBytes(const std::vector<std::uint8_t>& file_bytes) {
  chunks_.clear();
  count_ = 0;
  const std::size_t nodes = file_bytes.size() / N_;
  for (std::size_t n = 0; n < nodes; n += kChunkNodes) {
    const std::size_t here = std::min(kChunkNodes, nodes - n);
    Chunk& c = chunks_.emplace_back();
    // The full reserve, also for a part-filled last chunk, lets AddNode append later without
    // moving nodes already there.
    c.bytes.reserve(kChunkNodes * N_);
    c.arrival.reserve(kChunkNodes);
    c.bytes.assign(file_bytes.begin() + std::ptrdiff_t(n * N_),
                   file_bytes.begin() + std::ptrdiff_t((n + here) * N_));
    c.arrival.assign(here, 0);
  }
  count_ = static_cast<std::int32_t>(nodes);
  next_arrival_ = 0;
}

Tree::Chunk& Tree::ChunkWithRoom() {
  if (std::size_t(count_) % kChunkNodes == 0) {
    // Everything a new chunk needs is taken before it joins the tree: a
    // failed allocation leaves the tree as it was.
    Chunk c;
    c.bytes.reserve(kChunkNodes * N_);
    c.arrival.reserve(kChunkNodes);
    chunks_.push_back(std::move(c));
  }
  return chunks_.back();
}

std::uint8_t* Tree::AddNode() {
  Chunk& c = ChunkWithRoom();
  c.bytes.resize(c.bytes.size() + N_, 0);
  c.arrival.push_back(next_arrival_++);
  ++count_;
  return node(count_ - 1);
}

std::string Tree::Load(std::vector<std::uint8_t> file_bytes) {
  TakeBytes(file_bytes);
  // Frees the caller's copy before the checks allocate their own lists.
  std::vector<std::uint8_t>().swap(file_bytes);
  linked_.Clear();
  const std::int32_t n_nodes = count();
  // Node 0 is the header and node 1 the root, so a usable file has at least two.
  if (n_nodes < 2) return "no root node";

  // Every node reachable from the root, each reached once, from the parent
  // it names.
  std::vector<bool> seen(std::size_t(n_nodes), false);
  std::vector<std::int32_t> stack{1};
  if (Parent(1) != 0) return "root has a parent";
  while (!stack.empty()) {
    const std::int32_t n = stack.back();
    stack.pop_back();
    // A child is pushed only by the parent it names, so a second visit means that both links of
    // one node lead to it.
    if (seen[std::size_t(n)]) return "node " + std::to_string(n) + " linked twice";
    seen[std::size_t(n)] = true;
    const std::uint8_t* p = node(n);
    if (GetI32(p + kNodeOwn) != n) return "node " + std::to_string(n) + " has a wrong number";
    if (p[kNodeKeyLen] != L_) return "node " + std::to_string(n) + " has a wrong key length";
    if (GetI32(p + kNodeRec) < 0) return "node " + std::to_string(n) + " has a negative record number";
    for (std::int32_t c : {Right(n), Left(n)}) {
      if (c == 0) continue;
      if (c < 0 || c >= n_nodes) return "node " + std::to_string(n) + " links outside the file";
      if (Parent(c) != n) return "node " + std::to_string(c) + " does not link back to its parent";
      stack.push_back(c);
    }
  }

  // In-order walk: keys must not fall, and every left subtree must lie
  // below its node. The set is made in that order.
  std::vector<std::int32_t> sorted;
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
      // If x has a left child, prev is the highest key of that left subtree and must be strictly
      // less. Without one, prev is an ancestor with x on its right, where an equal key is allowed.
      if (c > 0 || (c == 0 && Left(x) != 0)) return "keys out of order at node " + std::to_string(x);
    }
    // Numbering in walk order makes Less sort equal keys just as the links do.
    SetArrival(x, next_arrival_++);
    sorted.push_back(x);
    prev = x;
    x = Right(x);
  }
  linked_.Assign(sorted);
  return {};
}

void Tree::AddZeroNodes(std::size_t nodes) {
  while (nodes > 0) {
    Chunk& c = ChunkWithRoom();
    // Fills the last chunk before starting another: with 4000 nodes present, adding 5000 goes in
    // as 96, 4096 and 808.
    const std::size_t here = std::min(nodes, kChunkNodes - std::size_t(count_) % kChunkNodes);
    c.bytes.resize(c.bytes.size() + here * N_, 0);
    c.arrival.resize(c.arrival.size() + here, 0);
    count_ += static_cast<std::int32_t>(here);
    nodes -= here;
  }
}

void Tree::Adopt(const std::vector<std::int32_t>& in_order) {
  next_arrival_ = 0;
  for (std::int32_t n : in_order) SetArrival(n, next_arrival_++);
  linked_.Assign(in_order);
}

// With root 20, left child 10 and right child 30: key 5 goes left of 10, key 40 right of 30. Key
// 20 finds s = 30 and p = 20; as 20 already has a right child, the new node goes left of 30, still
// after its equal.
Tree::Place Tree::WhereFor(const std::uint8_t* key) {
  // The first linked node with a greater key; the one before it is the
  // last with a key less than or equal. The root is always linked.
  const OrderedNodes::Pos s = linked_.UpperBound(Upper{key}, Less{this});
  if (s == linked_.Begin()) return {linked_.At(s), true};
  const std::int32_t p = linked_.At(linked_.Prior(s));
  if (s == linked_.End() || Right(p) == 0) return {p, false};
  return {linked_.At(s), true};
}

std::int32_t Tree::Link(Place place, const std::uint8_t* key, std::int32_t rec) {
  // The parent links to the new node last: when memory runs out on the way
  // the node is at most left unreachable, and the tree stays whole.
  const std::int32_t m = count();
  // The pointer stays good below, since later steps add no bytes to the chunk.
  std::uint8_t* p = AddNode();
  PutI32(p + kNodeRec, rec);
  PutI32(p + kNodeOwn, m);
  PutI32(p + kNodeParent, place.parent);
  p[kNodeKeyLen] = static_cast<std::uint8_t>(L_);
  std::memcpy(p + kNodeKey, key, L_);
  // After every node with an equal key: it is the latest to arrive.
  linked_.Insert(linked_.UpperBound(Upper{key}, Less{this}), m);
  PutI32(node(place.parent) + (place.left ? kNodeLeft : kNodeRight), m);
  return m;
}

// The caller must pass a node without children, as any subtree below it would be cut off too. On a
// return of 0 nothing has changed.
std::int32_t Tree::Unlink(std::int32_t leaf) {
  const std::int32_t p = Parent(leaf);
  if (Right(p) == leaf) {
    PutI32(node(p) + kNodeRight, 0);
  } else if (Left(p) == leaf) {
    PutI32(node(p) + kNodeLeft, 0);
  } else {
    return 0;
  }
  // The search needs the leaf's key and arrival, which unlinking leaves in place.
  const OrderedNodes::Pos at = linked_.LowerBound(leaf, Less{this});
  if (at != linked_.End() && linked_.At(at) == leaf) linked_.Erase(at);
  return p;
}

std::vector<std::int32_t> Tree::LiveRecords() const {
  std::vector<std::int32_t> out;
  for (const OrderedNodes::Block& b : linked_.Blocks()) {
    for (std::int32_t n : b) {
      if (Rec(n) != 0) out.push_back(Rec(n));
    }
  }
  return out;
}

std::int32_t Tree::FirstLive() const {
  for (const OrderedNodes::Block& b : linked_.Blocks()) {
    for (std::int32_t n : b) {
      if (Rec(n) != 0) return n;
    }
  }
  return 0;
}

std::int32_t Tree::LastLive() const {
  const std::vector<OrderedNodes::Block>& blocks = linked_.Blocks();
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
    for (auto it = b->rbegin(); it != b->rend(); ++it) {
      if (Rec(*it) != 0) return *it;
    }
  }
  return 0;
}

// Matches lie side by side in the set, so the first key that differs ends the search; emptied
// nodes are stepped over. An empty k matches every node and gives the first live one.
std::int32_t Tree::FindFirstMatch(std::string_view k) const {
  if (k.size() > L_) k = k.substr(0, L_);
  for (OrderedNodes::Pos it = linked_.LowerBound(Prefix{k}, Less{this}); it != linked_.End();
       it = linked_.Next(it)) {
    const std::int32_t n = linked_.At(it);
    if (std::memcmp(Key(n), k.data(), k.size()) != 0) break;
    if (Rec(n) != 0) return n;
  }
  return 0;
}

// x must be a real node, not kEndNode.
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
    // Only a left subtree holds strictly smaller keys, so the first greater ancestor is the next
    // node. An equal ancestor has x on its right and was already passed.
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
    // The mirror case: an ancestor with a lower or equal key has x in its right subtree and so
    // comes just before it.
    if (Compare(Key(a), Key(x)) <= 0) return a;
    a = Parent(a);
  }
  return -1;
}

}  // namespace toolkit::index
