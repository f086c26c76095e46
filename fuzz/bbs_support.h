// The BBS files of one fuzz input: CONFIG.BBS, SYSTEM.BBS, USER.BBS,
// INDEX.BBS and MESSAGE.BBS are its first five parts, written into the
// scratch directory. A data directory named in CONFIG.BBS stays inside the
// scratch directory: one that names any other place is emptied, so that no
// input reaches the files of this machine.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mail/bbs_files.h"

namespace fuzz {

constexpr std::size_t kBbsParts = 5;

inline void WriteBbsFiles(std::vector<std::string> parts) {
  std::string& config = parts[0];
  if (config.size() > mail::bbs::kConfigDataPath) {
    const std::size_t from = mail::bbs::kConfigDataPath + 1;
    const std::size_t length = static_cast<unsigned char>(config[mail::bbs::kConfigDataPath]);
    const std::string path = config.substr(from, length);
    if (path.find_first_of("/\\.:") != std::string::npos) config[mail::bbs::kConfigDataPath] = 0;
  }
  for (std::size_t i = 0; i < kBbsParts; ++i) WriteScratchFile(mail::bbs::kFileNames[i], parts[i]);
}

}  // namespace fuzz
