// Index_On: a new index over every record, its keys shuffled batch by
// batch through the hash file.
//
// HashSlot, the unit of the in-memory hash table and of the hash file
// (S = L + 5 bytes):
//   Offset  Size  Meaning
//   0       1     key length L; 0 in a slot still empty
//   1       L     key bytes
//   L + 1   4     record number
// The hash file is the batches one after another, each its slots in slot
// order, with no header.
//
// The keys then reach a fresh tree one by one in file order. The tree
// such insertions give is computed in one pass instead of a descent per key
// (on a table already in key order each batch would hang below the last,
// making the descents ever longer): with the keys sorted by (key, arrival),
// the parent of a key is the later-inserted of its two neighbours among the
// keys inserted before it, its predecessor (it becomes the right child) or
// its successor (the left child). Removing the keys from a linked list of
// the sorted order in reverse arrival leaves exactly those neighbours.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/runtime.h"
#include "toolkit/index/engine_internal.h"
#include "toolkit/index/index.h"

namespace toolkit::index {

using namespace internal;

namespace {

constexpr std::size_t kHashTableBytes = 65521;
constexpr char kHashName[] = "HASHTABL.$$$";
constexpr char kNewIndexName[] = "INDEXNEW.$$$";
// Records of a build whose slot numbers are given room before any is read.
constexpr std::size_t kReserveRecords = std::size_t{1} << 20;

__extension__ typedef unsigned __int128 U128;

// Remainders by n (1 and up) without a division: with m = 2^64 / n rounded
// up, the remainder of a 32-bit number a is the high half of the 128-bit
// product (m * a mod 2^64) * n, exactly, for every a.
class Remainder {
 public:
  explicit Remainder(std::uint32_t n) : n_(n), m_(~std::uint64_t{0} / n + 1) {}
  std::uint32_t Of(std::uint32_t a) const {
    return static_cast<std::uint32_t>((U128{m_ * a} * n_) >> 64);
  }

