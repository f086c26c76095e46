// DOS file services: name resolution, handles by block and record, delete and
// rename, text lines, and the DOS error numbers of every failure.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::OpenMode;

// A scratch directory laid out like a BBS directory, with names in the
// cases real systems leave behind.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "DATA");
    fs::create_directories(dir_ / "Mixed/Sub");
    dir_.WriteFile("CONFIG.BBS", "config");
    dir_.WriteFile("DATA/Users.DBF", "users");
    dir_.WriteFile("Mixed/Sub/Deep.Txt", "deep");
    dir_.WriteFile("README.TXT", "upper");
    dir_.WriteFile("Readme.txt", "mixed");
    dir_.WriteFile("GRÜN.TXT", "green");  // UTF-8 on disk
  }

  // A DOS name inside the scratch directory, with DOS separators.
  std::string Dos(const std::string& name) const { return dir_.path() + "\\" + name; }
  // What a resolved path names, relative to the scratch directory.
  std::string Rel(const std::string& path) const {
    return path.substr(0, dir_.path().size() + 1) == dir_.path() + "/"
               ? path.substr(dir_.path().size() + 1)
               : "<outside: " + path + ">";
  }

  kit_test::ScratchDir dir_;
};

TEST_F(FilesTest, ExistingNamesResolveIgnoringCaseComponentByComponent) {
  struct Case { const char* dos; const char* found; };
  const Case cases[] = {
      {"config.bbs", "CONFIG.BBS"},
      {"Config.Bbs", "CONFIG.BBS"},
      {"data\\users.dbf", "DATA/Users.DBF"},
      {"DATA/USERS.DBF", "DATA/Users.DBF"},
      {"data/Users.DBF", "DATA/Users.DBF"},
      {"mixed\\SUB\\deep.txt", "Mixed/Sub/Deep.Txt"},
      {"mixed\\\\sub\\/deep.txt", "Mixed/Sub/Deep.Txt"},  // doubled separators
      {"data\\..\\config.bbs", "DATA/../CONFIG.BBS"},
      {".\\config.bbs", "./CONFIG.BBS"},
      {"data\\", "DATA"},
      // An exact match wins over other spellings; otherwise the first in
      // byte order.
      {"Readme.txt", "Readme.txt"},
      {"README.TXT", "README.TXT"},
      {"readme.TXT", "README.TXT"},
      // Code page 437 bytes: U with umlaut (0x9A), u with umlaut (0x81).
      {"GR\x9AN.TXT", "GRÜN.TXT"},
      {"gr\x81n.txt", "GRÜN.TXT"},
  };
  for (const Case& c : cases) {
    platform::ResolvedName r = platform::ResolveExisting(Dos(c.dos));
    EXPECT_EQ(r.error, 0) << c.dos;
    EXPECT_EQ(Rel(r.path), c.found) << c.dos;
  }
}

TEST_F(FilesTest, RelativeNamesResolveFromTheCurrentDirectory) {
  const fs::path old = fs::current_path();
  fs::current_path(dir_.path());
  File f;
  const int open_err = f.Open("config.bbs", OpenMode::kRead);
  const platform::ResolvedName r = platform::ResolveExisting("data\\users.dbf");
  const platform::ResolvedName missing = platform::ResolveExisting("nodir\\users.dbf");
  fs::current_path(old);
  EXPECT_EQ(open_err, 0);
  EXPECT_EQ(f.path(), "CONFIG.BBS");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.path, "DATA/Users.DBF");
  EXPECT_EQ(missing.error, platform::kDosPathNotFound);
}

