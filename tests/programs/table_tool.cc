// table_tool: a small program on the toolkit for the crash and full-disk
// tests. Halting on error is on, as in every program of the kit, so a failed
// write ends it through the halt screen with every table closed.
//
//   table_tool pack NAME          PACK the table (in the current directory)
//   table_tool append NAME COUNT  append COUNT records whose first field
//                                 holds the record's number, right-aligned
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/program.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace {

using namespace toolkit::table;

int Usage() {
  std::fputs("usage: table_tool pack NAME | table_tool append NAME COUNT\n", stderr);
  return 2;
}

// USE with a user record of the size the table needs.
std::vector<std::uint8_t> Use(const std::string& name) {
  const std::uint16_t size = UserRecordSizeOfTable(name);
  std::vector<std::uint8_t> record(size);
  USE(name, record.data(), size);
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (args.size() < 2) return Usage();
  toolkit::StartSharedState();
  StartTableEngine();
  std::vector<std::uint8_t> record = Use(args[1]);
  if (args[0] == "pack" && args.size() == 2) {
    PACK();
  } else if (args[0] == "append" && args.size() == 3) {
    const long count = std::stol(args[2]);
    TableFile& t = CurrentWorkArea().Table;
    if (t.Fields.empty()) return Usage();
    const FieldDesc& first = t.Fields[0];
    for (long i = 0; i < count; ++i) {
      std::fill(t.RawRecord.begin(), t.RawRecord.end(), static_cast<std::uint8_t>(' '));
      std::string number = std::to_string(t.RecordCount + 1);
      if (number.size() < first.Length) number.insert(0, first.Length - number.size(), ' ');
      std::memcpy(t.RawRecord.data() + first.Offset, number.data(), std::min<std::size_t>(number.size(), first.Length));
      WriteRecord(t, t.RecordCount + 1);
    }
  } else {
    return Usage();
  }
  CloseDatabases();
  return 0;
}
