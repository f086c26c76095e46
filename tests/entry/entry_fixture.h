// Headless data entry: the console's cells in memory, keys from a script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "toolkit/entry/entry.h"
#include "toolkit/entry/screen_image.h"
#include "toolkit/table/shared_state.h"

namespace entry_test {

namespace console = platform::console;
namespace keyboard = platform::keyboard;
namespace entry = toolkit::entry;

using namespace std::string_literals;

// An extended key as the keyboard gives it.
inline std::string Ext(std::uint8_t scan) { return "\0"s + static_cast<char>(scan); }
inline std::string Ctrl(char letter) { return std::string(1, static_cast<char>(letter - 'A' + 1)); }

// Screens seen each time the editor took a key.
inline std::vector<std::string>& Snapshots() {
  static std::vector<std::string> shots;
  return shots;
}

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Start(console::Backend::kHeadless, nullptr);
    keyboard::UseScript("");
    toolkit::StartSharedState();
    entry::StartEntry();
    toolkit::images::InitScreenImages();
    Snapshots().clear();
  }
  void TearDown() override {
    keyboard::SetWaitHook(nullptr);
    keyboard::UseNone();
    console::Stop();
  }
  static void Keys(const std::string& bios) { keyboard::UseScript(bios); }
  static void WatchScreen() {
    keyboard::SetWaitHook([] { Snapshots().push_back(console::ScreenText()); });
  }
  // Row y (1-based) of a screen text.
  static std::string RowOf(const std::string& screen, int y) {
    return screen.substr(static_cast<std::size_t>(y - 1) * 81, 80);
  }
};

}  // namespace entry_test
