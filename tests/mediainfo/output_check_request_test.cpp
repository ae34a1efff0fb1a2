// The output check a front hands over: what it writes is read back exactly,
// and no damaged or foreign request is taken for one.
#include "mediainfo/output_check_request.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// Each request is written with OutputCheckRequestText and parsed back. The seconds are compared
// with exact double equality, so 0.1 + 0.2 passes only if every bit of the value survives, and an
// absent length must come back absent.
TEST(OutputCheckRequest, ReadsBackWhatWasWritten) {
  const OutputCheckRequest requests[] = {
      {"4711", {true, true, 2.0}},
      {"1", {false, true, 0.1 + 0.2}},  // not a short decimal: written exactly
      {"99999", {true, false, std::nullopt}},
  };
  for (const OutputCheckRequest& r : requests) {
    const auto back = ParseOutputCheckRequest(OutputCheckRequestText(r));
    ASSERT_TRUE(back) << OutputCheckRequestText(r);
    EXPECT_EQ(back->writer_tag, r.writer_tag);
    EXPECT_EQ(back->expected.video, r.expected.video);
    EXPECT_EQ(back->expected.audio, r.expected.audio);
    EXPECT_EQ(back->expected.seconds, r.expected.seconds);
  }
}

// The accepted form, as these cases show: the header with version 1, then the tag, video, audio
// and seconds lines in that order, each ended by a newline with nothing after. Tags such as -1 or
// a path are refused, flags must be 0 or 1, and the length must be a plain, non-negative number.
TEST(OutputCheckRequest, RefusesAnythingElse) {
  const std::string good = OutputCheckRequestText({"4711", {true, true, 2.0}});
  ASSERT_TRUE(ParseOutputCheckRequest(good));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"other header", "qova-output-check 2" + good.substr(good.find('\n'))},
      {"trailing line", good + "x 1\n"},
      {"a path for a tag",
       "qova-output-check 1\ntag ../../etc/passwd\nvideo 1\naudio 1\nseconds 2\n"},
      {"a signed tag", "qova-output-check 1\ntag -1\nvideo 1\naudio 1\nseconds 2\n"},
      {"flag not 0 or 1", "qova-output-check 1\ntag 1\nvideo yes\naudio 1\nseconds 2\n"},
      {"fields swapped", "qova-output-check 1\ntag 1\naudio 1\nvideo 1\nseconds 2\n"},
      {"negative length", "qova-output-check 1\ntag 1\nvideo 1\naudio 1\nseconds -2\n"},
      {"length not a number", "qova-output-check 1\ntag 1\nvideo 1\naudio 1\nseconds nan\n"},
      {"length with text", "qova-output-check 1\ntag 1\nvideo 1\naudio 1\nseconds 2s\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseOutputCheckRequest(c.text)) << c.name;
}

}  // namespace
}  // namespace qs
