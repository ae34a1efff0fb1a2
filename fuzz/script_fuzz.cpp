// The script host's lexer, parser and evaluator: any text compiles or fails
// with one line naming the script, and leaves no temporary file behind.
// Compile only: sources are read through a stand-in probe (every file is a
// 64x48, 25 fps clip with stereo sound), and the FFmpeg that pre-passes
// would run names no program, so they fail at once. Nothing is run.
//
// The script is written into a work folder that holds empty files under the
// names the seed scripts use, so that their relative source names resolve.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "avs/script_host.h"
#include "avs/source_probe.h"

namespace {

namespace fs = std::filesystem;

std::string MakeWorkFolder() {
  char pattern[] = "/tmp/qs-fuzz-script-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  const std::string folder = pattern;
  for (const char* name :
       {"clip.avi", "a.avi", "b.avi", "party.mkv", "party.ass", "logo.png", "sub.srt"}) {
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "w");
    if (!f) std::abort();
    std::fclose(f);
  }
  fs::create_directory(folder + "/tmp");
  static const std::string removed_at_exit = folder;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(removed_at_exit, ec);
  });
  return folder;
}

bool StandInProbe(const std::string&, qs::avs::SourceInfo& info, std::string&) {
  info = qs::avs::SourceInfo();
  info.has_video = true;
  info.video_index = 0;
  info.width = 64;
  info.height = 48;
  info.video_seconds = 2.0;
  info.frame_rate = 25;
  info.has_audio = true;
  info.audio_index = 1;
  info.sample_rate = 8000;
  info.channels = 2;
  info.channel_layout = "stereo";
  info.audio_seconds = 2.0;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = MakeWorkFolder();
  qs::avs::HostOptions options;
  options.ffmpeg_path = folder + "/no-such-ffmpeg";
  options.temp_folder = folder + "/tmp";
  options.probe_source = StandInProbe;
  qs::avs::FfmpegPlan plan;
  std::string error;
  const std::string script = folder + "/ds.avs";
  std::FILE* f = std::fopen(script.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  const bool compiled = qs::avs::CompileScript(script, options, plan, error);
  if (compiled) {
    for (const auto& f : plan.temp_files) std::remove(f.c_str());
  } else if (error.rfind("ds.avs", 0) != 0 || error.find('\n') != std::string::npos) {
    std::fprintf(stderr, "not one line naming the script: %s\n", error.c_str());
    std::abort();
  }
  if (!fs::is_empty(options.temp_folder)) {
    std::fprintf(stderr, "temporary files left behind (%s)\n",
                 compiled ? "compiled" : error.c_str());
    std::abort();
  }
  return 0;
}
