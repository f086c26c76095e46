// velmot as the sysop meets it: the built program run in a scratch
// directory on real files, with the date fixed.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run.h"
#include "tests/survey/dbf_fixture.h"

namespace {

using kit_test::BinPath;
using kit_test::Run;
using kit_test::RunOptions;
using kit_test::RunResult;
using kit_test::ScratchDir;
using survey_test::BuildTable;
using survey_test::TableDef;

constexpr const char* kToday = "2026-03-15 10:00:00";

const char* const kHelp =
    "\n"
    " VELMOT - Quilvery 2.1 | 9.10.89 \n"
    "\n"
    " VELMOT <# Days> <Name> <Mask File> <Data File> \n"
    "\n"
    " # days : 0 - Send data dated today.\n"
    "          1 - Send yesterdays data and todays.\n"
    "                Etc...\n"
    "\n"
    " Name   : Name to send data to. Usually SYSOP\n"
    "          Fill spaces in names with '_' Ex: JANE_DOE\n"
    "\n"
    " Mask   : Name of file to insert data into and mail to <Name>\n"
    "\n"
    " Data   : Name of .DBF file to read data out of\n"
    "\n"
    " How to make Mask File:\n"
    "\n"
    "Make a normal text file. Insert a % plus the number of the data field you\n"
    "wish to include in your file. Use %N for user name on board, %D for date \n"
    "user filled out survey. *NOTE* DO NOT pad % numbers with 0's   --Thanks!\n";

// Survey table: name (C 25), date (D 8), one answer (C 6).
TableDef Survey(std::vector<std::vector<std::string>> records, std::vector<bool> deleted = {}) {
  TableDef def;
  def.fields = {{'C', 25, 0}, {'D', 8, 0}, {'C', 6, 0}};
  def.records = std::move(records);
  def.deleted = std::move(deleted);
  return def;
}

// A stand-in mail utility: notes its arguments, one bracketed word each, and
// appends the text file it was given.
const char* const kFakeKorval =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '[%s]' \"$a\" >> argv.log; done\n"
    "printf '\\n' >> argv.log\n"
    "for f in *; do case \"$f\" in [Tt][Ee][Mm][Pp].[Qq][Xx]) cat \"$f\" >> mails.log;; esac; done\n"
    "exit 3\n";

void InstallFakeKorval(const ScratchDir& dir) {
  dir.WriteFile("KORVAL", kFakeKorval);
  std::filesystem::permissions(dir / "KORVAL", std::filesystem::perms::owner_all);
}

std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// How many entries of the directory carry `name` in any case.
int CountInAnyCase(const ScratchDir& dir, const std::string& name) {
  auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (fold(entry.path().filename().string()) == fold(name)) ++count;
  }
  return count;
}

RunResult Velmot(const ScratchDir& dir, const std::vector<std::string>& args,
                 const std::string& program = BinPath("velmot")) {
  RunOptions options;
  options.cwd = dir.path();
  options.fake_date = kToday;
  return Run(program, args, options);
}

TEST(VelmotCommandLineTest, HelpScreenAndArgumentChecks) {
  ScratchDir dir;
  struct Case { const char* name; std::vector<std::string> args; std::string out; };
  const Case cases[] = {
      {"no arguments", {}, kHelp},
      {"three", {"1", "SYSOP", "M.TXT"}, kHelp},
      {"five", {"1", "SYSOP", "M.TXT", "S.DBF", "X"}, kHelp},
      {"days not a number", {"ten", "SYSOP", "M.TXT", "S.DBF"},
       "\n The first parameter on your command line should be a number!\n"},
      {"days with letters", {"7d", "SYSOP", "M.TXT", "S.DBF"},
       "\n The first parameter on your command line should be a number!\n"},
      {"no mask", {"1", "SYSOP", "M.TXT", "S.DBF"}, "\nError - Could not find Mask File!\n\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Velmot(dir, c.args);
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_FALSE(dir.Exists("Temp.qx")) << c.name;
  }
}

TEST(VelmotCommandLineTest, MaskOrTempFileThatCannotBeUsed) {
  {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "MASK.TXT");
    dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"ANNA ALT", "20260315", "yes"}})));
    const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\nError - Could not find Mask File!\n\n");
  }
  {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "TEMP.QX");
    dir.WriteFile("MASK.TXT", "%N\r\n");
    dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"ANNA ALT", "20260315", "yes"}})));
    InstallFakeKorval(dir);
    const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\nError - Could not rewrite Temp-Mask File!\n\n");
    EXPECT_FALSE(dir.Exists("argv.log"));
  }
}

