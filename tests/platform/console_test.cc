// The console: the cell model headless, and the terminal backend as a user
// meets it, through console_demo in tmux.
#include "platform/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

namespace con = platform::console;

// Checks the console at two levels. The model tests start the headless backend, drive the
// console's free functions and read cells, rows and cursor back; that console is state shared by
// the whole process, so the fixture starts it before a test and stops it after. The terminal tests
// run console_demo in a tmux session, wait for known text before they send a key or a signal, then
// check the exit code and the stty settings. Coloured captures pass through Parse and ApplySgr,
// and ColoursAt answers what colours a piece of text has.
class ConsoleModel : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so no test runs on a console that did not
  // start. TearDown still runs in that case.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(con::Start(con::Backend::kHeadless, &why)) << why;
  }
  void TearDown() override { con::Stop(); }

  // Fills the whole screen with a pattern: row y holds letters from 'A'+y-1,
  // attribute y, so moved rows can be recognised.
  static void FillPattern() {
    // Row 1 gets 'A' with attribute 1 and row 25 gets 'Y' with attribute 25. No two rows are alike
    // and none is blank, so a moved row shows where it came from.
    for (int y = 1; y <= con::kRows; ++y) {
      for (int x = 1; x <= con::kColumns; ++x) {
        con::PutCell(x, y, {static_cast<std::uint8_t>('A' + y - 1), static_cast<std::uint8_t>(y)});
      }
    }
  }
  static char PatternChar(int y) { return static_cast<char>('A' + y - 1); }
};

TEST_F(ConsoleModel, StartsBlankWithFullWindowAndHomeCursor) {
  for (int y = 1; y <= con::kRows; ++y) {
    EXPECT_EQ(con::RowText(y), std::string(80, ' ')) << "row " << y;
  }
  EXPECT_EQ(con::GetCell(80, 25), (con::Cell{' ', 0x07}));
  const con::WindowRect w = con::CurrentWindow();
  EXPECT_EQ(w.x1, 1);
  EXPECT_EQ(w.y1, 1);
  EXPECT_EQ(w.x2, 80);
  EXPECT_EQ(w.y2, 25);
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 1);
  EXPECT_EQ(con::TextAttr(), 0x07);
  EXPECT_EQ(con::CurrentBackend(), con::Backend::kHeadless);
  EXPECT_TRUE(con::Started());
}

TEST_F(ConsoleModel, StartAgainClearsWhatWasThere) {
  // SetUp has already started the console, so the Start below runs without a Stop in between and
  // must itself reset window, attribute and cells.
  con::Window(5, 5, 10, 10);
  con::SetTextAttr(0x4F);
  con::Write("x");
  std::string why;
  ASSERT_TRUE(con::Start(con::Backend::kHeadless, &why));
  EXPECT_EQ(con::GetCell(5, 5), (con::Cell{' ', 0x07}));
  EXPECT_EQ(con::CurrentWindow().x1, 1);
  EXPECT_EQ(con::TextAttr(), 0x07);
}

TEST_F(ConsoleModel, WriteStoresCharactersWithTheTextAttribute) {
  con::GotoXY(10, 3);
  con::SetTextAttr(0x1E);
  con::Write("Hi\xC9\xCD");
  con::SetTextAttr(0x4F);
  con::Write("!");
  // Columns count from 1 but string indexes from 0, so substr(9, 6) is columns 10 to 15: the five
  // characters written and the blank after them.
  EXPECT_EQ(con::RowText(3).substr(9, 6), "Hi\xC9\xCD! ");
  EXPECT_EQ(con::GetCell(10, 3), (con::Cell{'H', 0x1E}));
  EXPECT_EQ(con::GetCell(13, 3), (con::Cell{0xCD, 0x1E}));
  EXPECT_EQ(con::GetCell(14, 3), (con::Cell{'!', 0x4F}));
  EXPECT_EQ(con::GetCell(15, 3), (con::Cell{' ', 0x07}));
  EXPECT_EQ(con::WhereX(), 15);
  EXPECT_EQ(con::WhereY(), 3);
}

