// The command line of korval: its option values, read by sending and
// listing, and the parsing of the words DOS splits the command tail into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/bbs_files.h"
#include "mail/record_bytes.h"

namespace mail::options {

using bytes::ShortDate;

// Widths of the option values; a longer value is cut.
constexpr std::size_t kAddressWidth = 25;
constexpr std::size_t kSenderWidth = 25;
constexpr std::size_t kForwardWidth = 30;
constexpr std::size_t kSubjectWidth = 40;
constexpr std::size_t kFileNameWidth = 80;
// A directory of CONFIG.BBS is a Linux path: any directory the system can
// name (PATH_MAX less its terminating byte), not a DOS path of 60.
constexpr std::size_t kConfigPathWidth = 4095;
// CollectWords gives no more than this, unless its caller allows more.
constexpr std::size_t kCollectWidth = 85;

// The program's name and version, also the default forward-from text.
constexpr std::string_view kProgramVersion = "KORVAL 1.2";

// The option values, set once from the command line (module state).
struct MailOptions {
  char MailCommand = 0;             // 'R' or 'S'
  std::string MailAddress;          // subboard letter or user name, upper case
  std::string SenderName;           // -f, upper case
  std::string ForwardText;          // -w, "KORVAL 1.2" when none given
  std::string SubjectText;          // -s
  ShortDate BeginDate{87, 1, 1};    // -b
  ShortDate EndDate;                // -e, today by default
  std::int16_t LastDays = 0;        // -l, 0 = not used
  bool MorePrompting = false;       // -m
  std::string MailFileName;         // -n, empty: standard input or output
  std::string ConfigPath;           // -p, empty or ending in : or \ after parsing
  std::uint16_t SenderNumber = 0;   // user record of the sender (sender resolution)
  bbs::UserRecord Sender;           // that user's record
};
MailOptions& Options();

// Today's system date as a ShortDate.
ShortDate Today();

// True for a word that starts an option: it begins with '-' or '/', the
// DOS switch characters.
bool IsOptionWord(std::string_view word);

// True for an option word without an attached value ("-p", "/n") whose
// option takes one (every letter but M): the next word is its value even
// when it begins with '/', so that an absolute Linux path can follow it.
bool TakesNextWordAsValue(std::string_view word);

// The value starting at words[*index] (see the command-line rules); *index
// is left on the last word taken. For an option word that takes the next
// word as its value (TakesNextWordAsValue) that word starts the value, and
// the words after it that begin with neither - nor / join it, one blank
// between. At most `limit` characters.
std::string CollectWords(const std::vector<std::string>& words, std::size_t* index,
                         std::size_t limit = kCollectWidth);

// Reads "month day [year]" separated by blank, - or /. The target is set to
// today first; false (target partly set) on a month outside 1..12, a day
// outside 1..31 or a year outside 0..99. A year of 0 keeps today's year.
bool ParseMailDate(std::string_view text, ShortDate* target);

// The date n days before `date` (nothing changes for n <= 0). Two-digit
// years are read 87..99 as 1987..1999 and 00..86 as 2000..2086; stepping
// back never goes before 1 January 87.
ShortDate DaysBefore(ShortDate date, std::int32_t n);

enum class ParseResult { kHelp, kRun, kError };

// Parses the arguments (without the program name) into Options(), from
// fresh defaults, through every step up to the -l window: upper-casing,
// the default forward-from text, the trailing \ of ConfigPath.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

}  // namespace mail::options
