// The index engine on any bytes as an .IND file, over a table that is any
// bytes too: the table opened the way every program of the toolkit opens
// one, the index opened as order 1 (or 2) with a key made of the record's
// first L stored bytes (L as the index's header gives it), walked in key
// order both ways, searched, moved onto every record, changed by a REPLACE
// and an append, rebuilt, and closed. Halting is off, so a refused file
// ends in an error number, never in a crash or a hang.
//
// Input: a first byte choosing the order and the changes, then the index
// file and the table file, separated as fuzz_support.h says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace {

using namespace toolkit::table;

constexpr int kMaxSteps = 2000;
std::size_t key_length = 1;

// The first key_length bytes of the record after its deletion flag,
// blanks past its end: what tabidx makes of the table's leading fields.
std::string Key() {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  std::string k(key_length, ' ');
  for (std::size_t i = 0; i < key_length && i + 1 < raw.size(); ++i) k[i] = static_cast<char>(raw[i + 1]);
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    fuzz::ScratchDir();
    toolkit::StartSharedState();
    StartTableEngine();
    toolkit::index::StartIndexEngine();
    return true;
  }();
  (void)started;
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::vector<std::string> parts = fuzz::SplitParts(data + 1, size - 1, 2);
  fuzz::ClearScratchDir();
  fuzz::WriteScratchFile("T.IND", parts[0]);
  fuzz::WriteScratchFile("T.DBF", parts[1]);
  key_length = parts[0].size() > 10 ? std::clamp<std::size_t>(std::uint8_t(parts[0][10]), 1, 100) : 1;

  fuzz::RunCatchingHalt([choice] {
    toolkit::shared.HaltOnError = false;
    toolkit::shared.ErrorNumber = 0;
    toolkit::shared.HideDeleted = (choice & 1) != 0;
    toolkit::index::flags.PadFindKey = (choice & 2) != 0;

    TableFile probe;
    probe.Name = "T.DBF";
    OpenTable(probe);
    if (!engine.DbOk) return;
    const std::uint16_t record_size = UserRecordSizeOf(probe);
    CloseTable(probe);
    std::vector<std::uint8_t> record(record_size);
    USE("T.DBF", record.data(), record_size);
    if (!engine.DbOk) {
      CloseDatabases();
      return;
    }
    toolkit::index::SetIndex(Key, "T", (choice & 4) != 0 ? 2 : 1);
    int steps = 0;
    for (GoTop(); !AtEof() && steps < kMaxSteps; SKIP(1), ++steps) {
    }
    for (GoBottom(); !AtBof() && steps < 2 * kMaxSteps; SKIP(-1), ++steps) {
    }
    const std::string key = Key();
    for (std::size_t n : {std::size_t{1}, key.size()}) toolkit::index::FIND(key.substr(0, n));
    toolkit::index::FIND("\xFF");
    const std::int32_t count = std::min<std::int32_t>(RecCount(), 50);
    for (std::int32_t r = 1; r <= count; ++r) GO(r);
    if ((choice & 8) != 0 && count > 0) {
      GO(1);
      // The first field's first byte (after the user record's deletion
      // flag and a text field's length byte): a key change for the keys
      // made here.
      if (record.size() > 2) record[2] ^= 0x20;
      REPLACE();
      ClearRecord();
      AddRecord();
    }
    if ((choice & 16) != 0) {
      toolkit::shared.ErrorNumber = 0;
      toolkit::index::Index_On(Key, "T");
      for (GoTop(); !AtEof() && steps < 3 * kMaxSteps; SKIP(1), ++steps) {
      }
    }
    CloseDatabases();
  });
  return 0;
}
