// BROWSE's editing commands: edit a cell (F2 or typing), append (F3), pack
// (F4), go to a record (F5), delete or recall (^U), find a key (F6), alter
// the command in the command box (F7), the rebuilding of the open indexes
// after a pack, and the refusal every command shares.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "browser/cell_entry.h"
#include "browser/state.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/screen_image.h"
#include "toolkit/index/index.h"
#include "platform/console.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace browser::internal {

using namespace toolkit::table;

namespace {

constexpr std::uint8_t kYellowOnBlack = 0x0E;
constexpr std::uint8_t kBlackOnGrey = 0x70;
// The longest key text F6 offers and takes.
constexpr std::size_t kMaxFindText = 70;

bool OnARecord() { return RecCount() > 0 && !AtEof(); }

// A field after its prompt on the message row, in BROWSE's colours.
entry::Field MessageRowField(std::string prompt, entry::Kind kind, int width) {
  entry::Field f;
  f.row = st.MessageRow;
  f.col = st.WindowLeft;
  f.right = st.WindowRight;
  f.prompt = std::move(prompt);
  f.kind = kind;
  f.width = width;
  f.normal = st.Normal.Attr();
  f.enhanced = st.Enhanced.Attr();
  return f;
}

// A yes/no question on the message row, the answer starting as No.
bool Ask(const std::string& question) {
  entry::Field f = MessageRowField(question, entry::Kind::kBoolean, 1);
  f.normal = kYellowOnBlack;
  f.enhanced = kBlackOnGrey;
  entry::Value v;
  entry::Read(f, v);
  ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
  return v.boolean;
}

// After an edit: the move its last key asks for.
void MoveAfterEdit(std::uint8_t key) {
  if (key != entry::kCtrlE && key != entry::kCtrlS && key != entry::kCtrlX &&
      key != entry::kCtrlD && key != entry::kEnter) {
    key = entry::kEnter;
  }
  if (key == entry::kEnter) {
    if (st.EnterMode == 'R') key = entry::kCtrlD;
    if (st.EnterMode == 'D') key = entry::kCtrlX;
  }
  switch (key) {
    case entry::kCtrlE:
      SKIP(-1);
      if (!AtBof()) --st.CurrentOrdinal;
      DrawStatusValues();
      RestoreEnterModeIfPending();
      CallMoveHook();
      break;
    case entry::kCtrlX:
      SKIP(1);
      if (AtEof()) {
        SKIP(-1);
      } else {
        ++st.CurrentOrdinal;
        DrawStatusValues();
        RestoreEnterModeIfPending();
        CallMoveHook();
      }
      break;
    case entry::kCtrlS:
      MoveLeft();
      break;
    case entry::kCtrlD:
      MoveRight();
      break;
    default:
      break;
  }
}

// Where the record before the current one is in the table's order: 0 when
// the current record is the first. The position is kept.
std::int32_t PreviousRecord() {
  const std::int32_t current = RecNo();
  SKIP(-1);
  if (AtBof()) {
    GO(current);
    return 0;
  }
  const std::int32_t previous = RecNo();
  SKIP(1);
  return previous;
}

}  // namespace

void NotPermitted(std::string_view what) { Refuse(std::string(what) + " not permitted."); }

void Refuse(std::string_view why) {
  DiscardKeys();
  ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
  WriteAt(st.MessageRow, st.WindowLeft, std::string(why) + " Press any key...", kYellowOnBlack);
  ColourArea(st.MessageRow, st.WindowLeft, st.WindowWidth, kYellowOnBlack);
  ReadKey();
  ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
}