TEST_F(ConsoleModel, ControlCharactersMoveTheCursorWithoutWriting) {
  con::GotoXY(5, 2);
  // From column 5, "abc" leaves the cursor at 8, two backspaces bring it to 6, and X replaces the
  // b there. The cursor ends at 7.
  con::Write("abc\b\bX");  // BS moves left, does not erase
  EXPECT_EQ(con::RowText(2).substr(4, 3), "aXc");
  con::Write("\rY");  // CR: left edge, same row
  EXPECT_EQ(con::GetCell(1, 2).ch, 'Y');
  // Y went to column 1 and left the cursor at 2, so the line feed lands on column 2 of row 3.
  con::Write("\nZ");  // LF: next row, same column
  EXPECT_EQ(con::GetCell(2, 3).ch, 'Z');
  EXPECT_EQ(con::WhereX(), 3);
  con::Write("\a");  // BEL: no cell, no movement
  EXPECT_EQ(con::WhereX(), 3);
  EXPECT_EQ(con::WhereY(), 3);
  EXPECT_EQ(con::GetCell(3, 3).ch, ' ');
  con::GotoXY(1, 4);
  con::Write("\b");  // at the left edge BS stays
  EXPECT_EQ(con::WhereX(), 1);
  con::WriteLn("line");
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 5);
  // Other control bytes are glyphs, as in video memory.
  con::Write("\x01\x1b");
  EXPECT_EQ(con::GetCell(1, 5).ch, 0x01);
  EXPECT_EQ(con::GetCell(2, 5).ch, 0x1b);
}

TEST_F(ConsoleModel, WriteWrapsAndScrollsInsideTheWindowOnly) {
  FillPattern();
  con::Window(11, 6, 15, 8);  // 5 x 3
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 1);
  con::SetTextAttr(0x30);
  // The rows are abcde, fghij, klmno and pq, one more than the window holds. The 15th character
  // fills the window's last cell and scrolls it once, so pq starts a fresh last row.
  con::Write("abcdefghijklmnopq");  // 17 characters: three full rows, then 2 more
  // The first row of text scrolled out; the last row holds "pq".
  EXPECT_EQ(con::RowText(6).substr(10, 5), "fghij");
  EXPECT_EQ(con::RowText(7).substr(10, 5), "klmno");
  EXPECT_EQ(con::RowText(8).substr(10, 5), "pq   ");
  // The blank that scrolling brings in takes the current text attribute, 0x30, not the attribute 8
  // the pattern gave this row.
  EXPECT_EQ(con::GetCell(13, 8), (con::Cell{' ', 0x30}));  // scrolled-in blank
  EXPECT_EQ(con::WhereX(), 3);
  EXPECT_EQ(con::WhereY(), 3);
  // Outside the window nothing moved.
  for (int y : {5, 6, 7, 8, 9}) {
    // GetCell takes screen coordinates even while a window is set. Columns 10 and 16 are the
    // direct neighbours of the window's columns 11 to 15.
    EXPECT_EQ(con::GetCell(10, y), (con::Cell{static_cast<std::uint8_t>(PatternChar(y)),
                                              static_cast<std::uint8_t>(y)}))
        << "row " << y;
    EXPECT_EQ(con::GetCell(16, y).ch, PatternChar(y)) << "row " << y;
  }
  EXPECT_EQ(con::RowText(5), std::string(80, PatternChar(5)));
  EXPECT_EQ(con::RowText(9), std::string(80, PatternChar(9)));
}

TEST_F(ConsoleModel, WritingTheLastCellOfTheScreenScrollsIt) {
  FillPattern();
  con::GotoXY(80, 25);
  con::Write("z");
  // The scroll happens as soon as the last cell is written, not at the next character: z is
  // already on row 24 and the cursor waits at the start of a blank row 25.
  EXPECT_EQ(con::GetCell(80, 24).ch, 'z');
  EXPECT_EQ(con::RowText(25), std::string(80, ' '));
  EXPECT_EQ(con::RowText(1), std::string(80, PatternChar(2)));
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 25);
}

