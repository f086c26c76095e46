// tabidx browse [-r] TABLE [INDEX FIELD... [-i INDEX FIELD...]...] [-c COMMAND]:
// runs BROWSE on TABLE with a command string, as a program on the toolkit
// would; with -r the table is opened for reading only and browsed as with
// NOMODIFY. The first INDEX is opened as order 1, its key the stored bytes of
// its FIELDs, so that BROWSE runs in key order with find, re-indexing after
// a pack and the index kept right on appends and edits; each -i group opens
// one more index as the next order (2 to 7), kept right as well.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/screen_image.h"
#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "tools/tabidx/commands.h"
#include "tools/tabidx/field_key.h"

namespace {

constexpr char kUsage[] =
    "usage: tabidx browse [-r] TABLE [INDEX FIELD... [-i INDEX FIELD...]...] [-c COMMAND]\n";

}  // namespace

int TabidxBrowse(const std::vector<std::string>& args) {
  std::string table;
  std::vector<std::vector<std::string>> indexes;  // INDEX FIELD... for orders 1, 2, ...
  std::string command = "COMMAND";
  bool bad = false, read_only = false;
  for (std::size_t i = 0; i < args.size() && !bad; ++i) {
    if (args[i] == "-r" && table.empty() && !read_only) {
      read_only = true;
    } else if (args[i] == "-c" && i + 1 < args.size()) {
      command = args[++i];
    } else if (args[i] == "-i") {
      bad = indexes.empty();
      indexes.emplace_back();
    } else if (args[i].empty() || args[i][0] == '-') {
      bad = true;
    } else if (table.empty()) {
      table = args[i];
    } else {
      if (indexes.empty()) indexes.emplace_back();
      indexes.back().push_back(args[i]);
    }
  }
  // A table alone, or a table and up to seven indexes with a key field each.
  bad = bad || table.empty() || indexes.size() > static_cast<std::size_t>(tabidx::kMaxKeys);
  for (const std::vector<std::string>& index : indexes) bad = bad || index.size() < 2;
  if (bad) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  namespace con = platform::console;
  con::Start(con::Backend::kHeadless, nullptr);
  std::vector<std::uint8_t> record;
  if (!tabidx::OpenTable(table, record, read_only)) return toolkit::shared.ErrorNumber;
  toolkit::entry::StartEntry();
  toolkit::images::InitScreenImages();
  browser::StartBrowseUnit();
  // Every key's fields are checked before any index is opened.
  for (std::size_t n = 1; n <= indexes.size(); ++n) {
    const std::vector<std::string>& index = indexes[n - 1];
    if (!tabidx::SetKeyFields(std::vector<std::string>(index.begin() + 1, index.end()), static_cast<int>(n))) {
      toolkit::table::CloseDatabases();
      return 1;
    }
  }
  for (std::size_t n = 1; n <= indexes.size(); ++n) {
    const int order = static_cast<int>(n);
    toolkit::index::SetIndex(tabidx::FieldKeyMaker(order), indexes[n - 1][0], order);
    if (toolkit::shared.ErrorNumber != 0) return toolkit::shared.ErrorNumber;
    // The help window names the fields of each key.
    std::string fields;
    for (std::size_t f = 1; f < indexes[n - 1].size(); ++f) fields += (f > 1 ? "+" : "") + indexes[n - 1][f];
    browser::SetIndexKeyText(order, fields);
  }

  std::string why;
  con::FollowTerminalSize(true);  // the grid fills a terminal larger than 80 x 25
  if (!con::Start(con::Backend::kTerminal, &why)) {
    toolkit::table::CloseDatabases();
    std::fprintf(stderr, "tabidx: %s\n", why.c_str());
    return 1;
  }
  // A hang-up, SIGTERM or SIGINT ends the browse as Esc would.
  platform::DeferEndSignals();
  browser::BROWSE(command);
  toolkit::table::CloseDatabases();
  con::Flush();
  con::Stop();
  return 0;
}
