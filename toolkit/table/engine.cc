// Start-up, work areas, opening, creating, flushing and closing tables.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/dos_error.h"
#include "platform/lock.h"
#include "platform/runtime.h"
#include "toolkit/table/dbf_format.h"
#include "toolkit/table/engine_internal.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"
#include "toolkit/table/visual_view.h"

namespace toolkit::table {

// Opens, creates, flushes and closes DBF tables, and holds the engine state whose work areas are
// picked by shared.CurrentArea. USE closes what the current area holds, has OpenTable open the
// file, parse its header and size the buffers, and marks the area in use only once the record size
// matches the caller's buffer. Closing, flushing and SaveHeader share one header path: take the
// header lock, adopt a higher count from disk, then write through WriteAt, which keeps read-aheads
// equal to the file. Outcomes are left in shared.ErrorNumber, ErrorText and engine.DbOk, and later
// calls reset them, so test them at once. StartTableEngine has to run first.
TableEngine engine;

namespace internal {

// The index hooks, each called only when it is filled. The table engine
// reaches them only after Indexed() has answered true.
bool Indexed() {
  const auto& s = toolkit::shared;
  // The slot is tested before it is called, so an index engine that is present but has not filled
  // HasIndex counts as no index.
  return s.IndexEnginePresent && s.IndexHooks.HasIndex != nullptr && s.IndexHooks.HasIndex();
}
bool IndexPresentAndActive() { return Indexed(); }
bool KeysKept() { return toolkit::shared.IndexEnginePresent; }

namespace {
// An empty slot yields the caller's fallback, so the wrappers below need no null test of their
// own.
template <typename R>
R Call(R (*slot)(), R fallback) {
  return slot != nullptr ? slot() : fallback;
}
void Call(void (*slot)()) {
  if (slot != nullptr) slot();
}
}  // namespace

void CallSync() { Call(toolkit::shared.IndexHooks.SyncIndexToRecord); }
void CallSaveKeys() { Call(toolkit::shared.IndexHooks.SaveCurrentKeys); }
void CallUpdateKeys() { Call(toolkit::shared.IndexHooks.UpdateRecordKeys); }
void CallAddKeys() { Call(toolkit::shared.IndexHooks.AddRecordKeys); }
void CallMarkAtStart() { Call(toolkit::shared.IndexHooks.MarkIndexAtStart); }
void CallCloseAll() { Call(toolkit::shared.IndexHooks.CloseAllIndexes); }
std::int32_t CallFindNext(std::int32_t fallback) {
  return Call(toolkit::shared.IndexHooks.FindNextRec, fallback);
}
std::int32_t CallFindPrior(std::int32_t fallback) {
  return Call(toolkit::shared.IndexHooks.FindPriorRec, fallback);
}
std::int32_t CallFindFirst(std::int32_t fallback) {
  return Call(toolkit::shared.IndexHooks.FindFirstRec, fallback);
}
std::int32_t CallFindLast(std::int32_t fallback) {
  return Call(toolkit::shared.IndexHooks.FindLastRec, fallback);
}
// With the slot empty the answer is true: the index counts as being at its end, which stops a scan
// rather than letting it run on.
bool CallAtEnd() { return Call(toolkit::shared.IndexHooks.IndexAtEnd, true); }
bool CallAtStart() { return Call(toolkit::shared.IndexHooks.IndexAtStart, true); }

// Name and File are left alone: OpenTable and CreateTable set Name before calling this, and
// closing the file is a separate step.
void ReleaseTable(TableFile& t) {
  t.State = TableState::kClosed;
  t.Visual.reset();
  t.ReadOnly = false;
  t.Unwritable = false;
  t.Memo = MemoKind::kNone;
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(t.StoredRecord);
  std::vector<std::uint8_t>().swap(t.RawRecord);
  std::vector<FieldDesc>().swap(t.Fields);
  std::vector<LoadStep>().swap(t.LoadPlan);
  t.LoadPlanBytes = 0;
  // A loaded record may still sit only in the read-ahead, so it is copied out before the
  // assignment below throws those bytes away.
  internal::ReturnLoan(t.Cache);
  t.Cache = ReadAhead{};
}

namespace {

// The bytes of [lo, hi) written at `offset` into the read-ahead, after a
// loaded record lent there is copied out (kept out of UpdateReadAhead,
// which most writes leave at once).
[[gnu::noinline]] void PatchReadAhead(ReadAhead& c, std::int64_t lo, std::int64_t hi, std::int64_t offset,
                                      const std::uint8_t* bytes) {
  internal::ReturnLoan(c);
  c.DropImages();  // the block's images may be of the bytes written over
  // Both pointers are shifted to the overlap. With the read-ahead at 1000 and 30 bytes written at
  // 990, lo is 1000 and hi 1020: 20 bytes go to cache index 0 from source index 10.
  std::memcpy(c.bytes.data() + (lo - c.offset), bytes + (lo - offset), static_cast<std::size_t>(hi - lo));
}

// Copies bytes written at `offset` into a read-ahead that holds that part
// of the file.
void UpdateReadAhead(ReadAhead& c, std::int64_t offset, const std::uint8_t* bytes,
                     std::size_t size) {
  // A background read that overlaps the write may have fetched the old bytes, so its result is
  // dropped, not patched. Ranges that merely touch do not count as overlapping.
  if (c.next.Pending() && offset < c.next.offset() + static_cast<std::int64_t>(c.next.size()) &&
      c.next.offset() < offset + static_cast<std::int64_t>(size)) {
    c.next.Drop();
  }
  if (c.length == 0) return;
  // The part common to the write and the read-ahead; lo at or above hi means they do not meet and
  // nothing is copied.
  const std::int64_t lo = std::max(offset, c.offset);
  const std::int64_t hi =
      std::min(offset + static_cast<std::int64_t>(size), c.offset + static_cast<std::int64_t>(c.length));
  if (lo < hi) PatchReadAhead(c, lo, hi, offset, bytes);
}

}  // namespace

int WriteAt(TableFile& t, std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
  // A table opened for reading is never written, whatever asks for it.
  if (t.ReadOnly) return 5;
  // Keep the read-ahead equal to the file: this table's, and that of any
  // other work area that has the same file open under another name.
  UpdateReadAhead(t.Cache, offset, bytes, size);
  // The read-aheads are patched before the file is written, which is why a failed write has to
  // empty them further down.
  for (WorkArea& other : engine.Areas) {
    TableFile& o = other.Table;
    if (&o != &t && o.Cache.length > 0 && o.File.SameFile(t.File)) {
      UpdateReadAhead(o.Cache, offset, bytes, size);
    }
  }
  int err = t.File.Seek(offset);
  if (err == 0) err = t.File.Write(bytes, size);
  if (err != 0) {
    // The file's bytes there are now unknown.
    t.Cache.length = 0;
    // The table passed in need not belong to a work area, as CREATEDBF takes one from its caller,
    // so it was emptied by itself before this loop.
    for (WorkArea& other : engine.Areas) {
      if (other.Table.File.SameFile(t.File)) other.Table.Cache.length = 0;
    }
  }
  return err;
}

// Nothing is thrown when the lock fails: the caller has to test error before touching the header.
// The descriptor is copied here, so the file must stay open for as long as the lock object lives.
HeaderLock::HeaderLock(TableFile& t) : fd(t.File.fd()) {
  error = platform::LockKitRegion(fd, platform::KitLock::kHeader, true, true);
}

HeaderLock::~HeaderLock() {
  // Unlocks only what the constructor obtained; after a failed lock there is nothing to give back.
  if (error == 0) platform::UnlockKitRegion(fd, platform::KitLock::kHeader);
}

int AdoptCountOnDisk(TableFile& t) {
  std::uint8_t head[dbf::kHeaderUpdateSize] = {};
  std::size_t got = 0;
  int err = t.File.Seek(0);
  if (err == 0) err = t.File.Read(head, sizeof head, &got);
  if (err != 0) return err;
  if (got < sizeof head) return 0;  // a header cut short: ours is what there is
  // The count is stored low byte first: bytes 2C 01 00 00 give 44 + 256 = 300. Working in 64 bits
  // keeps a top byte of 80 hex or more from turning the count negative before the range test.
  const std::int64_t on_disk =
      t.OldLayout ? std::int64_t{head[dbf::kOldRecordCount]} | std::int64_t{head[dbf::kOldRecordCount + 1]} << 8
                  : std::int64_t{head[dbf::kRecordCount]} | std::int64_t{head[dbf::kRecordCount + 1]} << 8 |
                        std::int64_t{head[dbf::kRecordCount + 2]} << 16 |
                        std::int64_t{head[dbf::kRecordCount + 3]} << 24;
  // A lower count on disk is ignored, since this table may have appended records its header does
  // not show yet. A count above kMaxRecordCount is ignored too, so the narrowing cast cannot
  // overflow.
  if (on_disk > t.RecordCount && on_disk <= kMaxRecordCount) {
    t.RecordCount = static_cast<std::int32_t>(on_disk);
    // With 10 records and the position at 11, past the end, a count of 12 from disk makes 11 a
    // real record, so Eof goes off. Position 0, which an empty table has, keeps Eof.
    if (t.CurrentRecord > 0 && t.Eof) t.Eof = false;
  }
  return 0;
}

// State is left unchanged, so after an error the table still counts as dirty and a later call
// writes again; SaveHeader and FlushTable mark it clean.
int WriteHeaderLocked(TableFile& t) {
  if (t.State != TableState::kHeaderDirty && t.State != TableState::kAppended) return 0;
  dbf::StampHeader(t.HeaderCopy.data(), t.OldLayout, t.RecordCount);
  // Just the leading kHeaderUpdateSize bytes are rewritten; the field descriptors behind them stay
  // as they are on disk.
  int err = internal::WriteAt(t, 0, t.HeaderCopy.data(), dbf::kHeaderUpdateSize);
  if (err == 0 && t.State == TableState::kAppended) {
    const std::uint8_t marker = dbf::kEndMarker;
    // The end marker goes right behind the last record: a 97-byte header and 3 records of 20 bytes
    // put it at 97 + 60 = 157. The product is taken in 64 bits because a large table can pass the
    // 32-bit range.
    const std::int64_t at = std::int64_t{t.HeaderLength} +
                            std::int64_t{t.RecordCount} * std::int64_t{t.RecordLength};
    err = internal::WriteAt(t, at, &marker, 1);
  }
  return err;
}

int WriteHeaderIfDirty(TableFile& t) {
  // Tested before locking, so closing or flushing an unchanged table neither waits for the lock
  // nor reads the disk.
  if (t.State != TableState::kHeaderDirty && t.State != TableState::kAppended) return 0;
  HeaderLock lock(t);
  if (lock.error != 0) return lock.error;
  // Has to come after the lock and before the write: otherwise another program could append in
  // between, and the older, lower count would be written over its own.
  if (int err = AdoptCountOnDisk(t); err != 0) return err;
  return WriteHeaderLocked(t);
}

int SaveHeader(TableFile& t) {
  const int err = internal::WriteHeaderIfDirty(t);
  // A failed write keeps the dirty state for another try, and a closed table must not become
  // clean, which would make it look open.
  if (err == 0 && t.State != TableState::kClosed) t.State = TableState::kClean;
  return err;
}

}  // namespace internal

using internal::Fail;
using internal::SetError;

namespace {

// Changes a to z alone, whatever the locale; bytes above 127 pass through unchanged.
std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string Cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

}  // namespace

namespace {

void ExitProc() {
  // The program is ending: a failure to close is shown, but must not halt
  // again from inside the exit chain.
  toolkit::HaltingOff quiet;
  CloseDatabases();
  // CloseDatabases zeroes ErrorNumber at its start, so an error shown here arose while closing and
  // is not left over from the program.
  if (toolkit::shared.ErrorNumber != 0) ShowHaltScreen();
}

}  // namespace

std::uint16_t UserRecordSizeOf(const TableFile& t) {
  // Starts at 1 for the deleted flag. Fields C 10, D 8 and L give 1 + 11 + 11 + 1 = 24. The sum is
  // capped at 65535 so that it cannot wrap round to a small, plausible size.
  std::size_t size = 1;
  for (const FieldDesc& f : t.Fields) size += internal::UserSlotSize(f);
  return static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF));
}

