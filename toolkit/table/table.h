// The table engine: .DBF tables (dbf_format.h) open in ten work areas,
// navigation, field access, update, deletion marks and PACK.
//
// A program selects a work area by setting toolkit::shared.CurrentArea
// (1..10), opens a table there with USE and binds its own user record
// (user_record.h) to it; every area operation acts on the current area and
// copies the current record into that user record (LoadRecord) or out of it
// (StoreRecord).
//
// Failures: an operation sets shared.ErrorNumber and shared.ErrorText,
// clears engine.DbOk and, while shared.HaltOnError is on, shows the halt
// screen (ReportError) and ends the program with the error number as exit
// code. With halting off it returns a neutral result. DeleteRecord,
// RecallRecord, RawNextRecord and RawFirstRecord never halt; ClearRecord and
// the field operations halt but leave DbOk alone.
//
// The index engine is called only through shared.IndexHooks, only while
// shared.IndexEnginePresent is true and HasIndex answers true ("indexed").
// While indexed, movement follows key order.
//
// Position of a work area:
//   on a record      CurrentRecord 1..RecordCount, Eof and Bof false
//   end position     CurrentRecord RecordCount + 1, Eof, user record cleared
//   before the first CurrentRecord the first visible record, Bof
//   empty table      CurrentRecord 0, Eof and Bof
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/background_read.h"
#include "platform/files.h"
#include "toolkit/table/shared_state.h"

