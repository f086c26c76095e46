// korval S killed with SIGKILL at random moments, a few hundred times, on
// one base: after every kill the base is consistent (tests/support's
// checker), every message stored before is listed with its text, and the
// next korval goes on working. The counts of what the kills met are written
// to the test's output.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tools/bbscheck/base_check.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

constexpr int kKills = 300;
constexpr std::size_t kLines = 150;  // 134 text blocks a message (the base stays below 65536 records)

// The text of message n: lines without blanks or runs, stored as they are.
std::string TextOf(int n) {
  std::string text;
  for (std::size_t i = 0; i < kLines; ++i) {
    text += "m" + std::to_string(n) + "l" + std::to_string(i) + "-";
    for (std::size_t j = 0; j < 70; ++j) text.push_back(static_cast<char>('a' + (i + j * 5 + n) % 26));
    text += "\n";
  }
  return text;
}

pid_t Start(const kit_test::ScratchDir& dir, const std::vector<std::string>& args) {
  return kit_test::StartInBackground(kit_test::BinPath("korval"), args, dir.path());
}

int Wait(pid_t pid) { return kit_test::WaitForExit(pid); }

TEST(KorvalCrashTest, KillsAtRandomMomentsLoseNoStoredMessage) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  // Subboard A and Abe Tollo's mailbox take turns.
  auto address = [](int n) {
    return n % 2 == 0 ? std::vector<std::string>{"S", "A"} : std::vector<std::string>{"S", "Abe", "Tollo"};
  };
  auto send_args = [&](int n) {
    std::vector<std::string> args = address(n);
    args.insert(args.end(), {"-s", "crash" + std::to_string(n), "-n", "msg" + std::to_string(n) + ".txt"});
    return args;
  };

  // How long one whole run takes here (sanitizer builds are slower): the
  // fastest of three, so that the kills fall inside the work.
  std::map<int, bool> stored;  // message number -> listed for sure
  int subboard_messages = 0;
  std::chrono::microseconds whole = std::chrono::seconds(10);
  constexpr int kTimed = 3;
  for (int n = 0; n < kTimed; ++n) {
    dir.WriteFile("msg" + std::to_string(n) + ".txt", TextOf(n));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Start(dir, send_args(n))), 0);
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0));
    stored[n] = true;
    if (n % 2 == 0) ++subboard_messages;
  }

  std::mt19937 random(20261231);
  // Most of a run is its start; the message is stored in its last part. Every
  // other kill therefore falls in the second half of a run.
  const long span = std::max<long>(1000, static_cast<long>(whole.count()));
  std::uniform_int_distribution<long> anywhere(0, span), late(span / 2, span);
  int finished = 0, killed_listed = 0, killed_unlisted = 0;
  int killed_mid_store = 0;     // killed before listing, with records of the message written
  std::string previous_base = dir.ReadFile("MESSAGE.BBS");
  int free_list_left_file = 0;  // kills after which the free list ended past the end of the file
  std::size_t orphans = 0;      // records neither listed nor free after the last kill
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (int n = kTimed; n < kTimed + kKills && std::chrono::steady_clock::now() < deadline; ++n) {
    // The subboard holds 480 messages at most: its messages stop short of that.
    if (n % 2 == 0 && subboard_messages >= 470) continue;
    dir.WriteFile("msg" + std::to_string(n) + ".txt", TextOf(n));
    const pid_t pid = Start(dir, send_args(n));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(n % 2 == 0 ? anywhere(random) : late(random)));
    ::kill(pid, SIGKILL);
    const int code = Wait(pid);

    const std::string base = dir.ReadFile("MESSAGE.BBS");
    const bbscheck::BaseCheck check = bbscheck::CheckMessageBase(base, dir.ReadFile("INDEX.BBS"), dir.ReadFile("USER.BBS"));
    ASSERT_FALSE(bbscheck::HasDamageBeyondInterruptedStore(check)) << "after kill " << n << ": " << bbscheck::Describe(check);
    if (check.free_list_leaves_file) ++free_list_left_file;
    orphans = check.orphans;
    std::map<int, int> listed;  // message number -> times listed
    for (std::uint16_t h : check.headers) {
      const StoredMessage m = ReadStored(base, h);
      const std::string subject = m.header.substr(45, static_cast<unsigned char>(m.header[44]));
      ASSERT_EQ(subject.rfind("crash", 0), 0u) << subject;
      const int number = std::stoi(subject.substr(5));
      ++listed[number];
      ASSERT_EQ(m.text, StoredFormOf(TextOf(number))) << "message " << number << " after kill " << n;
    }
    for (const auto& [number, sure] : stored) {
      if (sure) {
        ASSERT_EQ(listed[number], 1) << "message " << number << " after kill " << n;
      }
    }
    ASSERT_LE(listed[n], 1);
    if (code == 0) {
      ++finished;
      ASSERT_EQ(listed[n], 1);
    } else {
      ASSERT_EQ(code, 128 + SIGKILL);
      ++(listed[n] == 1 ? killed_listed : killed_unlisted);
      if (listed[n] == 0 && base != previous_base) ++killed_mid_store;
    }
    previous_base = base;
    if (listed[n] == 1) {
      stored[n] = true;
      if (n % 2 == 0) ++subboard_messages;
    }
  }
  std::printf("korval S killed at random: %d runs finished first, %d killed after the message was listed, "
              "%d killed before (%d of them while storing) (one run takes %lld us here); free list ending past the file after %d kills, "
              "%zu records orphaned at the end\n",
              finished, killed_listed, killed_unlisted, killed_mid_store, static_cast<long long>(whole.count()),
              free_list_left_file, orphans);
  EXPECT_GT(killed_mid_store, 0) << "no kill met a run while it stored its message";

  // The base goes on working, and korval itself lists every message.
  dir.WriteFile("last.txt", "the last one\n");
  const kit_test::RunResult last = Korval(dir, {"S", "Abe", "Tollo", "-s", "last", "-n", "last.txt"});
  ASSERT_EQ(last.exit_code, 0) << last.err;
  const std::string board = Korval(dir, {"R", "A"}, "", "").out;  // the real clock, as the messages were stored
  const std::string mailbox = Korval(dir, {"R", "Abe", "Tollo"}, "", "").out;  // the real clock, as the messages were stored
  for (const auto& [number, sure] : stored) {
    const std::string& listing = number % 2 == 0 ? board : mailbox;
    const std::string body = "Subject: crash" + std::to_string(number) + "\r\n\r\n";
    const std::size_t at = listing.find(body);
    ASSERT_NE(at, std::string::npos) << number;
    std::string expected = TextOf(number);
    std::string crlf;
    for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(listing.compare(at + body.size(), crlf.size(), crlf), 0) << number;
  }
  EXPECT_NE(mailbox.find("Subject: last\r\n\r\nthe last one\r\n"), std::string::npos);
}

}  // namespace
}  // namespace korval_e2e
