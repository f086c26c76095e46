// Index_On and opening orders: the file a build writes, the build's work
// files, names, and hostile index files refused without a write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/lock.h"
#include "tests/index/index_fixture.h"
#include "toolkit/table/table.h"

namespace index_test {
namespace {

using namespace toolkit::table;
using table_test::Get32;
using table_test::Put32;
using toolkit::index::CloseAllIndexes;
using toolkit::index::IndexFileName;
using toolkit::index::SetIndex;

constexpr std::size_t kN = 3 + 21;  // node size of the three-byte keys used here

std::int32_t NodeField(const std::string& file, std::size_t node, std::size_t offset) {
  return static_cast<std::int32_t>(Get32(file, node * kN + offset));
}

const std::vector<std::string> kTen = {"JJJ", "III", "HHH", "GGG", "FFF",
                                       "EEE", "DDD", "CCC", "BBB", "AAA"};

class BuildTest : public IndexTest {};

TEST_F(BuildTest, TenRecordsGoThroughOneShuffledBatch) {
  MakeTable("T", kTen);
  ASSERT_TRUE(Use("T"));
  Build("T");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  CloseAllIndexes(1);
  const std::string f = Read("T.IND");
  ASSERT_EQ(f.size(), 11 * kN);
  std::vector<std::int32_t> recs;
  for (std::size_t n = 1; n <= 10; ++n) {
    recs.push_back(NodeField(f, n, 0));
    EXPECT_EQ(NodeField(f, n, 4), static_cast<std::int32_t>(n));
  }
  EXPECT_EQ(recs, (std::vector<std::int32_t>{1, 6, 9, 8, 10, 7, 2, 4, 5, 3}));
  EXPECT_EQ(NodeField(f, 1, 16), 0);  // record 1 is the root
  EXPECT_EQ(f.substr(0, 2), "1T");
  EXPECT_EQ(Get32(f, 2), 10u);   // lowest key AAA
  EXPECT_EQ(Get32(f, 6), 1u);    // highest key JJJ
  EXPECT_EQ(f[10], 3);
  EXPECT_EQ(Get32(f, 13), 10u);  // key count
  EXPECT_FALSE(Exists("HASHTABL.$$$"));
  EXPECT_FALSE(Exists("INDEXNEW.$$$"));

  // The same table built again gives the same bytes; the table stands on
  // the lowest key.
  ASSERT_TRUE(Use("T"));
  Build("T");
  EXPECT_EQ(RecNo(), 10);
  CloseAllIndexes(1);
  EXPECT_EQ(Read("T.IND"), f);
}

TEST_F(BuildTest, EmptyTableGivesAnEmptyRoot) {
  MakeTable("E", {}, 3);
  ASSERT_TRUE(Use("E"));
  Build("E");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  CloseAllIndexes(1);
  const std::string f = Read("E.IND");
  ASSERT_EQ(f.size(), 2 * kN);
  EXPECT_EQ(Get32(f, 2), 0u);
  EXPECT_EQ(Get32(f, 6), 0u);
  EXPECT_EQ(Get32(f, 13), 0u);
  EXPECT_EQ(NodeField(f, 1, 0), 0);  // empty node
  EXPECT_EQ(NodeField(f, 1, 4), 1);
  EXPECT_EQ(f.substr(kN + 20), std::string("\x03   ", 4));  // the blank record's key
  EXPECT_FALSE(Exists("HASHTABL.$$$"));
}

TEST_F(BuildTest, EmptyTableWhoseBlankRecordIsFilteredOut) {
  // No record to look for a visible one among: the build ends, the table
  // at its end.
  MakeTable("E", {}, 3);
  ASSERT_TRUE(Use("E"));
  CurrentWorkArea().FilterFunc = [] { return false; };
  CurrentWorkArea().FilterOn = true;
  Build("E");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_EQ(IndexFileName(1), "E.IND");
  EXPECT_TRUE(AtEof());
  // Movements in key order end there too.
  GoTop();
  EXPECT_TRUE(AtEof());
  GoBottom();
  EXPECT_TRUE(AtEof());
  SKIP(1);
  SKIP(-1);
  EXPECT_TRUE(AtEof());
  CurrentWorkArea().FilterOn = false;
}

TEST_F(BuildTest, LeavesOnlyOrderOneOpenOnTheFirstVisibleRecord) {
  MakeTable("T", {"CCC", "AAA", "BBB"}, 3, {false, true, false});
  toolkit::shared.HideDeleted = true;
  ASSERT_TRUE(Use("T"));
  Build("OTHER");
  CloseAllIndexes(1);
  SetIndex(StoredKey, "OTHER", 2);
  ASSERT_EQ(IndexFileName(2), "OTHER.IND");
  Build("T");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_EQ(IndexFileName(1), "T.IND");
  EXPECT_EQ(IndexFileName(2), "");
  EXPECT_EQ(RecNo(), 3);  // AAA (record 2) is hidden: BBB
  Replace("ZZZ");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(BuildTest, FailedBuildsLeaveTableAndOldIndexWhole) {
  // A key maker whose key for record 3 is one byte longer.
  static bool long_third = false;
  toolkit::KeyMaker uneven = [] {
    std::string k = StoredKey();
    if (long_third && RecNo() == 3) k += "X";
    return k;
  };
  MakeTable("T", {"CCC", "AAA", "BBB", "DDD"});
  ASSERT_TRUE(Use("T"));
  Build("T");
  CloseAllIndexes(1);
  const std::string old_index = Read("T.IND");
  const std::string table = Read("T.DBF");

  long_third = true;
  toolkit::index::Index_On(uneven, "T");
  long_third = false;
  EXPECT_EQ(toolkit::shared.ErrorNumber, 216);
  EXPECT_EQ(toolkit::shared.ErrorText,
            "Inconsistent length of key encountered during Hashing.\r\nExpected Length=  3\r\n"
            "Key=[BBBX]");
  EXPECT_EQ(Read("T.IND"), old_index);
  EXPECT_FALSE(Exists("INDEXNEW.$$$"));

  struct Case {
    std::string name;
    int error;
  };
  for (const Case& c : std::vector<Case>{{"T.DBF", 220}, {"t.dbf", 220}, {"HASHTABL.$$$", 220},
                                          {"INDEXNEW.$$$", 220}, {"", 220}}) {
    SCOPED_TRACE(c.name);
    toolkit::shared.ErrorNumber = 0;
    Build(c.name);
    EXPECT_EQ(toolkit::shared.ErrorNumber, c.error);
    EXPECT_EQ(Read("T.DBF"), table);
    EXPECT_EQ(Read("T.IND"), old_index);
  }
  // Keys longer than an index holds.
  toolkit::KeyMaker too_long = [] { return std::string(101, 'K'); };
  toolkit::shared.ErrorNumber = 0;
  toolkit::index::Index_On(too_long, "T");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 216);
  EXPECT_EQ(Read("T.IND"), old_index);
}

TEST_F(BuildTest, WorkFilesThatCannotBeWrittenLeaveTheOldIndexWhole) {
  MakeTable("T", {"CCC", "AAA", "BBB"});
  ASSERT_TRUE(Use("T"));
  Build("T");
  CloseAllIndexes(1);
  const std::string old_index = Read("T.IND");
  const std::string table = Read("T.DBF");
  struct Case {
    std::string file;  // in the way: a directory, or a link to a full disk
    bool directory;
    int error;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {"HASHTABL.$$$", true, 5, "Error opening hash file."},
           {"HASHTABL.$$$", false, 101, "Error writing Hash table."},
           {"INDEXNEW.$$$", true, 5, "Error creating index file: T.IND"},
           {"INDEXNEW.$$$", false, 101, "Error writing index file: T.IND"},
       }) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove_all(Path("HASHTABL.$$$"));
    if (c.directory) {
      std::filesystem::create_directory(Path(c.file));
    } else {
      std::filesystem::create_symlink("/dev/full", Path(c.file));
    }
    ASSERT_TRUE(Use("T"));
    toolkit::shared.ErrorNumber = 0;
    Build("T");
    EXPECT_EQ(toolkit::shared.ErrorNumber, c.error);
    EXPECT_EQ(toolkit::shared.ErrorText, c.text);
    EXPECT_EQ(IndexFileName(1), "");
    EXPECT_EQ(Read("T.IND"), old_index);
    EXPECT_EQ(Read("T.DBF"), table);
    std::filesystem::remove_all(Path(c.file));
  }
  // The engine's modes are as before the failed builds: an order opened
  // now takes new keys with the table's record numbers, and FIND moves the
  // table.
  toolkit::shared.ErrorNumber = 0;
  SetIndex(StoredKey, "T", 1);
  Append("DDD");
  GO(1);
  toolkit::index::FIND("DDD");
  EXPECT_TRUE(toolkit::index::flags.Found);
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 3, 1, 4}));
  CloseAllIndexes(1);
  MakeTable("T", {"CCC", "AAA", "BBB"});
  ASSERT_TRUE(Use("T"));
  // With the way clear the same build gives the old bytes again.
  std::filesystem::remove_all(Path("HASHTABL.$$$"));
  toolkit::shared.ErrorNumber = 0;
  Build("T");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  CloseAllIndexes(1);
  EXPECT_EQ(Read("T.IND"), old_index);
  // The work files are made beside the index, not in the current directory.
  std::filesystem::create_directory(Path("HASHTABL.$$$"));
  std::filesystem::create_directory(Path("INDEXNEW.$$$"));
  std::filesystem::create_directory(Path("SUB"));
  Build("SUB/T");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  CloseAllIndexes(1);
  EXPECT_EQ(Read("SUB/T.IND"), old_index);
  EXPECT_FALSE(Exists("SUB/HASHTABL.$$$"));
  EXPECT_FALSE(Exists("SUB/INDEXNEW.$$$"));
}

