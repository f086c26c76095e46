// tabulon and tabidx browse in daily use, as a user meets them in tmux: the
// read-only mode, an empty table, help, search and the whole terminal; the
// table's bytes are checked after every session.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"

namespace {

constexpr char kToday[] = "2026-03-15 10:30:00";

// NAME C(12) "Name<i>", CITY C(10) "City<i>", AMOUNT N(8,2) i * 1.5; the
// names of `special` replace those of the first records.
std::string Table(int count, const std::vector<std::string>& special = {}) {
  std::string h = kit_test::DbfHeader(static_cast<std::uint32_t>(count),
                                      {{"NAME", 'C', 12}, {"CITY", 'C', 10}, {"AMOUNT", 'N', 8, 2}});
  for (int i = 1; i <= count; ++i) {
    const std::size_t n = static_cast<std::size_t>(i - 1);
    const std::string name = n < special.size() ? special[n] : "Name" + std::to_string(i);
    char rec[64];
    std::snprintf(rec, sizeof rec, " %-12s%-10s%8.2f", name.c_str(), ("City" + std::to_string(i)).c_str(), i * 1.5);
    h += rec;
  }
  return h + "\x1A";
}

std::string Bin(const std::string& program) { return kit_test::ShellQuote(kit_test::BinPath(program)); }

std::string FirstLine(const std::string& screen) { return screen.substr(0, screen.find('\n')); }

// A stray "/" and a name typed into a read-only browse, F2 and ^U: nothing
// is edited, the refusals are the NOMODIFY ones, the file keeps its bytes.
TEST(TabulonDailyTest, ReadOnlyNeverWrites) {
  kit_test::ScratchDir dir;
  const std::string before = Table(5);
  dir.WriteFile("CUST.DBF", before);
  struct Case {
    const char* what;
    std::string command;
    std::string menu;
  } cases[] = {
      {"tabulon -r", Bin("tabulon") + " -r cust", "Esc=Quit  F5=GoTo"},
      {"tabidx browse -r", Bin("tabidx") + " browse -r cust cust.ind NAME", "Esc=Quit  F5=GoTo  F6=Find  F7=Command"},
  };
  // The index of the second case, built beforehand.
  kit_test::RunOptions options;
  options.cwd = dir.path();
  ASSERT_EQ(kit_test::Run(kit_test::BinPath("tabidx"), {"build", "cust", "cust.ind", "NAME"}, options).exit_code, 0);
  const std::string index = dir.ReadFile("CUST.IND");
  for (const Case& c : cases) {
    kit_test::TmuxSession tmux(c.command, dir.path(), kToday);
    ASSERT_TRUE(tmux.ok()) << c.what;
    ASSERT_TRUE(tmux.WaitFor("Rec:1/5")) << c.what << "\n" << tmux.Capture();
    EXPECT_EQ(FirstLine(tmux.Capture()), c.menu) << c.what;
    tmux.SendLiteral("/KrügerMax");
    tmux.SendKeys("Enter Down");
    ASSERT_TRUE(tmux.WaitFor("Rec:2/5")) << c.what << "\n" << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("Krüger"), std::string::npos) << c.what << "\n" << tmux.Capture();
    tmux.SendKeys("F2");
    ASSERT_TRUE(tmux.WaitFor("Editing Records not permitted. Press any key...")) << c.what << "\n" << tmux.Capture();
    tmux.SendKeys("x C-u");
    ASSERT_TRUE(tmux.WaitFor("Deleting Records not permitted. Press any key...")) << c.what << "\n" << tmux.Capture();
    tmux.SendKeys("x Escape");
    EXPECT_EQ(tmux.WaitExit(), 0) << c.what;
    EXPECT_EQ(dir.ReadFile("CUST.DBF"), before) << c.what;
    EXPECT_EQ(dir.ReadFile("CUST.IND"), index) << c.what;
  }
  // Without -r typing edits as ever.
  kit_test::TmuxSession tmux(Bin("tabulon") + " cust", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/5")) << tmux.Capture();
  tmux.SendLiteral("Kr");
  tmux.SendKeys("Enter Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CUST.DBF").substr(kit_test::DbfHeader(0, {{"NAME", 'C', 12}, {"CITY", 'C', 10},
                                                                   {"AMOUNT", 'N', 8, 2}}).size(), 4),
            " Krm");
}