WorkArea& CurrentWorkArea() {
  const int n = toolkit::shared.CurrentArea;
  // CurrentArea counts from 1; a value outside 1 to kWorkAreas falls back to the first area
  // instead of indexing outside the array.
  return engine.Areas[(n >= 1 && n <= kWorkAreas) ? n - 1 : 0];
}

void StartTableEngine() {
  // The exit procedure is registered once, however often the engine is started. The assignment
  // below resets started as well, so it is set again right after.
  if (!engine.started) {
    platform::AddExitProc(ExitProc);
  }
  // Tables left open by an earlier start are closed without a header write.
  engine = TableEngine{};
  engine.started = true;
  toolkit::shared.ErrorNumber = 0;
  toolkit::shared.CurrentArea = 1;
  toolkit::shared.HideDeleted = false;
  TableServices& s = toolkit::shared.TableServices;
  s.RawNextRecord = RawNextRecord;
  s.TableAtEnd = TableAtEnd;
  s.RawFirstRecord = RawFirstRecord;
  s.RecNo = RecNo;
  s.ReportError = ReportError;
  s.RawGoRecord = RawGoRecord;
  s.TableName = TableName;
  s.RecordVisible = RecordVisible;
  s.RecCount = RecCount;
  s.TableReadOnly = TableReadOnly;
  // Set last, when the service slots above are filled.
  toolkit::shared.TableEnginePresent = true;
}

