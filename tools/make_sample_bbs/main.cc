// make_sample_bbs DESCRIPTION CONFIG-DIR [DATA-DIR]: writes CONFIG.BBS into
// CONFIG-DIR and SYSTEM.BBS, USER.BBS, INDEX.BBS and an empty MESSAGE.BBS
// into DATA-DIR (CONFIG-DIR when not given).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/program.h"
#include "platform/standard_options.h"
#include "tools/make_sample_bbs/sample_bbs.h"

namespace {

// Takes one description through three stages, read, parse and write, each of which must succeed
// before the next starts, so a faulty description is refused before any output file is touched.
// The whole text is held in memory because the parser takes it as a single view. The exit status
// is 0 on success or after an answered standard option, 2 for a wrong number of arguments and 1
// for a failed stage.
constexpr std::string_view kHelp[] = {
    "usage: make_sample_bbs DESCRIPTION CONFIG-DIR [DATA-DIR]",
    "",
    "Writes CONFIG.BBS into CONFIG-DIR, and SYSTEM.BBS, USER.BBS (with its name",
    "tree), INDEX.BBS and an empty MESSAGE.BBS into DATA-DIR (CONFIG-DIR when",
    "not given), from the text DESCRIPTION of a board's users and subboards.",
};

}  // namespace

int main(int argc, char** argv) {
  if (platform::AnswerStandardOption(platform::ProgramArguments(argc, argv),
                                     {kHelp, "make_sample_bbs " KIT_VERSION})) {
    return 0;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_sample_bbs DESCRIPTION CONFIG-DIR [DATA-DIR]\n");
    return 2;
  }
  platform::File file;
  if (int err = file.Open(argv[1], platform::OpenMode::kRead); err != 0) {
    std::fprintf(stderr, "make_sample_bbs: cannot open %s (DOS error %d)\n", argv[1], err);
    return 1;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    std::size_t got = 0;
    if (int err = file.Read(buf, sizeof buf, &got); err != 0) {
      std::fprintf(stderr, "make_sample_bbs: cannot read %s (DOS error %d)\n", argv[1], err);
      return 1;
    }
    // Only a read of no bytes without an error ends the loop; a partly filled buffer is appended
    // and reading goes on.
    if (got == 0) break;
    text.append(buf, got);
    // Tested after the append, so exactly 16777216 bytes still pass and the text exceeds that by
    // at most one buffer before it is refused.
    if (text.size() > (1u << 24)) {
      std::fprintf(stderr, "make_sample_bbs: %s is too large for a description\n", argv[1]);
      return 1;
    }
  }
  sample_bbs::Description description;
  std::string error;
  if (!sample_bbs::ParseDescription(text, &description, &error)) {
    std::fprintf(stderr, "make_sample_bbs: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string data_dir = argc == 4 ? argv[3] : argv[2];
  if (!sample_bbs::WriteSampleBbs(description, argv[2], data_dir, &error)) {
    std::fprintf(stderr, "make_sample_bbs: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
