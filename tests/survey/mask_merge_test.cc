#include "survey/mask_merge.h"

#include <gtest/gtest.h>

namespace survey::merge {
namespace {

// A record as the reader hands it out: field 1 the name (width 10), field 2
// the date, fields 3 and 4 answers of widths 5 and 3.
const std::vector<std::string> kRecord = {"JANE DOES ", "19891009", "YES  ", "42 "};

TEST(MaskMergeTest, MarkersLaidOverTheirFillers) {
  struct Case { const char* name; std::string mask, merged; };
  const Case cases[] = {
      {"name over ten fillers", "Hello %N          |", "Hello JANE DOES |"},
      {"lower-case n", "%n          |", "JANE DOES |"},
      {"field number at line end", "Answer: %1", "Answer: YES  "},
      {"leading zero", "%01.....|", "YES  |"},
      {"two leading zeros", "%001.....|", "YES  |"},
      {"letter after the digit", "x%1a rest of line", "xYES  t of line"},
      {"blank and word after the digit", "x%1 word and more", "xYES   and more"},
      {"zero is field 2 as stored", "[%0........]", "[19891009]"},
      {"second answer", "%2...|", "42 |"},
      {"date", "Date: %D          |", "Date: 10/09/1989|"},
      // Fillers other than blanks right after N or D are part of the token.
      {"name token with fillers", "%N..........|", "JANE DOES "},
      {"lower-case date", "%d..........", "10/09/1989"},
      {"date token with letters after it", "%Dab..........|", "10/09/1989|"},
      {"second marker covered by the first value", "%1%2   |", "YES  |"},
      {"markers in a row with fillers", "%1.....%2...|", "YES  42 |"},
      {"no marker", "plain text", "plain text"},
      {"empty line", "", ""},
  };
  for (const Case& c : cases) {
    const MergeResult r = MergeMaskLine(c.mask, kRecord);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.line, c.merged) << c.name;
  }
}

TEST(MaskMergeTest, MarkersWithoutAFieldStopTheMerge) {
  struct Case { const char* name; std::string mask; };
  const Case cases[] = {
      {"letter", "a %x b"},
      {"lone percent at the end", "total 100%"},
      {"two percents and letters", "%%ab"},
      {"blank after the percent", "% and"},
      {"field 3 + 2 does not exist", "%3"},
      {"large field number", "%999"},
  };
  for (const Case& c : cases) EXPECT_FALSE(MergeMaskLine(c.mask, kRecord).ok) << c.name;
  // A name or date marker needs its field too.
  EXPECT_FALSE(MergeMaskLine("%D", {"JANE"}).ok);
  EXPECT_FALSE(MergeMaskLine("%N", {}).ok);
}

TEST(MaskMergeTest, LinesAreCutAt255Characters) {
  // A full line that grows: the name needs ten characters, but only the
  // marker and three fillers are left before the end.
  const std::string mask = std::string(250, 'a') + "%N...";
  ASSERT_EQ(mask.size(), 255u);
  const MergeResult grown = MergeMaskLine(mask, kRecord);
  ASSERT_TRUE(grown.ok);
  EXPECT_EQ(grown.line, std::string(250, 'a') + "JANE ");
  // A longer mask line is cut before merging: the marker beyond 255 stays text.
  const std::string too_long = std::string(255, 'a') + "%x";
  const MergeResult cut = MergeMaskLine(too_long, kRecord);
  ASSERT_TRUE(cut.ok);
  EXPECT_EQ(cut.line, std::string(255, 'a'));
  // A value pushed past the end is cut off.
  const MergeResult at_end = MergeMaskLine(std::string(252, 'b') + "%1", kRecord);
  ASSERT_TRUE(at_end.ok);
  EXPECT_EQ(at_end.line, std::string(252, 'b') + "YES");
}

TEST(MaskMergeTest, ValuesBringingMarkersStayText) {
  const std::vector<std::string> record = {"%N%N%N    ", "19891009", "50% sure ", "%1%D"};
  struct Case { std::string mask, merged; };
  const Case cases[] = {
      {"%N          |", "%N%N%N    |"},
      {"%1.........|%2....|", "50% sure |%1%D|"},
      {"%2....%N          !", "%1%D%N%N%N    !"},
  };
  for (const Case& c : cases) {
    const MergeResult r = MergeMaskLine(c.mask, record);
    EXPECT_TRUE(r.ok) << c.mask;
    EXPECT_EQ(r.line, c.merged) << c.mask;
  }
}

TEST(MaskMergeTest, DateRearrangement) {
  EXPECT_EQ(DateAsMonthDayYear("19891009"), "10/09/1989");
  EXPECT_EQ(DateAsMonthDayYear("        "), "  /  /    ");
  EXPECT_EQ(DateAsMonthDayYear("1989"), "//1989");
  EXPECT_EQ(DateAsMonthDayYear(""), "//");
}

}  // namespace
}  // namespace survey::merge
