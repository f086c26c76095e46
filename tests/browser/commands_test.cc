// BROWSE's editing commands: cells edited by typing and with F2, the Enter
// modes, append, pack, go to, delete and recall, the refusals, and the file
// bytes each of them leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browse.h"
#include "browser/state.h"
#include "tests/browser/browse_fixture.h"
#include "toolkit/entry/entry.h"
#include "toolkit/table/table.h"

namespace browse_test {
namespace {

using namespace toolkit::table;
using browser::internal::st;
using table_test::Get16;
using table_test::Get32;

// The bytes of record n (flag first) of a table file.
std::string RecordBytes(const std::string& b, int n) {
  const std::size_t hl = Get16(b, 8), rl = Get16(b, 10);
  return b.substr(hl + (static_cast<std::size_t>(n) - 1) * rl, rl);
}

// Offsets where two files differ, the header's date bytes left out.
std::vector<std::size_t> Changed(const std::string& a, const std::string& b) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= 1 && i <= 3) continue;
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
  }
  return at;
}

bool SomeShotShows(const std::vector<Screen>& shots, int row, const std::string& text) {
  for (const Screen& s : shots) {
    if (Trimmed(s.Row(row)) == text) return true;
  }
  return false;
}

const std::string kRecord1 = " Name1       City1         1.50   119650102T";

TEST_F(BrowseTest, EditingACellChangesOnlyThatField) {
  struct Case {
    const char* what;
    std::string keys;
    int record;
    std::string bytes;  // the record after the edit, flag first
  } cases[] = {
      {"typed X overwrites", "X" + kEnter, 1, " Xame1       City1         1.50   119650102T"},
      {"F2 starts after the text", kF2 + "Z" + kEnter, 1,
       " Name1Z      City1         1.50   119650102T"},
      {"a number", Repeat(kRight, 3) + "42" + kEnter, 1,
       " Name1       City1         1.50  4219650102T"},
      {"a real", Repeat(kRight, 2) + "12.5" + kEnter, 1,
       " Name1       City1        12.50   119650102T"},
      {"a date", Repeat(kRight, 4) + "123199", 1,
       " Name1       City1         1.50   1" + toolkit::CenturyDigits() + "991231T"},
      {"a logical", kDown + Repeat(kRight, 5) + "T", 2,
       " Name2       City2         3.00   219650102T"},
      {"^V inserts (the last case: insert stays on)", kF2 + kHome + "\x16" "Z" + kEnter, 1,
       " ZName1      City1         1.50   119650102T"},
  };
  for (const Case& c : cases) {
    MakeTable("CUST.DBF", 3);
    const std::string before = Read("CUST.DBF");
    ASSERT_TRUE(Use("CUST"));
    Browse("", {c.keys + kLook});
    CloseDatabases();
    const std::string after = Read("CUST.DBF");
    EXPECT_EQ(RecordBytes(after, c.record), c.bytes) << c.what;
    // Nothing else changed but the header's date: the other fields of the
    // record keep their bytes (the 1965 dates stay 1965).
    const std::size_t from = Get16(before, 8) + (c.record - 1) * Get16(before, 10);
    for (std::size_t at : Changed(before, after)) {
      EXPECT_TRUE(at >= from && at < from + Get16(before, 10)) << c.what << " at " << at;
    }
    EXPECT_EQ(after.substr(1, 3), table_test::TodayBytes()) << c.what;
  }
  EXPECT_TRUE(toolkit::entry::settings.InsertMode);
  toolkit::entry::settings.InsertMode = false;
  // A cell left as it was writes nothing at all.
  MakeTable("CUST.DBF", 3);
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  // F2 and Enter; a typed "a" undone with ^U inside the edit.
  Browse("", {kF2 + kEnter + "a" + "\x15" + kEnter + kLook});
  CloseDatabases();
  EXPECT_EQ(Read("CUST.DBF"), before);
}

