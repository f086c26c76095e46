// Record writes, REPLACE, appending, deletion marks and PACK.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/lock.h"
#include "toolkit/table/dbf_format.h"
#include "toolkit/table/engine_internal.h"
#include "toolkit/table/table.h"

namespace toolkit::table {

using internal::Fail;
using internal::Indexed;
using internal::Settle;
using toolkit::HaltingOff;

namespace {

// Records PACK gathers before one write to the temporary table.
constexpr std::size_t kPackWriteBytes = 1024 * 1024;

void Say(std::string_view text) {
  if (engine.Say != nullptr) {
    engine.Say(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Reads keys until Y or N in either case; true for Y. When no key can come
// any more (no terminal and the scripted keys are used up) the answer is N.
bool AskYesNo() {
  for (;;) {
    const std::uint8_t k = platform::keyboard::ReadKey();
    if (k == 0) {
      platform::keyboard::ReadKey();  // the scan code of an extended key
      continue;
    }
    if (k == 'Y' || k == 'y') return true;
    if (k == 'N' || k == 'n') return false;
    if (k == 27 && !platform::keyboard::UsingTerminal() && !platform::keyboard::KeyPressed()) {
      return false;
    }
  }
}

// A table whose file was cut short of the records its header counts: a
// write to record n, or an append, that would start behind the end of the
// file leaves a gap of records never written (a damaged count can make that
// gigabytes, and a PACK then copies them all). Such a write is refused, as
// the read of a missing record is. Tables that were whole when opened do
// not pay for the file-size query.
bool GapBehindEnd(TableFile& t, std::int32_t n) {
  if (!t.ShortFile) return false;
  std::int64_t file_size = 0;
  if (t.File.Size(&file_size) != 0) return false;
  return std::int64_t{t.HeaderLength} + std::int64_t{n - 1} * std::int64_t{t.RecordLength} > file_size;
}

// A part of a record: `size` bytes from `at` (0 is the deletion flag).
struct RecordPart {
  std::size_t at;
  std::size_t size;
};

// The write of WriteRecord, WriteDeleteFlag and REPLACE: the parts of
// `bytes` (a whole record) at record n's place. An append writes the whole
// record.
void WriteParts(TableFile& t, std::int64_t record, const std::uint8_t* bytes,
                std::span<const RecordPart> parts, bool flush_table, bool halt) {
  const auto refuse = [&](int number, const std::string& detail) {
    toolkit::shared.ErrorNumber = static_cast<std::int16_t>(number);
    toolkit::SetErrorText(detail);
    engine.DbOk = false;
    if (halt && toolkit::shared.HaltOnError) ReportError();
  };
  if (t.ReadOnly) {
    toolkit::shared.ErrorNumber = 5;
    toolkit::SetErrorText(internal::ReadOnlyText(t));
    engine.DbOk = false;
    if (halt && toolkit::shared.HaltOnError) ReportError();
    return;
  }
  // An append goes behind the file's real last record: under the header
  // lock, after whatever another program appended meanwhile, and its
  // header is written before the lock is let go.
  std::optional<internal::HeaderLock> lock;
  std::int32_t n = record > t.RecordCount ? t.RecordCount : static_cast<std::int32_t>(record);
  if (record > t.RecordCount) {
    lock.emplace(t);
    int err = lock->error;
    if (err == 0) err = internal::AdoptCountOnDisk(t);
    if (err != 0) {
      refuse(err, "(" + t.Name + ")");
      return;
    }
    const std::int32_t most = t.OldLayout ? kMaxOldRecordCount : kMaxRecordCount;
    if (t.RecordCount >= most) {
      refuse(212, "Database \"" + t.Name + "\" holds " + std::to_string(t.RecordCount) +
                      " records, the most a table can: nothing appended.");
      return;
    }
    n = t.RecordCount + 1;
  }
  if (GapBehindEnd(t, n)) {
    toolkit::shared.ErrorNumber = 213;
    toolkit::SetErrorText("Database \"" + t.Name + "\" is shorter than its " +
                          std::to_string(t.RecordCount) + " records.");
    engine.DbOk = false;
    if (halt && toolkit::shared.HaltOnError) ReportError();
    return;
  }
  const bool append = n > t.RecordCount;
  const std::int32_t was_current = t.CurrentRecord;
  if (append) {
    n = t.RecordCount + 1;
    t.RecordCount = n;
    t.CurrentRecord = n;
  }
  const std::int64_t offset =
      std::int64_t{t.HeaderLength} + std::int64_t{n - 1} * std::int64_t{t.RecordLength};
  toolkit::shared.ErrorText.clear();
  int err = 0;
  for (const RecordPart& part : parts) {
    err = internal::WriteAt(t, offset + static_cast<std::int64_t>(part.at), bytes + part.at, part.size);
    if (err != 0) break;
  }
  if (append) {
    // The header and the end marker, which a partial write may have
    // overwritten, are rewritten.
    t.State = TableState::kAppended;
    if (err != 0) {
      // The record is not there: the header must not count it.
      t.RecordCount = n - 1;
      t.CurrentRecord = was_current;
    }
  } else if (t.State != TableState::kAppended) {
    t.State = TableState::kHeaderDirty;
  }
  // A change the program goes on to show as done is counted and dated on
  // disk at once: a kill or a closed terminal the next moment loses
  // nothing of it.
  if (err == 0 && lock.has_value()) {
    err = internal::WriteHeaderLocked(t);
    if (err == 0) t.State = TableState::kClean;
  } else if (err == 0) {
    err = internal::SaveHeader(t);
  }
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(err);
  if (err == 0 && engine.FlushWrites) {
    if (append && flush_table) {
      FlushTable(t);
    } else {
      FlushHandle(t);
    }
  }
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
  if (!engine.DbOk) {
    if (err != 0) toolkit::SetErrorText("(" + t.Name + ")");
    if (halt && toolkit::shared.HaltOnError) ReportError();
  }
}

void WriteAs(TableFile& t, std::int64_t n, const std::uint8_t* bytes, std::size_t size,
             bool flush_table, bool halt) {
  const RecordPart whole{0, size};
  WriteParts(t, n, bytes, std::span<const RecordPart>(&whole, 1), flush_table, halt);
}

void DeleteFlagAs(TableFile& t, std::int32_t n, bool halt) {
  WriteAs(t, n, t.RawRecord.data(), 1, false, halt);
}

void MarkCurrent(bool deleted) {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    internal::SetError(215);
    return;
  }
  TableFile& t = a.Table;
  if (t.CurrentRecord >= 1 && t.CurrentRecord <= t.RecordCount) {
    if (a.UserRecordAddress != nullptr) a.UserRecordAddress[0] = deleted ? 1 : 0;
    t.RawRecord[0] = deleted ? dbf::kDeletedFlag : dbf::kLiveFlag;
    DeleteFlagAs(t, t.CurrentRecord, false);
  }
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
}

// PACK's appends to the temporary table, gathered into large writes. The
// record count rises only when a write has succeeded, so the header never
// counts a record that is not on disk.
struct PackOutput {
  TableFile* table = nullptr;
  std::vector<std::uint8_t> bytes;
  std::int32_t pending = 0;

  int Add(const std::uint8_t* record) {
    bytes.insert(bytes.end(), record, record + table->RecordLength);
    ++pending;
    return bytes.size() >= kPackWriteBytes ? Write() : 0;
  }
  int Write() {
    if (pending == 0) return 0;
    TableFile& t = *table;
    const std::int64_t offset = std::int64_t{t.HeaderLength} +
                                std::int64_t{t.RecordCount} * std::int64_t{t.RecordLength};
    t.State = TableState::kAppended;
    const int err = internal::WriteAt(t, offset, bytes.data(), bytes.size());
    if (err != 0) return err;
    t.RecordCount += pending;
    t.CurrentRecord = t.RecordCount;
    pending = 0;
    bytes.clear();
    if (engine.FlushWrites) {
      FlushTable(t);
      return toolkit::shared.ErrorNumber;
    }
    return 0;
  }
};

}  // namespace

std::string PackTempName() { return "\xF9~TEMP.\xF9\xF9\xF9"; }

std::string PackTempPath(std::string_view table_name) {
  const std::size_t slash = table_name.find_last_of("/\\");
  if (slash == std::string_view::npos) return PackTempName();
  return std::string(table_name.substr(0, slash + 1)) + PackTempName();
}

void WriteRecord(TableFile& t, std::int32_t n) {
  WriteAs(t, n, t.RawRecord.data(), t.RecordLength, true, true);
}

void WriteDeleteFlag(TableFile& t, std::int32_t n) { DeleteFlagAs(t, n, true); }

namespace {

// After StoreRecord: every field whose user-record slot still holds what
// LoadRecord produced for this record gets back its bytes as read, and so
// does the deletion flag.
void KeepUnchangedFields(WorkArea& a) {
  TableFile& t = a.Table;
  const std::uint8_t* p = a.UserRecordAddress;
  if (p == nullptr || a.LoadedRecord != t.CurrentRecord || a.LoadedRaw.size() != t.RawRecord.size() ||
      a.UserRecordBytes < 1) {
    return;
  }
  std::uint8_t* raw = t.RawRecord.data();
  const std::uint8_t* old_raw = internal::LoadedBytes(a);
  const std::uint8_t old_flag = old_raw[0] == dbf::kDeletedFlag ? 1 : 0;
  if (p[0] == old_flag) raw[0] = old_raw[0];
  std::size_t at = 1;
  // The slot the loaded bytes gave, made again (the largest slot is a
  // date's of 255 + 3 bytes).
  std::uint8_t loaded[260];
  for (const FieldDesc& f : t.Fields) {
    const std::size_t size = internal::UserSlotSize(f);
    if (at + size > a.UserRecordBytes) break;
    if (std::size_t{f.Offset} + f.Length <= t.RawRecord.size()) {
      internal::ConvertField(f, old_raw + f.Offset, loaded, a.LoadedCentury);
      if (std::memcmp(p + at, loaded, size) == 0) {
        std::memcpy(raw + f.Offset, old_raw + f.Offset, f.Length);
      }
    }
    at += size;
  }
}

// The parts of the record REPLACE writes: the deletion flag when it
// changed and every field whose bytes changed since the record was loaded,
// neighbours joined into one write. Another program's change of other
// fields of the same record meanwhile is thereby kept. Without a loaded
// copy of this record the whole record is one part.
std::vector<RecordPart> ChangedParts(const WorkArea& a) {
  const TableFile& t = a.Table;
  std::vector<RecordPart> parts;
  if (a.LoadedRecord != t.CurrentRecord || a.LoadedRaw.size() != t.RawRecord.size()) {
    parts.push_back({0, t.RawRecord.size()});
    return parts;
  }
  const std::uint8_t* now = t.RawRecord.data();
  const std::uint8_t* was = internal::LoadedBytes(a);
  const auto add = [&](std::size_t at, std::size_t size) {
    if (!parts.empty() && parts.back().at + parts.back().size == at) {
      parts.back().size += size;
    } else {
      parts.push_back({at, size});
    }
  };
  if (now[0] != was[0]) add(0, 1);
  for (const FieldDesc& f : t.Fields) {
    if (std::size_t{f.Offset} + f.Length > t.RawRecord.size()) continue;
    if (std::memcmp(now + f.Offset, was + f.Offset, f.Length) != 0) add(f.Offset, f.Length);
  }
  return parts;
}

}  // namespace

void REPLACE() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("REPLACE"));
    return;
  }
  TableFile& t = a.Table;
  if (t.CurrentRecord <= 0) {
    Fail(212, "Database \"" + t.Name + "\" is empty. (REPLACE)");
    return;
  }
  if (t.CurrentRecord > t.RecordCount) {
    Fail(212, "Database \"" + t.Name + "\" is beyond EOF. (REPLACE)");
    return;
  }
  StoreRecord();
  KeepUnchangedFields(a);
  const std::vector<RecordPart> parts = ChangedParts(a);
  WriteParts(t, t.CurrentRecord, t.RawRecord.data(), parts, true, true);
  LoadRecord();
  if (!engine.DbOk) return;  // the indexes keep the keys of what is on disk
  if (Indexed() || internal::KeysKept()) {
    internal::CallUpdateKeys();
    internal::CallSaveKeys();
  }
  Settle();
}

