// Analyses N generated media files in this process, then the same files with
// one ffprobe process per file, and prints both times and their ratio.
//
//   qs_mediainfo_bench [N] [--no-ffprobe]      (N defaults to 200)
//
// The files are copies of a few tiny clips made with the system ffmpeg in a
// temporary folder, removed at the end.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mediainfo/analyse.h"
#include "run_quietly.h"

namespace {

namespace fs = std::filesystem;
using qs::bench::RunQuietly;
using Clock = std::chrono::steady_clock;

// Encodes a 1 s, 160x120 test pattern with a sine tone using the given options into path; true
// when RunQuietly reports 0.
bool MakeClip(const std::string& path, const std::vector<std::string>& encode) {
  std::vector<std::string> args = {"ffmpeg",       "-nostdin",
                                   "-hide_banner", "-loglevel",
                                   "error",        "-y",
                                   "-f",           "lavfi",
                                   "-i",           "testsrc=size=160x120:rate=25:duration=1",
                                   "-f",           "lavfi",
                                   "-i",           "sine=duration=1"};
  // The encoding options come after both inputs, so FFmpeg applies them to the output.
  args.insert(args.end(), encode.begin(), encode.end());
  args.push_back(path);
  return RunQuietly(args) == 0;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for text that is not a number, which the check below rejects; --no-ffprobe is
  // recognised only as the second argument.
  int count = argc > 1 ? std::atoi(argv[1]) : 200;
  bool with_ffprobe = !(argc > 2 && std::string(argv[2]) == "--no-ffprobe");
  if (count < 1) {
    std::fprintf(stderr, "usage: %s [N] [--no-ffprobe]\n", argv[0]);
    return 2;
  }
  // The process id in the name keeps runs that happen at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("qs-mediainfo-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);

  struct Kind {
    const char* name;
    std::vector<std::string> encode;
  };
  // Five containers with different codecs, so the analysis meets several kinds of file.
  const std::vector<Kind> kinds = {
      {"clip.avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "pcm_s16le"}},
      {"clip.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
      {"clip.mkv", {"-c:v", "mpeg4", "-c:a", "mp3"}},
      {"clip.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}},
      {"clip.mov", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
  };
  for (const Kind& kind : kinds) {
    if (!MakeClip((dir / kind.name).string(), kind.encode)) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", kind.name);
      fs::remove_all(dir);
      return 1;
    }
  }
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    // Files cycle through the kinds by index, e.g. i = 7 gives 7 % 5 = 2, a copy of clip.mkv named
    // 7_clip.mkv.
    const Kind& kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
    fs::path source = dir / kind.name;
    fs::path copy = dir / (std::to_string(i) + "_" + kind.name);
    // overwrite_existing keeps copy_file from throwing on a folder left over from an earlier run
    // with the same process id.
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    files.push_back(copy.string());
  }

  qs::QuietMediaLibraryLog();
  // Warm the page cache so both runs read the same way.
  for (const std::string& f : files) (void)qs::AnalyseMediaFile(f);

  auto start = Clock::now();
  std::size_t with_video = 0;
  // Only files whose analysis yields a video width are counted as having video.
  for (const std::string& f : files)
    if (!qs::AnalyseMediaFile(f).video.width.empty()) ++with_video;
  double in_process = Seconds(Clock::now() - start);

  std::printf("files:                      %d (%zu with video)\n", count, with_video);
  std::printf("in-process analysis:        %.3f s (%.2f ms per file)\n", in_process,
              1000.0 * in_process / count);
  if (with_ffprobe) {
    start = Clock::now();
    int failures = 0;
    // A nonzero exit counts as a failure, but that run's time stays in the total.
    for (const std::string& f : files)
      if (RunQuietly({"ffprobe", "-v", "error", "-show_format", "-show_streams", f}) != 0)
        ++failures;
    double per_process = Seconds(Clock::now() - start);
    std::printf("one ffprobe per file:       %.3f s (%.2f ms per file)%s\n", per_process,
                1000.0 * per_process / count, failures ? " (some ffprobe runs failed)" : "");
    // The ratio is how many times slower the separate processes are, e.g. 4.0 s against 0.5 s
    // prints 8.0.
    std::printf("ratio ffprobe / in-process: %.1f\n", per_process / in_process);
  }
  fs::remove_all(dir);
  return 0;
}
