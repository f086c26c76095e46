#include "tests/browser/browse_fixture.h"

#include <cstdio>

#include "browser/browse.h"
#include "platform/keyboard.h"
#include "toolkit/entry/entry.h"

namespace browse_test {

namespace con = platform::console;

namespace {

std::vector<Screen>* recording = nullptr;
int byte_before = -1;  // the key byte read before this one

// Called before every key byte is read: one picture per key, none before
// the scan code of an extended key.
void Shoot() {
  if (recording == nullptr) return;
  const bool scan_code = byte_before == 0;
  byte_before = scan_code ? -1 : platform::keyboard::PeekKey();
  if (scan_code) return;
  Screen s;
  s.cells.reserve(con::kColumns * con::kRows);
  for (int y = 1; y <= con::kRows; ++y) {
    for (int x = 1; x <= con::kColumns; ++x) s.cells.push_back(con::GetCell(x, y));
  }
  recording->push_back(std::move(s));
}

}  // namespace

std::string Screen::Row(int row) const {
  std::string out;
  for (int c = 0; c < con::kColumns; ++c) out.push_back(Ch(row, c));
  return out;
}
std::uint8_t Screen::Attr(int row, int col) const {
  return cells.at(static_cast<std::size_t>(row * con::kColumns + col)).attr;
}
char Screen::Ch(int row, int col) const {
  return static_cast<char>(cells.at(static_cast<std::size_t>(row * con::kColumns + col)).ch);
}

void BrowseTest::SetUp() {
  TableTest::SetUp();
  std::string why;
  ASSERT_TRUE(con::Start(con::Backend::kHeadless, &why)) << why;
  toolkit::entry::StartEntry();
  browser::StartBrowseUnit();
}

void BrowseTest::TearDown() {
  platform::keyboard::SetWaitHook(nullptr);
  recording = nullptr;
  platform::keyboard::UseNone();
  TableTest::TearDown();
}

void BrowseTest::Browse(const std::string& command, const std::vector<std::string>& batches) {
  shots_.clear();
  recording = &shots_;
  byte_before = -1;
  platform::keyboard::UseScript(batches.empty() ? std::string() : batches[0]);
  for (std::size_t i = 1; i < batches.size(); ++i) platform::keyboard::PushScriptLater(batches[i]);
  platform::keyboard::SetWaitHook(Shoot);
  browser::BROWSE(command);
  platform::keyboard::SetWaitHook(nullptr);
  recording = nullptr;
}

void BrowseTest::MakeTable(const std::string& name, int count, const std::vector<int>& deleted) {
  table_test::TableBytes t;
  t.fields = {{"NAME", 'C', 12}, {"CITY", 'C', 10}, {"AMOUNT", 'N', 8, 2},
              {"COUNT", 'N', 4},  {"SINCE", 'D', 8}, {"OK", 'L', 1}};
  for (int i = 1; i <= count; ++i) {
    char rec[80];
    std::snprintf(rec, sizeof rec, "%-12s%-10s%8.2f%4d19650102%c", ("Name" + std::to_string(i)).c_str(),
                  ("City" + std::to_string(i)).c_str(), i * 1.5, i % 10000, i % 2 ? 'T' : 'F');
    t.records.push_back(rec);
  }
  t.deleted.assign(static_cast<std::size_t>(count), false);
  for (int d : deleted) t.deleted[static_cast<std::size_t>(d - 1)] = true;
  Write(name, table_test::BuildDbf(t));
}

}  // namespace browse_test
