#include "encoder/ffmpeg_stream_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

namespace qs::encoder {

std::string VideoEncoderFor(const std::string& old_name) {
  if (old_name == "h264") return "libx264";
  if (old_name == "hevc") return "libx265";
  if (old_name == "av1") return "libsvtav1";  // the AV1 encoder fast enough here
  if (old_name == "vp9") return "libvpx-vp9";
  return old_name;
}

namespace {

// How an encoder takes a constant quality, a speed and 10 bits.
struct QualityEncoder {
  std::string_view encoder;
  int max_quality;  // its highest rate factor
  bool ten_bit;
  // Its speed setting for each of kSpeedNames: the name itself (the x264
  // family), or a number for the option named here.
  std::string_view speed_option;
  int speeds[9];
};
constexpr QualityEncoder kQualityEncoders[] = {
    {"libx264", 51, false, "", {}},
    {"libx265", 51, true, "", {}},
    {"libsvtav1", 63, true, "-preset", {12, 11, 10, 9, 8, 7, 6, 5, 4}},
    {"libvpx-vp9", 63, true, "-cpu-used", {8, 7, 6, 5, 4, 3, 2, 1, 0}},
};

const QualityEncoder* FindQualityEncoder(const std::string& encoder) {
  for (const QualityEncoder& e : kQualityEncoders)
    if (e.encoder == encoder) return &e;
  return nullptr;
}

int SpeedIndex(const std::string& speed) {
  for (int i = 0; i < static_cast<int>(std::size(kSpeedNames)); ++i)
    if (speed == kSpeedNames[i]) return i;
  return 5;  // "medium"
}

// Transfers of a picture in high dynamic range.
bool IsHdrTransfer(const std::string& transfer) {
  return transfer == "smpte2084" || transfer == "arib-std-b67";
}

std::string AudioEncoderFor(const std::string& old_name, bool wav_output) {
  if (old_name == "mp3") return "libmp3lame";
  if (old_name == "vorbis") return "libvorbis";             // "vorbis" is FFmpeg's experimental one
  if (old_name == "opus") return "libopus";                 // likewise "opus"
  if (old_name == "mmf") return "adpcm_yamaha";             // the codec of SMAF files
  if (old_name == "pcm_s8" && wav_output) return "pcm_u8";  // 8-bit WAVE is unsigned
  return old_name;
}

// What a container gets when the command line names no codec. Written out
// so the result does not depend on the FFmpeg build's defaults.
std::string DefaultVideoEncoder(const std::string& container) {
  if (container == "mpeg") return "mpeg1video";
  if (container == "vob") return "mpeg2video";
  if (container == "flv" || container == "swf") return "flv";
  return {};
}

std::string DefaultAudioEncoder(const std::string& container) {
  if (container == "mpeg" || container == "vob") return "mp2";
  if (container == "rm") return "ac3";
  if (container == "flv" || container == "swf") return "libmp3lame";
  if (container == "mmf") return "adpcm_yamaha";
  return {};
}

// Encoders that take 4:2:0 input; the script's clips are 4:2:2 or RGB, which
// would otherwise give 4:2:2 profiles few players decode.
bool WantsYuv420(const std::string& encoder) {
  static const std::set<std::string> kEncoders = {
      "libx264", "mpeg4", "mpeg1video", "mpeg2video", "flv",       "rv10",      "rv20",
      "h263",    "h263p", "libxvid",    "libx265",    "libsvtav1", "libvpx-vp9"};
  return kEncoders.count(encoder) > 0;
}

// Sample rates an encoder (in this container) accepts; empty = any.
std::vector<int> AllowedSampleRates(const std::string& encoder, const std::string& container) {
  if (encoder == "libmp3lame" && (container == "flv" || container == "swf")) {
    return {11025, 22050, 44100};
  }
  if (encoder == "libmp3lame")
    return {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  if (encoder == "mp2") return {16000, 22050, 24000, 32000, 44100, 48000};
  if (encoder == "ac3") return {32000, 44100, 48000};
  if (encoder == "adpcm_yamaha") return {4000, 8000, 11025, 22050, 44100};
  return {};
}

int MaxChannels(const std::string& encoder) {
  if (encoder == "adpcm_yamaha") return 1;  // SMAF stereo is experimental in FFmpeg
  if (encoder == "libmp3lame" || encoder == "mp2") return 2;
  if (encoder == "ac3") return 6;
  return 0;  // no limit worth enforcing
}

int Nearest(const std::vector<int>& values, int wanted) {
  int best = values.front();
  for (int v : values) {
    if (std::abs(v - wanted) < std::abs(best - wanted) ||
        (std::abs(v - wanted) == std::abs(best - wanted) && v > best)) {
      best = v;
    }
  }
  return best;
}

// MPEG-1 accepts only these rates; MPEG-2 players expect them too.
struct Rate {
  int num, den;
  const char* text;
};
constexpr Rate kMpegRates[] = {{24000, 1001, "24000/1001"}, {24, 1, "24"}, {25, 1, "25"},
                               {30000, 1001, "30000/1001"}, {30, 1, "30"}, {50, 1, "50"},
                               {60000, 1001, "60000/1001"}, {60, 1, "60"}};

// Empty when the clip's rate is already one MPEG-1/2 can code.
std::string MpegRateFor(const avs::ClipInfo& clip) {
  if (clip.fps_num <= 0 || clip.fps_den <= 0) return {};
  const double rate = static_cast<double>(clip.fps_num) / clip.fps_den;
  const Rate* best = &kMpegRates[0];
  for (const Rate& r : kMpegRates) {
    const double v = static_cast<double>(r.num) / r.den;
    if (std::fabs(v - rate) < 1e-6 * v) return {};
    if (std::fabs(v - rate) < std::fabs(static_cast<double>(best->num) / best->den - rate))
      best = &r;
  }
  return best->text;
}

// Disc targets scale to a fixed frame; the display aspect tells players the
// picture's real shape. The clip has square pixels.
std::string TargetAspectFor(const avs::ClipInfo& clip) {
  if (clip.width > 0 && clip.height > 0 &&
      static_cast<double>(clip.width) / clip.height >= (4.0 / 3.0 + 16.0 / 9.0) / 2.0) {
    return "16:9";
  }
  return "4:3";
}

std::string Kbps(int kbps) {
  return std::to_string(kbps) + "k";
}

// The source's colour description, written into the output's headers; after
// tone mapping, BT.709's.
void AppendColourOptions(const avs::ClipInfo& clip, bool tone_mapped, Args& args) {
  if (tone_mapped) {
    Append(args, {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                  "-color_range", "tv"});
    return;
  }
  const std::pair<const char*, const std::string*> kColour[] = {
      {"-color_primaries", &clip.color_primaries},
      {"-color_trc", &clip.color_transfer},
      {"-colorspace", &clip.color_space},
      {"-color_range", &clip.color_range}};
  for (const auto& [option, value] : kColour) {
    if (!value->empty()) Append(args, {option, *value});
  }
}

}  // namespace

bool ToneMapped(const LegacyCommand& c, const avs::FfmpegPlan& plan, const std::string& encoder) {
  if (!c.depth || !IsHdrTransfer(plan.clip.color_transfer)) return false;
  const QualityEncoder* quality = FindQualityEncoder(encoder);
  return !(quality && quality->ten_bit && c.depth == 10);
}

void AppendVideoOptions(const LegacyCommand& c, const avs::FfmpegPlan& plan,
                        const std::string& container, Args& args) {
  const bool target = !c.target_preset.empty();
  std::string encoder = c.video_codec.empty() ? (target ? "" : DefaultVideoEncoder(container))
                                              : VideoEncoderFor(c.video_codec);
  if (!encoder.empty()) Append(args, {"-c:v", encoder});
  if (encoder == "libx264" && (container == "3gp" || container == "3g2")) {
    Append(args, {"-profile:v", "baseline"});  // the H.264 profile 3GPP devices decode
  } else if (encoder == "libx264" && container == "psp") {
    Append(args, {"-profile:v", "main"});
  }
  const QualityEncoder* quality = FindQualityEncoder(encoder);
  const bool ten_bit = quality && quality->ten_bit && c.depth == 10;
  if (ten_bit) {
    Append(args, {"-pix_fmt", "yuv420p10le"});
  } else if (target || WantsYuv420(encoder)) {
    Append(args, {"-pix_fmt", "yuv420p"});
  }
  if (c.quality && quality) {
    const int factor = std::min(*c.quality, quality->max_quality);
    Append(args, {"-crf", std::to_string(factor)});
    // VP9 takes the rate factor as a limit unless the bit rate is open.
    if (encoder == "libvpx-vp9") Append(args, {"-b:v", "0"});
  } else if (c.video_bitrate_kbps) {
    Append(args, {"-b:v", Kbps(*c.video_bitrate_kbps)});
  }
  if (!c.speed.empty() && quality) {
    const int index = SpeedIndex(c.speed);
    if (quality->speed_option.empty()) {
      Append(args, {"-preset", c.speed});
    } else {
      if (encoder == "libvpx-vp9") Append(args, {"-deadline", "good", "-row-mt", "1"});
      Append(args, {std::string(quality->speed_option), std::to_string(quality->speeds[index])});
    }
  }
  if (encoder == "libx265") {
    Append(args, {"-x265-params", "log-level=error"});
    // Apple's players take HEVC in MP4 only with the parameter sets in the
    // sample entry ("hvc1"), FFmpeg's default being "hev1".
    if (container == "mp4" || container == "mov") Append(args, {"-tag:v", "hvc1"});
  }
  if (c.depth) AppendColourOptions(plan.clip, ToneMapped(c, plan, encoder), args);
  if (!c.frame_rate.empty()) {
    Append(args, {"-r", c.frame_rate});
  } else if (!target && (encoder == "mpeg1video" || encoder == "mpeg2video")) {
    const std::string rate = MpegRateFor(plan.clip);
    if (!rate.empty()) Append(args, {"-r", rate});
  }
  if (!c.aspect.empty()) {
    Append(args, {"-aspect", c.aspect});
  } else if (target) {
    Append(args, {"-aspect", TargetAspectFor(plan.clip)});
  }
}

void AppendAudioOptions(const LegacyCommand& c, const avs::FfmpegPlan& plan,
                        const std::string& container, Args& args) {
  const bool wav = container == "wav";
  std::string encoder = c.audio_codec.empty()
                            ? (c.target_preset.empty() ? DefaultAudioEncoder(container) : "")
                            : AudioEncoderFor(c.audio_codec, wav);
  if (!encoder.empty()) Append(args, {"-c:a", encoder});
  if (c.audio_bitrate_kbps) Append(args, {"-b:a", Kbps(*c.audio_bitrate_kbps)});
  if (encoder == "libopus") {
    Append(args, {"-ar", "48000"});  // Opus is decoded at 48 kHz whatever it was given
  } else if (c.sample_rate) {
    Append(args, {"-ar", std::to_string(*c.sample_rate)});
  } else if (c.target_preset.empty()) {
    const std::vector<int> rates = AllowedSampleRates(encoder, container);
    const int source = plan.clip.sample_rate > 0 ? plan.clip.sample_rate : 44100;
    if (!rates.empty() && Nearest(rates, source) != plan.clip.sample_rate) {
      Append(args, {"-ar", std::to_string(Nearest(rates, source))});
    }
  }
  if (c.channels) {
    Append(args, {"-ac", std::to_string(*c.channels)});
  } else if (c.target_preset.empty()) {
    const int max = MaxChannels(encoder);
    if (max > 0 && (plan.clip.channels > max || plan.clip.channels <= 0)) {
      Append(args, {"-ac", std::to_string(max)});
    }
  }
}

}  // namespace qs::encoder
