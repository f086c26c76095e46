// tabulon as a user meets it: the usage box and the missing-table line in a
// pipe, and BROWSE in tmux at 80 x 25 with the table's bytes checked after.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"

namespace {

constexpr char kToday[] = "2026-03-15 10:30:00";

// A dBASE III table written here byte by byte: NAME C(12), CITY C(10),
// AMOUNT N(8,2), SINCE D, OK L; record i is "Name<i>", "City<i>", i * 1.5,
// 1965-01-02, T or '?'. The header's date is 1999-01-02.
std::string Table(int count) {
  std::string h = kit_test::DbfHeader(static_cast<std::uint32_t>(count),
                                      {{"NAME", 'C', 12}, {"CITY", 'C', 10}, {"AMOUNT", 'N', 8, 2},
                                       {"SINCE", 'D', 8}, {"OK", 'L', 1}});
  for (int i = 1; i <= count; ++i) {
    char rec[64];
    std::snprintf(rec, sizeof rec, " %-12s%-10s%8.2f19650102%c", ("Name" + std::to_string(i)).c_str(),
                  ("City" + std::to_string(i)).c_str(), i * 1.5, i % 2 ? 'T' : '?');
    h += rec;
  }
  return h + "\x1A";
}

std::string Tabulon() { return kit_test::ShellQuote(kit_test::BinPath("tabulon")); }

kit_test::RunResult RunTabulon(const kit_test::ScratchDir& dir, const std::vector<std::string>& args) {
  kit_test::RunOptions options;
  options.cwd = dir.path();
  options.fake_date = kToday;
  return kit_test::Run(kit_test::BinPath("tabulon"), args, options);
}

// The box, built from its description: code page 437 bytes.
std::string UsageBox() {
  const std::string in(13, ' ');
  return "\n" + in + "\xD5" + std::string(45, '\xCD') + "\xB8\n" + in + "\xB3" + std::string(19, ' ') +
         "Tabulon" + std::string(19, ' ') + "\xB3\n" + in + "\xB3" + std::string(45, ' ') + "\xB3\n" + in +
         "\xB3" + std::string(12, ' ') + "Format: TABULON <FileName>" + std::string(7, ' ') + "\xB3\n" + in +
         "\xD4" + std::string(45, '\xCD') + "\xBE\n\n";
}

void ExpectNormalMode(const std::string& stty) {
  ASSERT_FALSE(stty.empty()) << "no stty output";
  for (const char* flag : {"icanon", "echo", "isig", "icrnl"}) {
    EXPECT_TRUE(std::regex_search(stty, std::regex(std::string("(^|\\s)") + flag + "(\\s|$)"))) << stty;
  }
}

TEST(TabulonTest, UsageBoxAndMissingTables) {
  kit_test::ScratchDir dir;
  dir.WriteFile("CUSTOMER.DBF", Table(2));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out, err;
  } cases[] = {
      {{}, 0, UsageBox(), ""},
      {{"CUSTOMER", "extra"}, 0, UsageBox(), ""},  // even with an existing table
      {{"--help"}, 0, UsageBox(), ""},
      {{"--version"}, 0, "tabulon " KIT_VERSION "\n", ""},
      {{"-r", "--version"}, 0, UsageBox(), ""},
      {{"nothere"}, 2, "", "tabulon: nothere.DBF: file not found\n"},
      {{"no/such/dir/t.dbf"}, 3, "", "tabulon: no/such/dir/t.dbf: path not found\n"},
      {{"dir.dbf"}, 5, "", "tabulon: dir.dbf: access denied\n"},
      // The name: blanks at its end go before ".DBF"; it is never cut.
      {{"nothere  "}, 2, "", "tabulon: nothere.DBF: file not found\n"},
      {{std::string(70, 'a')}, 2, "", "tabulon: " + std::string(70, 'a') + ".DBF: file not found\n"},
      {{std::string(61, 'a')}, 2, "", "tabulon: " + std::string(61, 'a') + ".DBF: file not found\n"},
      // One the system refuses is named whole.
      {{std::string(300, 'b')}, 3, "", "tabulon: " + std::string(300, 'b') + ".DBF: name too long for the system\n"},
  };
  ASSERT_EQ(::mkdir((dir / "DIR.DBF").c_str(), 0755), 0);
  for (const Case& c : cases) {
    const kit_test::RunResult r = RunTabulon(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
  }
  // Every box line is 60 characters.
  const std::string box = UsageBox();
  for (std::size_t at = 1, next; (next = box.find('\n', at)) != std::string::npos && next > at; at = next + 1) {
    EXPECT_EQ(next - at, 60u);
  }
}

// On a terminal the box is UTF-8; the bytes of a field are shown as their
// glyphs, never sent as control codes (an Esc sequence in a name clears
// nothing).
TEST(TabulonTest, CodePage437OnTheTerminal) {
  kit_test::ScratchDir dir;
  {
    kit_test::TmuxSession tmux(Tabulon() + "; sleep 5", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Format: TABULON <FileName>")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    std::string top = "\u2552";
    for (int i = 0; i < 45; ++i) top += "\u2550";
    EXPECT_NE(screen.find("             " + top + "\u2555"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\u2502                   Tabulon                   \u2502"), std::string::npos) << screen;
  }
  std::string table = Table(2);
  table.replace(193 + 1, 12, "\x1B[2J\x07\x8E\x01" "bc    ");
  dir.WriteFile("CTRL.DBF", table);
  kit_test::TmuxSession tmux(Tabulon() + " ctrl", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/2")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("\n\u2190[2J\u2022\u00C4\u263Abc"), std::string::npos) << screen;
  EXPECT_NE(screen.find("^U=Delete"), std::string::npos) << screen;  // nothing was cleared
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CTRL.DBF"), table);
}

TEST(TabulonTest, DamagedAndEmptyTables) {
  kit_test::ScratchDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    int error;
    std::string detail;
  } cases[] = {
      {"cut inside the header", Table(3).substr(0, 20), 210, "bad.DBF is not a dBASE file"},
      {"unknown field type", Table(3).replace(32 + 11, 1, "X"), 211,
       "Field: NAME (X) in bad.DBF is not a valid field type."},
      {"header length beyond the file", Table(3).replace(8, 2, std::string("\xF0\x0F", 2)), 210,
       "bad.DBF is not a dBASE file"},
      {"empty file", "", 210, "bad.DBF is not a dBASE file"},
      {"unknown version byte", Table(3).replace(0, 1, "\x07"), 210, "bad.DBF is not a dBASE file"},
      // (A list that reaches the header's last byte needs no terminator.)
      {"no terminator after the fields, nor at the header length",
       Table(3).replace(192, 1, " ").replace(8, 2, std::string("\xC4\0", 2)), 210, "bad.DBF is not a dBASE file"},
      {"record length 0", Table(3).replace(10, 2, std::string(2, '\0')), 210, "bad.DBF is not a dBASE file"},
      {"fields longer than the record", Table(3).replace(10, 2, std::string("\x0A\0", 2)), 210,
       "bad.DBF is not a dBASE file"},
      {"record count beyond 2^31", Table(3).replace(4, 4, "\xFF\xFF\xFF\xFF"), 210,
       "bad.DBF is not a dBASE file"},
      {"old layout cut short", Table(3).replace(0, 1, "\x02").substr(0, 100), 210,
       "bad.DBF is not a dBASE database."},
  };
  for (const Case& c : cases) {
    dir.WriteFile("BAD.DBF", c.bytes);
    const kit_test::RunResult bad = RunTabulon(dir, {"bad"});
    EXPECT_EQ(bad.exit_code, c.error) << c.what;
    EXPECT_NE(bad.err.find("Program halted.\nError # " + std::to_string(c.error) + " ("), std::string::npos)
        << c.what << bad.err;
    EXPECT_NE(bad.err.find(c.detail), std::string::npos) << c.what << bad.err;
    EXPECT_EQ(bad.out, "") << c.what;
    EXPECT_EQ(dir.ReadFile("BAD.DBF"), c.bytes) << c.what;
  }
  // A count beyond the records in the file: the halt comes while the grid
  // is drawn; the terminal is given back before the halt screen is shown.
  std::string short_table = Table(3);
  short_table[4] = 5;
  dir.WriteFile("SHORT.DBF", short_table);
  {
    kit_test::TmuxSession tmux(Tabulon() + " short; sleep 5", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Program halted.")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Error # "), std::string::npos) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("Rec:"), std::string::npos) << tmux.Capture();
  }
  {
    kit_test::TmuxSession tmux(Tabulon() + " short", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    EXPECT_EQ(tmux.WaitExit(), 213);  // a record read short
    ExpectNormalMode(tmux.SttyAfterExit());
  }
  EXPECT_EQ(dir.ReadFile("SHORT.DBF"), short_table);
  // An empty table: declining its first record ends with exit 0, the file
  // untouched.
  const std::string empty = Table(0);
  dir.WriteFile("EMPTY.DBF", empty);
  kit_test::TmuxSession tmux(Tabulon() + " empty", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Proceed to append record? N")) << tmux.Capture();
  tmux.SendKeys("n");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("EMPTY.DBF"), empty);
  // Without a terminal nobody is asked: no terminal is taken, the one line
  // on standard error says why nothing was shown.
  const kit_test::RunResult piped = RunTabulon(dir, {"empty"});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err, "tabulon: empty.DBF: the table holds no records\n");
}

// The names as the table is looked for: ".DBF" only for a name without a
// dot anywhere.
TEST(TabulonTest, NameCompletion) {
  kit_test::ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "DATA").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
  dir.WriteFile("CUSTOMER.DBF", Table(1));
  dir.WriteFile("CUSTOMER.TXT", Table(2));
  dir.WriteFile("DATA/CUSTOMER", Table(3));
  struct Case {
    std::string arg, cwd, shows;
  } cases[] = {
      {"CUSTOMER", "", "Rec:1/1 "}, {"customer.txt", "", "Rec:1/2 "}, {"..\\DATA\\CUSTOMER", "work", "Rec:1/3 "}};
  for (const Case& c : cases) {
    kit_test::TmuxSession tmux(Tabulon() + " " + kit_test::ShellQuote(c.arg),
                               c.cwd.empty() ? dir.path() : dir / c.cwd, kToday);
    ASSERT_TRUE(tmux.ok());
    EXPECT_TRUE(tmux.WaitFor(c.shows)) << c.arg << "\n" << tmux.Capture();
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0) << c.arg;
  }
}

TEST(TabulonTest, BrowsingOnATerminal) {
  kit_test::ScratchDir dir;
  const std::string before = Table(40);
  dir.WriteFile("CUST.DBF", before);
  {
    kit_test::TmuxSession tmux(Tabulon() + " cust", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Rec:1/40")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo");
    // Dates with their four-digit years, in columns ten wide.
    EXPECT_NE(screen.find("\nNAME---------CITY-------AMOUNT---SINCE------OK------"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nName1        City1          1.50 01/02/1965 T\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nName2        City2          3.00 01/02/1965 F\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("BROWSE ║<C:>║CUST.DBF    ║            ║KL:   ║         ║Rec:1/40           ║"),
              std::string::npos)
        << screen;
    // Keys in a burst, then ^S, ^Q, ^Z and ^C reach BROWSE as keys: each
    // starts an edit of the cell (the line discipline takes none of them),
    // the last one left with Enter.
    tmux.SendKeys("PageDown PageDown Home PageDown Up");
    ASSERT_TRUE(tmux.WaitFor("Rec:20/40")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("\nName20 "), std::string::npos) << tmux.Capture();
    tmux.SendKeys("C-s C-q C-z C-c Enter");
    tmux.SendKeys("End");
    ASSERT_TRUE(tmux.WaitFor("Rec:40/40")) << tmux.Capture();
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0);
    ExpectNormalMode(tmux.SttyAfterExit());
  }
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);  // looking changed nothing