TEST(VelmotCommandLineTest, TablesThatCannotBeOpened) {
  struct Case { const char* name; std::string bytes; };
  // Two bytes left after the last descriptor, neither a terminator nor the
  // header's end.
  std::string no_terminator = BuildTable(Survey({}));
  no_terminator[32 * 4] = 'X';
  no_terminator[8] = static_cast<char>(32 * 4 + 2);
  no_terminator += '\x1A';
  std::string type_f = BuildTable(Survey({}));
  type_f[32 + 11] = 'F';
  const Case cases[] = {
      {"garbage", "\x03\x01\x02"},
      {"no terminator", no_terminator},
      {"field type F", type_f},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.WriteFile("MASK.TXT", "%N\r\n");
    dir.WriteFile("SURVEY.DBF", c.bytes);
    InstallFakeKorval(dir);
    // The name is given in another case than on disk.
    const RunResult r = Velmot(dir, {"30", "SYSOP", "mask.txt", "survey.dbf"});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(r.out, "\nError - could not open data file : survey.dbf\n") << c.name;
    EXPECT_EQ(dir.ReadFile("Temp.qx"), "") << c.name;
    EXPECT_FALSE(dir.Exists("argv.log")) << c.name;
  }
  // A missing table is named whole, however long its name; one the system
  // refuses for its length says so.
  struct NameCase { std::string name; std::string out; };
  const std::string deep = [] {
    std::string path;
    for (int i = 0; i < 25; ++i) path += std::string(200, 'd') + "/";
    return path + "S.DBF";
  }();
  const NameCase names[] = {
      {"survey.dbf", "\nError - could not open data file : survey.dbf\n"},
      {std::string(70, 'x'), "\nError - could not open data file : " + std::string(70, 'x') + "\n"},
      {std::string(255, 'y'), "\nError - could not open data file : " + std::string(255, 'y') + "\n"},
      {std::string(300, 'z'),
       "\nError - data file name too long for the system : " + std::string(300, 'z') + "\n"},
      {deep, "\nError - data file name too long for the system : " + deep + "\n"},
  };
  for (const NameCase& c : names) {
    ScratchDir dir;
    dir.WriteFile("MASK.TXT", "%N\r\n");
    const RunResult r = Velmot(dir, {"30", "SYSOP", "MASK.TXT", c.name});
    EXPECT_EQ(r.exit_code, 0) << c.name.size();
    EXPECT_EQ(r.out, c.out) << c.name.size();
  }
}

