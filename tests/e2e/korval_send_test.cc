// korval S and R as users run them: stored bytes and listings, exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"

namespace korval_e2e {
namespace {

// These tests run the built korval program in a scratch BBS, store messages with S, list them with
// R, and compare screen text, exit codes and raw file bytes. A fresh BBS from MakeBbs comes first
// because the expected record numbers, such as header 1 with its text in record 2, hold only for a
// new message file. Progress and error lines are expected on standard error, listings on standard
// output or in a named file. Pad and Lines build expected columns and input of a computable stored
// size.
std::string Pad(std::size_t n) { return std::string(n, ' '); }

// Shifting the start by 7 letters per line makes lines differ, and no two neighbouring characters
// are equal. With no blanks or runs to shorten, a line is stored as width + 1 bytes, which the
// block counts below depend on.
std::string Lines(std::size_t count, std::size_t width) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < width; ++j) text.push_back(letters[(i * 7 + j) % letters.size()]);
    text += "\n";
  }
  return text;
}

TEST(KorvalSendTest, StoresHeaderAndEncodedTextExactly) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  const std::string users_before = dir.ReadFile("USER.BBS");
  const auto r = Korval(dir, {"s", "Abe", "Tollo", "-f", "Rita", "Vanek", "-s", "Greetings"},
                        "Hello Abe,\n\nthis is  a test ----------\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("\r\nLoading text...\r\nSaving.\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  const std::string base = dir.ReadFile("MESSAGE.BBS");
  ASSERT_EQ(base.size(), 3u * 96);
  EXPECT_EQ(RecordOf(base, 96, 0), std::string(96, '\0'));
  // Word 0 points to text record 2, and the nonzero byte 4 marks a header. Bytes 10 to 14 are
  // hour, minute, year, month and day. Two strings follow, each a length byte and a zero-padded
  // field: 1 + 25 bytes for the forwarding name, 1 + 40 for the subject. With 18 bytes before and
  // 11 after, that makes 96.
  const std::string header = Bytes({2, 0, 0, 0, 1, 0, 0, 3, 0, 3, 10, 30, 26, 3, 15, 0, 0, 0}) +
                             "\x0A" "KORVAL 1.2" + std::string(15, '\0') + "\x09" "Greetings" +
                             std::string(31, '\0') + std::string(11, '\0');
  EXPECT_EQ(RecordOf(base, 96, 1), header);
  // A single blank is folded into the next character by adding 128, so " A" is 'A' + 128 and two
  // blanks are ' ' + 128. The ten dashes become 1, 10, '-', with 128 on the 1 for the blank before
  // them. Both lines with folded bytes start with a 2, while the empty line is a bare 13.
  const std::string text = Bytes({2, 'H', 'e', 'l', 'l', 'o', 'A' + 128, 'b', 'e', ',', 13, 13, 2, 't', 'h', 'i',
                                  's', 'i' + 128, 's', ' ' + 128, 'a', 't' + 128, 'e', 's', 't', 1 + 128, 10, '-',
                                  13});
  ASSERT_EQ(text.size(), 29u);
  // Next record 0 ends the chain, byte 4 is zero for a text block, and byte 5 counts the used
  // bytes: 29 used + 61 zeros fill the 90 after the prefix.
  EXPECT_EQ(RecordOf(base, 96, 2), Bytes({0, 0, 0, 0, 0, 29}) + text + std::string(61, '\0'));

  const std::string users = dir.ReadFile("USER.BBS");
  // Abe Tollo is user 2, so his record starts at 352. Both words hold header 1, the mailbox's sole
  // message.
  EXPECT_EQ(Word(users, 176 * 2 + 108), 1);
  EXPECT_EQ(Word(users, 176 * 2 + 110), 1);
  // Patching just these two words into the earlier copy lets one comparison cover every other byte
  // of the file.
  std::string expected_users = users_before;
  PutWord(expected_users, 176 * 2 + 108, 1);
  PutWord(expected_users, 176 * 2 + 110, 1);
  EXPECT_EQ(users, expected_users) << "nothing else in USER.BBS changes";

  const auto listing = Korval(dir, {"r", "abe", "tollo"});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  // The second column starts at position 33: "Msg # ---" is 9 + 24 and "From: RITA VANEK" is 16 +
  // 17.
  EXPECT_EQ(listing.out, "Processing ABE TOLLO ...\r\n\r\n"
                         "Msg # ---" + Pad(24) + "Date: Sun  3-15-26, 10:30 am\r\n"
                         "From: RITA VANEK" + Pad(17) + "Read: 0 times\r\n\r\n"
                         "Forwarded From: KORVAL 1.2\r\n"
                         "Subject: Greetings\r\n\r\n"
                         "Hello Abe,\r\n\r\nthis is  a test ----------\r\n\r\n\r\n\r\n");
  EXPECT_EQ(dir.ReadFile("MESSAGE.BBS"), base) << "listing changes nothing";
}

