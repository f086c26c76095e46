// korval run inside the fuzz target on the BBS files of one input, its
// screen and listing kept in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mail/bbs_files.h"
#include "mail/korval.h"
#include "mail/terminal_output.h"

namespace fuzz {

// The words of `text` (blank-separated, at most 60 characters of it), but
// none that korval could take for an option: the options are the target's
// own, so that no input names a file to write outside the scratch directory.
inline std::vector<std::string> Words(std::string_view text) {
  text = text.substr(0, 60);
  std::vector<std::string> words;
  std::string word;
  auto take = [&] {
    if (!word.empty() && word[0] != '-' && word[0] != '/') words.push_back(word);
    word.clear();
  };
  for (char ch : text) {
    if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\0') {
      take();
    } else {
      word += ch;
    }
  }
  take();
  return words;
}

// Runs korval with `args`; a run that ends the program ends here.
inline void RunKorvalInMemory(const std::vector<std::string>& args) {
  static std::string output;
  output.clear();
  mail::term::CaptureForTests(&output, false, 1);
  RunCatchingHalt([&args] { (void)mail::RunKorval(args); });
  mail::bbs::CloseBbsFiles();
}

}  // namespace fuzz
