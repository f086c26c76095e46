// build/bin/tabidx as a user runs it, in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/run.h"
#include "tests/table/table_fixture.h"

namespace index_test {
namespace {


std::string Table() {
  table_test::TableBytes t;
  t.fields = {{"NAME", 'C', 6}, {"CITY", 'C', 4}, {"N", 'N', 3}};
  t.records = {"DORA  OSLO  1", "ABEL  ROME  2", "ABEL  BERN  3", "CARL  OSLO  4"};
  return table_test::BuildDbf(t);
}

TEST(TabidxTest, BuildWritesTheIndexOfTheNamedFields) {
  kit_test::ScratchDir dir;
  dir.WriteFile("PEOPLE.DBF", Table());
  kit_test::RunOptions o;
  o.cwd = dir.path();
  auto r = kit_test::Run(kit_test::BinPath("tabidx"), {"build", "people", "byname", "name", "city"}, o);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string f = dir.ReadFile("byname.IND");
  const std::size_t n = 10 + 21;
  ASSERT_EQ(f.size(), 5 * n);
  EXPECT_EQ(f.substr(0, 2), "1T");
  EXPECT_EQ(f[10], 10);
  EXPECT_EQ(table_test::Get32(f, 2), 3u);   // ABEL BERN
  EXPECT_EQ(table_test::Get32(f, 6), 1u);   // DORA OSLO
  EXPECT_EQ(f.substr(n + 21, 10), "DORA  OSLO");  // record 1 is the root
  EXPECT_EQ(dir.ReadFile("PEOPLE.DBF"), Table());

  // The same again gives the same bytes.
  r = kit_test::Run(kit_test::BinPath("tabidx"), {"build", "PEOPLE.DBF", "BYNAME.IND", "NAME", "CITY"}, o);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("byname.IND"), f);  // found whatever its case, and replaced
  EXPECT_FALSE(dir.Exists("BYNAME.IND"));
}

// A table of another program, with lower-case field names, indexed by
// names in either case; the index built over a link with mode 600 stays a
// link, its target rebuilt where it lives with its mode.
TEST(TabidxTest, LowerCaseFieldNamesAndAnIndexBehindALink) {
  kit_test::ScratchDir dir;
  table_test::TableBytes t;
  t.fields = {{"featurecla", 'C', 4}, {"name", 'C', 3}};
  t.records = {"seaxyz", "landabc"};
  dir.WriteFile("LAND.DBF", table_test::BuildDbf(t));
  ASSERT_EQ(::mkdir((dir / "idx").c_str(), 0755), 0);
  dir.WriteFile("idx/K1.IND", "old bytes");
  ASSERT_EQ(::chmod((dir / "idx/K1.IND").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("idx/K1.IND", (dir / "K1.IND").c_str()), 0);
  kit_test::RunOptions o;
  o.cwd = dir.path();
  for (const char* field : {"featurecla", "FEATURECLA", "Name"}) {
    SCOPED_TRACE(field);
    const auto r = kit_test::Run(kit_test::BinPath("tabidx"), {"build", "land.dbf", "K1", field}, o);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string f = dir.ReadFile("idx/K1.IND");
    ASSERT_GT(f.size(), 10u);
    EXPECT_EQ(f.substr(0, 2), "1T");
    EXPECT_EQ(table_test::Get32(f, 2), 2u);  // "land" / "abc" is record 2, first in order
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "K1.IND").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dir / "K1.IND").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(dir.Exists("idx/INDEXNEW.$$$"));
    EXPECT_FALSE(dir.Exists("INDEXNEW.$$$"));
  }
}

TEST(TabidxTest, FailuresAndHelp) {
  kit_test::ScratchDir dir;
  dir.WriteFile("PEOPLE.DBF", Table());
  kit_test::RunOptions o;
  o.cwd = dir.path();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;  // in standard output or error
  };
  const std::vector<Case> cases = {
      {{}, 0, "tabidx build TABLE INDEX FIELD..."},
      {{}, 0, "tabidx browse [-r] TABLE [INDEX FIELD... [-i INDEX FIELD...]...] [-c COMMAND]"},
      {{"build", "people"}, 1, "usage: tabidx build TABLE INDEX FIELD..."},
      {{"build", "people", "x", "AGE"}, 1, "has no field AGE"},
      {{"build", "nobody", "x", "NAME"}, 2, "Error #   2"},
      {{"build", "people", "people.dbf", "NAME"}, 220, "Index file name is the table"},
      {{"frobnicate"}, 1, "unknown command"},
      {{"browse", "people", "byname"}, 1, "usage: tabidx browse"},             // an index without a key field
      {{"browse", "people", "-i", "x", "NAME"}, 1, "usage: tabidx browse"},  // -i before the first index
      {{"browse", "people", "a", "NAME", "-i", "b"}, 1, "usage: tabidx browse"},
      {{"browse", "people", "a", "NAME", "-i", "b", "N", "-i", "c", "N", "-i", "d", "N", "-i", "e", "N", "-i",
        "f", "N", "-i", "g", "N", "-i", "h", "N"},
       1, "usage: tabidx browse"},  // eight orders
      {{"browse", "people", "a", "NAME", "-i", "b", "AGE"}, 1, "has no field AGE"},
  };
  for (const Case& c : cases) {
    const auto r = kit_test::Run(kit_test::BinPath("tabidx"), c.args, o);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.says;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
  EXPECT_FALSE(dir.Exists("X.IND"));
  EXPECT_EQ(dir.ReadFile("PEOPLE.DBF"), Table());
}

}  // namespace
}  // namespace index_test