TEST_F(BuildTest, KeyMakerOfVaryingLengthEndsTheBuild) {
  // The key length and the slot size come from the record the table stands
  // on, the batch size from record 1's key. A key of record 1 too long for
  // the hash table gives batches of no slot, and a longer key at the end of
  // the table batches more slots than the hash table holds: each ends the
  // build with an error instead of looping or writing past the table.
  MakeTable("T", std::vector<std::string>(700, "KKK"));
  ASSERT_TRUE(Use("T"));
  struct Case {
    toolkit::KeyMaker key_maker;
    bool at_end;  // the table past its last record, else on record 2
    int error;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {[] { return RecNo() == 1 ? std::string(65520, 'K') : StoredKey(); }, false, 217,
            "Insufficient Memory for Hash Table"},
           {[] { return RecNo() > RecCount() ? std::string(100, 'K') : StoredKey(); }, true, 254,
            "Hash Table Overflow."},
       }) {
    SCOPED_TRACE(c.text);
    if (c.at_end) {
      GoBottom();
      SKIP(1);
      ASSERT_TRUE(AtEof());
    } else {
      GO(2);
    }
    toolkit::shared.ErrorNumber = 0;
    toolkit::index::Index_On(c.key_maker, "T");
    EXPECT_EQ(toolkit::shared.ErrorNumber, c.error);
    EXPECT_EQ(toolkit::shared.ErrorText, c.text);
    EXPECT_FALSE(Exists("T.IND"));
  }
}

