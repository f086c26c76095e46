// The message-base check on any bytes for MESSAGE.BBS, INDEX.BBS and
// USER.BBS: it ends, stays inside the bytes it was given, and what it counts
// fits the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/bbscheck/base_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  const bbscheck::BaseCheck check = bbscheck::CheckMessageBase(parts[0], parts[1], parts[2]);
  const std::size_t records = parts[0].size() / 96;
  if (check.reachable > records || check.free > records || check.orphans > records) std::abort();
  if (check.messages + check.text_records != check.reachable) std::abort();
  if (check.listing.size() != check.messages || check.headers.size() != check.messages) std::abort();
  (void)bbscheck::Describe(check);
  return 0;
}
