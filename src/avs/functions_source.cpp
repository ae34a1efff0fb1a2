// Sources: DirectShowSource, ImageSource, BlankClip; and LoadPlugin.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "avs/clip_ops.h"
#include "avs/function_table.h"
#include "avs/functions.h"
#include "avs/source_probe.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

std::string ColourHex(std::int64_t rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

bool Probe(const Evaluator& ev, const std::string& path, SourceInfo& info, std::string& why) {
  const auto& replacement = ev.options().probe_source;
  return replacement ? replacement(path, info, why) : ProbeSource(path, info, why);
}

}  // namespace

// A source of sound alone (a WAV, MP3 or FLAC file): a clip without video
// whose frames (at fps=N) only count time, so that Trim works on it. What
// needs a picture refuses it (see Evaluator::Call).
static Value AudioOnlySource(Evaluator& ev, const CallArgs& a, const std::string& path,
                             const SourceInfo& src) {
  auto clip = std::make_shared<Clip>();
  double fps = a.Has(1) ? a.Float(1) : 25.0;
  if (!(fps > 0) || fps > 1000)
    ev.Fail(std::string(a.function()) + ": fps must be between 0 and 1000");
  RateToFraction(fps, clip->info.fps_num, clip->info.fps_den);
  double exact_fps = static_cast<double>(clip->info.fps_num) / clip->info.fps_den;
  double frames = src.audio_seconds * exact_fps;
  if (!(frames >= 0.5) || frames >= static_cast<double>(kMaxFrameCount)) {
    ev.Fail(std::string(a.function()) + ": cannot read the length of \"" + a.String(0) + "\"");
  }
  clip->info.frame_count = std::llround(frames);
  clip->info.has_audio = true;
  clip->info.sample_rate = src.sample_rate;
  clip->info.channels = src.channels;
  clip->channel_layout = src.channel_layout;
  clip->audio_samples = std::llround(src.audio_seconds * src.sample_rate);
  clip->sound_source = a.String(0);
  clip->timeline = {{ev.AddSource(src), 0, 0, FrameSeconds(clip->info, clip->info.frame_count)}};
  int input = ev.graph().AddInput({"-i", "file:" + path});
  int astream = ev.graph().AddStream(input, std::to_string(src.audio_index), true);
  clip->audio = ev.graph().AddFilter(true, "asetpts=PTS-STARTPTS", {astream});
  return Value::OfClip(clip);
}