// An empty table asks the append question on the grid's screen: N ends
// with one line on standard error, Y appends the first record and browses.
TEST(TabulonDailyTest, AnEmptyTableAsksToAppend) {
  kit_test::ScratchDir dir;
  const std::string empty = Table(0);
  const std::string said = "tabulon: empty.DBF: the table holds no records\n";
  for (const char* answer : {"n", "Enter"}) {
    dir.WriteFile("EMPTY.DBF", empty);
    kit_test::TmuxSession tmux(Bin("tabulon") + " empty 2>err.txt", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Proceed to append record? N")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    EXPECT_EQ(FirstLine(screen), "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo") << screen;
    EXPECT_NE(screen.find("\nNAME---------CITY-------AMOUNT--"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Rec:0/0 "), std::string::npos) << screen;
    tmux.SendKeys(answer);
    EXPECT_EQ(tmux.WaitExit(), 0) << answer;
    EXPECT_EQ(dir.ReadFile("err.txt"), said) << answer;
    EXPECT_EQ(dir.ReadFile("EMPTY.DBF"), empty) << answer;
  }
  {
    kit_test::TmuxSession tmux(Bin("tabulon") + " empty 2>err.txt", dir.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Proceed to append record? N")) << tmux.Capture();
    tmux.SendKeys("y");
    tmux.SendLiteral("First");
    tmux.SendKeys("Enter");
    tmux.SendLiteral("Town");
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("\nFirst        Town")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Rec:1/1 "), std::string::npos) << tmux.Capture();
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_EQ(dir.ReadFile("err.txt"), "");
  }
  const std::string after = dir.ReadFile("EMPTY.DBF");
  std::string expected = kit_test::DbfHeader(1, {{"NAME", 'C', 12}, {"CITY", 'C', 10}, {"AMOUNT", 'N', 8, 2}},
                                              126, 3, 15) +
                         " First       Town          0.00\x1A";
  EXPECT_EQ(after, expected);
  // Where nobody can be asked (no terminal, or -r), the line alone.
  dir.WriteFile("EMPTY.DBF", empty);
  kit_test::RunOptions options;
  options.cwd = dir.path();
  options.fake_date = kToday;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"empty"}, {"-r", "empty"}}) {
    const kit_test::RunResult r = kit_test::Run(kit_test::BinPath("tabulon"), args, options);
    EXPECT_EQ(r.exit_code, 0) << args.size();
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_EQ(r.err, said) << args.size();
  }
  // -r without a name, or with more than one, is a wrong command line: the
  // usage box, as for any other.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-r"}, {"-r", "empty", "more"}, {"empty", "-r"}, {"-r", "-r"}}) {
    const kit_test::RunResult r = kit_test::Run(kit_test::BinPath("tabulon"), args, options);
    EXPECT_EQ(r.exit_code, 0) << testing::PrintToString(args);
    EXPECT_NE(r.out.find("Format: TABULON <FileName>"), std::string::npos) << testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << testing::PrintToString(args);
  }
  kit_test::TmuxSession tmux(Bin("tabulon") + " -r empty 2>err.txt", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("err.txt"), said);
  EXPECT_EQ(dir.ReadFile("EMPTY.DBF"), empty);
}