void AddRecord() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    internal::FailKeepText(215);
    return;
  }
  TableFile& t = a.Table;
  StoreRecord();
  // A new record has no memo text: its memo fields must not point at
  // another record's. The current record's memo references come back when
  // nothing was added, so that a REPLACE after a failed append keeps them.
  const std::vector<std::uint8_t> current = t.RawRecord;
  for (const FieldDesc& f : t.Fields) {
    if (f.Type == 'M') std::memset(t.RawRecord.data() + f.Offset, ' ', f.Length);
  }
  // One past the last record, in a width that cannot overflow: a table at
  // the largest count is refused by the append itself.
  WriteAs(t, std::int64_t{t.RecordCount} + 1, t.RawRecord.data(), t.RecordLength, true, true);
  if (!engine.DbOk) {
    t.RawRecord = current;
    return;
  }
  LoadRecord();
  if (Indexed() || internal::KeysKept()) {
    internal::CallAddKeys();
    internal::CallSaveKeys();
  }
  t.CurrentRecord = t.RecordCount;
  t.Eof = t.Bof = false;
  Settle();
}

void DeleteRecord() { MarkCurrent(true); }

void RecallRecord() { MarkCurrent(false); }

namespace {

// PACK in its phases: create the copy, copy the live records into it, swap
// it in for the table, reopen the table. The copy is the table as it was
// except for the removed records, the count and the date: its header is the
// table's own, byte for byte, so the version, the reserved bytes (a code
// page mark among them), every descriptor with its name's case and the
// bytes up to the first record stay as they were, and every record keeps
// its layout.
struct PackRun {
  WorkArea& area;
  TableFile& table;
  std::string temp_name;  // beside the file replaced (a link's target)
  TableFile temp;
  // A second handle on the table's open file while the table is closed for
  // the swap: it keeps the exclusive lock, so that no program opens the old
  // file between its closing and the rename.
  platform::File hold;
};

// The table's open lock, exclusive for the pack and shared again however
// PACK ends (a table still or again open holds it shared).
struct ExclusiveOpen {
  TableFile& table;
  int error;
  explicit ExclusiveOpen(TableFile& t)
      : table(t), error(platform::LockKitRegion(t.File.fd(), platform::KitLock::kOpen, true, false)) {}
  ~ExclusiveOpen() {
    if (table.File.IsOpen()) platform::LockKitRegion(table.File.fd(), platform::KitLock::kOpen, false, false);
  }
  ExclusiveOpen(const ExclusiveOpen&) = delete;
  ExclusiveOpen& operator=(const ExclusiveOpen&) = delete;
};

// A PACK that failed leaves no work file: the copy is closed without a
// header write and removed.
void DropCopy(PackRun& p) {
  if (p.temp.File.IsOpen()) p.temp.File.Close();
  internal::ReleaseTable(p.temp);
  if (platform::FileExists(p.temp_name)) platform::DeleteFile(p.temp_name);
}

// What a failed PACK says after the failing step's own text: the table it
// was packing, since the temporary name alone does not tell the user.
std::string OfTable(const PackRun& p) { return " during PACK of " + p.table.Name; }

// Reopens the area's own table after PACK failed once it was closed, so
// that the area stays usable; the error of the failure is kept.
void ReopenAfterFailure(WorkArea& a, int number, std::string detail) {
  {
    HaltingOff quiet;
    OpenTable(a.Table);
    if (engine.DbOk && a.Table.RecordCount > 0) {
      ReadRecord(a.Table, 1);
      if (engine.DbOk) LoadRecord();
    }
  }
  Fail(number, detail);
}

// The table's header as it is in its file: header-length bytes.
bool ReadOwnHeader(TableFile& t, std::vector<std::uint8_t>* header) {
  header->assign(t.HeaderLength, 0);
  std::size_t got = 0;
  int err = t.File.Seek(0);
  if (err == 0) err = t.File.Read(header->data(), header->size(), &got);
  if (err == 0 && got != header->size()) err = 100;
  t.Cache.length = 0;
  if (err != 0) {
    Fail(err, "Error reading " + t.Name);
    return false;
  }
  return true;
}

// Create: the temporary table, created with the table's header and
// opened.
bool CreateCopy(PackRun& p) {
  std::vector<std::uint8_t> header;
  if (!ReadOwnHeader(p.table, &header)) return false;
  {
    HaltingOff quiet;
    internal::CreateCopyOf(p.temp, p.temp_name, header, p.table.OldLayout);
  }
  if (!engine.DbOk) {
    Fail(toolkit::shared.ErrorNumber,
         "Failure to create temp file " + p.temp_name + OfTable(p));
    return false;
  }
  {
    HaltingOff quiet;
    OpenTable(p.temp);
  }
  if (!engine.DbOk) {
    Fail(toolkit::shared.ErrorNumber, "Unable to open temp file " + p.temp_name + OfTable(p));
    return false;
  }
  return true;
}

// The key poll between records: true when the user asked to stop and said yes.
bool UserAbortsPack() {
  if (!platform::keyboard::KeyPressed()) return false;
  const std::uint8_t k = platform::keyboard::ReadKey();
  if (k == 0) {
    platform::keyboard::ReadKey();
    return false;
  }
  if (k != 27) return false;
  Say("\nAbort Pack ?  (y/n) ");
  return AskYesNo();
}

// Copy: every record not marked, from the area's buffer into the
// copy, in order.
PackOutcome CopyLiveRecords(PackRun& p) {
  TableFile& t = p.table;
  PackOutput out;
  out.table = &p.temp;
  try {
    out.bytes.reserve(kPackWriteBytes + p.temp.RecordLength);
  } catch (const std::bad_alloc&) {
    // gathered writes only save time
  }
  auto failed = [&p](int err) {
    Fail(err, "(" + p.temp.Name + ")" + OfTable(p));
    return PackOutcome::kFailed;
  };
  if (engine.ShowProgress) Say("\n0% complete.\r");
  const std::int32_t count = t.RecordCount;
  for (std::int32_t copied = 1; copied <= count; ++copied) {
    if (UserAbortsPack()) {
      const int err = out.Write();
      CloseTable(p.temp);
      if (err != 0) return failed(err);
      return PackOutcome::kAborted;
    }
    if (engine.ShowProgress) {
      const std::int64_t pct =
          (std::int64_t{copied} * 200 + count) / (std::int64_t{count} * 2);
      Say(std::to_string(pct) + "% complete.\r");
    }
    ReadRecord(t, copied);
    if (!engine.DbOk) return PackOutcome::kFailed;
    if (t.RawRecord[0] == dbf::kDeletedFlag) continue;
    if (const int err = out.Add(t.RawRecord.data()); err != 0) return failed(err);
  }
  if (const int err = out.Write(); err != 0) return failed(err);
  if (engine.ShowProgress) Say("\n");
  return PackOutcome::kCompleted;
}

// Swap: both tables closed, then the copy takes the table's
// place in one rename (it keeps the table's permission bits, owner and
// group, and a link to the table stays a link). The table is never missing
// nor half rebuilt.
bool SwapIn(PackRun& p) {
  WorkArea& a = p.area;
  p.hold.Duplicate(p.table.File.fd(), platform::OpenMode::kRead);
  CloseTable(p.table);
  if (!engine.DbOk) return false;
  {
    HaltingOff quiet;
    CloseTable(p.temp);
  }
  if (!engine.DbOk) {
    p.hold.Close();
    ReopenAfterFailure(a, toolkit::shared.ErrorNumber, toolkit::shared.ErrorText + OfTable(p));
    return false;
  }
  const int err = platform::RenameFile(p.temp_name, p.table.Name);
  if (p.hold.IsOpen()) p.hold.Close();  // the old file is gone from its name now
  if (err != 0) {
    ReopenAfterFailure(a, err, "Unable to replace " + p.table.Name + " during PACK");
    return false;
  }
  return true;
}

// Reopen: the packed table open in the same area, on record 1.
PackOutcome Reopen(PackRun& p) {
  TableFile& t = p.table;
  OpenTable(t);
  if (!engine.DbOk) return PackOutcome::kFailed;
  if (t.RecordCount > 0) {
    ReadRecord(t, 1);
    if (!engine.DbOk) return PackOutcome::kFailed;
    LoadRecord();
  } else {
    internal::BlankUserRecord(p.area);
    t.Eof = t.Bof = true;
  }
  Settle();
  return engine.DbOk ? PackOutcome::kCompleted : PackOutcome::kFailed;
}

}  // namespace

