// edit_record in a real terminal (tmux, 80 x 25): one record of a table
// edited field by field, and the table's bytes afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"
#include "tests/support/xbase_files.h"

namespace {

using FieldDef = kit_test::DbfField;

// A dBASE III table of the fields and records (each record its flag byte
// and field bytes), written with the given last-update date.
std::string Table(const std::vector<FieldDef>& fields, const std::vector<std::string>& records, int yy, int mm,
                  int dd) {
  // The record count in the header is taken from the vector, so it agrees with the records that
  // follow. Nothing is padded here: each record must already be one flag byte plus the summed
  // field widths long. The closing 0x1A is the dBASE end-of-file mark.
  std::string h = kit_test::DbfHeader(static_cast<std::uint32_t>(records.size()), fields, yy, mm, dd);
  for (const std::string& r : records) h += r;
  return h + "\x1A";
}

// The widths add up to 25, so a record is 26 bytes with its flag.
const std::vector<FieldDef> kStock = {
    {"NAME", 'C', 6, 0}, {"QTY", 'N', 4, 0}, {"PRICE", 'N', 6, 2}, {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
// A blank flag byte marks a live record and an asterisk a deleted one. Text is padded on the right
// and numbers on the left, and dates are stored as YYYYMMDD; the blank date in kPear is an empty
// one.
const std::string kApple = std::string(" ") + "apple " + "  12" + "  3.50" + "19991231" + "T";
const std::string kPear = std::string("*") + "pear  " + "  -3" + " -0.25" + "        " + "F";

// The date the runs see, and the header date a write gives.
constexpr const char* kToday = "2026-03-15 10:30:00";

// Each test gets its own directory with a table dated 2 January 1999. A program run under kToday
// that writes the table changes the header date, so comparing whole files shows both what was
// written and whether anything was.
class EditRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.WriteFile("STOCK.DBF", Table(kStock, {kApple, kPear}, 99, 1, 2)); }
  // Only the program's path is quoted. The arguments go into the command line as they are, so
  // "stock 1" becomes two words.
  std::string Command(const std::string& args) {
    return kit_test::ShellQuote(kit_test::BinPath("edit_record")) + " " + args;
  }
  kit_test::ScratchDir dir_;
};

TEST_F(EditRecordTest, EveryFieldIsEditedAndTheRecordReplaced) {
  kit_test::TmuxSession tmux(Command("stock 1"), dir_.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("PRICE: ")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("STOCK.DBF  record 1 of 2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("NAME : apple"), std::string::npos) << screen;
  EXPECT_NE(screen.find("QTY  :   12"), std::string::npos) << screen;
  EXPECT_NE(screen.find("PRICE:   3.50"), std::string::npos) << screen;
  EXPECT_NE(screen.find("WHEN : 12/31/1999"), std::string::npos) << screen;
  EXPECT_NE(screen.find("OK   : T"), std::string::npos) << screen;

  tmux.SendLiteral("pear");
  // C-y empties the number field before the new digits are typed. NAME gets no C-y, so "pear"
  // replaces only the first four letters of "apple".
  tmux.SendKeys("Enter C-y");
  tmux.SendLiteral("-7");
  tmux.SendKeys("Enter C-y");
  tmux.SendLiteral("4.25");  // fills the field: the cursor goes on by itself
  tmux.SendLiteral("02291900");  // no leap day: refused, the cursor back at the start
  // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one. Waiting for
  // the refused date on the screen keeps the next date from being typed too early.
  ASSERT_TRUE(tmux.WaitFor("WHEN : 02/29/1900")) << tmux.Capture();
  // Eight digits in the order month, day, year fill WHEN, and the "f" then fills OK. That is the
  // last field, so the record is saved without an Enter.
  tmux.SendLiteral("02292000f");
  ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Record 1 saved."), std::string::npos) << tmux.Capture();

  // The "e" of "apple" is left behind the typed "pear". The numbers are stored right-justified,
  // the date is turned round to 20000229 and the "f" becomes a capital.
  const std::string pear = std::string(" ") + "peare " + "  -7" + "  4.25" + "20000229" + "F";
  // The header counts years from 1900, so 2026 is 126. The second record must come through byte
  // for byte.
  EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), Table(kStock, {pear, kPear}, 126, 3, 15));
}

// Numbers the program's record cannot hold are shown as stored and not
// offered for editing; the record is saved with their bytes kept.
TEST_F(EditRecordTest, NumbersTooLargeAreShownAndKept) {
  // 5000000000 fits the ten columns of BIG but passes 2147483647, the upper limit that the range
  // message gives for a field of the same width.
  const std::vector<FieldDef> fields = {{"BIG", 'N', 10, 0}, {"MONEY", 'N', 16, 2}, {"NAME", 'C', 4, 0}};
  const std::string record = std::string(" ") + "5000000000" + "1234567890123.45" + "abcd";
  dir_.WriteFile("BIG.DBF", Table(fields, {record}, 99, 1, 2));
  kit_test::TmuxSession tmux(Command("big 1"), dir_.path(), kToday);
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("NAME : abcd")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  // Names are padded to the longest one, here the five letters of MONEY, so the colons line up.
  EXPECT_NE(screen.find("BIG  : 5000000000  (too large to edit)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("MONEY: 1234567890123.45  (too large to edit)"), std::string::npos) << screen;
  tmux.SendLiteral("wxyz");  // the first field edited is NAME
  ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Record 1 saved."), std::string::npos) << tmux.Capture();
  // The new header date proves that the record was written, so the two large numbers were kept
  // through a real save.
  const std::string saved = std::string(" ") + "5000000000" + "1234567890123.45" + "wxyz";
  EXPECT_EQ(dir_.ReadFile("BIG.DBF"), Table(fields, {saved}, 126, 3, 15));
}

TEST_F(EditRecordTest, EscLeavesTheTableAsItWas) {
  const std::string before = dir_.ReadFile("STOCK.DBF");
  kit_test::TmuxSession tmux(Command("STOCK.DBF 2"), dir_.path(), kToday);
  // A record flagged as deleted can still be opened, and the screen says that it is deleted.
  ASSERT_TRUE(tmux.WaitFor("(deleted)")) << tmux.Capture();
  tmux.SendLiteral("plum");
  tmux.SendKeys("Enter");
  // The new name must be on the screen before Escape is sent, so that there is a change to throw
  // away.
  ASSERT_TRUE(tmux.WaitFor("NAME : plum")) << tmux.Capture();
  tmux.SendKeys("Escape");
  ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("Record 2 left as it was."), std::string::npos) << tmux.Capture();
  EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), before);
}

