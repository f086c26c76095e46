// An index shared with other programs (real processes): one program at a
// time changes it, others may read it while their table is open only for
// reading, a rebuild waits for nobody and replaces nothing another program
// has open, and its header is on disk after every change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "tests/index/index_fixture.h"
#include "toolkit/table/table.h"
#include "toolkit/table/user_record.h"

namespace index_test {
namespace {

using namespace toolkit::table;
using toolkit::index::CloseAllIndexes;
using toolkit::index::IndexFileName;
using toolkit::index::Index_On;
using toolkit::index::SetIndex;

class SharedIndexTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    MakeTable("T", {"CCC", "AAA", "EEE", "BBB", "DDD"});
    ASSERT_TRUE(Use("T"));
    Build("T");
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0);
  }
  void TearDown() override {
    engine.OpenReadOnly = false;
    IndexTest::TearDown();
  }
};

// What a second program (a child process with engines of its own) makes of
// T.DBF and T.IND while this one has both open: its error number and text.
std::string InSecondProgram(const std::function<void()>& body) {
  const table_test::ChildResult r = table_test::RunInChild([&] {
    StartTableEngine();
    toolkit::index::StartIndexEngine();
    toolkit::shared.HaltOnError = false;
    body();
    std::printf("%d %s", toolkit::shared.ErrorNumber, toolkit::shared.ErrorText.c_str());
    std::fflush(stdout);
    CloseDatabases();
    ::_exit(0);
  });
  return r.out;
}

// The second program's user record.
std::vector<std::uint8_t> record;

void OpenBoth(bool read_only) {
  engine.OpenReadOnly = read_only;
  record.assign(UserRecordSizeOfTable("T.DBF"), 0);
  USE("T.DBF", record.data(), static_cast<std::uint16_t>(record.size()));
  SetIndex(StoredKey, "T", 1);
  if (toolkit::shared.ErrorNumber == 0 && RecNo() != 2) std::printf("on record %d ", RecNo());
}

TEST_F(SharedIndexTest, OneProgramAtATimeChangesAnIndexOthersMayReadIt) {
  struct Case {
    bool read_only;
    const char* seen;
  };
  const Case cases[] = {
      {false, "5 Index T.IND is open for change in another program"},
      {true, "0 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InSecondProgram([&] { OpenBoth(c.read_only); }), c.seen) << c.read_only;
  }
  // Once this program has closed it, the other may change it.
  CloseAllIndexes(1);
  EXPECT_EQ(InSecondProgram([] {
              OpenBoth(false);
              ClearRecord();
              PutText(FieldAddress(1), 3, "ABC");
              AddRecord();
            }),
            "0 ");
}

TEST_F(SharedIndexTest, ARebuildIsRefusedWhileAnotherProgramHasTheIndexOpen) {
  const std::string before = Read("T.IND");
  EXPECT_EQ(InSecondProgram([] {
              OpenBoth(false);
              CloseAllIndexes(1);
              toolkit::shared.ErrorNumber = 0;
              Index_On(StoredKey, "T");
            }),
            "5 Another program has T.IND open: not rebuilt. (Index_On)");
  EXPECT_EQ(Read("T.IND"), before);
  EXPECT_FALSE(Exists("HASHTABL.$$$"));
  EXPECT_FALSE(Exists("INDEXNEW.$$$"));
}

// After each change the header on disk holds the lowest and highest
// records and the count, as closing would write them.
TEST_F(SharedIndexTest, TheHeaderIsOnDiskAfterEveryChange) {
  GoBottom();
  Replace("A00");  // record 3 (EEE) becomes the lowest key
  std::string f = Read("T.IND");
  EXPECT_EQ(table_test::Get32(f, 2), 3u);
  EXPECT_EQ(table_test::Get32(f, 6), 5u);  // DDD is now the highest
  Append("ZZZ");
  f = Read("T.IND");
  EXPECT_EQ(table_test::Get32(f, 6), 6u);
  EXPECT_EQ(table_test::Get32(f, 13), 6u);
  EXPECT_EQ(table_test::Get32(Read("T.DBF"), 4), 6u);
}

// Index names that are not regular files are refused before they are
// opened, for opening and for a rebuild alike.
TEST_F(SharedIndexTest, IndexNamesThatAreNotRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo(Path("PIPE.IND").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(Path("DIR.IND").c_str(), 0755), 0);
  for (const char* name : {"PIPE.IND", "DIR.IND"}) {
    toolkit::shared.ErrorNumber = 0;
    SetIndex(StoredKey, name, 2);
    EXPECT_EQ(toolkit::shared.ErrorNumber, 5) << name;
    EXPECT_EQ(toolkit::shared.ErrorText, "Unable to open index: " + std::string(name) + " (not a regular file)");
    EXPECT_EQ(IndexFileName(2), "") << name;
    toolkit::shared.ErrorNumber = 0;
    Index_On(StoredKey, name);
    EXPECT_EQ(toolkit::shared.ErrorNumber, 5) << name;
    EXPECT_EQ(toolkit::shared.ErrorText, "Unable to open index: " + std::string(name) + " (not a regular file)");
  }
}

}  // namespace
}  // namespace index_test
