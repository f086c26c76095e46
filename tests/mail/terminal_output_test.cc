// Terminal output: number, date, time and day-name forms, and the pager and
// key checks against captured output and scripted keys.
#include "mail/terminal_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace mail::term {
namespace {

// Hours 0 and 12 both show as 12, later ones lose 12 (21 gives 9), and a single-digit hour gets a
// leading blank so that the width stays the same.
TEST(Forms, ShortTime) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0, 5, "12:05 am"},
                                         {1, 0, " 1:00 am"},
                                         {11, 59, "11:59 am"},
                                         {12, 30, "12:30 pm"},
                                         {13, 1, " 1:01 pm"},
                                         {21, 7, " 9:07 pm"},
                                         {23, 59, "11:59 pm"}}) {
    EXPECT_EQ(ShortTimeText(static_cast<std::uint8_t>(c.hour), static_cast<std::uint8_t>(c.minute)), c.text);
  }
}

// The month is padded with a blank, the day and year with a zero, which keeps the text at eight
// characters.
TEST(Forms, ShortDate) {
  struct Case {
    ShortDate date;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{{89, 3, 5}, " 3-05-89"},
                                         {{88, 12, 25}, "12-25-88"},
                                         {{5, 1, 9}, " 1-09-05"},
                                         {{0, 10, 10}, "10-10-00"}}) {
    EXPECT_EQ(ShortDateText(c.date), c.text);
  }
}

// The first two bytes form a signed 16-bit number, low byte first: 3 * 256 + 231 = 999, and 0xFC18
// is -1000. The comma goes in from four digits on, with a minus sign too.
TEST(Forms, ReadCounterWithCommas) {
  struct Case {
    std::uint8_t bytes[3];
    const char* text;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, "0"},
      {{231, 3, 0}, "999"},
      {{232, 3, 0}, "1,000"},
      {{0x39, 0x30, 0}, "12,345"},
      {{0xFF, 0x7F, 0}, "32,767"},
      {{0, 0, 1}, "32,768"},         // the third byte's lowest bit adds 32768
      {{0xFF, 0x7F, 1}, "65,535"},
      {{0xFF, 0x7F, 0xFE}, "32,767"},  // the other bits of the third byte do not count
      {{0xFF, 0xFF, 0}, "-1"},
      {{0x18, 0xFC, 0}, "-1,000"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountText(c.bytes), c.text);
}

// Two-digit years 87 to 99 mean 1987 to 1999, and 0 to 86 mean 2000 to 2086. Day 1 is 1 January
// 1987, so the index keeps rising across the turn of the century.
TEST(Forms, DayNamesAndDayIndexOverTheWholeTwoDigitRange) {
  struct Case {
    ShortDate date;
    const char* name;
  };
  const std::vector<Case> cases = {
      {{87, 1, 1}, "Thu"}, {{88, 2, 29}, "Mon"}, {{99, 12, 31}, "Fri"}, {{0, 1, 1}, "Sat"},
      {{24, 2, 29}, "Thu"}, {{26, 3, 15}, "Sun"}, {{86, 12, 31}, "Tue"},
      {{100, 1, 1}, ""},  // no two-digit year
  };
  for (const Case& c : cases) EXPECT_EQ(DayNameText(c.date), c.name) << int(c.date.year);
  EXPECT_EQ(DayIndex({87, 1, 1}), 1);
  EXPECT_EQ(DayIndex({88, 3, 1}) - DayIndex({88, 2, 28}), 2);
  EXPECT_EQ(DayIndex({0, 1, 1}) - DayIndex({99, 12, 31}), 1);
  EXPECT_EQ(DayIndex({0, 3, 1}) - DayIndex({0, 2, 28}), 2);   // 2000 is a leap year
  EXPECT_EQ(DayIndex({26, 3, 15}) - DayIndex({25, 3, 15}), 365);
  // The whole range is 100 years with 25 leap days, 36525 days, so its last day lies 36524 after
  // its first.
  EXPECT_EQ(DayIndex({86, 12, 31}) - DayIndex({87, 1, 1}), 36524);
}

