// GET and READ on scripted keys: pictures, the date and time checks,
// numbers, exit codes, and what reaches the variable.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "tests/entry/entry_fixture.h"

namespace entry_test {
namespace {

// ---- Text fields (strings, dates, times) -------------------------------

struct TextCase {
  const char* name;
  std::uint8_t type;
  // With 0 the field's width comes from the type, the variable or the picture; an empty string
  // still gets one position.
  int width;
  const char* picture;  // nullptr: none
  // Four-digit years, which make a date ten characters long instead of eight.
  bool century;
  std::string initial;
  // The bytes as the keyboard gives them, so an extended key is two of them: zero and its scan
  // code.
  std::string keys;
  // The variable after READ. An accepted text is padded with blanks to the field's width; a value
  // left with ^Q keeps its initial text, unpadded.
  std::string stored;
  int exit_code;
  bool bell;  // a refusal sounded the bell
  std::uint8_t capacity = 255;  // characters the variable holds
  bool escape = false;          // Esc ends READ
};

// Many scripts end without an Enter, because a key in the last position leaves the field by
// itself. In "1 :2 :3 " the cursor has already skipped the literal colon when the typed one
// arrives, so each typed colon is refused with the bell; the blanks then count as zeros, giving
// 10:20:30. After the refused 022989 the cursor is back at the start, so 123188 overwrites the
// whole date. Two Rights and a Backspace in abcd remove the b and close the gap: "acd ".
const TextCase kTextCases[] = {
    {"picture upper-cases its ! positions", entry::kString, 6, "!!!XXX", false, "", "abcdef", "ABCdef", 0, false},
    {"date accepted", entry::kDate, 0, nullptr, false, "", "123188", "12/31/88", 0, false},
    {"leap day of a leap year", entry::kDate, 0, nullptr, false, "", "022988", "02/29/88", 0, false},
    {"02/29/89 refused, cursor back at the start", entry::kDate, 0, nullptr, false, "", "022989" "123188",
     "12/31/88", 0, true},
    {"04/31/88 refused, ^Q keeps the old value", entry::kDate, 0, nullptr, false, "01/01/80",
     "043188" + Ctrl('Q'), "01/01/80", 1, true},
    {"a blank date is valid", entry::kDate, 0, nullptr, false, "01/01/80", Ctrl('Y') + "\r", "  /  /  ", 0, false},
    {"a date with a blank part is refused without a bell", entry::kDate, 0, nullptr, false, "", "12  88" + Ctrl('Q'),
     "", 1, false},
    {"1900 was no leap year", entry::kDate, 0, nullptr, true, "01/01/1980", "02291900" + Ctrl('Q'), "01/01/1980", 1,
     true},
    {"2000 was a leap year", entry::kDate, 0, nullptr, true, "", "02292000", "02/29/2000", 0, false},
    {"time typed with blanks", entry::kTime, 0, nullptr, false, "", "1 :2 :3 ", "10:20:30", 0, true},
    {"minutes above 59 refused", entry::kTime, 0, nullptr, false, "12:00:00", "237500" + Ctrl('Q'), "12:00:00", 1,
     true},
    {"hours are not tested", entry::kTime, 0, nullptr, false, "", "990000", "99:00:00", 0, false},
    {"Esc without escape allowed is nothing", entry::kString, 3, nullptr, false, "abc", "\x1b" "x\r", "xbc", 0, false},
    {"^U undoes the changes", entry::kString, 3, nullptr, false, "abc", "xy" + Ctrl('U') + "\r", "abc", 0, false},
    {"Del closes the gap", entry::kString, 4, nullptr, false, "abcd", Ext(0x53) + "\r", "bcd ", 0, false},
    {"Backspace after the start", entry::kString, 4, nullptr, false, "abcd", Ext(0x4D) + Ext(0x4D) + "\b\r",
     "acd ", 0, false},
    {"^Y blanks to the end", entry::kString, 4, nullptr, false, "abcd", Ext(0x4D) + Ctrl('Y') + "\r", "a   ", 0,
     false},
    {"^T deletes a word", entry::kString, 7, nullptr, false, "abc def", Ctrl('T') + "\r", " def   ", 0, false},
    {"insert moves the rest right", entry::kString, 4, nullptr, false, "abcd", Ext(0x52) + "x\r", "xabc", 0, false},
    {"A refuses digits", entry::kString, 2, "AA", false, "", "1ab", "AB", 0, true},
    {"@! upper-cases every position", entry::kString, 3, "@!", false, "", "abc", "ABC", 0, false},
    {"@K clears the field on the first key", entry::kString, 4, "@K", false, "abcd", "x\r", "x   ", 0, false},
    {"End goes after the last non-blank", entry::kString, 5, nullptr, false, "ab", Ext(0x4F) + "c\r", "abc  ", 0,
     false},
    {"an empty string of width 0 is one wide", entry::kString, 0, nullptr, false, "", "ab", "a", 0, false},
    {"a picture longer than the variable is cut to it", entry::kString, 0, "XXXXXXXX", false, "", "abcdefgh", "abcd", 0,
     false, 4},
    {"an impossible date left with Esc is not stored", entry::kDate, 0, nullptr, false, "01/01/80", "043188\x1b",
     "01/01/80", 2, true, 255, true},
    {"a time left by Esc with minutes above 59 is not stored", entry::kTime, 0, nullptr, false, "12:00:00",
     "1260" "\x1b", "12:00:00", 2, false, 255, true},
    {"@E starts after the last non-blank", entry::kString, 4, "@E", false, "ab", "c\r", "abc ", 0, false},
    {"literals are kept and skipped", entry::kString, 5, "99-99", false, "", "1234", "12-34", 0, false},
    {"9 takes digits and blanks", entry::kString, 3, "999", false, "", "a1 2", "1 2", 0, true},
    {"# takes digits, sign and point", entry::kString, 4, "####", false, "", "-1x.5", "-1.5", 0, true},
    {"Y takes yes and no, upper-cased", entry::kString, 1, "Y", false, "", "ty", "Y", 0, true},
    {"L takes the logical characters as typed", entry::kString, 1, "L", false, "", "xf", "f", 0, true},
};

// A case shows as its name in test logs and failure reports.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with the parameter interface, so each case runs as a test of its own with a
// fresh console, script and settings.
class TextFields : public EntryTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextFields, StoreWhatTheKeysMake) {
  const TextCase& c = GetParam();
  toolkit::shared.CenturyOn = c.century;
  entry::settings.BellCount = 1;
  entry::settings.EscapeAllowed = c.escape;
  std::string value = c.initial;
  Keys(c.keys);
  // The capacity travels with the pointer, because a std::string has no upper limit that the field
  // could be cut to.
  entry::GET(1, 1, "", entry::Variable(&value, c.capacity), c.type, c.width);
  // A setter acts on the field of the latest GET, so it has to come after that GET and before
  // READ.
  if (c.picture != nullptr) entry::SetPicture(c.picture);
  const int bells = console::BellsSounded();
  const entry::ReadResult r = entry::READ();
  EXPECT_EQ(value, c.stored);
  EXPECT_EQ(r.ExitCode, c.exit_code);
  // Only whether the bell sounded is compared, as some scripts are refused more than once: the
  // time typed with blanks is refused at both colons.
  EXPECT_EQ(console::BellsSounded() > bells, c.bell);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFields, ::testing::ValuesIn(kTextCases),
                         [](const auto& param_info) {
                           std::string n;
                           // Test names may hold only letters, digits and underscores, so
                           // everything else becomes an underscore. Two case names that differ
                           // only in punctuation would therefore collide. The cast is needed
                           // because isalnum is undefined for negative values.
                           for (char ch : std::string(param_info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// The two widths have different leap rules. 02/29/00 passes with its two-digit year, while
// 02/29/1900 fails because 1900 divides by 100 but not by 400; 02/29/2000 passes since 2000
// divides by both. A wholly blank date is valid in either width.
TEST(DateCheck, TwoDigitYearsKeepTheirRuleFourDigitYearsAreGregorian) {
  struct Case { const char* text; bool valid; bool bell; };
  const Case cases[] = {
      {"12/31/88", true, true},   {"02/29/88", true, true},    {"02/29/00", true, true},
      {"02/29/89", false, true},  {"04/31/88", false, true},   {"13/01/88", false, true},
      {"00/10/88", false, true},  {"02/30/88", false, true},   {"  /  /  ", true, true},
      {"  /01/88", false, false}, {"02/29/1900", false, true}, {"02/29/2000", true, true},
      {"02/29/2024", true, true}, {"02/29/2023", false, true}, {"  /  /    ", true, true},
      // A blank inside the month, day or year: refused with the bell.
      {"05/27/7 ", false, true},  {"05/27/ 7", false, true},   {"0 /27/87", false, true},
      {" 5/27/87", false, true},  {"05/2 /87", false, true},   {"05/27/207 ", false, true},
      {"05/27/ 987", false, true}, {"05/27/19 7", false, true}, {"05/27/  87", false, true},
      {"05/27/1987", true, true},
  };
  for (const Case& c : cases) {
    // Starts as true, so the one case that expects a silent refusal, the wholly blank month,
    // passes only if DateValid itself writes false.
    bool bell = true;
    EXPECT_EQ(entry::DateValid(c.text, &bell), c.valid) << c.text;
    // The flag says how a refusal sounds and is not compared for valid dates.
    if (!c.valid) {
      EXPECT_EQ(bell, c.bell) << c.text;
    }
  }
}

// ---- Numbers --------------------------------------------------------------------

TEST_F(EntryTest, AnIntegerShowsItsSignAndIsClampedWhenStored) {
  std::int16_t n = -5;
  // 99999 does not fit 16 bits. With the range cleared nothing refuses it, and storing has to
  // bring it down to 32767, the largest value of the type, instead of letting it wrap round.
  Keys("99999\r");
  entry::GET(1, 1, "N:", &n, entry::kInteger);
  // GET draws the field at once, before any READ: the prompt, then the number right-aligned in the
  // six columns an integer takes by default.
  EXPECT_EQ(console::RowText(1).substr(0, 8), "N:    -5");
  entry::ClearRange();  // the range would refuse 99999
  const auto r = entry::READ();
  EXPECT_EQ(n, 32767);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(console::RowText(1).substr(0, 8), "N: 32767") << "stored numbers are shown normalised";
}

TEST_F(EntryTest, ARealTakesItsDecimalPointAndShowsItsDecimals) {
  double v = 0;
  // Five characters in a field of eight, so Enter is needed to leave it. The value is then shown
  // right-aligned with two decimals, although only one was typed.
  Keys("12.5\r");
  entry::GET(1, 1, "", &v, entry::kReal, 8, 2);
  EXPECT_EQ(console::RowText(1).substr(0, 8), "    0.00");
  entry::READ();
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_EQ(console::RowText(1).substr(0, 8), "   12.50");
}

TEST_F(EntryTest, NumbersTooWideShowAsteriskAndAreKeptUnlessEdited) {
  std::int32_t n = 123456;
  Keys("\r");
  entry::GET(1, 1, "", &n, entry::kLongInt, 4);
  // Six digits cannot be shown in four columns, and a shortened number would look like a real one.
  EXPECT_EQ(console::RowText(1).substr(0, 4), "****");
  entry::READ();
  EXPECT_EQ(n, 123456) << "asterisks are not a number to store";
  // Typing replaces the asterisks, and only then does the variable change.
  Keys("12\r");
  entry::GET(1, 1, "", &n, entry::kLongInt, 4);
  entry::READ();
  EXPECT_EQ(n, 12);
}

TEST_F(EntryTest, EnterAlignsTheDigitsAsTypedSoATooLargeNumberMeetsTheRange) {
  std::int32_t n = 1;
  entry::settings.BellCount = 1;
  // Ten digits, more than the 2147483647 a long integer holds. If the number were clamped before
  // the check it would lie inside the range and be accepted without a word.
  Keys("7799999999\r");          // Enter before the field is full
  keyboard::PushScriptLater("x");  // the key the range message waits for
  // After the refusal the cursor is at the start of the field, so ^Y blanks all of it before -5 is
  // typed.
  keyboard::PushScriptLater(Ctrl('Y') + "-5\r");
  entry::GET(1, 1, "", &n, entry::kLongInt);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(console::BellsSounded(), 1) << "refused once, by the range";
  EXPECT_EQ(n, -5);
}

TEST_F(EntryTest, TypeChecksRefuseCharactersWithTheBell) {
  std::uint8_t b = 0;
  entry::settings.BellCount = 1;
  // The letter and the sign are each refused, one bell apiece with BellCount at 1. The 7 fills the
  // single position and ends the run.
  Keys("a-7\r");
  entry::GET(1, 1, "", &b, entry::kByte, 1);  // width 1: no range
  entry::READ();
  EXPECT_EQ(b, 7);
  EXPECT_EQ(console::BellsSounded(), 2);
}

TEST_F(EntryTest, ARealsDecimalsLeaveRoomForThePointAndADigit) {
  double v = 0;
  Keys("75");
  // Nine decimals cannot fit a width of 3. The point and one digit before it take two positions,
  // which leaves one decimal, so zero shows as 0.0.
  entry::GET(1, 1, "", &v, entry::kReal, 3, 9);
  EXPECT_EQ(console::RowText(1).substr(0, 4), "0.0 ");
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_DOUBLE_EQ(v, 7.5) << "the point skipped between the digits";
  EXPECT_EQ(console::RowText(1).substr(0, 4), "7.5 ");
}

// The range message of a refused value, as it stood on row 1.
std::string RangeShown() {
  // Searched from the newest snapshot back and on row 1 alone, where the message is shown.
  // Trimming the right side keeps the 18 leading blanks for the comparison. An empty result means
  // no message appeared, which the cases without a range rely on.
  for (auto it = Snapshots().rbegin(); it != Snapshots().rend(); ++it) {
    const std::string row = it->substr(0, 80);
    if (row.find("Range = ") != std::string::npos) return entry::RTrim(row);
  }
  return "";
}

TEST_F(EntryTest, EachWholeNumberTypeHasItsDefaultWidthAndRange) {
  struct Case {
    const char* name;
    std::uint8_t type;
    int width;          // as given to GET
    int shown;          // the width the field takes
    std::string keys;   // fill the field
    const char* range;  // the message's bounds, nullptr: no range
    std::int64_t stored;
  };
  // A range is there only if the width lets a number outside the type be typed. Five columns hold
  // 99999 but no negative number below -9999, so an integer gets -9999 to 32767. Four columns hold
  // at most 9999 and at least -999, both of which fit 16 bits, so that case has no range. In the
  // same way 999999999 is below the largest long integer.
  const Case cases[] = {
      {"byte", entry::kByte, 0, 3, "300", "0 to 255", 1},
      {"byte of width 1", entry::kByte, 1, 1, "9", nullptr, 9},
      {"word", entry::kWord, 0, 5, "70000", "0 to 65535", 1},
      {"integer", entry::kInteger, 0, 6, "-40000", "-32768 to 32767", 1},
      {"integer of width 5", entry::kInteger, 5, 5, "99999", "-9999 to 32767", 1},
      {"integer of width 4", entry::kInteger, 4, 4, "9999", nullptr, 9999},
      {"short integer", entry::kShortInt, 0, 3, "200", "-99 to 127", 1},
      {"short integer of width 4", entry::kShortInt, 4, 4, "-200", "-128 to 127", 1},
      {"long integer", entry::kLongInt, 0, 11, "99999999999", "-2147483648 to 2147483647", 1},
      {"long integer of width 9", entry::kLongInt, 9, 9, "999999999", nullptr, 999999999},
  };
  for (const Case& c : cases) {
    // Called by hand so that each case starts with an empty screen and no old snapshots, and
    // paired with TearDown at the end of the loop body. WatchScreen comes after it in every round,
    // because TearDown removes the hook.
    SetUp();
    WatchScreen();
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::int16_t i = 0;
    std::int8_t sh = 0;
    std::int32_t l = 0;
    // The variable must have the storage the type code names, as the field reads and writes
    // through this pointer.
    entry::Variable var;
    switch (c.type) {
      case entry::kByte: var = &b; break;
      case entry::kWord: var = &w; break;
      case entry::kInteger: var = &i; break;
      case entry::kShortInt: var = &sh; break;
      default: var = &l; break;
    }
    Keys(c.keys);
    // Queued for every case, but left over where there is no range: there the first value fills
    // the field and ends the run.
    keyboard::PushScriptLater("x");  // the key the range message waits for
    keyboard::PushScriptLater(Ctrl('Y') + "1\r");
    entry::GET(1, 3, "", var, c.type, c.width);
    // The zero is right-aligned from column 1 without a prompt, so its index is the field's width
    // less one: 10 for the eleven columns of a long integer.
    EXPECT_EQ(console::RowText(3).find('0'), static_cast<std::size_t>(c.shown - 1)) << c.name;
    EXPECT_EQ(entry::READ().ExitCode, 0) << c.name;
    const std::int64_t stored = c.type == entry::kByte      ? b
                                : c.type == entry::kWord    ? w
                                : c.type == entry::kInteger ? i
                                : c.type == entry::kShortInt ? sh
                                                             : l;
    // A refused case stores the 1 typed after ^Y; a case without a range stores its first value.
    EXPECT_EQ(stored, c.stored) << c.name;
    if (c.range == nullptr) {
      EXPECT_EQ(RangeShown(), "") << c.name;
    } else {
      EXPECT_EQ(RangeShown(), std::string(18, ' ') + "Range = " + c.range + "  Press any key...") << c.name;
    }
    TearDown();
  }
}

TEST_F(EntryTest, TheCustomTemplateAdmitsItsSetAndTheClearFlagBlanksOnTheFirstKey) {
  entry::settings.BellCount = 1;
  // The set gives the picture character | its meaning: each such position takes only x, y or z.
  entry::settings.CustomCharSet = "xyz";
  std::string s = "abc";
  Keys("ax\r");
  entry::GET(1, 1, "", &s, entry::kString, 3);
  entry::SetPicture("|||");
  entry::SetClearOnFirstKey(true);
  entry::READ();
  EXPECT_EQ(s, "x  ") << "a refused, x typed into the blanked field";
  EXPECT_EQ(console::BellsSounded(), 1);
  // Without a set the character is a literal of the picture.
  entry::settings.CustomCharSet.clear();
  s = "ab";
  // The literal | replaces the a in the first position, the cursor starts on the second, and q
  // overwrites the b there.
  Keys("q\r");
  entry::GET(1, 1, "", &s, entry::kString, 2);
  entry::SetPicture("|X");
  entry::READ();
  EXPECT_EQ(s, "|q");
}

std::vector<console::CursorShape> shapes_seen;

TEST_F(EntryTest, TheCursorShowsTheInsertStateAndIsGivenBackAfterRead) {
  // Hidden is neither of the two editing shapes, so finding it again after READ proves that the
  // old shape was put back.
  console::SetCursorShape(console::CursorShape::kHidden);
  shapes_seen.clear();
  keyboard::SetWaitHook([] { shapes_seen.push_back(console::GetCursorShape()); });
  std::string s = "abcd";
  // x overwrites the a. Ins turns inserting on, so y pushes the rest right and the d falls off the
  // end, giving xybc. The second Ins turns it off again before Enter.
  Keys("x" + Ext(0x52) + "y" + Ext(0x52) + "\r");
  entry::GET(1, 1, "", &s, entry::kString, 4);
  entry::READ();
  using enum console::CursorShape;
  // One look before each key byte: Ins is two of them.
  EXPECT_EQ(shapes_seen, (std::vector{kNormal, kNormal, kNormal, kBlock, kBlock, kBlock, kNormal}));
  EXPECT_EQ(s, "xybc");
  EXPECT_EQ(console::GetCursorShape(), kHidden);
}

// ---- Exit codes ----------------------------------------------------------------------

TEST_F(EntryTest, EachExitKeyGivesItsCode) {
  struct Case { const char* name; std::string keys; int code; };
  // 0 means the last field was left forwards, 254 that the first was left backwards. 1 and 2
  // belong to ^Q and Esc, while ^W, PgDn, Ctrl-End and the caller's own exit keys share 255.
  const Case cases[] = {
      {"Enter through the last field", "\r\r", 0},
      {"^W", Ctrl('W'), 255},
      {"PgDn", Ext(0x51), 255},
      {"Ctrl-End", Ext(0x75), 255},
      {"^Q", Ctrl('Q'), 1},
      {"Up from the first field", Ext(0x48), 254},
      {"Left before the start", Ext(0x4B), 254},
      {"^E", Ctrl('E'), 254},
      {"an exit key", "!", 255},
      {"an extended exit key", Ext(0x49), 255},
      {"Esc when allowed", "\x1b", 2},
  };
  for (const Case& c : cases) {
    entry::settings.ExitKeys.reset();
    entry::settings.ExitKeys.set('!');
    // Extended keys have codes apart from the characters, so this does not make the character 49h
    // an exit key. PgUp otherwise moves to the first field, and listing it here makes it end the
    // run.
    entry::settings.ExitKeys.set(entry::ExtendedKey(0x49));  // PgUp
    entry::settings.EscapeAllowed = true;
    std::string a = "aa", b = "bb";
    Keys(c.keys);
    entry::GET(1, 1, "", &a, entry::kString, 2);
    entry::GET(1, 2, "", &b, entry::kString, 2);
    EXPECT_EQ(entry::READ().ExitCode, c.code) << c.name;
    EXPECT_EQ(entry::last_read.ExitCode, c.code) << c.name;
    // The next case depends on this: fields left over would be edited along with its own two.
    EXPECT_EQ(entry::GetCount(), 0) << "READ discards its fields";
  }
}

TEST_F(EntryTest, ATimeOutEndsReadOnlyWhenOneIsSet) {
  std::string a = "x";
  entry::settings.ReadTimeout = 5;
  entry::GET(1, 1, "", &a, entry::kString, 1);
  // The empty script from SetUp supplies no key, so only the time-out can give code 3. The second
  // run has the same lack of keys but no time-out, and must end with some other code.
  EXPECT_EQ(entry::READ().ExitCode, 3) << "no key came within the time-out";
  entry::settings.ReadTimeout = 0;
  entry::GET(1, 1, "", &a, entry::kString, 1);
  EXPECT_NE(entry::READ().ExitCode, 3);
}

TEST_F(EntryTest, UpperHalfCharactersAndAltKeysAreNotCommands) {
  int calls = 0;
  // A static pointer lets the procedure reach the local counter without a capture. It points at
  // this test's own variable, so it is good only while the test runs.
  static int* counter = nullptr;
  counter = &calls;
  entry::SetFKeyProc(128, [] { ++*counter; });
  entry::settings.RejectControlChars = false;
  // ^Q has the same number, 11h, as the scan code of Alt-W. If the two were mixed up, Alt-W would
  // end the run before b is typed.
  entry::settings.ExitKeys.set(0x11);  // ^Q
  std::string s = "    ";
  // 0x80 is a typed C cedilla, not F1; Alt-W (scan 11h) is not ^Q.
  Keys("\x80" + Ext(0x11) + "b\r");
  entry::GET(1, 1, "", &s, entry::kString, 4);
  const auto r = entry::READ();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(s, "\x80" "b  ");
  EXPECT_EQ(r.ExitCode, 0);
  // Shows that the procedure really was installed, so the zero calls before were no accident.
  Keys(Ext(0x3B) + "\r");  // F1 itself
  entry::GET(1, 1, "", &s, entry::kString, 4);
  entry::READ();
  EXPECT_EQ(calls, 1);
}

TEST_F(EntryTest, KeysMoveBetweenTheFields) {
  struct Case { const char* name; std::string keys; const char* stored; };
  // Every field is one wide, so z both marks the field reached and moves on. Where that is not the
  // last field, ^W is needed to end the run. Two Rights from the first field reach the third and
  // Up goes back to the second, hence "aza".
  const Case cases[] = {
      {"^C to the last field", Ctrl('C') + "z", "aaz"},
      {"Down, Down, PgUp back to the first", Ext(0x50) + Ext(0x50) + Ext(0x49) + "z" + Ctrl('W'), "zaa"},
      {"Right past the end twice, Up back", Ext(0x4D) + Ext(0x4D) + Ext(0x48) + "z" + Ctrl('W'), "aza"},
      {"Enter and ^X forward, Home in the field", "\r" + Ctrl('X') + Ext(0x4F) + Ext(0x47) + "z", "aaz"},
  };
  for (const Case& c : cases) {
    std::string v[3] = {"a", "a", "a"};
    Keys(c.keys);
    for (int i = 0; i < 3; ++i) entry::GET(1, i + 1, "", &v[i], entry::kString, 1);
    entry::READ();
    EXPECT_EQ(v[0] + v[1] + v[2], c.stored) << c.name;
  }
}

std::vector<console::Cell> seen_cells;

TEST_F(EntryTest, FieldsLookActiveWhileReadRunsAndPlainAfterIt) {
  // Delimiters belong to the GETs that follow them. The first field is drawn with a blank on each
  // side to hold them; clearing them before the second GET leaves B:cd without a gap.
  entry::SetDelimiters("[", "]");
  // An attribute holds the background in its high half and the text colour in its low half.
  entry::settings.HighlightAttr = 0x4E;
  std::string a = "ab", b = "cd";
  entry::GET(1, 1, "A:", &a, entry::kString);
  entry::SetDelimiters("", "");
  entry::GET(1, 2, "B:", &b, entry::kString);
  EXPECT_EQ(console::RowText(1).substr(0, 6), "A: ab ");
  EXPECT_EQ(console::GetCell(4, 1).attr, 0x07);
  seen_cells.clear();
  // Each look adds seven cells: columns 3 to 6 of row 1 at indexes 0 to 3, then columns 2 to 4 of
  // row 2 at 4 to 6. The first seven come from before the first Enter, while the first field is
  // still being edited.
  keyboard::SetWaitHook([] {
    for (int x = 3; x <= 6; ++x) seen_cells.push_back(console::GetCell(x, 1));
    for (int x = 2; x <= 4; ++x) seen_cells.push_back(console::GetCell(x, 2));
  });
  Keys("\r\r");
  entry::READ();
  ASSERT_GE(seen_cells.size(), 7u);
  // While the first field is edited: its delimiters around it, the value in
  // the highlight; the second field in the enhanced colours, no blank drawn
  // before it (its prompt stays whole).
  EXPECT_EQ(seen_cells[0], (console::Cell{'[', 0x07}));
  EXPECT_EQ(seen_cells[1], (console::Cell{'a', 0x4E}));
  EXPECT_EQ(seen_cells[3], (console::Cell{']', 0x07}));
  EXPECT_EQ(seen_cells[4], (console::Cell{':', 0x07}));
  EXPECT_EQ(seen_cells[5], (console::Cell{'c', 0x70}));
  // After READ: delimiters blanked, values in the normal colours.
  EXPECT_EQ(console::RowText(1).substr(0, 7), "A: ab  ");
  EXPECT_EQ(console::GetCell(4, 1).attr, 0x07);
  EXPECT_EQ(console::RowText(2).substr(0, 4), "B:cd");
  EXPECT_EQ(console::GetCell(3, 2).attr, 0x07);
}

TEST_F(EntryTest, ConfinedModeKeepsTheCursorInTheField) {
  entry::settings.ConfinedMode = true;
  std::string a = "ab", b = "cd";
  // Left, Up and Down would each leave the field but do nothing here, so x lands on the first
  // position. The two Rights stop at the last position, and only the Enters move on.
  Keys(Ext(0x4B) + Ext(0x48) + Ext(0x50) + "x" + Ext(0x4D) + Ext(0x4D) + "\r" + "\r");
  entry::GET(1, 1, "", &a, entry::kString, 2);
  entry::GET(1, 2, "", &b, entry::kString, 2);
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(a, "xb");
  EXPECT_EQ(b, "cd");
}

TEST_F(EntryTest, ConfirmModeKeepsAFilledFieldUntilItIsLeft) {
  entry::settings.ConfirmMode = true;
  std::string a = "  ", b = "  ";
  // x and y fill the field, but the cursor stays on the last position, where z replaces y. Without
  // this mode z would have gone into the second field.
  Keys("xyz\r" "q\r");
  entry::GET(1, 1, "", &a, entry::kString, 2);
  entry::GET(1, 2, "", &b, entry::kString, 2);
  entry::READ();
  EXPECT_EQ(a, "xz") << "the last position takes every further key";
  EXPECT_EQ(b, "q ");
}

TEST_F(EntryTest, TheHundredAndTwentyNinthGetIsRefusedAndSettersActOnNothing) {
  std::vector<std::string> values(129, "a");
  // A level holds 128 fields. The last call here is refused with a message on row 1 and adds
  // nothing to the list.
  for (int i = 0; i < 129; ++i) entry::GET(1, 1, "", &values[static_cast<std::size_t>(i)], entry::kString, 1);
  EXPECT_EQ(entry::GetCount(), 128);
  EXPECT_EQ(console::RowText(1).substr(0, 13), "Too many GETS");
  // If this still reached field 128, the b typed there would be stored as B.
  entry::SetPicture("!");
  Keys(Ctrl('C') + "b");  // to the last field, type, leave it: the run ends
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(values[127], "b") << "SetPicture after the refused GET changed no field";
  EXPECT_EQ(values[128], "a");
}

// ---- Positions and clipping -----------------------------------------------------------

TEST_F(EntryTest, FieldsWrapAtColumnEightyAndStopAtTheScreensEnd) {
  std::string s(20, 'w');
  // The prompt takes columns 75 and 76, so four of the twenty characters fit on row 1 and sixteen
  // go on to row 2.
  entry::GET(75, 1, "P:", &s, entry::kString);
  EXPECT_EQ(console::RowText(1).substr(74), "P:wwww");
  EXPECT_EQ(console::RowText(2).substr(0, 16), std::string(16, 'w'));
  std::string t(40, 'z');
  // Columns 70 to 80 of the last row show eleven of the forty characters; the other 29 have no
  // place on the screen but still belong to the field.
  entry::GET(70, 25, "", &t, entry::kString);
  EXPECT_EQ(console::RowText(25).substr(69), std::string(11, 'z'));
  std::string u = "q";
  // A position far outside the screen does not keep the field from being edited, as the count of
  // keys below shows.
  entry::GET(200, 200, "far", &u, entry::kString);
  entry::GET(-5, -5, "", &u, entry::kString);
  // One key for each position: 20 + 40 + 1 + 1 = 62. Positions off the screen take keys like the
  // others, and the last k ends the run.
  Keys(std::string(62, 'k'));
  EXPECT_EQ(entry::READ().ExitCode, 0);
  EXPECT_EQ(console::RowText(1).substr(76), "kkkk");
  EXPECT_EQ(console::RowText(2).substr(0, 21), std::string(16, 'k') + "     ") << "nothing beyond the field";
  EXPECT_EQ(u, "k");
}

TEST_F(EntryTest, ZeroBasedPositionsAndTheWindowsCorner) {
  entry::SetZeroBased(1);
  // The message row is kept in the current convention, so the switch moves it from 1 to 0 and the
  // screen row stays the same.
  EXPECT_EQ(entry::settings.MessageRow, 0);
  // In zero-based mode the row comes first: row 2, column 5 is the console's row 3, column 6.
  // Three characters then leave the cursor at column 9.
  entry::WriteAt(2, 5, "abc");
  EXPECT_EQ(console::RowText(3).substr(5, 3), "abc");
  EXPECT_EQ(console::WhereX(), 9);
  EXPECT_EQ(console::WhereY(), 3);
  // A second shift would take the message row to -1, so the switch must act only on a change.
  entry::SetZeroBased(1);
  EXPECT_EQ(entry::settings.MessageRow, 0) << "setting the same convention again changes nothing";
  entry::SetZeroBased(0);
  EXPECT_EQ(entry::settings.MessageRow, 1);
  // Positions count from the window's corner, so 1, 1 is written at column 11 of row 6. The full
  // window is restored before the cell is looked up.
  console::Window(11, 6, 80, 25);
  entry::WriteAt(1, 1, "w");
  console::Window(1, 1, 80, 25);
  EXPECT_EQ(console::GetCell(11, 6).ch, 'w');
}

TEST_F(EntryTest, ScreenServicesWriteOnlyInsideTheScreen) {
  // Each pair becomes one attribute, background * 16 + foreground: 1 * 16 + 14 = 1Eh and 7 * 16 +
  // 0 = 70h.
  entry::SetColours(14, 1, 0, 7);
  EXPECT_EQ(entry::settings.NormalAttr, 0x1E);
  EXPECT_EQ(entry::settings.EnhancedAttr, 0x70);
  int fg = 0, bg = 0, efg = 0, ebg = 0;
  entry::GetColours(fg, bg, efg, ebg);
  EXPECT_EQ((std::vector{fg, bg, efg, ebg}), (std::vector{14, 1, 0, 7}));
  EXPECT_EQ(console::TextAttr(), 0x1E) << "the console writes in the normal pair";
  // Only columns 78 to 80 are left, so the last letter is dropped and not carried to another row.
  entry::FastWrite("edge", 25, 78, 0x4F);
  EXPECT_EQ(console::RowText(25).substr(77), "edg");
  EXPECT_EQ(console::GetCell(80, 25).attr, 0x4F);
  entry::FastWriteChars("XY", 1, 1);
  EXPECT_EQ(console::GetCell(1, 1).attr, 0x07) << "characters only";
  // Changes the colours of three cells from column 1 and leaves their characters alone, so XY is
  // still there.
  entry::FastAttr(3, 1, 1, 0x21);
  EXPECT_EQ(console::RowText(1).substr(0, 3), "XY ");
  EXPECT_EQ(console::GetCell(3, 1).attr, 0x21);
  // 85 cells are a full row and five of the next, so saving and restoring must carry on past
  // column 80.
  std::vector<console::Cell> saved(85);
  entry::SaveScreenWords(1, 1, saved);
  entry::ClearToEol(1, 1);
  EXPECT_EQ(console::RowText(1), std::string(80, ' '));
  EXPECT_EQ(console::GetCell(1, 1).attr, 0x1E);
  entry::RestoreScreenWords(saved, 1, 1);
  EXPECT_EQ(console::RowText(1).substr(0, 2), "XY");
  entry::ColourArea(79, 25, 10, 2, 0);
  EXPECT_EQ(console::GetCell(80, 25).attr, 0x02);
  // Row 0 does not exist in the one-based convention and is taken as row 1. From column 79 only
  // two characters fit.
  entry::WriteAt(79, 0, "row below one");
  EXPECT_EQ(console::RowText(1).substr(78), "ro");
}

TEST_F(EntryTest, WaitKeyShowsItsPromptAndDropsKeysTypedAhead) {
  // F1 answers the prompt. The letters typed after it are thrown away, so they cannot end up in a
  // field read later.
  Keys(Ext(0x3B) + "abc");
  EXPECT_EQ(entry::WaitKey("Press a key"), entry::ExtendedKey(0x3B));
  EXPECT_EQ(console::RowText(1).substr(0, 11), "Press a key");
  EXPECT_FALSE(keyboard::KeyPressed());
}

TEST_F(EntryTest, AbsurdFieldsAndRandomKeysEndWellAndStayInTheirVariables) {
  // The fixed seed makes every run the same, so a failing round can be repeated from its number.
  std::mt19937 rng(2026);
  // Both ends are included: pick(-5, 300) chooses among 306 values. Each call advances the
  // generator, so adding or moving one changes everything chosen after it.
  auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  for (int round = 0; round < 300; ++round) {
    // Puts the settings back to their start before this round's choices, so one round does not
    // depend on the last.
    entry::StartEntry();
    entry::settings.ZeroBased = pick(0, 1) == 1;
    entry::settings.InsertMode = pick(0, 1) == 1;
    entry::settings.EscapeAllowed = pick(0, 1) == 1;
    entry::settings.RejectControlChars = pick(0, 1) == 1;
    entry::settings.CustomCharSet = pick(0, 1) == 1 ? "ab" : "";
    if (pick(0, 1) == 1) entry::SetDelimiters("<", ">");
    std::string texts[4];
    std::uint8_t capacities[4];
    std::int8_t shortint = 0;
    double real = 0;
    for (int i = 0; i < 4; ++i) {
      capacities[i] = static_cast<std::uint8_t>(pick(0, 255));
      texts[i] = std::string(static_cast<std::size_t>(pick(0, 300)), 'v');
      // The first and the last field are strings, the two between them a date and a time.
      const std::uint8_t type = i == 0 ? entry::kString : i == 1 ? entry::kDate : i == 2 ? entry::kTime : entry::kString;
      entry::GET(pick(-300, 300), pick(-300, 300), std::string(static_cast<std::size_t>(pick(0, 300)), 'p'),
                 entry::Variable(&texts[i], capacities[i]), type, pick(-5, 300), pick(-5, 300));
      std::string picture;
      for (int n = pick(0, 300); n > 0; --n) picture.push_back(static_cast<char>(pick(1, 255)));
      entry::SetPicture(picture);
    }
    entry::GET(pick(0, 90), pick(0, 30), "", &shortint, entry::kShortInt, pick(0, 300));
    entry::GET(pick(0, 90), pick(0, 30), "", &real, entry::kReal, pick(0, 300), pick(0, 300));
    std::string keys;
    for (int n = pick(0, 400); n > 0; --n) {
      // About one key in five is an extended one, with any scan code at all.
      if (pick(0, 4) == 0) keys += Ext(static_cast<std::uint8_t>(pick(0, 255)));
      else keys.push_back(static_cast<char>(pick(1, 255)));
    }
    Keys(keys);
    const int code = entry::READ().ExitCode;
    // These are the codes READ has for its exits; the keys are random, so no single one can be
    // expected.
    EXPECT_TRUE(code == 0 || code == 1 || code == 2 || code == 3 || code == 254 || code == 255) << code;
    for (int i = 0; i < 4; ++i) {
      if (i == 0 || i == 3) {
        // A capacity of 0 still counts as one character, like the one position an empty string
        // gets.
        const std::size_t limit = std::max<std::size_t>(1, capacities[i]);
        // A field that was not edited may keep a text longer than its capacity, for instance 300
        // times v with room for 10. Such a text is still all v, so anything else over the limit
        // was stored too long.
        EXPECT_TRUE(texts[i].size() <= limit || texts[i] == std::string(texts[i].size(), 'v'))
            << "round " << round << ": " << texts[i].size() << " characters stored, " << limit << " held";
      }
    }
    // However the run ended, its level must be free again for the next round's GETs.
    EXPECT_EQ(entry::GetLevel(), 1);
  }
}

// ---- Conversions -------------------------------------------------------------------

TEST(Conversions, NumbersAreReadAsTheEditorReadsThem) {
  // Blanks before and after the sign and the comma between the digits are passed over. The blank
  // after 1,234 ends the number, so 56 is not read.
  EXPECT_EQ(entry::StrToInt("  +  1,234 56"), 1234);
  // Values outside the type stop at its nearest limit instead of wrapping round.
  EXPECT_EQ(entry::StrToInt("99999"), 32767);
  EXPECT_EQ(entry::StrToInt("-99999"), -32768);
  EXPECT_EQ(entry::StrToInt("12abc"), 12);
  EXPECT_EQ(entry::StrToInt(""), 0);
  EXPECT_EQ(entry::StrToLong("-2147483648"), INT32_MIN);
  // Far more digits than 64 bits hold, so the limit has to work while the digits are being read,
  // not only on the finished number.
  EXPECT_EQ(entry::StrToLong("99999999999999999999999"), INT32_MAX);
  EXPECT_DOUBLE_EQ(entry::StrToReal(" .5"), 0.5);
  EXPECT_DOUBLE_EQ(entry::StrToReal("-.25x"), -0.25);
  // A blank before the point ends the number, so the .5 is dropped.
  EXPECT_DOUBLE_EQ(entry::StrToReal("12 .5"), 12.0);
  EXPECT_EQ(entry::LongToStr(-5, 6), "    -5");
  // The width is a minimum: a number that is too long comes back whole, and the field decides
  // about asterisks.
  EXPECT_EQ(entry::LongToStr(1234567, 3), "1234567");
  EXPECT_EQ(entry::RealToStr(12.5, 8, 2), "   12.50");
  EXPECT_EQ(entry::Spaces(0), "");
  // A count above 255 is cut to 255.
  EXPECT_EQ(entry::Spaces(300).size(), 255u);
  EXPECT_EQ(entry::StringOfChar('-', 3), "---");
  EXPECT_EQ(entry::LTrim("  a "), "a ");
}

}  // namespace
}  // namespace entry_test
