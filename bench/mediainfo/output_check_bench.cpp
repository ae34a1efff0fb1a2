// The cost of checking a finished output (one probe per job) for each
// container the presets write, and which of them store no length, so that
// only their streams are checked.
//
//   qs_output_check_bench [RUNS]      (RUNS defaults to 20)
//
// 10-second clips are made with the system ffmpeg in a temporary folder,
// removed at the end.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mediainfo/output_check.h"
#include "run_quietly.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One row of the table: name is what gets printed, encode holds the output options put after the
// two inputs, file is the clip's name in the work folder, and video says whether the check should
// expect a picture stream.
struct Format {
  const char* name;
  std::vector<std::string> encode;  // output options
  const char* file;
  bool video;
};

}  // namespace

int main(int argc, char** argv) {
  // A count of 0, a negative one or text that is not a number is raised to 1, so the later
  // division by runs never divides by zero.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so folder afterwards names
  // the folder it made.
  std::string folder = (fs::temp_directory_path() / "qs-output-check-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  // The audio-only rows add -vn and set video to false, so their check does not ask for a picture
  // stream.
  const std::vector<Format> formats = {
      {"MP4 (H.264 + AAC)", {"-c:v", "libx264", "-c:a", "aac"}, "a.mp4", true},
      {"QuickTime", {"-c:v", "libx264", "-c:a", "aac"}, "a.mov", true},
      {"3GP", {"-c:v", "libx264", "-c:a", "aac", "-ac", "1", "-ar", "8000"}, "a.3gp", true},
      {"AVI (MPEG-4 + MP3)", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "a.avi", true},
      {"Windows Media", {"-c:v", "wmv2", "-c:a", "wmav2"}, "a.wmv", true},
      {"MPEG 1", {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}, "a.mpg", true},
      {"DVD", {"-target", "pal-dvd"}, "a.vob", true},
      {"VCD", {"-target", "pal-vcd", "-f", "vcd"}, "a.dat", true},
      {"Real Media", {"-c:v", "rv20", "-s", "320x240", "-c:a", "ac3"}, "a.rm", true},
      {"Flash FLV", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}, "a.flv", true},
      {"Flash SWF", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}, "a.swf", true},
      {"MP3", {"-vn", "-c:a", "libmp3lame"}, "a.mp3", false},
      {"AAC (ADTS)", {"-vn", "-c:a", "aac", "-f", "adts"}, "a.aac", false},
      {"AC3", {"-vn", "-c:a", "ac3"}, "a.ac3", false},
      {"MP2", {"-vn", "-c:a", "mp2"}, "a.mp2", false},
      {"Ogg Vorbis", {"-vn", "-c:a", "libvorbis"}, "a.ogg", false},
      {"WAV", {"-vn", "-c:a", "pcm_s16le"}, "a.wav", false},
      {"FLAC", {"-vn", "-c:a", "flac"}, "a.flac", false},
      {"AMR-NB", {"-vn", "-c:a", "libopencore_amrnb", "-ar", "8000", "-ac", "1"}, "a.amr", false},
      {"SMAF", {"-vn", "-c:a", "adpcm_yamaha", "-ar", "8000", "-ac", "1"}, "a.mmf", false},
  };
  std::printf("%-22s %12s  %s\n", "format", "ms per check", "length checked");
  for (const Format& f : formats) {
    const std::string path = folder + "/" + f.file;
    // Two generated inputs, a 320x240 test picture at 25 fps and a sine tone, both 10 seconds
    // long, the length the check below expects; -y lets a clip overwrite an earlier one.
    std::vector<std::string> args = {"ffmpeg",       "-nostdin",
                                     "-hide_banner", "-loglevel",
                                     "error",        "-y",
                                     "-f",           "lavfi",
                                     "-i",           "testsrc=size=320x240:rate=25:duration=10",
                                     "-f",           "lavfi",
                                     "-i",           "sine=duration=10"};
    args.insert(args.end(), f.encode.begin(), f.encode.end());
    args.push_back(path);
    // A nonzero exit, or -1 when ffmpeg cannot start, prints a "not made" row and skips timing for
    // that container.
    if (qs::bench::RunQuietly(args) != 0) {
      std::printf("%-22s %12s\n", f.name, "not made");
      continue;
    }
    // The expectation fits the clip: picture only where the row has one, and a length of 10.0
    // seconds.
    const qs::OutputExpectation right{f.video, true, 10.0};
    const auto began = Clock::now();
    std::string verdict;
    // Only the last verdict is kept; an empty string means the file passed.
    for (int i = 0; i < runs; ++i) verdict = qs::CheckOutputFile(path, right);
    // The total is split over the runs: 20 runs taking 50 ms in all give 2.50 ms per check.
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - began).count() / runs;
    // A length far off passes only where no length is read.
    const bool length_checked = !qs::CheckOutputFile(path, {f.video, true, 1000.0}).empty();
    // The FAILS text is added only when the check with the right length returned a reason; the
    // temporary string lives until printf returns.
    std::printf("%-22s %12.2f  %s%s\n", f.name, ms, length_checked ? "yes" : "no (streams only)",
                verdict.empty() ? "" : ("  FAILS: " + verdict).c_str());
  }
  // Removes the clips with their folder; an early return at mkdtemp has made nothing to remove.
  fs::remove_all(folder);
  return 0;
}