TEST_F(ConsoleModel, ClrScrAndClrEolClearWithTheTextAttribute) {
  FillPattern();
  con::Window(3, 3, 6, 5);
  con::SetTextAttr(0x17);
  con::ClrScr();
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 1);
  for (int y = 3; y <= 5; ++y) {
    // These are columns 2 to 7: the window's four blanks with one untouched pattern column on each
    // side.
    EXPECT_EQ(con::RowText(y).substr(1, 6), std::string(1, PatternChar(y)) + "    " + PatternChar(y));
    EXPECT_EQ(con::GetCell(4, y), (con::Cell{' ', 0x17}));
  }
  con::Window(1, 1, 80, 25);
  con::GotoXY(78, 10);
  con::SetTextAttr(0x20);
  con::ClrEol();
  EXPECT_EQ(con::RowText(10), std::string(77, PatternChar(10)) + "   ");
  EXPECT_EQ(con::GetCell(78, 10).attr, 0x20);
  EXPECT_EQ(con::GetCell(77, 10).attr, 10);
  EXPECT_EQ(con::WhereX(), 78);  // the cursor stays
  // Inside a window ClrEol stops at the window's right edge.
  con::Window(20, 12, 30, 14);
  // Window column 5, row 2 is screen column 24, row 13. ClrEol clears columns 24 to 30, seven
  // cells; the slice below starts at column 19, so five letters come before them and two after.
  con::GotoXY(5, 2);
  con::ClrEol();
  EXPECT_EQ(con::RowText(13).substr(18, 14),
            std::string(5, PatternChar(13)) + "       " + std::string(2, PatternChar(13)));
}

TEST_F(ConsoleModel, InsLineAndDelLineShiftTheRowsBelowTheCursor) {
  FillPattern();
  con::Window(1, 10, 80, 14);
  con::GotoXY(7, 2);  // screen row 11
  con::InsLine();
  EXPECT_EQ(con::RowText(10), std::string(80, PatternChar(10)));
  EXPECT_EQ(con::RowText(11), std::string(80, ' '));
  EXPECT_EQ(con::RowText(12), std::string(80, PatternChar(11)));
  EXPECT_EQ(con::RowText(14), std::string(80, PatternChar(13)));  // row 14's text fell out
  EXPECT_EQ(con::RowText(15), std::string(80, PatternChar(15)));  // below the window: kept
  EXPECT_EQ(con::WhereX(), 7);
  EXPECT_EQ(con::WhereY(), 2);
  // The first DelLine removes the blank row that InsLine made, the second removes the text of row
  // 11. Row 12's text then stands on row 11, and two blank rows have come in at the window's
  // bottom.
  con::DelLine();
  con::DelLine();
  EXPECT_EQ(con::RowText(10), std::string(80, PatternChar(10)));
  EXPECT_EQ(con::RowText(11), std::string(80, PatternChar(12)));
  EXPECT_EQ(con::RowText(12), std::string(80, PatternChar(13)));
  EXPECT_EQ(con::RowText(13), std::string(80, ' '));
  EXPECT_EQ(con::RowText(14), std::string(80, ' '));
  EXPECT_EQ(con::RowText(15), std::string(80, PatternChar(15)));
}