// Two builds beside each other share the work files' names. While one is
// under way (here: a handle of its own holding the hash file), another
// build in that directory is refused and leaves the first one's work file
// as it was; once the first is done the second builds as ever.
TEST_F(BuildTest, ASecondBuildInTheSameDirectoryIsRefusedMeanwhile) {
  MakeTable("T", {"CCC", "AAA", "BBB"});
  ASSERT_TRUE(Use("T"));
  Write("HASHTABL.$$$", "the other build's keys");
  auto other = std::make_unique<platform::File>();
  ASSERT_EQ(other->Open(Path("HASHTABL.$$$"), platform::OpenMode::kReadWrite), 0);
  ASSERT_EQ(platform::LockKitRegion(other->fd(), platform::KitLock::kOpen, true, false), 0);
  Build("U");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 5);
  EXPECT_EQ(toolkit::shared.ErrorText, "Another program is building an index beside U.IND: not built. (Index_On)");
  EXPECT_FALSE(Exists("U.IND"));
  EXPECT_EQ(Read("HASHTABL.$$$"), "the other build's keys");
  other.reset();
  toolkit::shared.ErrorNumber = 0;
  Build("U");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_TRUE(Exists("U.IND"));
  EXPECT_FALSE(Exists("HASHTABL.$$$"));
}