TEST_F(FilesTest, BadNamesGiveTheirDosErrorNumbers) {
  struct Case { std::string dos; int error; };
  const std::vector<Case> cases = {
      {Dos("missing.txt"), 2},
      {Dos("data\\missing.dbf"), 2},
      {Dos("nodir\\users.dbf"), 3},
      {Dos("nodir\\deeper\\users.dbf"), 3},
      {Dos("config.bbs\\users.dbf"), 3},  // a file used as a directory
      {"C:\\CONFIG.BBS", 3},
      {"c:config.bbs", 3},
      {"", 2},
      {std::string("CONFIG.BBS\0X", 12), 3},
      {Dos(std::string(300, 'A')), 3},  // longer than the host allows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ResolveExisting(c.dos).error, c.error) << c.dos;
    File f;
    EXPECT_EQ(f.Open(c.dos, OpenMode::kRead), c.error) << c.dos;
    EXPECT_FALSE(f.IsOpen());
  }
  // A directory cannot be opened as a file, deleted as one, or created over.
  File f;
  EXPECT_EQ(f.Open(Dos("data"), OpenMode::kRead), platform::kDosAccessDenied);
  EXPECT_EQ(f.Create(Dos("DATA")), platform::kDosAccessDenied);
  EXPECT_EQ(platform::DeleteFile(Dos("data")), platform::kDosAccessDenied);
  EXPECT_TRUE(fs::is_directory(dir_ / "DATA"));
}

// Runs `fn` in a child process that has no override of file permissions (a
// root test run drops to the unprivileged user first); returns fn's result.
int WithoutPrivileges(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(250);
    ::_exit(fn() & 0xFF);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(FilesTest, DirectoriesWithoutPermissionGiveFive) {
  fs::create_directories(dir_ / "Open");
  fs::create_directories(dir_ / "Shut");
  fs::create_directories(dir_ / "Unlisted");
  dir_.WriteFile("Open/Mail.Txt", "x");
  dir_.WriteFile("Shut/Mail.Txt", "x");
  dir_.WriteFile("Unlisted/Mail.Txt", "x");
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_ / "Open", fs::perms::all);
  fs::permissions(dir_ / "Shut", fs::perms::none);  // neither searchable nor listable
  fs::permissions(dir_ / "Unlisted", fs::perms::owner_exec | fs::perms::group_exec |
                                         fs::perms::others_exec);  // searchable, not listable
  fs::permissions(dir_ / "Unlisted/Mail.Txt", fs::perms::all);

  // The control case shows the unprivileged child can reach the scratch
  // directory at all.
  struct Case { std::string dos; int error; };
  const std::vector<Case> cases = {
      {Dos("open\\mail.txt"), 0},
      {Dos("shut\\mail.txt"), 5},
      {Dos("shut\\Mail.Txt"), 5},
      {Dos("shut\\inner\\x.txt"), 5},
      {Dos("Unlisted\\Mail.Txt"), 0},  // the exact name needs no listing
      {Dos("unlisted\\mail.txt"), 5},  // another spelling does
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutPrivileges([&] { return platform::ResolveExisting(c.dos).error; }), c.error)
        << c.dos;
  }
  EXPECT_EQ(WithoutPrivileges([&] {
              File f;
              return f.Open(Dos("shut\\mail.txt"), OpenMode::kRead);
            }),
            5);
  EXPECT_EQ(WithoutPrivileges([&] {
              File f;
              return f.Open(Dos("open\\mail.txt"), OpenMode::kRead);
            }),
            0);
}

