// The BBS data files: opening from both places, the version check, the two
// kept words, user records and the name tree, index and message records,
// and the advisory locks.
#include "mail/bbs_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/record_bytes.h"
#include "tests/mail/bbs_fixture.h"
#include "tests/support/run.h"

namespace mail::bbs {
namespace {

using kit_test::ReadFileBytes;
using kit_test::ScratchDir;
using kit_test::WriteFileBytes;

std::string Dir(const ScratchDir& dir) { return dir.path() + "/"; }

void PatchWord(const std::string& path, std::size_t offset, std::uint16_t value) {
  std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), offset + 2);
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
  WriteFileBytes(path, bytes);
}

void PatchUserWord(const ScratchDir& dir, int record, std::size_t offset, std::uint16_t value) {
  PatchWord(dir / "USER.BBS", static_cast<std::size_t>(record) * kUserRecordSize + offset, value);
}

class BbsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { mail_test::MakeBbs(dir_.path(), mail_test::StandardDescription()); }
  void TearDown() override { CloseBbsFiles(); }
  void OpenAll() { ASSERT_EQ(TryOpenBbsFiles(kAllBbsFiles, Dir(dir_)), OpenStatus::kOk); }
  ScratchDir dir_;
};

TEST(UserNameOrder, BytesCompareUnsignedAndAPrefixSortsFirst) {
  struct Case {
    std::string a, b;
    int order;  // sign of CompareNames(a, b)
  };
  const Case cases[] = {
      {"JOHN DOE", "JOHN DOE", 0},
      {"", "", 0},
      {"JOHN", "JOHN DOE", -1},    // a prefix first
      {"", "A", -1},
      {"ADAM", "BOB", -1},
      {"bob", "BOB", 1},           // no folding of case: 'b' is 0x62
      {"Z", "" "BC", -1},      // code page 437 letters sort after ASCII
      {"ÿ", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    const int got = CompareNames(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.order);
    const int back = CompareNames(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.order);
  }
}

TEST_F(BbsFilesTest, OpensAllFiveFromTheConfigDirectory) {
  OpenAll();
  for (int n = 0; n < kFileCount; ++n) EXPECT_TRUE(IsOpen(n)) << kFileNames[static_cast<std::size_t>(n)];
  EXPECT_EQ(ConfigVersion(), 162);
  EXPECT_TRUE(GraphicsFlag());
  CloseBbsFiles();
  for (int n = 0; n < kFileCount; ++n) EXPECT_FALSE(IsOpen(n));
}

TEST(BbsFilesPlaces, DataFilesComeFromDataPathFirstThenTheConfigDirectory) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "cfg").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "data").c_str(), 0755), 0);
  // DataPath in the DOS form, in another case than the directory has.
  mail_test::MakeBbs(dir / "cfg", "user 1 SYSOP\ndatapath " + dir.path() + "\\DATA\\\n", dir / "data");
  ASSERT_EQ(TryOpenBbsFiles(kAllBbsFiles, dir / "cfg/"), OpenStatus::kOk);
  EXPECT_NE(State().names[kUserFile].find("DATA"), std::string::npos) << State().names[kUserFile];
  CloseBbsFiles();

  // A DataPath that names nothing (here a DOS drive): the -p directory.
  ScratchDir other;
  mail_test::MakeBbs(other.path(), "user 1 SYSOP\ndatapath C:\\BBS\\\n");
  ASSERT_EQ(TryOpenBbsFiles(kAllBbsFiles, Dir(other)), OpenStatus::kOk);
  EXPECT_EQ(State().names[kMessageFile], Dir(other) + "MESSAGE.BBS");
  CloseBbsFiles();
}

