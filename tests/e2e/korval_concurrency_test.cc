// Eight copies of korval S started at once on one BBS: every message is
// stored exactly once, every chain is intact and the records of the base are
// split cleanly between the messages and the free list.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

constexpr int kSenders = 8;
constexpr std::uint16_t kFreeRecords = 12;

// Four lines without blanks or runs, so that they are stored as they are.
std::string TextOf(int sender) {
  std::string text;
  for (int line = 0; line < 4; ++line) {
    text += "sender" + std::to_string(sender) + "-line" + std::to_string(line) + "-";
    for (char c = 'a'; c <= 'z'; ++c) text.push_back(c);
    text += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
  }
  return text;
}

class KorvalConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBbs(dir);
    // Records 1..12 free, chained in order.
    std::string base(96u * (kFreeRecords + 1), '\0');
    PutWord(base, 0, 1);
    for (std::uint16_t n = 1; n <= kFreeRecords; ++n) PutWord(base, 96u * n, n == kFreeRecords ? 0 : n + 1);
    dir.WriteFile("MESSAGE.BBS", base);
  }

  // Runs the senders all at once; each sends TextOf(its number).
  void SendAtOnce(const std::vector<std::string>& address) {
    std::vector<kit_test::RunResult> results(kSenders);
    std::latch start(kSenders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSenders; ++i) {
      threads.emplace_back([&, i] {
        std::vector<std::string> args = {"s"};
        args.insert(args.end(), address.begin(), address.end());
        args.insert(args.end(), {"-s", "msg" + std::to_string(i)});
        start.arrive_and_wait();
        results[static_cast<std::size_t>(i)] = Korval(dir, args, TextOf(i));
      });
    }
    for (std::thread& t : threads) t.join();
    for (const kit_test::RunResult& r : results) ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Checks the messages whose headers are given and that the records of the
  // base are split between them and the free list without overlap or loss.
  void CheckMessages(const std::vector<std::uint16_t>& headers) {
    const std::string base = dir.ReadFile("MESSAGE.BBS");
    ASSERT_EQ(base.size() % 96, 0u);
    const std::size_t count = base.size() / 96;
    std::vector<int> owner(count, -1);
    std::set<int> senders_seen;
    for (std::uint16_t h : headers) {
      const StoredMessage m = ReadStored(base, h);
      ASSERT_TRUE(m.ok) << "header " << h;
      const std::string subject = m.header.substr(45, static_cast<unsigned char>(m.header[44]));
      ASSERT_EQ(subject.substr(0, 3), "msg");
      const int sender = std::stoi(subject.substr(3));
      EXPECT_TRUE(senders_seen.insert(sender).second) << "message " << sender << " stored twice";
      EXPECT_EQ(m.text, StoredFormOf(TextOf(sender))) << "message " << sender;
      for (std::uint16_t r : m.records) {
        ASSERT_LT(r, count);
        EXPECT_EQ(owner[r], -1) << "record " << r << " in two places";
        owner[r] = sender;
      }
    }
    EXPECT_EQ(senders_seen.size(), static_cast<std::size_t>(kSenders));
    std::size_t free_steps = 0;
    for (std::uint16_t f = Word(base, 0); f != 0; f = Word(RecordOf(base, 96, f), 0)) {
      ASSERT_LT(f, count);
      ASSERT_LE(++free_steps, count) << "free list loops";
      EXPECT_EQ(owner[f], -1) << "free record " << f << " belongs to message " << owner[f];
      owner[f] = 100;
    }
    for (std::size_t n = 1; n < count; ++n) EXPECT_NE(owner[n], -1) << "record " << n << " lost";
  }

  kit_test::ScratchDir dir;
};

TEST_F(KorvalConcurrencyTest, EightSendersToOneMailbox) {
  SendAtOnce({"Abe", "Tollo", "-f", "Rita", "Vanek"});
  const std::string users = dir.ReadFile("USER.BBS");
  const std::string base = dir.ReadFile("MESSAGE.BBS");
  const std::vector<std::uint16_t> chain = MailboxChain(base, Word(users, 176 * 2 + 108));
  ASSERT_EQ(chain.size(), static_cast<std::size_t>(kSenders));
  EXPECT_EQ(Word(users, 176 * 2 + 110), chain.back());
  CheckMessages(chain);
}

TEST_F(KorvalConcurrencyTest, EightSendersToOneSubboard) {
  SendAtOnce({"A", "-f", "Zora", "Quist"});
  const std::string index = dir.ReadFile("INDEX.BBS");
  ASSERT_EQ(Word(index, 1024 + 29), kSenders);
  EXPECT_EQ(Word(index, 1024 + 31), kSenders);
  const std::string base = dir.ReadFile("MESSAGE.BBS");
  std::vector<std::uint16_t> headers;
  std::set<std::uint16_t> numbers;
  for (int i = 1; i <= kSenders; ++i) {
    const std::uint16_t h = Word(index, 1024 + 31 + 2 * static_cast<std::size_t>(i));
    headers.push_back(h);
    const std::uint16_t number = Word(RecordOf(base, 96, h), 5);
    EXPECT_EQ(number, i) << "entry " << i << " carries the number the index gave it";
    numbers.insert(number);
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kSenders));
  CheckMessages(headers);
}

}  // namespace
}  // namespace korval_e2e
