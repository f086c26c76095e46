// Start-up, error reporting, opening and closing of orders.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>
#include <string>

#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/runtime.h"
#include "toolkit/index/engine_internal.h"
#include "toolkit/index/index.h"

namespace toolkit::index {

// Keeps the table of open index orders, ten areas of numbered slots, and takes an order from file
// name to usable position and back. SetIndex closes the old order in a slot, OpenIndexFile opens
// and locks the file, loads and checks its tree and places the order on its first key, and
// CheckKeyCount then compares keys with records. Failures go through Fail, which records them in
// the shared state. StartIndexEngine must run first: it resets the state and fills the hooks
// through which the table side calls in.
IndexFlags flags;

namespace internal {

State state;

int Area() {
  const int n = toolkit::shared.CurrentArea;
  return n >= 1 && n <= kAreas ? n : 1;
}

Order* OrderOf(int n) {
  if (n < 1 || n > kOrders) return nullptr;
  // Areas and orders count from 1 but the arrays from 0, so order 2 of area 3 is areas[2][1]. The
  // slot keeps ownership; the pointer is good only until that order is closed.
  return state.areas[std::size_t(Area() - 1)][std::size_t(n - 1)].get();
}

// Number and text are stored before the hook runs, so ReportError finds them in place. Without
// HaltOnError, or with no hook set, the error is only recorded and the caller goes on with false.
bool Fail(int number, std::string_view message) {
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(number);
  toolkit::SetErrorText(message);
  if (toolkit::shared.HaltOnError && toolkit::shared.TableServices.ReportError != nullptr) {
    toolkit::shared.TableServices.ReportError();
  }
  return false;
}

bool WrongKeyLength(std::string_view intro, std::size_t expected, std::string_view key) {
  char len[8];
  // Right-aligned to three places: a length of 8 gives two blanks and the digit.
  std::snprintf(len, sizeof len, "%3zu", expected);
  std::string m(intro);
  m += "\r\nExpected Length=";
  m += len;
  m += "\r\nKey=[";
  m += key;
  m += "]";
  return Fail(216, m);
}

// Needs o.tree to be set, because L() asks the tree for the key length. On failure `key` still
// holds the text of the wrong length.
bool MakeKey(const Order& o, std::string& key) {
  o.key_maker.Into(key);
  if (key.size() != o.L()) {
    return WrongKeyLength("Incorrect keylength returned by user defined key maker.", o.L(), key);
  }
  return true;
}

std::int32_t RecNo() { return toolkit::shared.TableServices.RecNo(); }
std::int32_t RecCount() { return toolkit::shared.TableServices.RecCount(); }
std::string TableName() { return toolkit::shared.TableServices.TableName(); }
bool RecordVisible() { return toolkit::shared.TableServices.RecordVisible(); }

// The service's outcome is judged by the shared ErrorNumber after the call, so this must be read
// before anything else sets it.
bool RawGoRecord(std::int32_t n) {
  toolkit::shared.TableServices.RawGoRecord(n);
  return toolkit::shared.ErrorNumber == 0;
}

bool WriteNodes(Order& o, std::int32_t first, std::int32_t count) {
  const std::size_t N = o.tree->node_size();
  // Node i starts at i times the node size: with 20-byte nodes, node 5 is at byte 100. Both
  // factors are widened first so that the product is not limited to 32 bits.
  int err = o.file.Seek(std::int64_t(first) * std::int64_t(N));
  if (err != 0) return Fail(err, "Error reading index file: " + o.name);
  // Nodes on both sides of a block's end are written block by block.
  while (count > 0) {
    // The nodes follow one another in the file even where memory changes block, so the one seek
    // above serves all the writes. A count of 5 with 2 nodes left in the block is written as 2 and
    // then from the next block.
    const std::int32_t here = o.tree->RunFrom(first, count);
    err = o.file.Write(o.tree->node(first), std::size_t(here) * N);
    if (err != 0) return Fail(err, "Error writing index file: " + o.name);
    first += here;
    count -= here;
  }
  return true;
}

std::string IndexName(std::string_view name) {
  // A name is never cut: the system accepts or refuses it whole.
  std::string n(name);
  // "CUST" and "CUST  " both become "CUST.IND". A dot anywhere in the name leaves it as given,
  // trailing blanks included.
  if (n.find('.') == std::string::npos) n = toolkit::RTrim(n) + ".IND";
  return n;
}

// Asks the files themselves instead of comparing names. An order being opened must not be in its
// slot yet, or it would find itself.
bool OpenElsewhere(const platform::File& f) {
  for (const auto& area : state.areas) {
    for (const auto& o : area) {
      if (o != nullptr && o->file.SameFile(f)) return true;
    }
  }
  return false;
}

void CloseIndexOrder(int area, int order) {
  std::unique_ptr<Order>& slot = state.areas[std::size_t(area - 1)][std::size_t(order - 1)];
  if (slot == nullptr) return;
  // The slot is emptied before any input or output, so the order counts as closed even if writing
  // its header fails, and a ReportError hook already sees it gone.
  std::unique_ptr<Order> o = std::move(slot);
  o->header[kHdrAtStart] = o->at_start ? 1 : 0;
  o->header[kHdrAtEnd] = o->at_end ? 1 : 0;
  int err = 0;
  if (o->for_change) {
    err = o->file.Seek(0);
    if (err == 0) err = o->file.Write(o->header.data(), kHeaderSize);
  }
  // The file is closed whatever the header write gave. A write error is reported first and hides a
  // close error; a close error alone goes to RuntimeError instead of Fail.
  const int close_err = o->file.Close();
  if (err != 0) {
    Fail(err, "Error writing index file: " + o->name);
    return;
  }
  if (close_err != 0) platform::RuntimeError(close_err, "closing index", o->name);
}

bool WriteHeader(Order& o) {
  // An order open only for reading has nothing to write, and that counts as success.
  if (!o.for_change) return true;
  int err = o.file.Seek(0);
  if (err == 0) err = o.file.Write(o.header.data(), kHeaderSize);
  if (err != 0) return Fail(err, "Error writing index file: " + o.name);
  return true;
}

namespace {

// The header's lowest and highest record and key count, taken from the
// tree itself: a header left behind by a program that was killed between
// a change and its closing must not cut the order short. An index whose
// live keys name a record the table does not have, or one record twice,
// does not belong to this table as it is now and is refused.
bool TakeHeaderFromTree(Order& o) {
  std::vector<std::int32_t> recs;
  try {
    recs = o.tree->LiveRecords();
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to open index: " + o.name);
  }
  const std::int32_t count = RecCount();
  const auto refuse = [&](const std::string& why) {
    return Fail(222, "Index " + o.name + " does not match " + TableName() + " (" + why +
                         "). Rebuild it: tabidx build " + TableName() + " " + o.name + " FIELD...");
  };
  for (std::int32_t r : recs) {
    if (r > count) {
      return refuse("it names record " + std::to_string(r) + " of " + std::to_string(count));
    }
  }
  // The ends are taken while the records are still in key order, so this must stay before the
  // sort. Records 7, 2, 9 give lowest 7, highest 9 and count 3; an empty tree gives 0 for all
  // three.
  o.SetLowestRec(recs.empty() ? 0 : recs.front());
  o.SetHighestRec(recs.empty() ? 0 : recs.back());
  o.SetKeyCount(static_cast<std::int32_t>(recs.size()));
  // Sorting by number brings equal records together: 4, 1, 4 becomes 1, 4, 4, and the neighbouring
  // pair refuses the index.
  std::sort(recs.begin(), recs.end());
  const auto twice = std::adjacent_find(recs.begin(), recs.end());
  if (twice != recs.end()) return refuse("it names record " + std::to_string(*twice) + " twice");
  return true;
}

// Reads the whole file into `bytes`; 0 or the DOS error.
int ReadWhole(platform::File& f, std::vector<std::uint8_t>& bytes) {
  std::int64_t size = 0;
  int err = f.Size(&size);
  if (err != 0) return err;
  bytes.resize(static_cast<std::size_t>(size));
  err = f.Seek(0);
  if (err == 0 && size > 0) err = f.ReadExact(bytes.data(), bytes.size());
  return err;
}

// Reads and checks the order's file into its tree and header copy.
bool ReadTree(Order& o) {
  const std::string& name = o.name;
  std::vector<std::uint8_t> bytes;
  int err = 0;
  try {
    err = ReadWhole(o.file, bytes);
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to open index: " + name);
  }
  // A file too short for the header was read without error, so it gets its error number here,
  // before any header byte is looked at.
  if (err == 0 && bytes.size() < kHeaderSize) err = 100;
  if (err != 0) return Fail(err, "Error reading index file: " + name);
  // The key length decides the node size, so its range is checked before it is used to measure the
  // file.
  const std::size_t L = bytes[kHdrKeyLength];
  if (L < 1 || L > kMaxKeyLength) return Fail(222, "Corrupted index " + name + " (Invalid node size).");
  if (bytes.size() < L + kNodeFixed) return Fail(100, "Error reading index file: " + name);
  // The header is copied out now because the bytes are moved into the tree further down.
  std::copy(bytes.begin(), bytes.begin() + kHeaderSize, o.header.begin());
  // The signature is stored low byte first: bytes 34h 12h would read as 1234h.
  if (std::uint16_t(bytes[0] | bytes[1] << 8) != kSignature) {
    return Fail(223, "Index file version mismatch: " + name);
  }
  // Nodes are numbered with 32-bit signed integers, so the file may not hold more of them than
  // that can count.
  if (bytes.size() / (L + kNodeFixed) > 0x7FFFFFFF) {
    return Fail(222, "Corrupted index " + name + " (too many nodes).");
  }
  try {
    o.tree = std::make_unique<Tree>(L);
    const std::string damage = o.tree->Load(std::move(bytes));
    if (!damage.empty()) return Fail(222, "Corrupted index " + name + " (" + damage + ").");
  } catch (const std::bad_alloc&) {
    return Fail(217, "Insufficient memory to open index: " + name);
  }
  return true;
}

}  // namespace

// The caller must pass n within 1 to kOrders and have closed that slot. Up to the move into the
// slot, a failure drops the new order and leaves the table of orders as it was.
bool OpenIndexFile(KeyMaker key_maker, const std::string& name, int n, std::unique_ptr<Tree> built) {
  if (platform::RefuseNonRegular(name) != 0) {
    return Fail(5, "Unable to open index: " + name + " (not a regular file)");
  }
  {
    // A trial open for reading, closed again before the real open and its locks.
    platform::File probe;
    const int err = probe.Open(name, platform::OpenMode::kRead);
    if (err != 0) return Fail(err, "Unable to open index: " + name);
    if (probe.Close() != 0) return Fail(6, "Error closing index file: " + name);
  }
  auto o = std::make_unique<Order>();
  o->name = name;
  o->key_maker = key_maker;
  // An index of a table open only for reading is only read.
  const auto read_only = toolkit::shared.TableServices.TableReadOnly;
  // With no TableReadOnly service the table is taken as open for change.
  o->for_change = read_only == nullptr || !read_only();
  int err = o->file.Open(name, o->for_change ? platform::OpenMode::kReadWrite : platform::OpenMode::kRead);
  if (err != 0) return Fail(err, "Error opening index file: " + name);
  if (OpenElsewhere(o->file)) return Fail(220, "Index file already open: " + name);
  // The locks go with the file: an order that is not opened releases them
  // when its file is closed.
  const int fd = o->file.fd();
  // Locks come before the reading, so the nodes are loaded while this program already holds its
  // claim on the file.
  if (platform::LockKitRegion(fd, platform::KitLock::kOpen, false, false) == platform::kDosLockViolation) {
    return Fail(5, "Unable to open index: " + name + " (another program is rebuilding it)");
  }
  if (o->for_change &&
      platform::LockKitRegion(fd, platform::KitLock::kWriter, true, false) == platform::kDosLockViolation) {
    return Fail(5, "Index " + name + " is open for change in another program");
  }
  if (built != nullptr) {
    // Node 0 begins with the header, which is copied before the tree is moved away. A tree handed
    // over this way skips both the loading and the check against the table.
    std::copy(built->node(0), built->node(0) + kHeaderSize, o->header.begin());
    o->tree = std::move(built);
  } else if (!ReadTree(*o) || !TakeHeaderFromTree(*o)) {
    return false;
  }
  o->header[kHdrAtStart] = o->header[kHdrAtEnd] = 0;
  if (OpenElsewhere(o->file)) return Fail(220, "Index file already open: " + name);
  const std::size_t L = o->L();
  Order& ord = *o;
  // `ord` refers to the order itself, which does not move when its pointer does, so it stays
  // valid. From here on a failure returns false but leaves the order in its slot.
  state.areas[std::size_t(Area() - 1)][std::size_t(n - 1)] = std::move(o);

  const Tree& t = *ord.tree;
  // A table without records is treated like an empty tree, whatever keys the index holds.
  const std::int32_t first = RecCount() > 0 ? t.FirstLive() : 0;
  if (first == 0) {
    // The bounds are crossed on purpose: for L of 3, lowest is FF FF FF and highest 00 00 00, so
    // no key sorts above the first or below the second.
    ord.lowest.assign(L, '\xFF');
    ord.highest.assign(L, '\0');
    ord.current = 1;
  } else {
    ord.highest = t.KeyText(t.LastLive());
    ord.lowest = t.KeyText(first);
    ord.current = first;
    // Only order 1 moves the table to its first key's record. This comes before MakeKey because
    // the key maker works from the current record; other orders take the key of the record already
    // stood on.
    if (n == 1 && !RawGoRecord(t.Rec(first))) return false;
  }
  std::string key;
  if (!MakeKey(ord, key)) return false;
  ord.key_store = key;
  ord.key_saved = true;
  return true;
}

}  // namespace internal

using namespace internal;

void SetIndex(KeyMaker key_maker, std::string_view name, int order) {
  if (order < 1 || order > kOrders) {
    Fail(220, "Index Order parameter out of range");
    return;
  }
  // A blank name means close. It is tested before the key maker, so closing works with a null one.
  if (toolkit::RTrim(name).empty()) {
    CloseIndexOrder(Area(), order);
    return;
  }
  if (key_maker == nullptr) {
    Fail(220, "Attempted to SET an index with nil KeyMaker");
    return;
  }
  if (TableName().empty()) {
    Fail(215, "Attempt to open " + std::string(name) + " index file with no DBF file open.");
    return;
  }
  // Closing first lets the same file be set again in this order, since OpenElsewhere would
  // otherwise find it. The checks above leave the old order open; a failed open after this leaves
  // the slot empty.
  CloseIndexOrder(Area(), order);
  if (OpenIndexFile(key_maker, IndexName(name), order)) CheckKeyCount(order);
}

namespace internal {

// Reports only: with 98 keys for 100 records error 222 is set, but the order stays open. A closed
// order is passed over.
void CheckKeyCount(int order) {
  const Order* o = OrderOf(order);
  if (o != nullptr && o->KeyCount() != RecCount()) {
    Fail(222, "Index File Corrupted\r\nRecord count mismatch between " + o->name + " and " +
                  TableName());
  }
}

}  // namespace internal

void CloseAllIndexes(std::uint8_t area) {
  if (area < 1 || area > kAreas) return;
  for (int n = 1; n <= kOrders; ++n) CloseIndexOrder(area, n);
}

std::string IndexFileName(std::uint8_t order) {
  const Order* o = OrderOf(order);
  return o != nullptr ? o->name : std::string();
}

KeyMaker IndexKeyMaker(std::uint8_t order) {
  const Order* o = OrderOf(order);
  return o != nullptr ? o->key_maker : nullptr;
}

// Order 1 alone decides; an area with just order 2 open answers false.
bool HasIndex() { return OrderOf(1) != nullptr; }

void StartIndexEngine() {
  flags = IndexFlags{};
  state.nav_order = 1;
  state.keep_position = false;
  for (auto& area : state.areas) {
    for (auto& o : area) o.reset();
  }
  // Without the table engine the program ends here, before any hook is set.
  if (!toolkit::shared.TableEnginePresent) {
    std::fputs("DBF4 Unit not compiled, or incorrect order in USES statment.  Halting program.\n",
               stdout);
    std::fflush(stdout);
    platform::Halt(0);
  }
  toolkit::IndexHooks& h = toolkit::shared.IndexHooks;
  h.HasIndex = HasIndex;
  h.SyncIndexToRecord = SyncIndexToRecord;
  h.FindNextRec = FindNextRec;
  h.FindPriorRec = FindPriorRec;
  h.FindFirstRec = FindFirstRec;
  h.FindLastRec = FindLastRec;
  h.IndexAtEnd = IndexAtEnd;
  h.IndexAtStart = IndexAtStart;
  h.AddRecordKeys = AddRecordKeys;
  // The hook passes the order by reference, so a lambda adapts it to the function that takes a
  // value.
  h.IndexFileName = [](std::uint8_t& order) { return IndexFileName(order); };
  h.SaveCurrentKeys = SaveCurrentKeys;
  h.UpdateRecordKeys = UpdateRecordKeys;
  h.IndexKeyMaker = [](std::uint8_t& order) { return IndexKeyMaker(order); };
  h.MarkIndexAtStart = MarkIndexAtStart;
  // The area is looked up when the hook is called, not when it is installed.
  h.CloseAllIndexes = [] { CloseAllIndexes(static_cast<std::uint8_t>(Area())); };
  // Set last, once the hooks are filled.
  toolkit::shared.IndexEnginePresent = true;
}

}  // namespace toolkit::index
