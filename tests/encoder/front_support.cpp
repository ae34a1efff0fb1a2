/*
 * Builds what the front's tests share: the front's path under the program directory, a one-source
 * script with a fixed header line, and a parse of one ffprobe run. Probe splits ffprobe's compact
 * output by line, then each line by '|' into key=value fields, the word without '=' naming the
 * section; the last format line wins, while only the first video and first audio stream are kept.
 */
#include "front_support.h"

#include "shared/program_version.h"
#include "support/run_program.h"

namespace qs::test {

std::string FrontPath() {
  return std::string(QS_PROGRAM_DIR) + "data/ffmpeg";
}

std::string PlainScript(const std::string& source, const std::string& fps) {
  return "# " QS_PROGRAM_TITLE " (07/12/2006)\nDirectShowSource(\"" + source + "\", fps=" + fps +
         ").ConvertToYUY2\n";
}

Probed Probe(const std::string& path) {
  const ProgramResult r = RunProgram(
      {"ffprobe", "-v", "error", "-show_entries",
       "stream=codec_type,codec_name,width,height,r_frame_rate,display_aspect_ratio,sample_rate,"
       "channels,bit_rate,pix_fmt,codec_tag_string,color_transfer,color_primaries,start_time:"
       "format=format_name,duration",
       "-of", "compact=nk=0", path});
  Probed probed;
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    // "stream|codec_name=h264|codec_type=video|..." or "format|format_name=mp4|..."
    std::map<std::string, std::string> fields;
    std::string section;
    std::size_t field_at = at;
    while (field_at < end) {
      std::size_t bar = r.out.find('|', field_at);
      // A bar found after this line's newline belongs to the next line, so the last field stops at
      // the newline.
      if (bar == std::string::npos || bar > end) bar = end;
      const std::string field = r.out.substr(field_at, bar - field_at);
      const auto eq = field.find('=');
      if (eq == std::string::npos) {
        section = field;
      } else {
        fields[field.substr(0, eq)] = field.substr(eq + 1);
      }
      field_at = bar + 1;
    }
    if (section == "format") {
      probed.format = fields;
    } else if (fields["codec_type"] == "video" && probed.video.empty()) {
      probed.video = fields;
    } else if (fields["codec_type"] == "audio" && probed.audio.empty()) {
      probed.audio = fields;
    }
    at = end + 1;
  }
  return probed;
}

}  // namespace qs::test
