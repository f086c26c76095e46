/*
 * Tests how messages are stored in and loaded from MESSAGE.BBS, a file of 96-byte records where
 * record 0 holds the head of the free list. Most tests store a message through the code under test
 * and then read the raw records, following the link in the first word from the header through its
 * text blocks. Others first write a file by hand, with chosen or damaged links, and check which
 * records are taken and that the others keep their bytes. The last tests cover the subboard index,
 * the chain of headers in a user's mailbox and the guard against looping chains.
 */
#include "mail/message_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mail/line_codec.h"
#include "platform/clock.h"
#include "tests/mail/message_fixture.h"

namespace mail::message_base {
namespace {

using fixture::BlockText;
using fixture::Record;
using fixture::WordOf;

// Distinct lines of `width` characters without runs or blanks, so that each
// is stored as it is.
std::vector<std::string> PlainLines(std::size_t count, std::size_t width) {
  std::vector<std::string> lines;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    // Neighbouring characters always differ, so no run forms, and each line starts 7 places
    // further in the 36 characters, so the first 36 lines have different first characters.
    for (std::size_t j = 0; j < width; ++j) line.push_back(letters[(i * 7 + j) % letters.size()]);
    lines.push_back(line);
  }
  return lines;
}

// The byte stream expected across the blocks of a message: each line compressed on its own and
// closed by a carriage return. The loop takes a copy because CompressLine works in place.
std::string StoredText(const std::vector<std::string>& lines) {
  std::string text;
  for (std::string line : lines) {
    line_codec::CompressLine(line);
    text += line + "\r";
  }
  return text;
}

class MessageBaseTest : public fixture::MessageFixture {
 protected:
  // Records 1..9 of a ten-record base: only those in `written` changed.
  static void ExpectOnlyRecordsWritten(const std::string& before, const std::string& after,
                                       const std::vector<std::uint16_t>& written) {
    // Record 0 is left out because its first word, the head of the free list, may rightly change.
    for (std::uint16_t n = 1; n < 10; ++n) {
      if (std::find(written.begin(), written.end(), n) != written.end()) continue;
      EXPECT_EQ(after.substr(96u * n, 96), before.substr(96u * n, 96)) << "record " << n;
    }
  }

  // MESSAGE.BBS with `count` records: record 0 with the free-list head, every
  // other record filled with a byte of its own number, and the first words
  // given in `links` (record, next free record).
  void WriteBase(std::uint32_t count, std::uint16_t head,
                 const std::vector<std::pair<std::uint16_t, std::uint16_t>>& links) {
    std::string base(96u * count, '\0');
    for (std::uint32_t n = 1; n < count; ++n) {
      // The fill gives nearby records different bytes, 0x47 for record 7, so that a stray write or
      // a record copied to the wrong place shows up. The links are put in afterwards, or the fill
      // would overwrite them.
      std::fill_n(base.begin() + 96 * n, 96, static_cast<char>(0x40 + n % 64));
    }
    fixture::PutWordAt(base, 0, head);
    std::fill_n(base.begin() + 2, 94, '\x5A');  // the BBS's bytes of record 0
    for (auto [rec, next] : links) fixture::PutWordAt(base, 96u * rec, next);
    dir.WriteFile("MESSAGE.BBS", base);
  }

  // Walks the chain of header h and checks it: every block a text block, the
  // last pointer 0, the text as the lines are stored. Gives the records.
  std::vector<std::uint16_t> CheckChain(std::uint16_t h, const std::vector<std::string>& lines) {
    // The header goes into the list first, so the result has one entry more than the message has
    // blocks, and a block that links back to the header is caught as well.
    std::vector<std::uint16_t> records = {h};
    const Record header = MessageAt(h);
    EXPECT_NE(header[kHeaderKind], 0);
    std::string text;
    for (std::uint16_t b = WordOf(header, 0); b != 0; b = WordOf(MessageAt(b), 0)) {
      EXPECT_LT(b, MessageCount());
      if (std::find(records.begin(), records.end(), b) != records.end()) {
        ADD_FAILURE() << "chain comes back to record " << b;
        break;
      }
      records.push_back(b);
      const Record block = MessageAt(b);
      // Byte 4 tells the record kinds apart: it is 0 in a text block and not 0 in a header.
      EXPECT_EQ(block[4], 0) << "record " << b;
      EXPECT_EQ(WordOf(block, 2), 0) << "record " << b;
      text += BlockText(block);
    }
    EXPECT_EQ(text, StoredText(lines));
    return records;
  }