namespace {

// The cell editor's kind for a field: one map, used both ways.
entry::Kind CellKind(char type, std::uint8_t decimals) {
  switch (type) {
    case 'C': return entry::Kind::kString;
    case 'D': return entry::Kind::kDate;
    case 'L': return entry::Kind::kBoolean;
    default: return decimals == 0 ? entry::Kind::kLong : entry::Kind::kReal;
  }
}

// Field f of the user record as the cell's value.
entry::Value CellValue(std::uint8_t f, entry::Kind kind) {
  const std::string shown = DisplayText(f);
  entry::Value value;
  switch (kind) {
    case entry::Kind::kString: case entry::Kind::kDate: value.text = shown; break;
    case entry::Kind::kBoolean: value.boolean = shown == "T"; break;
    case entry::Kind::kLong: value.number = GetLong(FieldAddress(f)); break;
    case entry::Kind::kReal: value.real = toolkit::entry::StrToReal(shown); break;
  }
  return value;
}

// The cell's value into field f's slot of the user record, as the field's
// width shows it.
void PutCellValue(std::uint8_t f, entry::Kind kind, const entry::Value& value) {
  std::uint8_t* slot = FieldAddress(f);
  if (slot == nullptr) return;
  const int len = FieldLen(f);
  switch (kind) {
    case entry::Kind::kString: PutText(slot, static_cast<std::size_t>(len), value.text); break;
    case entry::Kind::kDate: PutText(slot, static_cast<std::size_t>(len) + 2, value.text); break;
    case entry::Kind::kBoolean: PutBool(slot, value.boolean); break;
    case entry::Kind::kLong:
      PutLong(slot, toolkit::entry::StrToLong(toolkit::entry::LongToStr(value.number, len)));
      break;
    case entry::Kind::kReal:
      PutReal(slot, toolkit::entry::StrToReal(toolkit::entry::RealToStr(value.real, len, FieldDec(f))));
      break;
  }
}

// Whether the current cell, field f, may be edited; a refusal is shown,
// and a key that started an edit of nothing is dropped.
bool MayEditCell(std::uint8_t f) {
  if (st.NoModify) {
    NotPermitted("Editing Records");
    return false;
  }
  if (!st.ColumnEditable[static_cast<std::size_t>(st.CurrentColumn)]) {
    NotPermitted("Editing this field");
    return false;
  }
  const char type = FieldType(f);
  // Nothing to edit: another column under FREEZE, a memo (it has no field
  // here), no record at all. The key that was typed is dropped, not left to
  // start the same edit again.
  if ((st.FreezeActive && f != st.FreezeField) || type == 'M' || !OnARecord()) {
    DiscardKeys();
    return false;
  }
  // A number the user record cannot hold would be written back as another
  // number: the cell keeps its bytes.
  if (type == 'N' && !FieldHeld(f)) {
    Refuse("Number too large to edit; it is kept as stored.");
    return false;
  }
  return true;
}

// The current cell as the field the cell editor edits.
entry::Field CellField(std::uint8_t f, entry::Kind kind, bool typed) {
  entry::Field field;
  field.row = st.FirstDataRow + st.CurrentOrdinal - st.TopOrdinal;
  field.col = ColumnScreenStart(st.CurrentColumn);
  field.right = std::min(st.WindowRight, field.col + st.ColumnWidth[f] - 1);
  field.kind = kind;
  field.width = FieldLen(f);
  field.decimals = FieldDec(f);
  field.start_at_end = !typed;
  field.normal = st.Normal.Attr();
  field.enhanced = st.Enhanced.Attr();
  return field;
}

// Where the record stood in the index order before an edit, so that the
// view can follow it when its key changed.
struct IndexPlace {
  bool follow = false;
  std::string old_key;
  std::int32_t return_record = 0, previous = 0;
};

IndexPlace RememberIndexPlace() {
  IndexPlace place;
  place.follow = st.IndexActive;
  if (!place.follow) return place;
  place.old_key = KeyOfCurrentRecord();
  place.return_record = st.RowRecords[1];
  if (st.CurrentOrdinal == st.TopOrdinal && st.RowRecords[2] != 0) place.return_record = st.RowRecords[2];
  place.previous = PreviousRecord();
  return place;
}

// After a change: a record whose key moved it in the order is shown at its
// new place (or, with NOFOLLOW, the view goes back where it was).
void FollowIndexAfterEdit(const IndexPlace& place) {
  if (!place.follow || KeyOfCurrentRecord() == place.old_key) return;
  const std::int32_t current = RecNo();
  SKIP(-1);
  const bool at_start = AtBof();
  const bool moved = at_start ? place.previous != 0 : RecNo() != place.previous;
  if (at_start) {
    GO(current);
  } else {
    SKIP(1);
  }
  if (moved) {
    if (st.NoFollow && place.return_record > 0) GO(place.return_record);
    ResetView();
  }
}

}  // namespace

void EditCell(bool typed) {
  const std::uint8_t f = st.ColumnOrder[static_cast<std::size_t>(st.CurrentColumn)];
  if (!MayEditCell(f)) return;
  const IndexPlace place = RememberIndexPlace();

  const entry::Kind kind = CellKind(FieldType(f), FieldDec(f));
  entry::Value value = CellValue(f, kind);
  const entry::Result r = entry::Read(CellField(f, kind, typed), value);
  toolkit::entry::last_read.LastKey = r.last_key;

  // A cell left as it was is not written: the file keeps every byte.
  if (r.changed && FieldAddress(f) != nullptr) {
    PutCellValue(f, kind, value);
    REPLACE();
  }
  DrawCurrentRow();
  if (r.changed) FollowIndexAfterEdit(place);

  st.RecordChanged = true;
  CallMoveHook();
  st.RecordChanged = false;
  MoveAfterEdit(r.last_key);
}

