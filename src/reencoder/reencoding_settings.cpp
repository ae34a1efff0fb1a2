/*
 * Turns a settings record into readable "Name = value" lines. The nine shared fields come first.
 * After them come either the Windows Media fields or the AVI fields, chosen by IsAsfOutput.
 * Compressor positions are followed by their names when the caller's name lists cover them.
 */
#include "reencoder/reencoding_settings.h"

#include "shared/number_format.h"

namespace qs::reencoder {

// Either switch alone selects ASF, so rm_AVI with Reencoding_WMVOutput set still counts as ASF
// output.
bool IsAsfOutput(const ReencodingSettings& settings) {
  return settings.Reencoding_Method == rm_ASF || settings.Reencoding_WMVOutput;
}

namespace {

std::string Bool(bool value) {
  return value ? "true" : "false";
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Adds the compressor's name when the index falls inside `names`, and "(not installed)" for any
// negative index. An index past the end of the list gets no suffix, and with no names given that
// is every non-negative index. E.g. index 2 with names {"a","b","c"} gives "VideoCompressor = 2
// (c)".
std::string CompressorLine(const char* label, int index, const std::vector<std::string>& names) {
  std::string line = std::string(label) + " = " + std::to_string(index);
  if (index >= 0 && static_cast<std::size_t>(index) < names.size()) {
    line += " (" + names[static_cast<std::size_t>(index)] + ")";
  } else if (index < 0) {
    line += " (not installed)";
  }
  return line;
}

}  // namespace

std::vector<std::string> DescribeSettings(const ReencodingSettings& s,
                                          const std::vector<std::string>& video_names,
                                          const std::vector<std::string>& audio_names) {
  // These nine lines are the same for every output kind and always come in this order.
  std::vector<std::string> lines = {
      "Reencoding_StartTime = " + std::to_string(s.Reencoding_StartTime),
      "Reencoding_StopTime = " + std::to_string(s.Reencoding_StopTime),
      "Reencoding_IncludeAudioStream = " + Bool(s.Reencoding_IncludeAudioStream),
      "Reencoding_IncludeVideoStream = " + Bool(s.Reencoding_IncludeVideoStream),
      "Reencoding_UseAudioCompressor = " + Bool(s.Reencoding_UseAudioCompressor),
      "Reencoding_UseVideoCompressor = " + Bool(s.Reencoding_UseVideoCompressor),
      "Reencoding_UseFrameGrabber = " + Bool(s.Reencoding_UseFrameGrabber),
      "Reencoding_SourceVideoClip = " + Quoted(s.Reencoding_SourceVideoClip),
      "Reencoding_NewVideoClip = " + Quoted(s.Reencoding_NewVideoClip),
  };
  bool asf = IsAsfOutput(s);
  // Any method value other than rm_ASF prints as rm_AVI.
  lines.push_back(std::string("Reencoding_Method = ") +
                  (s.Reencoding_Method == rm_ASF ? "rm_ASF" : "rm_AVI"));
  lines.push_back("Reencoding_WMVOutput = " + Bool(s.Reencoding_WMVOutput));
  // A profile file stands in for the individual ASF values, so only its path is printed. Otherwise
  // an empty path line is printed, then the seven custom values.
  if (asf) {
    if (!s.ASFProfileFromCustomFile.empty()) {
      lines.push_back("ASFProfileFromCustomFile = " + Quoted(s.ASFProfileFromCustomFile));
    } else {
      lines.push_back("ASFProfileFromCustomFile = \"\"");
      lines.push_back("ASFProfile = " + std::to_string(s.ASFProfile));
      lines.push_back("ASFAudioBitRate = " + std::to_string(s.ASFAudioBitRate));
      lines.push_back("ASFAudioChannels = " + std::to_string(s.ASFAudioChannels));
      lines.push_back("ASFVideoBitRate = " + std::to_string(s.ASFVideoBitRate));
      lines.push_back("ASFVideoQuality = " + std::to_string(s.ASFVideoQuality));
      lines.push_back("ASFVideoHeight = " + std::to_string(s.ASFVideoHeight));
      lines.push_back("ASFVideoWidth = " + std::to_string(s.ASFVideoWidth));
    }
  } else {
    // The AVI fields are printed only when the output is not ASF.
    lines.push_back(CompressorLine("VideoCompressor", s.VideoCompressor, video_names));
    lines.push_back(CompressorLine("AudioCompressor", s.AudioCompressor, audio_names));
    lines.push_back("FrameRate = " + FormatShortest(s.FrameRate));
    // The audio format shows its name and then its numeric value in parentheses.
    lines.push_back("AudioFormat = " + AudioFormatName(s.AudioFormat) + " (" +
                    std::to_string(static_cast<int>(s.AudioFormat)) + ")");
  }
  return lines;
}

}  // namespace qs::reencoder