TEST(BbsFilesPlaces, MissingFilesAndVersions) {
  struct Case {
    const char* missing;  // file removed, or nullptr
    int version;
    OpenStatus expected;
  };
  const std::vector<Case> cases = {
      {nullptr, 162, OpenStatus::kOk},
      {nullptr, 170, OpenStatus::kOk},
      {nullptr, 161, OpenStatus::kVersionMismatch},
      {nullptr, 150, OpenStatus::kVersionMismatch},
      {nullptr, -5, OpenStatus::kVersionMismatch},
      {"CONFIG.BBS", 162, OpenStatus::kUnableToOpen},
      {"SYSTEM.BBS", 162, OpenStatus::kUnableToOpen},
      {"USER.BBS", 162, OpenStatus::kUnableToOpen},
      {"INDEX.BBS", 162, OpenStatus::kUnableToOpen},
      {"MESSAGE.BBS", 162, OpenStatus::kUnableToOpen},
      // Version 0: SYSTEM.BBS is not looked for; INDEX.BBS is refused.
      {"SYSTEM.BBS", 0, OpenStatus::kVersionMismatch},
      // The version check comes before INDEX.BBS is opened.
      {"INDEX.BBS", 150, OpenStatus::kVersionMismatch},
      // ... but after USER.BBS.
      {"USER.BBS", 150, OpenStatus::kUnableToOpen},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    mail_test::MakeBbs(dir.path(), "user 1 SYSOP\nversion " + std::to_string(c.version) + "\n");
    if (c.missing != nullptr) {
      ASSERT_EQ(::unlink((dir / c.missing).c_str()), 0);
    }
    EXPECT_EQ(TryOpenBbsFiles(kAllBbsFiles, Dir(dir)), c.expected)
        << (c.missing ? c.missing : "none") << " version " << c.version;
    if (c.expected != OpenStatus::kOk) {
      for (int n = 0; n < kFileCount; ++n) {
        EXPECT_FALSE(IsOpen(n));
      }
    }
    CloseBbsFiles();
  }
}

TEST(BbsFilesOpenFailure, WritesTheMessageAndEndsWithCodeOne) {
  ScratchDir dir;
  EXPECT_EXIT(OpenBbsFiles(kAllBbsFiles, Dir(dir)), ::testing::ExitedWithCode(1),
              "Unable to open system files!");
  mail_test::MakeBbs(dir.path(), "user 1 SYSOP\nversion 150\n");
  EXPECT_EXIT(OpenBbsFiles(kAllBbsFiles, Dir(dir)), ::testing::ExitedWithCode(1),
              "Version mismatch - Please run CONFIG program");
}

TEST(BbsFilesConfig, KeptWordsAreSetToOneAndOtherBytesStay) {
  struct Case {
    std::uint16_t w130, w132;
    bool rewritten;
  };
  for (const Case& c : std::vector<Case>{{2, 1, true}, {1, 0, true}, {0, 0, true}, {1, 1, false}}) {
    ScratchDir dir;
    mail_test::MakeBbs(dir.path(), "user 1 SYSOP\nconfigwords " + std::to_string(c.w130) + " " +
                                       std::to_string(c.w132) + "\n");
    // Bytes the program does not know, all over the record.
    std::string before = ReadFileBytes(dir / "CONFIG.BBS");
    for (std::size_t i = 0; i < before.size(); i += 7) {
      if (i < 128 || (i > 134 && i < 521) || (i > 607 && i < 846) || i > 848) {
        before[i] = static_cast<char>(0xA5 ^ i);
      }
    }
    WriteFileBytes(dir / "CONFIG.BBS", before);
    utimbuf old_times{1000000000, 1000000000};
    ASSERT_EQ(::utime((dir / "CONFIG.BBS").c_str(), &old_times), 0);

    ASSERT_EQ(TryOpenBbsFiles(kAllBbsFiles, Dir(dir)), OpenStatus::kOk);
    CloseBbsFiles();
    const std::string after = ReadFileBytes(dir / "CONFIG.BBS");
    ASSERT_EQ(after.size(), kConfigRecordSize);
    std::string expected = before;
    expected[130] = 1, expected[131] = 0, expected[132] = 1, expected[133] = 0;
    EXPECT_EQ(after, expected) << c.w130 << "," << c.w132;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "CONFIG.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime != 1000000000, c.rewritten) << c.w130 << "," << c.w132;
  }
}

