// korval S on any BBS files and any text, then korval R of the same
// address: the free list, the end of the file, the subboard index, the
// mailbox chain and the line encoding all meet damaged data, and what was
// stored is read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/bbs_support.h"
#include "fuzz/korval_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The five files, the address, the sender, the message text.
  std::vector<std::string> parts = fuzz::SplitParts(data, size, fuzz::kBbsParts + 3);
  fuzz::ScratchDir();
  fuzz::WriteBbsFiles(parts);
  fuzz::WriteScratchFile("MSG.TXT", parts[fuzz::kBbsParts + 2]);
  std::vector<std::string> address = fuzz::Words(parts[fuzz::kBbsParts]);
  if (address.empty()) address.push_back("A");
  std::vector<std::string> args = {"S"};
  args.insert(args.end(), address.begin(), address.end());
  args.push_back("-f");
  for (const std::string& word : fuzz::Words(parts[fuzz::kBbsParts + 1])) args.push_back(word);
  args.insert(args.end(), {"-s", "Fuzz", "-n", "MSG.TXT"});
  fuzz::RunKorvalInMemory(args);

  std::vector<std::string> read = {"R"};
  read.insert(read.end(), address.begin(), address.end());
  read.insert(read.end(), {"-b", "1/1/87", "-e", "12/31/86"});
  fuzz::RunKorvalInMemory(read);
  return 0;
}
