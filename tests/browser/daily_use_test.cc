// BROWSE in daily use: a table open for reading only, and an empty table
// offered its first record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browse.h"
#include "browser/state.h"
#include "tests/browser/browse_fixture.h"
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

}  // namespace
}  // namespace browse_test
