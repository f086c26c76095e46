// A survey mail from end to end with the real mail utility: the bundled
// demo board, survey table and mask, then the recipient's mailbox listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/run.h"

namespace {

using kit_test::BinPath;
using kit_test::Run;
using kit_test::RunOptions;
using kit_test::RunResult;
using kit_test::ScratchDir;
using kit_test::SourcePath;

// Both tests count their day windows from this moment, so the record dates they expect hold only
// while it stays 15 March 2026.
constexpr const char* kToday = "2026-03-15 10:00:00";

// Only blanks and carriage returns at the end go; leading blanks stay, so the two before the
// survey comment still have to match in Merged.
std::vector<std::string> TrimmedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The message bodies of a listing: the lines after each "Subject:" line up
// to the next "Msg #" line, without the blank lines at their end.
struct Listed {
  // Empty also means that no From line has been seen yet; once it is set, a body line starting
  // with "From: " stays in the body.
  std::string from;
  std::vector<std::string> body;
};

// Works as a small state machine: "Msg #" opens an entry and ends the previous body, "Subject:"
// starts the body. Lines ahead of the first "Msg #" are dropped, so a listing without messages
// gives an empty vector.
std::vector<Listed> Messages(const std::string& listing) {
  std::vector<Listed> out;
  bool in_body = false;
  for (const std::string& line : TrimmedLines(listing)) {
    if (line.rfind("Msg #", 0) == 0) {
      out.emplace_back();
      in_body = false;
    } else if (!out.empty() && line.rfind("From: ", 0) == 0 && out.back().from.empty()) {
      // The name runs from column 6 to the first double blank: with "From: ILSE VOGT  " that is
      // found at 15, and 15 - 6 takes 9 characters. Without a double blank the count is huge and
      // substr stops at the line's end.
      out.back().from = line.substr(6, line.find("  ") - 6);
    } else if (!out.empty() && line.rfind("Subject:", 0) == 0) {
      in_body = true;
    } else if (in_body) {
      out.back().body.push_back(line);
    }
  }
  // Blank lines are cut at the front as well as at the end; those inside the body stay, as Merged
  // expects them.
  for (Listed& m : out) {
    while (!m.body.empty() && m.body.back().empty()) m.body.pop_back();
    while (!m.body.empty() && m.body.front().empty()) m.body.erase(m.body.begin());
  }
  return out;
}

// The demo mask merged with one record, line by line, blanks at the ends cut.
std::vector<std::string> Merged(const std::string& name, const std::string& date,
                                const std::string& board, const std::string& rating,
                                const std::string& recommend, const std::string& comment) {
  // The name fills 25 columns, so "ILSE VOGT" gets 16 blanks before "on".
  std::string padded = name;
  padded.resize(25, ' ');
  return {
      "Survey of the board, as one of our users filled it out.",
      "",
      "User    : " + padded + "on " + date,
      "",
      "Favourite subboard ....... " + board,
      "Rating (1 to 10) ......... " + rating + " Would recommend the board: " + recommend,
      "Comment:",
      "  " + comment,
      "",
      "-- sent by the survey mailer",
  };
}

// Sharing one directory lets korval list the mailbox that velmot's run filled, and lets the bare
// file names resolve there.
RunResult RunHere(const ScratchDir& dir, const std::string& program,
                  const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.path();
  options.fake_date = kToday;
  return Run(program, args, options);
}

TEST(VelmotMailEndToEndTest, MailboxHoldsTheSelectedSurveysFromTheirUsers) {
  ScratchDir dir;
  ASSERT_EQ(RunHere(dir, BinPath("make_sample_bbs"), {SourcePath("samples/bbs.txt"), dir.path()}).exit_code, 0);
  std::filesystem::copy_file(SourcePath("samples/SURVEY.DBF"), dir / "SURVEY.DBF");
  std::filesystem::copy_file(SourcePath("samples/SURVEY.MSK"), dir / "SURVEY.MSK");

  const RunResult velmot = RunHere(dir, BinPath("velmot"), {"7", "MARA_LIND", "SURVEY.MSK", "SURVEY.DBF"});
  EXPECT_EQ(velmot.exit_code, 0);
  // velmot exits with 0 even after its error messages, so only the empty output shows that the run
  // went through.
  EXPECT_EQ(velmot.out, "");

  const RunResult listing = RunHere(dir, BinPath("korval"), {"R", "Mara", "Lind"});
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  const std::vector<Listed> mails = Messages(listing.out);
  // 15 March with 7 days: 10, 14 (marked deleted) and 16 March; not 20
  // February, 1 March or the record without a date.
  ASSERT_EQ(mails.size(), 3u) << listing.out;
  EXPECT_EQ(mails[0].from, "ILSE VOGT");
  EXPECT_EQ(mails[0].body, Merged("ILSE VOGT", "03/10/2026", "Surveys", "10", "T", "Best board in town."));
  EXPECT_EQ(mails[1].from, "NELE SAND");
  // The rating takes two columns, right-aligned: 7 comes with a blank in front, 10 without.
  EXPECT_EQ(mails[1].body,
            Merged("NELE SAND", "03/14/2026", "Surveys", " 7", "T", "Marked deleted, mailed anyway."));
  EXPECT_EQ(mails[2].from, "TOMAS BRANDT");
  EXPECT_EQ(mails[2].body,
            Merged("TOMAS BRANDT", "03/16/2026", "Surveys", " 9", "T", "Filled out again, a day ahead."));

  // Nobody else got mail.
  for (const char* user : {"Ilse Vogt", "Tomas Brandt"}) {
    std::istringstream words(user);
    std::vector<std::string> args = {"R"};
    for (std::string w; words >> w;) args.push_back(w);
    const RunResult other = RunHere(dir, BinPath("korval"), args);
    // The parsed messages are compared, not the raw text, so whatever korval prints for an empty
    // mailbox does not matter.
    EXPECT_TRUE(Messages(other.out).empty()) << user << ": " << other.out;
  }
}

TEST(VelmotMailEndToEndTest, ASecondRunAddsTheSameMailsAgain) {
  ScratchDir dir;
  ASSERT_EQ(RunHere(dir, BinPath("make_sample_bbs"), {SourcePath("samples/bbs.txt"), dir.path()}).exit_code, 0);
  // On disk the names are lower case while the arguments are upper case, so this run also needs
  // the lookup to ignore case.
  std::filesystem::copy_file(SourcePath("samples/SURVEY.DBF"), dir / "survey.dbf");
  std::filesystem::copy_file(SourcePath("samples/SURVEY.MSK"), dir / "survey.msk");
  // Days 0: only records of today; none in the sample. Days 1: 14 and 16 March.
  EXPECT_EQ(RunHere(dir, BinPath("velmot"), {"0", "MARA_LIND", "SURVEY.MSK", "SURVEY.DBF"}).out, "");
  // The mailbox has to be empty here, so that the four mails counted below come from the loop
  // alone.
  EXPECT_TRUE(Messages(RunHere(dir, BinPath("korval"), {"R", "Mara", "Lind"}).out).empty());
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(RunHere(dir, BinPath("velmot"), {"1", "MARA_LIND", "SURVEY.MSK", "SURVEY.DBF"}).out, "");
  }
  const std::vector<Listed> mails = Messages(RunHere(dir, BinPath("korval"), {"R", "Mara", "Lind"}).out);
  // Two runs with two matching records each give 4; the assertion also guards the indexing below.
  ASSERT_EQ(mails.size(), 4u);
  // New mails go behind the old ones, so the pair repeats run by run instead of being grouped by
  // sender.
  const char* const senders[] = {"NELE SAND", "TOMAS BRANDT", "NELE SAND", "TOMAS BRANDT"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(mails[i].from, senders[i]) << i;
}

}  // namespace
