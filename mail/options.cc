/*
 * Turns the command words into one shared set of option values, which other code reads through
 * Options(). ParseCommandLine resets that set, takes the command letter and the address by
 * position, then walks the option words. CollectWords gathers a value and leaves the index on its
 * last word, so the loop's own increment reaches the word after it. Upper-casing, defaults and the
 * -l window follow the loop because they need the final values; a kHelp or kError return skips
 * them.
 */
#include "mail/options.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/clock.h"

namespace mail::options {

namespace {

MailOptions g_options;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDateSeparator(char c) { return c == ' ' || c == '-' || c == '/'; }

// The number formed by the digits at text[*pos..], advancing *pos past them
// (no digits give 0). Large values saturate, so they stay out of range.
std::int32_t LeadingNumber(std::string_view text, std::size_t* pos) {
  std::int32_t value = 0;
  while (*pos < text.size() && IsDigit(text[*pos])) {
    // Growth stops at six digits: 99999 can still become 999999, which fits in 32 bits, and
    // further digits are passed over without being added.
    if (value < 100000) value = value * 10 + (text[*pos] - '0');
    ++*pos;
  }
  return value;
}

// Moves *pos just past the first separator at or after it (to the end when
// there is none).
void SkipPastSeparator(std::string_view text, std::size_t* pos) {
  while (*pos < text.size() && !IsDateSeparator(text[*pos])) ++*pos;
  // One separator is passed, not a run of them: in "3--4" the day would start at the second dash,
  // read as 0 and be refused.
  if (*pos < text.size()) ++*pos;
}

// A whole text read as a signed decimal number; anything else gives 0.
std::int16_t DecimalOrZero(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) return 0;
  std::int32_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) return 0;
    value = value * 10 + (text[pos] - '0');
    // Checking after each digit keeps the next multiplication from overflowing. 32768 itself
    // passes so that "-32768" can be read; without the minus sign the test after the loop turns it
    // into 0.
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int16_t>::max()) return 0;
  return static_cast<std::int16_t>(value);
}

std::string Cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

