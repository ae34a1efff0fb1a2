// Turns the component's settings into the output half of one FFmpeg run:
// container, encoders with their options, and the filters appended to the
// script's video and audio. Pure functions; no process is started here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avs/script_host.h"
#include "reencoder/compressor_catalog.h"
#include "reencoder/reencoding_settings.h"
#include "reencoder/wmv_profile.h"

namespace qs::reencoder {

struct OutputSpec {
  std::string container;                // FFmpeg muxer: "avi" or "asf"
  bool video = true;                    // write a video stream
  bool audio = true;                    // write an audio stream (when the script has one)
  std::vector<std::string> video_args;  // "-c:v", "mpeg4", ...
  std::vector<std::string> audio_args;
  std::vector<std::string> video_filters;  // applied to the script's video, in order
  std::vector<std::string> audio_filters;
  int audio_channels = 0;      // 0 keeps the script's
  int max_audio_channels = 0;  // 0: no limit
  int audio_sample_rate = 0;   // 0 keeps the script's
  std::int64_t start_ms = -1;
  std::int64_t stop_ms = -1;
  std::vector<std::string> notes;  // what was chosen, for the log
};

// Checks the settings and decides the output. False with one clear line in
// `error` when a compressor is not installed or the profile cannot be used.
bool ResolveOutput(const ReencodingSettings& settings, const CompressorCatalog& catalog,
                   OutputSpec& spec, std::string& error);

// The same for Windows Media output from an already read profile (or none
// for the custom values).
void ResolveAsfOutput(const ReencodingSettings& settings, const WmvProfile* profile,
                      OutputSpec& spec);

// The whole argument list (program first) for running `ffmpeg` on `plan`
// with `spec`, writing `target`. FFmpeg reports progress blocks on its
// standard output and only errors on its standard error.
std::vector<std::string> BuildFfmpegArguments(const std::string& ffmpeg, const OutputSpec& spec,
                                              const avs::FfmpegPlan& plan,
                                              const std::string& target);

// Windows Media quality (0 to 100) as an FFmpeg quantiser: for constant
// quality (31 worst .. 1 best), and as the worst quantiser allowed when a
// bit rate is given (31 .. 11), so higher quality keeps frames sharper.
int QualityToQscale(int quality);
int QualityToQmax(int quality);

}  // namespace qs::reencoder
