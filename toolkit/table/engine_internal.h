// Helpers shared by the table engine's source files (not for programs).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace toolkit::table::internal {

// The reporting pattern: ErrorNumber, ErrorText, DbOk false, then the halt
// screen when HaltOnError is on.
void Fail(int number, std::string_view detail);
// The same without touching ErrorText.
void FailKeepText(int number);
// Sets ErrorNumber and ErrorText and halts when on, leaving DbOk alone
// (ClearRecord and the field operations).
void FailKeepOk(int number, std::string_view detail);
// DbOk := ErrorNumber = 0; halts with the current error when it is not.
void Settle();
// ErrorNumber := code; DbOk := code == 0.
void SetError(int code);

// "No database in use." + " (" + op + ")"
std::string NotInUse(std::string_view op);
// Why a write to a read-only table is refused.
inline std::string ReadOnlyText(const TableFile& t) {
  if (t.Visual != nullptr) return t.Name + " is a Visual FoxPro table, which the kit only reads.";
  return t.Name + " is open for reading only";
}

// Index calls, each only when its slot is filled.
bool Indexed();
// The index engine is present: every open order, also of orders 2 to 7
// while order 1 (the one movement follows) is closed, is told of moves,
// record changes and closing.
bool KeysKept();
bool IndexPresentAndActive();
void CallSync();
void CallSaveKeys();
void CallUpdateKeys();
void CallAddKeys();
void CallMarkAtStart();
void CallCloseAll();
std::int32_t CallFindNext(std::int32_t fallback);
std::int32_t CallFindPrior(std::int32_t fallback);
std::int32_t CallFindFirst(std::int32_t fallback);
std::int32_t CallFindLast(std::int32_t fallback);
bool CallAtEnd();
bool CallAtStart();

// Reads record n of the current area and, when that worked, loads it into
// the user record. False when the read failed (the failure is reported).
bool ReadAndLoad(WorkArea& a, std::int32_t n);
// The area's raw record into its user record (LoadRecord for area a).
void LoadInto(WorkArea& a);
// SKIP(1)'s usual step of a scan in the current area, in use, without
// index or filter, not at the end: the next record, when the read-ahead
// holds it and it is shown, read and loaded as ReadRecord and LoadInto do.
// False: nothing was done, the full step is needed.
bool ScanStep();
// The raw bytes the area's user record was loaded from (LoadedRaw.size()
// of them): in LoadedRaw, or still in the read-ahead.
const std::uint8_t* LoadedBytes(const WorkArea& a);
// Copies a loaded record left in the read-ahead out to its area's LoadedRaw;
// done before the read-ahead's bytes are changed or dropped.
void CopyLoanOut(ReadAhead& c);
inline void ReturnLoan(ReadAhead& c) {
  if (c.lent_to != nullptr) CopyLoanOut(c);
}
// SKIP(n) one record at a time through the index hooks and the filter:
// what SKIP does for every move but the plain one record on.
void SkipEach(std::int32_t n);
// Moves the area to the end position: CurrentRecord RecordCount + 1, Eof,
// user record cleared.
void ToEndPosition(WorkArea& a);
// Makes t's LoadPlan for its Fields and RawRecord.
void PlanLoad(TableFile& t);

