/*
 * Checks how message headers and listings appear on screen, by writing raw 96-byte records into a
 * scratch MESSAGE.BBS and comparing the captured output, and in some tests the file bytes, with
 * the expected ones. HeaderFields holds the values of one header, HeaderBytes packs them at their
 * file offsets, and ReadTest::WriteRecords stores the records and reopens the files. The tests
 * then call ShowHeader for one record or ReadMail for a whole listing. Opening resets the options,
 * the read state and the captured screen, so options have to be set after the last WriteRecords or
 * Open.
 */
#include "mail/read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/message_base.h"
#include "mail/send.h"
#include "tests/mail/message_fixture.h"

namespace mail::read {
namespace {

namespace mb = message_base;
using fixture::PutWordAt;

// The defaults describe a valid message from a user on file, so a case changes only the fields it
// is about. The sender is shown by name only while check equals the check byte in that user's
// record.
struct HeaderFields {
  std::uint16_t sender = 2;  // ABE TOLLO, check byte 7
  std::uint8_t check = 7;
  std::uint8_t year = 89, month = 3, day = 5, hour = 21, minute = 7;
  // The low two bytes form a little-endian word, 0x04D2 here. The third byte counts in units of
  // 32768, not 65536.
  std::array<std::uint8_t, 3> read_count{0xD2, 0x04, 0};  // 1234
  std::string ref_text = "KORVAL 1.2";
  std::string subject = "Hello";
  std::uint8_t replies = 0;
  std::uint8_t ref_kind = 0;
  // The record replied to, and a value that proves it still holds the same message: for kind 1 the
  // word made of its hour and minute bytes, for kind 3 its number on the subboard.
  std::uint16_t reply_record = 0, reply_check = 0;
  // One word at offset 5 with two uses: the next header's record number in a mailbox chain, where
  // 0 ends the chain, or the message's number on a subboard.
  std::uint16_t number_or_next = 0;
  std::uint16_t first_block = 0;
};

// Builds the record on zero bytes, so offsets not set here stay 0. Each text is a length byte
// followed by its characters, and replace swaps equal lengths, which keeps the record at 96 bytes.
// There is room for 25 characters of ref_text (19 to 43) and 41 of subject (45 to 85); longer ones
// would run into the fields behind them.
std::string HeaderBytes(const HeaderFields& f) {
  std::string rec(96, '\0');
  PutWordAt(rec, 0, f.first_block);
  // Marks the record as a header. Records with 0 here are treated as text blocks and give the
  // header error.
  rec[4] = 1;
  PutWordAt(rec, 5, f.number_or_next);
  PutWordAt(rec, 7, f.sender);
  rec[9] = static_cast<char>(f.check);
  rec[10] = static_cast<char>(f.hour);
  rec[11] = static_cast<char>(f.minute);
  rec[12] = static_cast<char>(f.year);
  rec[13] = static_cast<char>(f.month);
  rec[14] = static_cast<char>(f.day);
  for (int i = 0; i < 3; ++i) rec[15 + i] = static_cast<char>(f.read_count[i]);
  rec[18] = static_cast<char>(f.ref_text.size());
  rec.replace(19, f.ref_text.size(), f.ref_text);
  rec[44] = static_cast<char>(f.subject.size());
  rec.replace(45, f.subject.size(), f.subject);
  rec[86] = static_cast<char>(f.replies);
  rec[88] = static_cast<char>(f.ref_kind);
  PutWordAt(rec, 89, f.reply_record);
  PutWordAt(rec, 91, f.reply_check);
  return rec;
}

std::string Pad(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Matches the default date and time in HeaderFields, 21:07 being 9:07 pm; changing those defaults
// means changing this line too.
constexpr const char* kFirstLine = "Msg # ---                        Date: Sun  3-05-89,  9:07 pm\r\n";

class ReadTest : public fixture::MessageFixture {
 protected:
  // MESSAGE.BBS: record 0, then the given records from 1 on.
  void WriteRecords(const std::vector<std::string>& records) {
    // Record 0 is all zeros and only takes up its place, so the first element of records becomes
    // record 1.
    std::string base(96, '\0');
    for (const std::string& r : records) base += r;
    dir.WriteFile("MESSAGE.BBS", base);
    Open();
  }
};

TEST_F(ReadTest, HeaderBlockShowsSenderCountsAndSubject) {
  struct Case {
    const char* name;
    HeaderFields fields;
    std::string from_line;
  };
  // Three ways to lose the sender's name: number 0, a check byte of 8 against the 7 on file, and a
  // number past the end of USER.BBS. The last uses check 0, so a match with a zero-filled user
  // record must not count as a user either.
  HeaderFields deleted_sender;
  deleted_sender.sender = 0;
  HeaderFields other_holder;
  other_holder.check = 8;
  HeaderFields beyond_file;
  beyond_file.sender = 77;
  beyond_file.check = 0;
  HeaderFields one_reply;
  one_reply.replies = 1;
  HeaderFields two_replies;
  two_replies.replies = 2;
  HeaderFields big_count;
  big_count.read_count = {0xFF, 0x7F, 0x01};  // 32767 + 32768
  HeaderFields small_count;
  small_count.read_count = {0xE7, 0x03, 0x00};
  const std::vector<Case> cases = {
      {"sender on file", HeaderFields{}, "From: ABE TOLLO" + Pad(18) + "Read: 1,234 times"},
      {"no sender", deleted_sender, "From: <deleted user>" + Pad(13) + "Read: 1,234 times"},
      {"record given to someone else", other_holder, "From: <deleted user>" + Pad(13) + "Read: 1,234 times"},
      {"sender beyond the user file", beyond_file, "From: <deleted user>" + Pad(13) + "Read: 1,234 times"},
      {"one reply", one_reply, "From: ABE TOLLO" + Pad(18) + "Read: 1,234 times  [1 Reply Sent]"},
      {"two replies", two_replies, "From: ABE TOLLO" + Pad(18) + "Read: 1,234 times  [2 Replies Sent]"},
      {"third byte of the counter", big_count, "From: ABE TOLLO" + Pad(18) + "Read: 65,535 times"},
      {"three digits", small_count, "From: ABE TOLLO" + Pad(18) + "Read: 999 times"},
  };
  // The padding keeps "Read:" in one column: 15 characters of "From: ABE TOLLO" plus 18 blanks and
  // 20 of "From: <deleted user>" plus 13 both make 33.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRecords({HeaderBytes(c.fields)});
    ShowHeader(1);
    EXPECT_EQ(screen, std::string(kFirstLine) + c.from_line +
                          "\r\n\r\nForwarded From: KORVAL 1.2\r\nSubject: Hello\r\n\r\n");
  }
}

TEST_F(ReadTest, ReferenceLineOfEachKind) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::string text;
    std::uint16_t reply_record, reply_check;
    bool more;
    std::string reference;  // between the empty line and "Subject: "
  };
  // Record 2: the replied-to header, sent 5 March 89 at 21:07 (time word
  // 21 + 7 * 256 = 1813), number 42 on its subboard.
  const std::vector<Case> cases = {
      {"forwarded", 0, "KORVAL 1.2", 0, 0, false, "Forwarded From: KORVAL 1.2\r\n"},
      {"nothing at all", 0, "", 0, 0, false, ""},
      {"recipient", 2, "IVO MAREK", 0, 0, false, "To: IVO MAREK\r\n"},
      {"mailbox reply without -m", 1, "RITA VANEK", 2, 1813, false, "To: RITA VANEK\r\n"},
      {"mailbox reply with -m", 1, "RITA VANEK", 2, 1813, true, "Reply-To: Your message of Sun  3-05-89\r\n "},
      {"mailbox reply to nothing", 1, "RITA VANEK", 0, 0, true, ""},
      {"subboard reply", 3, "", 2, 42, false, "Reply-To: ABE TOLLO, \"Old subject\"\r\n "},
      {"subboard reply with -m", 3, "x", 2, 42, true, "Reply-To: ABE TOLLO, \"Old subject\"\r\n "},
      {"unknown kind", 9, "text", 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderFields reply;
    reply.ref_kind = c.kind;
    reply.ref_text = c.text;
    reply.reply_record = c.reply_record;
    reply.reply_check = c.reply_check;
    HeaderFields original;
    original.subject = "Old subject";
    original.number_or_next = 42;
    WriteRecords({HeaderBytes(reply), HeaderBytes(original)});
    // Has to follow WriteRecords, which reopens the files and puts the options back to their
    // defaults.
    options::Options().MorePrompting = c.more;
    const std::string before = Messages();
    ShowHeader(1);
    // The two Reply-To forms end in a line break and one blank, so "Subject:" is indented by one
    // column after them.
    EXPECT_EQ(screen, std::string(kFirstLine) + "From: ABE TOLLO" + Pad(18) + "Read: 1,234 times\r\n\r\n" +
                          c.reference + "Subject: Hello\r\n\r\n");
    EXPECT_EQ(Messages(), before) << "a reference that matches stays";
  }
}

// A reply whose message was deleted and its record reused shows no
// reference line, and the reference is cleared in the file.
TEST_F(ReadTest, StaleReplyReferencesAreCleared) {
  struct Case {
    const char* name;
    std::uint8_t kind;
    std::uint16_t reply_record;
    std::string replied;  // record 2
    std::uint8_t kind_after;
    std::size_t text_length_after;
    std::uint16_t reply_record_after, reply_check_after;
  };
  // Differs from the message replied to in both checks: its time word is 8 + 7 * 256 = 1800
  // instead of 1813, and its number is 43 instead of 42.
  HeaderFields reused;
  reused.hour = 8;
  reused.number_or_next = 43;
  const std::string text_block = std::string(5, '\0') + std::string(91, 'z');
  const std::vector<Case> cases = {
      {"mailbox reply, other time", 1, 2, HeaderBytes(reused), 1, 10, 0, 0},
      {"mailbox reply, now a text block", 1, 2, text_block, 1, 10, 0, 0},
      {"mailbox reply beyond the file", 1, 9, HeaderBytes(reused), 1, 10, 0, 0},
      {"subboard reply, other number", 3, 2, HeaderBytes(reused), 0, 0, 2, 42},
      {"subboard reply, now a text block", 3, 2, text_block, 0, 0, 2, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderFields reply;
    reply.ref_kind = c.kind;
    reply.reply_record = c.reply_record;
    reply.reply_check = c.kind == 1 ? 1813 : 42;
    WriteRecords({HeaderBytes(reply), c.replied});
    options::Options().MorePrompting = true;
    // Taken before ShowHeader and then patched in four places, so the comparison also proves that
    // no other byte of the file changes.
    std::string expected = Messages();
    ShowHeader(1);
    EXPECT_EQ(screen, std::string(kFirstLine) + "From: ABE TOLLO" + Pad(18) + "Read: 1,234 times\r\n\r\n" +
                          "Subject: Hello\r\n\r\n");
    // Record 1 starts at byte 96. A stale mailbox reply loses its record and check words but keeps
    // its kind and text; a stale subboard reply loses its kind and text length while both words
    // stay.
    expected[96 + 88] = static_cast<char>(c.kind_after);
    expected[96 + 18] = static_cast<char>(c.text_length_after);
    PutWordAt(expected, 96 + 89, c.reply_record_after);
    PutWordAt(expected, 96 + 91, c.reply_check_after);
    EXPECT_EQ(Messages(), expected);
  }
}

TEST_F(ReadTest, RecordThatIsNotAHeader) {
  WriteRecords({std::string(96, '\0')});
  ShowHeader(1);
  EXPECT_EQ(screen, "Error in Message Header!\r\n");
}

// The name is overwritten in the file between two lookups. User 2 must still come back from the
// cache, while user 3, not asked for before, is read then; that makes two entries.
TEST_F(ReadTest, SenderNamesAreReadOncePerRun) {
  Open();
  EXPECT_EQ(GetUserName(2).name, "ABE TOLLO");
  EXPECT_EQ(GetUserName(2).check_byte, 7);
  std::string users = dir.ReadFile("USER.BBS");
  // User records are 176 bytes with the name text from byte 1. Nine characters replace nine, so
  // the later records do not move.
  users.replace(176 * 2 + 1, 9, "XXXXXXXXX");
  dir.WriteFile("USER.BBS", users);
  EXPECT_EQ(GetUserName(2).name, "ABE TOLLO");
  EXPECT_EQ(GetUserName(3).name, "RITA VANEK");
  ASSERT_TRUE(State().cache_on);
  EXPECT_EQ(State().SenderNameCache.size(), 2u);
}

TEST_F(ReadTest, DateWindowIncludesBothEnds) {
  Open();
  options::Options().BeginDate = {89, 3, 1};
  options::Options().EndDate = {89, 3, 31};
  struct Case {
    bytes::ShortDate date;
    bool in;
  };
  const std::vector<Case> cases = {
      {{89, 2, 28}, false}, {{89, 3, 1}, true},  {{89, 3, 15}, true},
      {{89, 3, 31}, true},  {{89, 4, 1}, false}, {{90, 3, 15}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InWindow(c.date), c.in) << int(c.date.month) << "/" << int(c.date.day) << "/" << int(c.date.year);
  }
  // Year 0 counts as 2000 and comes after 99, so a window across the century holds exactly these
  // two days; comparing the raw year bytes would find it empty.
  options::Options().BeginDate = {99, 12, 31};
  options::Options().EndDate = {0, 1, 1};
  EXPECT_TRUE(InWindow({99, 12, 31}));
  EXPECT_TRUE(InWindow({0, 1, 1}));
  EXPECT_FALSE(InWindow({0, 1, 2}));
}

// Listings over damaged chains end, and say where a header is not one.
TEST_F(ReadTest, DamagedMailboxAndSubboardListingsEnd) {
  struct Case {
    const char* name;
    std::string address;
    std::vector<std::uint16_t> chain_next;  // offset 5 of headers 1, 2
    std::vector<std::uint16_t> entries;     // subboard A's entries
    std::uint16_t first = 1;
    std::size_t messages_listed;
    std::size_t header_errors;
  };
  // A mailbox listing stops at the first record that is not a header: with 1 leading to 3, header
  // 2 is not reached. A subboard listing reports the bad entry and goes on, so {1, 3, 2} lists two
  // messages and one error. In the loop 1, 2, 1 each message is listed once, without an error.
  const std::vector<Case> cases = {
      {"mailbox in order", "ABE TOLLO", {2, 0}, {}, 1, 2, 0},
      {"mailbox loops", "ABE TOLLO", {2, 1}, {}, 1, 2, 0},
      {"mailbox runs into a text block", "ABE TOLLO", {3, 0}, {}, 1, 1, 1},
      {"mailbox runs beyond the file", "ABE TOLLO", {2, 5000}, {}, 1, 2, 1},
      {"mailbox starts with a text block", "ABE TOLLO", {2, 0}, {}, 3, 0, 1},
      {"subboard lists a text block", "A", {0, 0}, {1, 3, 2}, 1, 2, 1},
      {"subboard lists a record beyond the file", "A", {0, 0}, {1, 777}, 1, 1, 1},
      {"subboard lists record 0", "A", {0, 0}, {0, 2}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes a fresh BBS for each case, since the one before changed USER.BBS and INDEX.BBS.
    Build();
    HeaderFields one, two;
    one.number_or_next = c.chain_next[0];
    two.number_or_next = c.chain_next[1];
    two.subject = "Second";
    WriteRecords({HeaderBytes(one), HeaderBytes(two), std::string(96, '\0')});
    std::string users = dir.ReadFile("USER.BBS");
    // User 2 is ABE TOLLO, whose mailbox the cases list; the word at 108 is the record where the
    // chain starts.
    PutWordAt(users, 176 * 2 + 108, c.first);
    PutWordAt(users, 176 * 2 + 110, 2);
    dir.WriteFile("USER.BBS", users);
    std::string index = dir.ReadFile("INDEX.BBS");
    // Subboard A's index record begins at byte 1024, with its entry count at 29 and the entries,
    // one word each, from 33.
    PutWordAt(index, 1024 + 29, static_cast<std::uint16_t>(c.entries.size()));
    for (std::size_t i = 0; i < c.entries.size(); ++i) PutWordAt(index, 1024 + 33 + 2 * i, c.entries[i]);
    dir.WriteFile("INDEX.BBS", index);
    // Opens again after the user and index files were rewritten; the options follow because this
    // resets them.
    Open();
    options::Options().MailAddress = c.address;
    options::Options().BeginDate = {87, 1, 1};
    options::Options().EndDate = {99, 12, 31};
    ReadMail();
    std::size_t listed = 0, errors = 0;
    // Each header shown prints one "Subject: ", so counting these counts the messages listed.
    for (std::size_t at = screen.find("Subject: "); at != std::string::npos; at = screen.find("Subject: ", at + 1)) ++listed;
    for (std::size_t at = screen.find("Error in Message Header!"); at != std::string::npos;
         at = screen.find("Error in Message Header!", at + 1)) {
      ++errors;
    }
    EXPECT_EQ(listed, c.messages_listed) << screen;
    EXPECT_EQ(errors, c.header_errors) << screen;
  }
}

TEST_F(ReadTest, ListingHeadsAndEmptyWindow) {
  struct Case {
    const char* name;
    std::string address;
    std::string expected;
  };
  // A single character names a subboard and a longer address a user. Open leaves the end date at
  // 31 December 86, so only the heading lines are expected.
  const std::vector<Case> cases = {
      {"subboard", "A", "Processing [A] General ...\r\n\r\n"},
      {"beyond X is A", "Z", "Processing [A] General ...\r\n\r\n"},
      {"code 64 is index record 0", "@", "Processing [@]  ...\r\n\r\n"},
      {"mailbox", "RITA VANEK", "Processing RITA VANEK ...\r\n\r\n"},
      {"user not on file", "NOBODY HERE", "User name \"NOBODY HERE\" not on file\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    options::Options().MailAddress = c.address;
    ReadMail();
    EXPECT_EQ(screen, c.expected);
  }
}

TEST_F(ReadTest, SentMessageListsWithItsText) {
  Open();
  options::Options().SubjectText = "Greetings";
  const std::vector<std::string> lines = {"Hello Rita,", "", std::string(30, '='), "bye"};
  send::SendToMailbox(mb::LineTable{lines}, "RITA VANEK");
  const std::string base = Messages();
  // Takes the date from the stored header rather than the clock, so the window still fits if
  // midnight passes during the test.
  const bytes::ShortDate today{static_cast<std::uint8_t>(base[96 + 12]), static_cast<std::uint8_t>(base[96 + 13]),
                               static_cast<std::uint8_t>(base[96 + 14])};
  options::Options().MailAddress = "RITA VANEK";
  options::Options().BeginDate = today;
  options::Options().EndDate = today;
  // Drops whatever sending put on the screen, leaving only the listing to search.
  screen.clear();
  ReadMail();
  // Searches for a part of the output because the line above it carries the time of sending. The
  // empty line and the run of 30 equal signs must come back exactly as sent.
  const std::size_t at = screen.find("From: ZORA QUIST" + Pad(17) + "Read: 0 times\r\n\r\n" +
                                     "Forwarded From: KORVAL 1.2\r\nSubject: Greetings\r\n\r\n"
                                     "Hello Rita,\r\n\r\n==============================\r\nbye\r\n\r\n\r\n");
  EXPECT_NE(at, std::string::npos) << screen;
}

}  // namespace
}  // namespace mail::read
