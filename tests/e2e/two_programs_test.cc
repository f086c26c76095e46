// Two of the kit's programs on one table, each in its own tmux pane at
// 80 x 25: both append and each gets its own record, and a pack in one is
// refused while the other has the table open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"

namespace {

std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return v;
}

// NAME C(12) "Name<i>"; record 2 marked deleted.
std::string Table(int count) {
  std::string h = kit_test::DbfHeader(static_cast<std::uint32_t>(count), {{"NAME", 'C', 12}});
  for (int i = 1; i <= count; ++i) {
    char rec[32];
    std::snprintf(rec, sizeof rec, "%c%-12s", i == 2 ? '*' : ' ', ("Name" + std::to_string(i)).c_str());
    h += rec;
  }
  return h + "\x1A";
}

void Append(kit_test::TmuxSession& tmux, const std::string& name, int count) {
  tmux.SendKeys("F3");
  ASSERT_TRUE(tmux.WaitFor("Proceed to append record?", 20000)) << tmux.Capture();
  tmux.SendKeys("Y");
  ASSERT_TRUE(tmux.WaitFor("/" + std::to_string(count), 20000)) << tmux.Capture();
  tmux.SendLiteral(name);
  tmux.SendKeys("Enter");
  tmux.SendKeys("F5");
  ASSERT_TRUE(tmux.WaitFor("Go to record", 20000)) << tmux.Capture();
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor(name, 20000)) << tmux.Capture();
}

TEST(TwoProgramsTest, AppendsOfBothAreKeptAndAPackWaitsForTheOther) {
  kit_test::ScratchDir dir;
  const std::string before = Table(4);
  dir.WriteFile("CUST.DBF", before);
  kit_test::TmuxSession first(kit_test::ShellQuote(kit_test::BinPath("tabidx")) + " browse cust", dir.path());
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first.WaitFor("Rec:1/4", 20000)) << first.Capture();
  kit_test::TmuxSession second(kit_test::ShellQuote(kit_test::BinPath("tabulon")) + " cust", dir.path());
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(second.WaitFor("Rec:1/4", 20000)) << second.Capture();

  // The pack in the second would replace the file under the first.
  second.SendKeys("F4");
  ASSERT_TRUE(second.WaitFor("(Pack)", 20000)) << second.Capture();
  second.SendKeys("Y");
  ASSERT_TRUE(second.WaitFor("Another program has CUST.DBF open: not packed. Press any key...", 20000))
      << second.Capture();
  second.SendKeys("Space");
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);

  // Both append; each record gets a number of its own.
  Append(first, "FromFirst", 5);
  Append(second, "FromSecond", 6);
  first.SendKeys("Escape");
  EXPECT_EQ(first.WaitExit(20000), 0);
  second.SendKeys("Escape");
  EXPECT_EQ(second.WaitExit(20000), 0);

  const std::string after = dir.ReadFile("CUST.DBF");
  ASSERT_EQ(Get32(after, 4), 6u);
  const std::size_t hl = 32 * 2 + 1, rl = 13;
  EXPECT_EQ(after.substr(hl + 4 * rl, rl), " FromFirst   ");
  EXPECT_EQ(after.substr(hl + 5 * rl, rl), " FromSecond  ");
  EXPECT_EQ(after.size(), hl + 6 * rl + 1);
  EXPECT_EQ(after.back(), '\x1A');
}

}  // namespace
