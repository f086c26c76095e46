// korval and velmot on inputs and command lines that would destroy data or
// never end: a subboard whose numbers have reached 65535, a listing file
// that is a BBS data file, inputs without any line end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

constexpr std::size_t kIndexA = 1024;  // INDEX.BBS record of subboard A

const std::vector<std::string> kBbsFiles = {"CONFIG.BBS", "SYSTEM.BBS", "USER.BBS", "INDEX.BBS",
                                            "MESSAGE.BBS"};

// Two messages on subboard A, then their numbers and the subboard's highest
// number set as given.
void TwoMessagesNumbered(const kit_test::ScratchDir& dir, std::uint16_t first, std::uint16_t second,
                         std::uint16_t highest) {
  MakeBbs(dir);
  ASSERT_EQ(Korval(dir, {"S", "A", "-s", "one"}, "first\n").exit_code, 0);
  ASSERT_EQ(Korval(dir, {"S", "A", "-s", "two"}, "second\n").exit_code, 0);
  std::string index = dir.ReadFile("INDEX.BBS");
  std::string base = dir.ReadFile("MESSAGE.BBS");
  PutWord(base, 96 * Word(index, kIndexA + 33) + 5, first);
  PutWord(base, 96 * Word(index, kIndexA + 35) + 5, second);
  PutWord(index, kIndexA + 31, highest);
  dir.WriteFile("INDEX.BBS", index);
  dir.WriteFile("MESSAGE.BBS", base);
}

TEST(KorvalSubboardNumbersTest, NumbersWrapAfter65535AndStayUnique) {
  struct Case {
    std::uint16_t first, second, highest;
    std::uint16_t expected;  // the number the third message gets
  } cases[] = {
      {65534, 65535, 65535, 1},  // 0 is never given
      {1, 65535, 65535, 2},      // 1 is still carried by a listed message
      {65533, 65534, 65534, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highest);
    kit_test::ScratchDir dir;
    TwoMessagesNumbered(dir, c.first, c.second, c.highest);
    const std::size_t records_before = dir.ReadFile("MESSAGE.BBS").size() / 96;

    const kit_test::RunResult r = Korval(dir, {"S", "A", "-s", "three"}, "third\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Subboard full!"), std::string::npos) << r.err;

    const std::string index = dir.ReadFile("INDEX.BBS");
    const std::string base = dir.ReadFile("MESSAGE.BBS");
    EXPECT_EQ(Word(index, kIndexA + 29), 3);
    EXPECT_EQ(Word(index, kIndexA + 31), c.expected);
    const std::uint16_t h = Word(index, kIndexA + 37);
    EXPECT_EQ(Word(RecordOf(base, 96, h), 5), c.expected);
    // The header and one text block, nothing left over.
    EXPECT_EQ(base.size() / 96, records_before + 2);

    const kit_test::RunResult listing = Korval(dir, {"R", "A"});
    EXPECT_EQ(Count(listing.out, "Msg # "), 3u);
    EXPECT_NE(listing.out.find("Subject: three\r\n\r\nthird\r\n"), std::string::npos) << listing.out;
  }
}

TEST(KorvalSubboardNumbersTest, ASubboardFilledMeanwhileIsRefusedBeforeAnythingIsWritten) {
  // Room for one more message, and six senders at once: one stores it, the
  // others are refused before they write a record.
  constexpr int kSenders = 6;
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  std::string index = dir.ReadFile("INDEX.BBS");
  PutWord(index, kIndexA + 29, 479);
  PutWord(index, kIndexA + 31, 479);
  dir.WriteFile("INDEX.BBS", index);
  std::vector<kit_test::RunResult> results(kSenders);
  std::latch start(kSenders);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSenders; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[static_cast<std::size_t>(i)] = Korval(dir, {"S", "A", "-s", "last"}, "the last one\n");
    });
  }
  for (std::thread& t : threads) t.join();
  int saved = 0, refused = 0;
  for (const kit_test::RunResult& r : results) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (r.err.find("Saving.") != std::string::npos) ++saved;
    if (r.err.find("\r\nSubboard full!\r\n") != std::string::npos) ++refused;
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(refused, kSenders - 1);
  const std::string after = dir.ReadFile("INDEX.BBS");
  EXPECT_EQ(Word(after, kIndexA + 29), 480);
  EXPECT_EQ(Word(after, kIndexA + 31), 480);
  // Record 0, then the one message's header and block: no orphans.
  EXPECT_EQ(dir.ReadFile("MESSAGE.BBS").size(), 3u * 96);
}

