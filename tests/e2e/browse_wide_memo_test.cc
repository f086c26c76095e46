// BROWSE on tables beyond dBASE III as users meet them in tabidx browse at
// 80 x 25: a table of 255 fields panned from the first column to the last,
// and the memo window over the grid for each kind of memo file, with a
// damaged memo showing its line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"
#include "tests/support/xbase_files.h"

namespace {

// Quoted because TmuxSession is given a shell command line, to which the tests append the
// arguments.
std::string Tabidx() { return kit_test::ShellQuote(kit_test::BinPath("tabidx")); }

// Rows count from 0. A screen with too few rows gives an empty string. For the last row without a
// newline the length passed to substr is far too large, and substr cuts it at the end of the text.
std::string Line(const std::string& screen, int row) {
  std::size_t from = 0;
  for (int r = 0; r < row && from != std::string::npos; ++r) {
    from = screen.find('\n', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) return {};
  return screen.substr(from, screen.find('\n', from) - from);
}

TEST(BrowseWideTest, AllTwoHundredFiftyFiveFieldsArePannedTo) {
  std::vector<kit_test::DbfField> fields;
  // The blank is the deletion mark that starts each record of a DBF file; the 255 values of 4
  // characters follow without separators, 1021 bytes in all.
  std::string record = " ";
  for (int i = 1; i <= 255; ++i) {
    fields.push_back({"F" + std::to_string(i), 'C', 4});
    char v[8];
    std::snprintf(v, sizeof v, "v%03d", i);
    record += v;
  }
  std::string table = kit_test::DbfHeader(1, fields) + record + "\x1A";
  kit_test::ScratchDir dir;
  dir.WriteFile("WIDE.DBF", table);
  kit_test::TmuxSession tmux(Tabidx() + " browse wide", dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("v001")) << tmux.Capture();
  // Each column is 4 wide with a separator: 16 fit on 80 columns.
  EXPECT_NE(tmux.Capture().find("v016"), std::string::npos) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("v017"), std::string::npos) << tmux.Capture();
  // 254 steps lead from field 1 to field 255. They go out in batches of 20, twelve full ones and a
  // last one of 14.
  for (int i = 0; i < 254; i += 20) {
    const int n = std::min(20, 254 - i);
    std::string keys;
    for (int k = 0; k < n; ++k) keys += "Right ";
    tmux.SendKeys(keys);
  }
  ASSERT_TRUE(tmux.WaitFor("v255")) << tmux.Capture();
  // One capture for both checks, so that they judge the same screen: the heading of the last field
  // is there and the first column has been panned away.
  const std::string screen = tmux.Capture();
  EXPECT_NE(Line(screen, 1).find("F255"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("v001"), std::string::npos) << screen;
  tmux.SendKeys("Left");
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  // Panning alone must leave the table as it was, byte for byte.
  EXPECT_EQ(dir.ReadFile("WIDE.DBF"), table);
}

// NAME C(6), NOTE M, three records: a long memo, a short one, and one whose
// block lies beyond its memo file.
struct MemoCase {
  const char* what;
  std::uint8_t version;
  const char* file;
  // Builds a whole memo file from the texts and stores the block number where each one starts
  // through the pointer. The lambdas capture nothing, which is what lets them convert to this
  // plain function pointer.
  std::string (*make)(const std::vector<std::string>&, std::vector<std::uint32_t>*);
};

// Comes to 43 rows in the window: 40 numbered lines, two for the 100 letters, which wrap after 78,
// and the last line, which counts although no line end follows it.
std::string LongMemo() {
  std::string s;
  for (int i = 1; i <= 40; ++i) s += "Line " + std::to_string(i) + " of the memo\r\n";
  s += std::string(100, 'w') + "\r\n";  // wrapped at the window
  s += "\x8E" "nde \xC9\xCD\xBB";        // code page 437
  return s;
}

TEST(BrowseMemoTest, TheMemoWindowShowsEachKindAndDamage) {
  const MemoCase cases[] = {
      {"dBASE III", 0x83, "NOTES.DBT", [](const auto& m, auto* b) { return kit_test::Dbt3(m, b); }},
      {"dBASE IV", 0x8B, "NOTES.DBT", [](const auto& m, auto* b) { return kit_test::Dbt4(m, 256, b); }},
      {"FoxPro", 0xF5, "NOTES.FPT",
       [](const auto& m, auto* b) {
         std::vector<kit_test::FptMemo> f;
         for (const std::string& s : m) f.push_back({s});
         return kit_test::Fpt(f, 32, b);
       }},
  };
  for (const MemoCase& c : cases) {
    SCOPED_TRACE(c.what);
    kit_test::ScratchDir dir;
    std::vector<std::uint32_t> blocks;
    const std::string memo = c.make({LongMemo(), "short one"}, &blocks);
    dir.WriteFile(c.file, memo);
    std::string table = kit_test::DbfHeader(3, {{"NAME", 'C', 6}, {"NOTE", 'M', 10}});
    // The first byte of a DBF header tells the kind of table, and with it which memo format to
    // expect, so it is set for each case over what DbfHeader wrote.
    table[0] = static_cast<char>(c.version);
    table += " first " + kit_test::MemoRef(blocks[0]);
    table += " second" + kit_test::MemoRef(blocks[1]);
    // Only two memos were made, so no block has this number.
    table += " third " + kit_test::MemoRef(99999);
    table += "\x1A";
    dir.WriteFile("NOTES.DBF", table);
    kit_test::TmuxSession tmux(Tabidx() + " browse notes", dir.path());
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("first")) << tmux.Capture();
    tmux.SendKeys("Right Enter");
    ASSERT_TRUE(tmux.WaitFor("Memo NOTE, record 1")) << tmux.Capture();
    std::string screen = tmux.Capture();
    EXPECT_NE(Line(screen, 1).find("Line 1 of the memo"), std::string::npos) << screen;
    EXPECT_NE(screen.find("1-23/43"), std::string::npos) << screen;
    tmux.SendKeys("End");
    // The window shows 23 rows, so the last full view of 43 starts at row 43 - 23 + 1 = 21.
    ASSERT_TRUE(tmux.WaitFor("21-43/43")) << tmux.Capture();
    screen = tmux.Capture();
    // The bytes 8E, C9, CD and BB of code page 437 must arrive on the terminal as their Unicode
    // characters.
    EXPECT_NE(screen.find("\u00C4nde \u2554\u2550\u2557"), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string(78, 'w')), std::string::npos) << screen;
    // The rest of the wrapped line, 100 - 78 = 22 letters, starts right at the left frame; the
    // blank after it shows that no letter was repeated.
    EXPECT_NE(screen.find("\u2551" + std::string(22, 'w') + " "), std::string::npos) << screen;
    tmux.SendKeys("PageUp");
    ASSERT_TRUE(tmux.WaitFor("1-23/43")) << tmux.Capture();
    tmux.SendKeys("Down");
    ASSERT_TRUE(tmux.WaitFor("2-24/43")) << tmux.Capture();
    tmux.SendKeys("Escape");
    ASSERT_TRUE(tmux.WaitFor("Rec:1/3")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("Memo NOTE"), std::string::npos);
    // F2 on the next record, then a memo that points outside its file.
    tmux.SendKeys("Down F2");
    ASSERT_TRUE(tmux.WaitFor("Memo NOTE, record 2")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("short one"), std::string::npos);
    // Escape has to close the memo window first, so that Down moves in the grid to record 3
    // instead of scrolling the memo.
    tmux.SendKeys("Escape Down Enter");
    ASSERT_TRUE(tmux.WaitFor("Memo NOTE, record 3")) << tmux.Capture();
    // The text looked for stops at the dot, since the extension is DBT or FPT depending on the
    // case.
    EXPECT_NE(tmux.Capture().find("The memo points to block 99999, beyond the end of NOTES."),
              std::string::npos)
        << tmux.Capture();
    tmux.SendKeys("Escape");
    ASSERT_TRUE(tmux.WaitFor("Rec:3/3")) << tmux.Capture();
    // The first Escape closed only the window; this one, sent once the grid is back, ends the
    // program.
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0);
    EXPECT_EQ(dir.ReadFile("NOTES.DBF"), table);
    EXPECT_EQ(dir.ReadFile(c.file), memo);
  }
}

}  // namespace
