/*
 * Tests for the text helpers: word splitting, trimming, strict number parsing and ASCII-only case
 * folding.
 */
#include "shared/text.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// Only a space ends the word; the text before it is then trimmed. So " 25 fps" gives "" (nothing
// before the first space), while "\t25\t fps" gives "25" because the tabs are trimmed away.
TEST(FirstWord, TakesTheTextBeforeTheFirstBlankTrimmed) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case c :
       {Case{"29.976 fps", "29.976"}, Case{"320 x 240", "320"}, Case{"Original", "Original"},
        Case{"", ""}, Case{" 25 fps", ""}, Case{"\t25\t fps", "25"}, Case{"   ", ""}}) {
    EXPECT_EQ(FirstWord(c.in), c.out) << "input '" << c.in << "'";
  }
}

TEST(Trim, RemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim("\r\n  a b \t\x01"), "a b");
  EXPECT_EQ(Trim(""), "");
}

// Results are optional: one past the 32-bit maximum, trailing letters, a leading space, empty text
// and a lone sign are all refused. IntOr falls back to its default.
TEST(ParseInt, AcceptsOnlyWholeDecimalNumbersInRange) {
  EXPECT_EQ(ParseInt32("42"), 42);
  EXPECT_EQ(ParseInt32("-7"), -7);
  EXPECT_EQ(ParseInt32("+7"), 7);
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  EXPECT_FALSE(ParseInt32("2147483648"));
  EXPECT_FALSE(ParseInt32("99999999999999999999"));
  EXPECT_FALSE(ParseInt32("12a"));
  EXPECT_FALSE(ParseInt32(" 12"));
  EXPECT_FALSE(ParseInt32(""));
  EXPECT_FALSE(ParseInt32("-"));
  EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(IntOr("x", 5), 5);
}

// Only a point separates the fraction; a comma and an exponent are both rejected.
TEST(ParseDecimal, UsesAPointWhateverTheLocale) {
  EXPECT_DOUBLE_EQ(*ParseDecimal("23.976"), 23.976);
  EXPECT_DOUBLE_EQ(*ParseDecimal("25"), 25.0);
  EXPECT_FALSE(ParseDecimal("23,976"));
  EXPECT_FALSE(ParseDecimal("1e5"));
  EXPECT_FALSE(ParseDecimal(""));
}

// "ÄB" becomes "Äb": the bytes of the non-ASCII letter are left untouched.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase("Movie.AVI", "movie.avi"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("a", "ab"));
  EXPECT_EQ(AsciiLower("ÄB"), "Äb");
}

}  // namespace
}  // namespace qs
