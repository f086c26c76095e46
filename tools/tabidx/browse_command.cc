// tabidx browse TABLE [INDEX FIELD...] [-c COMMAND]: runs BROWSE on TABLE
// with a command string, as a program on the toolkit would; with INDEX,
// that index is opened as order 1 first, its key the stored bytes of the
// FIELDs, so that BROWSE runs in key order with find, re-indexing after a
// pack and the index kept right on appends and edits.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "platform/console.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/screen_image.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "tools/tabidx/commands.h"
#include "tools/tabidx/field_key.h"

namespace {

constexpr char kUsage[] = "usage: tabidx browse TABLE [INDEX FIELD...] [-c COMMAND]\n";

}  // namespace

int TabidxBrowse(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string command = "COMMAND";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" && i + 1 < args.size()) {
      command = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-') {
      positional.push_back(args[i]);
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  // A table alone, or a table, an index and at least one key field.
  if (positional.empty() || positional.size() == 2) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  namespace con = platform::console;
  con::Start(con::Backend::kHeadless, nullptr);
  std::vector<std::uint8_t> record;
  if (!tabidx::OpenTable(positional[0], record)) return toolkit::shared.ErrorNumber;
  toolkit::entry::StartEntry();
  toolkit::images::InitScreenImages();
  browser::StartBrowseUnit();
  if (positional.size() > 2) {
    const std::vector<std::string> fields(positional.begin() + 2, positional.end());
    if (!tabidx::SetKeyFields(fields)) {
      toolkit::table::CloseDatabases();
      return 1;
    }
    toolkit::index::SetIndex(tabidx::FieldKey, positional[1], 1);
    if (toolkit::shared.ErrorNumber != 0) return toolkit::shared.ErrorNumber;
  }

  std::string why;
  if (!con::Start(con::Backend::kTerminal, &why)) {
    toolkit::table::CloseDatabases();
    std::fprintf(stderr, "tabidx: %s\n", why.c_str());
    return 1;
  }
  browser::BROWSE(command);
  toolkit::table::CloseDatabases();
  con::Flush();
  con::Stop();
  return 0;
}
