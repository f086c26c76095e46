// Record writes, REPLACE, appending, deletion marks and PACK.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "toolkit/table/dbf_format.h"
#include "toolkit/table/engine_internal.h"
#include "toolkit/table/file_ops.h"
#include "toolkit/table/table.h"

namespace toolkit::table {

using internal::Fail;
using internal::Indexed;
using internal::Settle;

namespace {

// Records PACK gathers before one write to the temporary table.
constexpr std::size_t kPackWriteBytes = 1024 * 1024;

// Turns halting off for a scope, so that a step's own report can be
// replaced by the caller's.
struct HaltingOff {
  bool saved = toolkit::shared.HaltOnError;
  HaltingOff() { toolkit::shared.HaltOnError = false; }
  ~HaltingOff() { toolkit::shared.HaltOnError = saved; }
  HaltingOff(const HaltingOff&) = delete;
  HaltingOff& operator=(const HaltingOff&) = delete;
};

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

// The write of WriteRecord and WriteDeleteFlag: `size` bytes of `bytes` at
// record n's place.
void WriteAs(TableFile& t, std::int32_t n, const std::uint8_t* bytes, std::size_t size,
             bool flush_table, bool halt) {
  if (GapBehindEnd(t, std::min(n, t.RecordCount + 1))) {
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
  const int err = internal::WriteAt(t, offset, bytes, size);
  toolkit::shared.ErrorNumber = static_cast<std::int16_t>(err);
  if (append) {
    // Rewritten at closing: the header and the end marker, which a partial
    // write may have overwritten.
    t.State = TableState::kAppended;
    if (err != 0) {
      // The record is not there: the header must not count it.
      t.RecordCount = n - 1;
      t.CurrentRecord = was_current;
    } else if (engine.FlushWrites) {
      if (flush_table) {
        FlushTable(t);
      } else {
        FlushHandle(t);
      }
    }
  } else {
    if (t.State != TableState::kAppended) t.State = TableState::kHeaderDirty;
    if (err == 0 && engine.FlushWrites) FlushHandle(t);
  }
  engine.DbOk = toolkit::shared.ErrorNumber == 0;
  if (!engine.DbOk) {
    if (err != 0) toolkit::SetErrorText("(" + t.Name + ")");
    if (halt && toolkit::shared.HaltOnError) ReportError();
  }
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
  if (p == nullptr || a.LoadedRecord != t.CurrentRecord ||
      a.LoadedUser.size() != a.UserRecordBytes || a.LoadedRaw.size() != t.RawRecord.size()) {
    return;
  }
  std::uint8_t* raw = t.RawRecord.data();
  const std::uint8_t* old_user = a.LoadedUser.data();
  const std::uint8_t* old_raw = a.LoadedRaw.data();
  if (p[0] == old_user[0]) raw[0] = old_raw[0];
  std::size_t at = 1;
  for (const FieldDesc& f : t.Fields) {
    const std::size_t size = internal::UserSlotSize(f);
    if (at + size > a.UserRecordBytes) break;
    if (std::memcmp(p + at, old_user + at, size) == 0 &&
        std::size_t{f.Offset} + f.Length <= t.RawRecord.size()) {
      std::memcpy(raw + f.Offset, old_raw + f.Offset, f.Length);
    }
    at += size;
  }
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
  WriteRecord(t, t.CurrentRecord);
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
  WriteRecord(t, t.RecordCount + 1);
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

PackOutcome PACK() {
  WorkArea& a = CurrentWorkArea();
  if (!a.InUse) {
    Fail(215, internal::NotInUse("PACK"));
    return PackOutcome::kFailed;
  }
  TableFile& t = a.Table;
  if (t.ReadOnly) {
    Fail(5, t.Name + " is open for reading only");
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
  GoTop();
  if (!engine.DbOk) return PackOutcome::kFailed;

  // In the table's own directory: the rename at the end must not cross
  // file systems.
  const std::string temp_name = PackTempPath(t.Name);
  TableFile temp;
  std::vector<FieldDesc> definitions = t.Fields;
  {
    HaltingOff quiet;
    internal::CreateTable(temp, temp_name, definitions);
  }
  if (!engine.DbOk) {
    Fail(toolkit::shared.ErrorNumber,
         "Failure to create temp file " + temp_name + " during PACK");
    return PackOutcome::kFailed;
  }
  {
    HaltingOff quiet;
    OpenTable(temp);
  }
  if (!engine.DbOk) {
    Fail(toolkit::shared.ErrorNumber, "Unable to open temp file " + temp_name + " during PACK");
    return PackOutcome::kFailed;
  }
  // CREATEDBF gives dates, logicals and memos their standard lengths. A
  // table whose odd lengths change the size of the user record cannot go on
  // with the program's buffer after the pack: it is left as it is.
  if (UserRecordSizeOf(temp) != a.UserRecordBytes) {
    {
      HaltingOff quiet;
      CloseTable(temp);
    }
    platform::DeleteFile(temp_name);
    Fail(216, "Database record/buffer size mismatch: " + temp_name + " (PACK)");
    return PackOutcome::kFailed;
  }
  // Records go from the area's buffer straight to the temporary table when
  // both have one layout; a table whose fields CREATEDBF normalised (a date
  // of another length, say) is copied field by field.
  bool same_layout = temp.RecordLength <= t.RecordLength && temp.Fields.size() == t.Fields.size();
  for (std::size_t i = 0; same_layout && i < t.Fields.size(); ++i) {
    same_layout = temp.Fields[i].Offset == t.Fields[i].Offset &&
                  temp.Fields[i].Length == t.Fields[i].Length;
  }
  PackOutput out;
  out.table = &temp;
  try {
    out.bytes.reserve(kPackWriteBytes + temp.RecordLength);
  } catch (const std::bad_alloc&) {
    // gathered writes only save time
  }

  if (engine.ShowProgress) Say("\n0% complete.\r");
  const std::int32_t count = t.RecordCount;
  for (std::int32_t copied = 1; copied <= count; ++copied) {
    if (platform::keyboard::KeyPressed()) {
      std::uint8_t k = platform::keyboard::ReadKey();
      if (k == 0) {
        platform::keyboard::ReadKey();
      } else if (k == 27) {
        Say("\nAbort Pack ?  (y/n) ");
        if (AskYesNo()) {
          const int err = out.Write();
          CloseTable(temp);
          if (err != 0) {
            Fail(err, "(" + temp.Name + ")");
            return PackOutcome::kFailed;
          }
          return PackOutcome::kAborted;
        }
      }
    }
    if (engine.ShowProgress) {
      const std::int64_t pct =
          (std::int64_t{copied} * 200 + count) / (std::int64_t{count} * 2);
      Say(std::to_string(pct) + "% complete.\r");
    }
    ReadRecord(t, copied);
    if (!engine.DbOk) return PackOutcome::kFailed;
    if (t.RawRecord[0] == dbf::kDeletedFlag) continue;
    int err = 0;
    if (same_layout) {
      err = out.Add(t.RawRecord.data());
    } else {
      std::memset(temp.RawRecord.data(), ' ', temp.RawRecord.size());
      temp.RawRecord[0] = t.RawRecord[0];
      for (std::size_t i = 0; i < t.Fields.size() && i < temp.Fields.size(); ++i) {
        const std::size_t n = std::min(t.Fields[i].Length, temp.Fields[i].Length);
        std::memcpy(temp.RawRecord.data() + temp.Fields[i].Offset,
                    t.RawRecord.data() + t.Fields[i].Offset, n);
      }
      err = out.Add(temp.RawRecord.data());
    }
    if (err != 0) {
      Fail(err, "(" + temp.Name + ")");
      return PackOutcome::kFailed;
    }
  }
  if (int err = out.Write(); err != 0) {
    Fail(err, "(" + temp.Name + ")");
    return PackOutcome::kFailed;
  }
  if (engine.ShowProgress) Say("\n");

  CloseTable(t);
  if (!engine.DbOk) return PackOutcome::kFailed;
  {
    HaltingOff quiet;
    CloseTable(temp);
  }
  if (!engine.DbOk) {
    ReopenAfterFailure(a, toolkit::shared.ErrorNumber, toolkit::shared.ErrorText);
    return PackOutcome::kFailed;
  }
  // The packed copy is complete and closed: it takes the table's name in
  // one step, so the table is never missing nor half rebuilt.
  if (const int err = file_ops.Rename(temp_name, t.Name); err != 0) {
    ReopenAfterFailure(a, err, "Unable to replace " + t.Name + " during PACK");
    return PackOutcome::kFailed;
  }
  OpenTable(t);
  if (!engine.DbOk) return PackOutcome::kFailed;
  if (t.RecordCount > 0) {
    ReadRecord(t, 1);
    if (!engine.DbOk) return PackOutcome::kFailed;
    LoadRecord();
  } else {
    internal::BlankUserRecord(a);
    t.Eof = t.Bof = true;
  }
  Settle();
  return engine.DbOk ? PackOutcome::kCompleted : PackOutcome::kFailed;
}

}  // namespace toolkit::table