// The inner block ends the first session before the second one opens the same table.
TEST_F(EditRecordTest, SaveFromTheMiddleWithPgDnAndNothingChangedWritesNothing) {
  {
    kit_test::TmuxSession tmux(Command("stock 2"), dir_.path(), kToday);
    ASSERT_TRUE(tmux.WaitFor("OK   : F")) << tmux.Capture();
    // PgDn ends the edit from PRICE without a visit to the remaining fields. As no field differs,
    // the old header date has to stay.
    tmux.SendKeys("Down Down PgDn");
    ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Record 2 left as it was."), std::string::npos) << tmux.Capture();
    EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), Table(kStock, {kApple, kPear}, 99, 1, 2));
  }
  kit_test::TmuxSession tmux(Command("stock 2"), dir_.path(), kToday);
  ASSERT_TRUE(tmux.WaitFor("OK   : F")) << tmux.Capture();
  tmux.SendKeys("Down");
  tmux.SendLiteral("5");
  tmux.SendKeys("PgDn");
  ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  // The asterisk is still there: saving a deleted record does not bring it back.
  const std::string pear5 = std::string("*") + "pear  " + "   5" + " -0.25" + "        " + "F";
  EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), Table(kStock, {kApple, pear5}, 126, 3, 15));
}

TEST_F(EditRecordTest, ANumberBeyondTheFieldsRangeShowsTheRangeUntilAKey) {
  // Ten columns hold numbers that a signed 32-bit integer cannot. The lower limit in the message
  // comes from the width, as -999999999 is already ten characters, and the upper one, 2147483647,
  // from the integer.
  const std::vector<FieldDef> big = {{"COUNT", 'N', 10, 0}};
  const std::string record = std::string(" ") + "        42";
  dir_.WriteFile("BIG.DBF", Table(big, {record}, 99, 1, 2));
  kit_test::TmuxSession tmux(Command("big 1"), dir_.path(), kToday);
  ASSERT_TRUE(tmux.WaitFor("COUNT:         42")) << tmux.Capture();
  tmux.SendKeys("C-y");
  // Ten digits fill the field, so the number is checked without an Enter.
  tmux.SendLiteral("9999999999");
  const std::string message = "Range = -999999999 to 2147483647  Press any key...";
  ASSERT_TRUE(tmux.WaitFor(message)) << tmux.Capture();
  {
    // tmux leaves out the blanks at a row's end.
    const std::string screen = tmux.Capture();
    std::vector<std::string> rows;
    // Splits the capture into rows. The last piece runs to the end of the text, which puts the
    // next start past the end and stops the loop.
    for (std::size_t at = 0, nl; at <= screen.size(); at = nl + 1) {
      nl = screen.find('\n', at);
      if (nl == std::string::npos) nl = screen.size();
      rows.push_back(screen.substr(at, nl - at));
    }
    ASSERT_GE(rows.size(), 24u);
    EXPECT_EQ(rows[23], std::string(18, ' ') + message) << "row 24, from column 19";
  }
  // A key gives the row back; keys typed with it are dropped.
  auto dismiss = [&tmux](const std::string& key) {
    // Sends the key, then looks up to 100 times, 20 ms apart, for the message to go. The result is
    // false if it is still there.
    tmux.SendKeys(key);
    for (int i = 0; i < 100 && tmux.Capture().find("Range =") != std::string::npos; ++i) ::usleep(20000);
    return tmux.Capture().find("Range =") == std::string::npos;
  };
  // The "x" must only clear the message: the refused number is shown again unchanged.
  ASSERT_TRUE(dismiss("x")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("COUNT: 9999999999"), std::string::npos) << tmux.Capture();
  // Typed over the first two digits, this makes 7799999999, still above 2147483647. Two characters
  // do not fill the field, so Enter is needed to have it checked.
  tmux.SendLiteral("77");  // still too large: the message again
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor(message)) << tmux.Capture();
  ASSERT_TRUE(dismiss("Enter")) << tmux.Capture();
  tmux.SendKeys("C-y");
  tmux.SendLiteral("77");
  tmux.SendKeys("Enter");
  ASSERT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  EXPECT_EQ(dir_.ReadFile("BIG.DBF"), Table(big, {std::string(" ") + "        77"}, 126, 3, 15))
      << "the second number, typed from the field's start";
}

