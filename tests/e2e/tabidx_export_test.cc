// tabidx export as users run it: the CSV of tables made here, read back by
// an independent reader (python3-dbfread and Python's csv module) and
// compared value by value; the options; what a missing memo file and an
// output onto the table itself give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"
#include "tests/support/xbase_files.h"

namespace {

// Builds small DBF tables byte by byte in a scratch directory, runs tabidx export on them there,
// and checks exit code, messages and CSV. The fixture writes the files and keeps a copy of their
// bytes, so that tests can also show that the export left its sources alone. The expected CSV is
// either spelled out in the test, worked out by a simple reference loop, or judged by a Python
// script that reads the same table with dbfread. Tests that need dbfread skip themselves when it
// can't be imported.
std::string Python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// NAME C(8), QTY N(7,2), RATE F(6,1), WHEN D, OK L, NOTE M; version 0x83.
// Record 3 is marked deleted.
std::string MemoTable(const std::vector<std::uint32_t>& blocks) {
  // The literals below must fill these widths exactly, after one byte for the deletion mark: a
  // byte too few or too many shifts every later field. blocks needs at least three entries, the
  // memo block numbers for records 1, 2 and 4; records 3 and 5 refer to block 0, which means no
  // memo.
  std::string t = kit_test::DbfHeader(5, {{"NAME", 'C', 8},
                                          {"QTY", 'N', 7, 2},
                                          {"RATE", 'F', 6, 1},
                                          {"WHEN", 'D', 8},
                                          {"OK", 'L', 1},
                                          {"NOTE", 'M', 10}});
  t[0] = static_cast<char>(0x83);
  t += " " + std::string("a,\"b\"   ") + "  12.50" + "   2.5" + "20260131" + "T" + kit_test::MemoRef(blocks[0]);
  // Code page 437 text, a blank date and an undecided logical: the last two must come out as empty
  // CSV fields, not as a zero date or F.
  t += " " + std::string("caf\x82 \x8E  ") + "  -3.00" + "  -0.1" + "        " + "?" + kit_test::MemoRef(blocks[1]);
  t += "*" + std::string("gone    ") + "   1.00" + "   1.0" + "19991231" + "F" + kit_test::MemoRef(0);
  // Leading spaces belong to the value and stay, blank numbers export as empty rather than 0, and
  // the lower-case y counts as true.
  t += " " + std::string("  lead  ") + "       " + "      " + "20000229" + "y" + kit_test::MemoRef(blocks[2]);
  t += " " + std::string("line\r\nx ") + "   0.00" + "   0.0" + "18991231" + "n" + kit_test::MemoRef(0);
  t += "\x1A";
  return t;
}

// Compares the CSV with dbfread's reading of the table, field by field, as
// text: C the value, N and F numerically, D as ISO dates, L as T/F, M the
// memo's text; every line ends in CR LF; deleted records are left out.
constexpr char kCompare[] = R"(
import csv, datetime, decimal, sys, dbfread
table, out = sys.argv[1], sys.argv[2]
raw = open(out, 'rb').read()
lines = raw.split(b'\r\n')
assert lines[-1] == b'', 'the last line ends in CR LF'
t = dbfread.DBF(table, encoding='cp437', char_decode_errors='strict')
rows = list(csv.reader(open(out, newline='', encoding='utf-8')))
assert rows[0] == t.field_names, (rows[0], t.field_names)
records = list(t)
assert len(rows) - 1 == len(records), (len(rows), len(records))
types = {f.name: f.type for f in t.fields}
for row, rec in zip(rows[1:], records):
    for name, text in zip(rows[0], row):
        v = rec[name]
        kind = types[name]
        if v is None:
            ok = text == ''
        elif kind in 'NFBI':
            ok = float(text) == float(v)
        elif kind == 'Y':
            ok = decimal.Decimal(text) == v
        elif kind == 'D':
            ok = text == v.isoformat()
        elif kind == 'T':
            ok = text == v.strftime('%Y-%m-%d %H:%M:%S')
        elif kind == 'L':
            ok = text == ('T' if v else 'F')
        else:
            ok = text == v.rstrip(' ')
        if not ok:
            print('differs', name, repr(text), repr(v))
            sys.exit(1)
print(len(records))
)";

