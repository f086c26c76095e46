// The message-base checker of the test support, on a base korval made and
// on copies of it damaged one way each.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/message_base_check.h"

namespace korval_e2e {
namespace {

// Stores two messages through korval, reads the three files into strings and first shows that the
// checker accepts them undamaged. Each case then patches one word or byte in fresh copies of those
// strings and must make the checker report a problem. The patches use fixed record numbers, so
// they hold only for the layout these two messages produce.
TEST(MessageBaseCheckTest, FindsEachKindOfDamage) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  // Subboard A: header 1 with blocks 2, 3 (100 characters); Abe Tollo's
  // mailbox: header 4 with block 5.
  ASSERT_EQ(Korval(dir, {"S", "A", "-s", "one"}, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "abcdefghijklmnopqrstuvwxyz0123456789\n").exit_code,
            0);
  // Must come second: the first message takes records 1 to 3, so this one gets 4 and 5.
  ASSERT_EQ(Korval(dir, {"S", "Abe", "Tollo", "-s", "two"}, "hello\n").exit_code, 0);
  // Records are 96 bytes, so the appended zeros at offset 576 form record 6, whose zero link ends
  // a chain.
  const std::string base = dir.ReadFile("MESSAGE.BBS") + std::string(96, '\0');  // record 6 free
  const std::string index = dir.ReadFile("INDEX.BBS");
  const std::string users = dir.ReadFile("USER.BBS");
  std::string free_base = base;
  // Word 0 heads the free list.
  PutWord(free_base, 0, 6);

  const kit_test::BaseCheck clean = kit_test::CheckMessageBase(free_base, index, users);
  EXPECT_TRUE(clean.problems.empty()) << kit_test::Describe(clean);
  EXPECT_EQ(clean.messages, 2u);
  // Two headers and three blocks; record 0 is not counted.
  EXPECT_EQ(clean.reachable, 5u);
  EXPECT_EQ(clean.free, 1u);
  EXPECT_EQ(clean.orphans, 0u);

  struct Case {
    // Only labels a failure; it is not compared with the checker's wording.
    const char* damage;
    std::function<void(std::string& base, std::string& index, std::string& users)> apply;
  } cases[] = {
      {"block chain loops", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 3, 2); }},
      {"block shared", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 4, 3); }},
      {"block link leaves the file", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 5, 900); }},
      {"free record in a message", [](std::string& b, std::string&, std::string&) { PutWord(b, 0, 3); }},
      {"free list loops", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 6, 6); }},
      {"entry names a block", [](std::string& b, std::string& i, std::string&) {
         (void)b;
         // Record 2 is a text block of message 1, not a header.
         PutWord(i, 1024 + 33, 2);
       }},
      {"subboard over 480", [](std::string&, std::string& i, std::string&) { PutWord(i, 1024 + 29, 481); }},
      {"mailbox reaches a listed header", [](std::string& b, std::string&, std::string&) {
         // Header 1 already belongs to subboard A.
         PutWord(b, 96 * 4 + 5, 1);
       }},
      {"mailbox starts past the file", [](std::string&, std::string&, std::string& u) {
         // The base ends at record 6.
         PutWord(u, 176 * 2 + 108, 700);
       }},
      {"block too long", [](std::string& b, std::string&, std::string&) { b[96 * 5 + 5] = static_cast<char>(91); }},
  };
  for (const Case& c : cases) {
    // Fresh copies keep one case's damage out of the next.
    std::string b = free_base, i = index, u = users;
    c.apply(b, i, u);
    EXPECT_FALSE(kit_test::CheckMessageBase(b, i, u).problems.empty()) << c.damage;
  }
}

}  // namespace
}  // namespace korval_e2e