namespace toolkit::table {

namespace internal {
struct StagedLoads;  // (engine_internal.h)
}  // namespace internal

constexpr int kWorkAreas = 10;
constexpr std::size_t kMaxFields = 255;
constexpr std::size_t kMaxFieldName = 10;
// The most records a table can count: record numbers are signed 32-bit
// (the dBASE II layout counts in 16 bits: kMaxOldRecordCount).
constexpr std::int32_t kMaxRecordCount = 0x7FFFFFFF;
constexpr std::int32_t kMaxOldRecordCount = 0xFFFF;

// The kind of memo file a table's memo fields point into (memo.h).
enum class MemoKind : std::uint8_t {
  kNone,    // no memo file
  kDbase3,  // .DBT, 512-byte blocks, text up to 0x1A 0x1A
  kDbase4,  // .DBT, block size in its header, each memo with its length
  kFox,     // .FPT, big-endian block size, each memo with its type and length
};

struct VisualView;  // visual_view.h

// One field of a table, numbered from 1 in field order. CREATEDBF takes the
// same record as a field definition (Offset ignored).
struct FieldDesc {
  std::string Name;          // at most 10 characters
  char Type = 'C';           // C, D, L, M or N
  std::uint8_t Length = 0;   // field length in the file
  std::uint8_t Decimals = 0; // decimal count (N fields)
  std::uint16_t Offset = 0;  // offset in the raw record; the first field is at 1
  char FileType = 0;         // the descriptor's letter when it is not Type ('F' read as N)
  std::uint8_t Flags = 0;    // Visual FoxPro descriptor flags (dbf_format.h)
};

enum class TableState : std::uint8_t {
  kClosed = 0,       // no file open
  kClean = 1,        // the header in the file is current
  kHeaderDirty = 2,  // a record or a deletion flag was written: date and count to rewrite
  kAppended = 3,     // records were appended: header and end marker to rewrite
};

// Read-ahead of a forward scan: a block of the file held after a record was
// read in sequence. Only the record right after the one read last is served
// from it, so that any other read goes to the file and sees what is there
// now; the engine's own writes are copied into it. A block starts at 32
// records (a screenful of a grid) and doubles while the scan goes on, up to
// the buffer's size, so that a short run of records reads little and a long
// scan reads in large blocks. Once the blocks are at full size, the block
// after the one held is read in the background (`next`), so that the
// kernel's copy of it overlaps the scan of this one; a write of the engine
// into its part of the file drops it.
struct ReadAhead {
  std::vector<std::uint8_t> bytes;
  platform::BackgroundRead next;
  std::int64_t offset = 0;      // file offset of bytes[0]
  std::size_t length = 0;       // bytes valid
  std::size_t window = 0;       // size of the next block, 0 = not started
  std::int32_t last_read = -1;  // record number read last, -1 = none
  // A scan's load leaves the area's copy of the loaded record
  // (WorkArea::LoadedRaw) here, bytes[lent, lent + its size), instead of
  // copying it: internal::ReturnLoan copies it out before these bytes change.
  std::vector<std::uint8_t>* lent_to = nullptr;
  std::size_t lent = 0;
  bool scan = false;  // a scan's step loads from here (internal::ScanStep)
  std::uint8_t staged_part = 0;  // of the images below (kept in the padding here)
  // The records of a block read in the background are also loaded there,
  // into images of the user record, which a scan's step copies instead of
  // loading the record itself (internal::StagedLoads): records
  // [staged_first, staged_end) of `bytes` have theirs in `staged`, and so
  // may those of its parts after `staged_part`; `staged_next` is the
  // pending read's. Only a block that scan's steps loaded from has its next
  // block's records loaded ahead. (After `next`, so that a read is dropped
  // before its images are let go.)
  static constexpr std::int32_t kNoImages = INT32_MAX;
  std::shared_ptr<internal::StagedLoads> staged;
  std::shared_ptr<internal::StagedLoads> staged_next;
  std::int32_t staged_first = kNoImages;
  std::int32_t staged_end = kNoImages;
  // No record of `bytes` has its image any more.
  void DropImages() { staged_first = staged_end = kNoImages; }
};

// One field's step of the record load into the user record, made from the
// field list for the table's record length (navigate.cc): what is done to
// the field's bytes, where they are and where its slot starts.
struct LoadStep {
  std::uint8_t FieldLanes[16] = {};     // a number read 16 bytes at a time: 0xFF for the field's own bytes,
  std::uint8_t FractionLanes[16] = {};  // and for its bytes after the point
  std::uint32_t Slot = 0;       // offset of the slot in the user record
  std::uint16_t Source = 0;     // offset of the field in the raw record
  std::uint16_t Window = 0;     // a number read 16 bytes at a time: where those bytes start
  std::uint16_t Point = 0;      // and where its point is (with decimals),
  std::uint16_t PointBit = 0;   // the point's lane as a bit of the window's 16
  std::uint8_t Kind = 0;
  std::uint8_t Length = 0;      // the field's length
  std::uint8_t Decimals = 0;
  std::uint8_t LowLanes = 0;    // the window's lanes whose digits make it a number of more than 8 lanes
};

// One open table file.
struct TableFile {
  std::string Name;                           // file name, never cut
  platform::File File;                        // the open table file
  std::array<std::uint8_t, 32> HeaderCopy{};  // first 32 bytes; header updates are written from it
  bool HasMemo = false;                       // the version byte says there is a memo file
  MemoKind Memo = MemoKind::kNone;            // and of what kind
  // Visual FoxPro: the stored record's layout; RawRecord then holds the
  // record's text view, which Fields describe.
  std::shared_ptr<const VisualView> Visual;
  std::vector<std::uint8_t> StoredRecord;     // the record as read, before the view
  bool OldLayout = false;                     // version 0x02 (8-byte header, 16-byte descriptors)
  std::uint16_t HeaderLength = 0;             // offset of record 1
  std::uint16_t RecordLength = 0;             // bytes per record, deletion flag included
  std::uint8_t FieldCount = 0;                // at most 255
  std::vector<FieldDesc> Fields;              // field n is Fields[n - 1]
  std::vector<LoadStep> LoadPlan;             // Fields as loaded into the user record,
  std::size_t LoadPlanBytes = 0;              // for a RawRecord of this size
  TableState State = TableState::kClosed;
  std::vector<std::uint8_t> RawRecord;        // the current record exactly as stored
  std::int32_t RecordCount = 0;
  std::int32_t CurrentRecord = 0;             // 0 = none; RecordCount + 1 = end position
  bool Eof = false;
  bool Bof = false;
  ReadAhead Cache;
  bool ShortFile = false;                     // opened shorter than its records: writes check for gaps
  bool ReadOnly = false;                      // opened for reading only, or a Visual FoxPro table: every write fails with 5
  bool Unwritable = false;                    // ReadOnly because the file refused writing
};

// A table open through USE, with the program's user record.
struct WorkArea {
  TableFile Table;
  bool InUse = false;
  std::uint8_t* UserRecordAddress = nullptr;  // the program's user record (not owned)
  std::uint16_t UserRecordBytes = 0;
  bool (*FilterFunc)() = nullptr;             // optional record filter
  bool FilterOn = false;
  // The current record as LoadRecord last produced it: its number, the raw
  // bytes it came from and the century setting it was converted with (the
  // user record it gave is converted again from these when needed). REPLACE
  // writes back the bytes of every field whose user-record value is still
  // the loaded one.
  std::int32_t LoadedRecord = 0;  // 0 = none
  std::vector<std::uint8_t> LoadedRaw;  // its size; the bytes are internal::LoadedBytes
  bool LoadedCentury = false;
};

// The engine's state, one instance (`engine`).
struct TableEngine {
  std::array<WorkArea, kWorkAreas> Areas;  // area n is Areas[n - 1]
  bool DbOk = true;           // the last table operation succeeded
  bool ShowProgress = false;  // PACK prints "n% complete." lines
  bool FlushWrites = false;   // every record write is followed by a flush
  // Where PACK's questions and progress lines go ("Pack NAME ?  (y/n) ",
  // "Abort Pack ?  (y/n) ", "n% complete."), with their line ends; nullptr:
  // standard output. A full-screen program shows them on its own screen.
  void (*Say)(std::string_view text) = nullptr;
  // Tables opened while it is on are opened for reading only (TableFile::
  // ReadOnly): a program that only shows a table can never write to it.
  bool OpenReadOnly = false;
  bool started = false;       // the exit procedure is chained
};

extern TableEngine engine;

// Table-engine start-up: chains the exit procedure that closes every table
// (CloseDatabases, also after a halt), zeroes the work areas, resets DbOk,
// ShowProgress, HideDeleted and FlushWrites, fills shared.TableServices and
// sets shared.TableEnginePresent. Call after toolkit::StartSharedState().
void StartTableEngine();

// The current work area (shared.CurrentArea; a value outside 1..10 is taken
// as 1).
WorkArea& CurrentWorkArea();

// ---- Errors -----------------------------------------------------------

// The message of an error number ("Undefined error" for numbers not known).
std::string_view ErrorMessage(int number);
// The halt screen for ErrorNumber/ErrorText, then the end of the program
// with exit code ErrorNumber. Does nothing when ErrorNumber is 0.
void ReportError();
// Only the screen (bell line, "Program halted.", the number line, the
// detail line); empties ErrorText. Used where the program is ending anyway.
void ShowHaltScreen();
// The halt screen itself, for every unit of the toolkit: the terminal
// given back when a full-screen program has it, then the bell line,
// "Program halted.", "Error # " with the number in three columns and
// " (" message ")", and the detail line. It goes to standard output when
// that is a terminal, else to standard error (so it never lands in a
// program's data); on a terminal its code page 437 text is shown as UTF-8.
void WriteHaltScreen(int number, std::string_view message, std::string_view detail);

// ---- Opening, creating and closing -----------------------------------

// Size of the user record for a table's field list.
std::uint16_t UserRecordSizeOf(const TableFile& t);
// The same for the table file `name`: its header is read (OpenTable, whose
// failures are reported as there; 0 then) and the file closed again
// without a byte written. What a program needs for the user record of USE.
std::uint16_t UserRecordSizeOfTable(std::string_view name);

// Opens `name` in the current area with the program's user record. A name
// without "." gets ".DBF"; the area's Name is upper case. An area in use is
// closed first (with its indexes). A null record, empty name or zero size
// only closes the area. Leaves the area on record 1 (GoTop), or at the
// empty-table position with a cleared user record.
void USE(std::string_view name, std::uint8_t* user_record, std::uint16_t size);

// Creates a table of the given fields (at most 128) and closes it again:
// the header, today's date, count 0 and the end marker. Upper-cases the
// names and types in `definitions` and forces the lengths of D (8), L (1)
// and M (10) and the decimals of all but N there. t.Name := name as given.
void CREATEDBF(TableFile& t, std::string_view name, std::span<FieldDesc> definitions);

// Opens the file t.Name (".DBF" added when it has no dot), reads and checks
// the header. Leaves CurrentRecord 1 (nothing read yet), or 0 with Eof and
// Bof for an empty table. A file the process may read but not write (its
// mode, another owner, a read-only mount) is opened read-only: t.ReadOnly,
// and every write to it, PACK included, fails with error 5 as the write
// of a read-only file does.
void OpenTable(TableFile& t);
// Writes the header when State says so, closes the file and releases the
// buffers. A table that was only read is closed without a byte written.
void CloseTable(TableFile& t);
// Writes the header when State says so and makes the table clean.
void FlushTable(TableFile& t);
// With FlushWrites: brings the file's buffers to the system (error 219).
void FlushHandle(TableFile& t);
// Closes every work area (and its indexes); CurrentArea := 1.
void CloseDatabases();
// Name of the table in the current area, or empty when not in use.
std::string TableName();
// True when the table in the current area is open for reading only.
bool TableReadOnly();

// ---- Navigation and field access (current area) ----------------------

void GO(std::int32_t n);      // clamped to 1..RecordCount; ignores visibility
void SKIP(std::int32_t n);    // counts visible records only; runs off either end quietly
void GoTop();                 // first visible record, or the end position
void GoBottom();              // last visible record, or the end position
bool AtEof();
bool AtBof();
std::int32_t RecNo();
std::int32_t RecCount();
void ClearRecord();           // user record to blank values; raw record untouched

char FieldType(std::uint8_t n);        // ' ' on failure
std::uint8_t FieldLen(std::uint8_t n); // 0 on failure
std::uint8_t FieldDec(std::uint8_t n); // 0 on failure
std::uint8_t* FieldAddress(std::uint8_t n);  // field n's slot in the user record, or null
std::string Field(std::uint8_t n);     // field name, empty on failure
std::uint8_t FieldNo(std::string_view name);  // 0 when no field has that name
std::uint8_t FieldCount();

// Numbers the user record cannot hold. An N field of 0 decimals holds a
// signed 32-bit integer and one with decimals the 48-bit real, about 12
// significant digits: a stored 5000000000 or 1234567890123.45 would be
// shown, and written back, as another number. FieldHeld(n) is false when
// field n of the current record holds such a number: its value in the user
// record, at the field's decimals, is not the stored one. A program shows
// such a field with FieldShownAsStored and does not edit it; REPLACE keeps
// its bytes as long as its slot is left alone. True for every other field,
// for a blank one or one that is no number at all (those read 0), and off
// a record.
bool FieldHeld(std::uint8_t n);
// The stored number of field n of the current record as its text, the
// padding of blanks or NUL bytes removed; empty when n is not an N field.
std::string FieldShownAsStored(std::uint8_t n);

// Deleted records are hidden with HideDeleted; FilterFunc with FilterOn.
bool RecordVisible();
// Reads record n into t.RawRecord (212 outside 1..RecordCount, 213 short).
void ReadRecord(TableFile& t, std::int32_t n);
void LoadRecord();   // raw record -> user record
void StoreRecord();  // user record -> raw record (memo bytes left as they are)

// Raw entries for the index engine: no visibility test, no index calls.
void RawNextRecord();
void RawFirstRecord();
void RawGoRecord(std::int32_t& n);
bool TableAtEnd();

// ---- Update (current area) -------------------------------------------

// The user record over the current record. A field whose user-record value
// is still the one LoadRecord produced keeps its bytes as read (a date, a
// wide number or a '?' logical is not rewritten by converting it back); only
// changed fields, and the deletion flag when it changed, are converted.
void REPLACE();
void AddRecord();      // the user record as a new last record (memo fields blank)
void DeleteRecord();   // writes only the flag byte "*"
void RecallRecord();   // writes only the flag byte " "
// How a PACK ended: the table was rebuilt (also when there was nothing to
// remove or no record at all), the user declined or aborted it and the
// table is as it was, or a failure was reported (the table is as it was
// unless the failure came after the rename).
// kInUse: another program has the table open, so it cannot be replaced;
// nothing was done and no error is set.
enum class PackOutcome { kCompleted, kAborted, kFailed, kInUse };

// Rebuilds the table without its marked records, through a temporary table
// in the table's own directory (so that the final rename stays on one file
// system) that replaces the table by a rename once it is complete and
// closed. Leaves the area on record 1.
PackOutcome PACK();
// Writes t.RawRecord as record n; n above RecordCount appends.
void WriteRecord(TableFile& t, std::int32_t n);
// Writes only the flag byte of t.RawRecord as record n's.
void WriteDeleteFlag(TableFile& t, std::int32_t n);

// The temporary table's name, code page 437: 0xF9 "~TEMP." 0xF9 0xF9 0xF9.
std::string PackTempName();
// The temporary table's path for a table: PackTempName() in the directory
// part of `table_name` ('/' or '\\' separated; none: the current directory).
std::string PackTempPath(std::string_view table_name);

}  // namespace toolkit::table