// Captures the output and scripts the keys; state fresh for each test.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    State() = TerminalState{};
    platform::keyboard::UseScript("");
  }
  void TearDown() override {
    // The capture holds a pointer to out_, so it has to end before the fixture is destroyed.
    CaptureForTests(nullptr, false, 1);
    platform::keyboard::UseNone();
  }
  // `row` is the cursor's starting row. At the default, the bottom one, the pager counts lines
  // from the start of the listing.
  void Capture(bool terminal, int row = kWindowBottom) { CaptureForTests(&out_, terminal, row); }
  // A paged listing of `lines` numbered lines.
  void WriteLines(int lines) {
    // Goes on calling WriteLine() after an abort, so the tests see whether the output layer itself
    // drops the remaining lines.
    for (int i = 1; i <= lines; ++i) WriteLine("line " + std::to_string(i));
  }
  std::string out_;
};

// Text is cut to its width (27 of 30 letters stay) or filled with blanks on the right. Numbers are
// filled on the left and not cut: 123456 keeps its six digits in a width of 3.
TEST_F(OutputTest, PaddedNumbersAndLines) {
  Capture(false);
  WritePadded("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", 27);
  WriteText("|");
  WritePadded("JOE", 5);
  WriteText("|");
  WriteNumber(42, 5);
  WriteNumber(7, 0);
  WriteNumber(123456, 3);
  NewLine();
  WriteShortDate({89, 3, 5});
  WriteText(" ");
  WriteDayName({87, 1, 1});
  WriteText(" ");
  WriteShortTime(21, 7);
  std::uint8_t counter[3] = {232, 3, 0};
  WriteText(" ");
  WriteCount(counter);
  WriteLine("");
  EXPECT_EQ(out_, "ABCDEFGHIJKLMNOPQRSTUVWXYZA|JOE  |   427123456\r\n 3-05-89 Thu  9:07 pm 1,000\r\n");
}

TEST_F(OutputTest, PagerStopsAfterAPageAndAKeyErasesThePrompt) {
  struct Case {
    bool graphics;
    std::string erase;
  };
  std::string backspaces;
  // The prompt is ten characters long. Without graphics each is wiped by stepping back, writing a
  // blank and stepping back again; with graphics one erase-to-end-of-line sequence does it.
  for (int i = 0; i < 10; ++i) backspaces += "\b \b";
  for (const Case& c : std::vector<Case>{{true, "\r\x1b[K"}, {false, backspaces}}) {
    State() = TerminalState{};
    out_.clear();
    Capture(true);
    StartTerminal(c.graphics);
    SetKeyChecksOff(true);  // the key is read by the prompt only
    platform::keyboard::UseScript("x");
    StartPaging();
    WriteLines(30);
    EXPECT_FALSE(platform::keyboard::KeyPressed());
    EndPaging();
    std::string expected;
    for (int i = 1; i <= 30; ++i) {
      expected += "line " + std::to_string(i) + "\r\n";
      if (i == 22) expected += "-- more --" + c.erase;
    }
    EXPECT_EQ(out_, expected) << c.graphics;
  }
}

TEST_F(OutputTest, PagerPromptsAgainAfterEachPage) {
  Capture(true);
  StartTerminal(true);
  SetKeyChecksOff(true);
  platform::keyboard::UseScript("abc");
  StartPaging();
  WriteLines(75);
  EXPECT_FALSE(platform::keyboard::KeyPressed());
  EndPaging();
  std::size_t prompts = 0;
  for (std::size_t p = out_.find("-- more --"); p != std::string::npos; p = out_.find("-- more --", p + 1)) {
    ++prompts;
  }
  // After line 22, then every 23 lines: 45 and 68.
  EXPECT_EQ(prompts, 3u);
  EXPECT_NE(out_.find("line 45\r\n-- more --"), std::string::npos);
  EXPECT_NE(out_.find("line 68\r\n-- more --"), std::string::npos);
}

// From row 1 the screen has to fill first, so the prompt comes one line later than in a listing
// that starts on the bottom row.
TEST_F(OutputTest, PagerWaitsForTheCursorToReachTheLastRow) {
  Capture(true, 1);  // the listing starts at the top of the screen
  StartTerminal(true);
  platform::keyboard::UseScript("x");
  StartPaging();
  WriteLines(30);
  EndPaging();
  EXPECT_NE(out_.find("line 23\r\n-- more --"), std::string::npos) << out_;
}