TEST_F(ConsoleModel, ScrollMovesTheWindowsContents) {
  struct Case {
    const char* name;
    int lines;  // positive: ScrollUp, negative: ScrollDown
    const char* rows;  // the window's 4 rows afterwards, '.' for blank
  };
  // The window covers rows 4..7 (D E F G) and columns 2..5.
  const Case cases[] = {
      {"up one", 1, "EFG."},      {"up three", 3, "G..."},     {"up all", 4, "...."},
      {"up more", 100, "...."},   {"down one", -1, ".DEF"},    {"down two", -2, "..DE"},
      {"down more", -9, "...."},  {"nothing", 0, "DEFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh pattern, since the one before has scrolled rows out for good.
    FillPattern();
    con::Window(2, 4, 5, 7);
    con::SetTextAttr(0x5A);
    // Zero lines goes through ScrollUp and must leave the window as it was.
    if (c.lines >= 0) {
      con::ScrollUp(c.lines);
    } else {
      con::ScrollDown(-c.lines);
    }
    for (int i = 0; i < 4; ++i) {
      const int y = 4 + i;
      const char want = c.rows[i] == '.' ? ' ' : c.rows[i];
      EXPECT_EQ(con::RowText(y).substr(1, 4), std::string(4, want)) << "row " << y;
      // A moved row keeps its own attribute, which follows from its letter: 'E' gives 5. Blanks
      // that came in have the text attribute 0x5A.
      EXPECT_EQ(con::GetCell(3, y).attr, want == ' ' ? 0x5A : want - 'A' + 1) << "row " << y;
      EXPECT_EQ(con::GetCell(1, y).ch, PatternChar(y));
      EXPECT_EQ(con::GetCell(6, y).ch, PatternChar(y));
    }
    EXPECT_EQ(con::RowText(3), std::string(80, PatternChar(3)));
    EXPECT_EQ(con::RowText(8), std::string(80, PatternChar(8)));
    con::Window(1, 1, 80, 25);
  }
}

TEST_F(ConsoleModel, RowsAreSavedAndGivenBackWhole) {
  FillPattern();
  // The saved row holds whole cells, so attributes come back with the characters, as the check of
  // cell (80, 3) shows.
  const con::Row saved = con::SaveRow(3);
  con::GotoXY(1, 3);
  con::ClrEol();
  EXPECT_EQ(con::RowText(3), std::string(80, ' '));
  con::RestoreRow(3, saved);
  EXPECT_EQ(con::RowText(3), std::string(80, PatternChar(3)));
  EXPECT_EQ(con::GetCell(80, 3).attr, 3);
  con::RestoreRow(26, saved);  // off the screen: nothing
  // Saving a row that is off the screen gives default blanks rather than some other row's cells.
  EXPECT_EQ(con::SaveRow(0)[0], (con::Cell{' ', 0x07}));
}

TEST_F(ConsoleModel, PlacedCursorStaysInsideTheWindow) {
  con::Window(10, 5, 40, 20);
  // PlaceCursor takes screen coordinates, while WhereX and WhereY answer relative to the window:
  // 12 - 10 + 1 = 3 and 6 - 5 + 1 = 2.
  con::PlaceCursor(12, 6);
  EXPECT_EQ(con::WhereX(), 3);
  EXPECT_EQ(con::WhereY(), 2);
  // Unlike GotoXY, which ignores a bad position, PlaceCursor moves to the nearest cell in the
  // window: column 200 becomes screen column 40, which is window column 31, and row -3 becomes row
  // 1.
  con::PlaceCursor(200, -3);
  EXPECT_EQ(con::WhereX(), 31);
  EXPECT_EQ(con::WhereY(), 1);
  // Only the difference is checked, so bells counted earlier do not matter. Bell() and a written
  // BEL each count once.
  const int bells = con::BellsSounded();
  con::Bell();
  con::Write("\a");
  EXPECT_EQ(con::BellsSounded(), bells + 2);
}

TEST_F(ConsoleModel, ColourProceduresComposeTheAttribute) {
  struct Case {
    std::uint8_t before;
    int foreground;  // -1: not set
    int background;  // -1: not set
    std::uint8_t after;
  };
  // The low four bits are the foreground, the next three the background and the top bit is blink.
  // A background of 9 keeps only its low three bits, so 0x8F becomes 0x9F with blink untouched.
  const Case cases[] = {
      {0x07, 14, -1, 0x0E},   {0x07, -1, 1, 0x17},      {0x1E, 4, -1, 0x14},
      {0x1E, -1, 7, 0x7E},    {0x07, 12 + 128, 2, 0xAC}, {0x8F, -1, 9, 0x9F},
      {0x70, 0, 0, 0x00},
  };
  for (const Case& c : cases) {
    con::SetTextAttr(c.before);
    // The order matters for the case that sets both: 12 + 128 turns 0x07 into 0x8C, then
    // background 2 gives 0xAC, which shows that setting the background keeps blink.
    if (c.foreground >= 0) con::TextColor(c.foreground);
    if (c.background >= 0) con::TextBackground(c.background);
    EXPECT_EQ(con::TextAttr(), c.after) << "from " << int{c.before} << " fg " << c.foreground
                                        << " bg " << c.background;
  }
}

TEST_F(ConsoleModel, BadCoordinatesAreIgnored) {
  con::Window(10, 5, 20, 9);
  struct Rect {
    int x1, y1, x2, y2;
  };
  // Each rectangle breaks one rule: an edge off the screen on each of the four sides, then left
  // beyond right, then top beyond bottom. The window set above must survive them all.
  for (const Rect& r : {Rect{0, 1, 80, 25}, Rect{1, 0, 80, 25}, Rect{1, 1, 81, 25},
                        Rect{1, 1, 80, 26}, Rect{30, 1, 20, 25}, Rect{1, 9, 80, 8}}) {
    con::Window(r.x1, r.y1, r.x2, r.y2);
    const con::WindowRect w = con::CurrentWindow();
    EXPECT_EQ(w.x1, 10);
    EXPECT_EQ(w.y2, 9);
  }
  con::GotoXY(3, 2);
  // The window is 11 columns by 5 rows, so column 12 and row 6 are the first positions outside it.
  // A refused GotoXY leaves the cursor where it was.
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {12, 1}, {1, 6}, {-5, -5}}) {
    con::GotoXY(x, y);
    EXPECT_EQ(con::WhereX(), 3);
    EXPECT_EQ(con::WhereY(), 2);
  }
  con::GotoXY(11, 5);  // the window's last cell
  EXPECT_EQ(con::WhereX(), 11);
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1000, 1000}}) {
    con::PutCell(x, y, {'#', 0x4F});
    EXPECT_EQ(con::GetCell(x, y), (con::Cell{' ', 0x07}));
  }
  // This catches a write that was not dropped but landed elsewhere, such as column 81 of row 1
  // spilling into column 1 of row 2.
  EXPECT_EQ(con::ScreenText().find('#'), std::string::npos);
  EXPECT_EQ(con::RowText(0), "");
  EXPECT_EQ(con::RowText(26), "");
}