  {
    kit_test::TmuxSession tmux(Tabulon() + " cust", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Rec:1/40")) << tmux.Capture();
    tmux.SendKeys("Down");
    tmux.SendLiteral("Köln");
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("\nKöln2 ")) << tmux.Capture();
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0);
  }
  const std::string after = dir.ReadFile("CUST.DBF");
  std::string expected = before;
  expected.replace(1, 3, std::string{126, 3, 15});  // the header's date: today
  expected.replace(193 + 40 + 1, 4, "K\x94ln");     // record 2's NAME, code page 437
  EXPECT_EQ(after, expected);
}

// A date edited on the terminal keeps the century it is typed with; a date
// with a blank inside, or an impossible one left with ^Q, is never stored.
TEST(TabulonTest, DatesAreEditedWithTheirCentury) {
  std::string table = Table(2);
  constexpr std::size_t kSince = 193 + 1 + 12 + 10 + 8;  // record 1's SINCE
  table.replace(kSince, 8, "19930406");
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // after the cursor went to SINCE
    std::string stored;
  } cases[] = {
      {"typed over, four digits", {"04071993"}, "19930407"},
      {"F2, the day changed, Enter", {"F2", "Home", "0407", "Enter"}, "19930407"},
      {"a blank inside the year is refused", {"F2", "BSpace", "BSpace", "7", "Enter", "C-u", "Enter"},
       "19930406"},
      {"an impossible date left with ^Q", {"0230", "C-q"}, "19930406"},
      {"a valid date left with ^Q", {"1224", "C-q"}, "19931224"},
  };
  for (const Case& c : cases) {
    kit_test::ScratchDir dir;
    dir.WriteFile("CUST.DBF", table);
    kit_test::TmuxSession tmux(Tabulon() + " cust", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Rec:1/2")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("\nName1        City1          1.50 04/06/1993 T\n"), std::string::npos)
        << tmux.Capture();
    tmux.SendKeys("Right Right Right");
    for (const std::string& k : c.keys) {
      if (k.size() > 1 && !std::isdigit(static_cast<unsigned char>(k[0]))) {
        tmux.SendKeys(k);
      } else {
        tmux.SendLiteral(k);
      }
    }
    const std::string shown = c.stored.substr(4, 2) + "/" + c.stored.substr(6, 2) + "/" + c.stored.substr(0, 4);
    EXPECT_TRUE(tmux.WaitFor(" 1.50 " + shown + " T")) << c.what << "\n" << tmux.Capture();
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0) << c.what;
    const std::string after = dir.ReadFile("CUST.DBF");
    EXPECT_EQ(after.substr(kSince, 8), c.stored) << c.what;
    // Nothing else of the record changed.
    EXPECT_EQ(after.substr(193, kSince - 193), table.substr(193, kSince - 193)) << c.what;
    EXPECT_EQ(after.substr(kSince + 8), table.substr(kSince + 8)) << c.what;
  }
}

