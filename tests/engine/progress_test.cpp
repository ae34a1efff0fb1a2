/*
 * Checks the helpers that read an encoder's output. ParseFrameNumber takes the frame count from a
 * chunk, PercentDone and FramesPerSecond turn counts into what is shown, with PercentHint and
 * RateText as their text forms. ErrorScanner watches the stream for signs of bad encoder
 * parameters, and LastMeaningfulLine picks the line worth reporting when a run fails. Only the
 * scanner keeps state: it carries text between Feed calls and reports at most once until Reset.
 */
#include "engine/progress.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// ParseFrameNumber drops the chunk's last three characters, then reads the number after the first
// "frame=" anywhere in what is left. Letters there, or a number too large for a 64-bit value, give
// 0, while a minus sign is kept.
TEST(ParseFrameNumber, Table) {
  struct Case {
    const char* chunk;
    std::int64_t expected;
  } cases[] = {
      {"frame=  123 fps= 25 q=2.0 size=     512kB time=00:00:04.92 bitrate= 852.3kbits/s\r\n", 123},
      {"frame=   57 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A    \r", 57},
      // Two progress lines in one chunk: the first wins.
      {"frame=   10 fps=0.0 q=2.0 size=1kB\rframe=   20 fps=0.0 q=2.0 size=2kB\r", 10},
      // Cut by the read: the last three characters go, nothing is left.
      {"size=1kB\rframe=  9", 0},
      {"frame=123", 0},         // "123" are the last three characters
      {"frame=1234\r\n", 123},  // the drop is blind: "4\r\n" goes
      {"no progress here at all", 0},
      {"", 0},
      {"frame=  abc fps=1\r\n", 0},
      {"frame=  -5 fps=1\r\n", -5},
      {"frame=99999999999999999999 fps=1\r\n", 0},  // does not fit
      {"Stream mapping: frame= 77 q=1\r\n", 77},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFrameNumber(c.chunk), c.expected) << c.chunk;
}

// PercentDone rounds frames done over total frames to the nearest percent, a half going to the
// even neighbour, and a total of zero gives 0.
TEST(Progress, PercentRateAndTexts) {
  EXPECT_EQ(PercentDone(57, 228), 25);
  EXPECT_EQ(PercentDone(1, 8), 12);       // 12.5 -> 12 (half to even)
  EXPECT_EQ(PercentDone(3, 8), 38);       // 37.5 -> 38
  EXPECT_EQ(PercentDone(300, 200), 150);  // not limited to 100
  EXPECT_EQ(PercentDone(10, 0), 0);
  EXPECT_EQ(PercentHint(25), "25% converted");

  // The arguments are the frames now, the frames at the last look and the milliseconds between:
  // (150 - 100) frames in 2000 ms is 25 fps. No rate is given when the count has not moved or has
  // gone back.
  EXPECT_EQ(FramesPerSecond(150, 100, 2000), 25);
  EXPECT_EQ(FramesPerSecond(51, 0, 2000), 26);  // 25.5 -> 26
  EXPECT_EQ(FramesPerSecond(100, 100, 2000), std::nullopt);
  EXPECT_EQ(FramesPerSecond(0, 100, 2000), std::nullopt);  // a new job: never negative
  EXPECT_EQ(RateText(25), "25 fps");
}

// Each text holds one of the five patterns, and the noise around it shows the match may sit
// anywhere in the chunk; every pattern gives the same reason.
TEST(ErrorScanner, FindsEachPatternWithItsReason) {
  for (const char* text : {"[mpeg4] maybe incorrect parameters", "parameters such as bit_rate",
                           "x bit_rate y", "rate, width", "width or height"}) {
    ErrorScanner scanner;
    EXPECT_EQ(scanner.Feed(std::string("noise ") + text + " noise"),
              "incorrect bitrate, framerate, width or heigh")
        << text;
    EXPECT_TRUE(scanner.matched());
  }
}

// Feed keeps the end of earlier chunks, so a pattern split by the reads is still found when its
// last piece arrives, even over three chunks.
TEST(ErrorScanner, PatternCutByTheChunkBoundary) {
  ErrorScanner scanner;
  EXPECT_EQ(scanner.Feed("Error while opening encoder - rate, wi"), std::nullopt);
  EXPECT_EQ(scanner.Feed("dth ..."), kIncorrectParametersReason);
  // Cut over three chunks.
  ErrorScanner three;
  EXPECT_EQ(three.Feed("xx ma"), std::nullopt);
  EXPECT_EQ(three.Feed("y"), std::nullopt);
  EXPECT_EQ(three.Feed("be yy"), kIncorrectParametersReason);
}

// A hundred ordinary progress lines first, to show that clean output never causes a report.
TEST(ErrorScanner, ReportsOnceAndIgnoresCleanOutput) {
  ErrorScanner scanner;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(scanner.Feed("frame=  100 fps= 25 q=2.0 size=  512kB time=00:00:04.00\r"),
              std::nullopt);
  }
  EXPECT_FALSE(scanner.matched());
  // The optional returned holds the reason, so it tests true on a match.
  EXPECT_TRUE(scanner.Feed("maybe"));
  EXPECT_EQ(scanner.Feed("such as"), std::nullopt);  // no second report
  scanner.Reset();
  EXPECT_FALSE(scanner.matched());
  EXPECT_TRUE(scanner.Feed("or height"));
}

// Lines end at \r or \n, and "frame=" lines and blank ones are passed over. The last line left is
// returned without its line end.
TEST(LastMeaningfulLine, SkipsProgressAndBlanks) {
  EXPECT_EQ(LastMeaningfulLine("frame=  1 q=1\r"
                               "Unknown encoder 'foo'\n"
                               "frame=  2 q=1\r\n\n  \n"),
            "Unknown encoder 'foo'");
  EXPECT_EQ(LastMeaningfulLine("a\nConversion failed!\n"), "Conversion failed!");
  EXPECT_EQ(LastMeaningfulLine("frame=  2 q=1\r"), "frame=  2 q=1");  // nothing better
  EXPECT_EQ(LastMeaningfulLine(" \r\n\t\n"), "");
  // The second argument caps the length of the line returned: 500 characters come back as 10.
  EXPECT_EQ(LastMeaningfulLine(std::string(500, 'x'), 10), std::string(10, 'x'));
}

}  // namespace
}  // namespace qs
