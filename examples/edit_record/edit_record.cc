// edit_record: edits one record of a .DBF table on the full screen.
//
//   edit_record TABLE RECNO
//
// Every field of record RECNO gets a line with its name as the label and a
// GET whose type and picture fit the field: text fields any character,
// numbers digits and sign (and the decimal point where the field has
// decimals), dates MM/DD/YYYY checked as dates, logical fields T or F (Y
// and N are taken too). Memo fields are shown, not edited, and so are
// numbers too large for the program's record (beyond 32 bits, or more
// digits than its real keeps): shown as stored, their bytes kept.
//
// Enter or the cursor keys move between the fields. The record is written
// back with REPLACE when the user leaves the last field, or presses Ctrl-W
// or PgDn anywhere; Esc (and ^Q) leave the table untouched. Only fields
// whose value changed are put into the record; nothing changed writes
// nothing. The program ends with one line on standard output that says
// which it was. A table that cannot be opened ends with the halt screen
// and the error number as exit code.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/program.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/memo.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace {

using namespace toolkit::table;
namespace entry = toolkit::entry;
namespace console = platform::console;

// The variable a field is edited in.
using Value = std::variant<std::string, std::int32_t, double, bool>;

struct Line {
  std::uint8_t field = 0;
  Value before, value;
};

int Usage() {
  std::fputs("usage: edit_record TABLE RECNO\n", stderr);
  return 1;
}

// The field's slot of the user record as an editable value.
Value ReadSlot(std::uint8_t n) {
  const std::uint8_t* slot = FieldAddress(n);
  switch (FieldType(n)) {
    case 'D': return GetText(slot, FieldLen(n) + 2u);
    case 'L': return GetBool(slot);
    case 'N':
      if (FieldDec(n) == 0) return GetLong(slot);
      return GetReal(slot);
    default: return GetText(slot, FieldLen(n));
  }
}

void WriteSlot(std::uint8_t n, const Value& v) {
  std::uint8_t* slot = FieldAddress(n);
  switch (FieldType(n)) {
    case 'D': PutText(slot, FieldLen(n) + 2u, std::get<std::string>(v)); break;
    case 'L': PutBool(slot, std::get<bool>(v)); break;
    case 'N':
      if (FieldDec(n) == 0) {
        PutLong(slot, std::get<std::int32_t>(v));
      } else {
        PutReal(slot, std::get<double>(v));
      }
      break;
    default: PutText(slot, FieldLen(n), std::get<std::string>(v)); break;
  }
}

bool Same(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* s = std::get_if<std::string>(&a)) return toolkit::RTrim(*s) == toolkit::RTrim(std::get<std::string>(b));
  return a == b;
}

