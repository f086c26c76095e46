// BROWSE in daily use: a table open for reading only, and an empty table
// offered its first record.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "browser/browse.h"
#include "browser/state.h"
#include "platform/cp437.h"
#include "tests/browser/browse_fixture.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/table.h"

namespace browse_test {
namespace {

using namespace toolkit::table;
using browser::internal::st;

class ReadOnlyTest : public BrowseTest {
 protected:
  bool UseReadOnly(const std::string& name) {
    engine.OpenReadOnly = true;
    const bool ok = Use(name);
    engine.OpenReadOnly = false;
    return ok;
  }
};

// Every key that writes on a table open for writing is refused or does
// nothing; the file keeps every byte, its header's date too.
TEST_F(ReadOnlyTest, NoKeyWrites) {
  struct Case {
    const char* what;
    std::string keys;
    std::string message;  // the refusal on the message row, "" for none
  } cases[] = {
      {"a typed letter", "X" + kEnter + kLook, ""},
      {"a typed digit in a number", Repeat(kRight, 3) + "42" + kEnter + kLook, ""},
      {"typed control keys", "\x04\x13\x08\t" + kLook, ""},
      {"F2", kF2, "Editing Records not permitted. Press any key..."},
      {"^U", kCtrlU, "Deleting Records not permitted. Press any key..."},
      {"F3", kF3, "Appending Records not permitted. Press any key..."},
      {"F4", kF4, "Packing not permitted. Press any key..."},
  };
  MakeTable("CUST.DBF", 3);
  const std::string before = Read("CUST.DBF");
  for (const Case& c : cases) {
    ASSERT_TRUE(UseReadOnly("CUST")) << c.what;
    EXPECT_TRUE(TableReadOnly());
    Browse("", {c.keys, kLook, kEsc});
    bool refused = false, other = false;
    for (const Screen& shot : Shots()) {
      const std::string row = Trimmed(shot.Row(24));
      refused = refused || (!c.message.empty() && row == c.message);
      other = other || (!row.empty() && row != c.message);
    }
    EXPECT_EQ(refused, !c.message.empty()) << c.what;
    EXPECT_FALSE(other) << c.what;  // no edit was started, no question asked
    EXPECT_EQ(Trimmed(Last().Row(0)), "Esc=Quit  F5=GoTo") << c.what;
    EXPECT_EQ(Trimmed(Last().Row(2)).substr(0, 5), "Name1") << c.what;
    EXPECT_EQ(RecCount(), 3);
    CloseDatabases();
    EXPECT_EQ(Read("CUST.DBF"), before) << c.what;
  }
}

// The command box cannot take NOMODIFY away from a read-only table.
TEST_F(ReadOnlyTest, TheCommandBoxKeepsItReadOnly) {
  MakeTable("CUST.DBF", 2);
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(UseReadOnly("CUST"));
  // The box's text is replaced by a blank command (^Y empties the line).
  Browse("COMMAND", {kF7, "\x19" + kEnter + kLook + "X" + kEnter + kLook + kEsc});
  EXPECT_FALSE(st.Command);
  EXPECT_TRUE(st.NoModify);
  EXPECT_EQ(Trimmed(Last().Row(0)), "Esc=Quit  F5=GoTo");
  CloseDatabases();
  EXPECT_EQ(Read("CUST.DBF"), before);
}

// The engine itself refuses every write to a table open for reading: a
// program that calls REPLACE, DeleteRecord, AddRecord or PACK anyway gets
// error 5 and the file keeps its bytes.
TEST_F(ReadOnlyTest, TheEngineRefusesWrites) {
  struct Case {
    const char* what;
    void (*run)();
  } cases[] = {
      {"REPLACE", [] {
         FieldAddress(1)[1] = 'Z';
         REPLACE();
       }},
      {"DeleteRecord", [] { DeleteRecord(); }},
      {"AddRecord", [] { AddRecord(); }},
      {"PACK", [] { PACK(); }},
  };
  MakeTable("CUST.DBF", 3, {2});
  const std::string before = Read("CUST.DBF");
  for (const Case& c : cases) {
    ASSERT_TRUE(UseReadOnly("CUST"));
    toolkit::shared.ErrorNumber = 0;
    c.run();
    EXPECT_EQ(toolkit::shared.ErrorNumber, 5) << c.what;
    CloseDatabases();
    EXPECT_EQ(Read("CUST.DBF"), before) << c.what;
  }
  // Opened again without the setting, the same table is written as ever.
  ASSERT_TRUE(Use("CUST"));
  EXPECT_FALSE(TableReadOnly());
  toolkit::shared.ErrorNumber = 0;
  DeleteRecord();
  EXPECT_EQ(toolkit::shared.ErrorNumber, 0);
  CloseDatabases();
  EXPECT_NE(Read("CUST.DBF"), before);
}

TEST_F(BrowseTest, AnEmptyTableIsOfferedItsFirstRecord) {
  struct Case {
    const char* what;
    std::string keys;
    int count;
  } cases[] = {
      {"yes, then a name", "Y" + std::string("First") + kEnter + kLook + kEsc, 1},
      {"no", "N", 0},
      {"Enter", kEnter, 0},
  };
  for (const Case& c : cases) {
    MakeTable("EMPTY.DBF", 0);
    ASSERT_TRUE(Use("EMPTY"));
    browser::SetAppendWhenEmpty(true);
    Browse("", {c.keys});
    // The question is asked on the grid's own screen.
    ASSERT_FALSE(Shots().empty());
    EXPECT_EQ(Trimmed(Shots()[0].Row(24)), "Proceed to append record? N") << c.what;
    EXPECT_EQ(Trimmed(Shots()[0].Row(0)), "^U=Delete  Esc=Quit  F2=Edit  F3=Append  F4=Pack  F5=GoTo")
        << c.what;
    EXPECT_EQ(Shots()[0].Row(23).substr(0, 6), "BROWSE") << c.what;
    EXPECT_EQ(RecCount(), c.count) << c.what;
    if (c.count == 1) {
      EXPECT_EQ(Trimmed(Last().Row(2)).substr(0, 5), "First") << c.what;
    }
    CloseDatabases();
    const std::string b = Read("EMPTY.DBF");
    EXPECT_EQ(table_test::Get32(b, 4), static_cast<unsigned>(c.count)) << c.what;
    if (c.count == 1) {
      EXPECT_EQ(b.substr(table_test::Get16(b, 8), 6), " First") << c.what;
    }
  }
}

// Where appending is not permitted, and without the setting, an empty
// table ends BROWSE at once and draws nothing.
TEST_F(BrowseTest, AnEmptyTableWithoutTheQuestion) {
  struct Case {
    const char* what;
    std::string command;
    bool ask;
  } cases[] = {{"the setting off", "", false}, {"NOAPPEND", "NOAPPEND", true}, {"NOMODIFY", "NOMODIFY", true}};
  for (const Case& c : cases) {
    MakeTable("EMPTY.DBF", 0);
    const std::string before = Read("EMPTY.DBF");
    ASSERT_TRUE(Use("EMPTY"));
    browser::SetAppendWhenEmpty(c.ask);
    Browse(c.command, {"Y" + std::string("First") + kEnter});
    EXPECT_EQ(RecCount(), 0) << c.what;
    if (!c.ask) {
      EXPECT_EQ(platform::console::RowText(1), std::string(80, ' ')) << c.what;
    }
    CloseDatabases();
    EXPECT_EQ(Read("EMPTY.DBF"), before) << c.what;
  }
}

const std::string kF8 = Ext(0x42), kShiftF8 = Ext(0x5B), kF1 = Ext(0x3B);

// The help window's rows (between its borders) as shown in `shot`.
std::vector<std::string> HelpRows(const Screen& shot) {
  std::vector<std::string> rows;
  for (int r = 1; r < 25; ++r) {
    const std::string row = shot.Row(r);
    if (row[4] == '\xBA') rows.push_back(Trimmed(row.substr(5, 70)));
  }
  return rows;
}

std::string HelpLine(const std::vector<std::string>& rows, const std::string& keys) {
  for (const std::string& r : rows) {
    if (r.substr(0, keys.size() + 1) == " " + keys.substr(0, keys.size())) return r;
  }
  return "(no line for " + keys + ")";
}

// F1: every key with what it does, those the options forbid marked; the
// key that closes the window does nothing else, and the screen is as it
// was before.
TEST_F(BrowseTest, HelpListsTheKeysAndWhatIsForbidden) {
  struct Case {
    const char* what;
    std::string command;
    std::vector<std::pair<std::string, std::string>> marks;  // key, what the line ends with
  } cases[] = {
      {"no options", "",
       {{"F2, typing", "edit the current cell"}, {"F3", "append a record"},
        {"F6", "no index open"}, {"F7", "needs COMMAND"}, {"F8, Shift+F8", "search the columns, forward, backward"}}},
      {"NOMODIFY", "NOMODIFY COMMAND",
       {{"F2, typing", "not with NOMODIFY"}, {"F3", "not with NOMODIFY"}, {"F4", "not with NOMODIFY"},
        {"Ctrl+U", "not with NOMODIFY"}, {"F5", "go to a record number"}, {"F7", "change the BROWSE command"}}},
      {"NOAPPEND NOPACK", "NOAPPEND NOPACK",
       {{"F2, typing", "edit the current cell"}, {"F3", "not with NOAPPEND"}, {"F4", "not with NOPACK"},
        {"Ctrl+U", "or recall it"}}},
      {"NODELETE", "NODELETE", {{"Ctrl+U", "not with NODELETE"}, {"F3", "append a record"}}},
  };
  MakeTable("CUST.DBF", 3);
  const std::string before = Read("CUST.DBF");
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    Browse(c.command, {kLook + kF1, "X", kLook + kEsc});
    // Pictures as the keys are read: the space, F1, the X (the window
    // shown), the space after it.
    ASSERT_GE(Shots().size(), 4u) << c.what;
    const Screen& grid = Shots()[1];
    const Screen& help = Shots()[2];
    const Screen& after = Shots()[3];
    EXPECT_EQ(help.Row(0), grid.Row(0)) << c.what;  // the menu line stays
    EXPECT_EQ(help.Row(1).substr(4, 17), "\xC9\xCD\xCD BROWSE keys \xCD") << c.what;
    const std::vector<std::string> rows = HelpRows(help);
    EXPECT_EQ(rows.size(), 13u) << c.what;
    for (const auto& [key, end] : c.marks) {
      const std::string line = HelpLine(rows, key);
      EXPECT_EQ(line.substr(line.size() - std::min(line.size(), end.size())), end) << c.what << ": " << line;
    }
    // The window closed, the cells are those of before, colours too.
    EXPECT_EQ(after.cells, grid.cells) << c.what;
    CloseDatabases();
  }
  EXPECT_EQ(Read("CUST.DBF"), before);  // the X that closed the window edited nothing
}

// A grid with a memo column also lists the key that shows a memo; a
// search looks at the memo cell's text as the grid shows it.
TEST_F(BrowseTest, HelpAndSearchWithAMemoColumn) {
  table_test::TableBytes t;
  t.version = 0x83;
  t.fields = {{"NOTE", 'M', 10}, {"A", 'C', 2}};
  t.records = {"0000000042ab", "0000000007cd"};
  t.deleted.assign(2, false);
  Write("M.DBF", table_test::BuildDbf(t));
  const std::string before = Read("M.DBF");
  ASSERT_TRUE(Use("M"));
  Browse("", {kF1, kLook, kEsc});
  ASSERT_GE(Shots().size(), 2u);
  const std::vector<std::string> rows = HelpRows(Shots()[1]);
  EXPECT_EQ(rows.size(), 14u);
  const std::string memo = HelpLine(rows, "F2, Enter");
  EXPECT_EQ(memo.substr(15), "on a memo cell: show the memo") << memo;
  CloseDatabases();
  ASSERT_TRUE(Use("M"));
  Browse("", {kF8 + "CD" + kEnter + kLook, kEsc});
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(st.CurrentColumn, 2);
  CloseDatabases();
  EXPECT_EQ(Read("M.DBF"), before);
}

TEST_F(ReadOnlyTest, HelpSaysTheTableIsReadOnly) {
  MakeTable("CUST.DBF", 3);
  ASSERT_TRUE(UseReadOnly("CUST"));
  Browse("", {kF1, kLook, kEsc});
  ASSERT_GE(Shots().size(), 2u);
  const std::vector<std::string> rows = HelpRows(Shots()[1]);
  const std::string f2 = HelpLine(rows, "F2 ");
  EXPECT_EQ(f2.substr(15, 21), "edit the current cell") << f2;
  EXPECT_EQ(f2.substr(53), "read-only table") << f2;
  EXPECT_EQ(HelpLine(rows, "F3").substr(53), "read-only table");
  CloseDatabases();
}

// F8 and Shift+F8 on 30 records (NAME "Name<i>", CITY "City<i>", AMOUNT
// i * 1.5, COUNT i): where the cursor lands, in the grid's order from the
// record after the current one, once round the table.
TEST_F(BrowseTest, SearchFindsTheNextMatchingCell) {
  struct Case {
    const char* what;
    std::string command;
    std::string keys;
    int record, column;  // where the cursor is after the keys
    std::string message;  // on the message row when the last key is read
  } cases[] = {
      {"a city", "", kF8 + "city7" + kEnter, 7, 2, ""},
      {"whatever the case", "", kF8 + "CiTy7" + kEnter, 7, 2, ""},
      {"after the current record", "", kF8 + "name1" + kEnter, 10, 1, ""},
      {"in a number's text", "", kF8 + "12.0" + kEnter, 8, 3, ""},
      {"an integer column", "", kF8 + "  17" + kEnter, 17, 4, ""},
      {"a date's text", "", kF8 + "01/02/" + kEnter, 2, 5, ""},
      {"past the end, from the top", "", kEnd + kF8 + "name2" + kEnter, 2, 1, ""},
      {"only the current record", "", Repeat(kDown, 4) + kF8 + "city5" + kEnter, 5, 2, ""},
      {"an empty text repeats forward", "", kF8 + "city2" + kEnter + kF8 + kEnter, 20, 2, ""},
      {"Shift+F8 repeats backward, round the table", "", kF8 + "city2" + kEnter + kShiftF8, 29, 2, ""},
      {"Shift+F8 first asks", "", kShiftF8 + "name3" + kEnter, 30, 1, ""},
      {"only the columns shown", "FIELDS [AMOUNT CITY]", kF8 + "name" + kEnter, 1, 1,
       "name not found. Press any key..."},
      {"the grid's column order", "FIELDS [AMOUNT CITY]", kF8 + "city4" + kEnter, 4, 2, ""},
      {"not found", "", Repeat(kDown, 2) + kF8 + "zzz" + kEnter, 3, 1, "zzz not found. Press any key..."},
      {"an empty text, nothing to repeat", "", kF8 + kEnter, 1, 1, ""},
  };
  MakeTable("CUST.DBF", 30);
  const std::string before = Read("CUST.DBF");
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    browser::StartBrowseUnit();  // no text from the case before
    Browse(c.command, {c.keys, kLook, kEsc});
    EXPECT_EQ(RecNo(), c.record) << c.what;
    EXPECT_EQ(st.CurrentColumn, c.column) << c.what;
    bool said = false;
    for (const Screen& shot : Shots()) said = said || Trimmed(shot.Row(24)) == c.message;
    EXPECT_TRUE(said) << c.what;
    // The cursor is on the matching cell on screen, the status line says
    // where.
    if (c.message.empty()) {
      const std::string status = Last().Row(23);
      EXPECT_NE(status.find("Rec:" + std::to_string(c.record) + "/30 "), std::string::npos) << c.what << status;
    }
    CloseDatabases();
  }
  EXPECT_EQ(Read("CUST.DBF"), before);  // searching writes nothing
}