TEST_F(FilesTest, CreateKeepsANewNameAsGivenAndReusesAnExistingOne) {
  File f;
  ASSERT_EQ(f.Create(Dos("data\\New\x81.Txt")), 0);  // u umlaut
  ASSERT_EQ(f.Write("abc", 3), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_EQ(dir_.ReadFile("DATA/Newü.Txt"), "abc");

  // Creating CONFIG.BBS under another spelling empties the existing file
  // rather than adding a second one beside it.
  ASSERT_EQ(f.Create(Dos("config.bbs")), 0);
  ASSERT_EQ(f.Close(), 0);
  EXPECT_TRUE(dir_.Exists("CONFIG.BBS"));
  EXPECT_FALSE(dir_.Exists("config.bbs"));
  EXPECT_EQ(dir_.ReadFile("CONFIG.BBS"), "");

  EXPECT_EQ(f.Create(Dos("nodir\\new.txt")), platform::kDosPathNotFound);
  EXPECT_EQ(f.Create("C:NEW.TXT"), platform::kDosPathNotFound);
}

TEST_F(FilesTest, BlockAccessSeekSizeAndTruncate) {
  File f;
  ASSERT_EQ(f.Create(Dos("block.bin")), 0);
  ASSERT_EQ(f.Write("0123456789", 10), 0);
  std::int64_t n = -1;
  ASSERT_EQ(f.Position(&n), 0);
  EXPECT_EQ(n, 10);
  ASSERT_EQ(f.Size(&n), 0);
  EXPECT_EQ(n, 10);

  char buf[16] = {};
  std::size_t got = 99;
  ASSERT_EQ(f.Seek(6), 0);
  ASSERT_EQ(f.Read(buf, sizeof buf, &got), 0);  // short at the end, not an error
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_EQ(f.Read(buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(f.Seek(8), 0);
  EXPECT_EQ(f.ReadExact(buf, 3), platform::kDosDiskReadError);
  ASSERT_EQ(f.Seek(2), 0);
  ASSERT_EQ(f.ReadExact(buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "234");

  // Writing past the end leaves a gap of zero bytes.
  ASSERT_EQ(f.Seek(12), 0);
  ASSERT_EQ(f.Write("Z", 1), 0);
  ASSERT_EQ(f.Flush(), 0);
  EXPECT_EQ(dir_.ReadFile("block.bin"), std::string("0123456789\0\0Z", 13));

  ASSERT_EQ(f.Truncate(4), 0);
  ASSERT_EQ(f.Size(&n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(dir_.ReadFile("block.bin"), "0123");
  EXPECT_EQ(f.Seek(-1), platform::kDosDiskReadError);
  EXPECT_EQ(f.Truncate(-1), platform::kDosDiskWriteError);
}

TEST_F(FilesTest, RecordAccess) {
  File f;
  ASSERT_EQ(f.Create(Dos("records.dat")), 0);
  for (std::int64_t i = 0; i < 3; ++i) {
    const std::string rec = "rec" + std::to_string(i);
    ASSERT_EQ(f.WriteRecord(i, 4, rec.data()), 0);
  }
  const std::string rec9 = "NINE";
  ASSERT_EQ(f.WriteRecord(1, 4, rec9.data()), 0);  // overwrite in place
  EXPECT_EQ(dir_.ReadFile("records.dat"), "rec0NINErec2");

  char buf[8] = {};
  std::size_t got = 0;
  ASSERT_EQ(f.ReadRecord(2, 4, buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "rec2");
  std::int64_t pos = 0;
  ASSERT_EQ(f.Position(&pos), 0);
  EXPECT_EQ(pos, 12);  // after the record, as seek + block read leave it
  ASSERT_EQ(f.ReadRecord(3, 4, buf, &got), 0);  // beyond the end: nothing
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(f.ReadRecord(2, 5, buf, &got), 0);  // a cut last record of 5 bytes
  EXPECT_EQ(std::string(buf, got), "c2");

  // Out-of-range record numbers fail instead of wrapping around.
  EXPECT_EQ(f.ReadRecord(-1, 4, buf, &got), platform::kDosDiskReadError);
  EXPECT_EQ(f.WriteRecord(-1, 4, buf), platform::kDosDiskWriteError);
  EXPECT_EQ(f.WriteRecord(INT64_MAX / 2, 4, buf), platform::kDosDiskWriteError);
  EXPECT_EQ(f.ReadRecord(0, 0, buf, &got), platform::kDosDiskReadError);
  EXPECT_EQ(dir_.ReadFile("records.dat"), "rec0NINErec2");
}

TEST_F(FilesTest, AccessAtAnOffsetLeavesThePosition) {
  File f;
  ASSERT_EQ(f.Create(Dos("at.dat")), 0);
  ASSERT_EQ(f.Write("0123456789", 10), 0);
  ASSERT_EQ(f.Seek(3), 0);
  ASSERT_EQ(f.WriteAt(8, "ABCD", 4), 0);  // past the end: the file grows
  ASSERT_EQ(f.WriteAt(0, "x", 1), 0);
  EXPECT_EQ(dir_.ReadFile("at.dat"), "x1234567ABCD");
  char buf[8] = {};
  std::size_t got = 99;
  ASSERT_EQ(f.ReadAt(6, buf, 4, &got), 0);
  EXPECT_EQ(std::string(buf, got), "67AB");
  ASSERT_EQ(f.ReadAt(10, buf, 8, &got), 0);  // short at the end of the file
  EXPECT_EQ(std::string(buf, got), "CD");
  ASSERT_EQ(f.ReadAt(40, buf, 8, &got), 0);
  EXPECT_EQ(got, 0u);
  std::int64_t pos = 0;
  ASSERT_EQ(f.Position(&pos), 0);
  EXPECT_EQ(pos, 3);  // neither moved it
  ASSERT_EQ(f.Read(buf, 2, &got), 0);
  EXPECT_EQ(std::string(buf, got), "34");

  EXPECT_EQ(f.ReadAt(-1, buf, 1, &got), platform::kDosDiskReadError);
  EXPECT_EQ(f.WriteAt(-1, "y", 1), platform::kDosDiskWriteError);
  File r;
  ASSERT_EQ(r.Open(Dos("at.dat"), OpenMode::kRead), 0);
  EXPECT_EQ(r.WriteAt(0, "y", 1), platform::kDosAccessDenied);
  File w;
  ASSERT_EQ(w.Open(Dos("at.dat"), OpenMode::kWrite), 0);
  EXPECT_EQ(w.ReadAt(0, buf, 1, &got), platform::kDosAccessDenied);
  File closed;
  EXPECT_EQ(closed.ReadAt(0, buf, 1, &got), platform::kDosInvalidHandle);
  EXPECT_EQ(closed.WriteAt(0, "y", 1), platform::kDosInvalidHandle);
  EXPECT_EQ(dir_.ReadFile("at.dat"), "x1234567ABCD");
}

TEST_F(FilesTest, HandlesRefuseWhatTheirModeOrStateForbids) {
  File r;
  ASSERT_EQ(r.Open(Dos("config.bbs"), OpenMode::kRead), 0);
  EXPECT_EQ(r.Write("x", 1), platform::kDosAccessDenied);
  EXPECT_EQ(r.Truncate(0), platform::kDosAccessDenied);
  File w;
  ASSERT_EQ(w.Open(Dos("config.bbs"), OpenMode::kWrite), 0);
  char c = 0;
  std::size_t got = 0;
  EXPECT_EQ(w.Read(&c, 1, &got), platform::kDosAccessDenied);
  ASSERT_EQ(w.Write("C", 1), 0);  // kWrite does not empty the file
  EXPECT_EQ(dir_.ReadFile("CONFIG.BBS"), "Config");

  File closed;
  std::int64_t n = 0;
  EXPECT_EQ(closed.Read(&c, 1, &got), platform::kDosInvalidHandle);
  EXPECT_EQ(closed.Write("x", 1), platform::kDosInvalidHandle);
  EXPECT_EQ(closed.Seek(0), platform::kDosInvalidHandle);
  EXPECT_EQ(closed.Size(&n), platform::kDosInvalidHandle);
  EXPECT_EQ(closed.Flush(), platform::kDosInvalidHandle);
  EXPECT_EQ(closed.Close(), platform::kDosInvalidHandle);
  EXPECT_EQ(closed.ReadRecord(0, 4, &c, &got), platform::kDosInvalidHandle);
}

TEST_F(FilesTest, AFullDiskIsAWriteError) {
  File f;
  ASSERT_EQ(f.Open("/dev/full", OpenMode::kWrite), 0);
  EXPECT_EQ(f.Write("x", 1), platform::kDosDiskWriteError);
}

TEST_F(FilesTest, MovedHandlesKeepTheirFile) {
  File a;
  ASSERT_EQ(a.Open(Dos("config.bbs"), OpenMode::kRead), 0);
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
  ASSERT_TRUE(b.IsOpen());
  File c;
  ASSERT_EQ(c.Open(Dos("readme.txt"), OpenMode::kRead), 0);
  const int replaced_fd = c.fd();
  c = std::move(b);
  EXPECT_EQ(::fcntl(replaced_fd, F_GETFD), -1);  // the replaced handle was closed
  char buf[6] = {};
  ASSERT_EQ(c.ReadExact(buf, 6), 0);
  EXPECT_EQ(std::string(buf, 6), "config");
}

TEST_F(FilesTest, DeleteRenameAndExists) {
  EXPECT_TRUE(platform::FileExists(Dos("config.bbs")));
  EXPECT_FALSE(platform::FileExists(Dos("data")));
  EXPECT_FALSE(platform::FileExists(Dos("nothing.txt")));

  ASSERT_EQ(platform::DeleteFile(Dos("data\\users.dbf")), 0);
  EXPECT_FALSE(dir_.Exists("DATA/Users.DBF"));
  EXPECT_EQ(platform::DeleteFile(Dos("data\\users.dbf")), platform::kDosFileNotFound);
  EXPECT_EQ(platform::DeleteFile(Dos("nodir\\users.dbf")), platform::kDosPathNotFound);

  // Renaming over an existing file replaces it, whatever its spelling.
  dir_.WriteFile("TEMP.$$$", "new contents");
  ASSERT_EQ(platform::RenameFile(Dos("temp.$$$"), Dos("readme.TXT")), 0);
  EXPECT_FALSE(dir_.Exists("TEMP.$$$"));
  EXPECT_EQ(dir_.ReadFile("README.TXT"), "new contents");
  EXPECT_EQ(dir_.ReadFile("Readme.txt"), "mixed");
  EXPECT_FALSE(dir_.Exists("readme.TXT"));

  ASSERT_EQ(platform::RenameFile(Dos("config.bbs"), Dos("data\\Moved.Bbs")), 0);
  EXPECT_EQ(dir_.ReadFile("DATA/Moved.Bbs"), "config");
  EXPECT_EQ(platform::RenameFile(Dos("config.bbs"), Dos("x.bbs")), platform::kDosFileNotFound);
  EXPECT_EQ(platform::RenameFile(Dos("data\\moved.bbs"), Dos("nodir\\x.bbs")),
            platform::kDosPathNotFound);
  EXPECT_EQ(dir_.ReadFile("DATA/Moved.Bbs"), "config");
}

// A file replaced by rename is replaced as the user keeps it: the new file
// takes the old one's permission bits, owner and group, and a link stays a
// link with the file it names replaced.
TEST_F(FilesTest, RenameOverAFileKeepsItsModeOwnerAndLink) {
  const bool root = ::geteuid() == 0;
  fs::create_directories(dir_ / "Target");
  struct Case {
    const char* what;
    const char* replaced;  // the name renamed over
    const char* file;      // the file whose bytes and attributes change
    mode_t mode;
  };
  const Case cases[] = {
      {"plain file", "PLAIN.DAT", "PLAIN.DAT", 0640},
      {"read-only, set-group-id", "GID.DAT", "GID.DAT", 02444},
      {"link", "LINK.DAT", "Target/REAL.DAT", 0600},
  };
  dir_.WriteFile("Target/REAL.DAT", "old");
  ASSERT_EQ(::symlink("Target/REAL.DAT", (dir_ / "LINK.DAT").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir_ / c.file;
    if (!fs::exists(file)) dir_.WriteFile(c.file, "old");
    const uid_t uid = root ? 4321 : ::geteuid();
    const gid_t gid = root ? 4322 : ::getegid();
    if (root) {
      ASSERT_EQ(::chown(file.c_str(), uid, gid), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    // The new copy is made beside the file it replaces.
    const std::string target = platform::LinkTarget(Dos(c.replaced));
    const std::string copy = target.substr(0, target.find_last_of("/\\") + 1) + "NEW.$$$";
    ASSERT_EQ(platform::RenameFile(Dos("README.TXT"), copy), 0);
    ASSERT_EQ(platform::RenameFile(copy, Dos(c.replaced)), 0);
    dir_.WriteFile("README.TXT", "upper");
    EXPECT_EQ(dir_.ReadFile(c.file), "upper");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
  }
  struct stat link {};
  ASSERT_EQ(::lstat((dir_ / "LINK.DAT").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(platform::LinkTarget(Dos("link.dat")),
            fs::canonical(dir_.path()).string() + "/Target/REAL.DAT");
  EXPECT_EQ(platform::LinkTarget(Dos("plain.dat")), Dos("plain.dat"));
  EXPECT_EQ(platform::LinkTarget("NOWHERE.DAT"), "NOWHERE.DAT");
  EXPECT_FALSE(dir_.Exists("NEW.$$$"));
  EXPECT_FALSE(dir_.Exists("Target/NEW.$$$"));
}

// Names the system refuses for their length are known as such, in the
// host's spelling of each component.
TEST_F(FilesTest, NamesTooLongForTheSystem) {
  struct Case {
    std::string name;
    bool too_long;
  };
  const Case cases[] = {
      {std::string(255, 'a'), false},
      {std::string(256, 'a'), true},
      {"dir/" + std::string(255, 'a') + "\\x", false},
      {std::string(128, '\x81'), true},   // 0x81 is two bytes of UTF-8 on disk
      {std::string(127, '\x81'), false},
      {std::string(20, 'd') + "/" + std::string(200, 'e'), false},
      {[] {
         std::string deep;
         for (int i = 0; i < 40; ++i) deep += std::string(200, 'p') + "/";
         return deep + "T.DBF";
       }(),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::NameTooLong(c.name), c.too_long) << c.name.size();
  // What the system says of such a name: path not found, as DOS would.
  File f;
  EXPECT_EQ(f.Open(std::string(300, 'z'), OpenMode::kRead), platform::kDosPathNotFound);
}

std::vector<std::string> ReadAllLines(const std::string& dos_name, int* error) {
  platform::TextReader reader;
  std::vector<std::string> lines;
  *error = reader.Open(dos_name);
  if (*error != 0) return lines;
  std::string line;
  while (reader.ReadLine(&line)) lines.push_back(line);
  *error = reader.error();
  EXPECT_TRUE(reader.AtEof());
  reader.Close();
  return lines;
}

TEST_F(FilesTest, TextLinesEndAtLineFeedWithCarriageReturnDropped) {
  using Lines = std::vector<std::string>;
  struct Case { std::string bytes; Lines lines; };
  const std::vector<Case> cases = {
      {"", {}},
      {"\n", {""}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},           // last line without a line end
      {"one\r\ntwo\r", {"one", "two"}},       // ... even when cut after its CR
      {"a\n\n\nb", {"a", "", "", "b"}},
      {"a\r\r\nb", {"a\r", "b"}},             // only the CR right before LF goes
      {"mid\rline\n", {"mid\rline"}},
      {std::string("n\0l\x1A\xC9\n", 6), {std::string("n\0l\x1A\xC9", 5)}},  // bytes as read
  };
  for (const Case& c : cases) {
    dir_.WriteFile("t.txt", c.bytes);
    int error = -1;
    EXPECT_EQ(ReadAllLines(Dos("T.TXT"), &error), c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(error, 0);
  }
  int error = 0;
  EXPECT_TRUE(ReadAllLines(Dos("none.txt"), &error).empty());
  EXPECT_EQ(error, platform::kDosFileNotFound);
}

TEST_F(FilesTest, LongLinesCrossReadChunksAndOverlongLinesAreCut) {
  const std::string long_line(100000, 'x');
  const std::string near_limit(platform::kMaxTextLine - 1, 'y');
  const std::string at_limit(platform::kMaxTextLine, 'z');
  dir_.WriteFile("long.txt", "first\r\n" + near_limit + "\r\n" + at_limit + "\r\n" + long_line +
                                 "\r\nafter\r\n");
  int error = -1;
  const auto lines = ReadAllLines(Dos("long.txt"), &error);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_TRUE(lines[1] == near_limit);
  EXPECT_TRUE(lines[2] == at_limit);
  EXPECT_TRUE(lines[3] == long_line.substr(0, platform::kMaxTextLine));
  EXPECT_EQ(lines[4], "after");
}

TEST_F(FilesTest, ALineWithoutEndEndsTheTextAtTheSkipBound) {
  struct Case {
    std::size_t length;  // bytes of the long line
    bool too_long;       // the text ends with its cut first part
  } cases[] = {{platform::kMaxSkippedLine, false}, {platform::kMaxSkippedLine + 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    dir_.WriteFile("endless.txt", std::string(c.length, 'e') + "\nnext\n");
    platform::TextReader reader;
    ASSERT_EQ(reader.Open(Dos("endless.txt")), 0);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(&line));
    EXPECT_TRUE(line == std::string(platform::kMaxTextLine, 'e'));
    EXPECT_EQ(reader.ReadLine(&line), !c.too_long);
    EXPECT_EQ(line, c.too_long ? "" : "next");
    EXPECT_EQ(reader.TooLong(), c.too_long);
    EXPECT_EQ(reader.AtEof(), !c.too_long);  // after a line too long the rest is left unread
    EXPECT_EQ(reader.error(), 0);
  }
}

TEST_F(FilesTest, TextReaderReadsAHandleLineByLineAsItComes) {
  // A pipe written a line at a time, as a terminal gives typed lines: each
  // line is there as soon as it was written, and the end right after it.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  platform::TextReader reader;
  ASSERT_EQ(reader.OpenHandle(fds[0]), 0);
  ::close(fds[0]);
  std::string line;
  ASSERT_EQ(::write(fds[1], "typed\n", 6), 6);
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "typed");
  ::close(fds[1]);
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_TRUE(reader.AtEof());
  EXPECT_EQ(reader.OpenHandle(-1), platform::kDosInvalidHandle);
}

TEST_F(FilesTest, TextReaderRewindsAndReportsEnd) {
  dir_.WriteFile("r.txt", "a\r\nb\r\n");
  platform::TextReader reader;
  ASSERT_EQ(reader.Open(Dos("R.TXT")), 0);
  std::string line;
  EXPECT_FALSE(reader.AtEof());
  ASSERT_TRUE(reader.ReadLine(&line));
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "b");
  EXPECT_TRUE(reader.AtEof());
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_EQ(line, "");
  ASSERT_EQ(reader.Rewind(), 0);
  ASSERT_TRUE(reader.ReadLine(&line));
  EXPECT_EQ(line, "a");
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_NE(reader.error(), 0);
}

TEST_F(FilesTest, TextWriterWritesCarriageReturnLineFeed) {
  {
    platform::TextWriter w;
    ASSERT_EQ(w.Create(Dos("temp.qx")), 0);
    ASSERT_EQ(w.WriteLine("Hello \xC9\xCD"), 0);
    ASSERT_EQ(w.Write("part "), 0);
    ASSERT_EQ(w.WriteLine("whole"), 0);
    ASSERT_EQ(w.WriteLine(""), 0);
    ASSERT_EQ(w.Close(), 0);
    EXPECT_FALSE(w.IsOpen());
    EXPECT_EQ(w.WriteLine("late"), platform::kDosInvalidHandle);
  }
  EXPECT_EQ(dir_.ReadFile("temp.qx"), "Hello \xC9\xCD\r\npart whole\r\n\r\n");

  // More than the writer gathers at once, and a writer that goes away
  // without Close still delivers everything.
  std::string expected;
  {
    platform::TextWriter w;
    ASSERT_EQ(w.Create(Dos("TEMP.QX")), 0);  // the same file again
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "line " + std::to_string(i);
      ASSERT_EQ(w.WriteLine(line), 0);
      expected += line + "\r\n";
    }
  }
  EXPECT_FALSE(dir_.Exists("TEMP.QX"));
  EXPECT_TRUE(dir_.ReadFile("temp.qx") == expected);

  // Moving a writer over an open one finishes the old file first.
  platform::TextWriter a, b;
  ASSERT_EQ(a.Create(Dos("a.txt")), 0);
  ASSERT_EQ(b.Create(Dos("b.txt")), 0);
  ASSERT_EQ(a.WriteLine("to a"), 0);
  ASSERT_EQ(b.WriteLine("to b"), 0);
  a = std::move(b);
  EXPECT_EQ(dir_.ReadFile("a.txt"), "to a\r\n");
  ASSERT_EQ(a.WriteLine("more b"), 0);
  ASSERT_EQ(a.Close(), 0);
  EXPECT_EQ(dir_.ReadFile("b.txt"), "to b\r\nmore b\r\n");
}

TEST_F(FilesTest, TextWriterReportsAFullDisk) {
  platform::TextWriter w;
  ASSERT_EQ(w.Create("/dev/full"), 0);
  ASSERT_EQ(w.WriteLine("buffered"), 0);
  EXPECT_EQ(w.Close(), platform::kDosDiskWriteError);
}

}  // namespace
