/*
 * Builds two lists of key and record number, one cut from the table's records and sorted, the
 * other gathered by an in-order walk of the index tree, and compares them place by place. The
 * first thing found wrong ends the check and is returned as text. Sizes are checked before the
 * bytes are read, since the number readers do no range check of their own.
 */
#include "tests/support/index_check.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kit_test {

namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint32_t U16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) + 256u * static_cast<unsigned char>(b[at + 1]);
}

}  // namespace

std::string CheckIndexAgainstTable(const std::string& dbf, const std::string& ind, std::size_t offset,
                                   std::size_t length) {
  if (dbf.size() < 32) return "table shorter than its header";
  const std::size_t hl = U16(dbf, 8), rl = U16(dbf, 10), count = U32(dbf, 4);
  if (rl == 0 || dbf.size() < hl + count * rl) return "table shorter than its records";
  std::vector<std::pair<std::string, std::uint32_t>> expected;
  for (std::size_t r = 1; r <= count; ++r) {
    expected.push_back({dbf.substr(hl + (r - 1) * rl + offset, length), static_cast<std::uint32_t>(r)});
  }
  // The stable sort leaves equal keys in the order they were added, which is record order.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  if (ind.size() < 21) return "index shorter than its header";
  const std::size_t L = static_cast<unsigned char>(ind[10]), N = L + 21;
  if (L != length) return "key length " + std::to_string(L);
  const std::size_t nodes = ind.size() / N;
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  std::vector<std::pair<std::uint32_t, bool>> stack;
  if (nodes > 1) stack.push_back({1, false});
  std::size_t steps = 0;
  while (!stack.empty()) {
    // A proper tree takes at most three steps per node and one more, so passing this limit means
    // that some node is reached more than once.
    if (++steps > 4 * nodes + 10) return "the tree has a cycle";
    auto [n, visited] = stack.back();
    stack.pop_back();
    if (n == 0) continue;
    if (n >= nodes) return "node " + std::to_string(n) + " beyond the file";
    const std::size_t at = n * N;
    if (visited) {
      // A node with record number 0 adds no key, but its subtrees are still walked.
      if (U32(ind, at) != 0) seen.push_back({ind.substr(at + 21, L), U32(ind, at)});
      continue;
    }
    // The stack hands back the last entry first: the link at 12 with the lower keys, then the node
    // itself, then the link at 8.
    stack.push_back({U32(ind, at + 8), false});
    stack.push_back({n, true});
    stack.push_back({U32(ind, at + 12), false});
  }
  if (seen.size() != expected.size()) {
    return std::to_string(seen.size()) + " keys for " + std::to_string(expected.size()) + " records";
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] != expected[i]) {
      return "key " + std::to_string(i + 1) + " is [" + seen[i].first + "] of record " +
             std::to_string(seen[i].second) + ", not [" + expected[i].first + "] of record " +
             std::to_string(expected[i].second);
    }
  }
  return "";
}

}  // namespace kit_test