 private:
  std::uint64_t n_;
  std::uint64_t m_;
};

// The generator that picks the slots; restarted with 0 for every build.
// Each draw is (s >> 16) mod n for the batch's slot count n.
struct Generator {
  std::uint32_t s = 0;
  std::uint32_t Draw(const Remainder& n) {
    s = s * 134775813u + 1u;
    return n.Of(s >> 16);
  }
};

std::string DirOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

std::string BaseOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool SameName(std::string a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// True when both names are one existing file.
bool SameExistingFile(const std::string& a, const std::string& b) {
  platform::File fa;
  platform::File fb;
  if (fa.Open(a, platform::OpenMode::kRead) != 0) return false;
  if (fb.Open(b, platform::OpenMode::kRead) != 0) return false;
  return fa.SameFile(fb);
}

void Progress(const char* text) {
  if (flags.ShowIndexProgress) std::fputs(text, stdout);
}
void ProgressCount(std::int64_t n) {
  if (flags.ShowIndexProgress) std::printf("\b\b\b\b\b\b%6lld", static_cast<long long>(n));
}

// A node of the new index on its way to key order: the first eight key
// bytes as one big-endian number (shorter keys padded with zeros), which
// decide most comparisons, and the node's place among the slots (node i + 1).
struct Item {
  std::uint64_t head;
  std::uint32_t i;
};

std::uint64_t Head(const std::uint8_t* k, std::size_t L) {
  std::uint64_t h = 0;
  if (L >= 8) {
    std::memcpy(&h, k, 8);
    if constexpr (std::endian::native == std::endian::little) h = __builtin_bswap64(h);
  } else {
    for (std::size_t j = 0; j < 8; ++j) h = h << 8 | (j < L ? k[j] : 0);
  }
  return h;
}

struct Build {
  KeyMaker key_maker;
  std::string name;       // the index
  std::string hash_name;  // HASHTABL.$$$ beside it
  std::string temp_name;  // the new index until it is complete
  std::size_t L = 0;
  std::size_t S = 0;
  std::string sample;
  // The new index in memory, the tree the order will hold: slot i of the
  // hash file becomes node i + 1, its key and record number copied there as
  // each batch is written.
  std::unique_ptr<Tree> tree;
  std::int32_t count = 0;           // slots written
  std::size_t batch = 1;            // slots a batch
  std::vector<std::uint64_t> free_slots;  // the probing of a batch
  // For each batch whether its records came in key order; the items of
  // such a batch are its slots in record order (so already in key order),
  // those of another batch its slots in slot order. They are taken while
  // the batch is at hand.
  std::vector<bool> batch_ascending;
  std::vector<Item> items;
  std::string key;                  // the key maker's latest key
  bool bad_slot = false;            // a slot whose key is not L long
  std::string bad_key;
};

// Checks a record read of the table during the build.
bool TableReadOk() {
  const int err = toolkit::shared.ErrorNumber;
  if (err == 0) return true;
  return Fail(err, "Error reading " + TableName() + ". (Index_On)");
}

// One batch of b slots from the current record on.
bool HashKeys(Build& b, Generator& gen, std::vector<std::uint8_t>& table, std::uint32_t n) {
  const std::size_t S = b.S;
  // Every slot a key goes to is written whole below; only the slots left
  // empty at the end of the table are cleared afterwards.
  // A taken slot sends its probe on to the first free slot after it,
  // wrapping round the batch (linear probing). The free slots are the set
  // bits of free_slots, slot x at bit x % 64 of word x / 64, so that a probe
  // passes 64 taken slots a step, and a nearly full batch is probed in few
  // steps. first_free gives the first free slot from x on, n when there is
  // none before the batch's end (the wrap to slot 0).
  std::vector<std::uint64_t>& free_slots = b.free_slots;
  const std::size_t words = (std::size_t(n) + 63) / 64;
  free_slots.assign(words, ~std::uint64_t{0});
  if (n % 64 != 0) free_slots.back() = (std::uint64_t{1} << (n % 64)) - 1;
  auto first_free = [&](std::uint32_t x) -> std::uint32_t {
    std::size_t w = x / 64;
    std::uint64_t bits = free_slots[w] & (~std::uint64_t{0} << (x % 64));
    while (bits == 0) {
      if (++w == words) return n;
      bits = free_slots[w];
    }
    return static_cast<std::uint32_t>(w * 64 + std::size_t(std::countr_zero(bits)));
  };
  auto is_free = [&](std::uint32_t x) { return (free_slots[x / 64] >> (x % 64) & 1) != 0; };
  const Remainder slots(n);
  std::int32_t r = RecNo();
  std::string& k = b.key;
  b.key_maker.Into(k);
  const std::size_t E = k.size();
  const std::size_t kept = std::min(E, S - 5);
  const auto& ts = toolkit::shared.TableServices;
  const std::size_t from = b.items.size();
  bool ascending = true;
  const std::uint8_t* prev = nullptr;  // the key bytes of the record before, in its slot
  std::uint64_t prev_head = 0;
  for (std::uint32_t i = 1; i <= n; ++i) {
    ProgressCount(r);
    if (i > 1) b.key_maker.Into(k);
    if (k.size() != E) {
      return WrongKeyLength("Inconsistent length of key encountered during Hashing.", E, k);
    }
    std::uint32_t slot = first_free(gen.Draw(slots));
    if (slot == n) slot = first_free(0);
    if (slot == n) return Fail(254, "Hash Table Overflow.");
    free_slots[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
    const std::size_t p = std::size_t(slot) * S;
    if (p + S > table.size()) return Fail(254, "Hash Table Overflow.");
    // A batch whose keys are all of another length than the first record's
    // keeps that length in its slots' length byte (the build refuses them
    // once the file is written) and only as many key bytes as a slot holds.
    std::uint8_t* const at = &table[p];
    at[0] = static_cast<std::uint8_t>(E);
    std::memcpy(at + 1, k.data(), kept);
    if (kept < S - 5) std::memset(at + 1 + kept, 0, S - 5 - kept);
    PutI32(at + S - 4, r);
    // Keys in order compare as their slots' bytes do (the whole key, when it
    // is of the index's length; any other length fails the build): by their
    // heads, and past them when the heads are equal.
    const std::uint64_t head = Head(at + 1, S - 5);
    if (ascending && prev != nullptr &&
        (head < prev_head ||
         (head == prev_head && kept > 8 && std::memcmp(at + 9, prev + 8, kept - 8) < 0))) {
      ascending = false;
    }
    prev = at + 1;
    prev_head = head;
    b.items.push_back({head, std::uint32_t(b.count) + slot});
    ts.RawNextRecord();
    if (toolkit::shared.ErrorNumber != 0 && !TableReadOk()) return false;
    ++r;
    if (ts.TableAtEnd()) break;
  }
  for (std::uint32_t x = 0; x < n; ++x) {
    if (is_free(x)) std::memset(&table[std::size_t(x) * S], 0, S);
  }
  // A batch cut short by the table's end has empty slots, which fail the
  // build once the file is written; its items are its slots all the same.
  if (b.items.size() - from != n) ascending = false;
  b.batch_ascending.push_back(ascending);
  if (!ascending) {
    // In slot order, every slot of the batch once.
    b.items.resize(from);
    for (std::uint32_t x = 0; x < n; ++x) {
      b.items.push_back({Head(&table[std::size_t(x) * S + 1], S - 5), std::uint32_t(b.count) + x});
    }
  }
  return true;
}

bool BuildHashFile(Build& b) {
  Generator gen;
  try {
    b.tree = std::make_unique<Tree>(b.L);
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to create index. (Index_On)");
  }
  platform::File f;
  int err = f.Create(b.hash_name);
  if (err != 0) return Fail(err, "Error opening hash file.");
  const std::int32_t count = RecCount();
  if (count == 0) return f.Close() == 0 || Fail(101, "Error closing hash file.");
  const auto& ts = toolkit::shared.TableServices;
  ts.RawFirstRecord();
  if (!TableReadOk()) return false;
  Progress("\rKeys Generated:       ");
  const std::string first = b.key_maker();
  const std::size_t S = first.size() + 5;
  std::vector<std::uint8_t> table;
  try {
    table.assign(kHashTableBytes, 0);
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient Memory for Hash Table");
  }
  // The record count comes from the table's header, which may claim more
  // records than its file holds: room is made ahead for at most
  // kReserveRecords of them, and the nodes grow batch by batch, so that a
  // build stopped by a missing record has used memory only for the records
  // read.
  const std::size_t ahead = std::min<std::size_t>(std::size_t(count), kReserveRecords);
  try {
    b.items.reserve(ahead);
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to create index. (Index_On)");
  }
  const std::uint32_t limit =
      static_cast<std::uint32_t>(std::min<std::int64_t>(kHashTableBytes / S, count - RecNo() + 1));
  if (limit == 0) return Fail(217, "Insufficient Memory for Hash Table");
  b.batch = limit;
  do {
    const std::uint32_t n = static_cast<std::uint32_t>(
        std::min<std::int64_t>(std::int64_t{count} - RecNo() + 1, limit));
    try {
      if (!HashKeys(b, gen, table, n)) return false;
      b.tree->AddZeroNodes(std::size_t(b.count) + n + 1 - std::size_t(b.tree->count()));
    } catch (const std::bad_alloc&) {
      return Fail(217, "Insufficient memory to create index. (Index_On)");
    }
    err = f.Write(table.data(), std::size_t(n) * S);
    if (err != 0) return Fail(err, "Error writing Hash table.");
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint8_t* slot = &table[j * S];
      if (slot[0] != b.L) {
        // Found again when the slots reach the tree, after the file is whole.
        if (!b.bad_slot) {
          b.bad_slot = true;
          b.bad_key.assign(reinterpret_cast<const char*>(slot + 1), std::min<std::size_t>(slot[0], b.L));
        }
        continue;
      }
      std::uint8_t* node = b.tree->node(b.count + 1 + std::int32_t(j));
      PutI32(node + kNodeRec, GetI32(slot + 1 + b.L));
      PutI32(node + kNodeOwn, b.count + 1 + std::int32_t(j));
      node[kNodeKeyLen] = slot[0];
      std::memcpy(node + kNodeKey, slot + 1, b.L);
    }
    b.count += std::int32_t(n);
  } while (!ts.TableAtEnd());
  err = f.Close();
  if (err != 0) platform::RuntimeError(err, "closing hash file", b.hash_name);
  return true;
}

// Links nodes 1 to count (in arrival order, each with its key and record
// number) into the tree their insertion one by one gives, and sets the
// header's lowest and highest record. Returns the nodes in key order.
std::vector<std::int32_t> LinkTree(Build& b, std::size_t count, Tree& tree) {
  const std::size_t L = b.L;
  const std::size_t batch = b.batch;
  auto key = [&](std::size_t i) { return tree.node(std::int32_t(i + 1)) + kNodeKey; };
  // Sort by key, then arrival.
  std::vector<Item>& items = b.items;
  auto less = [&](const Item& x, const Item& y) {
    if (x.head != y.head) return x.head < y.head;
    if (L > 8) {
      const int c = std::memcmp(key(x.i) + 8, key(y.i) + 8, L - 8);
      if (c != 0) return c < 0;
    }
    return x.i < y.i;
  };
  // Batch by batch first. A batch whose records came in key order is in
  // key order taken record by record (equal keys then by arrival); on a
  // table in key order the batches also follow each other in order, and
  // nothing is sorted at all.
  bool batches_in_order = true;
  for (std::size_t from = 0, n = 0; from < count; from += batch, ++n) {
    const std::size_t to = std::min(count, from + batch);
    const auto first = items.begin() + std::ptrdiff_t(from);
    if (n < b.batch_ascending.size() && b.batch_ascending[n]) {
      for (std::size_t run = from, j = from + 1; j <= to; ++j) {
        if (j < to && items[j].head == items[run].head &&
            (L <= 8 || std::memcmp(key(items[j].i) + 8, key(items[run].i) + 8, L - 8) == 0)) {
          continue;
        }
        if (j - run > 1) {
          std::sort(items.begin() + std::ptrdiff_t(run), items.begin() + std::ptrdiff_t(j),
                    [](const Item& x, const Item& y) { return x.i < y.i; });
        }
        run = j;
      }
    } else {
      std::sort(first, items.begin() + std::ptrdiff_t(to), less);
    }
    if (from > 0 && less(*first, *(first - 1))) batches_in_order = false;
  }
  if (!batches_in_order) std::sort(items.begin(), items.end(), less);
  // The neighbours in key order of each key, by arrival: removing the keys
  // from the last to arrive leaves each key's neighbours among those before
  // it. The later of the two to arrive is its parent.
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Links {
    std::uint32_t prev;
    std::uint32_t next;
  };
  std::vector<Links> links(count);
  for (std::size_t p = 0; p < count; ++p) {
    links[items[p].i] = {p == 0 ? kNone : items[p - 1].i, p + 1 == count ? kNone : items[p + 1].i};
  }
  auto node = [&](std::size_t n) { return tree.node(std::int32_t(n)); };
  for (std::size_t i = count; i-- > 1;) {
    const std::uint32_t a = links[i].prev;
    const std::uint32_t c = links[i].next;
    const bool under_pred = c == kNone || (a != kNone && a > c);
    const std::uint32_t parent = (under_pred ? a : c) + 1;
    PutI32(node(parent) + (under_pred ? kNodeRight : kNodeLeft), static_cast<std::int32_t>(i + 1));
    PutI32(node(i + 1) + kNodeParent, static_cast<std::int32_t>(parent));
    if (a != kNone) links[a].next = c;
    if (c != kNone) links[c].prev = a;
  }
  if (count > 0) {
    PutI32(node(0) + kHdrLowestRec, GetI32(node(items.front().i + 1) + kNodeRec));
    PutI32(node(0) + kHdrHighestRec, GetI32(node(items.back().i + 1) + kNodeRec));
  }
  std::vector<std::int32_t> in_order(std::max<std::size_t>(count, 1), 1);
  for (std::size_t p = 0; p < count; ++p) in_order[p] = static_cast<std::int32_t>(items[p].i + 1);
  return in_order;
}

// Links the new index's nodes and writes it under its temporary name;
// `tree` receives its nodes.
bool WriteIndex(Build& b, std::unique_ptr<Tree>& tree) {
  const std::size_t L = b.L;
  {
    // The slots are those written; opening the file again checks that it
    // is still there to be erased.
    platform::File h;
    const int err = h.Open(b.hash_name, platform::OpenMode::kRead);
    if (err != 0) return Fail(err, "Failure to open index hash table (Index_On)");
    if (h.Close() != 0) return Fail(6, "Error closing hash file.");
  }
  if (b.bad_slot) {
    return WrongKeyLength("Incorrect keylength returned by user defined key maker.", L, b.bad_key);
  }
  const std::size_t count = std::size_t(b.count);
  Tree& t = *b.tree;
  try {
    // An empty table: the header and the root.
    t.AddZeroNodes(std::max<std::size_t>(count, 1) + 1 - std::size_t(t.count()));
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to create index. (Index_On)");
  }
  std::uint8_t* const header = t.node(0);
  header[kHdrSignature] = static_cast<std::uint8_t>(kSignature & 0xFF);
  header[kHdrSignature + 1] = static_cast<std::uint8_t>(kSignature >> 8);
  header[kHdrKeyLength] = static_cast<std::uint8_t>(L);
  PutI32(header + kHdrKeyCount, static_cast<std::int32_t>(count));
  if (count == 0) {
    // The root of an empty table's index: an empty node with the sample key.
    std::uint8_t* root = t.node(1);
    PutI32(root + kNodeOwn, 1);
    root[kNodeKeyLen] = static_cast<std::uint8_t>(L);
    std::memcpy(root + kNodeKey, b.sample.data(), L);
  }
  Progress("\r                         \rKeys Indexed:        ");
  std::vector<std::int32_t> in_order;
  try {
    in_order = LinkTree(b, count, t);
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to create index. (Index_On)");
  }
  if (flags.ShowIndexProgress) {
    for (std::size_t i = 2; i <= count; ++i) ProgressCount(static_cast<std::int64_t>(i));
  }
  platform::File out;
  int err = out.Create(b.temp_name);
  if (err != 0) return Fail(err, "Error creating index file: " + b.name);
  err = t.WriteRuns([&out](const std::uint8_t* data, std::size_t size) { return out.Write(data, size); });
  if (err != 0) {
    out.Close();
    platform::DeleteFile(b.temp_name);
    return Fail(err, "Error writing index file: " + b.name);
  }
  err = out.Close();
  if (err != 0) {
    platform::DeleteFile(b.temp_name);
    return Fail(err, "Error writing index file: " + b.name);
  }
  err = platform::DeleteFile(b.hash_name);
  if (err != 0) {
    platform::DeleteFile(b.temp_name);
    return Fail(err, "Error erasing hash file.");
  }
  err = platform::RenameFile(b.temp_name, b.name);
  if (err != 0) {
    platform::DeleteFile(b.temp_name);
    return Fail(err, "Error creating index file: " + b.name);
  }
  try {
    t.Adopt(in_order);
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to open index: " + b.name);
  }
  tree = std::move(b.tree);
  return true;
}

}  // namespace

void Index_On(KeyMaker key_maker, std::string_view name) {
  if (toolkit::RTrim(name).empty()) {
    Fail(220, "Index filename not specified. (Index_On)");
    return;
  }
  Build b;
  b.key_maker = key_maker;
  b.name = IndexName(name);
  if (TableName().empty()) {
    Fail(215, "Database not open attempting to index to " + b.name + ". (Index_On)");
    return;
  }
  if (key_maker == nullptr) {
    Fail(220, "Attempted to SET an index with nil KeyMaker");
    return;
  }
  if (platform::RefuseNonRegular(b.name) != 0) {
    Fail(5, "Unable to open index: " + b.name + " (not a regular file)");
    return;
  }
  b.hash_name = DirOf(b.name) + kHashName;
  // The new index takes the old one's place by a rename, beside the file
  // it replaces: an index reached through a link is rebuilt where it lives.
  b.temp_name = DirOf(platform::LinkTarget(b.name)) + kNewIndexName;
  const std::string base = BaseOf(b.name);
  if (SameName(base, kHashName) || SameName(base, kNewIndexName)) {
    Fail(220, "Index file name is the build's work file: " + b.name + ". (Index_On)");
    return;
  }
  if (SameExistingFile(b.name, TableName())) {
    Fail(220, "Index file name is the table: " + b.name + ". (Index_On)");
    return;
  }
  b.sample = key_maker();
  b.L = b.sample.size();
  b.S = b.L + 5;
  if (b.L < 1 || b.L > kMaxKeyLength) {
    WrongKeyLength("Key length must be 1 to 100. (Index_On)", kMaxKeyLength, b.sample);
    return;
  }
  CloseAllIndexes(static_cast<std::uint8_t>(Area()));
  // The old index, held with its open lock exclusive until the new one has
  // taken its name: an index another program has open is not replaced
  // under it, and none opens it meanwhile.
  platform::File existing;
  if (existing.Open(b.name, platform::OpenMode::kRead) == 0) {
    if (OpenElsewhere(existing)) {
      Fail(220, "Index file already open: " + b.name);
      return;
    }
    // An exclusive lock needs a handle open for writing; a file that
    // cannot be written is replaced by the rename all the same.
    platform::File writable;
    if (writable.Open(b.name, platform::OpenMode::kReadWrite) == 0) existing = std::move(writable);
    if (platform::LockKitRegion(existing.fd(), platform::KitLock::kOpen, true, false) ==
        platform::kDosLockViolation) {
      Fail(5, "Another program has " + b.name + " open: not rebuilt. (Index_On)");
      return;
    }
  }
  // Builds in one directory share its work files' names: the first holds
  // the hash file's open lock until it is done, and a second is refused
  // before it empties or removes a work file of the first.
  platform::File work_lock;
  if (work_lock.OpenOrCreate(b.hash_name) == 0 &&
      platform::LockKitRegion(work_lock.fd(), platform::KitLock::kOpen, true, false) ==
          platform::kDosLockViolation) {
    Fail(5, "Another program is building an index beside " + b.name + ": not built. (Index_On)");
    return;
  }
  // A build that fails leaves no work file behind.
  const auto drop_work_files = [&b] {
    for (const std::string& work : {b.hash_name, b.temp_name}) {
      if (platform::FileExists(work)) platform::DeleteFile(work);
    }
  };
  if (!BuildHashFile(b)) {
    drop_work_files();
    return;
  }
  std::unique_ptr<Tree> tree;
  if (!WriteIndex(b, tree)) {
    drop_work_files();
    return;
  }
  existing.Close();
  // Opened as order 1 from the nodes in memory, as SetIndex would open it.
  if (!OpenIndexFile(key_maker, b.name, 1, std::move(tree))) return;
  CheckKeyCount(1);
  Order* o = OrderOf(1);
  if (o == nullptr || toolkit::shared.ErrorNumber != 0) return;
  // An empty table has no record to step to (and its order never comes to
  // an end flag): the table stays where it is.
  while (RecCount() > 0 && !RecordVisible() && !o->at_end) {
    const std::int32_t r = FindNextRec();
    if (r > 0 && !RawGoRecord(r)) return;
  }
  SaveCurrentKeys();
}

}  // namespace toolkit::index
