// Windows Media profiles (.prx): the XML description of the streams an ASF
// file gets. Only what the re-encoding needs is read: per stream the bit
// rate, and for video the frame size, frame rate and quality, for audio the
// sample rate, channels and sample size. The reader is lenient: UTF-16 or
// UTF-8, any letter case in element and attribute names, unknown elements
// skipped, unclosed elements tolerated. The first audio and the first video
// stream are used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qs::reencoder {

struct WmvProfile {
  std::string name;
  std::string description;

  bool has_video = false;
  std::int64_t video_bitrate = 0;  // bits per second, 0 when not given
  int width = 0;                   // pixels, 0 when not given
  int height = 0;
  double frame_rate = 0;   // frames per second, 0 when not given
  int video_quality = -1;  // 0 to 100, -1 when not given

  bool has_audio = false;
  std::int64_t audio_bitrate = 0;  // bits per second, 0 when not given
  int sample_rate = 0;             // Hz, 0 when not given
  int channels = 0;                // 0 when not given
  int bits_per_sample = 0;         // 0 when not given
};

// Parses profile text. False with a reason when the text holds no profile
// with at least one audio or video stream.
bool ParseWmvProfile(std::string_view bytes, WmvProfile& profile, std::string& error);

// Reads and parses a profile file. False with a reason naming the file when
// it is missing, unreadable, too large or not a profile.
bool ReadWmvProfileFile(const std::string& path, WmvProfile& profile, std::string& error);

}  // namespace qs::reencoder
