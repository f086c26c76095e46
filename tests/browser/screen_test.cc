// BROWSE's screen and moves: the default layout and colours, paging,
// scrolling and panning, the layouts of the options, clipping to a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browse.h"
#include "browser/state.h"
#include "platform/file_faults.h"
#include "tests/browser/browse_fixture.h"
#include "tests/support/table_faults.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/table.h"

namespace browse_test {
namespace {

using namespace toolkit::table;
using browser::internal::st;

TEST_F(BrowseTest, DefaultScreen) {
  MakeTable("CUST.DBF", 40, {3});
  ASSERT_TRUE(Use("CUST"));
  Browse("", {kDown + kDown + kLook});
  const Screen& s = Last();
  EXPECT_EQ(Trimmed(s.Row(0)), "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo");
  for (int c = 0; c < 80; ++c) EXPECT_EQ(s.Attr(0, c), 0x0E) << c;
  EXPECT_EQ(s.Row(1), "NAME---------CITY-------AMOUNT---COUNT-SINCE----OK" + std::string(30, '-'));
  EXPECT_EQ(s.Attr(1, 0), 0x61);
  EXPECT_EQ(s.Attr(1, 79), 0x61);
  EXPECT_EQ(Trimmed(s.Row(2)), "Name1        City1          1.50    1  01/02/65 T");
  EXPECT_EQ(Trimmed(s.Row(22)), "Name21       City21        31.50   21  01/02/65 T");
  EXPECT_EQ(s.Row(23),
            "BROWSE \xBA<C:>\xBA" "CUST.DBF    \xBA            \xBAKL:   \xBA         \xBARec:3/40"
            "           \xBA" "Del ");
  EXPECT_EQ(s.Attr(23, 40), 0x61);
  EXPECT_EQ(Trimmed(s.Row(24)), "");
  // Record 3 is marked: black on red over each field, its current cell
  // yellow on red; the others light grey on black.
  EXPECT_EQ(s.Attr(4, 0), 0x4E);
  EXPECT_EQ(s.Attr(4, 11), 0x4E);
  EXPECT_EQ(s.Attr(4, 12), 0x07);  // the blank between columns
  EXPECT_EQ(s.Attr(4, 13), 0x40);
  EXPECT_EQ(s.Attr(4, 36), 0x40);   // COUNT: its 4 characters of the 5-wide column
  EXPECT_EQ(s.Attr(4, 37), 0x07);
  EXPECT_EQ(s.Attr(3, 0), 0x07);
  // Leaving: the screen cleared.
  EXPECT_EQ(platform::console::ScreenText().find_first_not_of(" \n"), std::string::npos);
}

TEST_F(BrowseTest, AnEmptyTableReturnsAtOnce) {
  table_test::TableBytes t;
  t.fields = {{"A", 'C', 3}};
  Write("E.DBF", table_test::BuildDbf(t));
  ASSERT_TRUE(Use("E"));
  platform::console::PutCell(5, 5, {'x', 0x1F});
  Browse("", {kDown});
  EXPECT_TRUE(Shots().empty());  // no key was read
  EXPECT_EQ(platform::console::GetCell(5, 5).ch, 'x');
  CloseDatabases();
  // Records without fields: nothing to show either.
  table_test::TableBytes none;
  none.records = {"", ""};
  Write("Z.DBF", table_test::BuildDbf(none));
  ASSERT_TRUE(Use("Z"));
  Browse("", {kDown});
  EXPECT_TRUE(Shots().empty());
  EXPECT_EQ(platform::console::GetCell(5, 5).ch, 'x');
}

// Each sequence from record 1 of 40 on the default window (21 data rows):
// the current record and the records on the top two rows.
TEST_F(BrowseTest, PagingAndScrolling) {
  struct Case {
    std::string keys;
    int current, top, second;
  } cases[] = {
      {kPgDn, 21, 21, 22},
      {kPgDn + kUp, 20, 20, 21},
      {kPgDn + kPgDn, 40, 40, 0},
      {kPgDn + kPgDn + kPgDn, 40, 40, 0},
      {kEnd, 40, 40, 0},
      {kEnd + kDown, 40, 40, 0},
      {kEnd + kPgUp, 20, 20, 21},
      {kEnd + kHome, 1, 1, 2},
      {kUp, 1, 1, 2},
      {kUp + kPgUp, 1, 1, 2},
      {Repeat(kDown, 21), 22, 2, 3},
      {Repeat(kDown, 22) + Repeat(kUp, 22), 1, 1, 2},
  };
  MakeTable("CUST.DBF", 40);
  const std::string before = Read("CUST.DBF");
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    Browse("", {c.keys + kLook});
    EXPECT_EQ(RecNo(), c.current) << testing::PrintToString(c.keys);
    EXPECT_EQ(st.RowRecords[1], c.top) << testing::PrintToString(c.keys);
    EXPECT_EQ(st.RowRecords[2], c.second) << testing::PrintToString(c.keys);
    const std::string top = "Name" + std::to_string(c.top);
    EXPECT_EQ(Last().Row(2).substr(0, top.size() + 1), top + " ") << testing::PrintToString(c.keys);
    CloseDatabases();
  }
  EXPECT_EQ(Read("CUST.DBF"), before);  // moving writes nothing
}

// 40 fields of 10 characters: panning right scrolls a column at a time,
// LOCK keeps the first columns in place.
TEST_F(BrowseTest, PanningWithAndWithoutLock) {
  table_test::TableBytes t;
  std::string rec;
  for (int i = 1; i <= 40; ++i) {
    t.fields.push_back({"F" + std::to_string(i), 'C', 10});
    rec += "v" + std::to_string(i) + std::string(10 - 1 - std::to_string(i).size(), ' ');
  }
  t.records = {rec, rec};
  Write("W.DBF", table_test::BuildDbf(t));
  ASSERT_TRUE(Use("W"));
  Browse("", {Repeat(kRight, 7) + kLook + Repeat(kRight, 40) + kLook + Repeat(kLeft, 39) + kLook});
  ASSERT_EQ(Shots().size(), 7u + 1 + 40 + 1 + 39 + 1);
  // Columns 1..7 fit on 80 columns (11 each); the 8th scrolls one column.
  EXPECT_EQ(Shots()[7].Row(1).substr(0, 11), "F2---------");
  EXPECT_EQ(Shots()[7].Attr(2, 66), 0x70);  // column 8 at 66..75
  EXPECT_EQ(Shots()[48].Row(2).substr(0, 3), "v34");
  EXPECT_EQ(st.CurrentColumn, 1);
  EXPECT_EQ(Last().Row(1).substr(0, 2), "F1");

  ASSERT_TRUE(Use("W"));
  Browse("LOCK 2", {Repeat(kRight, 9) + kLook + Repeat(kLeft, 4) + kLook + kLeft + kLook});
  const Screen& panned = Shots()[9];
  EXPECT_EQ(panned.Row(1).substr(0, 22), "F1---------F2---------");
  EXPECT_EQ(panned.Row(1).substr(22, 3), "F6-");  // F3 to F5 panned away
  EXPECT_EQ(panned.Attr(2, 66), 0x70);            // column 10
  // Left stays on screen down to the first scrolled column, and from there
  // pans back one.
  EXPECT_EQ(Shots()[14].Row(1).substr(22, 3), "F6-");
  EXPECT_EQ(Last().Row(1).substr(22, 3), "F5-");
  // LOCK counts the columns shown: beyond them it is ignored.
  ASSERT_TRUE(Use("W"));
  Browse("FIELDS [F1 F2 F3] LOCK 3", {kLook});
  EXPECT_EQ(st.LockCount, 3);
  ASSERT_TRUE(Use("W"));
  Browse("FIELDS [F1 F2 F3] LOCK 4", {kLook});
  EXPECT_EQ(st.LockCount, 0);
  // A repeated option: its first occurrence counts.
  ASSERT_TRUE(Use("W"));
  Browse("FIELDS [F1 F2 F3] LOCK 2 LOCK 1", {kLook});
  EXPECT_EQ(st.LockCount, 2);
}

// Field names a table keeps in lower or mixed case are found by FIELDS and
// FREEZE whatever the case the command gives; the header shows them as
// stored.
TEST_F(BrowseTest, FieldsAndFreezeFindNamesWhateverTheirCase) {
  table_test::TableBytes t;
  t.fields = {{"featurecla", 'C', 10}, {"Name", 'C', 10}, {"pop", 'N', 5}};
  t.records = {"Land      Aruba        42"};
  Write("LOW.DBF", table_test::BuildDbf(t));
  for (const std::string command : {"FIELDS [pop FEATURECLA] FREEZE Featurecla", "fields [POP featurecla] freeze featurecla"}) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(Use("LOW"));
    Browse(command, {kLook});
    EXPECT_EQ(st.ColumnCount, 2);
    EXPECT_EQ(st.ColumnOrder[1], 3);
    EXPECT_EQ(st.ColumnOrder[2], 1);
    EXPECT_EQ(st.FreezeField, 1);
    EXPECT_NE(Last().Row(1).find("pop"), std::string::npos) << Last().Row(1);
    EXPECT_NE(Last().Row(1).find("featurecla"), std::string::npos) << Last().Row(1);
    CloseDatabases();
  }
}

