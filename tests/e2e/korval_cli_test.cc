// korval and the sample-BBS builder as users run them: real files in a
// scratch directory, the date fixed, the screen on standard error and the
// listing on standard output; the pager in tmux.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/bbs_files.h"
#include "mail/record_bytes.h"
#include "tests/support/run.h"

namespace {

namespace bbs = mail::bbs;
namespace bytes = mail::bytes;
using kit_test::BinPath;
using kit_test::Run;
using kit_test::RunOptions;
using kit_test::RunResult;
using kit_test::ScratchDir;

// Users get record numbers in the order of their lines, starting at 1, and the number on the line
// is the check byte. Bert Olm is thus user 5 with check byte 4, and Ivo Marek, user 1, is the
// sysop. Tests append lines to this text, so it must end with a line break.
constexpr const char* kSmallBbs =
    "version 162\n"
    "user 1 Ivo Marek\n"
    "user 7 Abe Tollo\n"
    "user 3 Rita Vanek\n"
    "user 9 Zora Quist\n"
    "user 4 Bert Olm\n"
    "subboard A General\n";

const std::string kBanner =
    "\r\nKORVAL 1.2  Orvane BBS Command-Line Mail Utility (KORVAL ? for Help)\r\n\r\n";

// Writes the description to bbs.txt and puts its path in front of the given arguments, which are
// the target directories. The vector is taken by value because it is changed here.
RunResult Builder(const ScratchDir& dir, const std::string& description, std::vector<std::string> args) {
  dir.WriteFile("bbs.txt", description);
  args.insert(args.begin(), dir / "bbs.txt");
  RunOptions options;
  options.cwd = dir.path();
  return kit_test::Run(BinPath("make_sample_bbs"), args, options);
}

// The five files go straight into the scratch directory. ASSERT_EQ needs a function returning
// void, and when it fails it leaves this helper only, not the test that called it.
void MakeBbs(const ScratchDir& dir, const std::string& description = kSmallBbs) {
  const RunResult r = Builder(dir, description, {dir.path()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Runs in the scratch directory, so a board made there is found without -p. The input becomes the
// message text when a send names no file with -n.
RunResult Korval(const ScratchDir& dir, const std::vector<std::string>& args,
                 const std::string& date = "2026-03-15 10:30:00", const std::string& input = "") {
  RunOptions options;
  options.cwd = dir.path();
  options.fake_date = date;
  options.stdin_bytes = input;
  return kit_test::Run(BinPath("korval"), args, options);
}

// Records are counted from 0. With a size of 176, record 2 is bytes 352 to 527 and the file must
// have at least 528. A shorter file gives an empty string, which callers can tell from a record by
// its size.
std::string Record(const std::string& file, std::size_t size, std::size_t n) {
  return file.size() >= (n + 1) * size ? file.substr(n * size, size) : std::string();
}

// The span only points into the string. A temporary may be passed within one expression, but a
// span kept longer needs a string that lives as long.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The directory is empty, so the help must appear without any board files.
TEST(KorvalCli, BannerAndHelp) {
  ScratchDir dir;
  std::string help =
      "Syntax: KORVAL command address [options]\r\n\r\n"
      " Command = R (read) or S (send)\r\n"
      " Address = Username or Subboard Letter\r\n\r\n"
      " Send Options  =  -f <username>   Gives name of sender\r\n"
      "                  -w <text>       Gives forward-from text\r\n"
      "                  -s <text>       Gives message subject text\r\n\r\n"
      " Read Options  =  -b <date>       Beginning date to display\r\n"
      "                  -e <date>       Ending date to display\r\n"
      "                  -l <num>        Display last <num> days' mail\r\n"
      "                  -m              Enable \"more\" prompting\r\n\r\n"
      " File Options  =  -n <filename>   Specifies input or output file\r\n"
      "                  -p <pathname>   Specifies path to CONFIG.BBS\r\n\r\n"
      "Options may contain spaces (ie. KORVAL s Abe Tollo -f Rita Vanek).\r\n"
      "Default I/O is to standard input/output if no filename is specified.\r\n\r\n";
  // No arguments, a question mark and a command without an address lead to the same text.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"?"},
                                               std::vector<std::string>{"r"}}) {
    const RunResult r = Korval(dir, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, kBanner + help);
    EXPECT_EQ(r.out, "");
  }
}

TEST(KorvalCli, CommandLineErrorsEndWithCodeZero) {
  ScratchDir dir;
  MakeBbs(dir);
  // An unknown command, a month 13 and a year of four digits. The board is there, so the command
  // line is the only thing wrong, and the exit code is still 0.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"x", "JOE"}, {"r", "A", "-b", "13/1/88"}, {"r", "A", "-e", "1/1/1988"}}) {
    const RunResult r = Korval(dir, args);
    EXPECT_EQ(r.exit_code, 0) << args[0];
    EXPECT_EQ(r.err, kBanner + "Error in Command Line!\r\n") << args[0];
    EXPECT_EQ(r.out, "");
  }
}

TEST(KorvalCli, FileAndVersionErrorsEndWithCodeOne) {
  ScratchDir empty;
  // There is no board here at all, so CONFIG.BBS is the first file missed.
  RunResult r = Korval(empty, {"r", "A"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, kBanner + "Unable to open system files!\r\n"
                             "CONFIG.BBS could not be opened in the current directory: file not found\r\n");

  ScratchDir old;
  // The later version line overrides the 162 in kSmallBbs.
  MakeBbs(old, std::string(kSmallBbs) + "version 150\n");
  // The input file does not exist either, but the version is what gets reported.
  r = Korval(old, {"s", "A", "-n", "none.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, kBanner + "Version mismatch - Please run CONFIG program\r\n");
}

// The line after "Unable to open system files!" names the file, every
// directory it was looked for in and why it could not be opened there.
TEST(KorvalCli, UnableToOpenNamesTheFileTheDirectoriesAndTheReason) {
  ScratchDir dir;
  // The builder puts the data files beside CONFIG.BBS, while the configuration points to DATA\.
  // Both places are therefore searched.
  MakeBbs(dir, std::string(kSmallBbs) + "datapath DATA\\\n");
  // Despite its name this is an ordinary empty directory. It exists, so the reason given is a
  // missing file and not a missing path.
  ASSERT_EQ(::mkdir((dir / "locked").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string remove;  // a file of the board taken away first
    std::string detail;
  };
  // A directory given without a final separator is shown with a backslash added, as in
  // "/nonexist\", while "locked/" keeps its own slash. When both places fail, the data path comes
  // first and the -p directory second, each with its own reason.
  const std::vector<Case> cases = {
      {"no directory", {"r", "A", "-p", "/nonexist"}, "",
       "CONFIG.BBS could not be opened in /nonexist\\: path not found"},
      {"no CONFIG.BBS", {"r", "A", "-p", dir / "locked/"}, "",
       "CONFIG.BBS could not be opened in " + dir / "locked/" + ": file not found"},
      {"a data file in neither place", {"r", "A", "-p", dir.path()}, "MESSAGE.BBS",
       "MESSAGE.BBS could not be opened in DATA\\ (path not found) or " + dir.path() + "\\ (file not found)"},
  };
  for (const Case& c : cases) {
    if (!c.remove.empty()) {
      // The file is moved aside, not deleted, and moved back after the run so that the board is
      // whole again.
      ASSERT_EQ(::rename((dir / c.remove).c_str(), (dir / "moved").c_str()), 0);
    }
    RunOptions o;
    o.cwd = "/";
    const RunResult r = kit_test::Run(BinPath("korval"), c.args, o);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.err, kBanner + "Unable to open system files!\r\n" + c.detail + "\r\n") << c.what;
    if (!c.remove.empty()) {
      ASSERT_EQ(::rename((dir / "moved").c_str(), (dir / c.remove).c_str()), 0);
    }
  }
}

// From another directory an absolute -p names the board, with or without a
// trailing '/', and the listing goes where -n says.
TEST(KorvalCli, AbsoluteDirectoriesAfterOptions) {
  ScratchDir dir;
  MakeBbs(dir);
  // The text comes from standard input, and this one message is what the listings below must show.
  ASSERT_EQ(Korval(dir, {"s", "A", "-s", "hello"}, "2026-03-15 10:30:00", "text\n").exit_code, 0);
  ScratchDir elsewhere;
  for (const std::string& p : {dir.path(), dir.path() + "/"}) {
    RunOptions o;
    o.cwd = elsewhere.path();
    o.fake_date = "2026-03-15 10:30:00";
    // A capital R works as the read command too.
    const RunResult r = kit_test::Run(BinPath("korval"), {"R", "A", "-p", p, "-n", elsewhere / "list.txt"}, o);
    EXPECT_EQ(r.exit_code, 0) << p << "\n" << r.err;
    EXPECT_NE(elsewhere.ReadFile("list.txt").find("Subject: hello"), std::string::npos) << p;
  }
  // From the board's own directory, a -p that names nothing or another
  // directory is an error, never a listing written to a file named after the
  // rest of the word, nor the current directory's board.
  for (const std::string& p : {std::string("/nonexist"), elsewhere.path()}) {
    const RunResult r = Korval(dir, {"R", "A", "-p", p});
    EXPECT_EQ(r.exit_code, 1) << p;
    EXPECT_NE(r.err.find("Unable to open system files!\r\nCONFIG.BBS could not be opened in " + p), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << p;
  }
  // If "/nonexist" were read as the option n followed by a file name, the listing would go to a
  // file called "onexist".
  EXPECT_FALSE(dir.Exists("onexist"));
}

TEST(KorvalCli, ConfigPathAndDataPath) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "bbs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "bbs/data").c_str(), 0755), 0);
  dir.WriteFile("bbs.txt", std::string(kSmallBbs) + "datapath DATA\\\n");
  RunOptions options;
  options.cwd = dir.path();
  // With two directories the builder puts CONFIG.BBS in the first and the data files in the
  // second. The directory is called data and the configuration says DATA\, so the first case below
  // also shows that the case of letters does not matter.
  ASSERT_EQ(kit_test::Run(BinPath("make_sample_bbs"), {"bbs.txt", "bbs", "bbs/data"}, options).exit_code, 0);
  dir.WriteFile("msg.txt", "hello\n");

  // DataPath is taken from where korval runs: from bbs/ it names bbs/data.
  ScratchDir elsewhere;
  struct Case {
    std::string cwd;
    std::string config_path;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {dir / "bbs", "", 0},                             // CONFIG.BBS here, data in DATA\ .
      {elsewhere.path(), dir / "bbs/", 1},              // DataPath names nothing, -p has no data files
      {elsewhere.path(), dir.path() + "\\BBS\\DATA", 1},  // no CONFIG.BBS there
      {dir.path(), "C:\\BBS\\", 1},                     // a drive is not mapped
  };
  for (const Case& c : cases) {
    RunOptions o;
    o.cwd = c.cwd;
    // The message file is named by its full path, so it is found from each working directory and
    // cannot be the cause of an exit code 1.
    std::vector<std::string> args = {"s", "A", "-n", dir / "msg.txt"};
    // An empty path means a run without -p, not a -p with an empty word.
    if (!c.config_path.empty()) {
      args.push_back("-p");
      args.push_back(c.config_path);
    }
    const RunResult r = kit_test::Run(BinPath("korval"), args, o);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.cwd << " -p " << c.config_path << "\n" << r.err;
  }
  // The data files can also sit beside CONFIG.BBS, found through -p.
  ScratchDir flat;
  MakeBbs(flat, std::string(kSmallBbs) + "datapath NOWHERE\\\n");
  RunOptions o;
  o.cwd = elsewhere.path();
  const RunResult r = kit_test::Run(BinPath("korval"), {"s", "A", "-n", dir / "msg.txt", "-p", flat.path()}, o);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(KorvalCli, ConfigWordsAreKeptAtOne) {
  struct Case {
    const char* words;
    bool rewritten;
  };
  // The first row has one word to correct, the second has none and must leave the file untouched.
  for (const Case& c : std::vector<Case>{{"2 1", true}, {"1 1", false}}) {
    ScratchDir dir;
    MakeBbs(dir, std::string(kSmallBbs) + "configwords " + c.words + "\n");
    // A time stamp from 2001 is put on the file, so a write shows as a different time even if the
    // bytes came out the same.
    utimbuf old_times{1000000000, 1000000000};
    ASSERT_EQ(::utime((dir / "CONFIG.BBS").c_str(), &old_times), 0);
    const std::string before = dir.ReadFile("CONFIG.BBS");
    // No user has this name, so there is no mail to list, but the run still ends with 0 and has
    // checked the two words.
    const RunResult r = Korval(dir, {"r", "ZED NOBODY"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string after = dir.ReadFile("CONFIG.BBS");
    EXPECT_EQ(bytes::GetWord(Bytes(after), bbs::kConfigKeptWord1), 1);
    EXPECT_EQ(bytes::GetWord(Bytes(after), bbs::kConfigKeptWord2), 1);
    // The two words take bytes 130 to 133. What lies before and after them must not change.
    EXPECT_EQ(after.substr(0, 130), before.substr(0, 130));
    EXPECT_EQ(after.substr(134), before.substr(134));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "CONFIG.BBS").c_str(), &st), 0);
    // Both sides are truth values: the file must have a new time exactly when a word needed
    // correcting.
    EXPECT_EQ(st.st_mtime != 1000000000, c.rewritten) << c.words;
  }
}

// The header of the first message of a user's mailbox.
std::string FirstMailboxHeader(const ScratchDir& dir, int user) {
  // Follows the link from the user's record, found by its number in USER.BBS, to a record number
  // in MESSAGE.BBS. A link of 0 means an empty mailbox and gives an empty string, so callers check
  // the size before they read any field.
  const std::string users = dir.ReadFile("USER.BBS");
  const std::string rec = Record(users, bbs::kUserRecordSize, static_cast<std::size_t>(user));
  const std::uint16_t first = bytes::GetWord(Bytes(rec), bbs::kUserFirstMessage);
  if (first == 0) return {};
  return Record(dir.ReadFile("MESSAGE.BBS"), bbs::kMessageRecordSize, first);
}

TEST(KorvalCli, TheSurveyMailersTail) {
  ScratchDir dir;
  MakeBbs(dir);
  // The file on disk is Temp.qx and the command asks for TEMP.QX, so the name has to be matched
  // without regard to case.
  dir.WriteFile("Temp.qx", "Answer one\r\nAnswer two\r\n");
  // " S " + "Ivo Marek" + " -s Quilvery -f " + "Bert Olm      " + " -n TEMP.QX", split at blanks.
  const RunResult r =
      Korval(dir, {"S", "Ivo", "Marek", "-s", "Quilvery", "-f", "Bert", "Olm", "-n", "TEMP.QX"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("invalid"), std::string::npos) << r.err;
  const std::string header = FirstMailboxHeader(dir, 1);
  // Stops the test here if no message was stored, before the fields are read out of an empty
  // string.
  ASSERT_EQ(header.size(), bbs::kMessageRecordSize);
  // The sender is stored as a user record number. Bert Olm has the fifth user line.
  EXPECT_EQ(bytes::GetWord(Bytes(header), 7), 5);  // BERT OLM
  EXPECT_EQ(bytes::GetByte(Bytes(header), 9), 4);  // his check byte
  EXPECT_EQ(bytes::GetText(Bytes(header), 44, 41), "Quilvery");
  // The year is kept as two digits, so 2026 is 26.
  EXPECT_EQ(bytes::GetShortDate(Bytes(header), 12), (bytes::ShortDate{26, 3, 15}));
}

TEST(KorvalCli, AnUnknownSenderDefaultsToTheSysop) {
  struct Case {
    std::vector<std::string> sender;
    std::string line;  // the screen line, empty for none
  };
  // A name that is looked up and not found is reported in capitals. The other two rows fall back
  // to the sysop without a word on the screen.
  const std::vector<Case> cases = {
      {{"-f", "Nobody", "Here"}, "Sender name \"NOBODY HERE\" is invalid - defaulting to SYSOP\r\n"},
      {{"-f", "X"}, ""},  // one character: not looked up
      {{}, ""},
  };
  for (const Case& c : cases) {
    // A new board for each case makes the message just sent the first one in the mailbox.
    ScratchDir dir;
    MakeBbs(dir);
    std::vector<std::string> args = {"s", "Abe", "Tollo"};
    args.insert(args.end(), c.sender.begin(), c.sender.end());
    const RunResult r = Korval(dir, args, "2026-03-15 10:30:00", "hello\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Compares two truth values, so a case without a line also fails if the complaint does appear.
    EXPECT_EQ(r.err.find("invalid") != std::string::npos, !c.line.empty()) << r.err;
    if (!c.line.empty()) {
      EXPECT_NE(r.err.find(kBanner + "\r\n" + c.line), std::string::npos) << r.err;
    }
    // Abe Tollo, the addressee, has the second user line.
    const std::string header = FirstMailboxHeader(dir, 2);
    ASSERT_EQ(header.size(), bbs::kMessageRecordSize);
    // User 1 is the first one described, who stands in as the sender.
    EXPECT_EQ(bytes::GetWord(Bytes(header), 7), 1);
    EXPECT_EQ(bytes::GetByte(Bytes(header), 9), 1);  // the sysop's check byte
  }
}

TEST(KorvalCli, TheDateWindowAcrossMonthsAndYears) {
  struct Case {
    std::vector<std::string> send_dates;
    std::string read_date;
    std::vector<std::string> read_args;
    // One entry for each send date, in the same order.
    std::vector<bool> listed;
  };
  // The -l count includes today. Sixteen days back from 15 March 1989 are 15 in March and 28
  // February; in 1988 the day before 1 March is the 29th, so the 28th drops out. Twenty days from
  // 5 January are 5 in January and 15 in December, starting on the 17th. With -l 1 only today is
  // left. For -b, 99 means 1999 and 05 means 2005, and without -e a message of the current day is
  // still listed.
  const std::vector<Case> cases = {
      {{"1989-02-27", "1989-02-28", "1989-03-15"}, "1989-03-15", {"-l", "16"}, {false, true, true}},
      {{"1988-02-28", "1988-02-29", "1988-03-15"}, "1988-03-15", {"-l", "16"}, {false, true, true}},
      {{"2025-12-16", "2025-12-17", "2026-01-05"}, "2026-01-05", {"-l", "20"}, {false, true, true}},
      {{"1999-12-31", "2000-01-01", "2000-01-02"}, "2000-01-02", {"-l", "1"}, {false, false, true}},
      {{"1999-12-31", "2025-06-01", "2026-02-01"}, "2026-03-15", {"-b", "12/31/99", "-e", "1/1/00"},
       {true, true, false}},  // year 00 keeps the current year: 1 January 2026
      {{"1999-12-31", "2025-06-01", "2026-03-15"}, "2026-03-15", {"-b", "1/1/05"}, {false, true, true}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    MakeBbs(dir);
    // Each message is sent under its own fixed date, and its subject, m0, m1 or m2, identifies it
    // in the listing.
    for (std::size_t i = 0; i < c.send_dates.size(); ++i) {
      const RunResult s = Korval(dir, {"s", "Zora", "Quist", "-s", "m" + std::to_string(i)},
                                 c.send_dates[i] + " 12:00:00", "text " + std::to_string(i) + "\n");
      ASSERT_EQ(s.exit_code, 0) << s.err;
    }
    std::vector<std::string> args = {"r", "Zora", "Quist"};
    args.insert(args.end(), c.read_args.begin(), c.read_args.end());
    const RunResult r = Korval(dir, args, c.read_date + " 12:00:00");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (std::size_t i = 0; i < c.listed.size(); ++i) {
      EXPECT_EQ(r.out.find("Subject: m" + std::to_string(i)) != std::string::npos, c.listed[i])
          << c.read_date << " message " << i << "\n" << r.out;
    }
    EXPECT_EQ(r.err.find("Subject"), std::string::npos);  // the listing is not on the screen
  }
}

TEST(SampleBbsBuilder, WritesTheFiveFilesWithACorrectNameTree) {
  ScratchDir dir;
  const RunResult r = Builder(dir, kit_test::ReadFileBytes(kit_test::SourcePath("tools/make_sample_bbs/samples/small.txt")),
                              {dir.path()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.ReadFile("CONFIG.BBS").size(), 1404u);
  EXPECT_EQ(dir.ReadFile("SYSTEM.BBS").size(), 336u);
  // One record for each letter from A to X, after a record 0 that belongs to no letter: 1 + 24 =
  // 25.
  EXPECT_EQ(dir.ReadFile("INDEX.BBS").size(), 25u * 1024u);
  EXPECT_EQ(dir.ReadFile("MESSAGE.BBS"), std::string(96, '\0'));
  const std::string users = dir.ReadFile("USER.BBS");
  ASSERT_EQ(users.size() % 176, 0u);
  // Record 0 is blank, so a link of 0 can mean that there is no child.
  EXPECT_EQ(Record(users, 176, 0), std::string(176, '\0'));
  // Every user is found from the root by the tree order, and every left
  // (right) subtree holds only smaller (greater) names.
  const std::size_t count = users.size() / 176;
  auto name = [&](std::size_t n) { return bytes::GetText(Bytes(Record(users, 176, n)), 0, 26); };
  auto child = [&](std::size_t n, std::size_t off) { return bytes::GetWord(Bytes(Record(users, 176, n)), off); };
  // The first user described is the root of the tree, and names are stored in capitals.
  EXPECT_EQ(name(1), "IVO MAREK");
  for (std::size_t u = 1; u < count; ++u) {
    std::size_t node = 1;
    int steps = 0;
    // The walk ends at the wanted name, at an empty link or at a link outside the file. The limit
    // of 100 steps keeps links that form a ring from hanging the test.
    while (node != 0 && node < count && name(node) != name(u) && steps++ < 100) {
      node = child(node, name(u) < name(node) ? bbs::kUserLeftChild : bbs::kUserRightChild);
    }
    // Compares record numbers, not names, so reaching another record with the same name would fail
    // too.
    EXPECT_EQ(node, u) << name(u);
  }
  // Subboard names sit in their records.
  const std::string index = dir.ReadFile("INDEX.BBS");
  // Letter A is record 1 and C is record 3. D is not described, so its name is empty.
  EXPECT_EQ(bytes::GetText(Bytes(Record(index, 1024, 1)), 1, 28), "General");
  EXPECT_EQ(bytes::GetText(Bytes(Record(index, 1024, 3)), 1, 28), "Sysop Notes");
  EXPECT_EQ(bytes::GetText(Bytes(Record(index, 1024, 4)), 1, 28), "");
}

TEST(SampleBbsBuilder, FaultsInTheDescriptionNameTheLine) {
  struct Case {
    std::string description;
    std::string message;
  };
  // Names are put in capitals before they are compared, so "a" repeats "A". A check byte cannot be
  // 300, since a byte ends at 255. A missing user is a fault of the whole description, so that
  // message names no line.
  const std::vector<Case> cases = {
      {"user 1 A\nbogus 3\n", "line 2: unknown keyword"},
      {"user 1 A\nuser 2 a\n", "line 2: user A is given twice"},
      {"user 300 A\n", "line 1: user needs a check byte"},
      {"user 1 " + std::string(26, 'x') + "\n", "longer than 25"},
      {"user 1 A\nsubboard Y Why\n", "line 2: subboard letters run from A to X"},
      {"version 162\n", "no user given"},
      {"user 1 A\nversion big\n", "line 2: version needs a number"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const RunResult r = Builder(dir, c.description, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << c.description;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.Exists("USER.BBS"));
  }
}

}  // namespace

namespace {

// A mailbox whose listing runs over several screen pages.
void MakeLongMailbox(const ScratchDir& dir) {
  MakeBbs(dir);
  std::string text;
  // Sixty lines need more than two screens of 25 rows.
  for (int i = 1; i <= 60; ++i) text += "body line " + std::to_string(i) + "\n";
  const RunResult s = Korval(dir, {"s", "Zora", "Quist", "-s", "Long"}, "2026-03-15 10:30:00", text);
  ASSERT_EQ(s.exit_code, 0) << s.err;
}

std::string KorvalCommand(const std::string& args) {
  // The path is quoted but the arguments are not, so the name in them is split into words at the
  // blanks.
  return kit_test::ShellQuote(BinPath("korval")) + " " + args;
}

TEST(KorvalPager, StopsWithMoreAndAKeyGoesOn) {
  ScratchDir dir;
  MakeLongMailbox(dir);
  kit_test::TmuxSession tmux(KorvalCommand("r Zora Quist -m"), dir.path(), "2026-03-15 10:30:00");
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("-- more --")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("body line 40"), std::string::npos);
  tmux.SendLiteral("x");
  ASSERT_TRUE(tmux.WaitFor("body line 30")) << tmux.Capture();
  // The prompt of the first page is erased; a later page may prompt again.
  while (tmux.WaitFor("-- more --", 1000)) {
    tmux.SendLiteral("x");
    if (tmux.WaitFor("body line 60", 1000)) break;
  }
  // A result of -1 means the program is still running after half a second. A last prompt may be
  // waiting then, so up to three more keys are sent.
  for (int i = 0; i < 3 && tmux.WaitExit(500) == -1; ++i) tmux.SendLiteral("x");
  EXPECT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  // This works only because neither the banner nor the listing contains a small "x". A subject or
  // body text with that letter would make the check fail.
  EXPECT_EQ(tmux.Capture().find("x"), std::string::npos) << tmux.Capture();  // keys are not echoed
}

TEST(KorvalPager, ControlCEndsTheListing) {
  ScratchDir dir;
  MakeLongMailbox(dir);
  kit_test::TmuxSession tmux(KorvalCommand("r Zora Quist -m"), dir.path(), "2026-03-15 10:30:00");
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("-- more --")) << tmux.Capture();
  // The program takes the key itself and ends with 0; it is not killed by it. It prints ^C behind
  // the prompt, and the rest of the mailbox stays unlisted.
  tmux.SendKeys("C-c");
  EXPECT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("-- more --^C"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("body line 60"), std::string::npos) << screen;
}

TEST(KorvalPager, AltXClearsTheScreenAndEnds) {
  ScratchDir dir;
  MakeLongMailbox(dir);
  kit_test::TmuxSession tmux(KorvalCommand("r Zora Quist -m"), dir.path(), "2026-03-15 10:30:00");
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.WaitFor("-- more --")) << tmux.Capture();
  // In tmux, M-x is Alt with x, which reaches the program as Escape followed by the letter.
  tmux.SendKeys("M-x");
  EXPECT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  // The page that was on the screen before the key must be gone, not merely followed by a prompt.
  EXPECT_EQ(tmux.Capture().find("body line"), std::string::npos) << tmux.Capture();
}

TEST(KorvalPager, WithoutMoreNoPrompt) {
  ScratchDir dir;
  MakeLongMailbox(dir);
  kit_test::TmuxSession tmux(KorvalCommand("r Zora Quist"), dir.path(), "2026-03-15 10:30:00");
  ASSERT_TRUE(tmux.ok());
  // No key is sent, so a run that stopped at a prompt would never get here with 0. Output to a
  // terminal does not turn paging on by itself; -m does.
  EXPECT_EQ(tmux.WaitExit(), 0) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_EQ(screen.find("-- more --"), std::string::npos) << screen;
  EXPECT_NE(screen.find("body line 60"), std::string::npos) << screen;
}

}  // namespace
