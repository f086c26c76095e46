// Shared helpers of the index engine's tests: the table tests' scratch
// directory and engine start-up with the index engine started after the
// table engine, one-field tables, and key makers over the stored bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/table/table_fixture.h"
#include "toolkit/index/index.h"

namespace index_test {

// The key of the current record: the first `key_length` stored bytes after
// the deletion flag (field 1 of the tables made here).
extern std::size_t key_length;
std::string StoredKey();
// The same key written into the engine's text (the other form of a KeyMaker).
void StoredKeyInto(std::string& key);

class IndexTest : public table_test::TableTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // name.DBF with one C field KEY of the keys' length (`length` when there
  // are no keys), records in the order given.
  void MakeTable(const std::string& name, const std::vector<std::string>& keys,
                 std::size_t length = 0, const std::vector<bool>& deleted = {});
  // Index_On NAME.IND over the open table with StoredKey.
  void Build(const std::string& index);
  // The records in key order, through GoTop and SKIP(1).
  std::vector<std::int32_t> KeyOrder();
  // Appends a record with this key / changes the current record's key.
  void Append(const std::string& key);
  void Replace(const std::string& key);
};

}  // namespace index_test