class ExportTest : public ::testing::Test {
 protected:
  // Runs in the scratch directory, so tables and output files can be given by bare name. Without
  // -o the CSV arrives in the result's out.
  kit_test::RunResult Export(const std::vector<std::string>& args) {
    kit_test::RunOptions o;
    o.cwd = dir_.path();
    std::vector<std::string> all = {"export"};
    all.insert(all.end(), args.begin(), args.end());
    return kit_test::Run(kit_test::BinPath("tabidx"), all, o);
  }
  void WriteMemoTable() {
    std::vector<std::uint32_t> blocks;
    // Dbt3 has to run before MemoTable, because it fills in the block numbers that the records
    // then refer to.
    memo_ = kit_test::Dbt3({"first memo", "two\r\nlines, \"quoted\"", "\x8E\x94\x81 \xC9\xCD\xBB"}, &blocks);
    dir_.WriteFile("NOTES.DBT", memo_);
    table_ = MemoTable(blocks);
    dir_.WriteFile("NOTES.DBF", table_);
  }
  // Asks the same interpreter that Compare uses, so a successful import here holds for the
  // comparison too.
  bool HaveDbfread() {
    kit_test::RunOptions o;
    o.cwd = dir_.path();
    return kit_test::Run(Python(), {"-c", "import dbfread"}, o).exit_code == 0;
  }
  // The two names become sys.argv[1] and [2] of the script. It exits 0 and prints the record count
  // if all values agree; a difference or a failed assert gives a non-zero exit with the details in
  // out or err.
  kit_test::RunResult Compare(const std::string& table, const std::string& csv) {
    kit_test::RunOptions o;
    o.cwd = dir_.path();
    return kit_test::Run(Python(), {"-c", kCompare, table, csv}, o);
  }
  kit_test::ScratchDir dir_;
  std::string table_, memo_;
};