// Declares the GET of one field at label column 1 of `row`; the field's
// value starts after the longest label.
void DeclareField(Line& line, int row, int label_width) {
  const std::uint8_t n = line.field;
  std::string label = Field(n);
  label.resize(static_cast<std::size_t>(label_width), ' ');
  label += ": ";
  const int len = FieldLen(n);
  Value& v = line.value;
  switch (FieldType(n)) {
    case 'D':
      entry::GET(1, row, label, entry::Variable(&std::get<std::string>(v), 10), entry::kDate);
      break;
    case 'L':
      entry::GET(1, row, label, &std::get<bool>(v), entry::kBoolean);
      entry::SetPicture("@!");
      break;
    case 'N':
      if (FieldDec(n) == 0) {
        entry::GET(1, row, label, &std::get<std::int32_t>(v), entry::kLongInt, len);
        entry::SetPicture(std::string(static_cast<std::size_t>(len), '#'));
      } else {
        entry::GET(1, row, label, &std::get<double>(v), entry::kReal, len, FieldDec(n));
      }
      break;
    default: {
      auto& text = std::get<std::string>(v);
      entry::GET(1, row, label, entry::Variable(&text, static_cast<std::uint8_t>(len)), entry::kString, len);
      entry::SetPicture(std::string(static_cast<std::size_t>(len), 'X'));
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (args.size() != 2) return Usage();
  const std::string& name = args[0];
  char* end = nullptr;
  const long wanted = std::strtol(args[1].c_str(), &end, 10);
  if (args[1].empty() || *end != '\0' || wanted < 1 || wanted > INT32_MAX) return Usage();

  toolkit::StartSharedState();
  StartTableEngine();
  toolkit::shared.CenturyOn = true;

  const std::uint16_t size = UserRecordSizeOfTable(name);
  std::vector<std::uint8_t> record(size);
  USE(name, record.data(), size);
  if (wanted > RecCount()) {
    std::fprintf(stderr, "edit_record: %s has %d records; there is no record %ld.\n", TableName().c_str(),
                 static_cast<int>(RecCount()), wanted);
    CloseDatabases();
    return 1;
  }
  GO(static_cast<std::int32_t>(wanted));

  std::string why;
  if (!console::Start(console::Backend::kTerminal, &why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    CloseDatabases();
    return 1;
  }
  // A hang-up, SIGTERM or SIGINT ends the program as Esc would.
  platform::DeferEndSignals();
  entry::StartEntry();
  entry::settings.EscapeAllowed = true;
  entry::settings.TrueChar = 'T';
  entry::settings.FalseChar = 'F';
  entry::settings.MessageRow = 24;
  entry::settings.BellCount = 1;

  const std::string title = TableName() + "  record " + std::to_string(RecNo()) + " of " +
                            std::to_string(RecCount()) + (record[0] != 0 ? "  (deleted)" : "");
  entry::WriteAt(1, 1, title);
  entry::FastWrite("Enter: next field  Ctrl-W/PgDn: save  Esc: leave without saving", 25, 1, 0x70);

  int label_width = 0;
  for (std::uint8_t n = 1; n <= FieldCount(); ++n) label_width = std::max(label_width, static_cast<int>(Field(n).size()));
  // Reserved whole: each GET keeps the address of its line's variable.
  std::vector<Line> lines;
  lines.reserve(FieldCount());
  int row = 3;
  int hidden = 0;
  constexpr int kLastRow = 22;
  for (std::uint8_t n = 1; n <= FieldCount(); ++n) {
    const int width = FieldType(n) == 'D' ? 10 : FieldLen(n);
    const int rows = (label_width + 2 + width + console::kColumns - 1) / console::kColumns;
    if (row + rows - 1 > kLastRow || lines.size() == entry::kMaxGets) {
      ++hidden;
      continue;
    }
    if (FieldType(n) == 'M' || !FieldHeld(n)) {
      std::string label = Field(n);
      label.resize(static_cast<std::size_t>(label_width), ' ');
      // A number the user record cannot hold is shown as stored and kept.
      std::string shown = FieldType(n) == 'M' ? std::get<std::string>(ReadSlot(n))
                                              : FieldShownAsStored(n) + "  (too large to edit)";
      if (FieldType(n) == 'M') {
        // Beside a memo: the first line of its text, or why it cannot be
        // read, cut at the screen's edge.
        const MemoText memo = CurrentMemo(n);
        const std::string beside = memo.ok ? FirstLine(memo.text) : memo.problem;
        if (!beside.empty()) shown += "  " + beside;
        const std::size_t room = static_cast<std::size_t>(console::kColumns) - label.size() - 2;
        if (shown.size() > room) shown.resize(room);
      }
      entry::WriteAt(1, row, label + ": " + shown);
    } else {
      Line& line = lines.emplace_back();
      line.field = n;
      line.before = ReadSlot(n);
      line.value = line.before;
      DeclareField(line, row, label_width);
    }
    row += rows;
  }
  if (hidden > 0) entry::WriteAt(1, 23, std::to_string(hidden) + " more fields do not fit and are not shown.");

  const entry::ReadResult result = entry::READ();
  bool changed = false;
  if (result.ExitCode == 0 || result.ExitCode == 255) {
    for (const Line& line : lines) {
      if (Same(line.before, line.value)) continue;
      WriteSlot(line.field, line.value);
      changed = true;
    }
    if (changed) REPLACE();
  }
  console::Stop();
  CloseDatabases();
  const std::string recno = std::to_string(wanted);
  if (changed) {
    std::printf("Record %s saved.\n", recno.c_str());
  } else {
    std::printf("Record %s left as it was.\n", recno.c_str());
  }
  return 0;
}
