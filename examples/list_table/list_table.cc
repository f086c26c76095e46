// list_table: shows every record of a .DBF table with its field names.
//
//   list_table TABLE [-d]
//
// TABLE is found like any table the toolkit opens (".DBF" added when the
// name has no dot, any case). -d hides the records marked deleted. The
// program does what every toolkit program does: shared state and table
// engine started in that order, the table opened with USE in work area 1
// bound to a user record of the size the table needs, then moved through
// with GoTop and SKIP, each field read from its slot in the user record.
// A table that cannot be opened ends with the halt screen and the error
// number as exit code.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/program.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace {

using namespace toolkit::table;

// The value of field n in the user record as text.
std::string FieldValue(std::uint8_t n) {
  const std::uint8_t* slot = FieldAddress(n);
  switch (FieldType(n)) {
    case 'C':
    case 'M':
      return toolkit::RTrim(GetText(slot, FieldLen(n)));
    case 'D':
      return GetText(slot, FieldLen(n) + 2u);
    case 'L':
      return GetBool(slot) ? "T" : "F";
    case 'N':
      // A number the user record cannot hold, as stored.
      if (!FieldHeld(n)) return FieldShownAsStored(n);
      if (FieldDec(n) == 0) return std::to_string(GetLong(slot));
      {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(FieldDec(n)), GetReal(slot));
        return text;
      }
    default:
      return "";
  }
}

int Usage() {
  std::fputs("usage: list_table TABLE [-d]\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  std::string name;
  bool hide_deleted = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-d") {
      hide_deleted = true;
    } else if (name.empty()) {
      name = args[i];
    } else {
      return Usage();
    }
  }
  if (name.empty()) return Usage();

  toolkit::StartSharedState();
  StartTableEngine();
  toolkit::shared.CenturyOn = true;
  toolkit::shared.HideDeleted = hide_deleted;

  // The user record's size depends on the fields: read the header once.
  const std::uint16_t size = UserRecordSizeOfTable(name);
  std::vector<std::uint8_t> record(size);
  USE(name, record.data(), size);

  // Texts are code page 437; a terminal shows them as UTF-8.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  auto show = [terminal](const std::string& cp437) {
    const std::string text = terminal ? platform::Cp437ToUtf8(cp437) : cp437;
    std::fwrite(text.data(), 1, text.size(), stdout);
  };

  show(TableName() + ": " + std::to_string(RecCount()) + " records, " +
       std::to_string(FieldCount()) + " fields\n");
  std::size_t width = 0;
  for (std::uint8_t n = 1; n <= FieldCount(); ++n) width = std::max(width, Field(n).size());
  for (GoTop(); !AtEof(); SKIP(1)) {
    show("\nRecord " + std::to_string(RecNo()) + (record[0] != 0 ? " (deleted)\n" : "\n"));
    for (std::uint8_t n = 1; n <= FieldCount(); ++n) {
      std::string line = "  " + Field(n);
      line.append(width + 2 - Field(n).size(), ' ');
      show(line + FieldValue(n) + "\n");
    }
  }
  CloseDatabases();
  return 0;
}
