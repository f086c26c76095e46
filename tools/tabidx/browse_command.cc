// tabidx browse TABLE [-c COMMAND]: runs BROWSE on TABLE with a command
// string, as a program on the toolkit would.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "platform/console.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "tools/tabidx/commands.h"

int TabidxBrowse(const std::vector<std::string>& args) {
  std::string table;
  std::string command = "COMMAND";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" && i + 1 < args.size()) {
      command = args[++i];
    } else if (table.empty() && !args[i].empty() && args[i][0] != '-') {
      table = args[i];
    } else {
      std::fputs("usage: tabidx browse TABLE [-c COMMAND]\n", stderr);
      return 1;
    }
  }
  if (table.empty()) {
    std::fputs("usage: tabidx browse TABLE [-c COMMAND]\n", stderr);
    return 1;
  }
  namespace con = platform::console;
  con::Start(con::Backend::kHeadless, nullptr);
  toolkit::StartSharedState();
  toolkit::table::StartTableEngine();
  toolkit::entry::StartEntry();
  browser::StartBrowseUnit();

  // The header tells the size of the user record USE wants.
  const std::uint16_t size = toolkit::table::UserRecordSizeOfTable(table);
  std::vector<std::uint8_t> record(size);
  toolkit::shared.CurrentArea = 1;
  toolkit::table::USE(table, record.data(), size);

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