// Names the system accepts are used whole: a mask and a table whose names
// are longer than any cut the program once made, and a table in a deep
// directory, are read and mailed. A mask name the system refuses for its
// length is named.
TEST(VelmotCommandLineTest, LongNamesAreNeverCut) {
  const std::string mask_name = std::string(90, 'm') + ".TXT";
  const std::string table_name = std::string(200, 't') + ".DBF";
  const std::string nested = std::string(40, 'a') + "/" + std::string(40, 'b') + "/SURVEY.DBF";
  struct Case { std::string mask; std::string table; };
  const Case cases[] = {{mask_name, table_name}, {mask_name, nested}};
  for (const Case& c : cases) {
    ScratchDir dir;
    InstallFakeKorval(dir);
    std::filesystem::create_directories(dir / (std::string(40, 'a') + "/" + std::string(40, 'b')));
    dir.WriteFile(c.mask, "Hello %N" + std::string(25, ' ') + "!\r\n");
    dir.WriteFile(c.table, BuildTable(Survey({{"ANNA ALT", "20260315", "yes"}})));
    // Files of the names cut where they once were must not be read instead.
    dir.WriteFile(c.mask.substr(0, 80), "WRONG MASK\r\n");
    if (c.table.size() > 64 && c.table.find('/') == std::string::npos) {
      dir.WriteFile(c.table.substr(0, 64), BuildTable(Survey({{"WRONG TABLE", "20260315", "no"}})));
    }
    const RunResult r = Velmot(dir, {"0", "SYSOP", c.mask, c.table});
    EXPECT_EQ(r.exit_code, 0) << c.table;
    EXPECT_EQ(r.out, "") << c.table;
    EXPECT_EQ(dir.ReadFile("mails.log"), "Hello " + Pad("ANNA ALT", 25) + "!\r\n") << c.table;
    EXPECT_EQ(dir.ReadFile("argv.log"), "[S][SYSOP][-s][Quilvery][-f][ANNA][ALT][-n][TEMP.QX]\n") << c.table;
  }
  ScratchDir dir;
  dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"ANNA ALT", "20260315", "yes"}})));
  const std::string refused(256, 'm');
  const RunResult r = Velmot(dir, {"0", "SYSOP", refused, "SURVEY.DBF"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\nError - Mask File name too long for the system : " + refused + "\n\n");
  EXPECT_FALSE(dir.Exists("Temp.qx"));
}

// Tables whose descriptor list ends at the header length without its 0x0D
// (some writers put 0x0A there, some nothing) are mailed like any other.
TEST(VelmotMailTest, DescriptorListEndingAtTheHeaderLength) {
  const std::string table = BuildTable(Survey({{"ANNA ALT", "20260315", "yes"}}));
  std::string line_feed = table;
  line_feed[32 * 4] = '\x0A';
  std::string no_byte = table;
  no_byte.erase(32 * 4, 1);
  no_byte[8] = static_cast<char>(32 * 4);
  struct Case { const char* name; std::string bytes; };
  const Case cases[] = {{"line feed", line_feed}, {"no byte", no_byte}};
  for (const Case& c : cases) {
    ScratchDir dir;
    InstallFakeKorval(dir);
    dir.WriteFile("MASK.TXT", "%N" + std::string(25, ' ') + " said %1" + std::string(6, ' ') + ".\r\n");
    dir.WriteFile("SURVEY.DBF", c.bytes);
    const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(dir.ReadFile("mails.log"), Pad("ANNA ALT", 25) + " said yes   .\r\n") << c.name;
    EXPECT_EQ(dir.ReadFile("argv.log"), "[S][SYSOP][-s][Quilvery][-f][ANNA][ALT][-n][TEMP.QX]\n") << c.name;
  }
}

// The records around 15 March 2026 with 7 days: which are mailed.
TEST(VelmotMailTest, SelectedRecordsGoToTheMailUtilityAsWords) {
  ScratchDir dir;
  InstallFakeKorval(dir);
  dir.WriteFile("SURVEY.DBF",
                BuildTable(Survey({{"ANNA ALT", "20260308", "yes"},         // 7 days back
                                   {"BERT BAUM", "20260307", "no"},         // 8 days back
                                   {"JOE;touch PWNED", "20260315", "maybe"},  // today
                                   {"CARL CHOR", "        ", "none"},       // no date
                                   {"DORA DUNE", "20260322", "later"},      // 7 days ahead
                                   {"EVA ELM", "20260215", "early"},        // a month back
                                   {"FRED FINK", "20260314", "gone"}},      // deleted, yesterday
                               {false, false, false, false, false, false, true})));
  // The last line has no line end; it gets one.
  dir.WriteFile("MASK.TXT", "From %N                         !\r\nOn %D          ; said %1      .\r\nend");
  const RunResult r = Velmot(dir, {"7", "JANE_DOE", "MASK.TXT", "SURVEY.DBF"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  auto mail = [](const std::string& name, const std::string& date, const std::string& answer) {
    return "From " + Pad(name, 25) + "!\r\nOn " + date + "; said " + Pad(answer, 6) + ".\r\nend\r\n";
  };
  EXPECT_EQ(dir.ReadFile("mails.log"), mail("ANNA ALT", "03/08/2026", "yes") +
                                           mail("JOE;touch PWNED", "03/15/2026", "maybe") +
                                           mail("DORA DUNE", "03/22/2026", "later") +
                                           mail("FRED FINK", "03/14/2026", "gone"));
  // Each word of the tail is one argument; the name's trailing blanks are
  // gone with the splitting, the shell's characters are plain text.
  EXPECT_EQ(dir.ReadFile("argv.log"),
            "[S][JANE][DOE][-s][Quilvery][-f][ANNA][ALT][-n][TEMP.QX]\n"
            "[S][JANE][DOE][-s][Quilvery][-f][JOE;touch][PWNED][-n][TEMP.QX]\n"
            "[S][JANE][DOE][-s][Quilvery][-f][DORA][DUNE][-n][TEMP.QX]\n"
            "[S][JANE][DOE][-s][Quilvery][-f][FRED][FINK][-n][TEMP.QX]\n");
  EXPECT_FALSE(dir.Exists("PWNED"));
  // Temp.qx keeps the last merged text.
  EXPECT_EQ(dir.ReadFile("Temp.qx"), mail("FRED FINK", "03/14/2026", "gone"));
}

TEST(VelmotMailTest, NoRecordInTheWindowLeavesTempEmpty) {
  ScratchDir dir;
  InstallFakeKorval(dir);
  dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"ANNA ALT", "20260301", "yes"}})));
  dir.WriteFile("MASK.TXT", "%N\r\n");
  // A stale Temp.qx under another case is emptied, not doubled.
  dir.WriteFile("TEMP.QX", "old text\r\n");
  const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.ReadFile("TEMP.QX"), "");
  EXPECT_EQ(CountInAnyCase(dir, "temp.qx"), 1);
  EXPECT_FALSE(dir.Exists("argv.log"));
}

