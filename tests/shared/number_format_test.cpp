/*
 * Checks the number helpers. RoundHalfEven rounds with ties to even and saturates. FormatGeneral
 * writes at most the given significant digits, with an optional decimal separator and regardless
 * of the C locale. FormatShortest writes the shortest form of a value.
 */
#include "shared/number_format.h"

#include <gtest/gtest.h>

#include <clocale>

namespace qs {
namespace {

TEST(RoundHalfEven, SendsHalvesToTheEvenNeighbour) {
  struct Case {
    double in;
    std::int64_t out;
  };
  // Only exact halves go to the even neighbour: 2.4999 and 2.5001 round normally. 1e30 lies beyond
  // the 64-bit range and saturates to INT64_MAX.
  for (Case c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{3.5, 4}, Case{-0.5, 0},
                 Case{-1.5, -2}, Case{-2.5, -2}, Case{2.4999, 2}, Case{2.5001, 3}, Case{307.5, 308},
                 Case{250.0, 250}, Case{1e30, INT64_MAX}}) {
    EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  }
}

TEST(FormatGeneral, ShortestFormWithAtMostTheGivenDigits) {
  struct Case {
    double in;
    int digits;
    const char* out;
  };
  // Exponent form starts outside the fixed range: 123456 needs six digits, so it becomes
  // "1.2346E+5". 0.00001 stays fixed while 0.000001 becomes "1E-6", and trailing zeros are
  // dropped.
  for (Case c : {Case{25.0, 5, "25"}, Case{29.97002997, 5, "29.97"},
                 Case{23.976023976, 5, "23.976"}, Case{1280.0 / 720.0, 5, "1.7778"},
                 Case{1.25, 5, "1.25"}, Case{0, 5, "0"}, Case{-1.5, 5, "-1.5"},
                 Case{99999, 5, "99999"}, Case{123456, 5, "1.2346E+5"}, Case{0.00001, 5, "0.00001"},
                 Case{0.000001, 5, "1E-6"}, Case{0.1, 5, "0.1"}, Case{100, 5, "100"}}) {
    EXPECT_EQ(FormatGeneral(c.in, c.digits), c.out) << c.in;
  }
  EXPECT_EQ(FormatGeneral(1.5, 5, ','), "1,5");
}

TEST(FormatGeneral, IgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  EXPECT_EQ(FormatGeneral(29.97, 5), "29.97");
  // Puts the saved locale back so later tests run under it. Failed expectations above do not
  // return early, so this always runs once the switch succeeded.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatShortest, WritesWholeValuesWithoutAPoint) {
  EXPECT_EQ(FormatShortest(2.0), "2");
  EXPECT_EQ(FormatShortest(0.5), "0.5");
  EXPECT_EQ(FormatShortest(2.5), "2.5");
  EXPECT_EQ(FormatShortest(0.3), "0.3");
}

}  // namespace
}  // namespace qs
