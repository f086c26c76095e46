// The memo readers on any bytes as a memo file: an input is its first byte
// (the kind: dBASE III .DBT, dBASE IV .DBT or FoxPro .FPT, by its value
// modulo 3), four bytes of the block number (little-endian), and the memo
// file's bytes. The memo is read from memory and through a real file of
// the scratch directory, the two must agree, and the first line is taken
// as edit_record shows it. No read may leave the file and no input may make
// the reader take more than the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/table/memo.h"
#include "toolkit/table/table.h"

namespace {

using namespace toolkit::table;

constexpr MemoKind kKinds[] = {MemoKind::kDbase3, MemoKind::kDbase4, MemoKind::kFox};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const MemoKind kind = kKinds[data[0] % 3];
  const std::uint32_t block = std::uint32_t{data[1]} | (std::uint32_t{data[2]} << 8) |
                              (std::uint32_t{data[3]} << 16) | (std::uint32_t{data[4]} << 24);
  const std::string file(reinterpret_cast<const char*>(data + 5), size - 5);
  MemoSource s;
  s.size = static_cast<std::int64_t>(file.size());
  s.name = "F.DBT";
  s.read = [&file](std::int64_t offset, std::size_t n, std::uint8_t* out) -> std::size_t {
    // A reader that asks outside the file is a finding.
    if (offset < 0 || static_cast<std::size_t>(offset) > file.size() ||
        n > file.size() - static_cast<std::size_t>(offset)) {
      std::abort();
    }
    std::memcpy(out, file.data() + offset, n);
    return n;
  };
  const MemoText m = ReadMemo(kind, s, block);
  if (m.ok && m.text.size() > file.size()) std::abort();
  (void)FirstLine(m.text);

  // The same through a table and its memo file on disk.
  fuzz::ScratchDir();
  fuzz::ClearScratchDir();
  const char* memo_name = kind == MemoKind::kFox ? "F.FPT" : "F.DBT";
  fuzz::WriteScratchFile(memo_name, file);
  TableFile t;
  t.Name = "F.DBF";
  t.Memo = kind;
  FieldDesc f;
  f.Name = "TEXT";
  f.Type = 'M';
  f.Length = 10;
  f.Offset = 1;
  t.Fields.push_back(f);
  char ref[16];
  std::snprintf(ref, sizeof ref, "%10u", block);
  t.RawRecord.assign(11, ' ');
  std::memcpy(t.RawRecord.data() + 1, ref, 10);
  MemoFile memo;
  OpenMemo(t, &memo);
  const MemoText again = ReadMemoField(memo, t, t.Fields[0]);
  if (again.ok != m.ok || again.text != m.text) std::abort();
  return 0;
}