TEST(BbsFilesConfig, ShortRecordReadsAsZeros) {
  ScratchDir dir;
  mail_test::MakeBbs(dir.path(), "user 1 SYSOP\ngraphics on\nversion 162\n");
  const std::string full = ReadFileBytes(dir / "CONFIG.BBS");
  struct Case {
    std::size_t length;
    OpenStatus expected;
    bool graphics;
  };
  // Cut before the version (reads 0), inside it (low byte 162 stays, high 0)
  // and before the graphics flag.
  for (const Case& c : std::vector<Case>{{848, OpenStatus::kOk, true},
                                          {847, OpenStatus::kOk, true},
                                          {846, OpenStatus::kVersionMismatch, true},
                                          {100, OpenStatus::kVersionMismatch, false},
                                          {0, OpenStatus::kVersionMismatch, false}}) {
    WriteFileBytes(dir / "CONFIG.BBS", full.substr(0, c.length));
    EXPECT_EQ(TryOpenBbsFiles(kAllBbsFiles, Dir(dir)), c.expected) << c.length;
    EXPECT_EQ(GraphicsFlag(), c.graphics) << c.length;
    CloseBbsFiles();
  }
}

TEST_F(BbsFilesTest, ReadUserGivesTheDeletedUserOutsideTheFile) {
  OpenAll();
  ASSERT_EQ(UserRecordCount(), 6);
  EXPECT_EQ(UserName(ReadUser(1)), "IVO MAREK");
  EXPECT_EQ(UserCheckByte(ReadUser(2)), 7);
  for (std::int32_t n : {-1, 6, 7, 100000}) {
    const UserRecord user = ReadUser(n);
    EXPECT_EQ(UserName(user), "<deleted user>") << n;
    EXPECT_EQ(UserCheckByte(user), 0) << n;
    EXPECT_EQ(UserLeftChild(user), 0xFFFF) << n;
    EXPECT_EQ(UserRightChild(user), 0) << n;
    std::array<std::uint8_t, kUserRecordSize> rest = user.bytes;
    for (std::size_t i = 0; i <= 14; ++i) rest[i] = 0;
    rest[172] = rest[173] = 0;
    EXPECT_EQ(rest, (std::array<std::uint8_t, kUserRecordSize>{})) << n;
  }
}

TEST_F(BbsFilesTest, ReadUserIgnoresAPartialLastRecord) {
  std::string bytes = ReadFileBytes(dir_ / "USER.BBS");
  WriteFileBytes(dir_ / "USER.BBS", bytes.substr(0, bytes.size() - 10));
  OpenAll();
  EXPECT_EQ(UserRecordCount(), 5);
  EXPECT_EQ(UserName(ReadUser(5)), "<deleted user>");
  EXPECT_EQ(UserName(ReadUser(4)), "ZORA QUIST");
}

TEST_F(BbsFilesTest, WriteUserKeepsEveryByteAndAppendsOnlyAtTheEnd) {
  OpenAll();
  UserRecord user = ReadUser(3);
  for (std::size_t i = 26; i < kUserRecordSize; ++i) user.bytes[i] = static_cast<std::uint8_t>(i * 3);
  SetUserFirstMessage(&user, 77);
  SetUserLastMessage(&user, 88);
  WriteUser(3, user);
  EXPECT_EQ(ReadUser(3).bytes, user.bytes);
  EXPECT_EQ(UserFirstMessage(ReadUser(3)), 77);
  EXPECT_EQ(UserLastMessage(ReadUser(3)), 88);

  WriteUser(6, user);  // the record count: appends
  EXPECT_EQ(UserRecordCount(), 7);
  WriteUser(8, user);  // beyond: nothing
  WriteUser(-1, user);
  EXPECT_EQ(UserRecordCount(), 7);
  EXPECT_EQ(ReadFileBytes(dir_ / "USER.BBS").size(), 7 * kUserRecordSize);
}