// State stays kClosed until the header is accepted and the buffers are allocated, so a failed open
// leaves nothing that a later close would write to disk.
void OpenTable(TableFile& t) {
  if (t.Name.find('.') == std::string::npos) t.Name += ".DBF";
  internal::ReleaseTable(t);
  // Checked before the open, because opening a pipe or a device can already block or have an
  // effect.
  if (platform::RefuseNonRegular(t.Name) != 0) {
    Fail(5, "Failure to open " + t.Name + ": not a regular file");
    return;
  }
  t.ReadOnly = engine.OpenReadOnly;
  int err = t.File.Open(t.Name, t.ReadOnly ? platform::OpenMode::kRead : platform::OpenMode::kReadWrite);
  // A file the process may read but not write is opened read-only.
  if (err == platform::kDosAccessDenied && !t.ReadOnly && t.File.Open(t.Name, platform::OpenMode::kRead) == 0) {
    err = 0;
    t.ReadOnly = true;
  }
  // Tells a file the process could not open for writing from one the program asked to open
  // read-only: only the first sets it.
  t.Unwritable = t.ReadOnly && !engine.OpenReadOnly;
  if (err != 0) {
    Fail(err, "Failure to open " + t.Name);
    return;
  }
  // Held while the table is open: a PACK in another program waits for
  // nobody and replaces nothing under this one.
  if (platform::LockKitRegion(t.File.fd(), platform::KitLock::kOpen, false, false) ==
      platform::kDosLockViolation) {
    // Only a lock conflict refuses the table; if the lock call fails for another reason, the open
    // goes on.
    t.File.Close();
    Fail(5, "Failure to open " + t.Name + ": another program is packing it");
    return;
  }
  std::vector<std::uint8_t> head(dbf::kMaxHeaderRead, 0);
  std::size_t got = 0;
  err = t.File.Read(head.data(), head.size(), &got);
  if (err != 0) {
    t.File.Close();
    Fail(err, "Error reading " + t.Name);
    return;
  }
  // A header longer than the first read (more than 128 fields) is read on
  // up to the length it claims.
  if (got == head.size()) {
    const std::size_t claimed = dbf::ClaimedHeaderLength(head.data(), got);
    if (claimed > got) {
      head.resize(claimed, 0);
      std::size_t more = 0;
      // Continues where the first read stopped, so there is no seek between them. A header with
      // 200 fields takes 32 + 200 * 32 + 1 = 6433 bytes.
      err = t.File.Read(head.data() + got, claimed - got, &more);
      if (err != 0) {
        t.File.Close();
        Fail(err, "Error reading " + t.Name);
        return;
      }
      got += more;
    }
  }
  dbf::HeaderInfo info = dbf::ParseHeader(head.data(), got, t.Name);
  std::shared_ptr<VisualView> view;
  if (info.error == 0 && info.visual) {
    // The view supplies the field list in place of the parsed one, and its failure lands in
    // info.error, so one test below serves both steps.
    view = std::make_shared<VisualView>();
    info.error = internal::MakeVisualView(info.stored, info.record_length, t.Name, view.get(),
                                          &info.fields, &info.detail);
  }
  if (info.error != 0) {
    t.File.Close();
    Fail(info.error, info.detail);
    return;
  }
  try {
    // The buffer must hold either form of the record, the stored one or the view's, so the longer
    // length counts.
    t.RawRecord.assign(std::max<std::size_t>(info.record_length, view ? view->view_length : 0), ' ');
    t.Fields = std::move(info.fields);
    // The plan is made from Fields and RawRecord, so both have to be set before this call.
    internal::PlanLoad(t);
    if (view) t.StoredRecord.assign(info.record_length, ' ');
  } catch (const std::bad_alloc&) {
    t.File.Close();
    internal::ReleaseTable(t);
    Fail(217, "Not enough memory to open " + t.Name);
    return;
  }
  t.State = TableState::kClean;
  // This copy is what a later header write stamps with the new count and sends back to disk.
  std::copy_n(head.begin(), t.HeaderCopy.size(), t.HeaderCopy.begin());
  t.HasMemo = info.has_memo;
  t.Memo = info.memo;
  t.Visual = std::move(view);
  // A table with a view is read-only whatever mode the file was opened in, and WriteAt then
  // refuses it.
  t.ReadOnly = t.ReadOnly || t.Visual != nullptr;
  t.OldLayout = info.old_layout;
  t.HeaderLength = info.header_length;
  t.RecordLength = info.record_length;
  t.FieldCount = static_cast<std::uint8_t>(t.Fields.size());
  t.RecordCount = info.record_count;
  std::int64_t file_size = 0;
  // A file shorter than its header promises still opens; it is just flagged. A 97-byte header with
  // 5 records of 20 bytes needs 197 bytes, so a file of 180 is short. An unreadable size counts as
  // short too.
  t.ShortFile = t.File.Size(&file_size) != 0 ||
                file_size < std::int64_t{t.HeaderLength} + std::int64_t{t.RecordCount} * std::int64_t{t.RecordLength};
  t.Eof = t.Bof = false;
  if (t.RecordCount > 0) {
    t.CurrentRecord = 1;
  } else {
    // An empty table stands at both ends at once, with no current record.
    t.CurrentRecord = 0;
    t.Eof = t.Bof = true;
  }
  SetError(0);
}