void AppendRecord() {
  if (st.NoAppend || st.NoModify) {
    NotPermitted("Appending Records");
    return;
  }
  const bool answer = st.NoPrompt || Ask("Proceed to append record? ");
  if (!answer) return;
  ClearRecord();
  AddRecord();
  st.FirstScrolledColumn = st.LockCount + 1;
  st.CurrentColumn = 1;
  if (!st.IndexActive) {
    // The new record on the last data row, the records before it above.
    SKIP(-(st.DataRows - 1));
    ResetView();
    while (!AtEof()) {
      SKIP(1);
      ++st.CurrentOrdinal;
    }
    SKIP(-1);
    --st.CurrentOrdinal;
  } else {
    ResetView();
  }
  if (!st.RestorePending) st.SavedEnterMode = st.EnterMode;
  st.RestorePending = true;
  st.EnterMode = 'R';
  EditCell(false);
}

namespace {

// PACK's own questions (Esc during a pack asks whether to abort) and
// progress lines: on the message row, not over the grid.
void SayOnMessageRow(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c != '\n' && c != '\r') line.push_back(c);
  }
  if (line.empty()) return;
  ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
  WriteAt(st.MessageRow, st.WindowLeft, line, kYellowOnBlack);
  platform::console::Flush();
}

}  // namespace

void PackTable() {
  if (st.NoPack || st.NoModify) {
    NotPermitted("Packing");
    return;
  }
  if (Ask("Confirm remove all records marked for deletion? (Pack) ")) {
    WriteAt(st.MessageRow, st.WindowLeft, "Packing...", st.Normal.Attr());
    platform::console::Flush();
    void (*const said)(std::string_view) = engine.Say;
    engine.Say = SayOnMessageRow;
    const PackOutcome outcome = PACK();
    engine.Say = said;
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    if (outcome == PackOutcome::kInUse) {
      // Replacing the file would take it from under the other program.
      DiscardKeys();
      WriteAt(st.MessageRow, st.WindowLeft,
              "Another program has " + TableName() + " open: not packed. Press any key...", kYellowOnBlack);
      ReadKey();
      ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    }
    // Only a table that was rebuilt has indexes to rebuild.
    if (st.IndexActive && outcome == PackOutcome::kCompleted) ReindexAfterPack();
    WriteAt(st.MessageRow, st.WindowLeft, std::string(32, ' '), st.Normal.Attr());
    CallMoveHook();
  }
  GoTop();
  ResetView();
}

void GoToRecord() {
  // Room for every record number of the table.
  const entry::Field f = MessageRowField("Go to record ", entry::Kind::kLong,
                                         std::max<int>(6, static_cast<int>(std::to_string(RecCount()).size())));
  entry::Value v;
  v.number = RecNo();
  entry::Read(f, v);
  // GO clamps to the table; a negative number goes nowhere.
  if (v.number >= 0) {
    GO(v.number);
    ResetView();
  }
  ClearRow(st.MessageRow, st.WindowLeft, 0x07);
}

void DeleteOrRecall() {
  const bool deleted = CurrentDeleted();
  if (st.NoDelete || st.NoModify) {
    NotPermitted(deleted ? "Recalling Records" : "Deleting Records");
    return;
  }
  if (!OnARecord()) return;
  if (deleted) {
    RecallRecord();
  } else {
    DeleteRecord();
  }
  bool redrawn = false;
  if (CurrentDeleted() && toolkit::shared.HideDeleted) {
    // The record is hidden now: the next visible one takes its place, or
    // the one before it at the end of the table.
    GO(st.RowRecords[1]);
    while (CurrentDeleted() && !AtEof()) SKIP(1);
    if (AtEof()) {
      GO(st.RowRecords[1]);
      while (CurrentDeleted() && !AtBof()) SKIP(-1);
      if (AtBof() && CurrentDeleted()) return;
    }
    ResetView();
    redrawn = true;
  }
  if (!redrawn) DrawCurrentRow();
  DrawStatusValues();
  st.RecordChanged = true;
  toolkit::entry::last_read.LastKey = entry::kCtrlU;
  CallMoveHook();
  st.RecordChanged = false;
}

void FindRecord() {
  if (!st.IndexActive) {
    NotPermitted("No Open Index. Finding records");
    return;
  }
  const std::int32_t remembered = RecNo();
  std::string text = KeyOfCurrentRecord().substr(0, kMaxFindText);
  const entry::Field f =
      MessageRowField("Find: ", entry::Kind::kString, std::max<int>(1, static_cast<int>(text.size())));
  entry::Value v;
  v.text = text;
  entry::Read(f, v);
  text = toolkit::RTrim(v.text);
  toolkit::index::FIND(text);
  if (!toolkit::index::flags.Found) {
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    WriteAt(st.MessageRow, st.WindowLeft, text + " NOT found. Press any key...", st.Normal.Attr());
    ReadKey();
    GO(remembered);
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    return;
  }
  ResetView();
  ClearRow(st.MessageRow, st.WindowLeft, 0x07);
}

