// The file seam: what a fault sees of each file call, that a refused call
// does nothing, and that the fault is gone with its scope.
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/files.h"
#include "tests/support/run.h"

namespace {

using platform::File;
using platform::FileCall;
using platform::FileCallInfo;
using platform::OpenMode;
using platform::ScopedFileFault;

// ScopedFileFault installs a callback that is asked before a file call is carried out: 0 lets the
// call go ahead, and a DOS error number makes it fail with that number and change nothing. The
// tests record calls as they pass, refuse chosen ones and nest two scopes, then compare return
// codes and file contents. A fault also reaches a File that was opened before the scope began, and
// the end of the scope puts back what was in force before it.
struct Seen {
  FileCall call;
  std::string name, to;
  std::int64_t offset;
  std::size_t size;
};

TEST(FileFaults, EachCallShowsItsNameOffsetAndSize) {
  kit_test::ScratchDir dir;
  const std::string name = dir.path() + "/REC.DAT";
  std::vector<Seen> seen;
  {
    ScopedFileFault fault([&](const FileCallInfo& c) {
      seen.push_back({c.call, std::string(c.name), std::string(c.to), c.offset, c.size});
      return 0;
    });
    File f;
    ASSERT_EQ(f.Create(name), 0);
    ASSERT_EQ(f.WriteRecord(2, 10, "0123456789"), 0);
    char buf[4];
    std::size_t got = 0;
    ASSERT_EQ(f.ReadRecord(1, 4, buf, &got), 0);
    ASSERT_EQ(f.Truncate(20), 0);
    ASSERT_EQ(f.Flush(), 0);
    ASSERT_EQ(f.Close(), 0);
    ASSERT_EQ(platform::RenameFile(name, dir.path() + "/NEW.DAT"), 0);
  }
  const std::string path = dir.path() + "/REC.DAT";
  // A record call arrives as a seek and then the transfer, both at record number times record
  // size: 2 * 10 = 20 and 1 * 4 = 4. Calls without a position show offset -1, and only the read
  // and the write show a size.
  const std::vector<Seen> expected = {
      {FileCall::kCreate, name, "", -1, 0},
      {FileCall::kSeek, path, "", 20, 0},
      {FileCall::kWrite, path, "", 20, 10},
      {FileCall::kSeek, path, "", 4, 0},
      {FileCall::kRead, path, "", 4, 4},
      {FileCall::kTruncate, path, "", 20, 0},
      {FileCall::kFlush, path, "", -1, 0},
      {FileCall::kClose, path, "", -1, 0},
      {FileCall::kRename, name, dir.path() + "/NEW.DAT", -1, 0},
  };
  // This must stop the test on a mismatch, since the loop indexes expected by the length of seen.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].call, expected[i].call);
    EXPECT_EQ(seen[i].name, expected[i].name);
    EXPECT_EQ(seen[i].to, expected[i].to);
    EXPECT_EQ(seen[i].offset, expected[i].offset);
    EXPECT_EQ(seen[i].size, expected[i].size);
  }
}

TEST(FileFaults, ARefusedCallDoesNothingAndTheFaultEndsWithItsScope) {
  kit_test::ScratchDir dir;
  dir.WriteFile("DATA.BIN", "abcdef");
  const std::string name = dir.path() + "/DATA.BIN";
  File f;
  {
    ScopedFileFault fault([](const FileCallInfo& c) {
      return c.call == FileCall::kOpen ? static_cast<int>(platform::kDosAccessDenied) : 0;
    });
    EXPECT_EQ(f.Open(name, OpenMode::kReadWrite), platform::kDosAccessDenied);
    EXPECT_FALSE(f.IsOpen());
  }
  ASSERT_EQ(f.Open(name, OpenMode::kReadWrite), 0);
  {
    ScopedFileFault fault([](const FileCallInfo& c) {
      switch (c.call) {
        case FileCall::kWrite: return static_cast<int>(platform::kDosDiskWriteError);
        case FileCall::kTruncate: return static_cast<int>(platform::kDosDiskWriteError);
        case FileCall::kClose: return static_cast<int>(platform::kDosInvalidHandle);
        case FileCall::kRename: return static_cast<int>(platform::kDosAccessDenied);
        // Seeks still go ahead, so WriteRecord gets as far as its write and returns that call's
        // error.
        default: return 0;
      }
    });
    EXPECT_EQ(f.WriteRecord(0, 3, "XYZ"), platform::kDosDiskWriteError);
    EXPECT_EQ(f.Truncate(1), platform::kDosDiskWriteError);
    EXPECT_EQ(f.Close(), platform::kDosInvalidHandle);
    // A refused Close leaves the file open, which is why f can still write and close after the
    // scope.
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(platform::RenameFile(name, dir.path() + "/OTHER.BIN"), platform::kDosAccessDenied);
  }
  EXPECT_EQ(dir.ReadFile("DATA.BIN"), "abcdef");
  EXPECT_FALSE(platform::FileExists(dir.path() + "/OTHER.BIN"));
  // Without the fault the same calls go through.
  EXPECT_EQ(f.WriteRecord(0, 3, "XYZ"), 0);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(dir.ReadFile("DATA.BIN"), "XYZdef");
}

TEST(FileFaults, ScopesNestAndGiveBackTheOuterFault) {
  kit_test::ScratchDir dir;
  const std::string name = dir.path() + "/N.DAT";
  int outer = 0, inner = 0;
  ScopedFileFault a([&](const FileCallInfo& c) {
    // Counting only creates leaves out the other calls that reach the callback. The inner fault
    // replaces the outer one rather than adding to it, so f's create counts for inner alone and
    // g's for outer alone.
    if (c.call == FileCall::kCreate) ++outer;
    return 0;
  });
  {
    ScopedFileFault b([&](const FileCallInfo& c) {
      if (c.call == FileCall::kCreate) ++inner;
      return 0;
    });
    File f;
    ASSERT_EQ(f.Create(name), 0);
  }
  File g;
  ASSERT_EQ(g.Create(name), 0);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outer, 1);
}

}  // namespace