// F8 typed in UTF-8, matched in code page 437 whatever the case; Shift+F8
// back; an empty text again; "not found". F1 over the grid and the grid as
// it was after it. Neither writes a byte.
TEST(TabulonDailyTest, SearchAndHelp) {
  kit_test::ScratchDir dir;
  const std::string before = Table(30, {"Adler", "Kr\x81ger", "Zorn"});
  dir.WriteFile("CUST.DBF", before);
  kit_test::TmuxSession tmux(Bin("tabulon") + " cust", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/30")) << tmux.Capture();
  const std::string grid = tmux.Capture();
  tmux.SendKeys("F8");
  ASSERT_TRUE(tmux.WaitFor("Search:")) << tmux.Capture();
  tmux.SendLiteral("KRÜG");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Rec:2/30")) << tmux.Capture();
  tmux.SendKeys("F8");
  ASSERT_TRUE(tmux.WaitFor("Search:")) << tmux.Capture();
  tmux.SendLiteral("city2");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Rec:20/30")) << tmux.Capture();
  tmux.SendKeys("F8 Enter");  // the same text again
  ASSERT_TRUE(tmux.WaitFor("Rec:21/30")) << tmux.Capture();
  tmux.SendKeys("S-F8");  // and back
  ASSERT_TRUE(tmux.WaitFor("Rec:20/30")) << tmux.Capture();
  tmux.SendKeys("F8");
  ASSERT_TRUE(tmux.WaitFor("Search:")) << tmux.Capture();
  tmux.SendLiteral("nobody");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("nobody not found. Press any key...")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Rec:20/30"), std::string::npos) << tmux.Capture();
  tmux.SendKeys("x Home");
  ASSERT_TRUE(tmux.WaitFor("Rec:1/30")) << tmux.Capture();
  tmux.SendKeys("Up");  // nothing moves: the screen of the start again
  tmux.SendKeys("F1");
  ASSERT_TRUE(tmux.WaitFor("BROWSE keys")) << tmux.Capture();
  const std::string help = tmux.Capture();
  EXPECT_EQ(FirstLine(help), FirstLine(grid));
  EXPECT_NE(help.find("F8, Shift+F8  search the columns, forward, backward"), std::string::npos) << help;
  EXPECT_NE(help.find("F6            find a key in the index               no index open"), std::string::npos)
      << help;
  tmux.SendKeys("x");
  ASSERT_TRUE(tmux.WaitFor("\nZorn ")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture(), grid);
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);
}

// Under tabidx browse the search follows key order, and the help window
// lists the open indexes with their keys.
TEST(TabulonDailyTest, SearchAndHelpUnderAnIndex) {
  kit_test::ScratchDir dir;
  // Names in the opposite order of the records: Name9 < ... in key order.
  const std::string before = Table(5, {"Eve", "Dan", "Cid", "Bob", "Al"});
  dir.WriteFile("CUST.DBF", before);
  kit_test::RunOptions options;
  options.cwd = dir.path();
  for (const char* index : {"byname", "bycity"}) {
    ASSERT_EQ(kit_test::Run(kit_test::BinPath("tabidx"),
                            {"build", "cust", index, std::string(index) == "byname" ? "NAME" : "CITY"}, options)
                  .exit_code,
              0);
  }
  const std::string byname = dir.ReadFile("byname.IND");
  kit_test::TmuxSession tmux(Bin("tabidx") + " browse -r cust byname NAME -i bycity CITY", dir.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:5/5")) << tmux.Capture();  // Al first
  tmux.SendKeys("F8");
  ASSERT_TRUE(tmux.WaitFor("Search:")) << tmux.Capture();
  tmux.SendLiteral("city");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Rec:4/5")) << tmux.Capture();  // Bob, next in key order
  tmux.SendKeys("S-F8");
  ASSERT_TRUE(tmux.WaitFor("Rec:5/5")) << tmux.Capture();
  tmux.SendKeys("S-F8");  // round the table backwards: Eve, last in key order
  ASSERT_TRUE(tmux.WaitFor("Rec:1/5")) << tmux.Capture();
  tmux.SendKeys("F1");
  ASSERT_TRUE(tmux.WaitFor("Indexes, by order")) << tmux.Capture();
  const std::string help = tmux.Capture();
  EXPECT_NE(help.find("1  byname.IND  key NAME"), std::string::npos) << help;
  EXPECT_NE(help.find("2  bycity.IND  key CITY"), std::string::npos) << help;
  EXPECT_NE(help.find("F6            find a key in the index    "), std::string::npos) << help;
  EXPECT_EQ(help.find("no index open"), std::string::npos) << help;
  EXPECT_NE(help.find("read-only table"), std::string::npos) << help;
  tmux.SendKeys("x Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);
  EXPECT_EQ(dir.ReadFile("byname.IND"), byname);
}

std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t next; (next = screen.find('\n', at)) != std::string::npos; at = next + 1) {
    lines.push_back(screen.substr(at, next - at));
  }
  lines.push_back(screen.substr(at));
  return lines;
}

