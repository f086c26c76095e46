// tabidx browse with indexes, as a user meets it in tmux at 80 x 25: finding
// keys, moving in key order, appending and editing key fields, packing with
// one and with three indexes open, the command box, and an index that
// cannot be rebuilt; the .DBF and .IND bytes are checked afterwards against
// what tabidx build writes. Nothing checked depends on the date (the header
// date of a table written is not compared), so the programs run on the real
// clock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/dbf_header.h"
#include "tests/support/run.h"

namespace {

std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v * 256 + static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
  return v;
}
std::uint32_t Get16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b.at(at)) + 256u * static_cast<unsigned char>(b.at(at + 1));
}

// A dBASE III table: NAME C(12) "Name<i>", CITY C(10) "Town<40 - i>" (so
// the reverse order), COUNT N(4) i; the records in `deleted` are marked.
constexpr std::size_t kName = 1, kCity = 13, kCount = 23;

std::string Table(int count, const std::vector<int>& deleted = {}) {
  std::string h = kit_test::DbfHeader(static_cast<std::uint32_t>(count),
                                      {{"NAME", 'C', 12}, {"CITY", 'C', 10}, {"COUNT", 'N', 4}});
  for (int i = 1; i <= count; ++i) {
    const bool gone = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
    char rec[64];
    std::snprintf(rec, sizeof rec, "%c%-12s%-10s%4d", gone ? '*' : ' ', ("Name" + std::to_string(i)).c_str(),
                  ("Town" + std::to_string(40 - i)).c_str(), i);
    h += rec;
  }
  return h + "\x1A";
}

// A table of one C field LONG of `length`, one record per value.
std::string OneFieldTable(int length, const std::vector<std::string>& values) {
  std::string h = kit_test::DbfHeader(static_cast<std::uint32_t>(values.size()), {{"LONG", 'C', length}});
  for (const std::string& v : values) h += " " + (v + std::string(static_cast<std::size_t>(length), ' ')).substr(0, static_cast<std::size_t>(length));
  return h + "\x1A";
}

std::size_t RecordCount(const std::string& dbf) { return Get32(dbf, 4); }
std::string Field(const std::string& dbf, std::size_t rec, std::size_t offset, std::size_t length) {
  return dbf.substr(Get16(dbf, 8) + (rec - 1) * Get16(dbf, 10) + offset, length);
}

// The live keys of an index file in key order, with their record numbers,
// by a walk of its tree from the root (node 1).
std::vector<std::pair<std::string, std::uint32_t>> IndexKeys(const std::string& ind) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  if (ind.size() < 21) return out;
  const std::size_t L = static_cast<unsigned char>(ind[10]), N = L + 21;
  const std::size_t nodes = ind.size() / N;
  // An explicit stack: left first, the node, then right.
  std::vector<std::pair<std::uint32_t, bool>> stack;
  if (nodes > 1) stack.push_back({1, false});
  std::size_t steps = 0;
  while (!stack.empty() && ++steps < 4 * nodes + 10) {
    auto [n, visited] = stack.back();
    stack.pop_back();
    if (n == 0 || n >= nodes) continue;
    const std::size_t at = n * N;
    if (visited) {
      if (Get32(ind, at) != 0) out.push_back({ind.substr(at + 21, L), Get32(ind, at)});
      continue;
    }
    stack.push_back({Get32(ind, at + 8), false});
    stack.push_back({n, true});
    stack.push_back({Get32(ind, at + 12), false});
  }
  return out;
}

