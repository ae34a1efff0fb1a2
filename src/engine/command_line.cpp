#include "engine/command_line.h"

#include <string_view>

#include "shared/text.h"

namespace qs {
namespace {

struct CodecPiece {
  std::string_view codec;  // compared exactly
  std::string_view piece;
};

std::string_view Lookup(std::initializer_list<CodecPiece> table, std::string_view codec,
                        std::string_view otherwise) {
  for (const auto& row : table) {
    if (row.codec == codec) return row.piece;
  }
  return otherwise;
}

// Audio extraction: the container and the codec follow the audio codec text.
struct AudioRow {
  std::string_view codec, format, acodec;
};
constexpr AudioRow kAudioRows[] = {
    {"MP3", "-f mp3", " -acodec mp3"},
    {"MP2", "-f mp2", " -acodec mp2"},
    {"OGG Vorbis", "-f ogg", " -acodec vorbis"},
    {"MPEG 4 AAC", "-f mp4", " -acodec aac"},
    {"AC3", "-f ac3", " -acodec ac3"},
    {"FLAC", "-f flac", " -acodec flac"},
    {"MMF", "-f mmf", " -acodec mmf"},
    {"WAV (PCM 8 bit)", "-f wav", " -acodec pcm_s8"},
    {"WAV (PCM 16 bit)", "-f wav", " -acodec pcm_s16le"},
    {"WAV (PCM 24 bit)", "-f wav", " -acodec pcm_s24le"},
    {"WAV (PCM 32 bit)", "-f wav", " -acodec pcm_s32le"},
};

const AudioRow* FindAudioRow(std::string_view codec) {
  for (const auto& row : kAudioRows) {
    if (row.codec == codec) return &row;
  }
  return nullptr;
}

// F: no leading blank.
std::string_view FormatPiece(int code, const cl_FFMpeg_Profile& p) {
  switch (code) {
    case 2: return p.video_codec == "MPEG 1" ? "-f mpeg" : "-f vob";
    case 4: return "-f mp4";
    case 5: return "-f rm";
    case 6: return "-f mov";
    case 7: return p.video_codec == "3GP" ? "-f 3gp" : "-f 3g2";
    case 8: return "-f psp";
    case 9: return "-f mp4";
    case 10: return p.video_codec == "Flash VIDEO (FLV)" ? "-f flv" : "-f swf";
    case 11: {
      const AudioRow* row = FindAudioRow(p.audio_codec);
      return row ? row->format : "";
    }
    default: return "";  // 3: the -target option says it all
  }
}

// V: starts with a blank when not empty.
std::string_view VideoPiece(int code, const cl_FFMpeg_Profile& p) {
  constexpr std::string_view kH264 = " -vcodec h264", kMpeg4 = " -vcodec mpeg4";
  switch (code) {
    case 4: return p.video_codec == "MPEG 4 H264" ? kH264 : kMpeg4;
    case 5: return " -vcodec rv20";
    case 6:
    case 7: return kH264;
    case 8: return p.video_codec == "PSP Video H264" ? kH264 : kMpeg4;
    case 9: return p.video_codec == "iPod Video H264" ? kH264 : kMpeg4;
    case 10: return p.video_codec == "Flash VIDEO (FLV)" ? " -vcodec flv" : "";
    default: return "";  // 2, 3, 11
  }
}

// A: starts with a blank when not empty.
std::string_view AudioPiece(int code, const cl_FFMpeg_Profile& p) {
  constexpr std::string_view kAac = " -acodec aac";
  switch (code) {
    case 4:
      return Lookup({{"MP3", " -acodec mp3"}, {"OGG Vorbis", " -acodec vorbis"},
                     {"AC3", " -acodec ac3"}},
                    p.audio_codec, kAac);
    case 6:
    case 8:
    case 9: return kAac;
    case 7: return p.audio_codec == "AMR" ? " -acodec amr_nb" : kAac;
    case 11: {
      const AudioRow* row = FindAudioRow(p.audio_codec);
      return row ? row->acodec : "";
    }
    default: return "";  // 2, 3, 5, 10
  }
}

// T: DVD only.
std::string TargetPiece(int code, const cl_FFMpeg_Profile& p) {
  if (code != 3) return "";
  const std::string_view kind =
      Lookup({{"DVD", "dvd"}, {"VCD", "vcd"}, {"SVCD", "svcd"}}, p.video_codec, "");
  if (kind.empty()) return "";
  return std::string(" -target ") + (p.special == "PAL" ? "pal-" : "ntsc-") + std::string(kind);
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
  if (preset.format == 7 &&
      (profile.audio_codec == "AMR NB" || profile.audio_codec == "AMR WB")) {
    profile.audio_samplerate = 8000;
    profile.audio_channels = 1;
  }
  return profile;
}

EncoderCommandLine BuildEncoderCommandLine(const cl_Conv_Preset& preset,
                                           const std::string& target_file,
                                           const std::string& encoder_path,
                                           const std::string& script_path) {
  const int code = preset.format;
  const cl_FFMpeg_Profile p = EncoderProfile(preset);
  Builder b;
  b.argv.push_back(encoder_path);
  b.text = encoder_path + " ";
  b.Piece("-i ");
  b.Quoted(script_path);
  b.Piece(" ");
  b.Piece(FormatPiece(code, p));
  b.Piece(VideoPiece(code, p));
  b.Piece(AudioPiece(code, p));
  if (p.video_bitrate > 0) b.Option("-b", std::to_string(p.video_bitrate));
  if (!p.framerate.empty() && p.framerate != "Original") b.Option("-r", FirstWord(p.framerate));
  if (!p.aspect.empty() && p.aspect != "Original") b.Option("-aspect", p.aspect);
  if (p.audio_bitrate > 0) b.Option("-ab", std::to_string(p.audio_bitrate));
  if (p.audio_samplerate > 0) b.Option("-ar", std::to_string(p.audio_samplerate));
  if (p.audio_channels > 0) b.Option("-ac", std::to_string(p.audio_channels));
  b.Piece(TargetPiece(code, p));
  b.Piece(" ");
  b.Quoted(target_file);
  return {std::move(b.argv), std::move(b.text)};
}

}  // namespace qs
