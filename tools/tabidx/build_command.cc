// tabidx build TABLE INDEX FIELD...: Index_On over TABLE into INDEX with a
// key made of the named fields' stored bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"
#include "tools/tabidx/commands.h"
#include "tools/tabidx/field_key.h"

int TabidxBuild(const std::vector<std::string>& args) {
  if (args.size() < 3) {
    std::fputs("usage: tabidx build TABLE INDEX FIELD...\n", stderr);
    return 1;
  }
  std::vector<std::uint8_t> record;
  if (!tabidx::OpenTable(args[0], record)) return toolkit::shared.ErrorNumber;
  const std::vector<std::string> fields(args.begin() + 2, args.end());
  if (!tabidx::SetKeyFields(fields)) return 1;
  toolkit::index::Index_On(tabidx::FieldKey, args[1]);
  toolkit::table::CloseDatabases();
  return 0;
}
