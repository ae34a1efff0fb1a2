// Reverse in bounded memory.
//
// FFmpeg's reverse and areverse filters hold the whole clip in memory as
// decoded frames (about 1.4 MB a frame at 720p), so a clip of minutes
// cannot be reversed that way. Short clips (decoded size within
// HostOptions::reverse_memory_bytes) still use them inside the graph.
// Longer clips go through a pre-pass:
//   1. the clip up to Reverse is rendered once: the picture losslessly
//      (FFV1, every frame a key frame) into segments of a fixed number of
//      frames (the segment muxer cuts exactly at the listed frames), the
//      sound (first made as long as the picture) into one float WAV;
//   2. each segment is reversed on its own (reverse + areverse of the
//      matching sample range, found by an exact seek in the WAV) into a
//      lossless file, and its source segment is removed;
//   3. the main graph reads the reversed segments, last first, through the
//      concat demuxer (with explicit durations, so no frame is lost at the
//      joins).
// Memory stays at one segment; disk holds the lossless copy about twice.
// HostOptions::cancelled is polled between the steps and kills a running
// step. All files go to HostOptions::temp_folder and into plan.temp_files.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "avs/clip_ops.h"
#include "avs/functions.h"
#include "avs/source_probe.h"
#include "shared/atomic_file.h"
#include "shared/number_format.h"