void CloseTable(TableFile& t) {
  toolkit::shared.ErrorNumber = 0;
  if (t.State == TableState::kClosed && !t.File.IsOpen()) {
    internal::ReleaseTable(t);
    engine.DbOk = true;
    return;
  }
  int err = internal::WriteHeaderIfDirty(t);
  // If the header write fails, the file stays open and the buffers stay allocated, so the close
  // can be tried again without losing the pending state.
  if (err == 0) err = t.File.Close();
  if (err == 0) internal::ReleaseTable(t);
  if (err != 0) {
    Fail(err, "(" + t.Name + ")");
    return;
  }
  engine.DbOk = true;
}

// Leaves DbOk alone: FlushTable calls Settle afterwards, which turns the error number into DbOk
// and the halt.
void FlushHandle(TableFile& t) {
  if (!engine.FlushWrites) return;
  if (t.File.Flush() != 0) {
    toolkit::shared.ErrorNumber = 219;
    toolkit::SetErrorText("Unable to open duplicate file handle for buffer flushing");
  }
}

void FlushTable(TableFile& t) {
  toolkit::shared.ErrorNumber = 0;
  // The header goes out before the handle is flushed, so that the flush covers it as well.
  int err = internal::WriteHeaderIfDirty(t);
  if (err != 0) {
    Fail(err, "(" + t.Name + ")");
    return;
  }
  t.State = TableState::kClean;
  FlushHandle(t);
  internal::Settle();
}

