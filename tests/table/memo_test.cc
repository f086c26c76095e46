// Memo text from the three kinds of memo file, and what a missing or
// damaged memo file gives: a line, never a read outside the file.
#include <string>
#include <vector>

#include "tests/support/xbase_files.h"
#include "tests/table/table_fixture.h"
#include "toolkit/table/memo.h"
#include "toolkit/table/table.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;

class MemoTest : public TableTest {
 protected:
  // A table NOTES.DBF of the version byte, NAME C(4) and TEXT M, one record
  // per block (0: no memo).
  void MakeTable(std::uint8_t version, const std::vector<std::uint32_t>& blocks) {
    TableBytes t;
    t.version = version;
    t.fields = {{"NAME", 'C', 4}, {"TEXT", 'M', 10}};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      t.records.push_back("r" + std::to_string(i + 1) + "  " + kit_test::MemoRef(blocks[i]));
    }
    Write("NOTES.DBF", BuildDbf(t));
  }
  MemoText MemoOf(std::int32_t record) {
    GO(record);
    return CurrentMemo(2);
  }
};

const std::string kLong = [] {
  std::string s;
  for (int i = 0; i < 300; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}();

TEST_F(MemoTest, EachKindGivesItsTexts) {
  struct Case {
    const char* what;
    std::uint8_t version;
    const char* file;
    std::function<std::string(const std::vector<std::string>&, std::vector<std::uint32_t>*)> make;
  };
  const Case cases[] = {
      {"dBASE III", 0x83, "NOTES.DBT", [](auto& m, auto* b) { return kit_test::Dbt3(m, b); }},
      {"dBASE IV, 512", 0x8B, "NOTES.DBT", [](auto& m, auto* b) { return kit_test::Dbt4(m, 512, b); }},
      {"dBASE IV, 1024", 0x8B, "NOTES.DBT", [](auto& m, auto* b) { return kit_test::Dbt4(m, 1024, b); }},
      {"FoxPro, 64", 0xF5, "NOTES.FPT",
       [](auto& m, auto* b) {
         std::vector<kit_test::FptMemo> f;
         for (const std::string& s : m) f.push_back({s});
         return kit_test::Fpt(f, 64, b);
       }},
      {"FoxPro, 1", 0xF5, "notes.fpt",
       [](auto& m, auto* b) {
         std::vector<kit_test::FptMemo> f;
         for (const std::string& s : m) f.push_back({s});
         return kit_test::Fpt(f, 1, b);
       }},
  };
  const std::vector<std::string> texts = {"short", kLong, "caf\x82 \x1A alone", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> blocks;
    std::vector<std::string> stored = texts;
    // dBASE III ends a memo at 0x1A 0x1A; a single 0x1A is text there but
    // ends a dBASE IV text.
    const std::string bytes = c.make(stored, &blocks);
    Write(c.file, bytes);
    blocks.push_back(0);
    MakeTable(c.version, blocks);
    ASSERT_TRUE(Use("NOTES"));
    EXPECT_EQ(MemoOf(1).text, "short");
    EXPECT_TRUE(MemoOf(2).ok);
    EXPECT_EQ(MemoOf(2).text, kLong);
    const std::string third = c.version == 0x8B ? "caf\x82 " : "caf\x82 \x1A alone";
    EXPECT_EQ(MemoOf(3).text, third);
    EXPECT_TRUE(MemoOf(4).ok);
    EXPECT_EQ(MemoOf(4).text, "");
    EXPECT_TRUE(MemoOf(5).ok);  // blank field: no memo
    EXPECT_EQ(MemoOf(5).text, "");
    CloseDatabases();
    EXPECT_EQ(Read(c.file), bytes);  // never written
    ::unlink(Path(c.file).c_str());
  }
}

TEST_F(MemoTest, MissingAndDamagedFilesGiveALine) {
  std::vector<std::uint32_t> blocks;
  const std::string dbt3 = kit_test::Dbt3({"one", "two"}, &blocks);
  std::vector<std::uint32_t> b4;
  const std::string dbt4 = kit_test::Dbt4({"four"}, 512, &b4);
  std::vector<std::uint32_t> bf;
  const std::string fpt = kit_test::Fpt({{"fox"}, {"pic", 0}, {"obj", 2}}, 64, &bf);
  struct Case {
    const char* what;
    std::uint8_t version;
    const char* file;
    std::string bytes;  // empty: no memo file
    std::uint32_t block;
    std::string line;
  };
  std::string dbt4_bad_mark = dbt4;
  dbt4_bad_mark[512] = 'x';
  std::string dbt4_long = dbt4;
  Put32(dbt4_long, 512 + 4, 100000);
  std::string dbt4_short_len = dbt4;
  Put32(dbt4_short_len, 512 + 4, 3);
  std::string fpt_long = fpt;
  fpt_long[bf[0] * 64 + 4] = 0x7F;
  std::string fpt_type = fpt;
  fpt_type[bf[0] * 64 + 3] = 9;
  const Case cases[] = {
      {"no memo file", 0x83, "", "", 1, "The memo file NOTES.DBT is missing."},
      {"beyond dBASE III", 0x83, "NOTES.DBT", dbt3, 40,
       "The memo points to block 40, beyond the end of NOTES.DBT."},
      {"beyond dBASE IV", 0x8B, "NOTES.DBT", dbt4, 2,
       "The memo points to block 2, beyond the end of NOTES.DBT."},
      {"no memo mark", 0x8B, "NOTES.DBT", dbt4_bad_mark, 1,
       "NOTES.DBT is damaged: block 1 does not start a memo."},
      {"length past the end", 0x8B, "NOTES.DBT", dbt4_long, 1,
       "NOTES.DBT is damaged: the memo at block 1 runs past the end of the file."},
      {"length too small", 0x8B, "NOTES.DBT", dbt4_short_len, 1,
       "NOTES.DBT is damaged: the memo at block 1 has no length."},
      {"dBASE IV header cut", 0x8B, "NOTES.DBT", dbt4.substr(0, 10), 1,
       "NOTES.DBT is damaged: its header is cut short."},
      {"FoxPro inside the header", 0xF5, "NOTES.FPT", fpt, 2,
       "NOTES.FPT is damaged: the memo points to block 2, inside the header."},
      {"FoxPro beyond", 0xF5, "NOTES.FPT", fpt, 5000,
       "The memo points to block 5000, beyond the end of NOTES.FPT."},
      {"FoxPro length past the end", 0xF5, "NOTES.FPT", fpt_long, bf[0],
       "NOTES.FPT is damaged: the memo at block 8 runs past the end of the file."},
      {"FoxPro unknown type", 0xF5, "NOTES.FPT", fpt_type, bf[0],
       "NOTES.FPT is damaged: the memo at block 8 is of no known type."},
      {"FoxPro picture", 0xF5, "NOTES.FPT", fpt, bf[1], "The memo at block 9 is a picture, not text."},
      {"FoxPro object", 0xF5, "NOTES.FPT", fpt, bf[2], "The memo at block 10 is an object, not text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(Path("NOTES.DBT").c_str());
    ::unlink(Path("NOTES.FPT").c_str());
    if (!c.bytes.empty() || c.file[0] != '\0') Write(c.file, c.bytes);
    MakeTable(c.version, {c.block});
    ASSERT_TRUE(Use("NOTES"));
    const MemoText m = MemoOf(1);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.problem, c.line);
    CloseDatabases();
  }
  // A field that holds no number.
  TableBytes t;
  t.version = 0x83;
  t.fields = {{"NAME", 'C', 4}, {"TEXT", 'M', 10}};
  t.records = {"x   12 34     "};
  Write("NOTES.DBF", BuildDbf(t));
  Write("NOTES.DBT", dbt3);
  ASSERT_TRUE(Use("NOTES"));
  EXPECT_EQ(MemoOf(1).problem, "The memo field holds no block number.");
}

// Memo fields in a table whose version byte names no memo file, and a memo
// file under the other family's extension.
TEST_F(MemoTest, TheMemoFileIsFoundWhateverTheVersionByteSays) {
  std::vector<std::uint32_t> blocks;
  const std::string dbt = kit_test::Dbt3({"plain byte"}, &blocks);
  std::vector<std::uint32_t> fox_blocks;
  const std::string fpt = kit_test::Fpt({{"fox text"}}, 64, &fox_blocks);
  struct Case {
    const char* what;
    std::uint8_t version;
    const char* file;
    std::string bytes;
    std::uint32_t block;
    std::string text;
  };
  const Case cases[] = {
      {"0x03 with a .DBT", 0x03, "NOTES.DBT", dbt, blocks[0], "plain byte"},
      {"0x03 with an .FPT", 0x03, "NOTES.FPT", fpt, fox_blocks[0], "fox text"},
      {"0xFB with a .DBT", 0xFB, "NOTES.DBT", dbt, blocks[0], "plain byte"},
      {"0x83 with an .FPT", 0x83, "NOTES.FPT", fpt, fox_blocks[0], "fox text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(Path("NOTES.DBT").c_str());
    ::unlink(Path("NOTES.FPT").c_str());
    Write(c.file, c.bytes);
    MakeTable(c.version, {c.block});
    ASSERT_TRUE(Use("NOTES"));
    const MemoText m = MemoOf(1);
    EXPECT_TRUE(m.ok) << m.problem;
    EXPECT_EQ(m.text, c.text);
    CloseDatabases();
  }
}

TEST_F(MemoTest, VisualFoxProMemosComeFromTheirBlockNumbers) {
  std::vector<std::uint32_t> blocks;
  const std::string fpt = kit_test::Fpt({{"visual text"}}, 64, &blocks);
  Write("V.FPT", fpt);
  Write("V.DBF", kit_test::VfpTable(0x30, {{"NAME", 'C', 3}, {"NOTE", 'M', 4}},
                                    {"abc" + kit_test::Le32(blocks[0])}));
  ASSERT_TRUE(Use("V"));
  EXPECT_EQ(CurrentMemo(2).text, "visual text");
}

TEST_F(MemoTest, FirstLineStopsAtTheLineEnd) {
  EXPECT_EQ(FirstLine("one\r\ntwo"), "one");
  EXPECT_EQ(FirstLine("soft\x8Dreturn\ntwo"), "soft return");
  EXPECT_EQ(FirstLine(""), "");
}

}  // namespace
}  // namespace table_test
