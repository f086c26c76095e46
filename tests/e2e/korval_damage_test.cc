// korval on damaged or unwritable BBS files: it never hangs, never crashes
// and never overwrites a stored message.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

// Abe's mailbox with three one-line messages: headers 1, 3, 5, blocks 2, 4, 6.
void ThreeMessages(const kit_test::ScratchDir& dir) {
  MakeBbs(dir);
  for (const char* text : {"first\n", "second\n", "third\n"}) {
    const auto r = Korval(dir, {"s", "Abe Tollo"}, text);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
}

TEST(KorvalDamageTest, DamagedMailboxChainsEndTheListingAndTheAppend) {
  struct Case {
    const char* name;
    std::uint16_t next_of_5;       // offset 5 of the last header
    std::uint16_t last;            // Abe's last-message field
    std::size_t listed;
    std::size_t header_errors;
  };
  const std::vector<Case> cases = {
      {"loop back to the first", 1, 5, 3, 0},
      {"link to a text block", 2, 5, 3, 1},
      {"link beyond the file", 9000, 5, 3, 1},
      {"last names a text block", 0, 4, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::ScratchDir dir;
    ThreeMessages(dir);
    std::string base = dir.ReadFile("MESSAGE.BBS");
    PutWord(base, 96 * 5 + 5, c.next_of_5);
    dir.WriteFile("MESSAGE.BBS", base);
    std::string users = dir.ReadFile("USER.BBS");
    PutWord(users, 176 * 2 + 110, c.last);
    dir.WriteFile("USER.BBS", users);

    const auto listing = Korval(dir, {"r", "Abe Tollo"});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    EXPECT_EQ(Count(listing.out, "Subject: "), c.listed);
    EXPECT_EQ(Count(listing.out, "Error in Message Header!\r\n"), c.header_errors);

    const std::string stored = dir.ReadFile("MESSAGE.BBS");
    const auto r = Korval(dir, {"s", "Abe Tollo"}, "fourth\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string after = dir.ReadFile("MESSAGE.BBS");
    for (std::size_t block : {2u, 4u, 6u}) {
      EXPECT_EQ(RecordOf(after, 96, block), RecordOf(stored, 96, block)) << "text block " << block;
    }
    const auto again = Korval(dir, {"r", "Abe Tollo"});
    EXPECT_EQ(Count(again.out, "fourth\r\n"), 1u) << again.out;
    EXPECT_EQ(Count(again.out, "first\r\n"), 1u) << again.out;
  }
}

// A free list that is plainly broken, at its head or by coming back to a
// record, would have the message written over records in use: korval S
// refuses the base before it writes anything and names the check to run.
// A list that runs out of the file after good records (what a store stopped
// half-way leaves) is given up there and the file extended instead.
TEST(KorvalDamageTest, ABrokenFreeListIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::uint16_t head;
    std::uint16_t link_of_7;  // first word of an extra record 7
    std::string line;         // the refusal, "" when the message is stored
  };
  const Case cases[] = {
      {"head past the file", 40, 0,
       "Message base damaged: the free list starts at record 40, past the end of MESSAGE.BBS (8 records)"
       " - nothing stored; check it with bbscheck"},
      {"list comes back", 7, 7,
       "Message base damaged: the free list comes back to record 7 - nothing stored; check it with bbscheck"},
      {"list runs out of the file", 7, 40, ""},
  };
  for (const Case& c : cases) {
    kit_test::ScratchDir dir;
    ThreeMessages(dir);
    std::string base = dir.ReadFile("MESSAGE.BBS") + std::string(96, '\0');
    ASSERT_EQ(base.size(), 8u * 96);
    PutWord(base, 0, c.head);
    PutWord(base, 7 * 96, c.link_of_7);
    dir.WriteFile("MESSAGE.BBS", base);
    const std::string users = dir.ReadFile("USER.BBS");
    const auto r = Korval(dir, {"s", "Rita Vanek"}, "new\n");
    const std::string after = dir.ReadFile("MESSAGE.BBS");
    if (!c.line.empty()) {
      EXPECT_EQ(r.exit_code, 1) << c.what;
      EXPECT_NE(r.err.find("\r\n" + c.line + "\r\n"), std::string::npos) << c.what << "\n" << r.err;
      EXPECT_EQ(r.err.find("Loading text"), std::string::npos) << c.what;
      EXPECT_EQ(after, base) << c.what;
      EXPECT_EQ(dir.ReadFile("USER.BBS"), users) << c.what;
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    // Record 7 takes the header, the text goes to the end of the file; no
    // stored record is overwritten.
    EXPECT_EQ(after.substr(96, 6 * 96), base.substr(96, 6 * 96)) << c.what;
    EXPECT_EQ(after.size(), 9u * 96) << c.what;
    EXPECT_EQ(Word(after, 0), 0) << c.what;
    EXPECT_EQ(Word(dir.ReadFile("USER.BBS"), 176 * 3 + 108), 7) << c.what;
  }
}

TEST(KorvalDamageTest, TruncatedAndGarbledFilesNeverCrash) {
  struct Case {
    const char* name;
    const char* file;
    std::size_t keep;   // bytes kept
    char fill;          // bytes after `keep` set to this, when not 0
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"message base cut inside a record", "MESSAGE.BBS", 96 * 3 + 40, 0, {"r", "Abe Tollo"}},
      {"message base cut, then a send", "MESSAGE.BBS", 96 * 3 + 40, 0, {"s", "Abe Tollo"}},
      {"message base of garbage", "MESSAGE.BBS", 96, '\xFF', {"r", "Abe Tollo"}},
      {"message base of garbage, then a send", "MESSAGE.BBS", 96, '\xFF', {"s", "Abe Tollo"}},
      {"user file cut", "USER.BBS", 176 * 2 + 100, 0, {"r", "Abe Tollo"}},
      {"user file of garbage", "USER.BBS", 176, '\xFF', {"s", "Abe Tollo"}},
      {"index cut", "INDEX.BBS", 1024 + 10, 0, {"r", "A"}},
      {"index of garbage", "INDEX.BBS", 1024, '\xFF', {"r", "A"}},
      {"index of garbage, then a send", "INDEX.BBS", 1024, '\xFF', {"s", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::ScratchDir dir;
    ThreeMessages(dir);
    std::string bytes = dir.ReadFile(c.file);
    if (c.fill != 0) {
      for (std::size_t i = c.keep; i < bytes.size(); ++i) bytes[i] = c.fill;
    } else {
      bytes.resize(c.keep);
    }
    dir.WriteFile(c.file, bytes);
    const auto r = Korval(dir, c.args, "text\n");
    EXPECT_LT(r.exit_code, 128) << "killed by a signal: " << r.err;
    EXPECT_GE(r.exit_code, 0) << "did not end in time";
    EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;   // sanitizers
    EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
  }
}

// Writing to a full device fails: the run-time's report and its exit code,
// and the mailbox does not name a message that was not stored.
TEST(KorvalDamageTest, UnwritableBaseEndsWithTheIoErrorReport) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  ASSERT_EQ(::unlink((dir / "MESSAGE.BBS").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/full", (dir / "MESSAGE.BBS").c_str()), 0);
  const std::string users = dir.ReadFile("USER.BBS");
  const auto r = Korval(dir, {"s", "Abe Tollo"}, "text\n");
  EXPECT_EQ(r.exit_code, 101) << r.err;
  EXPECT_NE(r.err.find("Runtime error 101"), std::string::npos) << r.err;
  EXPECT_EQ(dir.ReadFile("USER.BBS"), users);
}

}  // namespace
}  // namespace korval_e2e
