// The index engine's failed writes, made at the platform's file seam: a
// node written while a key is added, the header written when an order is
// closed, and the rename that puts a rebuilt index in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_faults.h"
#include "tests/index/index_fixture.h"
#include "toolkit/table/table.h"

namespace index_test {
namespace {

using platform::FileCall;
using platform::FileCallInfo;
using toolkit::index::CloseAllIndexes;
using toolkit::index::SetIndex;

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class IndexWriteFaultTest : public IndexTest {
 protected:
  // T.DBF with the keys, T.IND built over them and open as order 1.
  void Indexed(const std::vector<std::string>& keys) {
    MakeTable("T", keys);
    ASSERT_TRUE(Use("T"));
    Build("T");
    ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  }
};

TEST_F(IndexWriteFaultTest, ANodeWriteThatFailsIsReported) {
  Indexed({"BBB", "AAA"});
  std::vector<std::int64_t> failed_at;  // offsets of the writes refused
  {
    platform::ScopedFileFault fault([&](const FileCallInfo& c) {
      if (c.call != FileCall::kWrite || !EndsWith(c.name, "T.IND")) return 0;
      failed_at.push_back(c.offset);
      return static_cast<int>(platform::kDosDiskWriteError);
    });
    Append("CCC");
  }
  ASSERT_FALSE(failed_at.empty()) << "adding a key wrote no node";
  EXPECT_GT(failed_at.front(), 0) << "a node, not the header at offset 0";
  EXPECT_EQ(toolkit::shared.ErrorNumber, platform::kDosDiskWriteError);
  EXPECT_EQ(toolkit::shared.ErrorText, "Error writing index file: T.IND");
}

TEST_F(IndexWriteFaultTest, AHeaderWriteThatFailsAtClosingIsReportedAndTheOrderIsClosed) {
  Indexed({"BBB", "AAA"});
  int header_writes = 0;
  {
    platform::ScopedFileFault fault([&](const FileCallInfo& c) {
      if (c.call != FileCall::kWrite || !EndsWith(c.name, "T.IND") || c.offset != 0) return 0;
      ++header_writes;
      return static_cast<int>(platform::kDosDiskWriteError);
    });
    CloseAllIndexes(1);
  }
  EXPECT_EQ(header_writes, 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, platform::kDosDiskWriteError);
  EXPECT_EQ(toolkit::shared.ErrorText, "Error writing index file: T.IND");
  // The order is gone: the table moves in record order again, and the file
  // opens again as it was before the failed close.
  toolkit::shared.ErrorNumber = 0;
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{1, 2}));
  SetIndex(StoredKey, "T", 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  EXPECT_EQ(KeyOrder(), (std::vector<std::int32_t>{2, 1}));
}

TEST_F(IndexWriteFaultTest, ARebuildWhoseRenameFailsLeavesTheOldIndexAndNoWorkFile) {
  Indexed({"CCC", "AAA", "BBB"});
  CloseAllIndexes(1);
  const std::string old_index = Read("T.IND");
  toolkit::table::GO(1);
  Replace("DDD");  // the rebuild would order differently
  ASSERT_EQ(toolkit::shared.ErrorNumber, 0) << toolkit::shared.ErrorText;
  int renames = 0;
  {
    platform::ScopedFileFault fault([&](const FileCallInfo& c) {
      if (c.call != FileCall::kRename || !EndsWith(c.to, "T.IND")) return 0;
      ++renames;
      return static_cast<int>(platform::kDosAccessDenied);
    });
    toolkit::index::Index_On(StoredKey, "T");
  }
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(toolkit::shared.ErrorNumber, platform::kDosAccessDenied);
  EXPECT_EQ(toolkit::shared.ErrorText, "Error creating index file: T.IND");
  EXPECT_EQ(Read("T.IND"), old_index);
  EXPECT_FALSE(Exists("INDEXNEW.$$$"));
  EXPECT_FALSE(Exists("HASHTABL.$$$"));
}

}  // namespace
}  // namespace index_test
