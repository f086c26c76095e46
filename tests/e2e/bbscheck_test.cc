// bbscheck on the sample board korval has written to, and on copies of it
// damaged one way each: the built program as a sysop runs it, and its check
// library as the crash tests use it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/e2e/korval_message_support.h"
#include "tests/support/run.h"
#include "tools/bbscheck/base_check.h"

namespace korval_e2e {
namespace {

using Damage = std::function<void(std::string& base, std::string& index, std::string& users)>;

// Subboard A: header 1 with blocks 2, 3 (100 characters); Abe Tollo's
// mailbox (user 2): header 4 with block 5; record 6 free.
struct Board {
  kit_test::ScratchDir dir;
  // Images of the three files as the checks should see them, not as they lie on disk: the
  // constructor adds to base after korval has run, and nothing reaches the directory until Write
  // is called.
  std::string base, index, users;

  Board() {
    MakeBbs(dir);
    // 98 characters and a newline do not fit in one text record, which holds at most 90 bytes, so
    // this message takes records 2 and 3 behind its header. That gives the damage cases a chain of
    // two blocks to break.
    EXPECT_EQ(Korval(dir, {"S", "A", "-s", "one"},
                     "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                     "abcdefghijklmnopqrstuvwxyz0123456789\n")
                  .exit_code,
              0);
    EXPECT_EQ(Korval(dir, {"S", "Abe", "Tollo", "-s", "two"}, "hello\n").exit_code, 0);
    // 96 zero bytes make one more whole record, number 6. The word at offset 0 of the file heads
    // the free list; pointing it at 6, whose own link is 0, gives a list of exactly one record.
    base = dir.ReadFile("MESSAGE.BBS") + std::string(96, '\0');
    PutWord(base, 0, 6);
    index = dir.ReadFile("INDEX.BBS");
    users = dir.ReadFile("USER.BBS");
  }
  // Replaces all three files each time, so whatever an earlier call left damaged is gone. The
  // members stay as they are and serve as the intact originals.
  void Write(const std::string& b, const std::string& i, const std::string& u) const {
    dir.WriteFile("MESSAGE.BBS", b);
    dir.WriteFile("INDEX.BBS", i);
    dir.WriteFile("USER.BBS", u);
  }
};

kit_test::RunResult BbsCheck(const std::string& cwd, const std::vector<std::string>& args) {
  kit_test::RunOptions opt;
  opt.cwd = cwd;
  // Puts a bound on the run, because several tests feed the program links that go in circles.
  opt.timeout_seconds = 30;
  return kit_test::Run(kit_test::BinPath("bbscheck"), args, opt);
}

TEST(BbsCheckTest, ACleanBoardPassesAndVerboseListsEveryMessage) {
  const Board board;
  // Needed for the count of 1 free record: record 6 exists only in memory so far.
  board.Write(board.base, board.index, board.users);
  const auto r = BbsCheck(board.dir.path(), {});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "2 subboards, 5 mailboxes, 2 messages, 3 text records, 1 free records, "
                   "0 orphaned records, 0 problems found\n");
  EXPECT_EQ(r.err, "");