// On a terminal of 200 x 60 the grid fills it: 56 rows of records, the
// frame on its edges, columns as wide as their fields; a page is 55
// records; a resize lays it out again, below 80 x 25 the notice stays, and
// back at 80 x 25 the screen is the one a terminal of that size shows.
TEST(TabulonDailyTest, TheWholeTerminal) {
  kit_test::ScratchDir dir;
  const std::string before = Table(100);
  dir.WriteFile("CUST.DBF", before);
  std::string at80;
  {
    kit_test::TmuxSession small(Bin("tabulon") + " cust", dir.path(), kToday);
    ASSERT_TRUE(small.ok());
    ASSERT_TRUE(small.WaitFor("Rec:1/100")) << small.Capture();
    at80 = small.Capture();
    small.SendKeys("Escape");
    EXPECT_EQ(small.WaitExit(), 0);
  }
  ASSERT_EQ(Lines(at80).size(), 25u);
  EXPECT_EQ(Lines(at80)[22], "Name21       City21        31.50");

  kit_test::TmuxSession tmux(Bin("tabulon") + " cust", dir.path(), kToday, 200, 60);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/100")) << tmux.Capture();
  std::vector<std::string> lines = Lines(tmux.Capture());
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines[0], "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo");
  EXPECT_EQ(lines[1], "NAME---------CITY-------AMOUNT--" + std::string(168, '-'));
  EXPECT_EQ(lines[2], "Name1        City1          1.50");
  EXPECT_EQ(lines[57], "Name56       City56        84.00");
  EXPECT_EQ(lines[58].substr(0, 7), "BROWSE ");
  EXPECT_EQ(lines[59], "");
  tmux.SendKeys("PageDown");
  ASSERT_TRUE(tmux.WaitFor("Rec:56/100")) << tmux.Capture();
  EXPECT_EQ(Lines(tmux.Capture())[2], "Name56       City56        84.00");
  tmux.SendKeys("F8");
  ASSERT_TRUE(tmux.WaitFor("Search:")) << tmux.Capture();
  EXPECT_NE(Lines(tmux.Capture())[59].find("Search:"), std::string::npos) << tmux.Capture();
  tmux.SendLiteral("city99");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Rec:99/100")) << tmux.Capture();

  // Smaller: the grid is laid out in 100 x 30; the current record, whose
  // row is no longer in the window, on the top row.
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "100", "-y", "30"}), 0);
  ASSERT_TRUE(tmux.WaitFor("\nName99       City99       148.50\nName100")) << tmux.Capture();
  lines = Lines(tmux.Capture());
  ASSERT_EQ(lines.size(), 30u) << tmux.Capture();
  EXPECT_EQ(lines[1], "NAME---------CITY-------AMOUNT--" + std::string(68, '-'));
  EXPECT_EQ(lines[28].substr(0, 7), "BROWSE ");
  EXPECT_NE(lines[28].find("Rec:99/100"), std::string::npos);
  // Larger again, the record keeps its row; 26 more rows of the table are
  // not there to show.
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "120", "-y", "40"}), 0);
  ASSERT_TRUE(tmux.WaitFor("AMOUNT--" + std::string(88, '-') + "\nName99 ")) << tmux.Capture();
  lines = Lines(tmux.Capture());
  ASSERT_EQ(lines.size(), 40u) << tmux.Capture();
  EXPECT_EQ(lines[1].size(), 120u);
  EXPECT_EQ(lines[38].substr(0, 7), "BROWSE ");
  tmux.SendKeys("Up");
  ASSERT_TRUE(tmux.WaitFor("Rec:98/100")) << tmux.Capture();
  EXPECT_EQ(Lines(tmux.Capture())[2].substr(0, 7), "Name98 ");
  // Too small: the notice; 80 x 25 again: the grid of 80 x 25.
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "60", "-y", "20"}), 0);
  ASSERT_TRUE(tmux.WaitFor("The terminal is 60 x 20; this program needs 80 x 25.")) << tmux.Capture();
  ASSERT_EQ(tmux.Tmux({"resize-window", "-t", tmux.name(), "-x", "80", "-y", "25"}), 0);
  tmux.SendKeys("Home");
  ASSERT_TRUE(tmux.WaitFor("Rec:1/100")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture(), at80);
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);
}

