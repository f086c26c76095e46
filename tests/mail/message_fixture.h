// The message-base tests' BBS: the standard sample BBS in a scratch
// directory, opened through the BBS file layer, with screen and listing
// output captured and the option values at their defaults.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "mail/bbs_files.h"
#include "mail/options.h"
#include "mail/read.h"
#include "mail/terminal_output.h"
#include "platform/keyboard.h"
#include "tests/mail/bbs_fixture.h"
#include "tests/support/run.h"

namespace mail::fixture {

using Record = std::array<std::uint8_t, 96>;

inline void PutWordAt(std::string& bytes, std::size_t offset, std::uint16_t v) {
  bytes[offset] = static_cast<char>(v & 0xFF);
  bytes[offset + 1] = static_cast<char>(v >> 8);
}

inline std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

inline std::uint16_t WordOf(const Record& rec, std::size_t offset) {
  return static_cast<std::uint16_t>(rec[offset] | (rec[offset + 1] << 8));
}

// The text bytes of a block.
inline std::string BlockText(const Record& rec) {
  return std::string(reinterpret_cast<const char*>(rec.data() + 6), std::min<std::size_t>(rec[5], 90));
}

// Users of the standard sample: 1 IVO MAREK (check byte 1), 2 ABE TOLLO (7),
// 3 RITA VANEK (3), 4 ZORA QUIST (9), 5 BERT OLM (4).
class MessageFixture : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }
  void TearDown() override {
    term::CaptureForTests(nullptr, false, 1);
    bbs::CloseBbsFiles();
  }

  void Build() { mail_test::MakeBbs(dir.path(), mail_test::StandardDescription()); }

  // Opens the files (again) and starts from default options, the sender
  // ZORA QUIST.
  void Open() {
    bbs::CloseBbsFiles();
    ASSERT_EQ(bbs::TryOpenBbsFiles(bbs::kAllBbsFiles, dir.path() + "/"), bbs::OpenStatus::kOk);
    platform::keyboard::UseNone();
    term::StartTerminal(false);
    screen.clear();
    term::CaptureForTests(&screen, false, 1);
    options::MailOptions& o = options::Options();
    o = options::MailOptions{};
    o.ForwardText = "KORVAL 1.2";
    o.EndDate = {86, 12, 31};
    o.SenderNumber = 4;
    o.Sender = bbs::ReadUser(4);
    read::State() = read::ReadState{};
  }

  std::string Messages() const { return dir.ReadFile("MESSAGE.BBS"); }
  Record MessageAt(std::uint16_t n) const {
    const std::string all = Messages();
    Record rec{};
    for (std::size_t i = 0; i < 96 && 96u * n + i < all.size(); ++i) {
      rec[i] = static_cast<std::uint8_t>(all[96u * n + i]);
    }
    return rec;
  }
  std::size_t MessageCount() const { return Messages().size() / 96; }

  kit_test::ScratchDir dir;
  std::string screen;
};

}  // namespace mail::fixture
