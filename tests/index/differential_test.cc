// The engine's index files against the plain index (plain_index.h): the
// same bytes for builds and for appends and key changes, over random and
// adversarial key sequences, and the same key order and FIND results.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/index/index_fixture.h"
#include "tests/index/plain_index.h"
#include "toolkit/table/table.h"

namespace index_test {
namespace {

using namespace toolkit::table;
using toolkit::index::CloseAllIndexes;
using toolkit::index::SetIndex;

// The bytes of an index file without the two navigation flags of its
// header, which the plain index does not follow.
std::string WithoutFlags(std::string b) {
  if (b.size() > 12) b[11] = b[12] = 0;
  return b;
}

// The first node (or header) where two index files differ, for a short
// failure message; empty when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b, std::size_t node_size) {
  if (a == b) return {};
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at < n && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) +
         ", first difference in record " + std::to_string(at / node_size) + " at byte " +
         std::to_string(at % node_size);
}

enum class Shape { kRandom, kSorted, kReversed, kAllEqual, kFewValues, kHighBytes };

std::vector<std::string> Keys(Shape shape, std::size_t n, std::size_t len, std::mt19937& rng) {
  std::vector<std::string> keys(n);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (std::size_t i = 0; i < n; ++i) {
    std::string k(len, ' ');
    for (char& c : k) c = alphabet[rng() % alphabet.size()];
    if (shape == Shape::kFewValues) k = std::string(len, "ABC"[rng() % 3]);
    if (shape == Shape::kHighBytes) k[0] = static_cast<char>(rng() % 2 ? 0x41 + rng() % 3 : 0x80 + rng() % 4);
    keys[i] = k;
  }
  if (shape == Shape::kSorted) std::sort(keys.begin(), keys.end());
  if (shape == Shape::kReversed) std::sort(keys.rbegin(), keys.rend());
  if (shape == Shape::kAllEqual) std::fill(keys.begin(), keys.end(), std::string(len, 'Q'));
  return keys;
}

class DifferentialTest : public IndexTest {};

TEST_F(DifferentialTest, BuildsGiveThePlainBytes) {
  struct Case {
    Shape shape;
    std::size_t len;
    std::size_t records;
  };
  std::vector<Case> cases;
  // Batch boundaries: a batch holds 65521 / (L + 5) slots.
  for (std::size_t len : {1, 3, 20, 100}) {
    const std::size_t b = 65521 / (len + 5);
    for (std::size_t n : {b - 1, b, b + 1, 2 * b + 1}) {
      cases.push_back({Shape::kRandom, len, n});
      cases.push_back({Shape::kSorted, len, n});
    }
  }
  for (Shape s : {Shape::kRandom, Shape::kSorted, Shape::kReversed, Shape::kAllEqual,
                  Shape::kFewValues, Shape::kHighBytes}) {
    for (std::size_t n : {0, 1, 2, 10, 300}) cases.push_back({s, 4, n});
  }
  // Node counts about the engine's blocks of 4096 nodes in memory.
  for (std::size_t n : {4094, 4095, 4096, 8191}) {
    cases.push_back({Shape::kRandom, 20, n});
    cases.push_back({Shape::kSorted, 20, n});
  }
  std::mt19937 rng(12);
  for (const Case& c : cases) {
    const std::vector<std::string> keys = Keys(c.shape, c.records, c.len, rng);
    MakeTable("T", keys, c.len);
    const PlainIndex plain = PlainIndex::Build(keys, std::string(c.len, ' '));
    // Both forms of a key maker: the key returned, the key written.
    for (const toolkit::KeyMaker maker : {toolkit::KeyMaker(StoredKey), toolkit::KeyMaker(StoredKeyInto)}) {
      SCOPED_TRACE("shape " + std::to_string(int(c.shape)) + " L " + std::to_string(c.len) + " n " +
                   std::to_string(c.records) + (maker == StoredKey ? " returned" : " written"));
      ASSERT_TRUE(Use("T"));
      toolkit::index::Index_On(maker, "T");
      ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
      CloseAllIndexes(1);
      ASSERT_EQ(FirstDifference(WithoutFlags(Read("T.IND")), plain.bytes(), c.len + 21), "");
      EXPECT_FALSE(Exists("HASHTABL.$$$"));
    }
  }
}