TEST(VelmotMailTest, BadMarkerStopsBeforeTheMail) {
  ScratchDir dir;
  InstallFakeKorval(dir);
  dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"ANNA ALT", "20260315", "yes"},
                                                 {"BERT BAUM", "20260315", "no"}})));
  for (const char* marker : {"%x", "%5", "100%"}) {
    dir.WriteFile("MASK.TXT", std::string("Hello %N\r\nbad ") + marker + "\r\nnever\r\n");
    const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
    EXPECT_EQ(r.exit_code, 0) << marker;
    EXPECT_EQ(r.out, "\nError - Invalid field number!\n") << marker;
    EXPECT_EQ(dir.ReadFile("Temp.qx"), "Hello " + Pad("ANNA ALT", 25) + "\r\n") << marker;
    EXPECT_FALSE(dir.Exists("argv.log")) << marker;
  }
}

TEST(VelmotMailTest, NameHoldingItsOwnMarkerEnds) {
  ScratchDir dir;
  InstallFakeKorval(dir);
  dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"%N%1%D", "20260315", "50%"}})));
  dir.WriteFile("MASK.TXT", "%N                         |%1      |\r\n");
  const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.ReadFile("mails.log"), Pad("%N%1%D", 25) + "|" + Pad("50%", 6) + "|\r\n");
}