// A column wider than the room the panned columns leave: Right pans on
// until the whole of it is on screen, and the column after it too.
TEST_F(BrowseTest, PanningOntoAWideColumn) {
  table_test::TableBytes t;
  std::string rec;
  for (int i = 1; i <= 5; ++i) {
    t.fields.push_back({"A" + std::to_string(i), 'C', 10});
    rec += "a" + std::to_string(i) + std::string(8, ' ');
  }
  t.fields.push_back({"W", 'C', 60});
  t.fields.push_back({"Z", 'C', 5});
  rec += std::string(60, 'w') + "zzzzz";
  t.records = {rec};
  Write("P.DBF", table_test::BuildDbf(t));
  ASSERT_TRUE(Use("P"));
  Browse("", {Repeat(kRight, 5) + kLook + kRight + kLook + Repeat(kLeft, 6) + kLook});
  ASSERT_EQ(Shots().size(), 5u + 1 + 1 + 1 + 6 + 1);
  // W (60 wide) starts at 55 and does not fit: four columns pan away and
  // W stands at 11..70, highlighted over its whole width.
  const Screen& wide = Shots()[5];
  EXPECT_EQ(wide.Row(1).substr(0, 12), "A5---------W");
  EXPECT_EQ(wide.Attr(2, 11), 0x70);
  EXPECT_EQ(wide.Attr(2, 70), 0x70);
  EXPECT_EQ(wide.Attr(2, 0), 0x07);
  const Screen& z = Shots()[7];
  EXPECT_EQ(z.Row(2).substr(72, 5), "zzzzz");
  EXPECT_EQ(z.Attr(2, 72), 0x70);
  EXPECT_EQ(z.Attr(2, 76), 0x70);
  EXPECT_EQ(z.Attr(2, 71), 0x07);
  // Back to the first column, the first column at the left again.
  EXPECT_EQ(Last().Row(1).substr(0, 11), "A1---------");
  EXPECT_EQ(Last().Attr(2, 0), 0x70);
}