// The record found is shown with the cursor on the cell: on the row it has
// when it is on screen already, on the top row otherwise; a column panned
// off screen is panned in.
TEST_F(BrowseTest, SearchShowsTheMatch) {
  MakeTable("CUST.DBF", 60);
  ASSERT_TRUE(Use("CUST"));
  Browse("", {kF8 + "city9" + kEnter + kLook, kEsc});
  // City9 is on the ninth data row; the cursor is there, highlighted.
  EXPECT_EQ(Trimmed(Last().Row(2)).substr(0, 5), "Name1");
  EXPECT_EQ(Last().Row(10).substr(13, 5), "City9");
  EXPECT_EQ(Last().Attr(10, 13), st.Enhanced.Attr());
  EXPECT_EQ(Last().Attr(10, 12), st.Normal.Attr());
  // City39 is not on screen (BROWSE starts again with City9 on the top
  // row): it is on the top row now.
  Browse("", {kF8 + "city39" + kEnter + kLook, kEsc});
  EXPECT_EQ(Last().Row(2).substr(0, 19), "Name39       City39");
  EXPECT_EQ(Last().Attr(2, 13), st.Enhanced.Attr());
  CloseDatabases();

  // A field far to the right: the grid pans so that it is on screen.
  table_test::TableBytes t;
  t.fields = {{"A", 'C', 30}, {"B", 'C', 30}, {"C", 'C', 30}, {"D", 'C', 30}};
  for (int i = 1; i <= 3; ++i) {
    t.records.push_back(std::string(90, 'x') + (i == 3 ? "needle" : "hay") + std::string(i == 3 ? 24 : 27, ' '));
  }
  t.deleted.assign(3, false);
  Write("WIDE.DBF", table_test::BuildDbf(t));
  ASSERT_TRUE(Use("WIDE"));
  Browse("", {kF8 + "NEEDLE" + kEnter + kLook, kEsc});
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(st.CurrentColumn, 4);
  EXPECT_LE(st.CurrentColumn, st.LastVisibleColumn);
  EXPECT_GE(st.CurrentColumn, st.FirstScrolledColumn);
  CloseDatabases();
}

