// korval R on any BBS files: the subboard or mailbox named by the input
// listed with headers and texts, so that the name tree, the subboard index,
// header chains, text-block chains and the line decoding all meet damaged
// data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/bbs_support.h"
#include "fuzz/korval_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The five files, then the address (a subboard letter or a user name).
  std::vector<std::string> parts = fuzz::SplitParts(data, size, fuzz::kBbsParts + 1);
  fuzz::ScratchDir();
  fuzz::WriteBbsFiles(parts);
  std::vector<std::string> args = {"R"};
  for (const std::string& word : fuzz::Words(parts[fuzz::kBbsParts])) args.push_back(word);
  if (args.size() == 1) args.push_back("A");
  // The whole stored window, and the -m form of the reference lines.
  args.insert(args.end(), {"-b", "1/1/87", "-e", "12/31/86", "-m"});
  fuzz::RunKorvalInMemory(args);
  return 0;
}
