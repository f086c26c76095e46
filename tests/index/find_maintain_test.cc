// FIND, movement in key order, and keys following appends and REPLACE.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/index/index_fixture.h"
#include "platform/file_faults.h"
#include "tests/support/table_faults.h"
#include "toolkit/table/table.h"

namespace index_test {
namespace {

using namespace toolkit::table;
using table_test::Get32;
using toolkit::index::CloseAllIndexes;
using toolkit::index::FIND;
using toolkit::index::flags;
using toolkit::index::SetIndex;

constexpr std::size_t kN = 3 + 21;

std::int32_t NodeField(const std::string& file, std::size_t node, std::size_t offset) {
  return static_cast<std::int32_t>(Get32(file, node * kN + offset));
}

class FindTest : public IndexTest {
 protected:
  // An index built on the empty table, then the keys appended in order,
  // so that equal keys keep their order of arrival.
  void Appended(const std::vector<std::string>& keys, std::size_t len = 3) {
    MakeTable("T", {}, len);
    ASSERT_TRUE(Use("T"));
    Build("T");
    for (const std::string& k : keys) Append(k);
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  }
};

TEST_F(FindTest, PresentPrefixAndAbsentKeys) {
  Appended({"ABE", "ABD", "ABC", "ABD"});
  struct Case {
    std::string key;
    bool found;
    std::int32_t rec;  // the record the table stands on afterwards
  };
  GO(1);
  for (const Case& c : std::vector<Case>{{"AB", true, 3},
                                         {"ABD", true, 2},
                                         {"ABDX", true, 2},
                                         {"ABE", true, 1},
                                         {"ABF", false, 1},
                                         {"A", true, 3},
                                         {"B", false, 3}}) {
    SCOPED_TRACE(c.key);
    FIND(c.key);
    EXPECT_EQ(flags.Found, c.found);
    EXPECT_EQ(RecNo(), c.rec);
    EXPECT_FALSE(AtEof());
    EXPECT_FALSE(AtBof());  // also on the lowest key
  }
  // After an absent key the order still steps from where it stood.
  SKIP(1);
  EXPECT_EQ(RecNo(), 2);
}

TEST_F(FindTest, PaddedKeysCompareWhole) {
  Appended({"ABCD", "AB  "}, 4);
  flags.PadFindKey = true;
  FIND("AB");
  EXPECT_TRUE(flags.Found);
  EXPECT_EQ(RecNo(), 2);
  FIND("ABC");
  EXPECT_FALSE(flags.Found);
  flags.PadFindKey = false;
  FIND("ABC");
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(FindTest, HiddenFirstMatchAndTheEnd) {
  Appended({"BBB", "AAA", "CCC"});
  GO(2);
  DeleteRecord();
  toolkit::shared.HideDeleted = true;
  FIND("AAA");
  EXPECT_FALSE(flags.Found);
  EXPECT_TRUE(AtEof());
  EXPECT_EQ(RecNo(), 4);
  // Past the end FindNextRec stays there; FindPriorRec comes back to the
  // highest key.
  EXPECT_EQ(toolkit::index::FindNextRec(), 0);
  EXPECT_TRUE(AtEof());
  FIND("ZZZ");  // absent: still at the end
  EXPECT_TRUE(AtEof());
  EXPECT_EQ(toolkit::index::FindPriorRec(), 3);
  // A record reached by GO is no longer at the end.
  GO(1);
  EXPECT_FALSE(AtEof());
  EXPECT_FALSE(AtBof());
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{1, 3}));
  GoBottom();
  EXPECT_EQ(RecNo(), 3);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  SKIP(-1);  // before the first key
  EXPECT_TRUE(AtBof());
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(FindTest, EmptyTableFindsNothing) {
  Appended({});
  FIND("A");
  EXPECT_FALSE(flags.Found);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 0);
}

TEST_F(FindTest, HighBytesSortAfterAscii) {
  Appended({"\x80" "AA", "ZZZ", "AAA", "\xE1XX"});
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{3, 2, 1, 4}));
  FIND("\xE1");
  EXPECT_EQ(RecNo(), 4);
}

TEST_F(FindTest, EmptyNodesOnTheWayAreStepped) {
  // The root is the empty table's blank key; ABC goes right of it, ABA
  // left of ABC, and ABC's key then changes to ZZZ: ABC's node has a child
  // and stays as an empty node above ABA, and ZZZ goes right of it.
  Appended({"ABC", "ABA"});
  GO(1);
  Replace("ZZZ");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  FIND("AB");
  EXPECT_TRUE(flags.Found);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(toolkit::index::FindFirstRec(), 2);
  EXPECT_EQ(toolkit::index::FindLastRec(), 1);
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 1}));
  GoBottom();
  EXPECT_EQ(RecNo(), 1);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 2);
  CloseAllIndexes(1);
  const std::string f = Read("T.IND");
  EXPECT_EQ(NodeField(f, 2, 0), 0);  // ABC's node, emptied
  EXPECT_EQ(NodeField(f, 2, 12), 3);
  EXPECT_EQ(NodeField(f, 2, 8), 4);
}