// Numbers the program's record cannot hold are shown as stored; an edit of
// one is refused on the message row, and the file keeps their bytes while
// another field of the record is edited.
TEST(TabulonTest, NumbersTooLargeAreShownAndKept) {
  std::string table = kit_test::DbfHeader(1, {{"BIG", 'N', 10}, {"MONEY", 'N', 16, 2}, {"NAME", 'C', 4}});
  const std::size_t record = table.size();
  table += std::string(" ") + "5000000000" + "1234567890123.45" + "abcd" + "\x1A";
  kit_test::ScratchDir dir;
  dir.WriteFile("BIG.DBF", table);
  kit_test::TmuxSession tmux(Tabulon() + " big", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/1")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("\n5000000000 1234567890123.45 abcd\n"), std::string::npos) << tmux.Capture();
  const std::string refusal = "Number too large to edit; it is kept as stored. Press any key...";
  for (const char* start : {"F2", "7"}) {
    SCOPED_TRACE(start);
    if (std::string(start) == "F2") {
      tmux.SendKeys("F2");
    } else {
      tmux.SendKeys("Right");
      tmux.SendLiteral(start);
    }
    ASSERT_TRUE(tmux.WaitFor(refusal)) << tmux.Capture();
    tmux.SendLiteral("x");
    for (int i = 0; i < 50 && tmux.Capture().find(refusal) != std::string::npos; ++i) ::usleep(20000);
    EXPECT_EQ(tmux.Capture().find(refusal), std::string::npos) << tmux.Capture();
  }
  tmux.SendKeys("Right");
  tmux.SendLiteral("Z");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("1234567890123.45 Zbcd")) << tmux.Capture();
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  std::string expected = table;
  expected.replace(record + 27, 1, "Z");
  const std::string after = dir.ReadFile("BIG.DBF");
  EXPECT_EQ(after.substr(4), expected.substr(4));  // all but the header's date
}

