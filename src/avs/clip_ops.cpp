/*
 * Builds filter-graph nodes for script clips and keeps their frame, sample and time-line
 * bookkeeping. Each helper returns a new Clip whose video or audio index names a node added to the
 * evaluator's graph, leaving its input as it was. Splice joins clips by extending a flat list of
 * parts, so a+b+c becomes one concat over three inputs. It also carries the time line along, so
 * MetadataOf can place source chapters on the joined result. RunPrepass runs the system FFmpeg for
 * functions that need rendered frames.
 */
#include "avs/clip_ops.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "process/process.h"
#include "shared/text.h"

namespace qs::avs {

// Example: 2^63 comes back as INT64_MAX (2^63 - 1) instead of wrapping to a negative number.
std::int64_t Saturate(__int128 value) {
  if (value > INT64_MAX) return INT64_MAX;
  if (value < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

std::int64_t SampleOfFrame(const ClipInfo& info, std::int64_t frame) {
  // A non-positive rate numerator gives sample 0 for every frame and avoids a division by zero.
  if (info.fps_num <= 0) return 0;
  // 128-bit product: frame counts times rates can exceed 64 bits in odd scripts.
  __int128 v = static_cast<__int128>(frame) * info.sample_rate * info.fps_den / info.fps_num;
  // Example: frame 10 at 48000 Hz and 30000/1001 fps gives 10*48000*1001/30000 = 16016.
  return static_cast<std::int64_t>(v);
}

void RateToFraction(double fps, int& num, int& den) {
  // Zero, negative, NaN and rates over a million fall back to 25/1; the bound also keeps the
  // numerators below within int range.
  if (!(fps > 0) || fps > 1000000) {
    num = 25;
    den = 1;
    return;
  }
  // For 29.97, round(29.97*1.001)=30, and 30000/1001=29.97003 lies within 0.0015, while 29.97 is
  // 0.03 from a whole number, so the result is 30000/1001. An exact 30 fails the first test and
  // becomes 30/1 below.
  double ntsc = std::round(fps * 1.001);
  if (std::fabs(fps - ntsc * 1000.0 / 1001.0) < 0.0015 &&
      std::fabs(fps - std::round(fps)) > 0.0005) {
    num = static_cast<int>(ntsc) * 1000;
    den = 1001;
    return;
  }
  // Up to three decimals, reduced ("12.5" -> 25/2).
  long long n = std::llround(fps * 1000.0);
  long long d = 1000;
  long long g = std::gcd(n, d);
  num = static_cast<int>(n / g);
  den = static_cast<int>(d / g);
}

std::string RateText(const ClipInfo& info) {
  return std::to_string(info.fps_num) + "/" + std::to_string(info.fps_den);
}

ClipPtr WithVideo(Evaluator& ev, const ClipPtr& clip, const std::string& chain) {
  auto c = std::make_shared<Clip>(*clip);
  // The new video node takes the old one as its only input; audio and time line stay as in the
  // copy.
  c->video = ev.graph().AddFilter(false, chain, {clip->video});
  return c;
}

ClipPtr WithAudio(Evaluator& ev, const ClipPtr& clip, const std::string& chain) {
  if (clip->audio < 0) return clip;
  auto c = std::make_shared<Clip>(*clip);
  c->audio = ev.graph().AddFilter(true, chain, {clip->audio});
  return c;
}

ClipPtr MaterializeFrames(Evaluator& ev, const ClipPtr& clip) {
  if (!clip->still) return clip;
  std::string chain;
  if (clip->info.frame_count > 1) {
    // Example: 50 frames at 25/1 gives loop=loop=49:size=1:start=0,setpts=N*1/25/TB, the one
    // picture repeated 49 more times with frame N stamped at N/25 s. A single frame needs no loop.
    chain = "loop=loop=" + std::to_string(clip->info.frame_count - 1) + ":size=1:start=0,";
  }
  chain += "setpts=N*" + std::to_string(clip->info.fps_den) + "/" +
           std::to_string(clip->info.fps_num) + "/TB";
  auto c = std::make_shared<Clip>(*WithVideo(ev, clip, chain));
  c->still = false;
  return c;
}

std::string AudioToLength(std::int64_t samples) {
  // Padding first and then trimming makes both a short and a long input exactly `samples` long.
  return "apad=whole_len=" + std::to_string(samples) +
         ",atrim=end_sample=" + std::to_string(samples);
}

namespace {
// Each splice of a chain writes a concat over all parts so far, so the
// graph grows with the square of the parts; far more than any merge needs.
constexpr std::size_t kMaxSpliceParts = 1000;
}  // namespace

double FrameSeconds(const ClipInfo& info, std::int64_t frames) {
  if (info.fps_num <= 0 || info.fps_den <= 0) return 0;
  return static_cast<double>(frames) * info.fps_den / info.fps_num;
}

std::vector<TimelinePart> CutTimeline(const std::vector<TimelinePart>& timeline, double from,
                                      double to) {
  std::vector<TimelinePart> cut;
  for (const TimelinePart& part : timeline) {
    // Example: a part at 10 s lasting 5 s from source time 100, cut from 12 to 20, becomes source
    // time 102, start 0, length 3.
    const double begin = std::max(part.start, from);
    const double end = std::min(part.start + part.seconds, to);
    // Parts wholly outside the range, or touching it only at a point, are dropped.
    if (end <= begin) continue;
    cut.push_back(
        {part.source, part.source_start + (begin - part.start), begin - from, end - begin});
  }
  return cut;
}

std::vector<TimelinePart> ShiftTimeline(std::vector<TimelinePart> timeline, double seconds) {
  for (TimelinePart& part : timeline) part.start += seconds;
  return timeline;
}

ClipMetadata MetadataOf(const Clip& clip, const std::vector<SourceInfo>& sources) {
  ClipMetadata metadata;
  if (sources.empty()) return metadata;
  metadata.from_sources = true;
  const bool begins_with_source = !clip.timeline.empty() && clip.timeline.front().source >= 0 &&
                                  clip.timeline.front().source < static_cast<int>(sources.size());
  // A time line that is empty or begins with an out-of-range source falls back to source 0 for
  // tags and language.
  const SourceInfo& first = sources[begins_with_source ? clip.timeline.front().source : 0];
  metadata.tags = first.tags;
  metadata.audio_language = first.audio_language;
  // A clip whose time line was lost keeps the tags and language but gets no chapters.
  if (clip.timeline_lost) return metadata;
  // Chapter pieces shorter than this are rounding left by a cut, not content.
  constexpr double kShortest = 0.001;
  const double length = FrameSeconds(clip.info, clip.info.frame_count);
  for (const TimelinePart& part : clip.timeline) {
    if (part.source < 0 || part.source >= static_cast<int>(sources.size())) continue;
    for (const SourceChapter& chapter : sources[part.source].chapters) {
      // Example: a chapter at source 100..104, on a part that starts at source time 102, lasts 3 s
      // and is placed at 0, clips to 102..104 and lands at 0..2.
      const double begin = std::max(chapter.start, part.source_start);
      const double end = std::min(chapter.end, part.source_start + part.seconds);
      if (end - begin < kShortest) continue;
      const double start = part.start + (begin - part.source_start);
      // The end is also held to the clip's own length, so a chapter never runs past the last
      // frame.
      const double stop = std::min(part.start + (end - part.source_start), length);
      if (stop - start < kShortest) continue;
      metadata.chapters.push_back({start, stop, chapter.title});
    }
  }
  return metadata;
}

namespace {

// Both clips must have video or both only sound, one frame size and one rate.
void CheckSpliceable(Evaluator& ev, const Clip& a, const Clip& b, const std::string& name) {
  if ((a.video < 0) != (b.video < 0)) {
    ev.Fail(name + ": one clip has video and the other only sound");
  }
  if (a.info.width != b.info.width || a.info.height != b.info.height) {
    ev.Fail(name + ": the frame sizes differ (" + std::to_string(a.info.width) + "x" +
            std::to_string(a.info.height) + " and " + std::to_string(b.info.width) + "x" +
            std::to_string(b.info.height) + ")");
  }
  // Rates are compared as cross products, so 60/2 and 30/1 count as equal.
  if (static_cast<std::int64_t>(a.info.fps_num) * b.info.fps_den !=
      static_cast<std::int64_t>(b.info.fps_num) * a.info.fps_den) {
    ev.Fail(name + ": the frame rates differ (" + RateText(a.info) + " and " + RateText(b.info) +
            ")");
  }
}

// Video: one concat over all parts of a chain of splices (none for clips of
// sound alone); b's time follows a's.
void SpliceVideo(Evaluator& ev, const Clip& a, const Clip& b, const std::string& name, Clip& out) {
  // a counts as an earlier splice only while its video is still the node that splice made; any
  // filter applied since gives a new node, and a starts a fresh list.
  bool a_is_splice = a.video == a.splice_video_node && !a.splice_video.empty();
  std::vector<int> video_parts = a_is_splice ? a.splice_video : std::vector<int>{a.video};
  std::vector<std::int64_t> part_frames =
      a_is_splice ? a.splice_frames : std::vector<std::int64_t>{a.info.frame_count};
  // The check comes before b is added, so at most 1000 parts reach the concat.
  if (video_parts.size() >= kMaxSpliceParts) {
    ev.Fail(name + ": at most " + std::to_string(kMaxSpliceParts) + " clips can be joined");
  }
  video_parts.push_back(b.video);
  part_frames.push_back(b.info.frame_count);
  // For sound-only clips no video node is made; out keeps a's negative video index, yet the part
  // lists are still recorded.
  if (a.video >= 0) {
    out.video = ev.graph().AddFilter(
        false, "concat=n=" + std::to_string(video_parts.size()) + ":v=1:a=0", video_parts);
  }
  out.splice_video = video_parts;
  out.splice_frames = part_frames;
  out.splice_video_node = out.video;
  out.timeline_lost = a.timeline_lost || b.timeline_lost;
  // out's time line began as a copy of a's; b's parts follow, moved later by a's length in
  // seconds.
  for (const TimelinePart& part :
       ShiftTimeline(b.timeline, FrameSeconds(a.info, a.info.frame_count))) {
    out.timeline.push_back(part);
  }
}

// The audio parts of a splice in the format of its first clip with sound.
class AudioSplicer {
 public:
  AudioSplicer(Evaluator& ev, const Clip& fmt, bool aligned)
      : ev_(ev), fmt_(fmt), aligned_(aligned) {}

  // Continues an unaligned chain of splices from its existing parts.
  void ContinueChain(const Clip& c) {
    // Taking over the parts and the sample total keeps the concat flat instead of nesting the
    // previous one.
    parts_ = c.splice_audio;
    total_ = c.audio_samples;
  }

  // A clip without sound contributes silence as long as its video.
  void Add(const Clip& c) {
    ClipInfo target = c.info;
    target.sample_rate = fmt_.info.sample_rate;
    // Video length in samples at the target rate: 50 frames at 25/1 with 48000 Hz gives 96000.
    std::int64_t video_samples = SampleOfFrame(target, c.info.frame_count);
    if (c.audio < 0) {
      int node =
          ev_.graph().AddFilter(true, "anullsrc=r=" + std::to_string(fmt_.info.sample_rate) +
                                          ":cl=" + fmt_.channel_layout +
                                          ",atrim=end_sample=" + std::to_string(video_samples));
      parts_.push_back(node);
      total_ += video_samples;
      return;
    }
    std::string chain;
    if (c.info.sample_rate != fmt_.info.sample_rate || c.channel_layout != fmt_.channel_layout) {
      chain = "aresample=" + std::to_string(fmt_.info.sample_rate) +
              ",aformat=channel_layouts=" + fmt_.channel_layout;
    }
    // Sample count rescaled to the target rate: 441000 at 44100 Hz becomes 480000 at 48000 Hz;
    // max(1, ...) keeps the divisor non-zero.
    std::int64_t samples = c.info.sample_rate == fmt_.info.sample_rate
                               ? c.audio_samples
                               : static_cast<std::int64_t>(std::llround(
                                     static_cast<double>(c.audio_samples) * fmt_.info.sample_rate /
                                     std::max(1, c.info.sample_rate)));
    // Aligned splices pad or cut each part to its video's length, so the sound stays in step with
    // the frames.
    if (aligned_) {
      chain += (chain.empty() ? "" : ",") + AudioToLength(video_samples);
      samples = video_samples;
    }
    int node = chain.empty() ? c.audio : ev_.graph().AddFilter(true, chain, {c.audio});
    parts_.push_back(node);
    total_ += samples;
  }

  void Finish(Clip& out) {
    out.audio = ev_.graph().AddFilter(
        true, "concat=n=" + std::to_string(parts_.size()) + ":v=0:a=1", parts_);
    out.splice_audio = parts_;
    out.splice_audio_node = out.audio;
    out.audio_samples = total_;
  }

 private:
  Evaluator& ev_;
  const Clip& fmt_;
  const bool aligned_;
  std::vector<int> parts_;
  std::int64_t total_ = 0;
};

// Audio: the first clip with sound sets the format.
void SpliceAudio(Evaluator& ev, const Clip& a, const Clip& b, bool aligned, Clip& out) {
  const Clip* fmt = a.audio >= 0 ? &a : (b.audio >= 0 ? &b : nullptr);
  if (!fmt) {
    out.audio = -1;
    out.splice_audio.clear();
    return;
  }
  // The result takes its rate, channels and layout from the format clip, since every part is
  // converted to them.
  out.info.has_audio = true;
  out.info.sample_rate = fmt->info.sample_rate;
  out.info.channels = fmt->info.channels;
  out.channel_layout = fmt->channel_layout;

  AudioSplicer splicer(ev, *fmt, aligned);
  // Aligned splices always re-add a, so its audio is brought to a's video length; only unaligned
  // chains continue flat.
  if (a.audio >= 0 && a.audio == a.splice_audio_node && !aligned) {
    splicer.ContinueChain(a);
  } else {
    splicer.Add(a);
  }
  splicer.Add(b);
  splicer.Finish(out);
}

}  // namespace

ClipPtr Splice(Evaluator& ev, const ClipPtr& a_in, const ClipPtr& b_in, bool aligned) {
  ClipPtr a = MaterializeFrames(ev, a_in);
  ClipPtr b = MaterializeFrames(ev, b_in);
  const std::string name = aligned ? "AlignedSplice" : "UnalignedSplice";
  CheckSpliceable(ev, *a, *b, name);
  auto out = std::make_shared<Clip>(*a);
  out->info.frame_count = a->info.frame_count + b->info.frame_count;
  out->still = false;
  SpliceVideo(ev, *a, *b, name, *out);
  SpliceAudio(ev, *a, *b, aligned, *out);
  return out;
}

void RunPrepass(Evaluator& ev, const std::string& function, std::vector<std::string> argv,
                std::string* out) {
  ev.Cancelled();
  // Quiet, with no reading from input and with output files overwritten, so a pre-pass never stops
  // at a prompt.
  std::vector<std::string> full = {
      ev.options().ffmpeg_path, "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y"};
  full.insert(full.end(), argv.begin(), argv.end());
  process::LaunchOptions launch;
  launch.argv = std::move(full);
  // In the caller's process group, so that whoever ends the caller's group
  // ends the pre-pass too.
  launch.own_process_group = false;
  process::CapturedRun r = process::RunAndCapture(launch, ev.options().cancelled);
  // Checked in this order: a cancel, a failed start, then a non-zero exit.
  if (r.cancelled) ev.Fail("cancelled");
  if (!r.started) ev.Fail(function + ": FFmpeg failed: " + r.start_error);
  if (r.status.ShellCode() != 0) {
    std::string msg = Trim(r.error);
    // Only the last line of the trimmed error output is reported, or the exit status when that is
    // empty.
    auto nl = msg.rfind('\n');
    if (nl != std::string::npos) msg = Trim(msg.substr(nl + 1));
    if (msg.empty()) msg = "exit status " + std::to_string(r.status.ShellCode());
    ev.Fail(function + ": FFmpeg failed: " + msg);
  }
  if (out) *out = std::move(r.output);
}

}  // namespace qs::avs