TEST_F(ExportTest, DbaseTableMatchesAnIndependentReader) {
  if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread is not installed (apt-get install python3-dbfread)";
  WriteMemoTable();
  // -d is needed because dbfread's iteration leaves out deleted records; without it the CSV would
  // have one row too many.
  const auto r = Export({"notes", "-d", "-o", "out.csv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto c = Compare("NOTES.DBF", "out.csv");
  EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
  // Five records less the deleted one. Pinning the count keeps two equally empty readings from
  // passing.
  EXPECT_EQ(c.out, "4\n");
  EXPECT_EQ(dir_.ReadFile("NOTES.DBF"), table_);
  EXPECT_EQ(dir_.ReadFile("NOTES.DBT"), memo_);
}

TEST_F(ExportTest, TheBytesOfEachKindOfValue) {
  WriteMemoTable();
  const auto r = Export({"NOTES.DBF"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Without -d the deleted record is exported like the others. Numbers keep their decimals as
  // stored (12.50, not 12.5), trailing spaces go, and quotes inside a value are doubled.
  EXPECT_EQ(r.out,
            "NAME,QTY,RATE,WHEN,OK,NOTE\r\n"
            "\"a,\"\"b\"\"\",12.50,2.5,2026-01-31,T,first memo\r\n"
            "caf\xC3\xA9 \xC3\x84,-3.00,-0.1,,,\"two\r\nlines, \"\"quoted\"\"\"\r\n"
            "gone,1.00,1.0,1999-12-31,F,\r\n"
            "  lead,,,2000-02-29,T,\xC3\x84\xC3\xB6\xC3\xBC \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n"
            "\"line\r\nx\",0.00,0.0,1899-12-31,F,\r\n");
}

// Numbers padded with NUL bytes or written left-aligned are exported as the
// number, never with the padding.
TEST_F(ExportTest, PaddedNumbersWithoutTheirPadding) {
  std::string t = kit_test::DbfHeader(2, {{"N", 'N', 9}, {"R", 'N', 8, 2}});
  // The explicit length 9 matters: built from the bare literal, the string would end at the first
  // NUL and the record would be short.
  t += " " + std::string("12\0\0\0\0\0\0\0", 9) + "12.50   ";
  // A field of nothing but NULs is an empty value, not 0. The second mixes NULs and a space before
  // the number with a NUL after it.
  t += " " + std::string(9, '\0') + std::string("\0\0 -3.5\0", 8);
  t += "\x1A";
  dir_.WriteFile("PAD.DBF", t);
  const auto r = Export({"pad"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "N,R\r\n12,12.50\r\n,-3.5\r\n");
}

// Every byte that needs quotes or conversion, and its neighbours that do
// not, at every place of a 16-byte field: the CSV is what a plain
// byte-by-byte reference gives.
TEST_F(ExportTest, QuotesAndConversionAtEveryPlace) {
  // The neighbours are those in byte value: 0x21 and 0x23 around the quote, 0x2B and 0x2D around
  // the comma, 0x0B, 0x0C and 0x0E around LF and CR, 0x7F below the first converted byte. 19 bytes
  // at 16 places make 304 records.
  const std::string bytes = std::string(",\"\r\n\x80\xFF\x81+-!#\x7F\x0C\x0E\x0B\x21\x23\x2B\x2D", 19);
  std::vector<std::string> records;
  std::string expected = "T\r\n";
  for (const char b : bytes) {
    for (int at = 0; at < 16; ++at) {
      // The filler is a letter, so no trailing spaces are trimmed and the tested byte alone
      // decides the result.
      std::string field(16, 'a');
      field[static_cast<std::size_t>(at)] = b;
      records.push_back(" " + field);
      // Whether to quote is known only after the whole field is seen, so the text is gathered
      // first and wrapped afterwards. A quote at place 0 gives three quotes, fifteen a's and a
      // closing quote.
      bool quote = false;
      std::string text;
      for (const char c : field) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
        if (c == '"') text += '"';
        if (u == 0x80) text += "\xC3\x87";       // \u00C7
        else if (u == 0x81) text += "\xC3\xBC";  // \u00FC
        else if (u == 0xFF) text += "\xC2\xA0";  // no-break space
        else text += c;
      }
      expected += (quote ? "\"" + text + "\"" : text) + "\r\n";
    }
  }
  // The header carries the record count, so it is made once the loop has gathered all the records.
  std::string table = kit_test::DbfHeader(static_cast<std::uint32_t>(records.size()), {{"T", 'C', 16}});
  for (const std::string& r : records) table += r;
  dir_.WriteFile("Q.DBF", table + "\x1A");
  const auto r = Export({"q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST_F(ExportTest, OptionsPickFieldsAndRecords) {
  WriteMemoTable();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
  };
  // Fields come in the order asked for, may repeat, match in any case and are headed by the
  // table's own spelling. Errors leave stdout empty, and an output name that differs from the
  // table's file just in case is still refused.
  const Case cases[] = {
      {{"notes", "-f", "ok,Name", "-d"}, 0, "OK,NAME\r\nT,\"a,\"\"b\"\"\"\r\n,caf\xC3\xA9 \xC3\x84\r\nT,  lead\r\nF,\"line\r\nx\"\r\n", ""},
      {{"notes", "-f", "when,when"}, 0, "WHEN,WHEN\r\n2026-01-31,2026-01-31\r\n,\r\n1999-12-31,1999-12-31\r\n2000-02-29,2000-02-29\r\n1899-12-31,1899-12-31\r\n", ""},
      {{"notes", "-f", "qty,nope"}, 1, "", "tabidx: NOTES.DBF has no field nope\n"},
      {{"notes", "-f", ""}, 1, "", "tabidx: NOTES.DBF has no field \n"},
      {{}, 1, "", "usage: tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]\n"},
      {{"notes", "-x"}, 1, "", "usage: tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]\n"},
      {{"notes", "other"}, 1, "", "usage: tabidx export TABLE [-o FILE] [-f FIELD,...] [-d]\n"},
      {{"notes", "-o", "notes.dbf"}, 1, "", "tabidx: notes.dbf is the table's own file; nothing written\n"},
      {{"notes", "-o", "NOTES.DBT"}, 1, "", "tabidx: NOTES.DBT is the table's own file; nothing written\n"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.args) what += a + " ";
    const auto r = Export(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
  // The refused -o cases named these very files, so their bytes must be unchanged after the loop.
  EXPECT_EQ(dir_.ReadFile("NOTES.DBF"), table_);
  EXPECT_EQ(dir_.ReadFile("NOTES.DBT"), memo_);
}

TEST_F(ExportTest, AMissingOrDamagedMemoFileLeavesItsMemosEmpty) {
  WriteMemoTable();
  ::unlink((dir_ / "NOTES.DBT").c_str());
  auto r = Export({"notes", "-f", "name,note"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A missing memo file is a warning given once for the table, not per record, and the export
  // still succeeds.
  EXPECT_EQ(r.err, "tabidx: NOTES.DBT is missing; its memos are left empty\n");
  EXPECT_EQ(r.out, "NAME,NOTE\r\n\"a,\"\"b\"\"\",\r\ncaf\xC3\xA9 \xC3\x84,\r\ngone,\r\n  lead,\r\n\"line\r\nx\",\r\n");
  // A memo file cut after its first memo: the memos beyond are named.
  dir_.WriteFile("NOTES.DBT", memo_.substr(0, 1024));
  // dBASE III memo blocks are 512 bytes, so the 1024 bytes kept are the header block 0 and block 1
  // with the first memo. Records 2 and 4 point to blocks 2 and 3, past the end, and are named;
  // records 3 and 5 have no memo and give no message.
  r = Export({"notes", "-f", "note"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "NOTE\r\nfirst memo\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(r.err,
            "tabidx: record 2, field NOTE: The memo points to block 2, beyond the end of NOTES.DBT.\n"
            "tabidx: record 4, field NOTE: The memo points to block 3, beyond the end of NOTES.DBT.\n");
}

TEST_F(ExportTest, VisualFoxProTableMatchesAnIndependentReader) {
  if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread is not installed (apt-get install python3-dbfread)";
  using kit_test::Le32;
  using kit_test::Le64;
  using kit_test::LeDouble;
  std::vector<std::uint32_t> blocks;
  dir_.WriteFile("VFP.FPT", kit_test::Fpt({{"visual, memo"}}, 64, &blocks));
  // Binary fields, low byte first. Currency is scaled by 10000: 1234567 is 123.4567 and -25000 is
  // -2.5. A date-time is a Julian day number and milliseconds since midnight: 2451545 and 45296000
  // are 2000-01-01 12:34:56. Negative values are cast to unsigned to store their two's complement
  // bits.
  const std::string table = kit_test::VfpTable(
      0x30,
      {{"NAME", 'C', 5}, {"COUNT", 'I', 4}, {"RATE", 'B', 8, 2}, {"PRICE", 'Y', 8}, {"STAMP", 'T', 8},
       {"BORN", 'D', 8}, {"OK", 'L', 1}, {"NOTE", 'M', 4}},
      {"alpha" + Le32(static_cast<std::uint32_t>(-42)) + LeDouble(3.25) + Le64(1234567) + Le32(2451545) +
           Le32(45296000) + "19990102" + "T" + Le32(blocks[0]),
       "beta " + Le32(7) + LeDouble(-0.5) + Le64(static_cast<std::uint64_t>(-25000)) + Le32(2460000) +
           Le32(0) + "20240101" + "F" + Le32(0)});
  dir_.WriteFile("VFP.DBF", table);
  const auto r = Export({"vfp", "-o", "v.csv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto c = Compare("VFP.DBF", "v.csv");
  EXPECT_EQ(c.exit_code, 0) << c.out << c.err << dir_.ReadFile("v.csv");
  EXPECT_EQ(c.out, "2\n");
  EXPECT_EQ(dir_.ReadFile("VFP.DBF"), table);
}

}  // namespace
