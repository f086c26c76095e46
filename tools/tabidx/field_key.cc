/*
 * Turns named table fields into index keys. SetKeyFields resolves the names against the open table
 * into offsets and lengths kept in key_fields, and the key makers later cut those ranges out of
 * the current work area's raw record. OpenTable therefore comes first, then SetKeyFields, then
 * whatever asks for keys.
 */
#include "tools/tabidx/field_key.h"

#include <array>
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
// The fields of each key, by key number (0 unused).
std::array<std::vector<KeyField>, kMaxKeys + 1> key_fields;

void KeyOf(const std::vector<KeyField>& fields, std::string& key) {
  const std::vector<std::uint8_t>& raw = toolkit::table::CurrentWorkArea().Table.RawRecord;
  key.clear();
  for (const KeyField& f : fields) {
    // A range that runs past the record buffer adds nothing, so the key comes out shorter; with no
    // fields set it is empty.
    if (f.offset + f.length > raw.size()) continue;
    key.append(reinterpret_cast<const char*>(raw.data() + f.offset), f.length);
  }
}

// A key maker receives only the string to fill, so its key number is fixed at compile time:
// KeyNumber<3> reads key_fields[3].
template <int N>
void KeyNumber(std::string& key) {
  KeyOf(key_fields[N], key);
}

constexpr toolkit::KeyMaker kMakers[kMaxKeys + 1] = {
    nullptr,        KeyNumber<1>, KeyNumber<2>, KeyNumber<3>,
    KeyNumber<4>,   KeyNumber<5>, KeyNumber<6>, KeyNumber<7>,
};

}  // namespace

bool OpenTable(const std::string& table, std::vector<std::uint8_t>& record, bool read_only) {
  using namespace toolkit::table;
  toolkit::StartSharedState();
  // Four-digit years: a date edited in a browse keeps its century.
  toolkit::shared.CenturyOn = true;
  StartTableEngine();
  toolkit::index::StartIndexEngine();
  // The header tells the size of the user record USE wants; a table that
  // cannot be read halts here.
  const std::uint16_t size = UserRecordSizeOfTable(table);
  if (!engine.DbOk) return false;
  record.assign(size, 0);
  // The flag belongs to the shared engine, so it is set for this USE alone and cleared afterwards.
  engine.OpenReadOnly = read_only;
  USE(table, record.data(), size);
  engine.OpenReadOnly = false;
  return toolkit::shared.ErrorNumber == 0;
}

bool SetKeyFields(const std::vector<std::string>& names, int which) {
  using namespace toolkit::table;
  std::vector<KeyField>& fields = key_fields.at(static_cast<std::size_t>(which));
  fields.clear();
  const TableFile& t = CurrentWorkArea().Table;
  for (const std::string& name : names) {
    // Field numbers start at 1, with 0 for an unknown name, hence the n - 1 below.
    const std::uint8_t n = FieldNo(name);
    if (n == 0) {
      std::fprintf(stderr, "tabidx: %s has no field %s\n", t.Name.c_str(), name.c_str());
      return false;
    }
    const FieldDesc& f = t.Fields[n - 1];
    fields.push_back({f.Offset, f.Length});
  }
  return true;
}

void FieldKey(std::string& key) { KeyOf(key_fields[1], key); }

toolkit::KeyMaker FieldKeyMaker(int which) {
  // A number outside the range, such as 0 or 8, gives null instead of indexing past kMakers.
  return which >= 1 && which <= kMaxKeys ? kMakers[which] : nullptr;
}

}  // namespace tabidx
