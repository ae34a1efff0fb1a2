// What the script host needs to know about a media file before it builds
// the graph: the first video stream's size and duration, and the first
// audio stream's format and duration.
//
// Two implementations. source_probe.cpp, part of qs_avs, reads the file with
// libavformat in-process. The encoder front brings its own
// (encoder/source_reader.cpp), which the front's own objects define, so the
// linker never takes this library's member and the front loads no FFmpeg
// library: it takes the converter's notes on the sources and loads the
// FFmpeg reader (source_probe.cpp built as a module) only for a file they do
// not cover.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qs::avs {

struct SourceChapter {
  double start = 0;  // seconds from the start of the picture (of the sound, without one)
  double end = 0;
  std::string title;

  bool operator==(const SourceChapter&) const = default;
};

struct SourceInfo {
  bool has_video = false;
  int video_index = -1;  // stream index in the file
  int width = 0;         // as shown: turned as the display matrix says
  int height = 0;
  double video_seconds = 0;  // first pts to end of the last frame
  double frame_rate = 0;     // the stream's own rate (0 when unknown)
  bool has_audio = false;
  int audio_index = -1;
  int sample_rate = 0;
  int channels = 0;
  std::string channel_layout;  // FFmpeg's name ("mono", "stereo", "5.1", ...)
  double audio_seconds = 0;
  // The picture's bits per sample (8, 10, ...); 0 when not known.
  int bit_depth = 0;
  // The picture's colour description by FFmpeg's names ("bt2020",
  // "smpte2084", "bt2020nc", "tv"); empty where the file does not say.
  std::string color_primaries;
  std::string color_transfer;
  std::string color_space;
  std::string color_range;
  // What the file says about itself: its own tags in file order ("title",
  // "creation_time", ...), the first audio stream's language, its chapters.
  std::vector<std::pair<std::string, std::string>> tags;
  std::string audio_language;
  std::vector<SourceChapter> chapters;
};

// False with a reason in `error` when the file cannot be opened or read.
bool ProbeSource(const std::string& path, SourceInfo& info, std::string& error);

// The number of packets of the first video stream (frames, for an
// intra-only file), read without decoding; -1 when the file cannot be read.
long long CountVideoPackets(const std::string& path);

}  // namespace qs::avs
