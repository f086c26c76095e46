/*
 * Sends mail through a message base set up by the shared fixture, then checks the screen text and
 * the bytes left in the files. SendMail() takes the address and input file from the shared
 * options, while SendToMailbox() and SendToSubboard() are given the lines and the recipient or
 * subboard directly. Both return the number of the stored message, or 0 when nothing was stored.
 * Offsets into USER.BBS and INDEX.BBS are record number times record size (176 and 1024 bytes)
 * plus the place of a 16-bit word in the record.
 */
#include "mail/send.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/message_base.h"
#include "tests/mail/message_fixture.h"

namespace mail::send {
namespace {

namespace mb = message_base;
using fixture::PutWordAt;
using fixture::WordAt;

class SendTest : public fixture::MessageFixture {};

// Lines after the 400th are dropped and reported as kTruncated, but cutting a long line is not
// reported. The line of 300 characters loses its last 45, which do not become a line of their own,
// so that file counts three lines.
TEST_F(SendTest, LoadInputTextKeeps400LinesOf255) {
  struct Case {
    const char* name;
    std::string file;
    LoadStatus status;
    std::size_t lines;
    std::string screen;
  };
  std::string exactly_400, over_400, crlf_and_long;
  for (int i = 0; i < 400; ++i) exactly_400 += "line\n";
  over_400 = exactly_400 + "one more\n";
  crlf_and_long = "first\r\n" + std::string(300, 'L') + "\r\nlast without line end";
  const std::vector<Case> cases = {
      {"empty file", "", kLoaded, 0, "Loading text...\r\n"},
      {"400 lines", exactly_400, kLoaded, 400, "Loading text...\r\n"},
      {"401 lines", over_400, kTruncated, 400, "Loading text... Warning: file truncated\r\n"},
      {"CR LF, a long line and no last line end", crlf_and_long, kLoaded, 3, "Loading text...\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    dir.WriteFile("TEXT.TXT", c.file);
    // Written as TEXT.TXT and asked for as text.txt: the case of the name must not matter.
    const LoadedText loaded = LoadInputText(dir / "text.txt");
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.table.lines.size(), c.lines);
    EXPECT_EQ(screen, c.screen);
  }
  Open();
  dir.WriteFile("TEXT.TXT", crlf_and_long);
  const LoadedText loaded = LoadInputText(dir / "TEXT.TXT");
  EXPECT_EQ(loaded.table.lines,
            (std::vector<std::string>{"first", std::string(255, 'L'), "last without line end"}));
}

TEST_F(SendTest, MissingInputFileStoresNothing) {
  Open();
  // Taken after Open(), so that a difference can only come from SendMail().
  const std::string before = Messages();
  options::Options().MailAddress = "RITA VANEK";
  options::Options().MailFileName = dir / "NOFILE.TXT";
  SendMail();
  EXPECT_EQ(screen, "Input file not found\r\n");
  EXPECT_EQ(Messages(), before);
}

TEST_F(SendTest, MailboxMessageCarriesSenderAndTexts) {
  Open();
  options::MailOptions& o = options::Options();
  o.ForwardText = "A forward-from text of thirty";
  o.SubjectText = "Survey results";
  const std::uint16_t h = SendToMailbox(mb::LineTable{{"hello"}}, "RITA VANEK");
  ASSERT_EQ(h, 1);
  EXPECT_EQ(screen, "Saving.");
  const fixture::Record header = MessageAt(h);
  EXPECT_EQ(header[4], 1);
  // Word 5 links to the recipient's next message: 0 while this is the last one, the second
  // message's number once that is stored.
  EXPECT_EQ(fixture::WordOf(header, 5), 0);
  EXPECT_EQ(fixture::WordOf(header, 7), 4);
  EXPECT_EQ(header[9], 9) << "ZORA QUIST's check byte";
  // The text has 29 characters and the field keeps 25, so the length byte is 25 (0x19) and "irty"
  // is lost.
  EXPECT_EQ(std::string(header.begin() + 18, header.begin() + 44),
            std::string("\x19") + "A forward-from text of th" );
  EXPECT_EQ(header[44], 14);
  EXPECT_EQ(std::string(header.begin() + 45, header.begin() + 59), "Survey results");
  const std::string users = dir.ReadFile("USER.BBS");
  // User record 3 is the recipient's. Words 108 and 110 are the first and last message of the
  // mailbox: equal after one message, and the second moves only the last.
  EXPECT_EQ(WordAt(users, 176 * 3 + 108), 1);
  EXPECT_EQ(WordAt(users, 176 * 3 + 110), 1);

  const std::uint16_t second = SendToMailbox(mb::LineTable{{"again"}}, "RITA VANEK");
  EXPECT_EQ(fixture::WordOf(MessageAt(h), 5), second);
  const std::string after = dir.ReadFile("USER.BBS");
  EXPECT_EQ(WordAt(after, 176 * 3 + 108), 1);
  EXPECT_EQ(WordAt(after, 176 * 3 + 110), second);
  EXPECT_EQ(after.substr(0, 176 * 3), users.substr(0, 176 * 3)) << "other users untouched";
}

TEST_F(SendTest, RecipientNotOnFileStoresNothing) {
  Open();
  const std::string before = Messages();
  EXPECT_EQ(SendToMailbox(mb::LineTable{{"hello"}}, "NO SUCH USER"), 0);
  EXPECT_EQ(screen, "User name \"NO SUCH USER\" not on file\r\n");
  EXPECT_EQ(Messages(), before);
}

TEST_F(SendTest, SubboardMessageGetsTheNumberTheIndexGives) {
  std::string index = dir.ReadFile("INDEX.BBS");
  // Two messages on file, the highest numbered 41. Header numbers are listed from byte 33, two
  // bytes each, so the new one belongs at 33 + 2 * 2 = 37, and the message becomes number 42.
  PutWordAt(index, 1024 + 29, 2);
  PutWordAt(index, 1024 + 31, 41);
  PutWordAt(index, 1024 + 33, 0);
  PutWordAt(index, 1024 + 35, 0);
  dir.WriteFile("INDEX.BBS", index);
  Open();
  const std::uint16_t h = SendToSubboard(mb::LineTable{{"news"}}, 1);
  ASSERT_EQ(h, 1);
  EXPECT_EQ(screen, "Saving.\r\n");
  EXPECT_EQ(fixture::WordOf(MessageAt(h), 5), 42);
  const std::string after = dir.ReadFile("INDEX.BBS");
  EXPECT_EQ(WordAt(after, 1024 + 29), 3);
  EXPECT_EQ(WordAt(after, 1024 + 31), 42);
  EXPECT_EQ(WordAt(after, 1024 + 37), 1);
  EXPECT_EQ(after.substr(0, 1024), index.substr(0, 1024));
  EXPECT_EQ(after.substr(2048), index.substr(2048));
}

TEST_F(SendTest, FullSubboardStoresNothing) {
  std::string index = dir.ReadFile("INDEX.BBS");
  // 480 is the limit: the list of header numbers then takes bytes 33 to 992 of the record.
  PutWordAt(index, 2 * 1024 + 29, 480);
  dir.WriteFile("INDEX.BBS", index);
  Open();
  const std::string before = Messages();
  EXPECT_EQ(SendToSubboard(mb::LineTable{{"news"}}, 2), 0);
  EXPECT_EQ(screen, "Subboard full!\r\n");
  EXPECT_EQ(Messages(), before);
  EXPECT_EQ(dir.ReadFile("INDEX.BBS"), index);
}

TEST_F(SendTest, AddressLetterPicksTheSubboard) {
  struct Case {
    std::string address;
    int subboard;
  };
  // A to X stand for subboards 1 to 24. Y would be 25, and "@" and "[" are the characters just
  // before A and just after Z; all three fall back to subboard 1.
  const std::vector<Case> cases = {{"A", 1}, {"B", 2}, {"X", 24}, {"Y", 1}, {"@", 1}, {"[", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Several cases end in subboard 1, so each needs a new base for its count to be 1 again.
    Build();
    dir.WriteFile("MSG.TXT", "hi\n");
    Open();
    options::Options().MailAddress = c.address;
    options::Options().MailFileName = dir / "MSG.TXT";
    SendMail();
    const std::string index = dir.ReadFile("INDEX.BBS");
    // Starts at 0 to show that "@", one below A, does not reach index record 0.
    for (int n = 0; n <= 24; ++n) {
      EXPECT_EQ(WordAt(index, 1024u * n + 29), n == c.subboard ? 1 : 0) << "subboard " << n;
    }
  }
}

}  // namespace
}  // namespace mail::send