TEST(VelmotMailTest, MissingMailUtilityMeansNoMail) {
  // A copy of velmot alone in its directory: no korval beside it or here.
  ScratchDir bin;
  std::filesystem::copy_file(BinPath("velmot"), bin / "velmot");
  std::filesystem::permissions(bin / "velmot", std::filesystem::perms::owner_all);
  ScratchDir dir;
  dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"ANNA ALT", "20260315", "yes"},
                                                 {"BERT BAUM", "20260314", "no"}})));
  dir.WriteFile("MASK.TXT", "%N\r\n");
  const RunResult r = Velmot(dir, {"1", "SYSOP", "MASK.TXT", "SURVEY.DBF"}, bin / "velmot");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.ReadFile("Temp.qx"), Pad("BERT BAUM", 25) + "\r\n");
}

TEST(VelmotMailTest, RecordsBeyondTheFileAreNotRead) {
  ScratchDir dir;
  InstallFakeKorval(dir);
  TableDef def = Survey({{"ANNA ALT", "20260315", "yes"}, {"BERT BAUM", "20260314", "no"}});
  def.end_marker = false;
  std::string bytes = BuildTable(def);
  // Record 2 ends after four digits of its date; the count claims about two
  // thousand million records.
  bytes.resize(bytes.size() - 10);
  bytes[7] = 0x7F;
  dir.WriteFile("SURVEY.DBF", bytes);
  dir.WriteFile("MASK.TXT", "%N" + std::string(25, ' ') + "%D" + std::string(10, ' ') + "%1\r\n");
  const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
  EXPECT_EQ(r.exit_code, 0);
  // The short record keeps record 1's bytes where its own are missing; the
  // records that are not in the file at all are neither read nor mailed.
  EXPECT_EQ(dir.ReadFile("argv.log"),
            "[S][SYSOP][-s][Quilvery][-f][ANNA][ALT][-n][TEMP.QX]\n"
            "[S][SYSOP][-s][Quilvery][-f][BERT][BAUM][-n][TEMP.QX]\n");
  EXPECT_EQ(dir.ReadFile("mails.log"), Pad("ANNA ALT", 25) + "03/15/2026" + Pad("yes", 6) + "\r\n" +
                                           Pad("BERT BAUM", 25) + "03/15/2026" + Pad("yes", 6) + "\r\n");
}

}  // namespace

namespace {

// A mask written on Linux in UTF-8 is merged as code page 437, so that the
// text korval gets is in one encoding with the table's values; a mask in
// code page 437 (or any text that is not UTF-8 throughout) goes as it is.
TEST(VelmotMaskEncodingTest, AUtf8MaskIsMergedAsCodePage437) {
  struct Case {
    const char* what;
    std::string mask;
    std::string merged;
  };
  // Field 1 as stored, at its full width of 25.
  const std::string kName = "\x8E" "NNA ALT" + std::string(17, ' ');
  const Case cases[] = {
      {"UTF-8", "Grüße von %N\r\n╔═╗ ½\r\n", "Gr\x81\xE1" "e von " + kName + "\r\n\xC9\xCD\xBB \xAB\r\n"},
      {"code page 437", "Gr\x81\xE1" "e von %N\r\n", "Gr\x81\xE1" "e von " + kName + "\r\n"},
      {"mixed: one line not UTF-8", "Grüße\r\nK\x94ln %N\r\n", "Gr\xC3\xBC\xC3\x9F" "e\r\nK\x94ln " + kName + "\r\n"},
      {"ASCII", "Hello %N\r\n", "Hello " + kName + "\r\n"},
      {"no code page 437 form", "€ %N\r\n", "? " + kName + "\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.WriteFile("MASK.TXT", c.mask);
    // The table's name is code page 437 (0x8E is an A with diaeresis).
    dir.WriteFile("SURVEY.DBF", BuildTable(Survey({{"\x8E" "NNA ALT", "20260315", "yes"}})));
    InstallFakeKorval(dir);
    const RunResult r = Velmot(dir, {"0", "SYSOP", "MASK.TXT", "SURVEY.DBF"});
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(dir.ReadFile("mails.log"), c.merged) << c.what;
  }
}

}  // namespace
