// A plain index for comparison: the .IND bytes made the slow way, one
// descent from the root per key, exactly in the steps the index engine's
// design describes (batches of the hash table, the slot generator, linear
// probing, the descent, unlinking or emptying a removed key's node). The
// engine reaches the same bytes by other means; the tests compare both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace index_test {

class PlainIndex {
 public:
  // The index Index_On gives for a table whose record r (1-based) has key
  // keys[r - 1]; `sample` is the key of the blank record (empty table).
  static PlainIndex Build(const std::vector<std::string>& keys, const std::string& sample);

  // A record appended with `key` as record number `rec`.
  void Append(const std::string& key, std::int32_t rec);
  // Record `rec` (of `record_count`) changed its key to `key`.
  void Replace(std::int32_t rec, const std::string& key, std::int32_t record_count);

  // The live records in key order.
  std::vector<std::int32_t> Walk() const;
  // The first live record in key order whose key begins with `prefix`, or 0.
  std::int32_t Find(const std::string& prefix) const;

  const std::string& bytes() const { return bytes_; }

 private:
  std::size_t L_ = 0;
  std::size_t N_ = 0;
  std::string bytes_;
  std::string lowest_;
  std::string highest_;

  std::int32_t Count() const { return static_cast<std::int32_t>(bytes_.size() / N_); }
  std::int32_t Get(std::int32_t n, std::size_t field) const;
  void Set(std::int32_t n, std::size_t field, std::int32_t v);
  std::string Key(std::int32_t n) const { return bytes_.substr(n * N_ + 21, L_); }
  void Insert(const std::string& key, std::int32_t rec);
  std::vector<std::int32_t> InOrder() const;  // every linked node
};

}  // namespace index_test
