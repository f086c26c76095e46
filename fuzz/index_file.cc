// The index engine on any bytes as an .IND file over a small table: the
// table is opened the way tabidx opens one (its header first for the size of
// the user record, then USE), the index is opened with SetIndex as order 1,
// and the table is moved through in key order: GoTop, SKIP forwards to the
// end, GoBottom, SKIP backwards to the start, GO, and FIND of every key the
// input names. Changes follow on request: a record appended and one
// replaced, so that a damaged tree also takes new keys and loses old ones,
// and an index built anew over the table with Index_On and walked likewise.
// Halting is off, so a refused index ends in an error number, never in a
// crash or a hang.
//
// An input is three parts (fuzz_support.h): the table (its first byte
// chooses the settings and the changes, the rest is T.DBF), the index file
// I.IND, and the keys to find, one a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace {

using namespace toolkit::table;

constexpr int kMaxSteps = 2000;
constexpr std::size_t kMaxFinds = 64;

// The key length the index file claims; the key maker gives keys of it
// (or one byte more, to meet the engine's refusal of a wrong key).
std::size_t g_key_length = 1;
bool g_wrong_length = false;

// The key of the current record: the stored bytes after the deletion flag,
// as tabidx makes them for an index over the table's first fields.
std::string FirstBytesKey() {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  std::string key;
  if (raw.size() > 1) key.assign(reinterpret_cast<const char*>(raw.data() + 1), raw.size() - 1);
  key.resize(g_key_length + (g_wrong_length ? 1 : 0), ' ');
  return key;
}

// Reads where the table stands, as a program would after each move.
void Look() {
  (void)RecNo();
  (void)AtEof();
  (void)AtBof();
  (void)toolkit::index::IndexFileName(1);
}

void Walk(int& steps) {
  for (GoTop(); !AtEof() && steps < kMaxSteps; SKIP(1), ++steps) Look();
  for (GoBottom(); !AtBof() && steps < 2 * kMaxSteps; SKIP(-1), ++steps) Look();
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
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  if (parts[0].empty()) return 0;
  const auto choice = static_cast<std::uint8_t>(parts[0][0]);
  fuzz::ClearScratchDir();
  fuzz::WriteScratchFile("T.DBF", std::string_view(parts[0]).substr(1));
  fuzz::WriteScratchFile("I.IND", parts[1]);
  if ((choice & 0x10) != 0) fuzz::WriteScratchFile("J.IND", parts[1]);
  g_key_length = parts[1].size() > 10 ? static_cast<std::uint8_t>(parts[1][10]) : 1;
  g_wrong_length = (choice & 0x20) != 0;
  std::vector<std::string> keys;
  for (std::size_t from = 0; from < parts[2].size() && keys.size() < kMaxFinds;) {
    const std::size_t end = std::min(parts[2].find('\n', from), parts[2].size());
    keys.push_back(parts[2].substr(from, end - from));
    from = end + 1;
  }

  fuzz::RunCatchingHalt([&] {
    namespace ix = toolkit::index;
    toolkit::shared.HaltOnError = false;
    toolkit::shared.ErrorNumber = 0;
    toolkit::shared.HideDeleted = (choice & 1) != 0;
    ix::flags.PadFindKey = (choice & 2) != 0;

    const std::uint16_t record_size = UserRecordSizeOfTable("T.DBF");
    if (!engine.DbOk) return;
    std::vector<std::uint8_t> record(record_size);
    USE("T.DBF", record.data(), record_size);
    if (!engine.DbOk) {
      CloseDatabases();
      return;
    }
    ix::SetIndex(FirstBytesKey, "I", 1);
    if ((choice & 0x10) != 0) ix::SetIndex(FirstBytesKey, "J", 2);
    int steps = 0;
    Walk(steps);
    GO(RecCount() / 2 + 1);
    Look();
    for (const std::string& key : keys) {
      ix::FIND(key);
      Look();
      if (ix::flags.Found) {
        SKIP(1);
        Look();
        SKIP(-2);
        Look();
      }
    }
    if ((choice & 4) != 0) {
      AddRecord();
      REPLACE();
      Look();
    }
    if ((choice & 8) != 0) {
      // The record on top takes the first key asked for as its first field,
      // so that REPLACE moves its key in every open order.
      GoTop();
      std::uint8_t* slot = FieldAddress(1);
      if (slot != nullptr && FieldType(1) == 'C') {
        PutText(slot, FieldLen(1), keys.empty() ? std::string_view("~") : std::string_view(keys.front()));
        REPLACE();
      }
      Walk(steps);
    }
    if ((choice & 0x40) != 0) {
      // An index built anew over the same table replaces the orders.
      ix::Index_On(FirstBytesKey, "K");
      Walk(steps);
    }
    CloseDatabases();
  });
  return 0;
}