// The colours of deleted records, of a deleted record's current cell and
// of the frame are the caller's.
TEST_F(BrowseTest, TheCallersColours) {
  MakeTable("CUST.DBF", 3, {1, 2});
  ASSERT_TRUE(Use("CUST"));
  browser::SetBrowseColours(2, 1, 15, 5, 3, 2);
  Browse("", {kLook});
  const Screen& s = Last();
  EXPECT_EQ(s.Attr(2, 0), 0x5F);    // the current cell, record 1 deleted
  EXPECT_EQ(s.Attr(2, 13), 0x12);   // its other cells
  EXPECT_EQ(s.Attr(3, 0), 0x12);    // record 2, deleted
  EXPECT_EQ(s.Attr(4, 0), 0x07);    // record 3
  EXPECT_EQ(s.Attr(1, 0), 0x23);    // the header row
  EXPECT_EQ(s.Attr(23, 40), 0x23);  // the status line
}

TEST_F(BrowseTest, OptionLayouts) {
  MakeTable("CUST.DBF", 40);
  struct Case {
    std::string command;
    int header_row;
    int data_rows;
    std::string menu;     // row 0 when there is a menu
    std::string header;   // the header row's start
  } cases[] = {
      {"NOMENU NOSTATUS", 0, 23, "", "NAME---------CITY"},
      {"nomenu", 0, 22, "", "NAME"},
      {"NOSTATUS", 1, 22, "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo", "NAME"},
      {"NOMODIFY COMMAND", 1, 21, "Esc=Quit  F5=GoTo  F7=Command", "NAME"},
      {"NOAPPEND NOPACK NODELETE", 1, 21, "Esc=Quit  F2=Edit  F5=GoTo", "NAME"},
      {"FIELDS [name, -CITY \"Town\" ZIP] NOAPPEND", 1, 21,
       "^U=Delete  Esc=Quit  F2=Edit  F4=Pack  F5=GoTo",
       "NAME---------Town-------"},
      {"FIELDS [name NAME city]", 1, 21, "", "NAME---------CITY------------------"},
      {"FIELDS [count \"A header wider\"]", 1, 21, "", "A header wider-"},
      // No "]": the list runs to the end, so the last word is no option.
      {"nomenu fields [city nostatus", 0, 22, "", "CITY------------"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    Browse(c.command, {kLook});
    EXPECT_EQ(st.HeaderRow, c.header_row) << c.command;
    EXPECT_EQ(st.DataRows, c.data_rows) << c.command;
    const Screen& s = Last();
    if (!c.menu.empty()) {
      EXPECT_EQ(Trimmed(s.Row(0)), c.menu) << c.command;
    }
    EXPECT_EQ(s.Row(c.header_row).substr(0, c.header.size()), c.header) << c.command;
    // Every data row holds a record, and the message row stays free.
    for (int i = 1; i <= c.data_rows; ++i) EXPECT_EQ(st.RowRecords[i], i) << c.command;
    EXPECT_EQ(Trimmed(s.Row(24)), "") << c.command;
    EXPECT_EQ(s.Row(23).substr(0, 6) == "BROWSE", c.command.find("NOSTATUS") == std::string::npos)
        << c.command;
  }
  // FIELDS with a read-only column and its header.
  ASSERT_TRUE(Use("CUST"));
  Browse("FIELDS [NAME -CITY \"Town\" ZIP]", {kLook});
  EXPECT_EQ(st.ColumnCount, 2);
  EXPECT_TRUE(st.ColumnEditable[1]);
  EXPECT_FALSE(st.ColumnEditable[2]);
  EXPECT_EQ(st.ColumnOrder[2], 2);
}

TEST_F(BrowseTest, FreezeHighlightsOnlyItsField) {
  MakeTable("CUST.DBF", 5);
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  // The typed X is dropped with the keys typed after it.
  Browse("FREEZE CITY", {kLook + "X" + kLook, kLook + kRight + kLook});
  EXPECT_TRUE(st.FreezeActive);
  EXPECT_EQ(Shots()[0].Attr(2, 0), 0x07);   // NAME: not highlighted
  ASSERT_EQ(Shots().size(), 5u);
  EXPECT_EQ(Shots()[4].Attr(2, 13), 0x70);  // CITY is
  CloseDatabases();
  EXPECT_EQ(Read("CUST.DBF"), before);      // typing in NAME did nothing
}

std::vector<bool> hook_zero_based;
void ConventionHook() { hook_zero_based.push_back(toolkit::entry::settings.ZeroBased); }

// What BROWSE takes over while it runs it gives back when it ends: the text
// window, the data-entry unit's convention and delimiters, the cursor
// shape. The move hook runs with the caller's convention.
TEST_F(BrowseTest, WhatItTakesOverIsGivenBack) {
  namespace con = platform::console;
  MakeTable("CUST.DBF", 3);
  for (const bool zero_based : {false, true}) {
    ASSERT_TRUE(Use("CUST"));
    con::Window(3, 4, 60, 20);
    con::SetCursorShape(con::CursorShape::kHidden);
    toolkit::entry::SetDelimiters("[", "]");
    toolkit::entry::SetZeroBased(zero_based ? 1 : 0);
    hook_zero_based.clear();
    browser::SetBrowseMoveHook(ConventionHook);
    Browse("", {kDown + kLook});
    browser::SetBrowseMoveHook(nullptr);
    EXPECT_EQ(hook_zero_based, std::vector<bool>(2, zero_based));
    const con::WindowRect w = con::CurrentWindow();
    EXPECT_EQ(std::vector<int>({w.x1, w.y1, w.x2, w.y2}), std::vector<int>({3, 4, 60, 20}));
    EXPECT_EQ(con::GetCursorShape(), con::CursorShape::kHidden);
    EXPECT_EQ(toolkit::entry::settings.LeftDelimiter, "[");
    EXPECT_EQ(toolkit::entry::settings.RightDelimiter, "]");
    EXPECT_EQ(toolkit::entry::settings.ZeroBased, zero_based);
    CloseDatabases();
  }
  con::Window(1, 1, 80, 25);
  toolkit::entry::SetDelimiters("", "");
  toolkit::entry::SetZeroBased(0);
}

// A window inside the screen: nothing is written outside it, whatever the
// options and columns ask for.
TEST_F(BrowseTest, EverythingStaysInsideTheWindow) {
  table_test::TableBytes t;
  t.fields = {{"WIDE", 'C', 200}, {"N", 'N', 20, 5}};
  t.records = {std::string(200, 'w') + "     12345.12345", std::string(200, 'v') + "1"};
  Write("X.DBF", table_test::BuildDbf(t));
  ASSERT_TRUE(Use("X"));
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) platform::console::PutCell(x, y, {'#', 0x12});
  toolkit::entry::SetZeroBased(1);
  browser::SetBrowseWindow(3, 10, 12, 40);  // rows 3..12, columns 10..40
  toolkit::entry::SetZeroBased(0);
  // Last a refusal, its message longer than the window, and its key.
  Browse("", {kRight + kLook + kLeft + kF2 + kHome + "abc" + kEnter + kF5 + "1" + kEnter + kF4 + kEnter +
                  kF3 + kEnter + kLook + kF7,
              "x", kLook});
  for (const Screen& s : Shots()) {
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        if (r >= 3 && r <= 12 && c >= 10 && c <= 40) continue;
        ASSERT_EQ(s.Ch(r, c), '#') << r << "," << c;
        ASSERT_EQ(s.Attr(r, c), 0x12) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(Shots()[0].Row(4).substr(10, 31), std::string(31, '-').replace(0, 4, "WIDE"));
  // The status line is cut to the window's 31 columns.
  EXPECT_EQ(Shots()[0].Row(11).substr(10, 31), "BROWSE \xBA<C:>\xBAX.DBF       \xBA     ");
  EXPECT_EQ(Shots()[0].Row(12).substr(10, 31), std::string(31, ' '));
  EXPECT_EQ(Shots()[Shots().size() - 2].Row(12).substr(10, 31), "Altering BROWSE Command not per");
  EXPECT_EQ(Last().Row(12).substr(10, 31), std::string(31, ' '));
  CloseDatabases();
  EXPECT_EQ(Read("X.DBF").substr(table_test::Get16(Read("X.DBF"), 8) + 1, 5), "abcww");
}

TEST_F(BrowseTest, SmallWindowsAreRefused) {
  struct Case {
    int a, b, c, d;
    bool zero_based;
    int top, left, bottom, right;
  } cases[] = {
      {0, 0, 4, 4, true, 0, 0, 4, 4},        // 5 x 5 is enough
      {0, 0, 3, 79, true, -1, 0, 0, 0},      // 4 rows
      {0, 0, 24, 3, true, -1, 0, 0, 0},      // 4 columns
      {-5, -5, 99, 99, true, 0, 0, 24, 79},  // clipped to the screen
      {2, 3, 41, 20, false, 2, 1, 19, 40},   // 1-based (x, y)
      {10, 10, 5, 5, true, -1, 0, 0, 0},     // reversed
  };
  for (const Case& c : cases) {
    browser::StartBrowseUnit();
    toolkit::entry::SetZeroBased(c.zero_based ? 1 : 0);
    browser::SetBrowseWindow(c.a, c.b, c.c, c.d);
    if (c.top < 0) {
      EXPECT_EQ(st.WindowBottom, 24);
      EXPECT_EQ(st.WindowRight, 79);
    } else {
      EXPECT_EQ(st.WindowTop, c.top);
      EXPECT_EQ(st.WindowLeft, c.left);
      EXPECT_EQ(st.WindowBottom, c.bottom);
      EXPECT_EQ(st.WindowRight, c.right);
    }
  }
  toolkit::entry::SetZeroBased(0);
}

std::uint64_t bytes_read = 0;
int CountingRead(const platform::FileCallInfo& c) {
  if (c.call == platform::FileCall::kRead && kit_test::OnTableFile(c)) bytes_read += c.size;
  return 0;
}

// What a key reads does not grow with the table: each key reads the same
// records on 1,000 and on 20,000 records, at most a few screenfuls.
TEST_F(BrowseTest, AKeyReadsAScreenfulWhateverTheTableSize) {
  const std::string keys[] = {kPgDn, kPgUp, kDown, kUp, Repeat(kRight, 8), kEnd, kHome, kF5 + "\x19" "700" + kEnter,
                              kF2 + "x" + kEnter};
  std::vector<std::uint64_t> reads[2];
  const int sizes[] = {1000, 20000};
  for (int s = 0; s < 2; ++s) {
    MakeTable("T.DBF", sizes[s]);
    for (const std::string& k : keys) {
      std::uint64_t base = 0;
      for (const bool with_key : {false, true}) {
        ASSERT_TRUE(Use("T"));
        GO(500);
        platform::SetFileFault(CountingRead);
        bytes_read = 0;
        Browse("", {with_key ? k : std::string()});
        platform::SetFileFault({});
        if (!with_key) base = bytes_read;
        CloseDatabases();
      }
      reads[s].push_back((bytes_read - base) / 44);  // records of 44 bytes
    }
  }
  EXPECT_EQ(reads[0], reads[1]);
  for (std::uint64_t r : reads[1]) EXPECT_LE(r, 4u * 32) << testing::PrintToString(reads[1]);
}

}  // namespace
}  // namespace browse_test