TEST_F(BuildTest, LaterBatchOfAnotherKeyLengthIsRefused) {
  // Three-byte keys: 8190 records a batch; the second batch's keys are all
  // one byte shorter.
  std::vector<std::string> keys(8192, "KKK");
  MakeTable("T", keys);
  ASSERT_TRUE(Use("T"));
  toolkit::index::Index_On([] { return RecNo() > 8190 ? StoredKey().substr(0, 2) : StoredKey(); },
                           "T");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 216);
  EXPECT_EQ(toolkit::shared.ErrorText,
            "Incorrect keylength returned by user defined key maker.\r\nExpected Length=  3\r\n"
            "Key=[KK]");
  EXPECT_FALSE(Exists("T.IND"));
  EXPECT_FALSE(Exists("HASHTABL.$$$"));  // no work file is left
  EXPECT_FALSE(Exists("INDEXNEW.$$$"));
}

TEST_F(BuildTest, AKeyWrittenIntoTheEnginesTextKeepsOneTextThroughTheBuild) {
  // Four batches of 20-byte keys (longer than a text holds without room
  // of its own). A key maker that writes its key is handed the same text
  // for every record, its room kept, and the build gives the bytes of a key
  // maker that returns its key; so do appends to the order it opens, which
  // keeps that key maker.
  std::vector<std::string> keys;
  std::mt19937 rng(3);
  for (int i = 0; i < 8000; ++i) {
    std::string k(20, 'A');
    for (char& c : k) c = static_cast<char>('A' + rng() % 26);
    keys.push_back(k);
  }
  MakeTable("T", keys);
  ASSERT_TRUE(Use("T"));
  // Per call: whether the text came with room for a key already, and
  // where its room is.
  struct Call {
    bool room;
    const char* at;
  };
  static std::vector<Call> calls;
  calls.clear();
  const toolkit::KeyMaker writer = [](std::string& key) {
    calls.push_back({key.capacity() >= 20, key.data()});
    StoredKeyInto(key);
  };
  toolkit::index::Index_On(writer, "W");
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_EQ(toolkit::index::IndexKeyMaker(1), writer);
  // Every record's key after the first goes into the text that took the
  // first, its room kept (the few other calls: the sample key, the order's
  // opening).
  std::map<const char*, std::size_t> with_room;
  for (const Call& c : calls) with_room[c.at] += c.room;
  std::size_t most = 0;
  for (const auto& [at, n] : with_room) most = std::max(most, n);
  EXPECT_GE(most, keys.size() - 1) << "of " << calls.size() << " calls";
  const std::vector<std::string> more = {std::string(20, 'M'), std::string(20, 'A'), std::string(20, 'Z')};
  for (const std::string& k : more) Append(k);
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  CloseAllIndexes(1);
  MakeTable("T", keys);
  ASSERT_TRUE(Use("T"));
  Build("P");
  for (const std::string& k : more) Append(k);
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  CloseAllIndexes(1);
  const std::string w = Read("W.IND");
  const std::string p = Read("P.IND");
  ASSERT_EQ(w.size(), (keys.size() + more.size() + 1) * (20 + 21));
  EXPECT_TRUE(w == p);
}

TEST_F(BuildTest, ProgressCountsBothPhases) {
  MakeTable("T", {"CCC", "AAA", "BBB"});
  ASSERT_TRUE(Use("T"));
  const auto r = table_test::RunInChild([this] {
    toolkit::index::flags.ShowIndexProgress = true;
    Build("T");
  });
  const std::string back(6, '\b');
  EXPECT_EQ(r.out, "\rKeys Generated:       " + back + "     1" + back + "     2" + back + "     3" +
                       "\r" + std::string(25, ' ') + "\rKeys Indexed:        " + back + "     2" +
                       back + "     3");
}

