// BROWSE on a work area with an index open (a small in-memory index of a
// chosen key order, through the slots the index engine fills): moves follow
// key order, the menu and status line show the index, and a page ends
// where the order ends, whatever the record numbers there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "browser/state.h"
#include "tests/browser/browse_fixture.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace browse_test {
namespace {

using namespace toolkit::table;
using browser::internal::st;

// The key order: record numbers, first key first. With keys, the order is
// that of the keys (the NAME field), kept up to date by REPLACE.
struct FakeIndex {
  std::vector<std::int32_t> order;
  std::vector<std::string> keys;  // by record number; empty: a fixed order
  std::size_t pos = 0;
  bool at_end = false, at_start = false;
};
FakeIndex fake;

std::string NameOfCurrent() { return toolkit::RTrim(GetText(FieldAddress(1), FieldLen(1))); }

std::size_t PositionOf(std::int32_t rec) {
  return static_cast<std::size_t>(std::find(fake.order.begin(), fake.order.end(), rec) - fake.order.begin());
}

void InstallFakeIndex(std::vector<std::int32_t> key_order) {
  fake = {};
  fake.order = std::move(key_order);
  toolkit::IndexHooks& h = toolkit::shared.IndexHooks;
  h.HasIndex = [] { return true; };
  h.SyncIndexToRecord = [] {
    const TableFile& t = CurrentWorkArea().Table;
    fake.at_end = t.CurrentRecord > t.RecordCount;
    fake.at_start = false;
    if (!fake.at_end) fake.pos = PositionOf(t.CurrentRecord);
  };
  h.FindNextRec = [] {
    if (fake.at_end || fake.pos + 1 >= fake.order.size()) {
      fake.at_end = true;
      return fake.order[fake.pos];
    }
    fake.at_start = false;
    return fake.order[++fake.pos];
  };
  h.FindPriorRec = [] {
    if (fake.at_end) {
      fake.at_end = false;
      fake.pos = fake.order.size() - 1;
      return fake.order[fake.pos];
    }
    if (fake.pos == 0) {
      fake.at_start = true;
      return fake.order[0];
    }
    return fake.order[--fake.pos];
  };
  h.FindFirstRec = [] {
    fake.pos = 0;
    fake.at_end = fake.at_start = false;
    return fake.order.front();
  };
  h.FindLastRec = [] {
    fake.pos = fake.order.size() - 1;
    fake.at_end = fake.at_start = false;
    return fake.order.back();
  };
  h.IndexAtEnd = [] { return fake.at_end; };
  h.IndexAtStart = [] { return fake.at_start; };
  h.AddRecordKeys = [] {};
  h.IndexFileName = [](std::uint8_t& n) { return std::string(n == 1 ? "NAMES.IND" : ""); };
  h.SaveCurrentKeys = [] {};
  h.UpdateRecordKeys = [] {
    if (fake.keys.empty()) return;
    fake.keys[static_cast<std::size_t>(RecNo())] = NameOfCurrent();
    std::stable_sort(fake.order.begin(), fake.order.end(), [](std::int32_t a, std::int32_t b) {
      return fake.keys[static_cast<std::size_t>(a)] < fake.keys[static_cast<std::size_t>(b)];
    });
    fake.pos = PositionOf(RecNo());
  };
  h.IndexKeyMaker = [](std::uint8_t&) -> toolkit::KeyMaker {
    if (!fake.keys.empty()) return [] { return NameOfCurrent(); };
    return [] { return "KEY" + std::to_string(RecNo()) + "-0123456789"; };
  };
  h.MarkIndexAtStart = [] { fake.at_start = true; };
  h.CloseAllIndexes = [] {};
  toolkit::shared.IndexEnginePresent = true;
}

// Key order 1, 3..21, 2, 22..40: twenty steps after record 1 comes record
// 2, so a page from record 1 must not be taken for a page off the end.
std::vector<std::int32_t> Shuffled() {
  std::vector<std::int32_t> order = {1};
  for (int r = 3; r <= 21; ++r) order.push_back(r);
  order.push_back(2);
  for (int r = 22; r <= 40; ++r) order.push_back(r);
  return order;
}

TEST_F(BrowseTest, PagesFollowTheKeyOrder) {
  MakeTable("CUST.DBF", 40);
  struct Case {
    std::string keys;
    int current, top;
  } cases[] = {
      {kPgDn, 2, 2},              // the 21st key
      {kPgDn + kPgDn, 40, 40},    // off the end: the last key on top
      {kPgDn + kPgDn + kPgDn, 40, 40},
      {kEnd + kPgUp, 21, 21},
      {kDown + kDown, 4, 1},
      {kEnd + kUp, 39, 39},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    InstallFakeIndex(Shuffled());
    GoTop();
    Browse("", {c.keys + kLook});
    EXPECT_EQ(RecNo(), c.current) << testing::PrintToString(c.keys);
    EXPECT_EQ(st.RowRecords[1], c.top) << testing::PrintToString(c.keys);
    CloseDatabases();
  }
}

// An edit that changes the key moves the record in key order: the grid
// follows it to its new place, or with NOFOLLOW starts again at the record
// that was on the top row (at the one below it when the edited record was
// the top one).
TEST_F(BrowseTest, AnEditThatMovesTheRecordInKeyOrder) {
  const std::string rename = kF2 + kHome + "\x19" "Zed" + kEnter;
  struct Case {
    std::string command, keys;
    std::vector<std::int32_t> order;
    int top;          // record on the top row, and current
    int zed_row;      // screen row of the edited record
  } cases[] = {
      {"", kDown + rename, {1, 3, 4, 5, 2}, 2, 2},
      {"NOFOLLOW", kDown + rename, {1, 3, 4, 5, 2}, 1, 6},
      {"NOFOLLOW", rename, {2, 3, 4, 5, 1}, 2, 6},
  };
  for (const Case& c : cases) {
    MakeTable("CUST.DBF", 5);
    ASSERT_TRUE(Use("CUST"));
    InstallFakeIndex({1, 2, 3, 4, 5});
    fake.keys = {"", "Name1", "Name2", "Name3", "Name4", "Name5"};
    GoTop();
    browser::SetEnterMode('S');
    Browse(c.command, {c.keys + kLook});
    const std::string what = c.command + testing::PrintToString(c.keys);
    EXPECT_EQ(fake.order, c.order) << what;
    EXPECT_EQ(st.RowRecords[1], c.top) << what;
    EXPECT_EQ(RecNo(), c.top) << what;
    EXPECT_EQ(Last().Row(c.zed_row).substr(0, 6), "Zed   ") << what;
    if (c.zed_row != 2) {
      EXPECT_EQ(Last().Row(2).substr(0, 6), "Name" + std::to_string(c.top) + " ") << what;
    }
    CloseDatabases();
  }
}

TEST_F(BrowseTest, AnOpenIndexShowsInTheMenuAndStatusLine) {
  MakeTable("CUST.DBF", 40);
  ASSERT_TRUE(Use("CUST"));
  InstallFakeIndex(Shuffled());
  GoTop();
  Browse("", {kDown + kLook + kF6 + kEnter + kLook});
  const Screen& s = Shots()[1];
  EXPECT_EQ(Trimmed(s.Row(0)), "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo  F6=Find");
  EXPECT_EQ(s.Row(23).substr(26, 9), "NAMES.IND");
  EXPECT_EQ(s.Row(23).substr(42, 3), " 15");        // "KEY3-0123456789"
  EXPECT_EQ(s.Row(23).substr(46, 9), "KEY3-0123");
  EXPECT_EQ(s.Row(3).substr(0, 6), "Name3 ");      // the second key
  // F6 is not refused while an index is open.
  EXPECT_EQ(Last().Row(24).find("not permitted"), std::string::npos);
}

}  // namespace
}  // namespace browse_test
