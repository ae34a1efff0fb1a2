#include "front_support.h"

#include "support/run_program.h"

namespace qs::test {

std::string FrontPath() { return std::string(QS_PROGRAM_DIR) + "data/ffmpeg"; }

std::string PlainScript(const std::string& source, const std::string& fps) {
  return "# Qova Strandel 2.32 (07/12/2006)\nDirectShowSource(\"" + source + "\", fps=" + fps +
         ").ConvertToYUY2\n";
}

std::map<std::string, std::string> Probe(const std::string& path, const std::string& which) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error"};
  if (which == "format") {
    argv.insert(argv.end(), {"-show_entries", "format=format_name,bit_rate,duration"});
  } else {
    argv.insert(argv.end(), {"-select_streams", which, "-show_entries",
                             "stream=codec_name,width,height,r_frame_rate,display_aspect_ratio,"
                             "sample_rate,channels,bit_rate,pix_fmt"});
  }
  argv.insert(argv.end(), {"-of", "default=nw=1", path});
  const ProgramResult r = RunProgram(argv);
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(at, end - at);
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return fields;
}

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  for (char c : text + " ") {
    if (c == ' ') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

}  // namespace qs::test