void CloseDatabases() {
  toolkit::shared.ErrorNumber = 0;
  engine.DbOk = true;
  int first_error = 0;
  std::string first_text;
  for (int i = 1; i <= kWorkAreas; ++i) {
    // The index hook takes no argument that names an area, so the area is selected before it is
    // called.
    toolkit::shared.CurrentArea = static_cast<std::uint8_t>(i);
    WorkArea& a = engine.Areas[i - 1];
    if (a.InUse) {
      CloseTable(a.Table);
      // CloseTable clears ErrorNumber at each call, so the first failure is copied aside before
      // the next area wipes it.
      if (toolkit::shared.ErrorNumber != 0 && first_error == 0) {
        first_error = toolkit::shared.ErrorNumber;
        first_text = toolkit::shared.ErrorText;
      }
    }
    if (internal::Indexed() || internal::KeysKept()) internal::CallCloseAll();
    a.InUse = false;
  }
  toolkit::shared.CurrentArea = 1;
  // One area that could not be closed must not be hidden by the next.
  if (first_error != 0) {
    toolkit::shared.ErrorNumber = static_cast<std::int16_t>(first_error);
    toolkit::SetErrorText(first_text);
    engine.DbOk = false;
  }
}

std::string TableName() {
  const WorkArea& a = CurrentWorkArea();
  // Name survives ReleaseTable, so InUse, not an empty Name, tells whether the area holds a table.
  return a.InUse ? a.Table.Name : std::string();
}

