// korval R on a terminal (tmux, 80 x 25): code page 437 text shows as UTF-8,
// and with -m the listing stops with "-- more --" until a key is pressed.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

TEST(KorvalListingTerminalTest, PagedListingShowsCodePage437AsUtf8) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  std::string text = "\xC9\xCD\xCD\xCD\xCD\xBB box\n";
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
  ASSERT_EQ(Korval(dir, {"s", "Abe Tollo"}, text).exit_code, 0);

  const auto piped = Korval(dir, {"r", "Abe Tollo"});
  EXPECT_NE(piped.out.find("\xC9\xCD\xCD\xCD\xCD\xBB box"), std::string::npos) << "a pipe gets the bytes as stored";

  kit_test::TmuxSession tmux(kit_test::ShellQuote(kit_test::BinPath("korval")) + " r 'Abe Tollo' -m", dir.path(),
                             kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("-- more --")) << tmux.Capture();
  const std::string page = tmux.Capture();
  EXPECT_NE(page.find("╔════╗ box"), std::string::npos) << page;
  EXPECT_EQ(page.find("line 30"), std::string::npos) << page;
  tmux.SendLiteral("x");
  ASSERT_TRUE(tmux.WaitFor("line 30")) << tmux.Capture();
  EXPECT_EQ(tmux.WaitExit(), 0);
}

// What a user types is UTF-8: the words of the command line and a text typed
// at the terminal are stored as code page 437, the way the board shows them.
TEST(KorvalListingTerminalTest, TypedTextAndArgumentsAreStoredAsCodePage437) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  kit_test::TmuxSession tmux(
      kit_test::ShellQuote(kit_test::BinPath("korval")) + " s 'Abe Tollo' -s 'Grüße'", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Loading text...")) << tmux.Capture();
  tmux.SendLiteral("Köln ╔═╗");
  tmux.SendKeys("Enter C-d");
  ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();

  const auto piped = Korval(dir, {"r", "Abe Tollo"});
  EXPECT_NE(piped.out.find("Subject: Gr\x81\xE1" "e\r\n"), std::string::npos) << piped.out;
  EXPECT_NE(piped.out.find("K\x94ln \xC9\xCD\xBB\r\n"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace korval_e2e