  // The second run starts in an empty directory, so the board can only have been found through -p.
  kit_test::ScratchDir elsewhere;
  const auto v = BbsCheck(elsewhere.path(), {"-p", board.dir.path(), "-v"});
  EXPECT_EQ(v.exit_code, 0) << v.out << v.err;
  EXPECT_EQ(v.out,
            "subboard A: message 1 at record 1, from IVO MAREK, 3-15-26 10:30, 2 text records\n"
            "mailbox of user 2 (ABE TOLLO): message at record 4, from IVO MAREK, 3-15-26 10:30, 1 text record\n"
            "2 subboards, 5 mailboxes, 2 messages, 3 text records, 1 free records, "
            "0 orphaned records, 0 problems found\n");
  // bbscheck never writes.
  EXPECT_EQ(board.dir.ReadFile("MESSAGE.BBS"), board.base);
}

// A name in the user file is the board's data, not the program's: control
// bytes in it never reach the output as they are.
TEST(BbsCheckTest, ControlBytesInNamesNeverReachTheOutput) {
  const Board board;
  std::string users = board.users;
  const std::string hostile = "\x1b[2J\nX\rY\x07";
  // A user record is 176 bytes, and its name is a length byte followed by the characters. User 2
  // therefore starts at 352, the length 9 goes there and the nine hostile bytes go to 353 and on.
  users[176 * 2] = static_cast<char>(hostile.size());
  users.replace(176 * 2 + 1, hostile.size(), hostile);
  PutWord(users, 176 * 2 + 110, 1);  // and a problem line that names the mailbox
  board.Write(board.base, board.index, users);
  const auto r = BbsCheck(board.dir.path(), {"-v"});
  EXPECT_EQ(r.exit_code, 1) << r.out;
  // The newline in the name cannot be looked for here, since the program's own lines end with one.
  // The count of newlines below covers it: a raw one from the name would add to the four expected.
  EXPECT_EQ(r.out.find_first_of("\x1b\r\x07"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mailbox of user 2 (?[2J?X?Y?): message at record 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mailbox of user 2 (?[2J?X?Y?): last message is record 1"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;  // two messages, a problem, the summary
}

TEST(BbsCheckTest, ReportsEachKindOfDamage) {
  const Board board;
  struct Case {
    const char* damage;
    // Gets copies of the message, index and user files in that order and changes one of them in
    // place.
    Damage apply;
    std::string line;  // the problem line bbscheck writes
  };
  // Offsets used below: record n of the message file starts at 96 * n with its link word, a header
  // has the link to the next mailbox message at +5, and a text block has its length there.
  // Subboard A is the 1024 bytes from 1024 on, with its count at +29 and entry i at +31 + 2 * i. A
  // user record has its first message at +108 and its last at +110. So PutWord(b, 96 * 3, 2) turns
  // the chain 1, 2, 3 into 1, 2, 3, 2.
  const Case cases[] = {
      {"block chain loops", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 3, 2); },
       "subboard A, message at record 1: record 2 is reached twice, already in this message (the chain loops)"},
      {"block shared", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 4, 3); },
       "mailbox of user 2 (ABE TOLLO), message at record 4: record 3 is reached twice, already in the message at record 1"},
      {"block link leaves the file", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 5, 900); },
       "mailbox of user 2 (ABE TOLLO), message at record 4: text block link 900 is outside MESSAGE.BBS"},
      {"text ends early", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 2, 4); },
       "subboard A, message at record 1: text block link 4 names a header; the text ends early"},
      {"free record in a message", [](std::string& b, std::string&, std::string&) { PutWord(b, 0, 3); },
       "free list: record 3 is also in the message at record 1"},
      {"free list loops", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 6, 6); },
       "free list: comes back to record 6"},
      {"free list leaves the file", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 6, 900); },
       "free list: link 900 is outside MESSAGE.BBS"},
      {"entry names a block", [](std::string&, std::string& i, std::string&) { PutWord(i, 1024 + 33, 2); },
       "subboard A: entry 1 names record 2, which is not a header"},
      {"entry past the file", [](std::string&, std::string& i, std::string&) { PutWord(i, 1024 + 33, 4000); },
       "subboard A: entry 1 names record 4000, outside MESSAGE.BBS"},
      {"a counted entry names record 0", [](std::string&, std::string& i, std::string&) {
         // Only the count is raised, from 1 to 2. Entry 2 still holds 0, and that is the record
         // the check then meets.
         PutWord(i, 1024 + 29, 2);
       },
       "subboard A: entry 2 names record 0, the control record"},
      {"subboard over 480", [](std::string&, std::string& i, std::string&) { PutWord(i, 1024 + 29, 481); },
       "subboard A: lists 481 messages, more than 480"},
      {"mailbox reaches a listed header", [](std::string& b, std::string&, std::string&) { PutWord(b, 96 * 4 + 5, 1); },
       "mailbox of user 2 (ABE TOLLO): header 1 is reached twice, already listed or the chain loops"},
      {"mailbox starts past the file", [](std::string&, std::string&, std::string& u) { PutWord(u, 176 * 2 + 108, 700); },
       "mailbox of user 2 (ABE TOLLO): link 700 is outside MESSAGE.BBS"},
      {"mailbox link names a block", [](std::string&, std::string&, std::string& u) { PutWord(u, 176 * 2 + 108, 5); },
       "mailbox of user 2 (ABE TOLLO): link 5 names a text block; the chain ends early"},
      {"mailbox last does not match", [](std::string&, std::string&, std::string& u) { PutWord(u, 176 * 2 + 110, 1); },
       "mailbox of user 2 (ABE TOLLO): last message is record 1, the chain ends at record 4"},
      {"block too long", [](std::string& b, std::string&, std::string&) { b[96 * 5 + 5] = static_cast<char>(91); },
       "mailbox of user 2 (ABE TOLLO), message at record 4: text block 5 holds 91 bytes, more than 90"},
      {"header does not parse", [](std::string& b, std::string&, std::string&) { b[96 * 1 + 13] = 13; },
       "subboard A: header at record 1 does not parse: date 13-15-26"},
      {"orphaned records", [](std::string& b, std::string&, std::string&) { b += std::string(2 * 96, '\x01'); },
       "records 7-8 are reachable from nothing (orphaned)"},
      {"partial record", [](std::string& b, std::string&, std::string&) { b += "abc"; },
       "MESSAGE.BBS: 3 bytes after the last whole record"},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so that damages do not add up and each expected line comes from
    // one change alone.
    std::string b = board.base, i = board.index, u = board.users;
    c.apply(b, i, u);
    board.Write(b, i, u);
    const auto r = BbsCheck(board.dir.path(), {});
    EXPECT_EQ(r.exit_code, 1) << c.damage << "\n" << r.out;
    // The newline makes the expected text reach the end of its line. Other problem lines may stand
    // beside it, since one wrong link can have several effects: with block 2 linked to 4, for
    // instance, nothing leads to block 3 any more.
    EXPECT_NE(r.out.find(c.line + "\n"), std::string::npos) << c.damage << "\n" << r.out;
    EXPECT_NE(r.out.find(" problems found\n"), std::string::npos) << c.damage;
    // The search above would also match a summary with 0 problems. The comma and space in front
    // keep a count such as 10 from being taken for 0.
    EXPECT_EQ(r.out.find(", 0 problems found"), std::string::npos) << c.damage;
    // The library finds the same.
    EXPECT_FALSE(bbscheck::CheckMessageBase(b, i, u).problems.empty()) << c.damage;
  }
}