bool TableReadOnly() {
  const WorkArea& a = CurrentWorkArea();
  return a.InUse && a.Table.ReadOnly;
}

std::uint16_t UserRecordSizeOfTable(std::string_view name) {
  // A local table is used, so no work area is taken up or disturbed. It stays clean, hence closing
  // writes no header. A result of 0 means the open failed, with the error left in shared.
  TableFile header;
  header.Name = std::string(name);
  OpenTable(header);
  if (!engine.DbOk) return 0;
  const std::uint16_t size = UserRecordSizeOf(header);
  CloseTable(header);
  return size;
}

// The area keeps the user_record pointer without owning it: the buffer must hold size bytes and
// stay alive until the area is closed or used again. A null buffer, an empty name or size 0 just
// closes the area.
void USE(std::string_view name, std::uint8_t* user_record, std::uint16_t size) {
  toolkit::shared.ErrorNumber = 0;
  WorkArea& a = CurrentWorkArea();
  if (a.InUse) {
    CloseTable(a.Table);
    if (internal::Indexed() || internal::KeysKept()) internal::CallCloseAll();
  }
  // Cleared before anything below can fail, so a USE that fails leaves the area empty and not half
  // bound to the old buffer.
  a.InUse = false;
  a.UserRecordAddress = nullptr;
  a.UserRecordBytes = 0;
  a.FilterFunc = nullptr;
  a.FilterOn = false;
  if (user_record == nullptr || name.empty() || size == 0) {
    engine.DbOk = toolkit::shared.ErrorNumber == 0;
    return;
  }
  std::string full(name);
  if (full.find('.') == std::string::npos) full = RTrim(full) + ".DBF";
  // The result serves both to open the file and to compare with other areas: "items  " becomes
  // "ITEMS.DBF".
  full = UpperAscii(full);
  for (int i = 0; i < kWorkAreas; ++i) {
    const WorkArea& other = engine.Areas[i];
    // Names alone are compared, so the same file reached by another path gets through; WriteAt
    // matches by file and keeps such areas in step.
    if (&other != &a && other.InUse && UpperAscii(other.Table.Name) == full) {
      Fail(214, "File: " + full + " is already in use. (USE)");
      return;
    }
  }
  a.Table.Name = full;
  OpenTable(a.Table);
  if (!engine.DbOk) return;
  // Record loads fill the whole user record, so a table with larger records would write past the
  // caller's buffer.
  if (UserRecordSizeOf(a.Table) != size) {
    // The table was only read: closing it writes nothing.
    a.Table.File.Close();
    internal::ReleaseTable(a.Table);
    Fail(216, "Database record/buffer size mismatch: " + a.Table.Name + " (USE)");
    return;
  }
  // The area is bound to its buffer before GoTop, which loads the first record of the current area
  // into it.
  a.InUse = true;
  a.UserRecordAddress = user_record;
  a.UserRecordBytes = size;
  if (a.Table.RecordCount > 0) {
    GoTop();
  } else {
    std::memset(user_record, 0, size);
    internal::BlankUserRecord(a);
    a.Table.Bof = a.Table.Eof = true;
  }
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
}

