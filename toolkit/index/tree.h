// The node tree of one open index order, held in memory (internal to the
// index engine). The file's bytes are kept whole in `bytes`; every change
// is made there and written through to the file by the caller, record by
// record, so the file is always what the nodes in memory say.
//
// Node n (N = L + 21 bytes) at offset n * N:
//   Offset  Size   Meaning
//   0       4      record number of the record with this key; 0 = empty node
//   4       4      the node's own number
//   8       4      right child: keys greater than or equal to this key; 0 = none
//   12      4      left child: keys less than this key; 0 = none
//   16      4      parent; 0 for the root (node 1)
//   20      1      key length, always L
//   21      L      key bytes
//
// The header node 0 (first 21 bytes, then L filler bytes):
//   0       2      signature 31h 54h
//   2       4      record number of the lowest key; 0 when empty
//   6       4      record number of the highest key; 0 when empty
//   10      1      key length L (1 to 100)
//   11      1      at-start flag as last closed (cleared on opening)
//   12      1      at-end flag, likewise
//   13      4      key count: keys inserted, one per record
//   17      4      not used
//
// Where a new key goes. The tree is an unbalanced binary search tree
// built one key at a time by a descent from the root (less: left, else
// right), so a run of ascending keys grows a chain and a descent would cost
// a step per key. The tree therefore also keeps every node linked into it
// (live and empty alike, since empty nodes still route descents) in a
// balanced ordered set by (key, order of arrival). In a search tree the
// descent for a key k ends at the last linked node p with key <= k when p
// has no right child, and otherwise at the first node s with key > k, which
// then has no left child; the set finds both in logarithmic time. Only a
// tree that is a proper search tree is accepted (Load), so both ways give
// the same node.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit::index {

constexpr std::size_t kHeaderSize = 21;
constexpr std::size_t kNodeFixed = 21;  // node bytes besides the key
constexpr std::size_t kMaxKeyLength = 100;

// Header offsets.
constexpr std::size_t kHdrSignature = 0;
constexpr std::size_t kHdrLowestRec = 2;
constexpr std::size_t kHdrHighestRec = 6;
constexpr std::size_t kHdrKeyLength = 10;
constexpr std::size_t kHdrAtStart = 11;
constexpr std::size_t kHdrAtEnd = 12;
constexpr std::size_t kHdrKeyCount = 13;
constexpr std::uint16_t kSignature = 0x5431;

// Node offsets.
constexpr std::size_t kNodeRec = 0;
constexpr std::size_t kNodeOwn = 4;
constexpr std::size_t kNodeRight = 8;
constexpr std::size_t kNodeLeft = 12;
constexpr std::size_t kNodeParent = 16;
constexpr std::size_t kNodeKeyLen = 20;
constexpr std::size_t kNodeKey = 21;

// The position past the last key of order 1.
constexpr std::int32_t kEndNode = -1;

