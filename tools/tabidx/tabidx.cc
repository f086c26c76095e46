// tabidx: index tools for users and tests, on the database toolkit.
//
//   tabidx build TABLE INDEX FIELD...
//   tabidx browse [-r] TABLE [INDEX FIELD... [-i INDEX FIELD...]...] [-c COMMAND]
//   tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]
//
// The key of an index made or opened here is the concatenation of the
// named fields' bytes as stored in the table. `tabidx` alone shows the help.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program.h"
#include "platform/standard_options.h"
#include "tools/tabidx/commands.h"

namespace {

constexpr std::string_view kHelp[] = {
    "tabidx: indexes and exports of .DBF tables",
    "  tabidx build TABLE INDEX FIELD...",
    "      builds INDEX over every record of TABLE; the key is the FIELDs'",
    "      stored bytes, one after the other (1 to 100 bytes in all)",
    "  tabidx browse [-r] TABLE [INDEX FIELD... [-i INDEX FIELD...]...] [-c COMMAND]",
    "      browses TABLE, in the order of INDEX (keyed by the FIELDs) when given;",
    "      each -i opens one more index (up to seven), kept up to date as well;",
    "      -r opens TABLE for reading only: nothing can be changed",
    "  tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]",
    "      writes TABLE as CSV (UTF-8, CR LF, a header line of the field names) to",
    "      FILE or standard output; -f picks and orders fields, -d leaves out",
    "      records marked deleted",
    "Exit code 0, or the error number shown on the halt screen.",
};

void WriteHelp(std::FILE* to) {
  for (std::string_view line : kHelp) std::fprintf(to, "%.*s\n", static_cast<int>(line.size()), line.data());
}

struct Command {
  std::string_view name;
  int (*run)(const std::vector<std::string>& args);
};

constexpr Command kCommands[] = {
    {"build", TabidxBuild},
    {"browse", TabidxBrowse},
    {"export", TabidxExport},
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (platform::AnswerStandardOption(args, {kHelp, "tabidx " KIT_VERSION})) return 0;
  if (args.empty()) {
    WriteHelp(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (args[0] == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "tabidx: unknown command \"%s\"\n", args[0].c_str());
  WriteHelp(stderr);
  return 1;
}