// ---- Maintenance -------------------------------------------------------

class MaintainTest : public FindTest {};

TEST_F(MaintainTest, AppendsLinkBelowTheEmptyRoot) {
  Appended({"BBB", "AAA", "CCC"});
  CloseAllIndexes(1);
  const std::string f = Read("T.IND");
  ASSERT_EQ(f.size(), 5 * kN);
  EXPECT_EQ(NodeField(f, 1, 0), 0);   // the root stays empty
  EXPECT_EQ(NodeField(f, 1, 8), 2);   // B right of it
  EXPECT_EQ(NodeField(f, 2, 12), 3);  // A left of B
  EXPECT_EQ(NodeField(f, 2, 8), 4);   // C right of B
  EXPECT_EQ(Get32(f, 2), 2u);         // lowest AAA
  EXPECT_EQ(Get32(f, 6), 3u);         // highest CCC
  EXPECT_EQ(Get32(f, 13), 3u);
}

TEST_F(MaintainTest, AnAppendedRecordIsNeitherAtTheStartNorAtTheEnd) {
  Appended({});
  EXPECT_TRUE(AtEof());  // no record: at both ends
  EXPECT_TRUE(AtBof());
  EXPECT_EQ(KeyOrder(), std::vector<std::int32_t>{});
  Append("BBB");
  EXPECT_FALSE(AtEof());
  EXPECT_FALSE(AtBof());
  GoBottom();
  SKIP(1);
  ASSERT_TRUE(AtEof());
  Append("CCC");  // from the end
  EXPECT_EQ(RecNo(), 2);
  EXPECT_FALSE(AtEof());
  GoTop();
  SKIP(-1);
  ASSERT_TRUE(AtBof());
  Append("AAA");  // from the start
  EXPECT_EQ(RecNo(), 3);
  EXPECT_FALSE(AtBof());
  EXPECT_FALSE(AtEof());
  SKIP(1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{3, 1, 2}));
}

TEST_F(MaintainTest, EqualKeysMoveTheHighestButNotTheLowest) {
  Appended({"BBB", "AAA", "CCC", "CCC", "AAA"});
  CloseAllIndexes(1);
  const std::string f = Read("T.IND");
  EXPECT_EQ(Get32(f, 2), 2u);
  EXPECT_EQ(Get32(f, 6), 4u);
}

TEST_F(MaintainTest, ReplaceMovesOnlyItsOwnNode) {
  Appended({"BBB", "AAA", "CCC", "AAA"});
  const std::string before = Read("T.IND");
  GO(3);
  Replace("CCC");  // no key change: no index work
  EXPECT_EQ(Read("T.IND"), before);

  struct Case {
    std::int32_t rec;
    std::string key;
    std::vector<std::int32_t> order;
  };
  for (const Case& c : std::vector<Case>{
           {4, "DDD", {2, 1, 3, 4}},  // one of two equal keys: a leaf, unlinked
           {1, "AAB", {2, 1, 3, 4}},  // B has children: its node is emptied
           {2, "ZZZ", {1, 3, 4, 2}},  // the lowest key
       }) {
    SCOPED_TRACE(c.key);
    const std::size_t size = Read("T.IND").size();
    GO(c.rec);
    Replace(c.key);
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
    EXPECT_EQ(Read("T.IND").size(), size + kN);  // one node more either way
    EXPECT_EQ(KeyOrder(), c.order);
  }
  CloseAllIndexes(1);
  const std::string f = Read("T.IND");
  EXPECT_EQ(Get32(f, 2), 1u);  // AAB
  EXPECT_EQ(Get32(f, 6), 2u);  // ZZZ
  EXPECT_EQ(NodeField(f, 2, 0), 0);  // BBB's node, empty
}

TEST_F(MaintainTest, TwoRecordsLowestKeyChangedStaysLowest) {
  Appended({"BBB", "DDD"});
  GO(1);
  Replace("CCC");
  CloseAllIndexes(1);
  const std::string f = Read("T.IND");
  EXPECT_EQ(Get32(f, 2), 1u);
  EXPECT_EQ(Get32(f, 6), 2u);
  SetIndex(StoredKey, "T", 1);
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(MaintainTest, WrongKeyLengthChangesNoOrder) {
  Appended({"BBB", "AAA"});
  const std::string before = Read("T.IND");
  GO(1);
  key_length = 2;
  Replace("CCC");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 216);
  Append("DDD");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 216);
  EXPECT_EQ(Read("T.IND").substr(kN), before.substr(kN));
}

