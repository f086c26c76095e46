// The BBS's configuration, user and subboard files on any bytes: opening
// them (the configuration record, its version and data directory), the
// name tree walked for any names, every user record and every subboard
// record with their fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/bbs_support.h"
#include "fuzz/fuzz_support.h"
#include "mail/bbs_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bbs = mail::bbs;
  // The five files, then the names to look up, one a line.
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, fuzz::kBbsParts + 1);
  fuzz::WriteBbsFiles(parts);
  const std::string names = parts[fuzz::kBbsParts];

  fuzz::RunCatchingHalt([&names] {
    if (bbs::TryOpenBbsFiles(bbs::kAllBbsFiles, "") != bbs::OpenStatus::kOk) return;
    (void)bbs::GraphicsFlag();
    std::string_view rest = names;
    for (int i = 0; i < 16 && !rest.empty(); ++i) {
      const std::size_t end = rest.find('\n');
      (void)bbs::FindUser(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    const std::int32_t users = std::min<std::int32_t>(bbs::UserRecordCount(), 300);
    for (std::int32_t n = -1; n <= users; ++n) {
      const bbs::UserRecord user = bbs::ReadUser(n);
      (void)bbs::FindUser(bbs::UserName(user));
      (void)bbs::UserCheckByte(user);
      (void)bbs::UserFirstMessage(user);
      (void)bbs::UserLastMessage(user);
    }
    // A subboard record missing from the file ends the run (I/O error).
    for (int n = 0; n <= 24; ++n) {
      const bbs::IndexRecord index = bbs::ReadIndex(n);
      (void)bbs::SubboardName(index);
      for (int i = 0; i <= bbs::IndexMessageCount(index) && i <= bbs::kIndexMaxMessages + 1; ++i) {
        (void)bbs::IndexEntry(index, i);
      }
    }
  });
  bbs::CloseBbsFiles();
  return 0;
}