// The widest table there is, 128 fields of 255 characters: panned to its
// last field in one burst of keys and edited there. Only that field and
// the header's date change.
TEST(TabulonTest, TheWidestTable) {
  constexpr int kFields = 128, kLength = 255;
  constexpr int header_length = 32 + 32 * kFields + 1, record_length = 1 + kFields * kLength;
  std::string t(32, '\0');
  t[0] = 0x03;
  t[1] = 99;
  t[2] = 1;
  t[3] = 2;
  t[4] = 2;
  t[8] = static_cast<char>(header_length & 0xFF);
  t[9] = static_cast<char>(header_length >> 8);
  t[10] = static_cast<char>(record_length & 0xFF);
  t[11] = static_cast<char>(record_length >> 8);
  for (int i = 1; i <= kFields; ++i) {
    std::string d(32, '\0');
    const std::string name = "F" + std::to_string(i);
    d.replace(0, name.size(), name);
    d[11] = 'C';
    d[16] = static_cast<char>(kLength);
    t += d;
  }
  t += "\r";
  for (int r = 1; r <= 2; ++r) {
    t += ' ';
    for (int i = 1; i <= kFields; ++i) t += std::string(kLength, static_cast<char>('A' + (i + r) % 26));
  }
  t += "\x1A";
  kit_test::ScratchDir dir;
  dir.WriteFile("WIDE.DBF", t);
  {
    kit_test::TmuxSession tmux(Tabulon() + " wide", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Rec:1/2")) << tmux.Capture();
    std::string burst = "Down";
    for (int i = 0; i < 130; ++i) burst += " Right";
    tmux.SendKeys(burst);
    // Each column is the window's width: the last one alone on screen.
    ASSERT_TRUE(tmux.WaitFor("\nF128" + std::string(76, '-') + "\n" + std::string(80, 'Z') + "\n")) << tmux.Capture();
    tmux.SendKeys("x Enter");
    ASSERT_TRUE(tmux.WaitFor("\nx" + std::string(79, 'A') + "\n")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Rec:2/2 "), std::string::npos) << tmux.Capture();
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0);
  }
  std::string expected = t;
  expected.replace(1, 3, std::string{126, 3, 15});
  expected[header_length + record_length + 1 + (kFields - 1) * kLength] = 'x';
  EXPECT_TRUE(dir.ReadFile("WIDE.DBF") == expected);
}

TEST(TabulonTest, SmallAndResizedTerminals) {
  kit_test::ScratchDir dir;
  dir.WriteFile("CUST.DBF", Table(5));
  {
    kit_test::TmuxSession tmux(Tabulon() + " cust 2>err.txt", dir.path(), kToday, 70, 20);
    ASSERT_TRUE(tmux.ok());
    EXPECT_EQ(tmux.WaitExit(), 1);
    EXPECT_EQ(dir.ReadFile("err.txt"), "tabulon: The terminal is 70 x 20; this program needs 80 x 25.\n");
  }
  kit_test::TmuxSession tmux(Tabulon() + " cust", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/5")) << tmux.Capture();
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "60", "-y", "25"}), 0);
  ASSERT_TRUE(tmux.WaitFor("The terminal is 60 x 25; this program needs 80 x 25.")) << tmux.Capture();
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "80", "-y", "25"}), 0);
  tmux.SendKeys("Down");
  ASSERT_TRUE(tmux.WaitFor("Rec:2/5")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("\nName5 "), std::string::npos) << tmux.Capture();
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  ExpectNormalMode(tmux.SttyAfterExit());
}