// Little-endian 32-bit fields.
inline std::int32_t GetI32(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(v);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

// Node numbers in an order given by a comparator, kept in blocks of at
// most 2 * kBlock entries (none empty). A position is a block and an entry
// in it; end() is one block past the last.
class OrderedNodes {
 public:
  static constexpr std::size_t kBlock = 512;
  using Block = std::vector<std::int32_t>;
  struct Pos {
    std::size_t block = 0;
    std::size_t at = 0;
    bool operator==(const Pos&) const = default;
  };

  // Takes nodes already in order.
  void Assign(const std::vector<std::int32_t>& in_order);
  void Clear() { blocks_.clear(); }
  bool Empty() const { return blocks_.empty(); }
  const std::vector<Block>& Blocks() const { return blocks_; }

  Pos Begin() const { return {0, 0}; }
  Pos End() const { return {blocks_.size(), 0}; }
  std::int32_t At(Pos p) const { return blocks_[p.block][p.at]; }
  Pos Next(Pos p) const {
    return ++p.at < blocks_[p.block].size() ? p : Pos{p.block + 1, 0};
  }
  Pos Prior(Pos p) const {
    if (p.at > 0) return {p.block, p.at - 1};
    return {p.block - 1, blocks_[p.block - 1].size() - 1};
  }

  // The first entry e with !comp(e, probe), and the first with comp(probe, e).
  template <class Probe, class Comp>
  Pos LowerBound(const Probe& probe, Comp comp) const {
    const auto b = std::partition_point(blocks_.begin(), blocks_.end(),
                                        [&](const Block& x) { return comp(x.back(), probe); });
    if (b == blocks_.end()) return End();
    const auto e = std::lower_bound(b->begin(), b->end(), probe, comp);
    return {std::size_t(b - blocks_.begin()), std::size_t(e - b->begin())};
  }
  template <class Probe, class Comp>
  Pos UpperBound(const Probe& probe, Comp comp) const {
    const auto b = std::partition_point(blocks_.begin(), blocks_.end(),
                                        [&](const Block& x) { return !comp(probe, x.back()); });
    if (b == blocks_.end()) return End();
    const auto e = std::upper_bound(b->begin(), b->end(), probe, comp);
    return {std::size_t(b - blocks_.begin()), std::size_t(e - b->begin())};
  }

  // Puts n in front of the entry at p (at the end for End()).
  void Insert(Pos p, std::int32_t n);
  void Erase(Pos p);

 private:
  std::vector<Block> blocks_;
};

class Tree {
 public:
  explicit Tree(std::size_t key_length);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Takes the bytes of an .IND file (whole records only; a partial last
  // record is not a node). Checks every node reachable from the root:
  // node numbers inside the file, child and parent links that agree, own
  // numbers, length bytes equal to L, no negative record number, keys in
  // search-tree order. Returns an empty text, or what is wrong.
  std::string Load(std::vector<std::uint8_t> file_bytes);
  // A build fills the tree in place. AddZeroNodes appends `nodes` nodes of
  // zero bytes for the builder to write through node() (a failed allocation
  // throws std::bad_alloc and leaves the nodes there were); Adopt then takes
  // the nodes as they stand, whose linked nodes in key order are
  // `in_order`, without checking them.
  void AddZeroNodes(std::size_t nodes);
  void Adopt(const std::vector<std::int32_t>& in_order);
  // Hands the file's bytes, every node in file order, to write(data, size)
  // in runs of whole nodes; the first nonzero result of write ends the walk
  // and is returned, else 0.
  template <class Write>
  int WriteRuns(Write write) const {
    for (const Chunk& c : chunks_) {
      if (const int err = write(c.bytes.data(), c.bytes.size()); err != 0) return err;
    }
    return 0;
  }

  std::size_t key_length() const { return L_; }
  std::size_t node_size() const { return N_; }
  std::int32_t count() const { return count_; }
  const std::uint8_t* node(std::int32_t n) const {
    return chunks_[std::size_t(n) / kChunkNodes].bytes.data() + std::size_t(n) % kChunkNodes * N_;
  }
  std::uint8_t* node(std::int32_t n) {
    return chunks_[std::size_t(n) / kChunkNodes].bytes.data() + std::size_t(n) % kChunkNodes * N_;
  }

  // How many of the `count` nodes from n on lie one after the other in
  // memory (the rest begin a later block).
  std::int32_t RunFrom(std::int32_t n, std::int32_t count) const {
    return std::min<std::int32_t>(count, std::int32_t(kChunkNodes - std::size_t(n) % kChunkNodes));
  }

  std::int32_t Rec(std::int32_t n) const { return GetI32(node(n) + kNodeRec); }
  std::int32_t Right(std::int32_t n) const { return GetI32(node(n) + kNodeRight); }
  std::int32_t Left(std::int32_t n) const { return GetI32(node(n) + kNodeLeft); }
  std::int32_t Parent(std::int32_t n) const { return GetI32(node(n) + kNodeParent); }
  const std::uint8_t* Key(std::int32_t n) const { return node(n) + kNodeKey; }
  std::string KeyText(std::int32_t n) const {
    return std::string(reinterpret_cast<const char*>(Key(n)), L_);
  }

  // The node under which `key` (L bytes) belongs, and whether it goes to
  // its left.
  struct Place {
    std::int32_t parent;
    bool left;
  };
  Place WhereFor(const std::uint8_t* key);
  // Appends a node for key/rec under place.parent; returns its number.
  std::int32_t Link(Place place, const std::uint8_t* key, std::int32_t rec);
  // Takes a leaf out of the tree (its record stays in the file, unreachable).
  // Returns the parent, or 0 when the parent does not link to it.
  std::int32_t Unlink(std::int32_t leaf);
  // Empties a node that stays in the tree for routing.
  void Empty(std::int32_t n) { PutI32(node(n) + kNodeRec, 0); }

  // The record numbers of the live nodes, in key order.
  std::vector<std::int32_t> LiveRecords() const;
  // First and last live node in key order; 0 when every node is empty.
  std::int32_t FirstLive() const;
  std::int32_t LastLive() const;
  // The first live node in key order whose key begins with `k` (at most L
  // bytes); 0 when there is none.
  std::int32_t FindFirstMatch(std::string_view k) const;
  // Next and previous node in key order through parent links, -1 past the
  // ends (empty nodes included). `steps` counts the nodes visited.
  std::int32_t NextNode(std::int32_t x, std::int64_t& steps) const;
  std::int32_t PriorNode(std::int32_t x, std::int64_t& steps) const;

 private:
  // Probes of the ordered set: a key that sorts after every node with an
  // equal key, and a prefix that sorts before every node beginning with it.
  struct Upper {
    const std::uint8_t* key;
  };
  struct Prefix {
    std::string_view k;
  };
  struct Less {
    const Tree* t;
    using is_transparent = void;
    bool operator()(std::int32_t a, std::int32_t b) const;
    bool operator()(std::int32_t a, Upper b) const;
    bool operator()(Upper a, std::int32_t b) const;
    bool operator()(std::int32_t a, Prefix b) const;
    bool operator()(Prefix a, std::int32_t b) const;
  };
  int Compare(const std::uint8_t* a, const std::uint8_t* b) const;

  std::size_t L_;
  std::size_t N_;
  // The nodes in chunks of kChunkNodes, each allocated whole when it is
  // started, so that a new node never moves the others (a key added to an
  // order of millions costs the same as one added to a small one).
  static constexpr std::size_t kChunkNodes = 4096;
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> arrival;  // per node: order in the set among equal keys
  };
  // Takes the whole nodes of a file's bytes into chunks.
  void TakeBytes(const std::vector<std::uint8_t>& file_bytes);
  // The last chunk, a new one when the nodes fill the chunks there are.
  Chunk& ChunkWithRoom();
  // Room for one more node at the end.
  std::uint8_t* AddNode();
  std::uint32_t Arrival(std::int32_t n) const {
    return chunks_[std::size_t(n) / kChunkNodes].arrival[std::size_t(n) % kChunkNodes];
  }
  void SetArrival(std::int32_t n, std::uint32_t a) {
    chunks_[std::size_t(n) / kChunkNodes].arrival[std::size_t(n) % kChunkNodes] = a;
  }

  std::vector<Chunk> chunks_;
  std::int32_t count_ = 0;
  std::uint32_t next_arrival_ = 0;
  OrderedNodes linked_;  // by Less
};

}  // namespace toolkit::index