TEST_F(BbsFilesTest, FindUserWalksTheNameTree) {
  OpenAll();
  struct Case {
    const char* name;
    std::uint16_t number;
  };
  const std::vector<Case> cases = {
      {"IVO MAREK", 1}, {"ABE TOLLO", 2}, {"RITA VANEK", 3}, {"ZORA QUIST", 4}, {"BERT OLM", 5},
      {"ABE", 0},          // a prefix of a stored name sorts before it
      {"ABE TOLLOX", 0},   // a stored name is a prefix of it
      {"abe tollo", 0},    // exact: the caller passes upper case
      {"ABE TOLLO ", 0},   // no blanks are trimmed
      {"", 0},
      {"<DELETED USER>", 0},
  };
  for (const Case& c : cases) {
    const FoundUser found = FindUser(c.name);
    EXPECT_EQ(found.number, c.number) << c.name;
    if (c.number != 0) {
      EXPECT_EQ(UserName(found.record), c.name);
    }
  }
}

TEST_F(BbsFilesTest, FindUserEndsOnADamagedTree) {
  // ABE TOLLO (2) is left of the root; BERT OLM (5) right of ABE.
  struct Case {
    int record;
    std::size_t offset;
    std::uint16_t child;
    const char* name;
  };
  const std::vector<Case> cases = {
      {5, kUserLeftChild, 1, "ADA"},       // back to the root: a loop
      {2, kUserRightChild, 2, "BERT"},     // a record that points at itself
      {5, kUserRightChild, 999, "BZZ"},    // a child beyond the file
      {5, kUserRightChild, 0xFFFF, "BZZ"}, // the deleted user's child
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    mail_test::MakeBbs(dir.path(), mail_test::StandardDescription());
    PatchUserWord(dir, c.record, c.offset, c.child);
    ASSERT_EQ(TryOpenBbsFiles(kAllBbsFiles, Dir(dir)), OpenStatus::kOk);
    EXPECT_EQ(FindUser(c.name).number, 0) << c.name;
    EXPECT_EQ(FindUser("IVO MAREK").number, 1);
    CloseBbsFiles();
  }
  // A user file without user 1.
  ScratchDir dir;
  mail_test::MakeBbs(dir.path(), mail_test::StandardDescription());
  WriteFileBytes(dir / "USER.BBS", std::string(kUserRecordSize, '\0'));
  ASSERT_EQ(TryOpenBbsFiles(kAllBbsFiles, Dir(dir)), OpenStatus::kOk);
  EXPECT_EQ(FindUser("IVO MAREK").number, 0);
  CloseBbsFiles();
}

TEST_F(BbsFilesTest, IndexRecordsRoundTripWithUnknownBytes) {
  OpenAll();
  IndexRecord index = ReadIndex(1);
  const IndexRecord second = ReadIndex(2);
  EXPECT_EQ(SubboardName(index), "General");
  EXPECT_EQ(SubboardName(ReadIndex(2)), "Surveys");
  EXPECT_EQ(SubboardName(ReadIndex(24)), "");
  EXPECT_EQ(IndexMessageCount(index), 0);
  for (std::size_t i = 0; i < kIndexRecordSize; ++i) index.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  WriteIndex(1, index);
  EXPECT_EQ(ReadIndex(1).bytes, index.bytes);
  EXPECT_EQ(IndexEntry(index, 1), bytes::GetWord(index.bytes, 33));
  EXPECT_EQ(IndexEntry(index, 480), bytes::GetWord(index.bytes, 991));
  EXPECT_EQ(IndexEntry(index, 0), 0);
  EXPECT_EQ(IndexEntry(index, 481), 0);
  EXPECT_EQ(ReadIndex(2).bytes, second.bytes);
}

TEST_F(BbsFilesTest, AnIndexRecordMissingFromTheFileIsAnIoError) {
  std::string bytes = ReadFileBytes(dir_ / "INDEX.BBS");
  WriteFileBytes(dir_ / "INDEX.BBS", bytes.substr(0, 3 * kIndexRecordSize + 100));
  OpenAll();
  EXPECT_EQ(SubboardName(ReadIndex(2)), "Surveys");
  EXPECT_EXIT(ReadIndex(3), ::testing::ExitedWithCode(100), "Runtime error 100");
}