TEST_F(BuildTest, ShortTableReadStopsTheBuild) {
  // The build asks for memory by the records it reads, not by the count a
  // header claims: a few bytes claiming two thousand million records end
  // in the read error too, not in a request for hundreds of gigabytes.
  struct Case {
    const char* what;
    std::size_t cut;      // bytes cut off the end
    std::uint32_t count;  // the header's record count, 0: as made
  } cases[] = {
      {"record 4 cut short, no end marker", 7, 0},
      {"a count far beyond the file", 0, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys of 100 bytes: two thousand million nodes would be 260 GB.
    std::vector<std::string> keys;
    for (const char* k : {"CCC", "AAA", "BBB", "DDD"}) keys.push_back(std::string(k) + std::string(97, ' '));
    MakeTable("T", keys);
    std::string t = Read("T.DBF");
    t.resize(t.size() - c.cut);
    if (c.count != 0) Put32(t, 4, c.count);
    Write("T.DBF", t);
    ASSERT_TRUE(Use("T"));
    toolkit::shared.ErrorNumber = 0;
    Build("T");
    EXPECT_EQ(toolkit::shared.ErrorNumber, 213) << toolkit::shared.ErrorText;
    EXPECT_FALSE(Exists("T.IND"));
    CloseDatabases();
  }
}

TEST_F(BuildTest, RecordCountBeyondTheFileStopsTheBuild) {
  // A header that claims far more records than the file holds: the build
  // stops at the first record missing, having taken memory only for the
  // records read.
  MakeTable("T", {"CCC", "AAA", "BBB"});
  std::string t = Read("T.DBF");
  Put32(t, 4, 0x7FFFFFFFu);
  Write("T.DBF", t);
  ASSERT_TRUE(Use("T"));
  Build("T");
  EXPECT_EQ(toolkit::shared.ErrorNumber, 213) << toolkit::shared.ErrorText;
  EXPECT_FALSE(Exists("T.IND"));
}

// ---- Opening ----------------------------------------------------------

class OpenTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    MakeTable("T", {"CCC", "AAA", "EEE", "BBB", "DDD"});
    ASSERT_TRUE(Use("T"));
    Build("T");
    CloseAllIndexes(1);
    good_ = Read("T.IND");
    table_ = Read("T.DBF");
  }
  std::string good_;
  std::string table_;
};

TEST_F(OpenTest, NamesAndPositions) {
  Write("P.X", good_);
  struct Case {
    std::string given;
    std::string opened;
  };
  for (const Case& c : std::vector<Case>{{"T", "T.IND"}, {"P.X", "P.X"}, {"T   ", "T.IND"}}) {
    GO(3);
    SetIndex(StoredKey, c.given, 2);  // order 2 does not move the table
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
    EXPECT_EQ(IndexFileName(2), c.opened);
    EXPECT_EQ(RecNo(), 3);
    SetIndex(StoredKey, "", 2);
    EXPECT_EQ(IndexFileName(2), "");
  }
  SetIndex(StoredKey, "T", 1);  // order 1 goes to the lowest key
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 4, 1, 5, 3}));
}

// An index name is never cut: a name of 100 characters, or one in a
// directory far down, is built and opened under exactly that name, and
// nothing is written under a shorter one.
TEST_F(BuildTest, LongIndexNamesAreNeverCut) {
  MakeTable("T", kTen);
  ASSERT_TRUE(Use("T"));
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');
  std::filesystem::create_directories(Path(deep));
  const std::string names[] = {std::string(100, 'k'), deep + "/" + std::string(40, 'i') + ".NDX"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    Build(name);
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
    const std::string file = name.find('.') == std::string::npos ? name + ".IND" : name;
    EXPECT_EQ(IndexFileName(1), file);
    CloseAllIndexes(1);
    ASSERT_TRUE(Exists(file));
    EXPECT_EQ(Read(file).size(), 11 * kN);
    SetIndex(StoredKey, name, 1);
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
    EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    CloseAllIndexes(1);
  }
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    entries += e.path().filename().string().size() <= 79 ? 1 : 0;
  }
  EXPECT_EQ(entries, 2u);  // T.DBF and the first directory, nothing cut short
  // A name the system refuses is named whole in the error.
  const std::string refused = std::string(300, 'r');
  Build(refused);
  EXPECT_NE(toolkit::shared.ErrorNumber, 0);
  EXPECT_NE(toolkit::shared.ErrorText.find(std::string(200, 'r')), std::string::npos)
      << toolkit::shared.ErrorText;
}