// With four-digit years the date column is ten wide, its header follows,
// and a date typed there keeps the century typed.
TEST_F(BrowseTest, FourDigitYearsWidenTheDateColumn) {
  toolkit::shared.CenturyOn = true;
  MakeTable("CUST.DBF", 2);
  ASSERT_TRUE(Use("CUST"));
  Browse("", {kLook, Repeat(kRight, 4) + "04071993" + kLook});
  toolkit::shared.CenturyOn = false;
  EXPECT_EQ(Shots()[0].Row(1).substr(0, 50), "NAME---------CITY-------AMOUNT---COUNT-SINCE------");
  EXPECT_EQ(Trimmed(Shots()[0].Row(2)), "Name1        City1          1.50    1  01/02/1965 T");
  EXPECT_EQ(Trimmed(Last().Row(2)), "Name1        City1          1.50    1  04/07/1993 T");
  CloseDatabases();
  EXPECT_EQ(RecordBytes(Read("CUST.DBF"), 1), " Name1       City1         1.50   119930407T");
}

// A number the user record cannot hold is shown as stored; an edit of it
// is refused on the message row until a key is pressed, and writes nothing.
TEST_F(BrowseTest, NumbersTooLargeAreRefused) {
  table_test::TableBytes t;
  t.fields = {{"BIG", 'N', 10}, {"MONEY", 'N', 16, 2}};
  t.records = {"50000000001234567890123.45"};
  Write("BIG.DBF", table_test::BuildDbf(t));
  const std::string before = Read("BIG.DBF");
  ASSERT_TRUE(Use("BIG"));
  Browse("", {kF2, "x", kRight + "7", "y" + kLook});
  CloseDatabases();
  const std::string refusal = "Number too large to edit; it is kept as stored. Press any key...";
  ASSERT_GE(Shots().size(), 5u);
  EXPECT_EQ(Trimmed(Shots()[0].Row(2)), "5000000000 1234567890123.45");
  EXPECT_EQ(Trimmed(Shots()[1].Row(24)), refusal);  // waiting for the key "x"
  // The typed "7" is dropped, not taken as the start of an edit.
  EXPECT_EQ(Trimmed(Shots()[4].Row(24)), refusal);  // waiting for "y"
  EXPECT_EQ(Trimmed(Last().Row(24)), "");
  EXPECT_EQ(Read("BIG.DBF"), before);
}

TEST_F(BrowseTest, EnterModes) {
  struct Case {
    char mode;
    int column, record;
  } cases[] = {{'S', 1, 1}, {'r', 2, 1}, {'D', 1, 2}, {'x', 1, 2}};  // 'x' keeps 'D'
  MakeTable("CUST.DBF", 3);
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    browser::SetEnterMode(c.mode);
    Browse("", {kF2 + kEnter + kLook});
    EXPECT_EQ(st.CurrentColumn, c.column) << c.mode;
    EXPECT_EQ(RecNo(), c.record) << c.mode;
  }
}

TEST_F(BrowseTest, AppendAsksAndEditsTheNewRecord) {
  struct Case {
    std::string command, keys;
    int count;
    bool asked;
  } cases[] = {
      {"", kF3 + "Y" + "New" + kEnter, 4, true},
      {"", kF3 + kEnter, 3, true},
      {"", kF3 + "n", 3, true},
      {"NOPROMPT", kF3 + "New" + kEnter, 4, false},
  };
  for (const Case& c : cases) {
    MakeTable("CUST.DBF", 3);
    ASSERT_TRUE(Use("CUST"));
    browser::SetEnterMode('S');
    Browse(c.command, {c.keys + kLook + kUp + kLook});
    EXPECT_EQ(RecCount(), c.count) << c.keys;
    EXPECT_EQ(SomeShotShows(Shots(), 24, "Proceed to append record? N"), c.asked) << c.keys;
    if (c.count == 4) {
      // Enter after the first cell moved right (append edits in mode R);
      // the next vertical move brought the mode back.
      EXPECT_EQ(st.EnterMode, 'S');
      EXPECT_EQ(Shots()[Shots().size() - 2].Row(5).substr(0, 13), "New          ");
      EXPECT_EQ(st.CurrentColumn, 2);
    }
    CloseDatabases();
    const std::string b = Read("CUST.DBF");
    EXPECT_EQ(Get32(b, 4), static_cast<unsigned>(c.count));
    if (c.count == 4) {
      EXPECT_EQ(RecordBytes(b, 4).substr(0, 13), " New         ");
    }
  }
}