TEST(BbsCheckTest, FilesThatCannotBeOpenedEndWithTwo) {
  // Exit status 2 means that the check could not be made, as opposed to 1 for a board that was
  // read and has problems.
  kit_test::ScratchDir empty;
  const auto none = BbsCheck(empty.path(), {});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.err, "bbscheck: CONFIG.BBS could not be opened in the current directory: file not found\n");
  EXPECT_EQ(none.out, "");

  const Board board;
  // CONFIG.BBS stays in place, so the run gets past it and fails at the message file.
  ASSERT_EQ(::rename((board.dir / "MESSAGE.BBS").c_str(), (board.dir / "moved").c_str()), 0);
  const auto missing = BbsCheck("/", {"-p", board.dir.path()});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("bbscheck: MESSAGE.BBS could not be opened in "), std::string::npos) << missing.err;

  // An unknown option, -p without its directory, and an argument too many. The first element
  // spells out its type because the element type of the list is deduced from it; the bare braces
  // after it could not supply one.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"-x"}, {"-p"}, {"-v", "extra"}}) {
    const auto usage = BbsCheck(board.dir.path(), wrong);
    EXPECT_EQ(usage.exit_code, 2) << wrong[0];
    EXPECT_EQ(usage.err, "usage: bbscheck [-p DIR] [-v]\n") << wrong[0];
  }
  const auto help = BbsCheck(board.dir.path(), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 matches only at the very start, so more help text may follow the usage
  // line. Help goes to standard output with status 0, wrong usage to standard error with status 2.
  EXPECT_EQ(help.out.rfind("usage: bbscheck [-p DIR] [-v]\n", 0), 0u) << help.out;
}