PackOutcome PACK() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("PACK"));
    return PackOutcome::kFailed;
  }
  TableFile& t = a.Table;
  if (t.ReadOnly) {
    Fail(5, internal::ReadOnlyText(t));
    return PackOutcome::kFailed;
  }
  if (t.RecordCount == 0) {
    engine.DbOk = toolkit::shared.ErrorNumber == 0;
    return engine.DbOk ? PackOutcome::kCompleted : PackOutcome::kFailed;
  }
  if (toolkit::shared.ConfirmPack) {
    Say("\nPack " + t.Name + " ?  (y/n) ");
    if (!AskYesNo()) return PackOutcome::kAborted;
  }
  // The table is replaced: no other program may have it open meanwhile.
  ExclusiveOpen exclusive(t);
  if (exclusive.error == platform::kDosLockViolation) {
    internal::SetError(0);
    return PackOutcome::kInUse;
  }
  GoTop();
  if (!engine.DbOk) return PackOutcome::kFailed;

  // Beside the file replaced: the rename at the end must not cross file
  // systems, and a table reached through a link is packed where it lives.
  PackRun p{a, t, PackTempPath(platform::LinkTarget(t.Name)), TableFile{}, platform::File{}};
  if (!CreateCopy(p)) {
    DropCopy(p);
    return PackOutcome::kFailed;
  }
  if (const PackOutcome copied = CopyLiveRecords(p); copied != PackOutcome::kCompleted) {
    if (copied == PackOutcome::kFailed) DropCopy(p);
    return copied;
  }
  if (!SwapIn(p)) {
    DropCopy(p);
    return PackOutcome::kFailed;
  }
  return Reopen(p);
}

}  // namespace toolkit::table
