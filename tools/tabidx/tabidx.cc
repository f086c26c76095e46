// tabidx: tools on the toolkit's tables and indexes, one subcommand each.
//
//   tabidx SUBCOMMAND ARGS...
//
// Unknown or missing subcommands print the list of them to standard error
// and exit 1.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tabidx/commands.h"

namespace {

struct Subcommand {
  std::string_view name;
  int (*run)(const std::vector<std::string>& args);
  std::string_view usage;
};

constexpr Subcommand kSubcommands[] = {
    {"browse", TabidxBrowse, "browse TABLE [-c COMMAND]"},
};

int Usage() {
  std::fputs("usage: tabidx SUBCOMMAND ARGS...\n", stderr);
  for (const Subcommand& s : kSubcommands) {
    std::fprintf(stderr, "  tabidx %.*s\n", static_cast<int>(s.usage.size()), s.usage.data());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view name = argv[1];
  for (const Subcommand& s : kSubcommands) {
    if (s.name == name) return s.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  return Usage();
}