TEST_F(OpenTest, SameFileTwiceIsRefused) {
  SetIndex(StoredKey, "T", 1);
  SetIndex(StoredKey, "t.ind", 2);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 220);
  EXPECT_EQ(IndexFileName(2), "");
  toolkit::shared.CurrentArea = 2;
  Write("T2.DBF", table_);
  ASSERT_TRUE(Use("T2"));
  SetIndex(StoredKey, "T", 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 220);
  Build("T");  // would replace the file the other area has open
  EXPECT_EQ(toolkit::shared.ErrorNumber, 220);
  toolkit::shared.CurrentArea = 1;
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 4, 1, 5, 3}));
}

TEST_F(OpenTest, KeyCountMismatchIsReportedAndTheOrderStaysUsable) {
  // A record the index does not know: six records, five keys.
  CloseDatabases();
  MakeTable("T", {"CCC", "AAA", "EEE", "BBB", "DDD", "FFF"});
  Write("T.IND", good_);
  ASSERT_TRUE(Use("T"));
  SetIndex(StoredKey, "T", 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 222);
  EXPECT_EQ(toolkit::shared.ErrorText,
            "Index File Corrupted\r\nRecord count mismatch between T.IND and T.DBF");
  toolkit::shared.ErrorNumber = 0;
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 4, 1, 5, 3}));
}

// A header left behind by a program killed between a change and its
// closing: the lowest and highest records and the key count come from the
// tree, and closing writes them.
TEST_F(OpenTest, TheHeaderIsTakenFromTheTree) {
  std::string f = good_;
  Put32(f, 2, 3);   // lowest: record 3 (EEE), which is the highest
  Put32(f, 6, 3);
  Put32(f, 13, 1);  // one key
  Write("T.IND", f);
  SetIndex(StoredKey, "T", 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 4, 1, 5, 3}));
  CloseAllIndexes(1);
  const std::string closed = Read("T.IND");
  EXPECT_EQ(Get32(closed, 2), 2u);
  EXPECT_EQ(Get32(closed, 6), 3u);
  EXPECT_EQ(Get32(closed, 13), 5u);
}

// An index that names records its table does not have, or one record
// twice, is refused at opening with how to rebuild it.
TEST_F(OpenTest, AnIndexThatDoesNotMatchItsTableIsRefused) {
  const std::size_t N = 3 + 21;
  struct Case {
    std::vector<std::string> table;  // the table's keys
    std::size_t node;                // a node whose record number is changed, 0: none
    std::int32_t rec;
    std::string why;
  };
  const Case cases[] = {
      {{"CCC", "AAA", "EEE", "BBB"}, 0, 0, "it names record 5 of 4"},
      {{}, 0, 0, "it names record 2 of 0"},
      {{"CCC", "AAA", "EEE", "BBB", "DDD"}, 2, 1, "it names record 1 twice"},
      {{"CCC", "AAA", "EEE", "BBB", "DDD"}, 3, 9, "it names record 9 of 5"},
  };
  for (const Case& c : cases) {
    CloseDatabases();
    MakeTable("T", c.table);
    std::string f = good_;
    if (c.node != 0) Put32(f, c.node * N, static_cast<unsigned>(c.rec));
    Write("T.IND", f);
    ASSERT_TRUE(Use("T"));
    SetIndex(StoredKey, "T", 1);
    EXPECT_EQ(toolkit::shared.ErrorNumber, 222) << c.why;
    EXPECT_EQ(toolkit::shared.ErrorText, "Index T.IND does not match T.DBF (" + c.why +
                                             "). Rebuild it: tabidx build T.DBF T.IND FIELD...");
    EXPECT_EQ(IndexFileName(1), "") << c.why;
    EXPECT_EQ(Read("T.IND"), f) << "nothing written";
  }
}

