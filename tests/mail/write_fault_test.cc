// The message base's failed writes, made at the platform's file seam: the
// record of a new message's header, one of its text records, and record 0
// (the control record with the free list). Each ends korval's run with the
// run-time error of the write, and none changes a record that was in the
// base before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mail/message_base.h"
#include "platform/dos_error.h"
#include "platform/file_faults.h"
#include "tests/mail/message_fixture.h"

namespace mail::message_base {
namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class MessageWriteFaultTest : public fixture::MessageFixture {};

TEST_F(MessageWriteFaultTest, AFailedWriteEndsTheRunAndLeavesEveryOldRecord) {
  // Three lines of 60 characters: more than one text record.
  std::vector<std::string> lines;
  for (char c : std::string("abc")) lines.push_back(std::string(60, c) + std::to_string(lines.size()));
  // A base with one message in it.
  Open();
  StoreMessageText(InitHeader(4, 44, 0), LineTable{lines});
  bbs::CloseBbsFiles();
  const std::string before = Messages();
  const std::uint32_t count = static_cast<std::uint32_t>(before.size() / 96);
  ASSERT_GT(count, 2u);
  ASSERT_EQ(before.size() % 96, 0u);
  // The next message goes at the end of the base (no record is free): its
  // header at record `count`, its first text record after it.
  struct Case {
    const char* what;
    std::uint32_t record;
  };
  const Case cases[] = {
      {"the header's record", count},
      {"a text record", count + 1},
      {"record 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("MESSAGE.BBS", before);
    const std::int64_t offset = 96 * static_cast<std::int64_t>(c.record);
    EXPECT_EXIT(
        {
          Open();
          platform::ScopedFileFault fault([offset](const platform::FileCallInfo& call) {
            const bool hit = call.call == platform::FileCall::kWrite && EndsWith(call.name, "MESSAGE.BBS") &&
                             call.offset == offset;
            return hit ? static_cast<int>(platform::kDosDiskWriteError) : 0;
          });
          StoreMessageText(InitHeader(4, 44, 0), LineTable{lines});
          std::exit(0);  // the write was never refused
        },
        ::testing::ExitedWithCode(platform::kDosDiskWriteError), "Runtime error 101");
    const std::string after = Messages();
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
  }
}

}  // namespace
}  // namespace mail::message_base