TEST(KorvalSendTest, TextFromFileAndListingToFile) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  dir.WriteFile("TEMP.QX", "Survey of 3-14-26\r\nAnswer: \xC9\xCD\xCD\xCD\xCD\xBB\r\n");
  // The lower-case temp.qx must find TEMP.QX. The -w text is longer than its 25-byte field, so the
  // listing ends it after "BBS ".
  const auto r = Korval(dir, {"S", "Abe", "Tollo", "-s", "Quilvery", "-f", "Bert", "Olm", "-n", "temp.qx",
                              "-w", "Survey mailer of the BBS sysop"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto listing = Korval(dir, {"R", "ABE TOLLO", "-n", "OUT.TXT"});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  EXPECT_EQ(listing.out, "");
  EXPECT_EQ(dir.ReadFile("OUT.TXT"), "Processing ABE TOLLO ...\r\n\r\n"
                                     "Msg # ---" + Pad(24) + "Date: Sun  3-15-26, 10:30 am\r\n"
                                     "From: BERT OLM" + Pad(19) + "Read: 0 times\r\n\r\n"
                                     "Forwarded From: Survey mailer of the BBS \r\n"
                                     "Subject: Quilvery\r\n\r\n"
                                     "Survey of 3-14-26\r\nAnswer: \xC9\xCD\xCD\xCD\xCD\xBB\r\n\r\n\r\n\r\n");
}

TEST(KorvalSendTest, ScreenOutputAndBlocksForEachTextSize) {
  struct Case {
    const char* name;
    std::string input;
    std::string saving;     // the screen line
    std::size_t blocks;
  };
  // A block holds 90 text bytes. Ten lines of 36 take 10 * 37 = 370 bytes, four blocks and 10
  // bytes more; four lines of 44 take 180, exactly two blocks, and must not start a third. The
  // dots are not one per block: ten blocks show four.
  const std::vector<Case> cases = {
      {"empty input", "", "Saving\r\n", 0},
      {"one line of ten", "abcdefghij\n", "Saving.\r\n", 1},
      {"four full blocks and a partial fifth", Lines(10, 36), "Saving...\r\n", 5},
      {"last block filled exactly", Lines(4, 44), "Saving.\r\n", 2},
      {"ten full blocks", Lines(20, 44), "Saving....\r\n", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::ScratchDir dir;
    MakeBbs(dir);
    const auto r = Korval(dir, {"s", "Rita Vanek"}, c.input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Loading text...\r\n" + c.saving), std::string::npos) << r.err;
    const std::string base = dir.ReadFile("MESSAGE.BBS");
    // The 2 stands for the unused record 0 and the header, which is stored even when the text is
    // empty.
    EXPECT_EQ(base.size(), (2 + c.blocks) * 96);
    const StoredMessage m = ReadStored(base, 1);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.records.size(), 1 + c.blocks);
    if (c.blocks == 0) {
      EXPECT_EQ(Word(m.header, 0), 0);
    }
  }
}

TEST(KorvalSendTest, SubboardMessagesAreNumberedAndListed) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  for (const char* letter : {"a", "B", "a"}) {
    const auto r = Korval(dir, {"s", letter, "-s", std::string("to ") + letter, "-f", "Zora Quist"}, "news\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Saving.\r\n\r\n"), std::string::npos) << r.err;
  }
  const std::string index = dir.ReadFile("INDEX.BBS");
  const std::string base = dir.ReadFile("MESSAGE.BBS");
  // Each store takes a header and one text record, so the headers are 1 and 5 for A and 3 for B.
  // Words 33 and 35 of A's index record name its first and last header.
  EXPECT_EQ(Word(index, 1024 + 29), 2);
  EXPECT_EQ(Word(index, 1024 + 31), 2);
  EXPECT_EQ(Word(index, 1024 + 33), 1);
  EXPECT_EQ(Word(index, 1024 + 35), 5);
  EXPECT_EQ(Word(index, 2048 + 29), 1);
  EXPECT_EQ(Word(index, 2048 + 33), 3);
  // In a subboard header word 5 is the message's number within that subboard, so B starts again at
  // 1; in a mailbox header MailboxChain follows the same word as a link.
  EXPECT_EQ(Word(RecordOf(base, 96, 1), 5), 1);
  EXPECT_EQ(Word(RecordOf(base, 96, 5), 5), 2);
  EXPECT_EQ(Word(RecordOf(base, 96, 3), 5), 1);

  const auto listing = Korval(dir, {"r", "a"});
  ASSERT_EQ(listing.exit_code, 0) << listing.err;
  EXPECT_EQ(listing.out.substr(0, 31), "Processing [A] General ...\r\n\r\nM");
  EXPECT_EQ(Count(listing.out, "From: ZORA QUIST"), 2u);
  EXPECT_LT(listing.out.find("Subject: to a"), listing.out.rfind("Subject: to a"));
}