TEST_F(OpenTest, WrongKeyLengthOnOpening) {
  key_length = 2;
  SetIndex(StoredKey, "T", 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 216);
  EXPECT_EQ(toolkit::shared.ErrorText,
            "Incorrect keylength returned by user defined key maker.\r\nExpected Length=  3\r\n"
            "Key=[AA]");
  EXPECT_EQ(IndexFileName(1), "T.IND");  // left open
}

TEST_F(OpenTest, ClosingWritesOnlyTheHeader) {
  SetIndex(StoredKey, "T", 1);
  GoBottom();
  SKIP(1);  // past the end: the at-end flag is written with the header
  CloseAllIndexes(1);
  std::string f = Read("T.IND");
  EXPECT_EQ(f[12], 1);
  f[12] = good_[12];
  EXPECT_EQ(f, good_);
}

TEST_F(OpenTest, HostileFilesAreRefusedUntouched) {
  struct Case {
    std::string what;
    int error;
    void (*damage)(std::string& f);
    std::string text = "Corrupted index T.IND (";  // what the error text begins with
  };
  const std::string node_size = "Corrupted index T.IND (Invalid node size).";
  const std::vector<Case> cases = {
      {"key length 0", 222, [](std::string& f) { f[10] = 0; }, node_size},
      {"key length 101", 222, [](std::string& f) { f[10] = 101; }, node_size},
      {"key length 255", 222, [](std::string& f) { f[10] = static_cast<char>(255); }, node_size},
      {"signature", 223, [](std::string& f) { f[1] = 'X'; }, "Index file version mismatch: T.IND"},
      {"root numbered 0", 222, [](std::string& f) { Put32(f, kN + 4, 0); }},
      {"negative child", 222, [](std::string& f) { Put32(f, kN + 8, 0xFFFFFFF0u); }},
      {"child beyond the file", 222, [](std::string& f) { Put32(f, kN + 12, 6); }},
      {"cycle to the root", 222, [](std::string& f) {
         // node 2 (AAA) is node 1's left child; let it link back to the root.
         Put32(f, 2 * kN + 12, 1);
       }},
      {"child naming another parent", 222, [](std::string& f) { Put32(f, 2 * kN + 16, 3); }},
      {"length byte", 222, [](std::string& f) { f[3 * kN + 20] = 2; }},
      {"negative record number", 222, [](std::string& f) { Put32(f, 2 * kN, 0xFFFFFFFFu); }},
      {"keys out of order", 222, [](std::string& f) { f[2 * kN + 21] = 'Z'; }},
      {"header only", 222, [](std::string& f) { f.resize(kN); }},
      {"shorter than a header", 100, [](std::string& f) { f.resize(10); },
       "Error reading index file: T.IND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string f = good_;
    c.damage(f);
    Write("T.IND", f);
    GO(3);
    toolkit::shared.ErrorNumber = 0;
    SetIndex(StoredKey, "T", 1);
    EXPECT_EQ(toolkit::shared.ErrorNumber, c.error) << toolkit::shared.ErrorText;
    EXPECT_EQ(toolkit::shared.ErrorText.substr(0, c.text.size()), c.text);
    EXPECT_EQ(IndexFileName(1), "");
    EXPECT_EQ(Read("T.IND"), f);
    EXPECT_EQ(Read("T.DBF"), table_);
    toolkit::shared.ErrorNumber = 0;
    EXPECT_EQ(RecNo(), 3);
  }
}

TEST_F(OpenTest, RefusedArgumentsOpenNothing) {
  struct Case {
    void (*call)();
    int error;
    std::string text;
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      toolkit::shared.ErrorNumber = 0;
      c.call();
      EXPECT_EQ(toolkit::shared.ErrorNumber, c.error);
      EXPECT_EQ(toolkit::shared.ErrorText, c.text);
      for (std::uint8_t n = 1; n <= 7; ++n) EXPECT_EQ(IndexFileName(n), "");
      EXPECT_EQ(Read("T.IND"), good_);
    }
  };
  check({
      {[] { SetIndex(StoredKey, "T", 0); }, 220, "Index Order parameter out of range"},
      {[] { SetIndex(StoredKey, "T", 8); }, 220, "Index Order parameter out of range"},
      {[] { SetIndex(nullptr, "T", 1); }, 220, "Attempted to SET an index with nil KeyMaker"},
      {[] { toolkit::index::Index_On(StoredKey, "   "); }, 220,
       "Index filename not specified. (Index_On)"},
  });
  USE("", nullptr, 0);
  check({
      {[] { SetIndex(StoredKey, "T", 1); }, 215, "Attempt to open T index file with no DBF file open."},
      {[] { toolkit::index::Index_On(StoredKey, "T"); }, 215,
       "Database not open attempting to index to T.IND. (Index_On)"},
  });
}