// Help, read-only mode and the empty table's question on 200 x 60: the
// help window over the grid's middle, the grid back as it was after it,
// the question on the bottom row; -r writes nothing.
TEST(TabulonDailyTest, HelpReadOnlyAndEmptyOnAWideTerminal) {
  kit_test::ScratchDir dir;
  const std::string before = Table(70);
  dir.WriteFile("CUST.DBF", before);
  {
    kit_test::TmuxSession tmux(Bin("tabulon") + " -r cust", dir.path(), kToday, 200, 60);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Rec:1/70")) << tmux.Capture();
    const std::string grid = tmux.Capture();
    EXPECT_EQ(FirstLine(grid), "Esc=Quit  F5=GoTo");
    tmux.SendKeys("F1");
    ASSERT_TRUE(tmux.WaitFor("BROWSE keys")) << tmux.Capture();
    const std::vector<std::string> lines = Lines(tmux.Capture());
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[1].substr(0, 64), "NAME---------CITY-------AMOUNT--" + std::string(32, '-'));
    EXPECT_EQ(lines[1].substr(64, 3), "\u2554");  // the window's corner, 64 columns in
    EXPECT_NE(lines[6].find("\u2551 F2            edit the current cell                 read-only table  \u2551"),
              std::string::npos)
        << lines[6];
    EXPECT_EQ(lines[20].substr(0, 7), "Name19 ");  // the grid below the window
    tmux.SendKeys("q");
    ASSERT_TRUE(tmux.WaitFor("\nName4 ")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture(), grid);
    tmux.SendLiteral("Krüger");
    tmux.SendKeys("Enter C-u");
    ASSERT_TRUE(tmux.WaitFor("Deleting Records not permitted. Press any key...")) << tmux.Capture();
    EXPECT_NE(Lines(tmux.Capture())[59].find("Deleting Records not permitted."), std::string::npos);
    tmux.SendKeys("x Escape");
    EXPECT_EQ(tmux.WaitExit(), 0);
  }
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), before);

  const std::string empty = Table(0);
  dir.WriteFile("EMPTY.DBF", empty);
  kit_test::TmuxSession tmux(Bin("tabulon") + " empty 2>err.txt", dir.path(), kToday, 200, 60);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Proceed to append record? N")) << tmux.Capture();
  const std::vector<std::string> lines = Lines(tmux.Capture());
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines[59].substr(0, 26), "Proceed to append record? ");
  EXPECT_EQ(lines[58].substr(0, 7), "BROWSE ");
  tmux.SendKeys("n");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("err.txt"), "tabulon: empty.DBF: the table holds no records\n");
  EXPECT_EQ(dir.ReadFile("EMPTY.DBF"), empty);
}

// A field wider than 80 is shown whole on a wide terminal, and a column
// beyond the 80th is edited there: only its byte changes.
TEST(TabulonDailyTest, WideColumnsOnAWideTerminal) {
  kit_test::ScratchDir dir;
  std::string t = kit_test::DbfHeader(2, {{"LONG", 'C', 120}, {"SHORT", 'C', 8}});
  t += " " + std::string(119, 'a') + "z" + "short1  ";
  t += " " + std::string(120, 'b') + "short2  ";
  t += "\x1A";
  dir.WriteFile("WIDE.DBF", t);
  kit_test::TmuxSession tmux(Bin("tabulon") + " wide", dir.path(), kToday, 200, 60);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/2")) << tmux.Capture();
  const std::vector<std::string> lines = Lines(tmux.Capture());
  EXPECT_EQ(lines[2], std::string(119, 'a') + "z short1");
  tmux.SendKeys("Right");
  tmux.SendLiteral("X");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("z Xhort1")) << tmux.Capture();
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  std::string expected = t;
  expected.replace(1, 3, std::string{126, 3, 15});  // the header's date: today
  const std::size_t header = kit_test::DbfHeader(2, {{"LONG", 'C', 120}, {"SHORT", 'C', 8}}).size();
  expected[header + 1 + 120] = 'X';
  EXPECT_EQ(dir.ReadFile("WIDE.DBF"), expected);
}

}  // namespace