TEST_F(EditRecordTest, WrongArgumentsAndMissingTables) {
  kit_test::RunOptions o;
  o.cwd = dir_.path();
  const auto usage = kit_test::Run(kit_test::BinPath("edit_record"), {"stock"}, o);
  EXPECT_EQ(usage.exit_code, 1);
  EXPECT_EQ(usage.err, "usage: edit_record TABLE RECNO\n");
  const auto beyond = kit_test::Run(kit_test::BinPath("edit_record"), {"stock", "3"}, o);
  EXPECT_EQ(beyond.exit_code, 1);
  // These runs have no terminal, yet this one reports the record number, so the table is checked
  // before the terminal.
  EXPECT_EQ(beyond.err, "edit_record: STOCK.DBF has 2 records; there is no record 3.\n");
  const auto missing = kit_test::Run(kit_test::BinPath("edit_record"), {"nothere", "1"}, o);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("Program halted."), std::string::npos) << missing.err;
  // The arguments are good this time, which leaves the terminal as the only obstacle.
  const auto no_terminal = kit_test::Run(kit_test::BinPath("edit_record"), {"stock", "1"}, o);
  EXPECT_EQ(no_terminal.exit_code, 1);
  EXPECT_NE(no_terminal.err.find("terminal"), std::string::npos) << no_terminal.err;
  EXPECT_EQ(dir_.ReadFile("STOCK.DBF"), Table(kStock, {kApple, kPear}, 99, 1, 2));
}

// Beside a memo field: the first line of its text, or why it cannot be
// read; a long line is cut at the screen's edge. The memo file is only read.
TEST_F(EditRecordTest, AMemoShowsItsFirstLine) {
  // Receives the block where each text starts, which the records below need for their references.
  std::vector<std::uint32_t> blocks;
  const std::string memo = kit_test::Dbt3({"First line here\r\nsecond line", std::string(200, 'x')}, &blocks);
  dir_.WriteFile("NOTES.DBT", memo);
  std::string table = Table({{"NAME", 'C', 6, 0}, {"NOTE", 'M', 10, 0}},
                            {" first " + kit_test::MemoRef(blocks[0]), " far   " + kit_test::MemoRef(50),
                             " long  " + kit_test::MemoRef(blocks[1])},
                            99, 1, 2);
  // 0x83 as the first byte marks a dBASE III table that has a memo file.
  table[0] = static_cast<char>(0x83);
  dir_.WriteFile("NOTES.DBF", table);
  struct Case {
    const char* record;
    std::string line;
  };
  // The label, the marker and two blanks take 18 columns, so 62 of the 200 letters fit in a row of
  // 80.
  const Case cases[] = {
      {"1", "NOTE: ---MEMO---  First line here"},
      {"2", "NOTE: ---MEMO---  The memo points to block 50, beyond the end of NOTES.DBT."},
      {"3", "NOTE: ---MEMO---  " + std::string(62, 'x')},
  };
  for (const Case& c : cases) {
    kit_test::TmuxSession tmux(Command(std::string("notes ") + c.record), dir_.path(), kToday);
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("NOTE: ")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    const std::size_t at = screen.find("NOTE: ");
    EXPECT_EQ(screen.substr(at, screen.find('\n', at) - at), c.line) << screen;
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  }
  EXPECT_EQ(dir_.ReadFile("NOTES.DBF"), table);
  EXPECT_EQ(dir_.ReadFile("NOTES.DBT"), memo);
}

}  // namespace
