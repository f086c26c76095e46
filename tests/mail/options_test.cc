// The command line: option words, CollectWords, dates, the day arithmetic
// and the parse into the option values.
#include "mail/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail::options {
namespace {

using Words = std::vector<std::string>;

// Every word that begins with - or / is an option as on DOS; a path that
// begins with '/' is an option's value only right after a bare option word
// (TakesNextWordAsValue, CollectWords).
TEST(OptionWords, DashOrSlashStartsAnOption) {
  struct Case {
    const char* word;
    bool option;
  };
  for (const Case& c : std::vector<Case>{{"-f", true},
                                         {"/f", true},
                                         {"-fJOE", true},
                                         {"/nTEMP.QX", true},
                                         {"-", true},
                                         {"/", true},
                                         {"-n/tmp/x", true},
                                         {"/tmp/msg.txt", true},
                                         {"/srv/bbs/", true},
                                         {"/b3/1/26", true},
                                         {"JOE", false},
                                         {"3/15/89", false},
                                         {"", false}}) {
    EXPECT_EQ(IsOptionWord(c.word), c.option) << c.word;
  }
}

TEST(CollectWordsTest, JoinsWordsUpToTheNextOption) {
  struct Case {
    Words words;
    std::size_t start;
    std::string value;
    std::size_t last;
  };
  const std::vector<Case> cases = {
      {{"s", "Abe", "Tollo", "-f", "Rita"}, 1, "Abe Tollo", 2},
      {{"-f", "Rita", "Vanek"}, 0, "Rita Vanek", 2},
      {{"-fRita", "Vanek", "-s", "x"}, 0, "Rita Vanek", 1},
      {{"-f", "-s", "x"}, 0, "", 0},
      {{"-m"}, 0, "", 0},
      {{"-n", "/tmp/msg.txt", "-m"}, 0, "/tmp/msg.txt", 1},
      {{"-p", "/srv/my", "board", "-m"}, 0, "/srv/my board", 2},
      {{"/p", "/srv/a", "/srv/b"}, 0, "/srv/a", 1},   // only the first word after it
      {{"-p/srv", "/x"}, 0, "/srv", 0},               // a value attached: the next word is an option
      {{"-m", "/tmp"}, 0, "", 0},                     // -m takes no value
      {{"-", "/tmp", "x"}, 0, "/tmp x", 2},
      {{"JOE"}, 0, "JOE", 0},
  };
  for (const Case& c : cases) {
    std::size_t index = c.start;
    EXPECT_EQ(CollectWords(c.words, &index), c.value) << c.value;
    EXPECT_EQ(index, c.last) << c.value;
  }
}

TEST(CollectWordsTest, NeverGivesMoreThan85Characters) {
  Words words = {"-s"};
  for (int i = 0; i < 40; ++i) words.push_back("word" + std::to_string(i));
  words.push_back("-f");
  std::size_t index = 0;
  const std::string value = CollectWords(words, &index);
  EXPECT_EQ(value.size(), 85u);
  EXPECT_EQ(value.substr(0, 12), "word0 word1 ");
  EXPECT_EQ(index, 40u);  // every value word is still taken
}

TEST(ParseMailDateTest, MonthDayAndOptionalYear) {
  const ShortDate today = Today();
  struct Case {
    const char* text;
    bool ok;
    ShortDate date;  // year 0 here: today's year
  };
  const std::vector<Case> cases = {
      {"3/15/89", true, {89, 3, 15}},
      {"3-15", true, {0, 3, 15}},
      {"3 15 89", true, {89, 3, 15}},
      {"12/31", true, {0, 12, 31}},
      {"2/30/88", true, {88, 2, 30}},   // the day is not checked against the month
      {"1/1/05", true, {5, 1, 1}},
      {"1/1/00", true, {0, 1, 1}},      // year 0 keeps the current year
      {"1/1/", true, {0, 1, 1}},
      {"3/15/89x", true, {89, 3, 15}},
      {"13/1/88", false, {}},
      {"0/1/88", false, {}},
      {"1/0/88", false, {}},
      {"1/32/88", false, {}},
      {"1/1/1988", false, {}},
      {"x", false, {}},
      {"", false, {}},
      {"3", false, {}},
      {"99999999999/1", false, {}},
      {"1/99999999999", false, {}},
  };
  for (const Case& c : cases) {
    ShortDate date{1, 2, 3};
    EXPECT_EQ(ParseMailDate(c.text, &date), c.ok) << c.text;
    if (!c.ok) continue;
    ShortDate expected = c.date;
    if (expected.year == 0) expected.year = today.year;
    EXPECT_EQ(date, expected) << c.text;
  }
}

TEST(DaysBeforeTest, StepsBackOverMonthsAndYears) {
  struct Case {
    ShortDate from;
    int n;
    ShortDate to;
  };
  const std::vector<Case> cases = {
      {{89, 3, 15}, 0, {89, 3, 15}},
      {{89, 3, 15}, -4, {89, 3, 15}},
      {{89, 3, 15}, 14, {89, 3, 1}},
      {{89, 3, 15}, 15, {89, 2, 28}},   // -l 16 on 15 March
      {{88, 3, 15}, 15, {88, 2, 29}},   // ... in a year divisible by 4
      {{89, 1, 5}, 19, {88, 12, 17}},   // -l 20 on 5 January
      {{26, 3, 15}, 15, {26, 2, 28}},
      {{24, 3, 15}, 15, {24, 2, 29}},
      {{0, 3, 1}, 1, {0, 2, 29}},       // 2000 had a 29 February
      {{0, 1, 1}, 1, {99, 12, 31}},     // from 2000 back into 1999
      {{26, 1, 1}, 365, {25, 1, 1}},
      {{88, 1, 1}, 365, {87, 1, 1}},
      {{87, 1, 1}, 1, {87, 1, 1}},      // nothing before 1 January 87
      {{26, 3, 15}, 30000, {87, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysBefore(c.from, c.n), c.to)
        << int(c.from.month) << "/" << int(c.from.day) << "/" << int(c.from.year) << " - " << c.n;
  }
}

TEST(ParseCommandLineTest, HelpAndErrors) {
  struct Case {
    Words args;
    ParseResult result;
  };
  const std::vector<Case> cases = {
      {{}, ParseResult::kHelp},
      {{"?"}, ParseResult::kHelp},
      {{"r"}, ParseResult::kHelp},
      {{"x", "JOE"}, ParseResult::kError},
      {{"?", "JOE"}, ParseResult::kError},
      {{"", "JOE"}, ParseResult::kError},
      {{"read", "JOE"}, ParseResult::kRun},
      {{"s", "JOE"}, ParseResult::kRun},
      {{"R", "A", "-b", "13/1/88"}, ParseResult::kError},
      {{"R", "A", "-e", "1/1/1988"}, ParseResult::kError},
      {{"R", "A", "-e"}, ParseResult::kError},
      {{"R", "A", "-x", "13/1/88"}, ParseResult::kRun},  // unknown option: value ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.args), c.result) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(ParseCommandLineTest, AddressAndSenderWithBlanks) {
  ASSERT_EQ(ParseCommandLine({"s", "Abe", "Tollo", "-f", "Rita", "Vanek"}), ParseResult::kRun);
  const MailOptions& o = Options();
  EXPECT_EQ(o.MailCommand, 'S');
  EXPECT_EQ(o.MailAddress, "ABE TOLLO");
  EXPECT_EQ(o.SenderName, "RITA VANEK");
  EXPECT_EQ(o.ForwardText, "KORVAL 1.2");
  EXPECT_EQ(o.SubjectText, "");
  EXPECT_EQ(o.BeginDate, (ShortDate{87, 1, 1}));
  EXPECT_EQ(o.EndDate, Today());
  EXPECT_FALSE(o.MorePrompting);
  EXPECT_EQ(o.ConfigPath, "");
}

TEST(ParseCommandLineTest, TheSurveyMailersTail) {
  // " S " + recipient + " -s Quilvery -f " + sender padded with blanks +
  // " -n TEMP.QX", split at blanks.
  ASSERT_EQ(ParseCommandLine({"S", "Ivo", "Marek", "-s", "Quilvery", "-f", "Bert", "Olm", "-n", "TEMP.QX"}),
            ParseResult::kRun);
  const MailOptions& o = Options();
  EXPECT_EQ(o.MailAddress, "IVO MAREK");
  EXPECT_EQ(o.SubjectText, "Quilvery");
  EXPECT_EQ(o.SenderName, "BERT OLM");
  EXPECT_EQ(o.MailFileName, "TEMP.QX");
}

TEST(ParseCommandLineTest, OptionValuesAreCutToTheirWidths) {
  const std::string long_word(100, 'x');
  ASSERT_EQ(ParseCommandLine({"s", long_word, "-f", long_word, "-w", long_word, "-s", long_word, "-n",
                              long_word, "-p", long_word}),
            ParseResult::kRun);
  const MailOptions& o = Options();
  EXPECT_EQ(o.MailAddress, std::string(25, 'X'));
  EXPECT_EQ(o.SenderName, std::string(25, 'X'));
  EXPECT_EQ(o.ForwardText, std::string(30, 'x'));
  EXPECT_EQ(o.SubjectText, std::string(40, 'x'));
  EXPECT_EQ(o.MailFileName, std::string(80, 'x'));
  // A directory is a Linux path: kept whole up to the system's path length.
  EXPECT_EQ(o.ConfigPath, long_word + "\\");
  const std::string endless(5000, 'd');
  ASSERT_EQ(ParseCommandLine({"s", "JOE", "-p", endless}), ParseResult::kRun);
  EXPECT_EQ(o.ConfigPath, std::string(kConfigPathWidth, 'd') + "\\");
}

TEST(ParseCommandLineTest, EachOption) {
  ASSERT_EQ(ParseCommandLine({"r", "a", "/m", "stray", "-b", "3/1/89", "-E", "3", "31", "89", "-w", "Old", "Board",
                              "-q", "ignored", "words", "/pC:\\BBS"}),
            ParseResult::kRun);
  const MailOptions& o = Options();
  EXPECT_EQ(o.MailCommand, 'R');
  EXPECT_EQ(o.MailAddress, "A");
  EXPECT_TRUE(o.MorePrompting);
  EXPECT_EQ(o.BeginDate, (ShortDate{89, 3, 1}));
  EXPECT_EQ(o.EndDate, (ShortDate{89, 3, 31}));
  EXPECT_EQ(o.ForwardText, "Old Board");  // not upper-cased
  EXPECT_EQ(o.ConfigPath, "C:\\BBS\\");
  EXPECT_EQ(o.LastDays, 0);
}

TEST(ParseCommandLineTest, ConfigPathEnding) {
  struct Case {
    const char* given;
    const char* result;
  };
  for (const Case& c : std::vector<Case>{{"C:", "C:"},
                                         {"C:\\BBS\\", "C:\\BBS\\"},
                                         {"BBS", "BBS\\"},
                                         {"/srv/bbs", "/srv/bbs\\"},
                                         {"/srv/bbs/", "/srv/bbs/"}}) {
    ASSERT_EQ(ParseCommandLine({"r", "JOE", "-p", c.given}), ParseResult::kRun);
    EXPECT_EQ(Options().ConfigPath, c.result) << c.given;
  }
  // An absolute path as the -n value is kept, not taken for options.
  ASSERT_EQ(ParseCommandLine({"s", "JOE", "-n", "/tmp/msg.txt", "-p", "/srv/bbs/"}), ParseResult::kRun);
  EXPECT_EQ(Options().MailFileName, "/tmp/msg.txt");
  EXPECT_EQ(Options().ConfigPath, "/srv/bbs/");
}

// A word beginning with '/' is the value of a bare option word before it,
// every other one is an option (as the DOS switch character makes it).
TEST(ParseCommandLineTest, SlashWordsAfterBareOptionsAreValues) {
  struct Case {
    Words args;
    std::string address, config_path, file_name;
    ParseResult result;
  };
  const std::vector<Case> cases = {
      {{"R", "A", "-p", "/nonexist"}, "A", "/nonexist\\", "", ParseResult::kRun},
      {{"R", "A", "-p", "/tmp"}, "A", "/tmp\\", "", ParseResult::kRun},
      {{"R", "A", "-p", "/"}, "A", "/", "", ParseResult::kRun},
      {{"R", "A", "/p", "/bbs", "/n", "/tmp/list.txt"}, "A", "/bbs\\", "/tmp/list.txt", ParseResult::kRun},
      {{"R", "A", "-p", "/srv/my", "old", "board/"}, "A", "/srv/my old board/", "", ParseResult::kRun},
      {{"R", "Abe", "Tollo", "/nlist.txt", "/p/bbs"}, "ABE TOLLO", "/bbs\\", "list.txt", ParseResult::kRun},
      // DOS-style: a date attached to its option, and options after it.
      {{"R", "A", "/b3/1/26", "/nout.txt"}, "A", "", "out.txt", ParseResult::kRun},
      // A path standing alone is an option: /tmp/x is option T, ignored.
      {{"R", "A", "/tmp/x", "-n", "y"}, "A", "", "y", ParseResult::kRun},
      // ... and one that is a bad date stays the error it is.
      {{"R", "A", "/bad"}, "A", "", "", ParseResult::kError},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ParseCommandLine(c.args), c.result) << c.args[2];
    if (c.result != ParseResult::kRun) continue;
    EXPECT_EQ(Options().MailAddress, c.address) << c.args[2];
    EXPECT_EQ(Options().ConfigPath, c.config_path) << c.args[2];
    EXPECT_EQ(Options().MailFileName, c.file_name) << c.args[2];
  }
  ASSERT_EQ(ParseCommandLine({"R", "A", "/b3/1/26"}), ParseResult::kRun);
  EXPECT_EQ(Options().BeginDate, (ShortDate{26, 3, 1}));
}

TEST(ParseCommandLineTest, LastDaysOverridesTheDates) {
  struct Case {
    Words args;
    std::int16_t days;
  };
  const std::vector<Case> cases = {
      {{"r", "JOE", "-l", "16", "-b", "1/1/89", "-e", "1/2/89"}, 16},
      {{"r", "JOE", "-b", "1/1/89", "-l16"}, 16},
      {{"r", "JOE", "-l", "1"}, 1},
      {{"r", "JOE", "-l", "x"}, 0},
      {{"r", "JOE", "-l", "16", "days"}, 0},
      {{"r", "JOE", "-l", "99999"}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ParseCommandLine(c.args), ParseResult::kRun);
    const MailOptions& o = Options();
    EXPECT_EQ(o.LastDays, c.days);
    if (c.days != 0) {
      EXPECT_EQ(o.EndDate, Today());
      EXPECT_EQ(o.BeginDate, DaysBefore(Today(), c.days - 1));
    }
  }
}

TEST(ParseCommandLineTest, OnlyLettersAToZAreUpperCased) {
  ASSERT_EQ(ParseCommandLine({"s", "jos\x82", "o'neil", "-f", "\x84sa", "b"}), ParseResult::kRun);
  EXPECT_EQ(Options().MailAddress, "JOS\x82 O'NEIL");
  EXPECT_EQ(Options().SenderName, "\x84SA B");
}

}  // namespace
}  // namespace mail::options