// DirectShowSource with fps=N: the clip runs at N frames per second. The
// source is brought to that rate by FFmpeg's fps filter (frames repeated or
// dropped to keep sound and picture in step), so the clip has
// round(duration x N) frames; when N is the file's own rate nothing changes.
// Relabelling the frames instead (the old player's behaviour without
// convertfps) would let picture and sound drift apart whenever N differs
// from the file's rate.
Value CompileDirectShowSource(Evaluator& ev, const CallArgs& a) {
  std::string path = ev.ExistingFile(a.function(), a.String(0));
  SourceInfo src;
  std::string why;
  if (!Probe(ev, path, src, why)) {
    ev.Fail(std::string(a.function()) + ": cannot open \"" + a.String(0) + "\": " + why);
  }
  bool want_video = a.Bool(4, true);
  bool want_audio = a.Bool(3, true);
  if (!src.has_video || !want_video) {
    if (src.has_audio && want_audio) return AudioOnlySource(ev, a, path, src);
    ev.Fail(std::string(a.function()) + ": \"" + a.String(0) + "\" has no video");
  }
  if (src.width <= 0 || src.height <= 0) {
    ev.Fail(std::string(a.function()) + ": cannot read the frame size of \"" + a.String(0) + "\"");
  }
  auto clip = std::make_shared<Clip>();
  double fps = a.Has(1) ? a.Float(1) : (src.frame_rate > 0 ? src.frame_rate : 25.0);
  if (!(fps > 0) || fps > 1000)
    ev.Fail(std::string(a.function()) + ": fps must be between 0 and 1000");
  RateToFraction(fps, clip->info.fps_num, clip->info.fps_den);
  clip->info.width = src.width;
  clip->info.height = src.height;
  clip->info.pixel_type = "YV12";
  clip->info.bit_depth = src.bit_depth;
  clip->info.color_primaries = src.color_primaries;
  clip->info.color_transfer = src.color_transfer;
  clip->info.color_space = src.color_space;
  clip->info.color_range = src.color_range;
  double exact_fps = static_cast<double>(clip->info.fps_num) / clip->info.fps_den;
  clip->info.frame_count = std::llround(src.video_seconds * exact_fps);
  if (clip->info.frame_count <= 0) {
    // No duration in the file (a raw stream): count the frames by decoding.
    std::string progress;
    RunPrepass(ev, a.function(),
               {"-i", "file:" + path, "-map", "0:" + std::to_string(src.video_index), "-vf",
                "setpts=PTS-STARTPTS,fps=" + RateText(clip->info), "-f", "null", "-", "-progress",
                "pipe:1"},
               &progress);
    auto at = progress.rfind("frame=");
    clip->info.frame_count = at == std::string::npos ? 0 : std::atoll(progress.c_str() + at + 6);
    if (clip->info.frame_count <= 0) {
      ev.Fail(std::string(a.function()) + ": \"" + a.String(0) + "\" has no video frames");
    }
  }

  clip->timeline = {{ev.AddSource(src), 0, 0, FrameSeconds(clip->info, clip->info.frame_count)}};
  int input = ev.graph().AddInput({"-i", "file:" + path});
  int stream = ev.graph().AddStream(input, std::to_string(src.video_index), false);
  clip->video = ev.graph().AddFilter(
      false, "setpts=PTS-STARTPTS,fps=" + RateText(clip->info) + ",setsar=1", {stream});
  if (src.has_audio && want_audio) {
    clip->info.has_audio = true;
    clip->info.sample_rate = src.sample_rate;
    clip->info.channels = src.channels;
    clip->channel_layout = src.channel_layout;
    clip->audio_samples = std::llround(src.audio_seconds * src.sample_rate);
    int astream = ev.graph().AddStream(input, std::to_string(src.audio_index), true);
    clip->audio = ev.graph().AddFilter(true, "asetpts=PTS-STARTPTS", {astream});
  }
  return Value::OfClip(clip);
}

// ImageSource of one picture: a still clip of end-start+1 frames. The
// picture is decoded once; per-frame filters on it run once (see Clip::still).
Value CompileImageSource(Evaluator& ev, const CallArgs& a) {
  std::string path = ev.ExistingFile(a.function(), a.String(0));
  std::int64_t start = a.Int(1, 0), end = a.Int(2, 1000);
  if (end < start) ev.Fail("ImageSource: end must not be before start");
  if (static_cast<__int128>(end) - start >= kMaxFrameCount) ev.Fail("ImageSource: too many frames");
  auto clip = std::make_shared<Clip>();
  RateToFraction(a.Float(3, 24.0), clip->info.fps_num, clip->info.fps_den);
  std::string pixel = AsciiLower(a.String(6, "rgb24"));
  if (pixel != "rgb24" && pixel != "rgb32")
    ev.Fail("ImageSource: pixel_type must be \"rgb24\" or \"rgb32\"");
  clip->info.pixel_type = pixel == "rgb32" ? "RGB32" : "RGB24";
  clip->info.frame_count = end - start + 1;
  SourceInfo src;
  std::string why;
  // The image2 demuxer reads the name literally with pattern_type none (no
  // "%d" sequences or globbing).
  std::vector<std::string> args = {"-f",   "image2",      "-pattern_type",
                                   "none", "-framerate",  RateText(clip->info),
                                   "-i",   "file:" + path};
  if (!Probe(ev, path, src, why) || !src.has_video) {
    ev.Fail("ImageSource: cannot read the picture \"" + a.String(0) + "\"");
  }
  clip->info.width = src.width;
  clip->info.height = src.height;
  int input = ev.graph().AddInput(args);
  int stream = ev.graph().AddStream(input, "v:0", false);
  // Without rgb32 the picture's own transparency is not loaded.
  clip->video =
      ev.graph().AddFilter(false, pixel == "rgb32" ? "format=rgba" : "format=rgb24", {stream});
  clip->still = true;
  return Value::OfClip(clip);
}