TEST_F(ConsoleModel, ScreenTextIsTheRowsJoined) {
  con::PutCell(1, 1, {'a', 7});
  con::PutCell(80, 25, {'z', 7});
  const std::string text = con::ScreenText();
  // Each of the 25 rows takes 80 characters and a newline, except that the last row has no
  // newline: 2024 in all. Row 1's newline is at index 80, so row 2 starts at 81.
  ASSERT_EQ(text.size(), 25u * 81u - 1u);
  EXPECT_EQ(text.front(), 'a');
  EXPECT_EQ(text.back(), 'z');
  for (int y = 1; y < 25; ++y) EXPECT_EQ(text[static_cast<std::size_t>(y * 81 - 1)], '\n');
  EXPECT_EQ(text.substr(81, 80), con::RowText(2));
}

TEST_F(ConsoleModel, CursorShapeIsKept) {
  EXPECT_EQ(con::GetCursorShape(), con::CursorShape::kNormal);
  for (con::CursorShape s : {con::CursorShape::kHidden, con::CursorShape::kBlock,
                             con::CursorShape::kNormal}) {
    con::SetCursorShape(s);
    EXPECT_EQ(con::GetCursorShape(), s);
  }
}

// ---------------------------------------------------------------------------
// The terminal backend, in tmux.

std::string Demo(const std::string& mode) {
  // The path is quoted because it becomes part of a command line. The mode is appended as it is,
  // so it must be a plain word.
  return kit_test::ShellQuote(kit_test::BinPath("console_demo")) + " " + mode;
}

// The terminal is in its normal mode: lines edited by the terminal, echo.
void ExpectNormalMode(const std::string& stty) {
  // An ASSERT in a helper returns only from the helper; the calling test is marked as failed but
  // goes on.
  ASSERT_FALSE(stty.empty()) << "no stty output";
  // stty prints a setting that is off with a leading minus, so the name must stand between blanks
  // or line ends: "-icanon" does not match.
  EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)icanon(\\s|$)"))) << stty;
  EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)echo(\\s|$)"))) << stty;
  EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)isig(\\s|$)"))) << stty;
  EXPECT_TRUE(std::regex_search(stty, std::regex("(^|\\s)icrnl(\\s|$)"))) << stty;
}

