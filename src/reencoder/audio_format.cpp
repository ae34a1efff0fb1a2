/*
 * Converts between AudioFormat numbers and their rate, sample size and channel count. Both
 * directions use the same arithmetic on a rate's position in kRates, and AudioFormatName builds
 * display names from the result.
 */
#include "reencoder/audio_format.h"

#include <array>

namespace qs::reencoder {
namespace {

// The order fixes the numbering: inserting a rate would renumber every format after it.
constexpr std::array<int, 7> kRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

}  // namespace

std::optional<AudioFormat> AudioFormatFor(int sample_rate, int bits_per_sample, int channels) {
  if (channels != 1 && channels != 2) return std::nullopt;
  if (bits_per_sample != 8 && bits_per_sample != 16) return std::nullopt;
  for (std::size_t i = 0; i < kRates.size(); ++i) {
    if (kRates[i] != sample_rate) continue;
    // 44100 Hz, 16 bits, stereo: position 5 gives 1 + 20 + 2 + 1 = 24, which is af_44100_16b_2ch.
    int number =
        1 + 4 * static_cast<int>(i) + (bits_per_sample == 16 ? 2 : 0) + (channels == 2 ? 1 : 0);
    return static_cast<AudioFormat>(number);
  }
  return std::nullopt;
}

std::optional<AudioFormatParams> AudioFormatParamsOf(AudioFormat format) {
  int number = static_cast<int>(format);
  // 28 = 4 × 7 is the last listed value; 0 (af_default) falls outside as well.
  if (number < 1 || number > 28) return std::nullopt;
  int offset = number - 1;
  AudioFormatParams params;
  params.sample_rate = kRates[static_cast<std::size_t>(offset / 4)];
  // For 24, offset 23 gives rate position 5; bit 2 set means 16 bits and bit 1 set means two
  // channels.
  params.bits_per_sample = (offset & 2) ? 16 : 8;
  params.channels = (offset & 1) ? 2 : 1;
  return params;
}

std::string AudioFormatName(AudioFormat format) {
  if (format == af_default) return "af_default";
  auto params = AudioFormatParamsOf(format);
  if (!params) return "af_" + std::to_string(static_cast<int>(format));
  return "af_" + std::to_string(params->sample_rate) + "_" +
         std::to_string(params->bits_per_sample) + "b_" + std::to_string(params->channels) + "ch";
}

}  // namespace qs::reencoder
