// The block list that keeps an open order's linked nodes in key order,
// against a plain sorted vector: inserts that split blocks, erases that
// empty them, and every bound on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "toolkit/index/tree.h"

namespace {

using toolkit::index::OrderedNodes;

std::vector<std::int32_t> Contents(const OrderedNodes& o) {
  std::vector<std::int32_t> all;
  for (OrderedNodes::Pos p = o.Begin(); p != o.End(); p = o.Next(p)) all.push_back(o.At(p));
  return all;
}

// Position of a bound as an index into the plain vector.
std::size_t IndexOf(const OrderedNodes& o, OrderedNodes::Pos p) {
  std::size_t i = 0;
  for (std::size_t b = 0; b < p.block; ++b) i += o.Blocks()[b].size();
  return i + p.at;
}

TEST(OrderedNodesTest, StaysInOrderThroughSplitsAndEmptiedBlocks) {
  const auto less = [](std::int32_t a, std::int32_t b) { return a < b; };
  std::mt19937 rng(5);
  std::vector<std::int32_t> plain;
  for (std::int32_t i = 0; i < 3000; ++i) plain.push_back(i * 4);
  OrderedNodes o;
  o.Assign(plain);
  ASSERT_EQ(Contents(o), plain);

  for (int round = 0; round < 40; ++round) {
    if (round % 4 == 3) {
      // A run of neighbours taken out: whole blocks go empty.
      if (plain.size() > 1400) {
        const std::size_t from = rng() % (plain.size() - 1300);
        for (int k = 0; k < 1300; ++k) {
          const std::int32_t v = plain[from];
          const OrderedNodes::Pos p = o.LowerBound(v, less);
          ASSERT_EQ(o.At(p), v);
          o.Erase(p);
          plain.erase(plain.begin() + std::ptrdiff_t(from));
        }
      }
    } else {
      // Inserts crowded into one stretch, so one block overflows, or spread.
      const std::int32_t base = static_cast<std::int32_t>(rng() % 12000);
      for (int k = 0; k < 1500; ++k) {
        const std::int32_t v = round % 2 == 0 ? base + static_cast<std::int32_t>(rng() % 8)
                                              : static_cast<std::int32_t>(rng() % 12000);
        o.Insert(o.UpperBound(v, less), v);
        plain.insert(std::upper_bound(plain.begin(), plain.end(), v), v);
      }
    }
    ASSERT_EQ(Contents(o), plain) << "round " << round;
    for (const auto& b : o.Blocks()) {
      ASSERT_FALSE(b.empty());
      ASSERT_LE(b.size(), 2 * OrderedNodes::kBlock);
    }
    for (int k = 0; k < 200; ++k) {
      const std::int32_t v = static_cast<std::int32_t>(rng() % 12100) - 50;
      EXPECT_EQ(IndexOf(o, o.LowerBound(v, less)),
                std::size_t(std::lower_bound(plain.begin(), plain.end(), v) - plain.begin()));
      EXPECT_EQ(IndexOf(o, o.UpperBound(v, less)),
                std::size_t(std::upper_bound(plain.begin(), plain.end(), v) - plain.begin()));
    }
  }
  // Emptied to the last entry and filled again from nothing.
  while (!plain.empty()) {
    o.Erase(o.Begin());
    plain.erase(plain.begin());
  }
  EXPECT_TRUE(o.Empty());
  o.Insert(o.End(), 9);
  o.Insert(o.UpperBound(3, less), 3);
  EXPECT_EQ(Contents(o), (std::vector<std::int32_t>{3, 9}));
}

}  // namespace