TEST_F(OutputTest, ControlCAtThePromptEndsTheListing) {
  Capture(true);
  StartTerminal(true);
  SetKeyChecksOff(true);
  platform::keyboard::UseScript("\x03");
  StartPaging();
  WriteLines(30);
  EXPECT_TRUE(Aborted());
  EndPaging();
  EXPECT_FALSE(Aborted());
  std::string expected;
  for (int i = 1; i <= 22; ++i) expected += "line " + std::to_string(i) + "\r\n";
  EXPECT_EQ(out_, expected + "-- more --^C\r\n");
  // After EndPaging the output flows again.
  WriteLine("after");
  EXPECT_EQ(out_.substr(out_.size() - 7), "after\r\n");
}

TEST_F(OutputTest, NoPromptWhenPagingIsOffOrTheListingIsNoTerminal) {
  for (bool terminal : {true, false}) {
    State() = TerminalState{};
    out_.clear();
    Capture(terminal);
    StartTerminal(true);
    // Each pass leaves just one reason for not prompting.
    SetPagingOff(terminal);  // on a terminal: switched off; otherwise: no terminal
    SetKeyChecksOff(true);
    platform::keyboard::UseScript("\x03\x03 ");
    StartPaging();
    WriteLines(60);
    EndPaging();
    EXPECT_EQ(out_.find("-- more --"), std::string::npos);
    EXPECT_FALSE(Aborted());
    EXPECT_NE(out_.find("line 60\r\n"), std::string::npos);
    EXPECT_TRUE(platform::keyboard::KeyPressed());  // the keys were not looked at
  }
}

// Keys are looked at while text is written, here after the first character: an abort leaves "a",
// then ^C and a line end, and "b" and "c" are lost. Keys that do not abort are used up as well, so
// the script is empty after every case.
TEST_F(OutputTest, KeysDuringOutput) {
  struct Case {
    std::string keys;
    bool aborted;
  };
  const std::vector<Case> cases = {
      {"\x03", true},
      {" ", true},
      {"q", false},
      {"\x13q", false},     // ^S pauses; the next key ends the pause
      {"\x13\x03", true},   // ... and takes the place of the pausing key
      {std::string("\0\x48", 2), false},  // an extended key is ignored
  };
  for (const Case& c : cases) {
    State() = TerminalState{};
    out_.clear();
    Capture(true);
    StartTerminal(false);
    StartPaging();
    platform::keyboard::UseScript(c.keys);
    WriteText("abc");
    EXPECT_EQ(Aborted(), c.aborted) << c.keys;
    EXPECT_EQ(out_, c.aborted ? "a^C\r\n" : "abc");
    EXPECT_FALSE(platform::keyboard::KeyPressed());
    EndPaging();
  }
}

// Without StartPaging(), ^C and the space bar have no effect on the output.
TEST_F(OutputTest, KeysOutsideAPagedListingNeverAbort) {
  Capture(true);
  StartTerminal(false);
  platform::keyboard::UseScript("\x03 ");
  WriteText("abc");
  NewLine();
  EXPECT_FALSE(Aborted());
  EXPECT_EQ(out_, "abc\r\n");
}

TEST_F(OutputTest, AltXEndsTheProgramWithExitCodeZero) {
  Capture(true);
  StartTerminal(true);
  SetKeyChecksOff(true);
  platform::keyboard::UseScript(std::string("\0\x2d", 2));
  StartPaging();
  // The listing runs in a child process, so the exit ends only that one and paging is still on
  // here, to be ended below.
  EXPECT_EXIT(WriteLines(30), ::testing::ExitedWithCode(0), "");
  EndPaging();
}

TEST_F(OutputTest, ReadKeyFullGivesZeroForExtendedKeys) {
  // The literal is split because "\x3ba" would be read as one hexadecimal escape. The first call
  // must take both bytes of the extended key, or the second would return 0x3b instead of 'a'.
  platform::keyboard::UseScript(std::string("\0\x3b" "a", 3));
  EXPECT_EQ(ReadKeyFull(), 0);
  EXPECT_EQ(ReadKeyFull(), 'a');
  EXPECT_EQ(ReadKeyFull(), 27);  // no key can come: Esc at once, nothing waits
}

}  // namespace
}  // namespace mail::term