// Hidden deleted records are skipped as the grid skips them; code page 437
// letters are matched whatever their case.
TEST_F(BrowseTest, SearchFollowsTheGrid) {
  MakeTable("CUST.DBF", 30, {2});
  for (const bool hide : {false, true}) {
    ASSERT_TRUE(Use("CUST"));
    toolkit::shared.HideDeleted = hide;
    Browse("", {kF8 + "city2" + kEnter + kLook, kEsc});
    EXPECT_EQ(RecNo(), hide ? 20 : 2) << hide;
    toolkit::shared.HideDeleted = false;
    CloseDatabases();
  }
  table_test::TableBytes t;
  t.fields = {{"NAME", 'C', 12}};
  t.records = {"Miller      ", "Kr\x81ger      ", "\x82mile       ", "Stra\xE1" "e     "};
  t.deleted.assign(4, false);
  Write("NAMES.DBF", table_test::BuildDbf(t));
  struct Case {
    std::string text;
    int record;
  } cases[] = {{"KR\x9AGER", 2}, {"kr\x81g", 2}, {"\x90MILE", 3}, {"stra\xE1" "e", 4}, {"STRASSE", 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("NAMES"));
    Browse("", {kF8 + c.text + kEnter + kLook, kEsc});
    EXPECT_EQ(RecNo(), c.record) << c.text;
    CloseDatabases();
  }
}