// A capture with attributes taken apart: the visible bytes, each with the
// colours in force for it (SGR foreground and background numbers, 39 and 49
// for the defaults, and blink).
struct Colours {
  int foreground = 39, background = 49;
  bool blink = false;
  bool operator==(const Colours&) const = default;
};

// gtest uses this operator to print both values when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Colours& c) {
  return out << "fg " << c.foreground << " bg " << c.background << (c.blink ? " blink" : "");
}

// Parse keeps both members the same length, so an offset found in text is also a valid index into
// colours. A box character takes three bytes in UTF-8 and so has three entries.
struct Styled {
  std::string text;
  std::vector<Colours> colours;  // one per byte of text
};

// Changes *now only where the codes say so, since colours stay in force from one sequence to the
// next. For example, "0;5;91;40" resets, then gives blinking bright red on black. Codes not
// listed, such as bold, are passed over.
void ApplySgr(const std::string& params, Colours* now) {
  std::stringstream in(params);
  std::vector<int> codes;
  for (std::string p; std::getline(in, p, ';');) codes.push_back(p.empty() ? 0 : std::stoi(p));
  // A sequence without parameters, ESC [ m, means a reset, the same as code 0.
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) {
      *now = Colours{};
    } else if (c == 5) {
      now->blink = true;
    } else if (c == 25) {
      now->blink = false;
    } else if ((c >= 30 && c <= 37) || (c >= 90 && c <= 97) || c == 39) {
      now->foreground = c;
    } else if ((c >= 40 && c <= 47) || (c >= 100 && c <= 107) || c == 49) {
      now->background = c;
    } else if (c == 38 || c == 48) {
      // The arguments must be skipped, or they would be read as codes of their own: in 38;5;44 the
      // 5 would turn on blink and the 44 would set a background. The loop's own ++i then steps
      // past the last argument.
      i += (i + 1 < codes.size() && codes[i + 1] == 5) ? 2 : 4;  // 256 colours or RGB: not ours
    }
  }
}

Styled Parse(const std::string& capture) {
  Styled out;
  Colours now;
  // The step is left out of the loop header because an escape sequence moves i by its whole length
  // and a plain byte by one.
  for (std::size_t i = 0; i < capture.size();) {
    if (capture[i] == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
      // A sequence ends at its first byte from 0x40 to 0x7E. Only those ending in 'm' set colours;
      // others are dropped. If the capture stops inside a sequence, end is the capture's size and
      // the loop finishes.
      if (end < capture.size() && capture[end] == 'm') ApplySgr(capture.substr(i + 2, end - i - 2), &now);
      i = end + 1;
      continue;
    }
    out.text.push_back(capture[i]);
    out.colours.push_back(now);
    ++i;
  }
  return out;
}

// The colours of the first byte of `text` at or after `from`.
Colours ColoursAt(const Styled& s, const std::string& text, std::size_t from = 0) {
  const std::size_t at = s.text.find(text, from);
  // ApplySgr never stores -1, so text that is missing fails the comparison in the test instead of
  // indexing past the end.
  if (at == std::string::npos) return {-1, -1, false};
  return s.colours[at];
}

class ConsoleTerminal : public ::testing::Test {
 protected:
  kit_test::ScratchDir dir_;
};

