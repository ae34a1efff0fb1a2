/*
 * Tests the mapping between sample rate, bits per sample and channel count and a numbered
 * AudioFormat value. AudioFormatFor gives a value only for supported combinations, AudioFormatName
 * spells it as "af_<rate>_<bits>b_<channels>ch", and AudioFormatParamsOf turns a numbered value
 * back into its three parameters.
 */
#include "reencoder/audio_format.h"

#include <gtest/gtest.h>

#include <set>

namespace qs::reencoder {
namespace {

// Each row fixes one number. For example, 8000 Hz, 8 bits, 1 channel is 1; 8000 Hz, 16 bits, 2
// channels is 4; and 48000 Hz, 16 bits, 2 channels is the highest, 28.
TEST(AudioFormat, NumbersFollowRateSizeAndChannels) {
  struct Case {
    int rate, bps, channels;
    int number;
    const char* name;
  } cases[] = {
      {8000, 8, 1, 1, "af_8000_8b_1ch"},      {8000, 16, 2, 4, "af_8000_16b_2ch"},
      {11025, 8, 2, 6, "af_11025_8b_2ch"},    {44100, 16, 2, 24, "af_44100_16b_2ch"},
      {48000, 16, 2, 28, "af_48000_16b_2ch"}, {22050, 16, 1, 15, "af_22050_16b_1ch"},
  };
  for (const auto& c : cases) {
    auto format = AudioFormatFor(c.rate, c.bps, c.channels);
    ASSERT_TRUE(format) << c.name;
    EXPECT_EQ(static_cast<int>(*format), c.number) << c.name;
    EXPECT_EQ(AudioFormatName(*format), c.name);
  }
}

// An unsupported rate, bit depth or channel count, or all zeros, yields an empty optional rather
// than a default value.
TEST(AudioFormat, OtherCombinationsHaveNoValue) {
  EXPECT_FALSE(AudioFormatFor(24000, 16, 2));
  EXPECT_FALSE(AudioFormatFor(44100, 24, 2));
  EXPECT_FALSE(AudioFormatFor(44100, 16, 6));
  EXPECT_FALSE(AudioFormatFor(44100, 16, 0));
  EXPECT_FALSE(AudioFormatFor(0, 0, 0));
}

// Values 1 through 28 must each round-trip through their parameters and have distinct names.
// af_default and 29 fall outside that range and have no parameters.
TEST(AudioFormat, EveryValueReadsBackToItsParameters) {
  std::set<std::string> names;
  for (int n = 1; n <= 28; ++n) {
    auto params = AudioFormatParamsOf(static_cast<AudioFormat>(n));
    ASSERT_TRUE(params) << n;
    EXPECT_EQ(AudioFormatFor(params->sample_rate, params->bits_per_sample, params->channels),
              static_cast<AudioFormat>(n));
    names.insert(AudioFormatName(static_cast<AudioFormat>(n)));
  }
  EXPECT_EQ(names.size(), 28u);
  EXPECT_FALSE(AudioFormatParamsOf(af_default));
  EXPECT_FALSE(AudioFormatParamsOf(static_cast<AudioFormat>(29)));
  EXPECT_EQ(AudioFormatName(af_default), "af_default");
}

}  // namespace
}  // namespace qs::reencoder