// What the index of a key field must hold for a table: every record's key,
// in key order, records with equal keys in record order.
std::vector<std::pair<std::string, std::uint32_t>> ExpectedKeys(const std::string& dbf, std::size_t offset,
                                                                std::size_t length) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (std::size_t r = 1; r <= RecordCount(dbf); ++r) {
    out.push_back({Field(dbf, r, offset, length), static_cast<std::uint32_t>(r)});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Tabidx() { return kit_test::ShellQuote(kit_test::BinPath("tabidx")); }

// F6 with the offered key cleared (^Y), `text` typed and Enter.
void Find(kit_test::TmuxSession& tmux, const std::string& text) {
  tmux.SendKeys("F6 C-y");
  tmux.SendLiteral(text);
  tmux.SendKeys("Enter");
}

int TabidxBuild(const kit_test::ScratchDir& dir, const std::vector<std::string>& args) {
  kit_test::RunOptions o;
  o.cwd = dir.path();
  std::vector<std::string> all = {"build"};
  all.insert(all.end(), args.begin(), args.end());
  const kit_test::RunResult r = kit_test::Run(kit_test::BinPath("tabidx"), all, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  return r.exit_code;
}

// The index tabidx build writes for this table and key field.
std::string FreshIndex(const std::string& dbf, const std::string& field) {
  kit_test::ScratchDir other;
  other.WriteFile("CUST.DBF", dbf);
  if (TabidxBuild(other, {"cust", "fresh", field}) != 0) return "build failed";
  return other.ReadFile("fresh.IND");
}

std::string Line(const std::string& screen, int row) {
  std::size_t from = 0;
  for (int i = 0; i < row && from != std::string::npos; ++i) {
    from = screen.find('\n', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) return {};
  return screen.substr(from, screen.find('\n', from) - from);
}

TEST(TabidxBrowseTest, FindAndMoveInKeyOrder) {
  kit_test::ScratchDir dir;
  dir.WriteFile("CUST.DBF", Table(30));
  ASSERT_EQ(TabidxBuild(dir, {"cust", "byname", "name"}), 0);
  const std::string dbf = dir.ReadFile("CUST.DBF"), ind = dir.ReadFile("byname.IND");
  kit_test::TmuxSession tmux(Tabidx() + " browse cust byname name", dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/30")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("F6=Find"), std::string::npos);
  // Name1, Name10..Name19, Name2, Name20...: record 10 follows record 1.
  tmux.SendKeys("Down");
  ASSERT_TRUE(tmux.WaitFor("Rec:10/30")) << tmux.Capture();
  tmux.SendKeys("End");
  ASSERT_TRUE(tmux.WaitFor("Rec:9/30")) << tmux.Capture();
  EXPECT_EQ(Line(tmux.Capture(), 2).substr(0, 6), "Name9 ");
  tmux.SendKeys("Home");
  ASSERT_TRUE(tmux.WaitFor("Rec:1/30")) << tmux.Capture();
  tmux.SendKeys("PageDown");
  ASSERT_TRUE(tmux.WaitFor("Rec:28/30")) << tmux.Capture();  // the 21st key

  tmux.SendKeys("F6");
  ASSERT_TRUE(tmux.WaitFor("Find: Name28")) << tmux.Capture();
  tmux.SendKeys("C-y");
  tmux.SendLiteral("Name13");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Rec:13/30")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_EQ(Line(screen, 2).substr(0, 7), "Name13 ") << screen;  // on the top row
  EXPECT_EQ(Line(screen, 24), "") << screen;

  tmux.SendKeys("Down");
  Find(tmux, "Nobody");
  ASSERT_TRUE(tmux.WaitFor("Nobody NOT found. Press any key...")) << tmux.Capture();
  tmux.SendKeys("Space");
  ASSERT_TRUE(tmux.WaitFor("Rec:14/30")) << tmux.Capture();
  EXPECT_EQ(Line(tmux.Capture(), 24), "");
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), dbf);
  EXPECT_EQ(dir.ReadFile("byname.IND"), ind);
}

// Find texts at the limits: a key of 80 characters offered as its first 70,
// 70 typed characters (they fill the field, which is left by itself),
// letters from 80h up typed as UTF-8.
TEST(TabidxBrowseTest, FindTextsAtTheLimits) {
  kit_test::ScratchDir dir;
  dir.WriteFile("WIDE.DBF", OneFieldTable(80, {std::string(80, 'B'), std::string(70, 'A') + "0123456789",
                                               "\x94" "ber", "\x84pfel"}));
  ASSERT_EQ(TabidxBuild(dir, {"wide", "bylong", "long"}), 0);
  const std::string dbf = dir.ReadFile("WIDE.DBF"), ind = dir.ReadFile("bylong.IND");
  kit_test::TmuxSession tmux(Tabidx() + " browse wide bylong long", dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:2/4")) << tmux.Capture();  // the A's come first
  tmux.SendKeys("Down");
  ASSERT_TRUE(tmux.WaitFor("Rec:1/4")) << tmux.Capture();
  tmux.SendKeys("F6");
  ASSERT_TRUE(tmux.WaitFor("Find: " + std::string(70, 'B'))) << tmux.Capture();
  EXPECT_EQ(Line(tmux.Capture(), 24), "Find: " + std::string(70, 'B'));
  tmux.SendKeys("C-y");
  tmux.SendLiteral(std::string(70, 'A'));
  ASSERT_TRUE(tmux.WaitFor("Rec:2/4")) << tmux.Capture();
  const struct {
    std::string typed, rec;
  } letters[] = {{"\u00F6", "Rec:3/4"}, {"\u00E4pf", "Rec:4/4"}};
  for (const auto& l : letters) {
    Find(tmux, l.typed);
    ASSERT_TRUE(tmux.WaitFor(l.rec)) << tmux.Capture();
  }
  Find(tmux, "\u00FF\u00E9\u00E9");
  ASSERT_TRUE(tmux.WaitFor("\u00FF\u00E9\u00E9 NOT found. Press any key...")) << tmux.Capture();
  tmux.SendKeys("Space");
  ASSERT_TRUE(tmux.WaitFor("Rec:4/4")) << tmux.Capture();
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("WIDE.DBF"), dbf);
  EXPECT_EQ(dir.ReadFile("bylong.IND"), ind);
}

TEST(TabidxBrowseTest, AppendsAndEditsKeepTheIndexesRight) {
  kit_test::ScratchDir dir;
  dir.WriteFile("CUST.DBF", Table(8));
  ASSERT_EQ(TabidxBuild(dir, {"cust", "byname", "name"}), 0);
  ASSERT_EQ(TabidxBuild(dir, {"cust", "bycity", "city"}), 0);
  kit_test::TmuxSession tmux(Tabidx() + " browse cust byname name -i bycity city", dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/8")) << tmux.Capture();
  // A new record, its NAME typed at once: it takes its place in key order.
  tmux.SendKeys("F3");
  ASSERT_TRUE(tmux.WaitFor("Proceed to append record?")) << tmux.Capture();
  tmux.SendKeys("Y");
  ASSERT_TRUE(tmux.WaitFor("Rec:9/9")) << tmux.Capture();
  tmux.SendLiteral("Aaron");
  tmux.SendKeys("Enter");
  tmux.SendLiteral("Zurich");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Zurich")) << tmux.Capture();
  // Record 3's NAME edited to come last.
  tmux.SendKeys("Home");
  ASSERT_TRUE(tmux.WaitFor("Rec:9/9")) << tmux.Capture();
  tmux.SendKeys("Down Down Down");
  ASSERT_TRUE(tmux.WaitFor("Rec:3/9")) << tmux.Capture();
  tmux.SendKeys("Left Left F2 Home C-y");
  tmux.SendLiteral("Zoe");
  tmux.SendKeys("Enter");
  tmux.SendKeys("End");
  ASSERT_TRUE(tmux.WaitFor("Rec:3/9")) << tmux.Capture();
  EXPECT_EQ(Line(tmux.Capture(), 2).substr(0, 4), "Zoe ") << tmux.Capture();
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);

  const std::string dbf = dir.ReadFile("CUST.DBF");
  ASSERT_EQ(RecordCount(dbf), 9u);
  EXPECT_EQ(Field(dbf, 9, 0, 1 + 12 + 10), " Aaron       Zurich    ");
  EXPECT_EQ(Field(dbf, 3, kName, 12), "Zoe         ");
  const std::string by_name = dir.ReadFile("byname.IND"), by_city = dir.ReadFile("bycity.IND");
  EXPECT_EQ(IndexKeys(by_name), ExpectedKeys(dbf, kName, 12));
  EXPECT_EQ(IndexKeys(by_city), ExpectedKeys(dbf, kCity, 10));
  EXPECT_EQ(Get32(by_name, 13), 9u);  // one key per record
  EXPECT_EQ(Get32(by_city, 13), 9u);
}

// Dates with their four-digit years: shown ten wide, edited with the
// century kept, and the index on the date follows the stored bytes.
TEST(TabidxBrowseTest, DatesKeepTheirCentury) {
  kit_test::ScratchDir dir;
  std::string t = kit_test::DbfHeader(2, {{"NAME", 'C', 4}, {"SINCE", 'D', 8}});
  t += std::string(" ") + "abcd" + "19930406" + " " + "efgh" + "19871231" + "\x1A";
  dir.WriteFile("DAYS.DBF", t);
  ASSERT_EQ(TabidxBuild(dir, {"days", "bydate", "since"}), 0);
  kit_test::TmuxSession tmux(Tabidx() + " browse days bydate since", dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:2/2")) << tmux.Capture();  // 1987 comes first
  const std::string screen = tmux.Capture();
  EXPECT_EQ(Line(screen, 1).substr(0, 16), "NAME-SINCE------") << screen;
  EXPECT_EQ(Line(screen, 2).substr(0, 15), "efgh 12/31/1987") << screen;
  EXPECT_EQ(Line(screen, 3).substr(0, 15), "abcd 04/06/1993") << screen;
  // 1987 becomes 1997: the record moves after the 1993 one.
  tmux.SendKeys("Right F2 Left");
  tmux.SendLiteral("9");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("efgh 12/31/1997")) << tmux.Capture();
  tmux.SendKeys("Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  const std::string dbf = dir.ReadFile("DAYS.DBF");
  EXPECT_EQ(Field(dbf, 2, 5, 8), "19971231");
  EXPECT_EQ(Field(dbf, 1, 5, 8), "19930406");
  EXPECT_EQ(IndexKeys(dir.ReadFile("bydate.IND")), ExpectedKeys(dbf, 5, 8));
}

// After the pack every index is open and right: the screen follows the
// first, each file is byte for byte what tabidx build gives, and an append
// afterwards reaches every one of them.
TEST(TabidxBrowseTest, PackRebuildsOneOrThreeIndexes) {
  struct Index {
    std::string name, field;
    std::size_t offset, length;
  };
  const std::vector<Index> all = {
      {"byname", "name", kName, 12}, {"bycity", "city", kCity, 10}, {"bycount", "count", kCount, 4}};
  for (const std::size_t open : {std::size_t{1}, std::size_t{3}}) {
    kit_test::ScratchDir dir;
    dir.WriteFile("CUST.DBF", Table(12, {1, 4, 5, 11}));
    std::string command = Tabidx() + " browse cust";
    for (std::size_t n = 0; n < open; ++n) {
      ASSERT_EQ(TabidxBuild(dir, {"cust", all[n].name, all[n].field}), 0);
      command += (n == 0 ? " " : " -i ") + all[n].name + " " + all[n].field;
    }
    kit_test::TmuxSession tmux(command, dir.path());
    ASSERT_TRUE(tmux.ok());
    ASSERT_TRUE(tmux.WaitFor("Rec:1/12")) << tmux.Capture();
    tmux.SendKeys("End F4");
    ASSERT_TRUE(tmux.WaitFor("Confirm remove all records marked for deletion? (Pack)")) << tmux.Capture();
    tmux.SendKeys("Y");
    ASSERT_TRUE(tmux.WaitFor("Rec:7/8")) << tmux.Capture();  // Name10, now record 7, on top
    std::string screen = tmux.Capture();
    EXPECT_EQ(Line(screen, 2).substr(0, 7), "Name10 ") << screen;
    EXPECT_EQ(Line(screen, 24), "") << screen;
    // Moving follows the first index: Name12, then Name2.
    tmux.SendKeys("Down Down");
    ASSERT_TRUE(tmux.WaitFor("Rec:1/8")) << tmux.Capture();
    // Each index as tabidx build makes it for the packed table (the files
    // are written through while the program runs).
    const std::string packed = dir.ReadFile("CUST.DBF");
    ASSERT_EQ(RecordCount(packed), 8u) << open;
    EXPECT_EQ(Field(packed, 7, 0, 13), " Name10      ");
    for (std::size_t n = 0; n < open; ++n) {
      EXPECT_EQ(dir.ReadFile(all[n].name + ".IND"), FreshIndex(packed, all[n].field)) << all[n].name;
    }
    // And each is open: an append reaches all of them.
    tmux.SendKeys("F3");
    ASSERT_TRUE(tmux.WaitFor("Proceed to append record?")) << tmux.Capture();
    tmux.SendKeys("Y");
    ASSERT_TRUE(tmux.WaitFor("Rec:9/9")) << tmux.Capture();
    tmux.SendLiteral("Aaron");
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Aaron")) << tmux.Capture();
    tmux.SendKeys("Escape");
    EXPECT_EQ(tmux.WaitExit(), 0);

    const std::string dbf = dir.ReadFile("CUST.DBF");
    ASSERT_EQ(RecordCount(dbf), 9u) << open;
    for (std::size_t n = 0; n < open; ++n) {
      const std::string ind = dir.ReadFile(all[n].name + ".IND");
      EXPECT_EQ(IndexKeys(ind), ExpectedKeys(dbf, all[n].offset, all[n].length)) << all[n].name;
      EXPECT_EQ(Get32(ind, 13), 9u) << all[n].name;
    }
    EXPECT_FALSE(dir.Exists("INDEXNEW.$$$"));
    EXPECT_FALSE(dir.Exists("HASHTABL.$$$"));
  }
}

// The command box: what it shows, NOMODIFY COMMAND taking F2, F3, F4 and ^U
// out of the menu, and commands that are malformed or too long.
TEST(TabidxBrowseTest, TheCommandBox) {
  kit_test::ScratchDir dir;
  dir.WriteFile("CUST.DBF", Table(30));
  ASSERT_EQ(TabidxBuild(dir, {"cust", "byname", "name"}), 0);
  const std::string dbf = dir.ReadFile("CUST.DBF"), ind = dir.ReadFile("byname.IND");
  kit_test::TmuxSession tmux(Tabidx() + " browse cust byname name", dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/30")) << tmux.Capture();
  tmux.SendKeys("PageDown Down");
  ASSERT_TRUE(tmux.WaitFor("Rec:29/30")) << tmux.Capture();
  const std::string before = tmux.Capture();
  const std::string top_record = Line(before, 2).substr(0, 12);
  ASSERT_EQ(top_record, "Name28      ");
  tmux.SendKeys("F7");
  ASSERT_TRUE(tmux.WaitFor(" BROWSE Command ")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_EQ(Line(screen, 8), "\u2554" + Repeat("\u2550", 31) + " BROWSE Command " + Repeat("\u2550", 31) + "\u2557")
      << screen;
  EXPECT_EQ(Line(screen, 9), "COMMAND") << screen;
  EXPECT_EQ(Line(screen, 13), "\u255A" + Repeat("\u2550", 78) + "\u255D") << screen;
  for (const int row : {0, 1, 2, 7, 14, 22, 23}) EXPECT_EQ(Line(screen, row), Line(before, row)) << row;

  // Malformed and 255 characters long: taken as it is; the full field is
  // left by itself.
  std::string typed = "NOMENU COMMAND LOCK 99 FIELDS [NOPE -\" ";
  typed += std::string(255 - typed.size(), 'x');
  tmux.SendKeys("C-y");
  tmux.SendLiteral(typed);
  // The grid set up again: the record on the top row is the current one.
  ASSERT_TRUE(tmux.WaitFor("Rec:28/30")) << tmux.Capture();
  screen = tmux.Capture();
  EXPECT_EQ(Line(screen, 0).substr(0, 4), "NAME") << screen;  // no menu: the header on top
  EXPECT_EQ(Line(screen, 1).substr(0, 12), top_record) << screen;
  tmux.SendKeys("F7");
  ASSERT_TRUE(tmux.WaitFor(" BROWSE Command ")) << tmux.Capture();
  screen = tmux.Capture();
  EXPECT_EQ(Line(screen, 9) + Line(screen, 10) + Line(screen, 11) + Line(screen, 12), typed)
      << screen;

  tmux.SendKeys("C-y");
  tmux.SendLiteral("NOMODIFY COMMAND");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Esc=Quit  F5=GoTo  F6=Find  F7=Command\n")) << tmux.Capture();
  EXPECT_EQ(Line(tmux.Capture(), 2).substr(0, 12), top_record);
  tmux.SendKeys("F2");
  ASSERT_TRUE(tmux.WaitFor("Editing Records not permitted. Press any key...")) << tmux.Capture();
  tmux.SendKeys("Space C-u");
  ASSERT_TRUE(tmux.WaitFor("Deleting Records not permitted. Press any key...")) << tmux.Capture();
  tmux.SendKeys("Space F7 C-y Enter");
  // An empty command: no COMMAND any more, so F7 is refused.
  ASSERT_TRUE(tmux.WaitFor("F4=Pack  F5=GoTo  F6=Find\n")) << tmux.Capture();
  tmux.SendKeys("F7");
  ASSERT_TRUE(tmux.WaitFor("Altering BROWSE Command not permitted. Press any key...")) << tmux.Capture();
  tmux.SendKeys("Space Escape");
  EXPECT_EQ(tmux.WaitExit(), 0);
  EXPECT_EQ(dir.ReadFile("CUST.DBF"), dbf);
  EXPECT_EQ(dir.ReadFile("byname.IND"), ind);
}

// A directory that refuses writes to this program: the root user keeps that
// power through capabilities, so it runs without them.
std::string WithoutOverrides() {
  return geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner " : "";
}

TEST(TabidxBrowseTest, AnIndexThatCannotBeRebuilt) {
  kit_test::ScratchDir dir;
  dir.WriteFile("CUST.DBF", Table(8, {3, 6}));
  ASSERT_EQ(mkdir((dir / "RO").c_str(), 0755), 0);
  ASSERT_EQ(TabidxBuild(dir, {"cust", "byname", "name"}), 0);
  ASSERT_EQ(TabidxBuild(dir, {"cust", "RO/bycount", "count"}), 0);
  ASSERT_EQ(TabidxBuild(dir, {"cust", "bycity", "city"}), 0);
  const std::string stale = dir.ReadFile("RO/bycount.IND");
  ASSERT_EQ(chmod((dir / "RO").c_str(), 0555), 0);
  {
    kit_test::TmuxSession probe(
        WithoutOverrides() + "sh -c 'if touch RO/probe 2>/dev/null; then exit 10; else exit 11; fi'", dir.path());
    ASSERT_TRUE(probe.ok());
    if (probe.WaitExit() != 11) {
      chmod((dir / "RO").c_str(), 0755);
      GTEST_SKIP() << "a read-only directory cannot be arranged here";
    }
  }
  kit_test::TmuxSession tmux(
      WithoutOverrides() + Tabidx() + " browse cust byname name -i RO/bycount count -i bycity city",
      dir.path());
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("Rec:1/8")) << tmux.Capture();
  tmux.SendKeys("F4");
  ASSERT_TRUE(tmux.WaitFor("Confirm remove all records marked for deletion? (Pack)")) << tmux.Capture();
  tmux.SendKeys("Y");
  EXPECT_EQ(tmux.WaitExit(), 5);
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Error #   5 (File access denied)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("(RO/bycount.IND)"), std::string::npos) << screen;
  chmod((dir / "RO").c_str(), 0755);

  const std::string dbf = dir.ReadFile("CUST.DBF");
  ASSERT_EQ(RecordCount(dbf), 6u);
  EXPECT_EQ(Field(dbf, 3, 0, 13), " Name4       ");
  EXPECT_EQ(dir.ReadFile("byname.IND"), FreshIndex(dbf, "name"));
  EXPECT_EQ(dir.ReadFile("bycity.IND"), FreshIndex(dbf, "city"));
  EXPECT_EQ(dir.ReadFile("RO/bycount.IND"), stale);
  EXPECT_FALSE(dir.Exists("INDEXNEW.$$$"));
  EXPECT_FALSE(dir.Exists("HASHTABL.$$$"));
}

}  // namespace
