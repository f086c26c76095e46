// Tables written by other programs open and read correctly, and tables the
// engine writes read correctly in another reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/table/table_fixture.h"
#include "toolkit/table/table.h"

namespace table_test {
namespace {

using namespace toolkit::table;
using toolkit::shared;

// Exchanges tables with other programs in both directions. Python's dbf module and shapelib write
// files that the engine opens, and shapelib and dbfread read files that the engine has created,
// extended or packed. The outside programs run in the fixture's directory, so both sides refer to
// a table by its bare file name. The engine closes a table before another process reads it, and a
// test is skipped when its tools are not installed.
class PeerTest : public TableTest {
 protected:
  kit_test::RunResult Run(const std::string& program, const std::vector<std::string>& args) {
    kit_test::RunOptions o;
    o.cwd = dir_.path();
    // The qualifier is needed, as a plain Run would find this member function instead.
    return kit_test::Run(program, args, o);
  }
};

TEST_F(PeerTest, TableWrittenByPythonDbf) {
  if (!PythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
  const auto r = Run(SystemPython(), {"-c", R"(
import dbf, datetime
t = dbf.Table('peer.dbf', 'NAME C(10); QTY N(5,0); PRICE N(8,2); WHEN D; OK L; NOTE M',
              dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('abc', 12, 3.5, datetime.date(1999, 12, 31), True, 'hello'))
t.append(('xyz', -4, 0.25, None, False, ''))
t.append(('third', 99999, -12.75, datetime.date(2024, 2, 29), True, 'memo'))
dbf.delete(t[1])
t.close()
)"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The file on disk is peer.dbf, so this also shows that a name in upper case finds a file in
  // lower case.
  ASSERT_TRUE(Use("PEER")) << shared.ErrorText;
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(FieldNo("note"), 6);
  EXPECT_EQ(Text(1), "abc       ");
  EXPECT_EQ(Long(2), 12);
  EXPECT_EQ(Real(3), 3.5);
  EXPECT_EQ(Text(4), "12/31/99");
  EXPECT_TRUE(Bool(5));
  EXPECT_EQ(Text(6), "---MEMO---");
  EXPECT_FALSE(Deleted());
  SKIP(1);
  EXPECT_TRUE(Deleted());
  EXPECT_EQ(Long(2), -4);
  EXPECT_EQ(Real(3), 0.25);
  // The date written as None is blank in the file and comes back as an empty date mask, not as an
  // error.
  EXPECT_EQ(Text(4), "  /  /  ");
  EXPECT_FALSE(Bool(5));
  SKIP(1);
  EXPECT_EQ(Long(2), 99999);
  EXPECT_EQ(Real(3), -12.75);
  shared.CenturyOn = true;
  // Fields are converted when a record is loaded, so switching the century on changes the date
  // text only after the current record is loaded again.
  LoadRecord();
  EXPECT_EQ(Text(4), "02/29/2024");
}

TEST_F(PeerTest, TableWrittenByShapelib) {
  if (!ToolExists("dbfcreate") || !ToolExists("dbfadd")) {
    GTEST_SKIP() << "shapelib's dbfcreate/dbfadd are not installed (apt-get install shapelib)";
  }
  ASSERT_EQ(Run("/usr/bin/dbfcreate", {"shp.dbf", "-s", "NAME", "10", "-n", "QTY", "5", "0", "-n",
                                      "PRICE", "8", "2"}).exit_code, 0);
  ASSERT_EQ(Run("/usr/bin/dbfadd", {"shp.dbf", "abc", "12", "3.5"}).exit_code, 0);
  ASSERT_EQ(Run("/usr/bin/dbfadd", {"shp.dbf", "de f", "-7", "100.25"}).exit_code, 0);
  ASSERT_TRUE(Use("shp")) << shared.ErrorText;
  EXPECT_EQ(RecCount(), 2);
  EXPECT_EQ(Field(3), "PRICE");
  EXPECT_EQ(Text(1), "abc       ");
  EXPECT_EQ(Long(2), 12);
  EXPECT_EQ(Real(3), 3.5);
  GoBottom();
  EXPECT_EQ(Text(1), "de f      ");
  EXPECT_EQ(Long(2), -7);
  EXPECT_EQ(Real(3), 100.25);
  // And shapelib reads what the engine appends.
  ClearRecord();
  SetText(1, "engine");
  SetLong(2, 321);
  SetReal(3, 9.5);
  AddRecord();
  ASSERT_TRUE(engine.DbOk);
  CloseDatabases();
  const auto dump = Run("/usr/bin/dbfdump", {"shp.dbf"});
  ASSERT_EQ(dump.exit_code, 0);
  EXPECT_NE(dump.out.find("engine"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("321"), std::string::npos) << dump.out;
  // PRICE has 2 decimals, so 9.5 is stored as 9.50.
  EXPECT_NE(dump.out.find("9.50"), std::string::npos) << dump.out;
}

TEST_F(PeerTest, EngineTablesReadByDbfread) {
  if (!PythonHas("dbfread")) {
    GTEST_SKIP() << "python3-dbfread is not installed (apt-get install python3-dbfread)";
  }
  std::vector<FieldDesc> defs = {{"NAME", 'C', 12, 0, 0}, {"QTY", 'N', 6, 0, 0},
                                 {"PRICE", 'N', 9, 3, 0}, {"WHEN", 'D', 8, 0, 0},
                                 {"OK", 'L', 1, 0, 0}, {"NOTE", 'M', 10, 0, 0}};
  TableFile t;
  CREATEDBF(t, "OUT.DBF", defs);
  ASSERT_TRUE(engine.DbOk);
  // Must be on before the dates are set below, which have four-digit years.
  shared.CenturyOn = true;
  ASSERT_TRUE(Use("OUT"));
  const char* names[] = {"first", "second", "third", "fourth"};
  for (int i = 0; i < 4; ++i) {
    ClearRecord();
    SetText(1, names[i]);
    SetLong(2, (i + 1) * -111);
    SetReal(3, 1.25 * (i + 1));
    // The second record gets an empty date, which dbfread shows as None.
    SetText(4, i == 1 ? "" : "07/0" + std::to_string(i + 1) + "/2003");
    SetBool(5, i % 2 == 0);
    AddRecord();
    ASSERT_TRUE(engine.DbOk);
  }
  GO(3);
  DeleteRecord();
  // Going to record 1 loads it, so REPLACE writes the new name along with the old -111, 1.25 and
  // date.
  GO(1);
  SetText(1, "replaced");
  REPLACE();
  PACK();
  ASSERT_TRUE(engine.DbOk) << shared.ErrorText;
  CloseDatabases();
  const auto r = Run(SystemPython(), {"-c", R"(
import dbfread
t = dbfread.DBF('OUT.DBF', load=True, ignore_missing_memofile=True)
print(hex(t.header.dbversion), len(t.records), t.header.numrecords)
for r in t.records:
    print('|'.join(repr(v) for v in r.values()))
)"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // dbfread leaves deleted records out of its list, but the header count includes them. Both being
  // 3 shows that PACK really removed the third record instead of leaving it marked, and that the
  // version byte 0x83 survived.
  EXPECT_EQ(r.out,
            "0x83 3 3\n"
            "'replaced'|-111|1.25|datetime.date(2003, 7, 1)|True|None\n"
            "'second'|-222|2.5|None|False|None\n"
            "'fourth'|-444|5.0|datetime.date(2003, 7, 4)|False|None\n");
}

// A table another program wrote with a code-page mark (byte 29: 0x57, the
// Windows ANSI page) and lower-case field names reads the same in another
// reader after a PACK: the mark and the names' case are kept.
TEST_F(PeerTest, PackedTableKeepsItsCodePageForDbfread) {
  if (!PythonHas("dbfread")) {
    GTEST_SKIP() << "python3-dbfread is not installed (apt-get install python3-dbfread)";
  }
  TableBytes t;
  t.fields = {{"name", 'C', 16}, {"iso_a3", 'C', 3}};
  t.records = {"C\xF4te d'Ivoire   CIV", "Gone            XXX", "R\xE9union         REU"};
  t.deleted = {false, true, false};
  std::string b = BuildDbf(t);
  // Set on the finished image, so it is there before the engine first opens the table; PACK then
  // has to carry it over.
  b[29] = 0x57;
  Write("LAND.DBF", b);
  ASSERT_TRUE(Use("land"));
  ASSERT_EQ(PACK(), PackOutcome::kCompleted) << shared.ErrorText;
  CloseDatabases();
  const auto r = Run(SystemPython(), {"-c", R"(
import dbfread
t = dbfread.DBF('LAND.DBF', load=True)
print(t.encoding, t.field_names, len(t.records))
for r in t.records:
    print(r['name'] + '|' + r['iso_a3'])
)"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Byte 0xF4 turns into the right letter only if dbfread still finds the mark and picks cp1252.
  // The count of 2 shows that the deleted middle record is gone.
  EXPECT_EQ(r.out,
            "cp1252 ['name', 'iso_a3'] 2\n"
            "C\u00f4te d'Ivoire|CIV\n"
            "R\u00e9union|REU\n");
}

}  // namespace
}  // namespace table_test
