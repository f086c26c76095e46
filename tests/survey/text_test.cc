#include "survey/text.h"

#include <gtest/gtest.h>

namespace survey::text {
namespace {

TEST(TextTest, StripBlanks) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"", ""},
      {" \t \t ", ""},
      {"  abc  ", "abc"},
      {std::string("\x01x y\x1f ", 6), "x y"},
      {"a", "a"},
      {"\xb0 \xb0", "\xb0 \xb0"},  // code page 437 graphics are no blanks
  };
  for (const Case& c : cases) EXPECT_EQ(StripBlanks(c.in), c.out) << c.in;
}

TEST(TextTest, NthWord) {
  struct Case { int n; std::string text, separators, out; };
  const Case cases[] = {
      {1, "%N  ", "%", "N  "},
      {1, "%%ab", "%", "ab"},
      {1, "%1%2", "%", "1"},
      {2, "%1%2", "%", "2"},
      {3, "%1%2", "%", ""},
      {1, "%", "%", ""},
      {1, "abc", "%", "abc"},
      {2, "  one two  three", " ", "two"},
      {3, "  one two  three", " ", "three"},
      {1, "a,b;c", ",;", "a"},
      {3, "a,b;c", ",;", "c"},
      {0, "a b", " ", ""},
      {1, "", " ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NthWord(c.n, c.text, c.separators), c.out) << c.n << " " << c.text;
}

TEST(TextTest, ReadDecimal) {
  struct Case { std::string in; std::optional<std::int32_t> out; };
  const Case cases[] = {
      {"30", 30}, {"  30", 30}, {"+7", 7}, {"-1", -1}, {"007", 7}, {"0", 0},
      {"", std::nullopt}, {" ", std::nullopt}, {"-", std::nullopt}, {"30 ", std::nullopt},
      {"3x", std::nullopt}, {"x3", std::nullopt}, {"1.5", std::nullopt}, {"- 1", std::nullopt},
      {"65535", 65535}, {"65536", std::nullopt}, {"-32768", -32768}, {"-32769", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDecimal(c.in, -32768, 65535), c.out) << "'" << c.in << "'";
}

}  // namespace
}  // namespace survey::text
