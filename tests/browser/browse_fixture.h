// Helpers of BROWSE's tests: a table fixture with the console headless and
// the data entry and BROWSE units started, BROWSE run on scripted keys, and
// the screen as it was each time a key was read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "browser/state.h"
#include "platform/console.h"
#include "tests/table/table_fixture.h"

namespace browse_test {

// Key bytes of the extended keys.
inline std::string Ext(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }
inline const std::string kUp = Ext(0x48), kDown = Ext(0x50), kLeft = Ext(0x4B), kRight = Ext(0x4D),
                         kPgUp = Ext(0x49), kPgDn = Ext(0x51), kHome = Ext(0x47), kEnd = Ext(0x4F),
                         kF2 = Ext(0x3C), kF3 = Ext(0x3D), kF4 = Ext(0x3E), kF5 = Ext(0x3F),
                         kF6 = Ext(0x40), kF7 = Ext(0x41);
inline const std::string kCtrlU = "\x15", kEnter = "\r", kEsc = "\x1B";
// A key that does nothing in the grid: the screen seen when it is read is
// the screen after the keys before it.
inline const std::string kLook = " ";

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
inline std::string Trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

struct Screen {
  std::vector<platform::console::Cell> cells;  // 25 rows of 80
  std::string Row(int row) const;               // 0-based
  std::uint8_t Attr(int row, int col) const;    // 0-based
  char Ch(int row, int col) const;
};

class BrowseTest : public table_test::TableTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs BROWSE on the current area with `command`; each batch of keys
  // arrives once the one before it is read up (keys a refusal discards are
  // those of the batch it is in).
  void Browse(const std::string& command, const std::vector<std::string>& batches);
  // The screen when the last key was read.
  const Screen& Last() const { return shots_.back(); }
  const std::vector<Screen>& Shots() const { return shots_; }

  // A table of `count` records: NAME C(12) "Name<i>", CITY C(10), AMOUNT
  // N(8,2) i*1.5, COUNT N(4) i, SINCE D 19650102, OK L (T for odd i).
  void MakeTable(const std::string& name, int count, const std::vector<int>& deleted = {});

  std::vector<Screen> shots_;
};

}  // namespace browse_test
