// The table engine on any bytes as a .DBF file: opened the way every
// program of the toolkit opens a table (the header first for the size of
// the user record, then USE), read through in both directions with every
// field taken from the user record, and changed: a record appended, one
// replaced, one marked and the table packed. Halting is off, so a refused
// file ends in an error number, never in a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace {

using namespace toolkit::table;

constexpr int kMaxSteps = 5000;

void ReadFields() {
  for (std::uint8_t n = 1; n <= FieldCount(); ++n) {
    const std::uint8_t* slot = FieldAddress(n);
    if (slot == nullptr) continue;
    switch (FieldType(n)) {
      case 'C':
      case 'M':
        (void)GetText(slot, FieldLen(n));
        break;
      case 'D':
        (void)GetText(slot, FieldLen(n) + 2u);
        break;
      case 'L':
        (void)GetBool(slot);
        break;
      case 'N':
        // Whether the user record holds the stored number, and its text.
        (void)FieldHeld(n);
        (void)FieldShownAsStored(n);
        if (FieldDec(n) == 0) {
          (void)GetLong(slot);
        } else {
          (void)GetReal(slot);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    fuzz::ScratchDir();
    toolkit::StartSharedState();
    StartTableEngine();
    return true;
  }();
  (void)started;
  if (size == 0) return 0;
  // The first byte chooses the settings and the changes; the rest is the file.
  const std::uint8_t choice = data[0];
  fuzz::WriteScratchFile("T.DBF", std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  fuzz::RunCatchingHalt([choice] {
    toolkit::shared.HaltOnError = false;
    toolkit::shared.ErrorNumber = 0;
    toolkit::shared.CenturyOn = (choice & 1) != 0;
    toolkit::shared.HideDeleted = (choice & 2) != 0;

    const std::uint16_t record_size = UserRecordSizeOfTable("T.DBF");
    if (!engine.DbOk) return;
    std::vector<std::uint8_t> record(record_size);
    USE("T.DBF", record.data(), record_size);
    if (!engine.DbOk) {
      CloseDatabases();
      return;
    }
    int steps = 0;
    for (GoTop(); !AtEof() && steps < kMaxSteps; SKIP(1), ++steps) ReadFields();
    for (GoBottom(); !AtBof() && steps < 2 * kMaxSteps; SKIP(-1), ++steps) ReadFields();
    GO(RecCount() / 2 + 1);
    ReadFields();
    if ((choice & 4) != 0) {
      AddRecord();
      REPLACE();
    }
    if ((choice & 8) != 0) {
      GoTop();
      DeleteRecord();
      PACK();
      for (GoTop(); !AtEof() && steps < 3 * kMaxSteps; SKIP(1), ++steps) ReadFields();
    }
    CloseDatabases();
  });
  return 0;
}