TEST_F(ConsoleTerminal, BoxCharactersShowAsUnicodeInColour) {
  kit_test::TmuxSession tmux(Demo("box"), dir_.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Press a key")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("  \u2554\u2550\u2550\u2550"), std::string::npos) << screen;  // ╔═══ at column 3
  EXPECT_NE(screen.find("\u2550\u2557"), std::string::npos) << screen;                  // ═╗
  EXPECT_NE(screen.find("\u255a\u2550"), std::string::npos) << screen;                  // ╚═
  EXPECT_NE(screen.find("\u2551 Console demo"), std::string::npos) << screen;           // ║
  EXPECT_NE(screen.find("\u00e9t\u00e9 in code page 437"), std::string::npos) << screen;
  // Yellow (PC 14) on blue (PC 1) is bright yellow on blue in ANSI order.
  const std::string capture = tmux.CaptureWithAttributes();
  const Styled attrs = Parse(capture);
  // Equality with the plain capture shows that Parse removed the escape sequences and nothing
  // else, so the offsets used below can be relied on.
  ASSERT_EQ(attrs.text, tmux.Capture());
  EXPECT_EQ(ColoursAt(attrs, "\u2554"), (Colours{93, 44, false})) << capture;
  EXPECT_EQ(ColoursAt(attrs, " Console demo"), (Colours{97, 44, false}));
  EXPECT_EQ(ColoursAt(attrs, " Red on blue"), (Colours{91, 44, false}));
  EXPECT_EQ(ColoursAt(attrs, " Press a key"), (Colours{92, 44, false}));
  // The colour chart under the box: PC order to ANSI order.
  const std::size_t chart = attrs.text.find("\n  ", attrs.text.find("\u255a"));
  ASSERT_NE(chart, std::string::npos);
  // The two orders swap the bits for red and blue, so 1 and 4 change places, as do 3 and 6. PC
  // colour 9 is 8 + 1 and comes out as 90 + 4 = 94.
  const int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 16; ++c) {
    const std::string digit(1, "0123456789ABCDEF"[c]);
    // The search starts at the chart because the same digits also occur in the box above it, for
    // example in "437".
    EXPECT_EQ(ColoursAt(attrs, digit, chart).foreground, (c < 8 ? 30 : 90) + ansi_of_pc[c % 8])
        << "PC colour " << c;
  }
  const std::size_t backs = attrs.text.find("\n  ", chart + 1);
  ASSERT_NE(backs, std::string::npos);
  // Only eight backgrounds exist, as the attribute's top bit means blink; the row under this one
  // checks that bit.
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(ColoursAt(attrs, std::string(1, static_cast<char>('0' + c)), backs),
              (Colours{97, 40 + ansi_of_pc[c], false}))
        << "PC background " << c;
  }
  EXPECT_EQ(ColoursAt(attrs, "B", attrs.text.find("\n  ", backs + 1)), (Colours{91, 40, true}));
  tmux.SendKeys("Enter");
  EXPECT_EQ(tmux.WaitExit(), 0);
  ExpectNormalMode(tmux.SttyAfterExit());
  // Back on the normal screen, which the box never touched.
  const std::string after = tmux.Capture();
  EXPECT_NE(after.find("demo ended"), std::string::npos) << after;
  EXPECT_EQ(after.find("\u2554"), std::string::npos) << after;
}