TEST(TabulonTest, TabidxBrowseTakesACommand) {
  kit_test::ScratchDir dir;
  const std::string before = Table(3);
  dir.WriteFile("CUST.DBF", before);
  kit_test::TmuxSession tmux(kit_test::ShellQuote(kit_test::BinPath("tabidx")) +
                                 " browse cust -c 'NOMENU FIELDS [city \"Town\"]'",
                             dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/3")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "Town------" + std::string(70, '-')) << screen;
  EXPECT_NE(screen.find("\nCity1\n"), std::string::npos) << screen;
  tmux.SendKeys("F7");
  ASSERT_TRUE(tmux.WaitFor("Altering BROWSE Command not permitted. Press any key...")) << tmux.Capture();
  tmux.SendKeys("x Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);
  {
    // Without -c the command is "COMMAND": F7 is offered.
    kit_test::TmuxSession plain(kit_test::ShellQuote(kit_test::BinPath("tabidx")) + " browse cust", dir.path(),
                                kToday);
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(plain.WaitFor("Rec:1/3")) << plain.Capture();
    const std::string shown = plain.Capture();
    EXPECT_EQ(shown.substr(0, shown.find('\n')),
              "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo  F7=Command")
        << shown;
    plain.SendKeys("Escape");
    EXPECT_EQ(plain.WaitExit(), 0);
  }
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"browse"}, 1, "usage: tabidx browse [-r] TABLE [INDEX FIELD... [-i INDEX FIELD...]...] [-c COMMAND]"},
      {{"browse", "cust", "cust.ind"}, 1, "usage: tabidx browse"},
      {{"browse", "cust", "-x"}, 1, "usage: tabidx browse"},
      {{"browse", "cust", "cust.ind", "ZIP"}, 1, "has no field ZIP"},
      {{"browse", "nobody"}, 2, "Error #   2"},
  };
  kit_test::RunOptions options;
  options.cwd = dir.path();
  for (const Case& c : cases) {
    const kit_test::RunResult r = kit_test::Run(kit_test::BinPath("tabidx"), c.args, options);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.says;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);
  EXPECT_FALSE(dir.Exists("CUST.IND"));
}

}  // namespace