Value CompileBlankClip(Evaluator& ev, const CallArgs& a) {
  auto clip = std::make_shared<Clip>();
  if (a.Has(0)) {
    const Clip& t = *a.Clip(0);
    clip->info = t.info;
    clip->channel_layout = t.channel_layout;
  } else {
    clip->info.width = 640;
    clip->info.height = 480;
    clip->info.fps_num = 24;
    clip->info.fps_den = 1;
    clip->info.frame_count = 240;
    clip->info.pixel_type = "RGB32";
    clip->info.has_audio = true;
    clip->info.sample_rate = 44100;
    clip->info.channels = 1;
    clip->channel_layout = "mono";
  }
  // Out-of-range numbers are clamped, not wrapped, so the checks below see them.
  auto as_int = [&](std::size_t k) {
    return static_cast<int>(std::clamp<std::int64_t>(a.Int(k), INT_MIN, INT_MAX));
  };
  if (a.Has(1)) clip->info.frame_count = a.Int(1);
  if (a.Has(2)) clip->info.width = as_int(2);
  if (a.Has(3)) clip->info.height = as_int(3);
  if (a.Has(4)) clip->info.pixel_type = a.String(4);
  if (a.Has(5)) {
    if (a.Has(6)) {
      clip->info.fps_num = as_int(5);
      clip->info.fps_den = std::max(1, as_int(6));
    } else {
      RateToFraction(a.Float(5), clip->info.fps_num, clip->info.fps_den);
    }
  }
  if (a.Has(7)) clip->info.sample_rate = as_int(7);
  if (a.Has(12))
    clip->info.channels = as_int(12);
  else if (a.Has(8))
    clip->info.channels = a.Bool(8) ? 2 : 1;
  if (clip->info.width <= 0 || clip->info.height <= 0 || clip->info.width > 16384 ||
      clip->info.height > 16384) {
    ev.Fail("BlankClip: the frame size must be between 1x1 and 16384x16384");
  }
  if (clip->info.frame_count <= 0 || clip->info.frame_count > kMaxFrameCount) {
    ev.Fail("BlankClip: length must be between 1 and " + std::to_string(kMaxFrameCount));
  }
  if (clip->info.fps_num <= 0 || clip->info.fps_den <= 0)
    ev.Fail("BlankClip: fps must be positive");
  clip->video = ev.graph().AddFilter(
      false, "color=c=" + ColourHex(a.Int(10, 0)) + ":s=" + std::to_string(clip->info.width) + "x" +
                 std::to_string(clip->info.height) + ":r=" + RateText(clip->info) +
                 ",trim=end_frame=" + std::to_string(clip->info.frame_count) + ",setsar=1");
  if (clip->info.has_audio && clip->info.sample_rate > 0 && clip->info.channels > 0) {
    if (clip->channel_layout.empty() || (a.Has(8) || a.Has(12))) {
      clip->channel_layout = clip->info.channels == 1   ? "mono"
                             : clip->info.channels == 2 ? "stereo"
                                                        : std::to_string(clip->info.channels) + "c";
    }
    clip->audio_samples = SampleOfFrame(clip->info, clip->info.frame_count);
    clip->audio =
        ev.graph().AddFilter(true, "anullsrc=r=" + std::to_string(clip->info.sample_rate) +
                                       ":cl=" + clip->channel_layout +
                                       ",atrim=end_sample=" + std::to_string(clip->audio_samples));
  } else {
    clip->info.has_audio = false;
  }
  return Value::OfClip(clip);
}

// LoadPlugin registers the functions of one of the known plug-ins; the
// plug-in is chosen by the file name alone (the file itself is not read).
Value CompileLoadPlugin(Evaluator& ev, const CallArgs& a) {
  std::string path = a.String(0);
  auto cut = path.find_last_of("/\\");
  std::string name = AsciiLower(cut == std::string::npos ? path : path.substr(cut + 1));
  if (!IsKnownPlugin(name)) ev.Fail("LoadPlugin: unknown plug-in \"" + path + "\"");
  ev.LoadPlugin(name);
  return Value::String("");
}

}  // namespace qs::avs