  std::size_t Dots() const { return static_cast<std::size_t>(std::count(screen.begin(), screen.end(), '.')); }

  std::uint16_t Store(const std::vector<std::string>& lines) {
    return StoreMessageText(InitHeader(4, 44, 0), LineTable{lines});
  }
};

TEST_F(MessageBaseTest, StoresTextInBlocksWithDots) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::size_t blocks;
    std::size_t dots;
  };
  // A block holds 90 bytes of text after 6 bytes of its own. Ten lines of 36 make 10 * 37 = 370
  // bytes with their line ends, which is four full blocks and 10 bytes; four lines of 44 make 180,
  // exactly two blocks, with no empty third one. The expected dots fit one for every two full
  // blocks and one for a partial last block: 4 / 2 + 1 = 3, and 7 / 2 = 3 for seven full blocks.
  const std::vector<Case> cases = {
      {"empty text", {}, 0, 0},
      {"one line of ten", {"abcdefghij"}, 1, 1},
      {"empty lines", {"", "", ""}, 1, 1},
      {"four full blocks and a partial fifth", PlainLines(10, 36), 5, 3},
      {"text fills its last block exactly", PlainLines(4, 44), 2, 1},
      {"seven full blocks exactly", PlainLines(14, 44), 7, 3},
      {"twenty dashes", {std::string(20, '-')}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    Open();
    const std::uint16_t h = Store(c.lines);
    EXPECT_EQ(h, 1);
    const std::vector<std::uint16_t> records = CheckChain(h, c.lines);
    EXPECT_EQ(records.size(), 1 + c.blocks);
    // The 2 stands for record 0 and the header.
    EXPECT_EQ(MessageCount(), 2 + c.blocks) << "no record beyond the message";
    EXPECT_EQ(Dots(), c.dots);
    EXPECT_EQ(WordOf(MessageAt(0), 0), 0);
  }
}

TEST_F(MessageBaseTest, OneLineOfTenIsOneBlockWithItsLineEnd) {
  Open();
  const std::uint16_t h = Store({"abcdefghij"});
  const Record header = MessageAt(h);
  EXPECT_EQ(WordOf(header, 0), 2);
  const Record block = MessageAt(2);
  // Byte 5 is the length of the text in the block: ten characters and the carriage return.
  EXPECT_EQ(block[5], 11);
  EXPECT_EQ(BlockText(block), "abcdefghij\r");
  EXPECT_EQ(WordOf(block, 0), 0);
}

TEST_F(MessageBaseTest, HeaderKeepsWhatInitHeaderGaveIt) {
  Open();
  // The clock is read on both sides of the call because the minute, or even the day, may turn in
  // between; the header must match one of the two readings in full.
  const platform::DateTime before = platform::Now();
  MessageRecord header = InitHeader(4, 44, 17);
  const platform::DateTime after = platform::Now();
  EXPECT_EQ(header.bytes[kHeaderKind], 1);
  EXPECT_EQ(Word(header, kHeaderSender), 4);
  EXPECT_EQ(header.bytes[kHeaderCheckByte], 44);
  EXPECT_EQ(Word(header, kHeaderNumberOrNext), 17);
  const bool at_before = header.bytes[kHeaderHour] == before.hour && header.bytes[kHeaderMinute] == before.minute &&
                         header.bytes[kHeaderDate] == before.year % 100 && header.bytes[13] == before.month &&
                         header.bytes[14] == before.day;
  const bool at_after = header.bytes[kHeaderHour] == after.hour && header.bytes[kHeaderMinute] == after.minute &&
                        header.bytes[kHeaderDate] == after.year % 100 && header.bytes[13] == after.month &&
                        header.bytes[14] == after.day;
  EXPECT_TRUE(at_before || at_after);
  int nonzero = 0;
  for (std::size_t i = 15; i < 96; ++i) nonzero += header.bytes[i] != 0;
  EXPECT_EQ(nonzero, 0) << "everything after the date starts as zero";

  const std::uint16_t h = StoreMessageText(header, LineTable{{"x"}});
  const Record stored = MessageAt(h);
  EXPECT_EQ(WordOf(stored, 2), 0);
  // Storing sets the first two words itself, the link to the first block and a zero; from offset 4
  // on the header must arrive as the caller passed it.
  for (std::size_t i = 4; i < 96; ++i) EXPECT_EQ(stored[i], header.bytes[i]) << "offset " << i;
}

