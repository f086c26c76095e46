#include "tools/tabidx/field_key.h"

#include <cstdio>

#include "toolkit/index/index.h"
#include "toolkit/table/shared_state.h"
#include "toolkit/table/table.h"

namespace tabidx {

namespace {

struct KeyField {
  std::size_t offset;
  std::size_t length;
};
std::vector<KeyField> key_fields;

}  // namespace

bool OpenTable(const std::string& table, std::vector<std::uint8_t>& record) {
  using namespace toolkit::table;
  toolkit::StartSharedState();
  StartTableEngine();
  toolkit::index::StartIndexEngine();
  // The header tells the size of the user record USE wants; a table that
  // cannot be read halts here.
  const std::uint16_t size = UserRecordSizeOfTable(table);
  if (!engine.DbOk) return false;
  record.assign(size, 0);
  USE(table, record.data(), size);
  return toolkit::shared.ErrorNumber == 0;
}

bool SetKeyFields(const std::vector<std::string>& names) {
  using namespace toolkit::table;
  key_fields.clear();
  const TableFile& t = CurrentWorkArea().Table;
  for (const std::string& name : names) {
    const std::uint8_t n = FieldNo(name);
    if (n == 0) {
      std::fprintf(stderr, "tabidx: %s has no field %s\n", t.Name.c_str(), name.c_str());
      return false;
    }
    const FieldDesc& f = t.Fields[n - 1];
    key_fields.push_back({f.Offset, f.Length});
  }
  return true;
}

std::string FieldKey() {
  const std::vector<std::uint8_t>& raw = toolkit::table::CurrentWorkArea().Table.RawRecord;
  std::string key;
  for (const KeyField& f : key_fields) {
    if (f.offset + f.length > raw.size()) continue;
    key.append(reinterpret_cast<const char*>(raw.data() + f.offset), f.length);
  }
  return key;
}

}  // namespace tabidx