// The search's own test of a cell gives what looking for the text in the
// cell's display text gives, for every type of field and texts of every
// kind: the short cuts it takes change nothing.
TEST_F(BrowseTest, SearchMatchesTheDisplayText) {
  // An upper-case form of a code page 437 byte, worked out through Unicode.
  auto upper = [](unsigned char b) {
    const char32_t u = platform::Cp437ToUnicode(b);
    char32_t up = u;
    if (u >= U'a' && u <= U'z') up = u - 32;
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) up = u - 32;
    if (u == 0x3C3 || u == 0x3C6) up = u - 32;  // sigma, phi
    const int back = platform::UnicodeToCp437(up);
    return static_cast<char>(back >= 0 ? back : b);
  };
  auto fold = [&](const std::string& s) {
    std::string out;
    for (char c : s) out.push_back(upper(static_cast<unsigned char>(c)));
    return out;
  };
  std::mt19937 rng(20);
  const std::string alphabet = "aAbBzZ09 .-/\x81\x9A\x84\x8E\xE5\xE4\xA0\x85*T?F";
  auto random_text = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
    return s;
  };
  // Numbers as a program writes them, and as they are found in old files:
  // leading zeros, blanks inside or after, a bare '-', too few or too many
  // decimals, "-0", and more digits than a number holds.
  const std::vector<std::string> odd_whole = {"000042", "  -0  ", "1 2   ", "    7 ", "     -", "------",
                                               "999999", "-99999", "      ", "12345678901"};
  const std::vector<std::string> odd_real = {"  1.5  ", "0012.50", " -0.00 ", "12.345 ", "   .50", "1234567",
                                              "  -.5  ", "9999.99", "-999.99", "       "};
  table_test::TableBytes t;
  t.fields = {{"TEXT", 'C', 8},    {"WHOLE", 'N', 6}, {"REAL", 'N', 7, 2},
              {"WHEN", 'D', 8},    {"OK", 'L', 1},    {"BIG", 'N', 11},
              {"WIDE", 'N', 14, 3}};
  for (int i = 0; i < 300; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%6d%7.2f", static_cast<int>(rng() % 200000) - 100000,
                  static_cast<double>(rng() % 100000) / 100.0 - 400.0);
    std::string numbers = number;
    if (i % 4 == 1) numbers.replace(0, 6, odd_whole[rng() % odd_whole.size()].substr(0, 6));
    if (i % 4 == 2) numbers.replace(6, 7, odd_real[rng() % odd_real.size()]);
    char big[40];
    std::snprintf(big, sizeof big, "%11lld%14.3f", static_cast<long long>(rng()) * (i % 2 != 0 ? 1000 : 1) - 2000000000LL,
                  static_cast<double>(rng()) / 7.0 - 1e8);
    const std::string date = i % 3 == 0 ? "19991231" : i % 3 == 1 ? "2026 315" : "        ";
    t.records.push_back(random_text(8) + numbers + date + alphabet[rng() % alphabet.size()] +
                        std::string(big).substr(0, 25));
  }
  t.deleted.assign(t.records.size(), false);
  Write("MIX.DBF", table_test::BuildDbf(t));
  ASSERT_TRUE(Use("MIX"));
  int matches = 0;
  for (GoTop(); !AtEof(); SKIP(1)) {
    for (std::uint8_t f = 1; f <= FieldCount(); ++f) {
      const std::string shown = browser::internal::DisplayText(f);
      std::vector<std::string> needles = {random_text(1), random_text(2), random_text(3)};
      for (int k = 0; k < 3; ++k) {
        const std::size_t from = rng() % shown.size(), n = 1 + rng() % 4;
        std::string part = shown.substr(from, n);
        for (char& c : part) {
          if (rng() % 2 != 0) c = upper(static_cast<unsigned char>(c));
        }
        needles.push_back(part);
      }
      for (const std::string& needle : needles) {
        const bool expected = fold(shown).find(fold(needle)) != std::string::npos;
        matches += expected ? 1 : 0;
        EXPECT_EQ(browser::internal::CellContains(f, needle), expected)
            << "field " << int{f} << " shown \"" << shown << "\" needle \"" << needle << "\"";
      }
    }
  }
  EXPECT_GT(matches, 1000);  // the texts drawn from the cells do match
  CloseDatabases();
}

}  // namespace
}  // namespace browse_test