TEST(KorvalSendTest, DateWindowIncludesBothEnds) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  for (const char* day : {"01", "10", "15"}) {
    const auto r = Korval(dir, {"s", "Ivo Marek", "-s", std::string("D") + day}, "x\n",
                          std::string("2026-03-") + day + " 09:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  struct Case {
    std::vector<std::string> window;
    std::string subjects;
  };
  // The listing runs on 15 March. The -l count includes that day, so 6 reaches back to the 10th
  // and 5 only to the 11th. A date may omit the year or come as three separate words.
  const std::vector<Case> cases = {
      {{}, "D01 D10 D15 "},
      {{"-l", "1"}, "D15 "},
      {{"-l", "6"}, "D10 D15 "},
      {{"-l", "5"}, "D15 "},
      {{"-b", "3/1", "-e", "3/10"}, "D01 D10 "},
      {{"-b", "3/2", "-e", "3/9"}, ""},
      {{"-b", "3-10-26", "-e", "3", "10", "26"}, "D10 "},
      {{"-b", "2/1/26"}, "D01 D10 D15 "},
      {{"-e", "2/28/26"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"r", "ivo marek"};
    args.insert(args.end(), c.window.begin(), c.window.end());
    const auto r = Korval(dir, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string subjects;
    // The subject starts 9 characters after the match, and its first three are the whole "D01"
    // style mark.
    for (std::size_t at = r.out.find("Subject: "); at != std::string::npos; at = r.out.find("Subject: ", at + 1)) {
      subjects += r.out.substr(at + 9, 3) + " ";
    }
    EXPECT_EQ(subjects, c.subjects) << ::testing::PrintToString(c.window);
    if (c.subjects.empty()) {
      EXPECT_EQ(r.out, "Processing IVO MAREK ...\r\n\r\n\r\n");
    }
  }
}

TEST(KorvalSendTest, InputThatStoresNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string screen_line;
  };
  const std::vector<Case> cases = {
      {"recipient not on file", {"s", "Nobody", "Here"}, "User name \"NOBODY HERE\" not on file\r\n"},
      {"missing input file", {"s", "Abe Tollo", "-n", "NOFILE.TXT"}, "Input file not found\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::ScratchDir dir;
    MakeBbs(dir);
    const std::string base = dir.ReadFile("MESSAGE.BBS");
    const std::string users = dir.ReadFile("USER.BBS");
    const auto r = Korval(dir, c.args, "text\n");
    // The exit code is 0 although nothing was stored, so the screen line is what tells the user.
    // Text waiting on standard input must not replace the missing file.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find(c.screen_line), std::string::npos) << r.err;
    EXPECT_EQ(dir.ReadFile("MESSAGE.BBS"), base);
    EXPECT_EQ(dir.ReadFile("USER.BBS"), users);
  }
}

TEST(KorvalSendTest, LongTextsKeep400LinesOf255) {
  kit_test::ScratchDir dir;
  MakeBbs(dir);
  std::string input;
  for (int i = 1; i <= 450; ++i) input += "line " + std::to_string(i) + "\n";
  // The long line goes in front, so it uses one of the 400 places and the last numbered line kept
  // is 399.
  input = std::string(300, 'W') + "\n" + input;
  const auto r = Korval(dir, {"s", "Abe Tollo"}, input);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Loading text... Warning: file truncated\r\n"), std::string::npos) << r.err;
  const auto listing = Korval(dir, {"r", "Abe Tollo"});
  // Line ends on both sides pin the length to exactly 255: the other 45 characters are dropped,
  // not wrapped to a new line.
  EXPECT_NE(listing.out.find("\r\n" + std::string(255, 'W') + "\r\nline 1\r\n"), std::string::npos);
  EXPECT_NE(listing.out.find("\r\nline 399\r\n\r\n"), std::string::npos);
  EXPECT_EQ(listing.out.find("line 400"), std::string::npos);
}

// A text that is UTF-8 throughout (and holds a character outside ASCII) is
// stored in code page 437, the subject with it; any other text byte for
// byte. Standard input and a file follow the same rule.
TEST(KorvalSendTest, Utf8TextsAreStoredInCodePage437) {
  struct Case {
    const char* what;
    std::string text;
    std::string listed;  // the lines as the listing gives them back
  };
  const std::string wide = std::string(254, 'x') + "\xC3\xBC\xC3\xBC\n";  // 256 characters, 258 bytes
  // The whole text is judged at once: a lone 0x94 is not valid UTF-8, so the valid line before it
  // keeps its bytes too. Literals are split before "e" because a hex escape would otherwise take
  // it as another digit.
  const Case cases[] = {
      {"UTF-8", "Grüße\n╔═╗ ½ ☺\n", "Gr\x81\xE1" "e\r\n\xC9\xCD\xBB \xAB \x01\r\n"},
      {"code page 437 as a DOS editor wrote it", "Gr\x81\xE1" "e\r\n", "Gr\x81\xE1" "e\r\n"},
      {"one line not UTF-8 keeps every line's bytes", "Grüße\nK\x94ln\n", "Gr\xC3\xBC\xC3\x9F" "e\r\nK\x94ln\r\n"},
      {"no code page 437 form", "5 €\n", "5 ?\r\n"},
      {"cut at 255 characters, not bytes", wide, std::string(254, 'x') + "\x81\r\n"},
  };
  for (const bool from_file : {false, true}) {
    for (const Case& c : cases) {
      kit_test::ScratchDir dir;
      MakeBbs(dir);
      std::vector<std::string> args = {"S", "A", "-s", "Grüße"};
      std::string input = c.text;
      if (from_file) {
        dir.WriteFile("msg.txt", c.text);
        args.insert(args.end(), {"-n", "msg.txt"});
        // With standard input empty, a match can come only from the file.
        input.clear();
      }
      ASSERT_EQ(Korval(dir, args, input).exit_code, 0) << c.what;
      const auto listing = Korval(dir, {"R", "A"});
      // The subject is expected converted in all cases, even where the text keeps its bytes, so
      // the two are judged separately.
      EXPECT_NE(listing.out.find("Subject: Gr\x81\xE1" "e\r\n\r\n" + c.listed), std::string::npos)
          << c.what << (from_file ? " (file)" : " (standard input)") << "\n" << listing.out;
    }
  }
}

}  // namespace
}  // namespace korval_e2e
