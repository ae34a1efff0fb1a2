// The script host: reads a generated script (ds.avs), evaluates it and
// compiles it into one FFmpeg invocation (inputs + one filter graph), running
// whatever pre-pass a function needs (auto-crop detection, bounded-memory
// reverse) with the system FFmpeg.
//
// Used by the encoder front (data/ffmpeg) and by the re-encoding component.
// Thread use: CompileScript is reentrant; it may be called from any thread.
//
// What the plan's graph guarantees:
// - Video: constant frame rate clip.fps_num/fps_den, timestamps from 0,
//   square pixels (setsar=1), clip.frame_count frames. Its pixel format is
//   whatever the last filter produced (often the source's yuv420p): pixel
//   types in the script are recorded, not forced, so no conversion pass is
//   spent on them. Give the encoder the -pix_fmt it needs.
// - Audio (when audio_pad is set): timestamps from 0, clip.sample_rate and
//   clip.channels; its sample format is the decoder's.
// - Inputs are passed as "file:<absolute path>" (a name starting with '-'
//   or holding ':' stays a file name), and file names inside filter options
//   (subtitles) are escaped for both levels of the graph syntax.
// Script strings are UTF-8 on this platform; a relative path is taken from
// the script's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared/program_environment.h"

namespace qs::avs {

struct SourceInfo;

// What the script's final clip looks like.
struct ClipInfo {
  int width = 0;
  int height = 0;
  int fps_num = 25;  // frame rate as a fraction
  int fps_den = 1;
  std::int64_t frame_count = 0;
  std::string pixel_type;  // "YUY2", "RGB24", "RGB32", "YV12"
  bool has_audio = false;
  int sample_rate = 0;
  int channels = 0;
  // The source picture's bits per sample and colour description (FFmpeg's
  // names, empty where unknown), of the first source when several are
  // joined. The graph keeps the source's pixel format and colour; a
  // function that works in 8-bit or RGB converts for its own work.
  int bit_depth = 0;
  std::string color_primaries;
  std::string color_transfer;
  std::string color_space;
  std::string color_range;
};

// What the sources say about themselves, for the output: the tags and the
// sound's language of the source the clip begins with, and the chapters of
// every source on the clip's time line (cut and shifted as the script cut
// and joined the sources; none when a function such as Reverse moved time).
struct ClipChapter {
  double start = 0;  // seconds into the clip
  double end = 0;
  std::string title;

  bool operator==(const ClipChapter&) const = default;
};
struct ClipMetadata {
  // Set when the script opened a source: the output then carries exactly
  // what is below (and none of the sources' other metadata).
  bool from_sources = false;
  std::vector<std::pair<std::string, std::string>> tags;
  std::string audio_language;
  std::vector<ClipChapter> chapters;
};

// One FFmpeg invocation, less its output options:
//   ffmpeg <input_args> -filter_complex <filter_graph> [-map <video_pad>]
//          [-map <audio_pad>] <output options> <target>
struct FfmpegPlan {
  std::vector<std::string> input_args;  // "-i", "/path", ... (with per-input options)
  std::string filter_graph;
  std::string video_pad;  // e.g. "[vout]"; empty when the source is sound alone
  std::string audio_pad;  // e.g. "[aout]"; empty when the clip has no audio
  ClipInfo clip;
  ClipMetadata metadata;
  // Made by pre-passes (reversed segments, converted subtitles) and read by
  // the plan's inputs: the caller removes them after running the plan. On a
  // failed compile they are already removed.
  std::vector<std::string> temp_files;
};

struct HostOptions {
  std::string ffmpeg_path = SystemFfmpegPath();  // the system FFmpeg (and ffprobe beside it)
  std::string temp_folder = "/tmp";              // where pre-passes may write
  // Polled during pre-passes; returning true abandons the compile (a
  // running pre-pass FFmpeg is killed).
  std::function<bool()> cancelled;
  // Reverse: clips whose decoded frames fit in this many bytes are reversed
  // inside the graph; longer ones by the segmented pre-pass, whose segments
  // hold about this many bytes each.
  std::int64_t reverse_memory_bytes = 64 << 20;
  // Reverse: forces the pre-pass with segments of this many frames (0: by
  // reverse_memory_bytes). For tests and benchmarks.
  int reverse_segment_frames = 0;
  // Reads a source file's streams (DirectShowSource, ImageSource); empty:
  // the real reader (ProbeSource). A replacement lets a fuzzer compile
  // scripts without decoding media.
  std::function<bool(const std::string& path, SourceInfo& info, std::string& error)> probe_source;
};

// Parses, evaluates and compiles the script at `script_path`. On failure
// returns false with one clear line in `error` (for example
// "ds.avs, line 3: unknown function \"Foo\"") and removes its temp files.
bool CompileScript(const std::string& script_path, const HostOptions& options, FfmpegPlan& plan,
                   std::string& error);

// The same, for script text already in memory (`name` is used in messages).
bool CompileScriptText(const std::string& text, const std::string& name, const HostOptions& options,
                       FfmpegPlan& plan, std::string& error);

// The arguments after the program name for running `plan` into `target`:
//   <input_args> -filter_complex <graph> [-map <video_pad>] [-map <audio_pad>]
//   <output_args> <target>
// Global options (-nostdin, -y, -loglevel ...) belong in front of them.
std::vector<std::string> BuildFfmpegArgs(const FfmpegPlan& plan,
                                         const std::vector<std::string>& output_args,
                                         const std::string& target);

}  // namespace qs::avs