TEST_F(MessageBaseTest, FreeListRecordsAreUsedFirst) {
  struct Case {
    const char* name;
    std::uint16_t head;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> links;
    std::vector<std::string> lines;
    std::vector<std::uint16_t> records;  // header, then blocks
    std::uint16_t head_after;
  };
  // The base has records 0 to 9, so 10 is the first one added at the end. With 7 -> 3 -> 0 and a
  // text of 180 bytes, the header takes 7, the first block 3, and the second block finds the list
  // empty and takes 10. When records are left over, the head must name the next free one, as with
  // 5 in the third case.
  const std::vector<Case> cases = {
      {"head 7 holding 0", 7, {{7, 0}}, {"hello"}, {7, 10}, 0},
      {"two free records", 7, {{7, 3}, {3, 0}}, {"hello"}, {7, 3}, 0},
      {"free list longer than the message", 7, {{7, 3}, {3, 5}, {5, 0}}, {"hello"}, {7, 3}, 5},
      {"free list then the end of the file", 7, {{7, 3}, {3, 0}}, PlainLines(4, 44), {7, 3, 10}, 0},
      {"empty text takes one record", 7, {{7, 3}, {3, 0}}, {}, {7}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    WriteBase(10, c.head, c.links);
    const std::string before = Messages();
    Open();
    const std::uint16_t h = Store(c.lines);
    EXPECT_EQ(CheckChain(h, c.lines), c.records);
    EXPECT_EQ(WordOf(MessageAt(0), 0), c.head_after);
    const std::string after = Messages();
    EXPECT_EQ(after.substr(2, 94), before.substr(2, 94)) << "record 0 keeps the BBS's bytes";
    ExpectOnlyRecordsWritten(before, after, c.records);
  }
}

// A damaged free list is given up: the file is extended instead, and no
// record outside the list is written.
TEST_F(MessageBaseTest, DamagedFreeListIsAbandoned) {
  struct Case {
    const char* name;
    std::uint16_t head;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> links;
    std::vector<std::string> lines;
    std::vector<std::uint16_t> records;
  };
  // A link is followed only while it names a record inside the file that was not taken before.
  // Head 10 is already one past the end of ten records. In the loop 7 -> 3 -> 7 both records are
  // used once, and the second block goes to 10 instead of overwriting the header in 7. In all of
  // these cases the head ends as 0, so the bad list is not met again by the next message.
  const std::vector<Case> cases = {
      {"head beyond the file", 12, {}, {"hello"}, {10, 11}},
      {"head at the end of the file", 10, {}, {"hello"}, {10, 11}},
      {"record pointing to itself", 7, {{7, 7}}, {"hello"}, {7, 10}},
      {"loop of two", 7, {{7, 3}, {3, 7}}, PlainLines(4, 44), {7, 3, 10}},
      {"link beyond the file", 7, {{7, 40000}}, {"hello"}, {7, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    WriteBase(10, c.head, c.links);
    const std::string before = Messages();
    Open();
    const std::uint16_t h = Store(c.lines);
    EXPECT_EQ(CheckChain(h, c.lines), c.records);
    EXPECT_EQ(WordOf(MessageAt(0), 0), 0);
    const std::string after = Messages();
    ExpectOnlyRecordsWritten(before, after, c.records);
  }
}

TEST_F(MessageBaseTest, BaseWithoutRecordZeroGetsItFirst) {
  dir.WriteFile("MESSAGE.BBS", "");
  Open();
  const std::uint16_t h = Store({"hello"});
  // Record 0 has to exist before the header is placed, since 0 as a link means the end of a chain
  // and cannot name a message.
  EXPECT_EQ(h, 1);
  EXPECT_EQ(CheckChain(h, {"hello"}).size(), 2u);
  EXPECT_EQ(MessageCount(), 3u);
}

TEST_F(MessageBaseTest, LastRecordNumberIsUsedAndNoneBeyond) {
  // Records 0 to 65534 exist, so the next number, 65535, is the last that fits a 16-bit link.
  // Empty text needs no block, so the header alone still fits.
  WriteBase(65535, 0, {});
  Open();
  const std::uint16_t h = Store({});
  EXPECT_EQ(h, 65535);
  EXPECT_EQ(WordOf(MessageAt(h), 0), 0);
  EXPECT_EQ(MessageCount(), 65536u);
}

TEST_F(MessageBaseTest, FullBaseEndsWithDiskWriteErrorAndWritesNothing) {
  WriteBase(65535, 0, {});
  const std::string before = Messages();
  // Here the header would fit in 65535 but its block would need 65536. The statement runs in a
  // child process, which works on the same file, so the comparison below shows that not even the
  // header was written before the error.
  EXPECT_EXIT(
      {
        Open();
        Store({"hello"});
      },
      ::testing::ExitedWithCode(101), "Runtime error 101");
  EXPECT_EQ(Messages(), before);
}

TEST_F(MessageBaseTest, TextReadsBackAsWritten) {
  Open();
  // The lines mix the stored forms: empty, a run, folded blanks, a run too long for folding, high
  // characters and the full 255 characters.
  const std::vector<std::string> lines = {
      "Dear Abe,", "", std::string(20, '-'), "a b", "x" + std::string(200, '=') + " y",
      "\xC9\xCD\xCD\xCD\xCD\xBB box", std::string(255, 'w'), "  indented  twice ", "end"};
  const std::uint16_t h = Store(lines);
  EXPECT_EQ(LoadMessageText(h).lines, lines);
}

TEST_F(MessageBaseTest, MessagesOfMoreThan400LinesLoadTheirFirst400) {
  Open();
  std::vector<std::string> lines;
  for (int i = 0; i < 450; ++i) lines.push_back("line " + std::to_string(i));
  const std::uint16_t h = Store(lines);
  const LineTable table = LoadMessageText(h);
  ASSERT_EQ(table.lines.size(), 400u);
  EXPECT_EQ(table.lines.back(), "line 399");
}

TEST_F(MessageBaseTest, DamagedTextChainsEndTheText) {
  struct Case {
    const char* name;
    std::uint16_t first_block_next;
    std::uint8_t length;
    std::vector<std::string> lines;
  };
  // Header 1, one block at 2 holding "one\rtwo\r" and its pointer and length
  // changed.
  const std::vector<Case> cases = {
      {"block pointing to itself", 2, 8, {"one", "two"}},
      {"block pointing to the header", 1, 8, {"one", "two"}},
      {"block pointing beyond the file", 900, 8, {"one", "two"}},
      {"length beyond the block", 0, 255, {"one", "two"}},
      {"partial line at the end is dropped", 0, 6, {"one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    Open();
    const std::uint16_t h = Store({"one", "two"});
    ASSERT_EQ(h, 1);
    std::string base = Messages();
    fixture::PutWordAt(base, 96 * 2, c.first_block_next);
    base[96 * 2 + 5] = static_cast<char>(c.length);
    dir.WriteFile("MESSAGE.BBS", base);
    Open();
    EXPECT_EQ(LoadMessageText(h).lines, c.lines);
  }
}

TEST_F(MessageBaseTest, AddToSubboardListsUpTo480) {
  Open();
  bbs::IndexRecord index;
  // 479 entries are listed, so the new one lands in slot 480, the last of the index.
  bytes::PutWord(index.bytes, bbs::kIndexMessageCount, 479);
  bytes::PutWord(index.bytes, bbs::kIndexHighestNumber, 900);
  EXPECT_EQ(NextMessageNumber(index), 901);
  EXPECT_TRUE(AddToSubboard(index, 1234, 901));
  EXPECT_EQ(bbs::IndexMessageCount(index), 480);
  EXPECT_EQ(bbs::IndexHighestNumber(index), 901);
  EXPECT_EQ(bbs::IndexEntry(index, 480), 1234);
  const bbs::IndexRecord full = index;
  // A refusal must leave the record as it was, with neither the count nor the highest number moved
  // on.
  EXPECT_FALSE(AddToSubboard(index, 1235, 902));
  EXPECT_EQ(index.bytes, full.bytes);
}

class MailboxTest : public MessageBaseTest {
 protected:
  // Headers at 1, 2 and 3 (mailbox chain 1 -> 2 -> 3 unless relinked), a
  // text block at 4.
  void SetUp() override {
    // The base class has to set up the BBS first, since Open and Store work on it.
    MessageBaseTest::SetUp();
    Open();
    for (int i = 0; i < 3; ++i) Store({});
    // Header 4 is the message that the cases append, and record 5 is the text block used as a
    // wrong target in the links.
    Store({"text"});  // header 4, block 5
    std::string base = Messages();
    // The mailbox link is the word at offset 5 of a header, apart from the text link at offset 0,
    // so one header can be part of both chains.
    fixture::PutWordAt(base, 96 * 1 + 5, 2);
    fixture::PutWordAt(base, 96 * 2 + 5, 3);
    dir.WriteFile("MESSAGE.BBS", base);
    pristine = base;
  }
  // Each case starts from these bytes again, so links made by one case do not reach the next.
  std::string pristine;
};

TEST_F(MailboxTest, AppendsAtTheEndOrFindsTheRealEnd) {
  struct Case {
    const char* name;
    std::uint16_t first, last;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> next;  // header, offset 5
    std::uint16_t linked;                                        // header that gets h, 0: none
    std::uint16_t first_after;
  };
  // If the last pointer is beyond the file, names a text block or names a header that has a
  // successor, the end is found from the first header: with last 2, header 2 leads on to 3, and 3
  // gets the link. In the loop 1 -> 2 -> 3 -> 1 the walk stops at 3, whose link back to 1 is
  // replaced by 4. When 2 leads to block 5, header 2 counts as the end. If the first pointer
  // itself names a text block, the mailbox is treated as empty and starts anew at 4.
  const std::vector<Case> cases = {
      {"empty mailbox", 0, 0, {}, 0, 4},
      {"last is the end", 1, 3, {}, 3, 1},
      {"last beyond the file", 1, 999, {}, 3, 1},
      {"last names a text block", 1, 5, {}, 3, 1},
      {"last is not the end", 1, 2, {}, 3, 1},
      {"chain loops", 1, 5, {{3, 1}}, 3, 1},
      {"chain runs into a text block", 1, 0, {{2, 5}}, 2, 1},
      {"first names a text block", 5, 5, {}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = pristine;
    for (auto [rec, next] : c.next) fixture::PutWordAt(base, 96u * rec + 5, next);
    dir.WriteFile("MESSAGE.BBS", base);
    Open();
    bbs::UserRecord user;
    bbs::SetUserFirstMessage(&user, c.first);
    bbs::SetUserLastMessage(&user, c.last);
    const std::string before = Messages();
    AppendToMailbox(user, 4);
    EXPECT_EQ(bbs::UserFirstMessage(user), c.first_after);
    EXPECT_EQ(bbs::UserLastMessage(user), 4);
    const std::string after = Messages();
    for (std::uint16_t n = 0; n < MessageCount(); ++n) {
      std::string expected = before.substr(96u * n, 96);
      // The one allowed change in the file is the mailbox link of the old end; the text blocks and
      // the appended header itself must stay as they were.
      if (c.linked != 0 && n == c.linked) fixture::PutWordAt(expected, 5, 4);
      EXPECT_EQ(after.substr(96u * n, 96), expected) << "record " << n;
    }
  }
}

TEST(ChainGuardTest, VisitsEachRecordInsideTheFileOnce) {
  ChainGuard guard;
  // The size of the list stands for the number of records in the file, here 0 to 4, so 5 is the
  // first number outside. A repeat and a number outside give the same answer, false, and a walk
  // can end on either without telling them apart.
  guard.seen.assign(5, false);
  EXPECT_TRUE(Visit(guard, 3));
  EXPECT_FALSE(Visit(guard, 3));
  EXPECT_TRUE(Visit(guard, 4));
  EXPECT_FALSE(Visit(guard, 5));
  EXPECT_FALSE(Visit(guard, 65535));
}

}  // namespace
}  // namespace mail::message_base