// The files are found where korval finds them: CONFIG.BBS in -p or the
// current directory, the data files in its DataPath (taken from where the
// program runs) or beside CONFIG.BBS; bbscheck opens what korval opens.
TEST(BbsCheckTest, FindsTheFilesAsKorvalDoes) {
  kit_test::ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "bbs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "bbs/data").c_str(), 0755), 0);
  // The path is written in capitals with a backslash while the directory is bbs/data, so the first
  // case below passes only if both programs translate the name.
  dir.WriteFile("bbs.txt", std::string(kDescription) + "datapath DATA\\\n");
  kit_test::RunOptions opt;
  opt.cwd = dir.path();
  ASSERT_EQ(kit_test::Run(kit_test::BinPath("make_sample_bbs"), {"bbs.txt", "bbs", "bbs/data"}, opt).exit_code, 0);
  kit_test::ScratchDir elsewhere;
  struct Case {
    std::string cwd;
    std::string config_path;
    // Kept apart because the programs number failure differently: where korval ends with 1,
    // bbscheck ends with 2, its 1 being taken by problems found.
    int korval, bbscheck;  // exit codes
  };
  const std::vector<Case> cases = {
      {dir / "bbs", "", 0, 0},                // CONFIG.BBS here, data in DATA\ from here
      {elsewhere.path(), dir / "bbs", 1, 2},  // DataPath names nothing from there, no data beside CONFIG.BBS
      {dir / "bbs/data", "", 1, 2},           // no CONFIG.BBS here
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    if (!c.config_path.empty()) args = {"-p", c.config_path};
    const auto check = BbsCheck(c.cwd, args);
    EXPECT_EQ(check.exit_code, c.bbscheck) << c.cwd << " -p " << c.config_path << "\n" << check.out << check.err;
    std::vector<std::string> korval_args = {"R", "A"};
    // korval gets the same -p as bbscheck, or none, so both look for the files from the same
    // starting point.
    korval_args.insert(korval_args.end(), args.begin(), args.end());
    kit_test::RunOptions o;
    o.cwd = c.cwd;
    EXPECT_EQ(kit_test::Run(kit_test::BinPath("korval"), korval_args, o).exit_code, c.korval) << c.cwd;
  }
}

// Links chosen to make a walk go round for ever: every record points to the
// one before it, and every list names every record. The check ends, and
// reports what it saw once.
TEST(BbsCheckTest, HostileLinksNeverMakeItLoop) {
  // Records 0 to 65534, so that nearly every value of a 16-bit link names a record inside the file
  // and a walk is not cut short by a link that leaves it.
  std::string base(65535u * 96, '\0');
  for (std::uint32_t n = 1; n < 65535; ++n) {
    // One ring through all records but 0: 3 leads to 2, 2 to 1, and 1 back to 65534. The word at
    // +5 forms the same ring for mailbox chains.
    PutWord(base, n * 96, static_cast<std::uint16_t>(n - 1 == 0 ? 65534 : n - 1));
    PutWord(base, n * 96 + 5, static_cast<std::uint16_t>(n == 1 ? 65534 : n - 1));
    // The byte alternates between 1 and 0 along the ring, also where 1 leads to 65534, so each
    // link arrives at a record with the other value.
    base[n * 96 + 4] = static_cast<char>(n % 2);
  }
  PutWord(base, 0, 65534);
  std::string index(25u * 1024, '\0');
  for (int s = 0; s < 25; ++s) {
    PutWord(index, s * 1024 + 29, 480);
    // 480 is the longest list that is not reported for its length. The last entry lies at 31 + 960
    // = 991, inside the 1024 bytes, and all 25 subboards name the same records, 65533 down to
    // 65054.
    for (int i = 1; i <= 480; ++i) PutWord(index, s * 1024 + 31 + 2 * i, static_cast<std::uint16_t>(65534 - i));
  }
  std::string users(400u * 176, '\0');
  // The highest value, 399 * 163 = 65037, still fits 16 bits and lies inside the file, so every
  // mailbox enters the ring at a place of its own.
  for (int u = 1; u < 400; ++u) PutWord(users, u * 176 + 108, static_cast<std::uint16_t>(u * 163));
  const bbscheck::BaseCheck check = bbscheck::CheckMessageBase(base, index, users);
  EXPECT_FALSE(check.problems.empty());
  // Record 0 is the control record, which leaves 65534 to count. A higher figure would mean that
  // some record was counted more than once.
  EXPECT_LE(check.reachable, 65534u);
  EXPECT_LE(check.free, 65534u);
  EXPECT_LE(check.reachable + check.orphans, 65534u);
}

}  // namespace
}  // namespace korval_e2e
