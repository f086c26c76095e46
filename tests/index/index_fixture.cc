/*
 * Gives index tests one-field tables whose raw record bytes serve as the key. MakeTable writes the
 * file and sets the shared key_length, which both key makers then use to cut the key out of the
 * current record, so it has to run before Build or a key maker is called.
 */
#include "tests/index/index_fixture.h"

#include "toolkit/table/table.h"

namespace index_test {

using namespace toolkit::table;

std::size_t key_length = 3;

std::string StoredKey() {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  return std::string(raw.begin() + 1, raw.begin() + 1 + static_cast<std::ptrdiff_t>(key_length));
}

void StoredKeyInto(std::string& key) {
  const std::vector<std::uint8_t>& raw = CurrentWorkArea().Table.RawRecord;
  key.assign(reinterpret_cast<const char*>(raw.data()) + 1, key_length);
}

void IndexTest::SetUp() {
  TableTest::SetUp();
  toolkit::index::StartIndexEngine();
  // The length is a global, so one left by an earlier test's MakeTable would otherwise carry over.
  key_length = 3;
}

void IndexTest::TearDown() {
  for (std::uint8_t a = 1; a <= kWorkAreas; ++a) toolkit::index::CloseAllIndexes(a);
  TableTest::TearDown();
}

void IndexTest::MakeTable(const std::string& name, const std::vector<std::string>& keys,
                          std::size_t length, const std::vector<bool>& deleted) {
  // A table still open would write its header over the new file.
  CloseDatabases();
  // The first key sets the field width for the whole table, so the keys must be equally long.
  const std::size_t len = keys.empty() ? length : keys.front().size();
  table_test::TableBytes t;
  t.fields = {{"KEY", 'C', static_cast<int>(len)}};
  t.records = keys;
  t.deleted = deleted;
  Write(name + ".DBF", table_test::BuildDbf(t));
  key_length = len;
}

void IndexTest::Build(const std::string& index) { toolkit::index::Index_On(StoredKey, index); }

std::vector<std::int32_t> IndexTest::KeyOrder() {
  std::vector<std::int32_t> out;
  // Stops at an engine error too, leaving the order gathered so far.
  for (GoTop(); !AtEof() && toolkit::shared.ErrorNumber == 0; SKIP(1)) out.push_back(RecNo());
  return out;
}

void IndexTest::Append(const std::string& key) {
  ClearRecord();
  SetText(1, key);
  AddRecord();
}

void IndexTest::Replace(const std::string& key) {
  SetText(1, key);
  REPLACE();
}

}  // namespace index_test
