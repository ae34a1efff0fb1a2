#include "engine/command_line.h"

#include <string_view>

#include "shared/text.h"

namespace qs {
namespace {

// F: no leading blank.
std::string FormatPiece(const OutputFormat& format, const CodecRow* video, const CodecRow* audio) {
  std::string_view container = format.container;
  if (format.container_by == ChosenBy::kVideoCodec && video) container = video->container;
  if (format.container_by == ChosenBy::kAudioCodec && audio) container = audio->container;
  return container.empty() ? std::string() : "-f " + std::string(container);
}

// V and A: start with a blank when not empty.
std::string CodecPiece(std::string_view option, const CodecRow* row) {
  if (!row || row->codec.empty()) return "";
  return " " + std::string(option) + " " + std::string(row->codec);
}

// T: DVD only.
std::string TargetPiece(const CodecRow* video, const cl_FFMpeg_Profile& p) {
  if (!video || video->target.empty()) return "";
  return std::string(" -target ") + (p.special == "PAL" ? "pal-" : "ntsc-") +
         std::string(video->target);
}

// Builds the text and the argument list side by side, so they cannot drift.
class Builder {
 public:
  // Appends `piece` to the text; its blank-separated words become items.
  void Piece(std::string_view piece) {
    text += piece;
    std::size_t start = 0;
    while (start < piece.size()) {
      const std::size_t blank = piece.find(' ', start);
      const std::size_t end = blank == std::string_view::npos ? piece.size() : blank;
      if (end > start) argv.emplace_back(piece.substr(start, end - start));
      start = end + 1;
    }
  }
  // Appends " <option> <value>" with the value as one item, whatever it holds.
  void Option(std::string_view option, const std::string& value) {
    text += ' ';
    text += option;
    text += ' ';
    text += value;
    argv.emplace_back(option);
    argv.push_back(value);
  }
  // Appends "\"<path>\"" to the text and the path, unquoted, as one item.
  void Quoted(const std::string& path) {
    text += '"';
    text += path;
    text += '"';
    argv.push_back(path);
  }

  std::vector<std::string> argv;
  std::string text;
};

}  // namespace

cl_FFMpeg_Profile EncoderProfile(const cl_Conv_Preset& preset) {
  const cl_FFMpeg_Profile* record = RecordForFormat(preset);
  cl_FFMpeg_Profile profile = record ? *record : cl_FFMpeg_Profile{};
  const OutputFormat* format = FindOutputFormat(preset.format);
  const CodecRow* audio = format ? format->audio.Match(profile.audio_codec) : nullptr;
  if (audio && audio->mono_8000) {
    profile.audio_samplerate = 8000;
    profile.audio_channels = 1;
  }
  return profile;
}

EncoderCommandLine BuildEncoderCommandLine(const cl_Conv_Preset& preset,
                                           const std::string& target_file,
                                           const std::string& encoder_path,
                                           const std::string& script_path) {
  const cl_FFMpeg_Profile p = EncoderProfile(preset);
  const OutputFormat* format = FindOutputFormat(preset.format);
  const CodecRow* video = format ? format->video.Match(p.video_codec) : nullptr;
  const CodecRow* audio = format ? format->audio.Match(p.audio_codec) : nullptr;
  Builder b;
  b.argv.push_back(encoder_path);
  b.text = encoder_path + " ";
  b.Piece("-i ");
  b.Quoted(script_path);
  b.Piece(" ");
  if (format) b.Piece(FormatPiece(*format, video, audio));
  b.Piece(CodecPiece("-vcodec", video));
  b.Piece(CodecPiece("-acodec", audio));
  // The constant-quality mode of the added formats asks for a quality, not
  // a bit rate; the first twelve formats' records never name it.
  const bool constant_quality = p.rate_control == kConstantQuality;
  if (p.video_bitrate > 0 && !constant_quality) b.Option("-b", std::to_string(p.video_bitrate));
  if (!p.framerate.empty() && p.framerate != "Original") b.Option("-r", FirstWord(p.framerate));
  if (!p.aspect.empty() && p.aspect != "Original") b.Option("-aspect", p.aspect);
  if (p.audio_bitrate > 0) b.Option("-ab", std::to_string(p.audio_bitrate));
  if (p.audio_samplerate > 0) b.Option("-ar", std::to_string(p.audio_samplerate));
  if (p.audio_channels > 0) b.Option("-ac", std::to_string(p.audio_channels));
  if (constant_quality) b.Option("-crf", std::to_string(p.quality));
  if (!p.speed.empty()) b.Option("-preset", p.speed);
  // A codec that writes 8 bits only is written so, whatever the record says.
  if (p.bit_depth > 0 && video && !video->codec.empty())
    b.Option("-depth", std::to_string(video->ten_bit ? p.bit_depth : 8));
  b.Piece(TargetPiece(video, p));
  b.Piece(" ");
  b.Quoted(target_file);
  return {std::move(b.argv), std::move(b.text)};
}

}  // namespace qs