TEST(KorvalListingFileTest, ABbsDataFileIsNeverTheListing) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  ASSERT_EQ(Korval(dir, {"S", "A", "-s", "one"}, "first\n").exit_code, 0);
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(::link((dir / "MESSAGE.BBS").c_str(), (dir / "LINKED.TXT").c_str()), 0);
  std::filesystem::create_symlink(dir / "USER.BBS", dir / "sub/users.lst");
  std::vector<std::string> before;
  for (const std::string& name : kBbsFiles) before.push_back(dir.ReadFile(name));

  for (const char* name : {"message.bbs", "MESSAGE.BBS", "./Message.Bbs", "sub\\..\\index.bbs",
                                  "config.bbs", "System.bbs", "LINKED.TXT", "sub/users.lst"}) {
    SCOPED_TRACE(name);
    const kit_test::RunResult r = Korval(dir, {"R", "A", "-n", name});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("\r\nListing file is a BBS data file!\r\n"), std::string::npos) << r.err;
  }
  // Standard output appended to MESSAGE.BBS by the shell.
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  const kit_test::RunResult shell =
      kit_test::Run("/bin/sh", {"-c", "exec \"$0\" R A >> MESSAGE.BBS", kit_test::BinPath("korval")}, opt);
  EXPECT_EQ(shell.exit_code, 1);
  for (std::size_t i = 0; i < kBbsFiles.size(); ++i) {
    EXPECT_TRUE(dir.ReadFile(kBbsFiles[i]) == before[i]) << kBbsFiles[i] << " changed";
  }
  // Any other file takes the listing.
  const kit_test::RunResult ok = Korval(dir, {"R", "A", "-n", "list.txt"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_NE(dir.ReadFile("list.txt").find("\r\nfirst\r\n"), std::string::npos);
}

TEST(EndlessInputTest, AnInputWithoutLineEndsEnds) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  opt.fake_date = kToday;
  opt.timeout_seconds = 30;
  // The text from a file and from standard input: the first line is kept
  // (255 of its bytes), and the text ends there with the warning.
  kit_test::RunResult from_file = kit_test::Run(kit_test::BinPath("korval"), {"S", "A", "-n", "/dev/zero"}, opt);
  opt.stdin_file = "/dev/zero";
  kit_test::RunResult from_stdin = kit_test::Run(kit_test::BinPath("korval"), {"S", "A"}, opt);
  for (const kit_test::RunResult* r : {&from_file, &from_stdin}) {
    EXPECT_EQ(r->exit_code, 0) << r->err;
    EXPECT_NE(r->err.find("Loading text... Warning: file truncated\r\nSaving."), std::string::npos) << r->err;
  }
  const kit_test::RunResult listing = Korval(dir, {"R", "A"});
  EXPECT_EQ(Count(listing.out, "\r\n" + std::string(255, '\0') + "\r\n"), 2u);

  // A mask that never ends: velmot stops with a message and mails nothing.
  ASSERT_EQ(kit_test::Run(kit_test::BinPath("make_sample_bbs"),
                          {kit_test::SourcePath("samples/bbs.txt"), dir.path()}, opt)
                .exit_code,
            0);
  std::filesystem::copy_file(kit_test::SourcePath("samples/SURVEY.DBF"), dir / "SURVEY.DBF");
  opt.stdin_file.clear();
  const kit_test::RunResult velmot =
      kit_test::Run(kit_test::BinPath("velmot"), {"7", "MARA_LIND", "/dev/zero", "SURVEY.DBF"}, opt);
  EXPECT_EQ(velmot.exit_code, 0);
  EXPECT_EQ(velmot.out, "\nError - Mask File line too long!\n\n");
  const kit_test::RunResult mailbox = Korval(dir, {"R", "Mara", "Lind"});
  EXPECT_EQ(Count(mailbox.out, "Msg # "), 0u);
}

}  // namespace
}  // namespace korval_e2e