namespace qs::avs {
namespace {

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

// A path for a muxer that expands "%d" patterns: a literal '%' doubled.
std::string PatternSafe(const std::string& path) {
  std::string out;
  for (char c : path) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// A name for a ffconcat "file" line: single-quoted, quotes as '\''.
std::string ConcatQuoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string SecondsText(std::int64_t samples, int rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(samples / rate),
                static_cast<long long>((samples % rate) * 1000000 / rate));
  return buf;
}

// The segment files the pre-pass listed in `list` (one name per line).
std::vector<std::string> ListedSegments(Evaluator& ev, const std::string& list,
                                        const std::string& pattern_base) {
  std::vector<std::string> segments;
  std::string listed;
  if (!ReadWholeFile(list, listed, 64u << 20)) ev.Fail("Reverse: cannot read the segment list");
  std::string folder = pattern_base.substr(0, pattern_base.rfind('/') + 1);
  std::size_t pos = 0;
  while (pos < listed.size()) {
    std::size_t nl = listed.find('\n', pos);
    std::string line = listed.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? listed.size() : nl + 1;
    if (line.empty()) continue;
    std::string path = line[0] == '/' ? line : folder + line;
    segments.push_back(path);
  }
  if (segments.empty()) ev.Fail("Reverse: the pre-pass wrote no frames");
  return segments;
}

// Removes the segment files of the pattern "<base>_seg%06d.nut".
void RemoveSegments(const std::string& base) {
  const std::filesystem::path b(base);
  const std::string prefix = b.filename().string() + "_seg";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(b.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}

// Short clips: FFmpeg's reverse and areverse inside the graph.
Value ReverseInGraph(Evaluator& ev, const ClipPtr& aligned, std::int64_t samples) {
  auto c = std::make_shared<Clip>(*WithVideo(ev, aligned, "reverse"));
  c->timeline_lost = true;  // the sources' chapters do not run backwards
  if (c->audio >= 0) {
    c = std::make_shared<Clip>(*WithAudio(ev, c, "areverse"));
    c->audio_samples = samples;
  }
  return Value::OfClip(c);
}

// What the steps of a segmented reverse share.
struct SegmentedReverse {
  const ClipInfo& info;
  std::int64_t frames = 0;   // of the clip
  std::int64_t segment = 0;  // frames a segment
  std::int64_t samples = 0;  // of the sound, as long as the picture
  std::string wav;           // the rendered sound; empty for a clip without sound
};

// The argument list of step 1: the picture into segments cut at every
// `segment` frames, the sound into the WAV.
std::vector<std::string> SegmentingArguments(const SegmentedReverse& r, const Graph::Emitted& g,
                                             const std::string& list,
                                             const std::string& pattern_base) {
  std::string cuts;
  for (std::int64_t f = r.segment; f < r.frames; f += r.segment)
    cuts += (cuts.empty() ? "" : ",") + Num(f);
  std::vector<std::string> argv = g.input_args;
  argv.insert(argv.end(), {"-filter_complex", g.graph, "-map", "[v]", "-c:v", "ffv1", "-g", "1",
                           "-f", "segment", "-segment_format", "nut", "-reset_timestamps", "1",
                           "-segment_list", "file:" + list, "-segment_list_type", "flat"});
  if (!cuts.empty())
    argv.insert(argv.end(), {"-segment_frames", cuts});
  else
    argv.insert(argv.end(), {"-segment_time", "100000000"});
  argv.push_back("file:" + PatternSafe(pattern_base) + "_seg%06d.nut");
  if (!r.wav.empty())
    argv.insert(argv.end(), {"-map", "[a]", "-c:a", "pcm_f32le", "-f", "wav", "file:" + r.wav});
  return argv;
}

// Step 1: renders the clip into segments (and one WAV); returns the segments.
std::vector<std::string> RenderSegments(Evaluator& ev, const ClipPtr& aligned,
                                        SegmentedReverse& r) {
  std::vector<std::pair<int, std::string>> outputs = {{aligned->video, "v"}};
  if (aligned->audio >= 0) outputs.push_back({aligned->audio, "a"});
  Graph::Emitted g = ev.graph().Emit(outputs);
  std::string list = ev.NewTempFile("_segments.txt");
  std::string pattern_base = ev.NewTempFile("");
  std::remove(pattern_base.c_str());
  r.wav = aligned->audio >= 0 ? ev.NewTempFile("_sound.wav") : "";
  std::vector<std::string> argv = SegmentingArguments(r, g, list, pattern_base);
  std::vector<std::string> segments;
  try {
    RunPrepass(ev, "Reverse", argv);
    segments = ListedSegments(ev, list, pattern_base);
  } catch (...) {
    // A failed or cancelled run leaves no segment behind; they are found by
    // name, as the run may have written any number of them.
    RemoveSegments(pattern_base);
    throw;
  }
  for (const auto& path : segments) ev.AdoptTempFile(path);
  return segments;
}

// Step 2: reverses each segment (with its range of the sound) into a
// lossless file, removing the segment; returns the reversed files.
std::vector<std::string> ReverseSegments(Evaluator& ev, const SegmentedReverse& r,
                                         const std::vector<std::string>& segments) {
  std::vector<std::string> reversed(segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    std::int64_t first = static_cast<std::int64_t>(k) * r.segment;
    std::int64_t last = std::min<std::int64_t>(r.frames, first + r.segment);
    reversed[k] = ev.NewTempFile("_rev.nut");
    std::vector<std::string> rv = {"-i", "file:" + segments[k]};
    std::string graph = "[0:v]reverse[v]";
    if (!r.wav.empty()) {
      std::int64_t s0 = SampleOfFrame(r.info, first), s1 = SampleOfFrame(r.info, last);
      if (k + 1 == segments.size()) s1 = r.samples;
      rv.insert(rv.end(), {"-ss", SecondsText(s0, r.info.sample_rate), "-i", "file:" + r.wav});
      graph += ";[1:a]atrim=end_sample=" + Num(s1 - s0) + ",areverse[a]";
    }
    rv.insert(rv.end(), {"-filter_complex", graph, "-map", "[v]", "-c:v", "ffv1"});
    if (!r.wav.empty()) rv.insert(rv.end(), {"-map", "[a]", "-c:a", "pcm_f32le"});
    rv.insert(rv.end(), {"-f", "nut", "file:" + reversed[k]});
    RunPrepass(ev, "Reverse", rv);
    std::remove(segments[k].c_str());
  }
  if (!r.wav.empty()) std::remove(r.wav.c_str());
  return reversed;
}

// The concat list of the reversed segments, last first, with explicit
// durations so that no frame is lost at the joins; returns its path.
std::string WriteReversedList(Evaluator& ev, const SegmentedReverse& r,
                              const std::vector<std::string>& reversed) {
  std::string concat = "ffconcat version 1.0\n";
  for (std::size_t k = reversed.size(); k-- > 0;) {
    std::int64_t first = static_cast<std::int64_t>(k) * r.segment;
    std::int64_t count = r.segment;
    if (k + 1 == reversed.size()) {
      // The last segment holds whatever the clip really had left (NUT keeps
      // no duration that counts the last frame, so count the packets).
      long long counted = CountVideoPackets(reversed[k]);
      count = std::max<std::int64_t>(1, counted > 0 ? counted : r.frames - first);
    }
    const std::string duration =
        FormatFixed(static_cast<double>(count) * r.info.fps_den / r.info.fps_num, 6);
    concat += "file " + ConcatQuoted(reversed[k]) + "\nduration " + duration + "\n";
  }
  std::string concat_path = ev.NewTempFile("_reversed.ffconcat");
  if (!WriteFileAtomically(concat_path, concat)) ev.Fail("Reverse: cannot write a temporary file");
  return concat_path;
}

// Step 3: the reversed clip is a new input of the main graph.
Value ReadReversedList(Evaluator& ev, const ClipPtr& aligned, const SegmentedReverse& r,
                       const std::string& concat_path) {
  int input = ev.graph().AddInput({"-f", "concat", "-safe", "0", "-i", "file:" + concat_path});
  auto c = std::make_shared<Clip>(*aligned);
  c->video = ev.graph().AddFilter(false, "setpts=PTS-STARTPTS",
                                  {ev.graph().AddStream(input, "v:0", false)});
  if (!r.wav.empty()) {
    c->audio = ev.graph().AddFilter(true, "asetpts=PTS-STARTPTS",
                                    {ev.graph().AddStream(input, "a:0", true)});
    c->audio_samples = r.samples;
  }
  c->splice_video_node = c->splice_audio_node = c->blur_node = -1;
  c->timeline_lost = true;
  return Value::OfClip(c);
}

}  // namespace

Value CompileReverse(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  if (clip->still) return Value::OfClip(clip);  // every frame is the same picture
  const ClipInfo& info = clip->info;
  // The sound is first made exactly as long as the picture, so that the
  // reversed sound stays in step with the reversed picture.
  SegmentedReverse r{info, info.frame_count, 0, SampleOfFrame(info, info.frame_count), ""};
  ClipPtr aligned = clip->audio >= 0 ? WithAudio(ev, clip, AudioToLength(r.samples)) : clip;

  const std::int64_t frame_bytes = static_cast<std::int64_t>(info.width) * info.height * 2;
  const std::int64_t budget =
      std::max<std::int64_t>(ev.options().reverse_memory_bytes, frame_bytes);
  int forced = ev.options().reverse_segment_frames;
  if (forced <= 0 && r.frames * frame_bytes <= budget)
    return ReverseInGraph(ev, aligned, r.samples);
  r.segment = forced > 0 ? forced : std::max<std::int64_t>(1, budget / frame_bytes);

  std::vector<std::string> segments = RenderSegments(ev, aligned, r);
  std::vector<std::string> reversed = ReverseSegments(ev, r, segments);
  return ReadReversedList(ev, aligned, r, WriteReversedList(ev, r, reversed));
}

}  // namespace qs::avs