// Two appends before a vertical move: the Enter mode that comes back is the
// caller's, not the 'R' the first append set.
TEST_F(BrowseTest, TwoAppendsGiveBackTheCallersEnterMode) {
  MakeTable("CUST.DBF", 3);
  ASSERT_TRUE(Use("CUST"));
  browser::SetEnterMode('D');
  Browse("", {kF3 + "Y" + "One" + kEnter + kF3 + "Y" + "Two" + kEnter + kUp + kLook});
  EXPECT_EQ(RecCount(), 5);
  EXPECT_EQ(st.EnterMode, 'D');
  EXPECT_FALSE(st.RestorePending);
}

TEST_F(BrowseTest, PackAsksAndGoesToTheTop) {
  for (const bool yes : {true, false}) {
    MakeTable("CUST.DBF", 5, {2, 4});
    const std::string before = Read("CUST.DBF");
    ASSERT_TRUE(Use("CUST"));
    Browse("", {kEnd + kF4 + (yes ? "Y" : "N") + kLook});
    EXPECT_TRUE(SomeShotShows(Shots(), 24, "Confirm remove all records marked for deletion? (Pack) N"));
    EXPECT_EQ(RecNo(), 1);
    EXPECT_EQ(st.RowRecords[1], 1);
    CloseDatabases();
    const std::string b = Read("CUST.DBF");
    if (yes) {
      EXPECT_EQ(Get32(b, 4), 3u);
      EXPECT_EQ(RecordBytes(b, 2).substr(0, 6), " Name3");
      EXPECT_EQ(RecordBytes(b, 3).substr(0, 6), " Name5");
    } else {
      EXPECT_EQ(b, before);
    }
  }
}

// Esc during a pack: the table engine's question comes on the message row,
// nothing goes to standard output, and the answer decides.
TEST_F(BrowseTest, AbortingAPack) {
  for (const bool abort : {true, false}) {
    MakeTable("CUST.DBF", 5, {2, 4});
    const std::string before = Read("CUST.DBF");
    const table_test::ChildResult r = table_test::RunInChild([this, abort] {
      if (!Use("CUST")) std::exit(99);
      Browse("", {kF4 + "Y" + kEsc + (abort ? "y" : "n") + kLook});
      const bool asked = SomeShotShows(Shots(), 24, "Abort Pack ?  (y/n)");
      std::fflush(stdout);
      std::exit(asked ? 0 : 98);
    });
    EXPECT_EQ(r.exit_code, 0) << abort;
    EXPECT_EQ(r.out, "") << abort;
    if (abort) {
      EXPECT_EQ(Read("CUST.DBF"), before);
    } else {
      EXPECT_EQ(Get32(Read("CUST.DBF"), 4), 3u);
    }
  }
}

TEST_F(BrowseTest, GoToARecord) {
  struct Case {
    std::string typed;
    int record;
  } cases[] = {{"7", 7}, {"99", 40}, {"0", 1}, {"-3", 5}, {"", 5}};
  MakeTable("CUST.DBF", 40);
  for (const Case& c : cases) {
    ASSERT_TRUE(Use("CUST"));
    Browse("NOMODIFY", {Repeat(kDown, 4) + kF5 + kLook + c.typed + kEnter + kLook});
    EXPECT_EQ(RecNo(), c.record) << c.typed;
    EXPECT_EQ(st.RowRecords[1], c.typed == "-3" ? 1 : c.record) << c.typed;
    EXPECT_EQ(Trimmed(Shots()[6].Row(24)), "Go to record      5") << c.typed;
    EXPECT_EQ(Trimmed(Last().Row(24)), "") << c.typed;
  }
}

