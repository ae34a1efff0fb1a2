/*
 * Maps ReencodingSettings onto an OutputSpec and then onto FFmpeg's argument list. ResolveOutput
 * checks the common settings and hands off to one of two branches. The AVI branch takes
 * compressors from the catalog by index, with their session values. The ASF branch uses wmv2 and
 * wmav2 with a profile file's values or the custom ones. BuildFfmpegArguments joins the spec with
 * the script's FfmpegPlan, chaining the spec's filters after the plan's pads in one filter graph
 * and putting encoder arguments after each -map.
 */
#include "reencoder/output_plan.h"

#include <algorithm>

#include "shared/number_format.h"
#include "shared/text.h"

namespace qs::reencoder {
namespace {

int ClampQuality(int quality) {
  return std::clamp(quality, 0, 100);
}

void AddEncoderSettings(const CompressorCatalog& catalog, const std::string& encoder,
                        const char* stream, OutputSpec& spec, std::vector<std::string>& args) {
  // Each session value becomes a per-stream option: crf = 23 on video gives "-crf:v" "23", in the
  // order the values were first set.
  for (const auto& [option, value] : catalog.SettingValuesOfEncoder(encoder)) {
    args.push_back("-" + option + ":" + stream);
    args.push_back(value);
    spec.notes.push_back("compressor setting " + option + " = " + value);
  }
}

bool ResolveAviOutput(const ReencodingSettings& s, const CompressorCatalog& catalog,
                      OutputSpec& spec, std::string& error) {
  spec.container = "avi";
  if (spec.video) {
    if (!s.Reencoding_UseVideoCompressor) {
      // Without a compressor, video is written as uncompressed BGR24 frames.
      spec.video_args = {"-c:v", "rawvideo", "-pix_fmt", "bgr24"};
      spec.notes.push_back("video: uncompressed");
    } else {
      // The setting is an index into the video list; an index outside it stops the run with an
      // error.
      const CompressorEntry* entry = catalog.EntryAt(CompressorKind::kVideo, s.VideoCompressor);
      if (!entry) {
        error = "The video compressor is not installed (compressor index " +
                std::to_string(s.VideoCompressor) + ")";
        return false;
      }
      spec.video_args = {"-c:v", entry->encoder};
      spec.notes.push_back("video compressor: " + entry->name + " (" + entry->encoder + ")");
      AddEncoderSettings(catalog, entry->encoder, "v", spec, spec.video_args);
    }
    // A rate of zero or less keeps the script's frame rate.
    if (s.FrameRate > 0) {
      spec.video_filters.push_back("fps=fps=" + FormatShortest(s.FrameRate));
    }
  }
  auto format = AudioFormatParamsOf(s.AudioFormat);
  if (spec.audio) {
    if (!s.Reencoding_UseAudioCompressor) {
      // Uncompressed audio is unsigned 8-bit only when the chosen format has 8 bits; every other
      // case, including no known format, uses signed 16-bit.
      bool eight_bit = format && format->bits_per_sample == 8;
      spec.audio_args = {"-c:a", eight_bit ? "pcm_u8" : "pcm_s16le"};
      spec.notes.push_back("audio: uncompressed PCM");
    } else {
      const CompressorEntry* entry = catalog.EntryAt(CompressorKind::kAudio, s.AudioCompressor);
      if (!entry) {
        error = "The audio compressor is not installed (compressor index " +
                std::to_string(s.AudioCompressor) + ")";
        return false;
      }
      spec.audio_args = {"-c:a", entry->encoder};
      spec.notes.push_back("audio compressor: " + entry->name + " (" + entry->encoder + ")");
      AddEncoderSettings(catalog, entry->encoder, "a", spec, spec.audio_args);
    }
    // Example: 8 bits, 22050 Hz and one channel give
    // aformat=sample_fmts=u8:sample_rates=22050:channel_layouts=mono; any channel count other than
    // 2 is written as mono.
    if (format) {
      // The compressor receives audio of exactly this rate, sample size and
      // channel count; FFmpeg converts further only where the encoder needs it.
      spec.audio_filters.push_back(
          std::string("aformat=sample_fmts=") + (format->bits_per_sample == 8 ? "u8" : "s16") +
          ":sample_rates=" + std::to_string(format->sample_rate) +
          ":channel_layouts=" + (format->channels == 2 ? "stereo" : "mono"));
      spec.notes.push_back("audio format: " + AudioFormatName(s.AudioFormat));
    }
  }
  return true;
}

}  // namespace

// Quality is clamped to 0..100 and spread over 30 steps: 50 gives 31 - 15 = 16, 100 gives 1, 0
// gives 31.
int QualityToQscale(int quality) {
  return 31 - static_cast<int>(RoundHalfEven(ClampQuality(quality) * 30 / 100.0));
}

// The same over 20 steps: 50 gives 31 - 10 = 21, 100 gives 11.
int QualityToQmax(int quality) {
  return 31 - static_cast<int>(RoundHalfEven(ClampQuality(quality) * 20 / 100.0));
}

void ResolveAsfOutput(const ReencodingSettings& s, const WmvProfile* profile, OutputSpec& spec) {
  spec.container = "asf";
  spec.max_audio_channels = 2;  // the Windows Media Audio encoder takes at most two
  std::int64_t video_bitrate = 0, audio_bitrate = 0;
  int width = -1, height = -1, quality = -1;
  double frame_rate = 0;
  if (profile) {
    // A profile without video or audio drops that stream even when the settings include it.
    spec.video = spec.video && profile->has_video;
    spec.audio = spec.audio && profile->has_audio;
    video_bitrate = profile->video_bitrate;
    audio_bitrate = profile->audio_bitrate;
    if (profile->width > 0) width = profile->width;
    if (profile->height > 0) height = profile->height;
    frame_rate = profile->frame_rate;
    quality = profile->video_quality;
    // Profile channel counts above two are capped at two; zero keeps the default.
    if (profile->channels > 0) spec.audio_channels = std::min(profile->channels, 2);
    if (profile->sample_rate > 0) spec.audio_sample_rate = profile->sample_rate;
    spec.notes.push_back("profile \"" + profile->name + "\"");
  } else {
    video_bitrate = s.ASFVideoBitRate;
    audio_bitrate = s.ASFAudioBitRate;
    quality = s.ASFVideoQuality;
    if (s.ASFVideoWidth > 0) width = s.ASFVideoWidth;
    if (s.ASFVideoHeight > 0) height = s.ASFVideoHeight;
    // Only 1 or 2 is taken from the custom setting; anything else leaves the count to
    // BuildFfmpegArguments, which caps a wider script at two.
    if (s.ASFAudioChannels == 1 || s.ASFAudioChannels == 2)
      spec.audio_channels = s.ASFAudioChannels;
    if (s.ASFProfile >= 0) {
      spec.notes.push_back("ASFProfile " + std::to_string(s.ASFProfile) +
                           " ignored: there are no built-in profiles; the custom values apply");
    }
  }
  if (spec.video) {
    spec.video_args = {"-c:v", "wmv2"};
    // With a bit rate, quality only bounds the quantiser through -qmax:v; without one, the encoder
    // runs at constant quality, taking 75 when no quality is given.
    if (video_bitrate > 0) {
      spec.video_args.insert(spec.video_args.end(), {"-b:v", std::to_string(video_bitrate)});
      if (quality >= 0)
        spec.video_args.insert(spec.video_args.end(),
                               {"-qmax:v", std::to_string(QualityToQmax(quality))});
    } else {
      spec.video_args.insert(
          spec.video_args.end(),
          {"-q:v", std::to_string(QualityToQscale(quality >= 0 ? quality : 75))});
    }
    // The encoder needs even frame sizes; a given odd size is rounded down.
    auto even = [&](int value, const char* what) {
      // Example: 641 becomes 640 with a note; 1 and unset sizes (-1) pass unchanged.
      if (value > 1 && value % 2 != 0) {
        spec.notes.push_back(std::string(what) + " " + std::to_string(value) + " rounded down to " +
                             std::to_string(value - 1) + " (the encoder needs even sizes)");
        return value - 1;
      }
      return value;
    };
    width = even(width, "width");
    height = even(height, "height");
    // A missing side is -2, which FFmpeg's scale filter derives from the other side, keeping the
    // aspect and an even size. With neither side given, the source size is rounded down to even,
    // so 641x480 becomes 640x480.
    std::string w = width > 0 ? std::to_string(width) : (height > 0 ? "-2" : "trunc(iw/2)*2");
    std::string h = height > 0 ? std::to_string(height) : (width > 0 ? "-2" : "trunc(ih/2)*2");
    spec.video_filters.push_back("scale=" + w + ":" + h);
    spec.video_filters.push_back("setsar=1");
    if (frame_rate > 0) spec.video_filters.push_back("fps=fps=" + FormatShortest(frame_rate));
  }
  if (spec.audio) {
    spec.audio_args = {"-c:a", "wmav2"};
    if (audio_bitrate > 0)
      spec.audio_args.insert(spec.audio_args.end(), {"-b:a", std::to_string(audio_bitrate)});
  }
}

bool ResolveOutput(const ReencodingSettings& s, const CompressorCatalog& catalog, OutputSpec& spec,
                   std::string& error) {
  // The spec is reset first, so nothing from an earlier call survives.
  spec = OutputSpec{};
  spec.video = s.Reencoding_IncludeVideoStream;
  spec.audio = s.Reencoding_IncludeAudioStream;
  spec.start_ms = s.Reencoding_StartTime;
  spec.stop_ms = s.Reencoding_StopTime;
  if (!spec.video && !spec.audio) {
    error = "Neither the video nor the audio stream is included";
    return false;
  }
  if (s.Reencoding_NewVideoClip.empty()) {
    error = "No output file is given";
    return false;
  }
  // The AVI branch can fail on a missing compressor; custom ASF values cannot fail, and only
  // reading a profile file can.
  if (!IsAsfOutput(s)) return ResolveAviOutput(s, catalog, spec, error);
  if (s.ASFProfileFromCustomFile.empty()) {
    ResolveAsfOutput(s, nullptr, spec);
    return true;
  }
  WmvProfile profile;
  if (!ReadWmvProfileFile(s.ASFProfileFromCustomFile, profile, error)) return false;
  ResolveAsfOutput(s, &profile, spec);
  return true;
}

namespace {

std::string Bracketed(const std::string& pad) {
  // Pads are accepted with or without brackets: v0 and [v0] both give [v0].
  return !pad.empty() && pad.front() == '[' ? pad : "[" + pad + "]";
}

std::string Seconds(std::int64_t ms) {
  return FormatShortest(static_cast<double>(ms) / 1000.0);
}

}  // namespace

std::vector<std::string> BuildFfmpegArguments(const std::string& ffmpeg, const OutputSpec& spec,
                                              const avs::FfmpegPlan& plan,
                                              const std::string& target) {
  std::vector<std::string> args = {
      ffmpeg,      "-nostdin", "-hide_banner",  "-nostats", "-loglevel", "error",
      "-progress", "pipe:1",   "-stats_period", "0.2",      "-y"};
  args.insert(args.end(), plan.input_args.begin(), plan.input_args.end());

  // A stream is written only when the spec wants it and the plan has a pad for it.
  bool video = spec.video && !plan.video_pad.empty();
  bool audio = spec.audio && !plan.audio_pad.empty();
  std::string graph = plan.filter_graph;
  std::string video_map = plan.video_pad, audio_map = plan.audio_pad;
  auto append_chain = [&](const std::string& pad, const std::vector<std::string>& filters,
                          const char* label) -> std::string {
    // A stream without filters is mapped from the plan's pad directly; otherwise its chain, such
    // as [v0]scale=640:-2,setsar=1[qs_vout], is added to the graph and the new label is mapped.
    if (filters.empty()) return pad;
    std::string chain = Bracketed(pad);
    for (std::size_t i = 0; i < filters.size(); ++i) chain += (i ? "," : "") + filters[i];
    chain += std::string("[") + label + "]";
    graph += (graph.empty() ? "" : ";") + chain;
    return std::string("[") + label + "]";
  };
  if (video) video_map = append_chain(plan.video_pad, spec.video_filters, "qs_vout");
  if (audio) audio_map = append_chain(plan.audio_pad, spec.audio_filters, "qs_aout");
  // A stream left out must still end somewhere, or FFmpeg rejects the graph.
  if (!graph.empty() && !video && !plan.video_pad.empty())
    graph += ";" + Bracketed(plan.video_pad) + "nullsink";
  // Sinks are added only when a graph exists, since without one there is nothing left unconnected.
  if (!graph.empty() && !audio && !plan.audio_pad.empty())
    graph += ";" + Bracketed(plan.audio_pad) + "anullsink";
  if (!graph.empty()) args.insert(args.end(), {"-filter_complex", graph});

  if (video) {
    args.insert(args.end(), {"-map", video_map});
    args.insert(args.end(), spec.video_args.begin(), spec.video_args.end());
  }
  if (audio) {
    args.insert(args.end(), {"-map", audio_map});
    args.insert(args.end(), spec.audio_args.begin(), spec.audio_args.end());
    // An explicit channel count wins; otherwise the limit of two set for ASF applies only when the
    // script has more, so a 6-channel clip gets -ac 2.
    int channels = spec.audio_channels;
    if (channels == 0 && spec.max_audio_channels > 0 &&
        plan.clip.channels > spec.max_audio_channels) {
      channels = spec.max_audio_channels;
    }
    if (channels > 0) args.insert(args.end(), {"-ac", std::to_string(channels)});
    if (spec.audio_sample_rate > 0)
      args.insert(args.end(), {"-ar", std::to_string(spec.audio_sample_rate)});
  }
  // -ss and -to come after the inputs, so FFmpeg applies them to the output; -1 leaves either end
  // open.
  if (spec.start_ms >= 0) args.insert(args.end(), {"-ss", Seconds(spec.start_ms)});
  if (spec.stop_ms >= 0) args.insert(args.end(), {"-to", Seconds(spec.stop_ms)});
  args.insert(args.end(), {"-f", spec.container, target});
  return args;
}

}  // namespace qs::reencoder
