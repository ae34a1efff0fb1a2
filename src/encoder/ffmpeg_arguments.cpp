#include "encoder/ffmpeg_arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "encoder/ffmpeg_stream_options.h"
#include "shared/text.h"

namespace qs::encoder {
namespace {

std::string ExtensionOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return AsciiLower(path.substr(dot + 1));
}

// The container FFmpeg will write: -f, or what it guesses from the name.
std::string ContainerOf(const LegacyCommand& c) {
  if (!c.format.empty()) return c.format;
  const std::string ext = ExtensionOf(c.target_path);
  if (ext == "mpg" || ext == "mpeg") return "mpeg";
  if (ext == "m4a" || ext == "m4v") return "mp4";
  if (ext == "oga") return "ogg";
  if (ext == "awb") return "amr";
  return ext;
}

bool IsAudioOnlyOutput(const LegacyCommand& c, const std::string& container) {
  if (!c.target_preset.empty() || !c.video_codec.empty()) return false;
  // MP4 and Ogg without a video codec come from audio extraction.
  static const std::set<std::string> kAudio = {"mp3", "mp2", "ac3", "flac", "mmf", "wav",
                                               "amr", "ogg", "mp4", "adts", "aac"};
  return kAudio.count(container) > 0;
}

Args FfmpegPrefix(const RunSetup& setup, bool stats) {
  return {setup.ffmpeg_path,
          "-nostdin",
          "-hide_banner",
          "-y",
          "-loglevel",
          "error",
          stats ? "-stats" : "-nostats"};
}

// What the steps of BuildFfmpegRun share about the output.
struct OutputShape {
  std::string container;
  bool audio_only = false;
  bool has_audio = false;
  std::string written;  // the file the run writes
  // The graph's outputs the encoder maps, after the encoder's own steps.
  std::string video_pad;
  std::string audio_pad;
  // Output options that carry the sources' tags and chapters, and the
  // sound's language.
  Args metadata_options;
  Args language_options;
};

// The script must give the streams the output is made of.
bool CheckStreams(const LegacyCommand& c, const avs::FfmpegPlan& plan, const OutputShape& shape,
                  std::string& error) {
  if (shape.audio_only && !shape.has_audio) {
    error = "The script's clip has no audio to write to \"" + c.target_path + "\"";
    return false;
  }
  if (!shape.audio_only && plan.video_pad.empty()) {
    error = "The source has no video, only sound: convert it with an audio preset (\"" +
            c.target_path + "\" needs video)";
    return false;
  }
  return true;
}

// The filter graph: the script's, and the steps the encoder needs after it.
void AddEncoderSteps(const LegacyCommand& c, const avs::FfmpegPlan& plan, OutputShape& shape,
                     FfmpegRun& run) {
  // A graph output left unconnected is an error to FFmpeg: drop the video of
  // an audio-only output into a sink.
  run.filter_graph = plan.filter_graph;
  if (shape.audio_only && !plan.video_pad.empty()) {
    run.filter_graph += ";" + plan.video_pad + "nullsink";
  }
  // HDR brought to SDR for an 8-bit output; surround sound in a channel
  // order Opus takes.
  shape.video_pad = plan.video_pad;
  shape.audio_pad = plan.audio_pad;
  if (!shape.audio_only && ToneMapped(c, plan, VideoEncoderFor(c.video_codec))) {
    run.filter_graph += ";" + shape.video_pad + kToneMapChain + "[vsdr]";
    shape.video_pad = "[vsdr]";
  }
  if (shape.has_audio && c.audio_codec == "opus" && plan.clip.channels > 2) {
    run.filter_graph += ";" + shape.audio_pad +
                        "aformat=channel_layouts=mono|stereo|3.0|quad|5.0|5.1|6.1|7.1[aopus]";
    shape.audio_pad = "[aopus]";
  }
  if (!shape.audio_only && VideoEncoderFor(c.video_codec) == "libsvtav1") {
    run.encode_environment.push_back("SVT_LOG=1");  // errors only
  }
}

// The encoding run up to its outputs: the script's inputs, the metadata file
// and the graph.
void AppendInputs(const avs::FfmpegPlan& plan, const RunSetup& setup, OutputShape& shape,
                  FfmpegRun& run) {
  Args& args = run.encode_args;
  args = FfmpegPrefix(setup, true);
  args.insert(args.end(), plan.input_args.begin(), plan.input_args.end());
  // The sources' tags and chapters come from a metadata file of their own,
  // the input after the script's; without any, nothing is carried.
  if (plan.metadata.from_sources && !setup.metadata_file.empty()) {
    run.metadata_text = MetadataFileText(plan.metadata);
    const std::string input = std::to_string(
        std::count(plan.input_args.begin(), plan.input_args.end(), std::string("-i")));
    Append(args, {"-f", "ffmetadata", "-i", FileUrl(setup.metadata_file)});
    shape.metadata_options = {"-map_metadata", input, "-map_chapters", input};
    if (shape.has_audio && !plan.metadata.audio_language.empty()) {
      shape.language_options = {"-metadata:s:a:0", "language=" + plan.metadata.audio_language};
    }
  }
  Append(args, {"-filter_complex_script", setup.graph_file});
}

// The one output of a run FFmpeg encodes whole.
void AppendOutput(const LegacyCommand& c, const avs::FfmpegPlan& plan, const OutputShape& shape,
                  Args& args) {
  if (!shape.audio_only) Append(args, {"-map", shape.video_pad});
  if (shape.has_audio) Append(args, {"-map", shape.audio_pad});
  if (!c.target_preset.empty()) Append(args, {"-target", c.target_preset});
  if (!c.format.empty()) Append(args, {"-f", c.format});
  if (!shape.audio_only) AppendVideoOptions(c, plan, shape.container, args);
  if (shape.has_audio) AppendAudioOptions(c, plan, shape.container, args);
  args.insert(args.end(), shape.metadata_options.begin(), shape.metadata_options.end());
  args.insert(args.end(), shape.language_options.begin(), shape.language_options.end());
  args.push_back(FileUrl(shape.written));
}

// The AMR mode nearest to what was asked, with a note for each value the
// codec does not allow.
void ChooseAmrSettings(const LegacyCommand& c, AmrKind amr_kind, FfmpegRun& run) {
  bool exact = true;
  run.amr = ChooseAmrMode(amr_kind, c.audio_bitrate_kbps, &exact);
  const char* name = amr_kind == AmrKind::kWideband ? "AMR-WB" : "AMR-NB";
  if (!exact) {
    run.notes.push_back(std::string(name) + " has no " + std::to_string(*c.audio_bitrate_kbps) +
                        " kbit/s mode; using " + FormatAmrRate(run.amr.bitrate_bps) + " kbit/s");
  }
  if ((c.sample_rate && *c.sample_rate != run.amr.sample_rate) ||
      (c.channels && *c.channels != 1)) {
    run.notes.push_back(std::string(name) + " is always " + std::to_string(run.amr.sample_rate) +
                        " Hz mono; writing it so");
  }
}

// AMR: FFmpeg delivers mono PCM at the codec's one rate; the front encodes
// it, and a mux run joins it to the video (or puts it in the container)
// unless the target is a bare AMR file.
void AppendAmrOutputs(const LegacyCommand& c, const avs::FfmpegPlan& plan, const RunSetup& setup,
                      const OutputShape& shape, AmrKind amr_kind, FfmpegRun& run) {
  ChooseAmrSettings(c, amr_kind, run);
  run.pcm_on_stdout = true;
  Args& args = run.encode_args;
  const bool direct_amr = shape.audio_only && (shape.container == "amr");
  if (!shape.audio_only) {
    // The video goes to an intermediate file in the target's container.
    const std::string ext = ExtensionOf(c.target_path);
    const std::string video_file = setup.temp_folder + "/video" + (ext.empty() ? "" : "." + ext);
    Append(args, {"-map", shape.video_pad});
    if (!c.target_preset.empty()) Append(args, {"-target", c.target_preset});
    if (!c.format.empty()) Append(args, {"-f", c.format});
    AppendVideoOptions(c, plan, shape.container, args);
    // The mux run copies the video file's tags and chapters.
    args.insert(args.end(), shape.metadata_options.begin(), shape.metadata_options.end());
    args.push_back(FileUrl(video_file));
    run.amr_file = setup.temp_folder + "/audio.amr";
    run.mux_args = FfmpegPrefix(setup, false);
    Append(run.mux_args, {"-i", FileUrl(video_file), "-i", FileUrl(run.amr_file), "-map", "0:v",
                          "-map", "1:a", "-c", "copy"});
  } else if (direct_amr) {
    run.amr_file = shape.written;
  } else {
    run.amr_file = setup.temp_folder + "/audio.amr";
    run.mux_args = FfmpegPrefix(setup, false);
    Append(run.mux_args, {"-i", FileUrl(run.amr_file), "-map", "0:a", "-c", "copy"});
  }
  if (!run.mux_args.empty()) {
    if (!c.format.empty()) Append(run.mux_args, {"-f", c.format});
    run.mux_args.push_back(FileUrl(shape.written));
  }
  Append(args, {"-map", plan.audio_pad, "-c:a", "pcm_s16le", "-ar",
                std::to_string(run.amr.sample_rate), "-ac", "1", "-f", "s16le", "pipe:1"});
}

}  // namespace