TEST_F(ConsoleTerminal, TerminalIsRestoredAfterEveryKindOfEnd) {
  struct Case {
    const char* name;
    const char* mode;
    bool terminate;  // end it with SIGTERM instead of a key
    int exit_code;
  };
  // 128 + SIGTERM is 143, the status a shell reports for a process that this signal ended.
  const Case cases[] = {
      {"normal end", "box", false, 0},
      {"halt", "halt", false, 3},
      {"SIGTERM", "box", true, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit_test::TmuxSession tmux(Demo(c.mode), dir_.path());
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Press a key")) << tmux.Capture();
    if (c.terminate) {
      std::smatch m;
      // The capture needs a name of its own, because m keeps iterators into the string and is read
      // after the search.
      const std::string screen = tmux.Capture();
      ASSERT_TRUE(std::regex_search(screen, m, std::regex("pid ([0-9]+)"))) << screen;
      ASSERT_EQ(::kill(static_cast<pid_t>(std::stoi(m[1])), SIGTERM), 0);
    } else {
      tmux.SendKeys("x");
    }
    EXPECT_EQ(tmux.WaitExit(), c.exit_code);
    ExpectNormalMode(tmux.SttyAfterExit());
    // The alternate screen is gone: the box is not on the screen any more.
    EXPECT_EQ(tmux.Capture().find("Console demo"), std::string::npos) << tmux.Capture();
  }
}

TEST_F(ConsoleTerminal, SmallTerminalGivesOneClearLine) {
  kit_test::TmuxSession tmux(Demo("box"), dir_.path(), "", 60, 20);
  ASSERT_TRUE(tmux.ok());
  EXPECT_EQ(tmux.WaitExit(), 1);
  const std::string screen = tmux.Capture();
  // The capture ends in newlines for the empty rows, which are cut off first. The message must
  // then be all there is on the screen.
  EXPECT_EQ(screen.substr(0, screen.find_last_not_of('\n') + 1),
            "The terminal is 60 x 20; this program needs 80 x 25.")
      << screen;
  EXPECT_EQ(screen.find("Console demo"), std::string::npos);
  ExpectNormalMode(tmux.SttyAfterExit());
}

TEST_F(ConsoleTerminal, NoTerminalGivesOneClearLine) {
  kit_test::RunOptions options;
  options.cwd = dir_.path();
  const kit_test::RunResult r = kit_test::Run(kit_test::BinPath("console_demo"), {"box"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "This program needs a terminal, and its output does not go to one.\n");
}

TEST_F(ConsoleTerminal, ResizeShowsANoticeThenRedraws) {
  kit_test::TmuxSession tmux(Demo("box"), dir_.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Press a key")) << tmux.Capture();
  // Only the width drops below the minimum, so one short side is enough to bring up the notice.
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "70", "-y", "25"}), 0);
  ASSERT_TRUE(tmux.WaitFor("The terminal is 70 x 25; this program needs 80 x 25.")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("Console demo"), std::string::npos) << tmux.Capture();
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "80", "-y", "25"}), 0);
  // No key is sent after the terminal grows again: the program has to notice the new size and
  // redraw by itself.
  ASSERT_TRUE(tmux.WaitFor("Console demo")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_EQ(screen.find("The terminal is"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2551 Press a key to end."), std::string::npos) << screen;
  tmux.SendKeys("Enter");
  EXPECT_EQ(tmux.WaitExit(), 0);
  ExpectNormalMode(tmux.SttyAfterExit());
}

TEST_F(ConsoleTerminal, FlushSendsOnlyTheCellsThatChanged) {
  kit_test::TmuxSession tmux(Demo("keys"), dir_.path());
  ASSERT_TRUE(tmux.ok());
  // Logging must not start before the first full screen is out, or the title row would be in the
  // log and the check for "Keys read" below would fail.
  ASSERT_TRUE(tmux.WaitFor("Keys read")) << tmux.Capture();
  // From here on, everything the program sends to the terminal is logged.
  const std::string log = dir_ / "output.log";
  ASSERT_EQ(tmux.Tmux({"pipe-pane", "-t", tmux.name(), "cat > " + kit_test::ShellQuote(log)}), 0);
  tmux.SendKeys("a");
  // Waiting for each key's line before sending the next keeps the keys in separate frames. 0x61 is
  // 'a' and 0x62 is 'b'.
  ASSERT_TRUE(tmux.WaitFor("1: 61")) << tmux.Capture();
  tmux.SendKeys("b");
  ASSERT_TRUE(tmux.WaitFor("2: 62")) << tmux.Capture();
  tmux.SendKeys("q");
  EXPECT_EQ(tmux.WaitExit(), 0);
  const std::string sent = kit_test::ReadFileBytes(log);
  // Each frame hides the cursor, sends what changed and shows the cursor
  // again. The second key's frame holds its line's new cells and nothing of
  // the title row or of the first key's line.
  const std::string hide = "\x1b[?25l", show = "\x1b[?25h";
  // The first hide sequence in the log opens the first key's frame and the next one opens the
  // second key's, which is cut out up to its show sequence.
  const std::size_t first = sent.find(hide);
  ASSERT_NE(first, std::string::npos) << sent;
  const std::size_t second = sent.find(hide, first + 1);
  ASSERT_NE(second, std::string::npos) << sent;
  const std::size_t end = sent.find(show, second);
  ASSERT_NE(end, std::string::npos) << sent;
  const std::string frame = sent.substr(second, end - second);
  EXPECT_NE(frame.find("2:"), std::string::npos) << frame;
  EXPECT_NE(frame.find("62"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("1:"), std::string::npos) << frame;
  EXPECT_EQ(sent.find("Keys read"), std::string::npos) << sent;
  // A full row alone would take at least 80 bytes, so this limit also fails if the whole line is
  // sent again.
  EXPECT_LT(frame.size(), 60u) << frame;
}

}  // namespace