void CREATEDBF(TableFile& t, std::string_view name, std::span<FieldDesc> definitions) {
  // The name is copied because the view may point into t.Name, which CreateTable assigns.
  internal::CreateTable(t, std::string(name), definitions);
}

namespace internal {

// The caller's definitions are changed in place: names cut and upper-cased, letters normalised,
// fixed lengths filled in. On success the table ends up closed and has to be opened before use.
void CreateTable(TableFile& t, const std::string& kept, std::span<FieldDesc> definitions) {
  toolkit::shared.ErrorText.clear();
  toolkit::shared.ErrorNumber = 0;
  if (definitions.size() > kMaxFields) {
    // The header would not fit the 4129 bytes a reader takes in.
    Fail(220, "Too many fields for " + kept + ". (CREATEDBF)");
    return;
  }
  t.FieldCount = static_cast<std::uint8_t>(definitions.size());
  bool has_memo = false;
  // Byte 0 of a record is the deleted flag, so offsets start at 1: fields C 20, D and L lie at 1,
  // 21 and 29, and the record is 30 bytes long.
  std::uint32_t record_length = 1;
  std::vector<FieldDesc> fields;
  try {
    fields.reserve(definitions.size());
  } catch (const std::bad_alloc&) {
    Fail(217, "Not enough memory for field list. (CREATEDBF)");
    return;
  }
  for (FieldDesc& d : definitions) {
    d.Name = UpperAscii(Cut(d.Name, kMaxFieldName));
    if (d.Type >= 'a' && d.Type <= 'z') d.Type = static_cast<char>(d.Type - 'a' + 'A');
    switch (d.Type) {
      case 'L': d.Length = 1; break;
      case 'M': d.Length = 10; has_memo = true; break;
      case 'D': d.Length = 8; break;
      case 'C': case 'N': break;
      case 'F':
        // Float: stored and converted like N, its letter kept in the header.
        d.Type = 'N';
        d.FileType = 'F';
        break;
      default:
        // Reached before the file is created, so an unknown type leaves a file of that name as it
        // was.
        Fail(211, "");
        return;
    }
    // Stands after the switch so that F, which has become N by now, keeps its decimals.
    if (d.Type != 'N') d.Decimals = 0;
    FieldDesc f = d;
    f.Offset = static_cast<std::uint16_t>(record_length);
    record_length += d.Length;
    fields.push_back(std::move(f));
  }
  const std::vector<std::uint8_t> header =
      dbf::BuildHeader(fields, has_memo, static_cast<std::uint16_t>(record_length));
  t.Name = kept;
  internal::ReleaseTable(t);
  t.HasMemo = has_memo;
  t.Memo = has_memo ? MemoKind::kDbase3 : MemoKind::kNone;
  t.OldLayout = false;
  // The built header carries one byte more, which does not belong to the header length. With no
  // records, the end marker written at closing lands on exactly that byte.
  t.HeaderLength = static_cast<std::uint16_t>(header.size() - 1);
  t.RecordLength = static_cast<std::uint16_t>(record_length);
  int err = t.File.Create(t.Name);
  if (err == 0) err = t.File.Write(header.data(), header.size());
  if (err != 0) {
    // The file may have been created before the write failed, so it is closed only if open.
    if (t.File.IsOpen()) t.File.Close();
    Fail(err, "Unable to write to " + kept + ". (CREATEDBF)");
    return;
  }
  // Nothing was appended, but this state makes CloseTable write both the header and the end
  // marker.
  t.State = TableState::kAppended;
  t.RecordCount = 0;
  t.CurrentRecord = 0;
  std::copy_n(header.begin(), t.HeaderCopy.size(), t.HeaderCopy.begin());
  try {
    t.RawRecord.assign(record_length, ' ');
  } catch (const std::bad_alloc&) {
    Fail(217, "Not enough memory for record buffer. (CREATEDBF)");
    return;
  }
  t.Fields = std::move(fields);  // a move: nothing to allocate
  CloseTable(t);
}

void CreateCopyOf(TableFile& t, const std::string& name, const std::vector<std::uint8_t>& header,
                  bool old_layout) {
  toolkit::shared.ErrorText.clear();
  toolkit::shared.ErrorNumber = 0;
  t.Name = name;
  internal::ReleaseTable(t);
  // The copy holds no record yet: its count on disk says so from the start
  // (the header write at closing keeps the higher of its count and the
  // one on disk).
  std::vector<std::uint8_t> empty = header;
  const std::size_t count_at = old_layout ? dbf::kOldRecordCount : dbf::kRecordCount;
  const std::size_t count_size = old_layout ? 2 : 4;
  // If the source had 500 records and its count stayed in, the close would find 500 on disk above
  // its own 0, adopt it, and give an empty file 500 records.
  if (empty.size() >= count_at + count_size) std::fill_n(empty.begin() + count_at, count_size, 0);
  int err = t.File.Create(t.Name);
  if (err == 0) err = t.File.Write(empty.data(), empty.size());
  if (err != 0) {
    if (t.File.IsOpen()) t.File.Close();
    Fail(err, "Unable to write to " + name + ". (CREATEDBF)");
    return;
  }
  t.OldLayout = old_layout;
  // The whole size counts here, unlike in CreateTable, because the given header ends where the
  // first record would start.
  t.HeaderLength = static_cast<std::uint16_t>(header.size());
  // With length and count both 0, the end marker falls directly behind the header.
  t.RecordLength = 0;  // no record is written before the table is closed
  t.State = TableState::kAppended;
  t.RecordCount = 0;
  t.CurrentRecord = 0;
  // The source's count is still in this copy, but the header write stamps RecordCount over it
  // first. A header shorter than HeaderCopy is copied only as far as it goes.
  std::copy_n(header.begin(), std::min(header.size(), t.HeaderCopy.size()), t.HeaderCopy.begin());
  CloseTable(t);
}

}  // namespace internal

}  // namespace toolkit::table
