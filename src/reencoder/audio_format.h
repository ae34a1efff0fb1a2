// The AVI audio formats the re-encoding component hands to the audio
// compressor: sample rate, sample size and channel count, numbered the way
// presets and the component agree on.
#pragma once

#include <optional>
#include <string>

namespace qs::reencoder {

// 0 is the component's default (the source's own format). The others are
// numbered 1 + 4 x (rate position among the seven rates) + 2 for 16 bits
// + 1 for two channels.
enum AudioFormat : int {
  af_default = 0,
  af_8000_8b_1ch,
  af_8000_8b_2ch,
  af_8000_16b_1ch,
  af_8000_16b_2ch,
  af_11025_8b_1ch,
  af_11025_8b_2ch,
  af_11025_16b_1ch,
  af_11025_16b_2ch,
  af_16000_8b_1ch,
  af_16000_8b_2ch,
  af_16000_16b_1ch,
  af_16000_16b_2ch,
  af_22050_8b_1ch,
  af_22050_8b_2ch,
  af_22050_16b_1ch,
  af_22050_16b_2ch,
  af_32000_8b_1ch,
  af_32000_8b_2ch,
  af_32000_16b_1ch,
  af_32000_16b_2ch,
  af_44100_8b_1ch,
  af_44100_8b_2ch,
  af_44100_16b_1ch,
  af_44100_16b_2ch,
  af_48000_8b_1ch,
  af_48000_8b_2ch,
  af_48000_16b_1ch,
  af_48000_16b_2ch,
};

struct AudioFormatParams {
  int sample_rate = 0;
  int bits_per_sample = 0;
  int channels = 0;
};

// The value for a combination, or nothing when the rate, the sample size
// (8 or 16) or the channel count (1 or 2) is not one of the listed ones.
std::optional<AudioFormat> AudioFormatFor(int sample_rate, int bits_per_sample, int channels);

// Rate, sample size and channels of a value; nothing for af_default and
// for numbers outside the list.
std::optional<AudioFormatParams> AudioFormatParamsOf(AudioFormat format);

// "af_44100_16b_2ch", "af_default"; "af_<number>" for numbers outside the list.
std::string AudioFormatName(AudioFormat format);

}  // namespace qs::reencoder