std::string MetadataFileText(const avs::ClipMetadata& metadata) {
  // '=', ';', '#', '\\' and line ends are escaped with a backslash.
  auto escaped = [](const std::string& text) {
    std::string out;
    for (const char ch : text) {
      if (ch == '=' || ch == ';' || ch == '#' || ch == '\\' || ch == '\n') out += '\\';
      if (ch != '\r') out += ch;
    }
    return out;
  };
  // Tags of the source's own encoding, not of its content.
  auto technical = [](const std::string& key) {
    const std::string lower = AsciiLower(key);
    return lower == "major_brand" || lower == "minor_version" || lower == "compatible_brands" ||
           lower == "encoder";
  };
  std::string text = ";FFMETADATA1\n";
  for (const auto& [key, value] : metadata.tags) {
    if (!key.empty() && !technical(key)) text += escaped(key) + "=" + escaped(value) + "\n";
  }
  for (const avs::ClipChapter& chapter : metadata.chapters) {
    text +=
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(std::llround(chapter.start * 1000)) +
        "\nEND=" + std::to_string(std::llround(chapter.end * 1000)) + "\n";
    if (!chapter.title.empty()) text += "title=" + escaped(chapter.title) + "\n";
  }
  return text;
}

std::string FileUrl(const std::string& absolute_path) {
  return "file:" + absolute_path;
}

bool BuildFfmpegRun(const LegacyCommand& c, const avs::FfmpegPlan& plan, const RunSetup& setup,
                    FfmpegRun& run, std::string& error) {
  run = FfmpegRun{};
  OutputShape shape;
  shape.container = ContainerOf(c);
  shape.audio_only = IsAudioOnlyOutput(c, shape.container);
  shape.has_audio = !plan.audio_pad.empty();
  shape.written = setup.output_path.empty() ? c.target_path : setup.output_path;
  if (!CheckStreams(c, plan, shape, error)) return false;
  run.expected = {
      .video = !shape.audio_only,
      .audio = shape.has_audio,
      .seconds = FramesToSeconds(plan.clip.frame_count, plan.clip.fps_num, plan.clip.fps_den)};
  AddEncoderSteps(c, plan, shape, run);
  AppendInputs(plan, setup, shape, run);
  const AmrKind amr_kind = AmrKindOf(c.audio_codec);
  if (amr_kind != AmrKind::kNone && shape.has_audio) {
    AppendAmrOutputs(c, plan, setup, shape, amr_kind, run);
  } else {
    AppendOutput(c, plan, shape, run.encode_args);
  }
  return true;
}

}  // namespace qs::encoder