TEST_F(BbsFilesTest, MessageRecordsBeyondTheEndReadAsZeros) {
  OpenAll();
  EXPECT_EQ(MessageRecordCount(), 1u);
  MessageRecord rec;
  for (std::size_t i = 0; i < kMessageRecordSize; ++i) rec.bytes[i] = static_cast<std::uint8_t>(200 - i);
  WriteMessageRecord(1, rec);  // appends
  EXPECT_EQ(MessageRecordCount(), 2u);
  EXPECT_EQ(ReadMessageRecord(1).bytes, rec.bytes);
  for (std::uint16_t n : {std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{65535}}) {
    EXPECT_EQ(ReadMessageRecord(n).bytes, MessageRecord{}.bytes) << n;
  }
  // A partial record at the end is not counted.
  CloseBbsFiles();
  const std::string bytes = ReadFileBytes(dir_ / "MESSAGE.BBS");
  WriteFileBytes(dir_ / "MESSAGE.BBS", bytes + std::string(40, 'x'));
  OpenAll();
  EXPECT_EQ(MessageRecordCount(), 2u);
  EXPECT_EQ(ReadMessageRecord(2).bytes, MessageRecord{}.bytes);
}

// Whether another process sees a write lock on the file.
bool LockedForOthers(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0) ::_exit(2);
    ::_exit(probe.l_type == F_UNLCK ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(BbsFilesTest, LocksAreRealAdvisoryLocks) {
  OpenAll();
  for (int n : {kUserFile, kIndexFile, kMessageFile}) {
    const std::string path = dir_ / kFileNames[static_cast<std::size_t>(n)];
    EXPECT_FALSE(LockedForOthers(path)) << path;
    LockFile(n);
    EXPECT_TRUE(LockedForOthers(path)) << path;
    UnlockFile(n);
    EXPECT_FALSE(LockedForOthers(path)) << path;
  }
  LockFile(kMessageFile);
  CloseBbsFiles();  // closing releases every lock
  EXPECT_FALSE(LockedForOthers(dir_ / "MESSAGE.BBS"));
  LockFile(kMessageFile);  // a file that is not open: nothing, no failure
}

TEST_F(BbsFilesTest, RecordCountsFollowTheWritesUnderTheLockAndOthersOutsideIt) {
  OpenAll();
  const std::string path = dir_ / "MESSAGE.BBS";
  const std::uint32_t start = MessageRecordCount();
  MessageRecord rec;
  rec.bytes[4] = 1;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::uint32_t before = MessageRecordCount();
    LockFile(kMessageFile);
    EXPECT_EQ(MessageRecordCount(), before);
    WriteMessageRecord(static_cast<std::uint16_t>(before), rec);  // appends
    EXPECT_EQ(MessageRecordCount(), before + 1);
    WriteMessageRecord(static_cast<std::uint16_t>(before + 3), rec);  // leaves a gap
    EXPECT_EQ(MessageRecordCount(), before + 4);
    WriteMessageRecord(1, rec);  // inside: no change
    EXPECT_EQ(MessageRecordCount(), before + 4);
    EXPECT_EQ(ReadMessageRecord(static_cast<std::uint16_t>(before + 3)).bytes, rec.bytes);
    UnlockFile(kMessageFile);
    EXPECT_EQ(ReadFileBytes(path).size(), 96u * (before + 4));
    // Another program appends while the file is not locked: seen at once,
    // and by the next lock.
    WriteFileBytes(path, ReadFileBytes(path) + std::string(96 * 2, 'm'));
    EXPECT_EQ(MessageRecordCount(), before + 6);
  }
  EXPECT_EQ(MessageRecordCount(), start + 12);

  // The user file: a record read whole under the lock may be written back
  // without asking for the size, one beyond the end is still refused.
  const std::int32_t users = UserRecordCount();
  LockFile(kUserFile);
  UserRecord user = ReadUser(1);
  SetUserName(&user, "CHANGED");
  WriteUser(1, user);
  WriteUser(users + 1, user);  // past the end: nothing
  WriteUser(users, user);      // just after the end: appended
  UnlockFile(kUserFile);
  EXPECT_EQ(UserName(ReadUser(1)), "CHANGED");
  EXPECT_EQ(UserRecordCount(), users + 1);
  EXPECT_EQ(ReadFileBytes(dir_ / "USER.BBS").size(), kUserRecordSize * static_cast<std::size_t>(users + 1));
}

}  // namespace
}  // namespace mail::bbs
