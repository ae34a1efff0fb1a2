// The settings of one re-encoding, under the names the component publishes.
// Plain values; the component copies them when a re-encoding starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reencoder/audio_format.h"

namespace qs::reencoder {

enum ReencodingMethod : int { rm_AVI = 0, rm_ASF = 1 };

struct ReencodingSettings {
  // Part of the source to re-encode, in milliseconds; -1 means from the
  // start / to the end.
  std::int64_t Reencoding_StartTime = -1;
  std::int64_t Reencoding_StopTime = -1;
  bool Reencoding_IncludeAudioStream = true;
  bool Reencoding_IncludeVideoStream = true;
  // AVI only: false writes the stream uncompressed (raw video, 16-bit PCM).
  bool Reencoding_UseAudioCompressor = true;
  bool Reencoding_UseVideoCompressor = true;
  // True raises the frame event once per re-encoded frame.
  bool Reencoding_UseFrameGrabber = true;
  std::string Reencoding_SourceVideoClip;  // the script to read
  std::string Reencoding_NewVideoClip;     // the file to write
  // ASF (Windows Media) output when the method is rm_ASF or WMVOutput is set.
  ReencodingMethod Reencoding_Method = rm_AVI;
  bool Reencoding_WMVOutput = false;

  // Windows Media: a profile file, or (when empty) the custom values below.
  std::string ASFProfileFromCustomFile;
  int ASFProfile = -1;           // there are no built-in profiles; -1 is the only meaningful value
  int ASFAudioBitRate = 64000;   // bits per second; <= 0 leaves the encoder's default
  int ASFAudioChannels = 2;      // 1 or 2; anything else keeps the source's (at most 2)
  int ASFVideoBitRate = 500000;  // bits per second; <= 0 encodes for constant quality
  int ASFVideoQuality = 75;      // 0 to 100
  int ASFVideoWidth = -1;        // pixels; -1 imposes no size
  int ASFVideoHeight = -1;

  // AVI: positions in the compressor lists (-1: none), frame rate (0 keeps
  // the source's) and the audio format handed to the audio compressor.
  int VideoCompressor = -1;
  int AudioCompressor = -1;
  double FrameRate = 0;
  reencoder::AudioFormat AudioFormat = af_default;
};

bool IsAsfOutput(const ReencodingSettings& settings);

// The settings as "Name = value" lines, in the order a job sets them; for
// logs and dry runs. Compressor positions are followed by their names when
// `video_names`/`audio_names` are given.
std::vector<std::string> DescribeSettings(const ReencodingSettings& settings,
                                          const std::vector<std::string>& video_names = {},
                                          const std::vector<std::string>& audio_names = {});

}  // namespace qs::reencoder