// The prompt has room for every record number of the table: seven digits
// on 1,000,001 records. A negative number goes nowhere and halts nothing,
// with halting on as in tabulon.
TEST_F(BrowseTest, GoToTakesEveryRecordNumber) {
  constexpr unsigned kCount = 1000001;
  table_test::TableBytes t;
  t.fields = {{"A", 'C', 1}};
  t.records = {"a"};
  std::string b = table_test::BuildDbf(t);
  const std::size_t hl = Get16(b, 8);
  b.resize(hl);
  table_test::Put32(b, 4, kCount);
  for (unsigned i = 0; i < kCount; ++i) b += " a";
  b += "\x1A";
  Write("BIG.DBF", b);
  ASSERT_TRUE(Use("BIG"));
  Browse("", {kF5 + "1000000" + kLook});
  EXPECT_EQ(Trimmed(Shots()[1].Row(24)), "Go to record       1");
  EXPECT_EQ(RecNo(), 1000000);
  EXPECT_EQ(st.RowRecords[1], 1000000);
  EXPECT_EQ(st.RowRecords[2], 1000001);
  CloseDatabases();
  const table_test::ChildResult r = table_test::RunInChild([this] {
    if (!Use("BIG")) std::exit(99);
    toolkit::shared.HaltOnError = true;
    Browse("", {kEnd + kF5 + "\x19-3" + kEnter + kLook});
    std::exit(RecNo() == 1000001 && st.RowRecords[1] == 1000001 ? 0 : 98);
  });
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(Read("BIG.DBF") == b);  // looking wrote nothing
}

TEST_F(BrowseTest, DeleteAndRecallWriteOnlyTheFlag) {
  MakeTable("CUST.DBF", 3);
  const std::string before = Read("CUST.DBF");
  ASSERT_TRUE(Use("CUST"));
  Browse("", {kDown + kCtrlU + kLook + kCtrlU + kLook + kCtrlU + kLook});
  ASSERT_EQ(Shots().size(), 7u);
  EXPECT_EQ(Shots()[3].Row(23).substr(76, 3), "Del");
  EXPECT_EQ(Shots()[3].Attr(3, 0), 0x4E);
  EXPECT_EQ(Shots()[3].Attr(3, 13), 0x40);
  EXPECT_EQ(Shots()[5].Row(23).substr(76, 3), "   ");
  EXPECT_EQ(Shots()[5].Attr(3, 13), 0x07);
  CloseDatabases();
  const std::string after = Read("CUST.DBF");
  const std::size_t flag = Get16(before, 8) + Get16(before, 10);
  EXPECT_EQ(Changed(before, after), std::vector<std::size_t>{flag});
  EXPECT_EQ(after[flag], '*');
}

// With deleted records hidden, a record marked disappears from the grid
// and the next one takes its place; the last visible one marked leaves the
// grid as it was.
TEST_F(BrowseTest, DeletingWhileDeletedRecordsAreHidden) {
  MakeTable("CUST.DBF", 3);
  ASSERT_TRUE(Use("CUST"));
  toolkit::shared.HideDeleted = true;
  Browse("", {kCtrlU + kLook + kCtrlU + kLook + kCtrlU + kLook});
  toolkit::shared.HideDeleted = false;
  ASSERT_EQ(Shots().size(), 6u);
  EXPECT_EQ(Shots()[1].Row(2).substr(0, 6), "Name2 ");
  EXPECT_EQ(Shots()[3].Row(2).substr(0, 6), "Name3 ");
  CloseDatabases();
  const std::string b = Read("CUST.DBF");
  EXPECT_EQ(RecordBytes(b, 1)[0], '*');
  EXPECT_EQ(RecordBytes(b, 2)[0], '*');
  EXPECT_EQ(RecordBytes(b, 3)[0], '*');
}