TEST_F(MaintainTest, WrongKeyLengthInALaterOrderStopsThere) {
  Appended({"BBB", "AAA"});
  CloseAllIndexes(1);
  Write("U.IND", Read("T.IND"));
  Write("V.IND", Read("T.IND"));
  static bool short_keys = false;
  toolkit::KeyMaker third = [] { return short_keys ? StoredKey().substr(0, 2) : StoredKey(); };
  SetIndex(StoredKey, "T", 1);
  SetIndex(StoredKey, "U", 2);
  SetIndex(third, "V", 3);
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  const std::string before = Read("V.IND");
  GO(1);
  short_keys = true;
  Replace("ZZZ");
  short_keys = false;
  EXPECT_EQ(toolkit::shared.ErrorNumber, 216);
  // Orders 1 and 2 moved the key (one node more each), order 3 did not.
  EXPECT_EQ(Read("V.IND"), before);
  EXPECT_EQ(Read("T.IND").size(), before.size() + kN);
  EXPECT_EQ(Read("U.IND"), Read("T.IND"));
}

TEST_F(MaintainTest, KeysMissingFromAnIndexAreReported) {
  // U.IND is made for the keys BBB, AAA, CCC; the table then changes
  // behind its back to BBB, BBB, DDD.
  Appended({"BBB", "AAA", "CCC"});
  CloseAllIndexes(1);
  Write("U.IND", Read("T.IND"));
  MakeTable("T", {"BBB", "BBB", "DDD"});
  ASSERT_TRUE(Use("T"));
  SetIndex(StoredKey, "U", 1);
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  struct Go {
    std::int32_t rec;
    std::string text;
  };
  for (const Go& c : std::vector<Go>{{3, "Key: \"DDD\" not in index: U.IND. (GO)"},
                                     {2, "Record with key: \"BBB\" not in index: U.IND. (GO)"}}) {
    SCOPED_TRACE(c.text);
    toolkit::shared.ErrorNumber = 0;
    GO(c.rec);
    EXPECT_EQ(toolkit::shared.ErrorNumber, 212);
    EXPECT_EQ(toolkit::shared.ErrorText, c.text);
  }

  // U as order 2 beside a sound order 1: a REPLACE reports what order 2
  // lacks, after order 1 has moved the key.
  toolkit::shared.ErrorNumber = 0;
  Build("T");
  SetIndex(StoredKey, "U", 2);
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  struct Change {
    std::int32_t rec;
    std::string key;
    std::string text;
  };
  for (const Change& c : std::vector<Change>{{3, "EEE", "Stored Key DDD not found."},
                                             {2, "ZZZ", "Record number 2 not found in index."}}) {
    SCOPED_TRACE(c.text);
    GO(c.rec);
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
    Replace(c.key);
    EXPECT_EQ(toolkit::shared.ErrorNumber, 254);
    EXPECT_EQ(toolkit::shared.ErrorText, c.text);
    // FIND searches order 1 again and moves the table: AAA is only in U.
    toolkit::shared.ErrorNumber = 0;
    FIND("AAA");
    EXPECT_FALSE(flags.Found);
    FIND("BBB");
    EXPECT_TRUE(flags.Found);
    EXPECT_EQ(RecNo(), 1);
  }
  SetIndex(StoredKey, "", 2);
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{1, 3, 2}));
}

TEST_F(MaintainTest, FailedRecordWriteCallsNoHook) {
  Appended({"BBB", "AAA"});
  const std::string before = Read("T.IND");
  platform::SetFileFault([](const platform::FileCallInfo& c) {
    return c.call == platform::FileCall::kWrite && kit_test::OnTableFile(c) ? 101 : 0;
  });
  GO(1);
  Replace("ZZZ");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 101);
  Append("CCC");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 101);
  platform::SetFileFault({});
  EXPECT_EQ(Read("T.IND"), before);
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 1}));
}

TEST_F(MaintainTest, OtherOrdersFollowToo) {
  Appended({"BBB", "AAA"});
  CloseAllIndexes(1);
  Write("U.IND", Read("T.IND"));
  SetIndex(StoredKey, "T", 1);
  SetIndex(StoredKey, "U", 2);
  Append("CCC");
  GO(1);
  Replace("ZZZ");
  CloseAllIndexes(1);
  // Both files saw the same steps.
  EXPECT_EQ(Read("U.IND"), Read("T.IND"));
  EXPECT_EQ(Get32(Read("U.IND"), 13), 3u);
}

TEST_F(MaintainTest, OrdersFollowAlsoWithoutOrderOne) {
  Appended({"BBB", "AAA"});
  CloseAllIndexes(1);
  SetIndex(StoredKey, "T", 3);  // order 3 only: movement keeps record order
  Append("CCC");
  GO(1);
  Replace("ZZZ");
  GoTop();
  EXPECT_EQ(RecNo(), 1);
  USE("", nullptr, 0);  // closing the table closes its orders
  EXPECT_EQ(toolkit::index::IndexFileName(3), "");
  ASSERT_TRUE(Use("T"));
  SetIndex(StoredKey, "T", 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 3, 1}));
}

}  // namespace
}  // namespace index_test
