// READ waiting on a real keyboard (tmux, 80 x 25): the time-out counts on a
// clock that runs on across midnight, and a time-out of 0 never ends READ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/run.h"

namespace {

std::string Probe(const std::string& seconds) {
  return kit_test::ShellQuote(kit_test::TestProgramPath("read_probe")) + " " + seconds;
}

TEST(ReadOnTheTerminal, ATimeOutEndsReadAcrossMidnightWithTheValueStored) {
  kit_test::ScratchDir dir;
  // Two seconds before midnight: the wait goes on into the next day. Six
  // seconds leave room for the keys to arrive on a busy machine.
  kit_test::TmuxSession tmux(Probe("6"), dir.path(), "2026-03-15 23:59:58");
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("READ is waiting")) << tmux.Capture();
  tmux.SendLiteral("ab");
  ASSERT_TRUE(tmux.WaitFor("Value: ab..")) << tmux.Capture();
  ASSERT_EQ(tmux.WaitExit(15000), 0) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("exit code 3, value [ab..]"), std::string::npos) << tmux.Capture();
}

TEST(ReadOnTheTerminal, WithoutATimeOutReadWaitsForTheUser) {
  kit_test::ScratchDir dir;
  kit_test::TmuxSession tmux(Probe("0"), dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("READ is waiting")) << tmux.Capture();
  ::sleep(2);
  EXPECT_EQ(tmux.Capture().find("exit code"), std::string::npos) << tmux.Capture();
  tmux.SendLiteral("x");
  tmux.SendKeys("Enter");
  ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("exit code 0, value [x...]"), std::string::npos) << tmux.Capture();
}

}  // namespace