TEST_F(BrowseTest, RefusalsOfTheOptions) {
  struct Case {
    std::string command, keys, message;
  } cases[] = {
      {"NOMODIFY", "X", "Editing Records"},
      {"NOMODIFY", kF2, "Editing Records"},
      {"FIELDS [-NAME CITY]", "X", "Editing this field"},
      {"NOAPPEND", kF3, "Appending Records"},
      {"NOMODIFY", kF3, "Appending Records"},
      {"NOPACK", kF4, "Packing"},
      {"NOMODIFY", kF4, "Packing"},
      {"NODELETE", kCtrlU, "Deleting Records"},
      {"NODELETE", kDown + kCtrlU, "Recalling Records"},
      {"", kF6, "No Open Index. Finding records"},
      {"", kF7, "Altering BROWSE Command"},
      {"COMMAND NOMODIFY", kF6, "No Open Index. Finding records"},
  };
  for (const Case& c : cases) {
    MakeTable("CUST.DBF", 3, {2});
    const std::string before = Read("CUST.DBF");
    ASSERT_TRUE(Use("CUST"));
    // The keys after the refused one are discarded with it.
    Browse(c.command, {c.keys + "Y" + kF4 + "Y", kLook + kLook});
    const std::string text = c.message + " not permitted. Press any key...";
    ASSERT_GE(Shots().size(), 2u) << c.message;
    const Screen& s = Shots()[Shots().size() - 2];
    EXPECT_EQ(Trimmed(s.Row(24)), text) << c.command;
    EXPECT_EQ(s.Attr(24, 0), 0x0E) << c.command;
    EXPECT_EQ(s.Attr(24, 79), 0x0E) << c.command;
    EXPECT_EQ(Trimmed(Last().Row(24)), "") << c.command;
    CloseDatabases();
    EXPECT_EQ(Read("CUST.DBF"), before) << c.command;
  }
}

// Keys that start nothing: an extended key is never a control character
// (Alt+Y has scan code 15h, the code of ^U), a space, a letter typed on a
// memo cell. F2 there opens the memo window (whose memo file is missing),
// which takes the keys until Esc.
TEST_F(BrowseTest, KeysThatDoNothing) {
  table_test::TableBytes t;
  t.version = 0x83;
  t.fields = {{"NOTE", 'M', 10}, {"A", 'C', 2}};
  t.records = {"0000000042ab"};
  Write("M.DBF", table_test::BuildDbf(t));
  const std::string before = Read("M.DBF");
  ASSERT_TRUE(Use("M"));
  Browse("", {Ext(0x15) + " " + "\xE9" + "X", kF2 + kRight + kEsc, kRight + kLook});
  // A code page 437 letter (0xE9) on the memo drops the rest of its batch.
  EXPECT_EQ(Shots().size(), 8u);
  const Screen& window = Shots()[4];
  EXPECT_EQ(window.Row(1), "\xBAThe memo file M.DBT is missing." + std::string(47, ' ') + "\xBA");
  EXPECT_EQ(window.Row(1), Shots()[5].Row(1));  // Right does nothing there
  EXPECT_EQ(Last().Row(23).substr(76, 3), "   ");
  EXPECT_EQ(Last().Row(1).find("The memo file"), std::string::npos);
  EXPECT_EQ(st.CurrentColumn, 2);
  CloseDatabases();
  EXPECT_EQ(Read("M.DBF"), before);
}

// Keys that run out inside an edit (a script, a terminal gone) end it and
// write nothing, whatever was typed, also on a date not yet valid.
TEST_F(BrowseTest, AnEditEndsWhenNoKeyCanCome) {
  for (const std::string& keys : {kF2 + "abc", Repeat(kRight, 4) + "13"}) {
    MakeTable("CUST.DBF", 3);
    const std::string before = Read("CUST.DBF");
    ASSERT_TRUE(Use("CUST"));
    Browse("", {keys});
    CloseDatabases();
    EXPECT_EQ(Read("CUST.DBF"), before) << testing::PrintToString(keys);
  }
}

struct HookLog {
  std::vector<std::string> calls;
};
HookLog hook_log;

void LogHook() {
  hook_log.calls.push_back(std::to_string(RecNo()) + (browser::RecordChanged() ? "*" : "") + ":" +
                           std::to_string(toolkit::entry::last_read.LastKey));
}

TEST_F(BrowseTest, TheMoveHookSeesEveryMoveAndChange) {
  MakeTable("CUST.DBF", 30);
  ASSERT_TRUE(Use("CUST"));
  hook_log = {};
  browser::SetBrowseMoveHook(LogHook);
  browser::SetEnterMode('S');
  Browse("", {kDown + kCtrlU + "Q" + kEnter + kPgDn + kUp + kEnd + kRight + kLook});
  browser::SetBrowseMoveHook(nullptr);
  // Start, Down, ^U, the edit, PgDn, Up; End and Right call no hook.
  EXPECT_EQ(hook_log.calls, (std::vector<std::string>{"1:0", "2:0", "2*:21", "2*:13", "22:13",
                                                      "21:13"}));
  EXPECT_FALSE(browser::RecordChanged());
}

