// korval S on a full disk: MESSAGE.BBS may grow only up to a file-size limit
// that falls inside a record, so the store ends with a short write. The
// message that failed is reachable from nowhere, the base stays consistent,
// and the next message starts on a whole record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tools/bbscheck/base_check.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

// Lines without runs or blanks, so that they are stored as they are.
std::string LongText(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    for (std::size_t j = 0; j < 80; ++j) text.push_back(static_cast<char>('a' + (i + j * 7) % 26));
    text += "\n";
  }
  return text;
}

bbscheck::BaseCheck Check(const kit_test::ScratchDir& dir) {
  return bbscheck::CheckMessageBase(dir.ReadFile("MESSAGE.BBS"), dir.ReadFile("INDEX.BBS"),
                                    dir.ReadFile("USER.BBS"));
}

// korval S with every file it writes limited to `blocks` x 512 bytes, as a
// full disk would stop it (SIGXFSZ ignored, so that a write fails instead).
kit_test::RunResult SendLimited(const kit_test::ScratchDir& dir, int blocks,
                                const std::vector<std::string>& args) {
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  opt.fake_date = kToday;
  opt.timeout_seconds = 20;
  std::vector<std::string> sh = {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"",
                                 kit_test::BinPath("korval")};
  sh.insert(sh.end(), args.begin(), args.end());
  return kit_test::Run("/bin/sh", sh, opt);
}

TEST(KorvalFullDiskTest, AShortWriteLeavesNoMessageHalfListed) {
  struct Case {
    const char* name;
    std::vector<std::string> address;
    std::uint16_t free_at_end;  // free records added at the end of the base first
    int blocks;                 // the file-size limit in 512-byte blocks
    std::size_t partial_after;  // bytes of a partial record left after the next message
  } cases[] = {
      // 2560 = 26 records + 64 bytes; the next message overwrites them.
      {"subboard, no free records", {"A"}, 0, 5, 0},
      // 3584 = 37 records + 32 bytes; the next message takes free records.
      {"mailbox, free records first", {"Abe", "Tollo"}, 3, 7, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::ScratchDir dir;
    MakeBbs(dir);
    for (int i = 0; i < 12; ++i) {
      std::vector<std::string> args = {"S"};
      args.insert(args.end(), c.address.begin(), c.address.end());
      ASSERT_EQ(Korval(dir, args, "message " + std::to_string(i) + "\n").exit_code, 0);
    }
    std::string base = dir.ReadFile("MESSAGE.BBS");
    ASSERT_EQ(base.size(), 25u * 96);
    for (std::uint16_t k = 0; k < c.free_at_end; ++k) {
      const std::uint16_t n = static_cast<std::uint16_t>(25 + k);
      base += std::string(96, '\0');
      PutWord(base, 96u * n, k + 1 < c.free_at_end ? n + 1 : 0);
    }
    if (c.free_at_end > 0) PutWord(base, 0, 25);
    dir.WriteFile("MESSAGE.BBS", base);
    dir.WriteFile("long.txt", LongText(30));  // 28 text blocks

    std::vector<std::string> args = {"S"};
    args.insert(args.end(), c.address.begin(), c.address.end());
    args.insert(args.end(), {"-s", "big", "-n", "long.txt"});
    const kit_test::RunResult failed = SendLimited(dir, c.blocks, args);
    EXPECT_EQ(failed.exit_code, 101);
    EXPECT_NE(failed.err.find("Runtime error 101: Disk write error (MESSAGE.BBS)"), std::string::npos)
        << failed.err;
    const bbscheck::BaseCheck after_failure = Check(dir);
    EXPECT_FALSE(bbscheck::HasDamageBeyondInterruptedStore(after_failure)) << bbscheck::Describe(after_failure);
    EXPECT_EQ(after_failure.messages, 12u);
    EXPECT_NE(after_failure.partial_bytes, 0u) << "the limit falls inside a record";

    // The next message goes on from the last whole record.
    args = {"S"};
    args.insert(args.end(), c.address.begin(), c.address.end());
    args.insert(args.end(), {"-s", "after"});
    ASSERT_EQ(Korval(dir, args, "after the full disk\n").exit_code, 0);
    const bbscheck::BaseCheck after = Check(dir);
    std::printf("korval S on a full disk (%s): exit %d, %zu messages, %zu partial bytes and %zu orphaned "
                "records after the short write; %zu messages, %zu partial bytes and %zu orphaned records "
                "after the next message\n",
                c.name, failed.exit_code, after_failure.messages, after_failure.partial_bytes,
                after_failure.orphans, after.messages, after.partial_bytes, after.orphans);
    EXPECT_FALSE(bbscheck::HasDamageBeyondInterruptedStore(after)) << bbscheck::Describe(after);
    EXPECT_EQ(after.partial_bytes, c.partial_after);
    EXPECT_EQ(after.messages, 13u);
    std::vector<std::string> list = {"R"};
    list.insert(list.end(), c.address.begin(), c.address.end());
    const kit_test::RunResult listing = Korval(dir, list);
    EXPECT_EQ(Count(listing.out, "Msg # "), 13u);
    EXPECT_EQ(Count(listing.out, "Subject: big"), 0u);
    for (int i = 0; i < 12; ++i) {
      EXPECT_NE(listing.out.find("\r\nmessage " + std::to_string(i) + "\r\n"), std::string::npos) << i;
    }
    EXPECT_NE(listing.out.find("Subject: after\r\n\r\nafter the full disk\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace korval_e2e
