/*
 * Carries one run from the argument words to the exit code. Help and version requests are answered
 * first; then the parsed command line fills the shared options, which ResolveSender completes with
 * the sender's number and record before SendMail or ReadMail runs. The BBS files are open only
 * between OpenBbsFiles and CloseBbsFiles, and the returns for help and a bad command line come
 * before that.
 */
#include "mail/korval.h"

#include <array>
#include <string_view>

#include "mail/bbs_files.h"
#include "mail/message_base.h"
#include "mail/options.h"
#include "mail/read.h"
#include "mail/send.h"
#include "mail/terminal_output.h"
#include "platform/runtime.h"
#include "platform/standard_options.h"

namespace mail {

namespace {

constexpr std::string_view kBannerTail = "  Orvane BBS Command-Line Mail Utility (KORVAL ? for Help)";

constexpr std::array<std::string_view, 20> kHelpText = {
    "Syntax: KORVAL command address [options]",
    "",
    " Command = R (read) or S (send)",
    " Address = Username or Subboard Letter",
    "",
    " Send Options  =  -f <username>   Gives name of sender",
    "                  -w <text>       Gives forward-from text",
    "                  -s <text>       Gives message subject text",
    "",
    " Read Options  =  -b <date>       Beginning date to display",
    "                  -e <date>       Ending date to display",
    "                  -l <num>        Display last <num> days' mail",
    "                  -m              Enable \"more\" prompting",
    "",
    " File Options  =  -n <filename>   Specifies input or output file",
    "                  -p <pathname>   Specifies path to CONFIG.BBS",
    "",
    "Options may contain spaces (ie. KORVAL s Abe Tollo -f Rita Vanek).",
    "Default I/O is to standard input/output if no filename is specified.",
    "",
};

void WriteBanner() {
  term::NewLine();
  term::WriteText(options::kProgramVersion);
  term::WriteLine(kBannerTail);
  term::NewLine();
}

// SenderNumber and the sender's record; user record 1, the sysop's, when the
// name is not given, is a single character or is not on file.
void ResolveSender() {
  options::MailOptions& o = options::Options();
  o.SenderNumber = 0;
  if (o.SenderName.size() > 1) {
    const bbs::FoundUser found = bbs::FindUser(o.SenderName);
    // Number 0 means the name is not on file; SenderNumber then stays 0 and the fallback below
    // applies.
    if (found.number != 0) {
      o.SenderNumber = found.number;
      o.Sender = found.record;
    } else {
      term::WriteLine("Sender name \"" + o.SenderName + "\" is invalid - defaulting to SYSOP");
    }
  }
  // A name of no or one character arrives here without the message above; an unknown name arrives
  // after it.
  if (o.SenderNumber == 0) {
    o.SenderNumber = 1;
    o.Sender = bbs::ReadUser(1);
  }
}

// --help shows what `KORVAL ?` shows, banner and help, on standard output.
bool AnswerHelpOrVersion(const std::vector<std::string>& args) {
  const std::string banner = std::string(options::kProgramVersion) + std::string(kBannerTail);
  // The empty strings stand for the NewLine calls around the banner in WriteBanner; a change there
  // has to be made here too.
  std::vector<std::string_view> help = {"", banner, ""};
  help.insert(help.end(), kHelpText.begin(), kHelpText.end());
  return platform::AnswerStandardOption(args, {help, "korval " KIT_VERSION});
}

}  // namespace

int RunKorval(const std::vector<std::string>& args) {
  // Must come before WriteBanner, since the help text built here already contains the banner.
  if (AnswerHelpOrVersion(args)) return 0;
  platform::IgnoreBreak();
  WriteBanner();

  switch (options::ParseCommandLine(args)) {
    case options::ParseResult::kHelp:
      for (std::string_view line : kHelpText) term::WriteLine(line);
      // The early returns skip CloseListing, so they flush the output themselves.
      term::FlushOutput();
      return 0;
    case options::ParseResult::kError:
      term::WriteLine("Error in Command Line!");
      term::FlushOutput();
      return 0;
    case options::ParseResult::kRun:
      break;
  }
  const options::MailOptions& o = options::Options();

  bbs::OpenBbsFiles(bbs::kAllBbsFiles, o.ConfigPath);
  term::StartTerminal(bbs::GraphicsFlag());
  // Needs the message file open, as it reads record 0; ResolveSender likewise reads user records.
  message_base::ReadControlRecord();
  term::NewLine();
  ResolveSender();

  // Every value other than 'S' leads to ReadMail, so a further command needs its own branch.
  if (o.MailCommand == 'S') {
    SendMail();
  } else {
    ReadMail();
  }

  term::NewLine();
  term::CloseListing();
  bbs::CloseBbsFiles();
  return 0;
}

}  // namespace mail