// A pack that removes every record leaves a grid with nothing to edit, and
// no key halts on it; an append still works. Halting is on, as in tabulon.
TEST_F(BrowseTest, AfterPackingEverythingNoKeyHalts) {
  MakeTable("CUST.DBF", 3, {1, 2, 3});
  const table_test::ChildResult r = table_test::RunInChild([this] {
    if (!Use("CUST")) std::exit(99);
    toolkit::shared.HaltOnError = true;
    Browse("", {kF4 + "Y" + kDown + kUp + kPgDn + kPgUp + kEnd + kHome + kF2 + "x" + kCtrlU + kF5 +
                    "3" + kEnter + kRight + kLook,
                kF3 + "Y" + "Fresh" + kEnter + kLook});
    std::exit(RecCount() == 1 ? 0 : 98);
  });
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string b = Read("CUST.DBF");
  EXPECT_EQ(Get32(b, 4), 1u);
  EXPECT_EQ(RecordBytes(b, 1).substr(0, 7), " Fresh ");
}

// Tables at the limits: 128 fields of 255 characters, panned across and
// edited; command strings that are malformed, huge or name nothing.
TEST_F(BrowseTest, TablesAndCommandsAtTheLimits) {
  table_test::TableBytes t;
  std::string rec;
  for (int i = 1; i <= 128; ++i) {
    t.fields.push_back({"F" + std::to_string(i), 'C', 255});
    rec += std::string(255, static_cast<char>('!' + i % 90));
  }
  t.records = {rec, rec};
  Write("BIG.DBF", table_test::BuildDbf(t));
  const std::string before = Read("BIG.DBF");
  ASSERT_TRUE(Use("BIG"));
  Browse("", {Repeat(kRight, 130) + kF2 + kHome + "edit" + kEnter + kEnd + kPgDn + Repeat(kLeft, 130) +
                    kLook});
  EXPECT_EQ(st.ColumnCount, 128);
  CloseDatabases();
  // Every column locked, the first one wider than the window.
  ASSERT_TRUE(Use("BIG"));
  Browse("LOCK 128", {Repeat(kRight, 130) + kEnd + Repeat(kLeft, 130) + kLook});
  EXPECT_EQ(st.LockCount, 128);
  EXPECT_EQ(st.CurrentColumn, 1);
  CloseDatabases();
  const std::string after = Read("BIG.DBF");
  const std::size_t field128 = Get16(before, 8) + 1 + 127 * 255;
  for (std::size_t at : Changed(before, after)) {
    EXPECT_TRUE(at >= field128 && at < field128 + 4) << at;
  }
  EXPECT_EQ(after.substr(field128, 4), "edit");

  MakeTable("CUST.DBF", 3);
  const std::string commands[] = {
      "FIELDS [",      "FIELDS ]",         "FIELDS [NOPE \"",     "FIELDS [\"\"\"]",  "FIELDS NAME CITY",
      "LOCK -5",       "LOCK 99999999999", "LOCK x",             "LOCK 6 FREEZE ",  "FREEZE NOPE",
      std::string(400, 'Z'),                std::string(300, '"'), "FIELDS [" + Repeat("NAME,", 60) + "]",
      "fields [city \"a\" \"b\" name] lock 1 freeze name nomenu nostatus",
  };
  for (const std::string& c : commands) {
    ASSERT_TRUE(Use("CUST"));
    Browse(c, {kRight + kRight + kLeft + kF2 + kEnter + kDown + kLook});
    EXPECT_GE(st.ColumnCount, 1) << c;
    EXPECT_LE(st.ColumnCount, 6) << c;
    EXPECT_LE(st.LockCount, st.ColumnCount) << c;
    CloseDatabases();
  }
}

}  // namespace
}  // namespace browse_test