TEST_F(OpenTest, OperationsOnAClosedOrder) {
  GO(3);
  struct Case {
    void (*call)();
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {[] { toolkit::index::FIND("A"); }, "Index not open. (FIND)"},
           {[] { EXPECT_EQ(toolkit::index::FindFirstRec(), 0); }, "Index not open for FindFirstRec"},
           {[] { EXPECT_EQ(toolkit::index::FindLastRec(), 0); }, "Index not open. (FindLastRec)"},
           {[] { EXPECT_EQ(toolkit::index::FindNextRec(), 0); }, "Index not open. (FindNextRec)"},
           {[] { EXPECT_EQ(toolkit::index::FindPriorRec(), 0); }, "Index not open. (FindPriorRec)"},
           {[] { toolkit::index::AppendIndex(2, "AAA"); }, "Index not open. (AppendIndex)"},
       }) {
    SCOPED_TRACE(c.text);
    toolkit::shared.ErrorNumber = 0;
    c.call();
    EXPECT_EQ(toolkit::shared.ErrorNumber, 221);
    EXPECT_EQ(toolkit::shared.ErrorText, c.text);
    EXPECT_EQ(RecNo(), 3);
  }
  EXPECT_EQ(Read("T.IND"), good_);
}

TEST_F(OpenTest, RandomDamageNeverCrashesOrWrites) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    std::string f = good_;
    const int kind = round % 3;
    if (kind == 0) {
      f[rng() % f.size()] = static_cast<char>(rng());
    } else if (kind == 1) {
      Put32(f, (rng() % (f.size() - 3)), static_cast<unsigned>(rng() % 12) - 2);
    } else {
      f.resize(rng() % f.size());
    }
    Write("T.IND", f);
    toolkit::shared.ErrorNumber = 0;
    SetIndex(StoredKey, "T", 1);
    if (IndexFileName(1).empty()) {
      EXPECT_NE(toolkit::shared.ErrorNumber, 0);
      EXPECT_EQ(Read("T.IND"), f) << round;
      continue;
    }
    // Opened: moving through it ends, whatever it holds.
    toolkit::shared.ErrorNumber = 0;
    int steps = 0;
    for (GoTop(); !AtEof() && toolkit::shared.ErrorNumber == 0 && steps < 20; SKIP(1)) ++steps;
    EXPECT_LT(steps, 20) << round;
    GoBottom();
    SKIP(-1);
    toolkit::index::FIND("B");
    CloseAllIndexes(1);
  }
  EXPECT_EQ(Read("T.DBF"), table_);
}

TEST_F(OpenTest, HaltScreenEndsTheProgramWithTheNumber) {
  const auto r = table_test::RunInChild([] {
    toolkit::shared.HaltOnError = true;
    SetIndex(StoredKey, "MISSING", 1);
  });
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("Error #   2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Unable to open index: MISSING.IND"), std::string::npos) << r.err;
}

TEST(IndexStartTest, RefusesToStartBeforeTheTableEngine) {
  const auto r = table_test::RunInChild([] {
    toolkit::StartSharedState();
    toolkit::index::StartIndexEngine();
    std::fputs("not reached\n", stdout);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "DBF4 Unit not compiled, or incorrect order in USES statment.  Halting program.\n");
}

}  // namespace
}  // namespace index_test
