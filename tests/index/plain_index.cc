/*
 * Keeps an index as one byte string of equal-sized slots: a header in slot 0, then the nodes of an
 * unbalanced binary tree rooted at node 1. Build scatters the keys through hash batches and
 * inserts them in slot order. Append and Replace add nodes at the end, then update the header's
 * lowest and highest records together with the cached bound keys.
 */
#include "tests/index/plain_index.h"

#include <algorithm>

namespace index_test {

namespace {

// Offsets within a node, which continues with a length byte at 20 and the key at 21. A link of 0
// means none, since slot 0 is the header.
constexpr std::size_t kRec = 0, kOwn = 4, kRight = 8, kLeft = 12, kParent = 16;
constexpr std::size_t kLowestRec = 2, kHighestRec = 6, kKeyCount = 13;

std::int32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  // Low byte first: 02 01 00 00 reads as 258. The cast keeps bytes from 0x80 up from
  // sign-extending.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return static_cast<std::int32_t>(v);
}
void Put32(std::string& b, std::size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

std::int32_t PlainIndex::Get(std::int32_t n, std::size_t field) const {
  return Get32(bytes_, n * N_ + field);
}
void PlainIndex::Set(std::int32_t n, std::size_t field, std::int32_t v) {
  Put32(bytes_, n * N_ + field, v);
}

PlainIndex PlainIndex::Build(const std::vector<std::string>& keys, const std::string& sample) {
  PlainIndex x;
  x.L_ = sample.size();
  x.N_ = x.L_ + 21;
  const std::size_t L = x.L_;
  const std::size_t S = L + 5;
  // The hash file: batches of shuffled slots.
  std::string hash;
  std::uint32_t s = 0;
  const std::size_t n = keys.size();
  // With L = 3 a slot takes 8 bytes, so 10000 keys make batches of 8190 and 1810.
  const std::size_t limit = std::min<std::size_t>(65521 / S, n);
  for (std::size_t done = 0; done < n;) {
    const std::size_t b = std::min(n - done, limit);
    std::string table(b * S, '\0');
    for (std::size_t i = 0; i < b; ++i) {
      // The state carries over between batches. Its first value is 1, whose upper half is 0, so
      // record 1 takes slot 0 and becomes the root.
      s = s * 134775813u + 1u;
      std::size_t p = ((s >> 16) % b) * S;
      // A nonzero length byte marks a taken slot; b keys share b slots, so the probe finds a free
      // one.
      while (table[p] != 0) {
        p += S;
        if (p > (b - 1) * S) p = 0;
      }
      table[p] = static_cast<char>(L);
      table.replace(p + 1, L, keys[done]);
      Put32(table, p + 1 + L, static_cast<std::int32_t>(done + 1));
      ++done;
    }
    hash += table;
  }
  // Header and root.
  x.bytes_.assign(2 * x.N_, '\0');
  x.bytes_[0] = 0x31;
  x.bytes_[1] = 0x54;
  x.bytes_[10] = static_cast<char>(L);
  x.Set(1, kOwn, 1);
  x.bytes_[x.N_ + 20] = static_cast<char>(L);
  x.bytes_.replace(x.N_ + 21, L, sample);
  x.lowest_.assign(L, '\xFF');
  x.highest_.assign(L, '\0');
  if (!hash.empty()) {
    x.bytes_.replace(x.N_ + 21, L, hash.substr(1, L));
    x.Set(1, kRec, Get32(hash, 1 + L));
    for (std::size_t i = 1; i < n; ++i) {
      x.Insert(hash.substr(i * S + 1, L), Get32(hash, i * S + 1 + L));
    }
    const std::vector<std::int32_t> order = x.InOrder();
    Put32(x.bytes_, kLowestRec, x.Get(order.front(), kRec));
    Put32(x.bytes_, kHighestRec, x.Get(order.back(), kRec));
    x.lowest_ = x.Key(order.front());
    x.highest_ = x.Key(order.back());
  }
  Put32(x.bytes_, kKeyCount, static_cast<std::int32_t>(n));
  return x;
}

void PlainIndex::Insert(const std::string& key, std::int32_t rec) {
  std::int32_t p = 1;
  for (;;) {
    // Equal keys go right, so duplicates stay in insertion order.
    const std::size_t side = key < Key(p) ? kLeft : kRight;
    if (Get(p, side) == 0) break;
    p = Get(p, side);
  }
  // Taken before the string grows: with L = 3, header and root fill 48 bytes, so the first new
  // node is 2.
  const std::int32_t m = Count();
  Set(p, key < Key(p) ? kLeft : kRight, m);
  bytes_.append(N_, '\0');
  Set(m, kRec, rec);
  Set(m, kOwn, m);
  Set(m, kParent, p);
  bytes_[m * N_ + 20] = static_cast<char>(L_);
  bytes_.replace(m * N_ + 21, L_, key);
}

std::vector<std::int32_t> PlainIndex::InOrder() const {
  std::vector<std::int32_t> out;
  std::vector<std::int32_t> path;
  std::int32_t x = 1;
  while (x != 0 || !path.empty()) {
    while (x != 0) {
      path.push_back(x);
      x = Get(x, kLeft);
    }
    x = path.back();
    path.pop_back();
    out.push_back(x);
    x = Get(x, kRight);
  }
  return out;
}

void PlainIndex::Append(const std::string& key, std::int32_t rec) {
  Insert(key, rec);
  if (key >= highest_) {
    Put32(bytes_, kHighestRec, rec);
    highest_ = key;
  }
  if (key < lowest_) {
    Put32(bytes_, kLowestRec, rec);
    lowest_ = key;
  }
  Put32(bytes_, kKeyCount, Get32(bytes_, kKeyCount) + 1);
}

void PlainIndex::Replace(std::int32_t rec, const std::string& key, std::int32_t record_count) {
  const std::vector<std::int32_t> order = InOrder();
  std::vector<std::int32_t> live;
  for (std::int32_t n : order) {
    if (Get(n, kRec) != 0) live.push_back(n);
  }
  const auto at = std::find_if(live.begin(), live.end(), [&](std::int32_t n) { return Get(n, kRec) == rec; });
  // The record must already have a live node.
  const std::int32_t d = *at;
  if (record_count == 1) {
    Put32(bytes_, kLowestRec, 0);
    Put32(bytes_, kHighestRec, 0);
    lowest_.assign(L_, '\xFF');
    highest_.assign(L_, '\0');
  } else {
    // The bound first moves to the live neighbour. With AAA (record 2) before BBB (record 4),
    // changing record 2 makes 4 the lowest; a new key AAB then takes it back below.
    if (rec == Get32(bytes_, kLowestRec)) {
      const std::int32_t next = at + 1 != live.end() && rec != Get32(bytes_, kHighestRec) ? at[1] : d;
      Put32(bytes_, kLowestRec, Get(next, kRec));
      lowest_ = Key(next);
    }
    if (rec == Get32(bytes_, kHighestRec)) {
      const std::int32_t prior = at != live.begin() && rec != Get32(bytes_, kLowestRec) ? at[-1] : d;
      Put32(bytes_, kHighestRec, Get(prior, kRec));
      highest_ = Key(prior);
    }
  }
  const std::int32_t parent = Get(d, kParent);
  // A leaf is unlinked, though its bytes stay in the string. The root or a node with children
  // keeps its key to steer descents and only loses its record number.
  if (Get(d, kLeft) == 0 && Get(d, kRight) == 0 && parent != 0) {
    Set(parent, Get(parent, kRight) == d ? kRight : kLeft, 0);
  } else {
    Set(d, kRec, 0);
  }
  Insert(key, rec);
  if (key >= highest_) {
    Put32(bytes_, kHighestRec, rec);
    highest_ = key;
  }
  if (key < lowest_) {
    Put32(bytes_, kLowestRec, rec);
    lowest_ = key;
  }
}

std::vector<std::int32_t> PlainIndex::Walk() const {
  std::vector<std::int32_t> out;
  for (std::int32_t n : InOrder()) {
    // Record 0 marks emptied nodes and the root built for an empty table.
    if (Get(n, kRec) != 0) out.push_back(Get(n, kRec));
  }
  return out;
}

std::int32_t PlainIndex::Find(const std::string& prefix) const {
  for (std::int32_t n : InOrder()) {
    if (Get(n, kRec) != 0 && Key(n).compare(0, prefix.size(), prefix) == 0) return Get(n, kRec);
  }
  return 0;
}

}  // namespace index_test