// The box covers rows 9 to 14 of the screen (1-based); the command is
// edited in its four blank rows, 0-based rows 9 to 12, which hold 320
// cells, room for the longest command.
void AlterCommand() {
  if (!st.Command) {
    NotPermitted("Altering BROWSE Command");
    return;
  }
  toolkit::images::ShowScreen(toolkit::images::BrowseCommandBox());
  namespace te = toolkit::entry;
  te::GET(9, 0, "", te::Variable(&st.CommandCopy, 255), te::kString, 255);
  te::READ();
  if (st.CommandCopy.size() > 255) st.CommandCopy.resize(255);
  ParseBrowseCommand(st.CommandCopy);
  if (st.RowRecords[1] > 0) GO(st.RowRecords[1]);
  const bool zero_based = te::settings.ZeroBased;
  BrowseSetup(st.CommandCopy);
  te::SetZeroBased(zero_based ? 1 : 0);
}

// Every index open in the area is rebuilt, not only the first: Index_On
// opens what it builds as the area's only order, so the names and KeyMakers
// are taken first and the orders opened again at the end, order 1 last so
// that it is the active one. Halting waits until every index that can be
// rebuilt is rebuilt and open: one index that cannot be made (its
// directory gone, a full disk) leaves the table and the other indexes
// right, and then halts with its own error (or, when the program does not
// halt on errors, says so on the message row and goes on without it).
void ReindexAfterPack() {
  struct Opened {
    std::string name;
    toolkit::KeyMaker maker = nullptr;
    bool rebuilt = false;
  };
  std::array<Opened, toolkit::index::kOrders + 1> orders;
  if (!IndexSlotsPresent()) return;
  for (std::uint8_t n = 1; n <= toolkit::index::kOrders; ++n) {
    orders[n].name = IndexFileName(n);
    if (!orders[n].name.empty()) orders[n].maker = IndexKeyMaker(n);
  }

  const bool halt = toolkit::shared.HaltOnError;
  std::int16_t first_error = 0;
  std::string first_text;
  auto note_error = [&] {
    if (toolkit::shared.ErrorNumber != 0 && first_error == 0) {
      first_error = toolkit::shared.ErrorNumber;
      first_text = toolkit::shared.ErrorText;
    }
  };
  {  // halting off: the first failure is reported below, once
    toolkit::HaltingOff quiet;
    for (int n = 1; n <= toolkit::index::kOrders; ++n) {
      Opened& o = orders[static_cast<std::size_t>(n)];
      if (o.name.empty()) continue;
      ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
      WriteAt(st.MessageRow, st.WindowLeft, "Indexing " + toolkit::RTrim(o.name) + "...", st.Normal.Attr());
      platform::console::Flush();
      toolkit::shared.ErrorNumber = 0;
      toolkit::index::Index_On(o.maker, o.name);
      o.rebuilt = toolkit::shared.ErrorNumber == 0;
      // The engine's text says what failed; which index it was is said here.
      if (!o.rebuilt && first_error == 0) {
        toolkit::SetErrorText(toolkit::shared.ErrorText + " (" + toolkit::RTrim(o.name) + ")");
      }
      note_error();
      ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    }
    toolkit::index::CloseAllIndexes(toolkit::shared.CurrentArea);
    for (int n = toolkit::index::kOrders; n >= 1; --n) {
      const Opened& o = orders[static_cast<std::size_t>(n)];
      if (!o.rebuilt) continue;
      toolkit::shared.ErrorNumber = 0;
      toolkit::index::SetIndex(o.maker, o.name, n);
      note_error();
    }
    st.IndexActive = !IndexFileName(1).empty();
  }
  if (first_error != 0) {
    toolkit::shared.ErrorNumber = first_error;
    toolkit::shared.ErrorText = first_text;
    if (halt && toolkit::shared.TableServices.ReportError != nullptr) {
      toolkit::shared.TableServices.ReportError();
    }
    // A program that does not halt on errors still has its user told that
    // an index was not rebuilt (and is no longer open).
    DiscardKeys();
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
    WriteAt(st.MessageRow, st.WindowLeft,
            first_text + " Error " + std::to_string(first_error) + ". Press any key...", kYellowOnBlack);
    ReadKey();
    ClearRow(st.MessageRow, st.WindowLeft, st.Normal.Attr());
  }
}

}  // namespace browser::internal