void UpperAscii(std::string* text) {
  for (char& c : *text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// No century exception is needed: the two-digit years stand for 1987 to 2086, and 2000, the one
// century year among them, is a leap year.
bool IsLeapYear(std::uint8_t two_digit_year) { return two_digit_year % 4 == 0; }

std::uint8_t DaysInMonth(std::uint8_t month, std::uint8_t year) {
  static constexpr std::array<std::uint8_t, 12> kLengths = {31, 28, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kLengths[month - 1u];
}

}  // namespace

MailOptions& Options() { return g_options; }

ShortDate Today() {
  const platform::DateTime now = platform::Now();
  return {static_cast<std::uint8_t>(now.year % 100), static_cast<std::uint8_t>(now.month),
          static_cast<std::uint8_t>(now.day)};
}

bool IsOptionWord(std::string_view word) {
  return !word.empty() && (word[0] == '-' || word[0] == '/');
}

bool TakesNextWordAsValue(std::string_view word) {
  if (!IsOptionWord(word) || word.size() > 2) return false;
  const char letter = word.size() > 1 ? word[1] : '\0';
  return letter != 'M' && letter != 'm';
}

std::string CollectWords(const std::vector<std::string>& words, std::size_t* index, std::size_t limit) {
  std::string value;
  if (*index >= words.size()) return value;
  const std::string& first = words[*index];
  if (IsOptionWord(first)) {
    if (first.size() > 2) value = first.substr(2);
    // "-p /srv/bbs": a value word that begins with '/' after an option word
    // that has none attached is the value, not the next option.
    if (TakesNextWordAsValue(first) && *index + 1 < words.size() && !words[*index + 1].empty() &&
        words[*index + 1][0] == '/') {
      ++*index;
      value = words[*index];
    }
  } else {
    value = first;
  }
  if (value.size() > limit) value.resize(limit);
  // With the words "-s", "Hello", "world", "-m" the value grows to "Hello world" and *index rests
  // on "world". Words past the limit are still consumed, but their text is cut away.
  while (*index + 1 < words.size() && !IsOptionWord(words[*index + 1])) {
    ++*index;
    if (!value.empty()) value += ' ';
    value += words[*index];
    if (value.size() > limit) value.resize(limit);
  }
  return value;
}

bool ParseMailDate(std::string_view text, ShortDate* target) {
  *target = Today();
  std::size_t pos = 0;
  const std::int32_t month = LeadingNumber(text, &pos);
  if (month < 1 || month > 12) return false;
  SkipPastSeparator(text, &pos);
  std::size_t day_pos = 0;
  // The day is read through a separate view, so pos stays at the day's first digit until the skip
  // below carries it on to the year. For "3/15/92" pos is 2 here and 5 after that skip.
  const std::string_view day_text = text.substr(pos, std::min<std::size_t>(10, text.size() - pos));
  const std::int32_t day = LeadingNumber(day_text, &day_pos);
  if (day < 1 || day > 31) return false;
  SkipPastSeparator(text, &pos);
  std::int32_t year = 0;
  if (pos < text.size()) year = LeadingNumber(text, &pos);
  // A four-digit year such as 1992 fails here, while "3/15" leaves year at 0 and so keeps today's.
  if (year < 0 || year > 99) return false;
  target->month = static_cast<std::uint8_t>(month);
  target->day = static_cast<std::uint8_t>(day);
  if (year != 0) target->year = static_cast<std::uint8_t>(year);
  return true;
}

ShortDate DaysBefore(ShortDate date, std::int32_t n) {
  while (n > 0) {
    if (date.day > n) {
      date.day = static_cast<std::uint8_t>(date.day - n);
      return date;
    }
    // Taking off the day number leads to the last day of the month before. For 3 March 92 less 5
    // days, n becomes 2 and the date 29 February; the next round gives 27 February.
    n -= date.day;
    if (date.month <= 1 || date.month > 12) {
      // 1 January 87 is the first day a two-digit year can name.
      if (date.year == 87) return ShortDate{87, 1, 1};
      date.year = date.year == 0 ? std::uint8_t{99} : static_cast<std::uint8_t>(date.year - 1);
      date.month = 12;
    } else {
      date.month = static_cast<std::uint8_t>(date.month - 1);
    }
    date.day = DaysInMonth(date.month, date.year);
  }
  return date;
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  g_options = MailOptions{};
  g_options.EndDate = Today();
  if (args.size() < 2) return ParseResult::kHelp;

  MailOptions& o = g_options;
  const char command = args[0].empty() ? '\0' : args[0][0];
  o.MailCommand = (command >= 'a' && command <= 'z') ? static_cast<char>(command - 'a' + 'A') : command;
  std::size_t i = 1;
  o.MailAddress = Cut(CollectWords(args, &i), kAddressWidth);
  if (o.MailCommand != 'R' && o.MailCommand != 'S') return ParseResult::kError;

  // i still rests on the last word of the address: for "R John Smith -l 7" that is "Smith", and
  // the first increment moves to "-l".
  for (++i; i < args.size(); ++i) {
    const std::string& word = args[i];
    // Words that start no option turn up here only after -m, which collects no value; they are
    // dropped.
    if (!IsOptionWord(word)) continue;
    char letter = word.size() > 1 ? word[1] : '\0';
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    switch (letter) {
      case 'F': o.SenderName = Cut(CollectWords(args, &i), kSenderWidth); break;
      case 'W': o.ForwardText = Cut(CollectWords(args, &i), kForwardWidth); break;
      case 'S': o.SubjectText = Cut(CollectWords(args, &i), kSubjectWidth); break;
      case 'N': o.MailFileName = Cut(CollectWords(args, &i), kFileNameWidth); break;
      case 'P': o.ConfigPath = CollectWords(args, &i, kConfigPathWidth); break;
      case 'B':
        if (!ParseMailDate(CollectWords(args, &i), &o.BeginDate)) return ParseResult::kError;
        break;
      case 'E':
        if (!ParseMailDate(CollectWords(args, &i), &o.EndDate)) return ParseResult::kError;
        break;
      case 'L': o.LastDays = DecimalOrZero(CollectWords(args, &i)); break;
      case 'M': o.MorePrompting = true; break;
      default: (void)CollectWords(args, &i); break;  // unknown: its value words go with it
    }
  }

  UpperAscii(&o.SenderName);
  UpperAscii(&o.MailAddress);
  if (o.ForwardText.empty()) o.ForwardText = kProgramVersion;
  // Either separator ends a directory here; the DOS form is \ or a drive's :.
  if (!o.ConfigPath.empty()) {
    const char last = o.ConfigPath.back();
    if (last != ':' && last != '\\' && last != '/') o.ConfigPath += '\\';
  }
  if (o.LastDays != 0) {
    o.EndDate = Today();
    // Today counts as one of the days, so 7 gives today and the six days before it. Both dates
    // replace whatever -b and -e set. A negative count leaves today alone in the window.
    o.BeginDate = DaysBefore(o.EndDate, o.LastDays - 1);
  }
  return ParseResult::kRun;
}

}  // namespace mail::options