TEST_F(DifferentialTest, AppendsAndKeyChangesGiveThePlainBytes) {
  std::mt19937 rng(7);
  for (Shape s : {Shape::kRandom, Shape::kSorted, Shape::kReversed, Shape::kAllEqual,
                  Shape::kFewValues, Shape::kHighBytes}) {
    // Starts about the engine's blocks of 4096 nodes in memory as well; the
    // key maker of odd starts writes its key, that of even ones returns it.
    for (std::size_t start : {0, 1, 40, 1500, 4094, 4095}) {
      SCOPED_TRACE("shape " + std::to_string(int(s)) + " start " + std::to_string(start));
      const std::size_t len = 4;
      std::vector<std::string> keys = Keys(s, start, len, rng);
      MakeTable("T", keys, len);
      ASSERT_TRUE(Use("T"));
      toolkit::index::Index_On(start % 2 == 0 ? toolkit::KeyMaker(StoredKey) : toolkit::KeyMaker(StoredKeyInto),
                               "T");
      ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
      PlainIndex plain = PlainIndex::Build(keys, std::string(len, ' '));
      const std::vector<std::string> more = Keys(s, 120, len, rng);
      for (std::size_t i = 0; i < more.size(); ++i) {
        {
          // Nodes are written through at once: the file's nodes are the
          // plain index's after every step.
          const std::string f = Read("T.IND");
          const std::string& g = plain.bytes();
          ASSERT_EQ(FirstDifference(f.substr(len + 21), g.substr(len + 21), len + 21), "") << "op " << i;
        }
        // Mostly appends, with key changes of random records between them
        // (each leaves an unlinked or an empty node behind).
        if (!keys.empty() && rng() % 3 == 0) {
          const auto r = static_cast<std::int32_t>(1 + rng() % keys.size());
          GO(r);
          ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
          if (keys[std::size_t(r - 1)] != more[i]) {
            Replace(more[i]);
            ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
            plain.Replace(r, more[i], static_cast<std::int32_t>(keys.size()));
            keys[std::size_t(r - 1)] = more[i];
          }
        } else {
          Append(more[i]);
          ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
          ASSERT_EQ(StoredKey(), more[i]);
          keys.push_back(more[i]);
          plain.Append(more[i], static_cast<std::int32_t>(keys.size()));
        }
      }
      EXPECT_EQ(KeyOrder(), plain.Walk());
      // FIND of whole keys, prefixes and absent keys.
      for (int i = 0; i < 40; ++i) {
        std::string k = keys[rng() % keys.size()].substr(0, 1 + rng() % len);
        if (i % 4 == 0) k[0] = static_cast<char>(k[0] + 1);
        toolkit::index::FIND(k);
        const std::int32_t want = plain.Find(k);
        EXPECT_EQ(toolkit::index::flags.Found, want != 0) << k;
        if (want != 0) {
          EXPECT_EQ(RecNo(), want) << k;
        }
      }
      CloseAllIndexes(1);
      ASSERT_EQ(FirstDifference(WithoutFlags(Read("T.IND")), plain.bytes(), len + 21), "");
      // Reopened, the file gives the same walk, and appends after the
      // highest key and a key change go on from the bytes read.
      SetIndex(StoredKey, "T", 1);
      ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
      EXPECT_EQ(KeyOrder(), plain.Walk());
      for (int i = 0; i < 6; ++i) {
        const std::string k = "\xF0" + std::string(len - 1, static_cast<char>('A' + i));
        if (i == 3) {
          GO(1);
          Replace(k);
          plain.Replace(1, k, static_cast<std::int32_t>(keys.size()));
          keys[0] = k;
        } else {
          Append(k);
          keys.push_back(k);
          plain.Append(k, static_cast<std::int32_t>(keys.size()));
        }
        ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
      }
      EXPECT_EQ(KeyOrder(), plain.Walk());
      CloseAllIndexes(1);
      ASSERT_EQ(FirstDifference(WithoutFlags(Read("T.IND")), plain.bytes(), len + 21), "");
    }
  }
}

}  // namespace
}  // namespace index_test