// The user-record images of a block's records, loaded on the background
// read's threads by a copy of the table's plan, as RunLoadPlan loads them,
// with SET CENTURY as it was when the read started. Each part of the read
// loads records from its first one on: part p loaded `made[p].count`
// records from the block's record `made[p].from` (counted from 0) on.
// Filled in by the scan's thread before the read starts and by the
// reading threads, each part its own records, until it ends, then read by
// the scan's thread: never both at once.
struct StagedLoads {
  struct Made {
    std::uint32_t from = 0;
    std::uint32_t count = 0;
  };
  std::vector<LoadStep> plan;
  std::size_t record_length = 0;
  std::size_t image_size = 0;  // the deleted flag and every slot
  bool century = false;
  std::int32_t first = 0;      // record number of the block's first record
  std::array<Made, platform::BackgroundRead::kMaxParts> made{};  // once the read has ended
  std::vector<std::uint8_t> images;  // room for the block's records
};
// The steps that load a raw record of `raw_size` bytes with these fields
// into the user record.
std::vector<LoadStep> MakeLoadPlan(const std::vector<FieldDesc>& fields, std::size_t raw_size);
// The raw record into the user record by its plan: the deleted flag, then
// every field's slot in field order (what LoadRecord puts at
// UserRecordAddress).
// The plan ends with its end step.
void RunLoadPlan(const LoadStep* plan, const std::uint8_t* raw, std::uint8_t* user, bool century);
// The same for a field list and a raw record of `raw_size` bytes.
void ConvertRecord(const std::vector<FieldDesc>& fields, const std::uint8_t* raw, std::size_t raw_size,
                   std::uint8_t* user, bool century);
// One field's bytes into its slot (UserSlotSize(f) bytes, at most 258).
void ConvertField(const FieldDesc& f, const std::uint8_t* src, std::uint8_t* slot, bool century);
// Clears the user record without the in-use check.
void BlankUserRecord(WorkArea& a);

// Size of a field's slot in the user record. Inline: every record load and
// store walks the slots with it.
inline std::size_t UserSlotSize(const FieldDesc& f) {
  switch (f.Type) {
    case 'C':
    case 'M':
      return std::size_t{f.Length} + 1;
    case 'D':
      return std::size_t{f.Length} + 3;
    case 'L':
      return 1;
    case 'N':
      return f.Decimals > 0 ? kReal48Size : kLongSize;
    default:
      return 0;
  }
}

// CREATEDBF's work: a new table of the given fields under `name`.
void CreateTable(TableFile& t, const std::string& name, std::span<FieldDesc> definitions);

// Creates the table file `name` with the header `header` (the first
// header-length bytes of another table, taken byte for byte: version,
// reserved bytes, descriptors with their names' case, whatever lies between
// the terminator and the first record) and closes it again, with count 0,
// today's date and the end marker. `old_layout` says how to stamp it. Fails
// as CREATEDBF does.
void CreateCopyOf(TableFile& t, const std::string& name, const std::vector<std::uint8_t>& header,
                  bool old_layout);

// Frees a table's buffers and returns it to the closed state.
void ReleaseTable(TableFile& t);
// Writes `size` bytes at `offset` into the table's file; keeps the read-ahead in
// step. Returns 0 or the DOS error.
int WriteAt(TableFile& t, std::int64_t offset, const std::uint8_t* bytes, std::size_t size);
// The header lock of a table (platform::KitLock::kHeader) for a scope: held
// while the count on disk is read and a record appended or the header
// rewritten, so that two programs of the kit never append the same record
// nor write back a count lower than the other's. Waits for the lock.
struct HeaderLock {
  explicit HeaderLock(TableFile& t);
  ~HeaderLock();
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;
  int fd;
  int error;  // 0 when held
};
// Under the header lock: takes the record count of the header on disk when
// it is higher than the table's (another program appended), so that an
// append goes behind the file's real last record and the count written is
// never lower than the one on disk. 0 or the DOS error of the read.
int AdoptCountOnDisk(TableFile& t);
// Under the header lock: the header write itself (date, count; the end
// marker after an append) when State asks for it.
int WriteHeaderLocked(TableFile& t);
// Writes the header (and the end marker after an append) when State asks
// for it, under the header lock and with the count on disk adopted when it
// is higher. Returns 0 or the DOS error.
int WriteHeaderIfDirty(TableFile& t);
// The same, and the table is clean afterwards: what every acknowledged
// change of a record ends with, so that the header on disk (count, date,
// end marker) is current even when the program is killed the next moment.
int SaveHeader(TableFile& t);

}  // namespace toolkit::table::internal
