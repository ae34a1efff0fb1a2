// Time to show a random frame of a 720p clip with the frame reader, as the
// Edit window's viewer does when the track bar jumps, and the time per frame
// when stepping forward one frame at a time.
//
//   qs_mediainfo_frame_bench [SECONDS] [SAMPLES]     (defaults: 60 s, 100)
//
// The clip (H.264 with B-frames and a key frame every 250 frames, FFmpeg's
// default, and an MPEG-2 one with a key frame every 12 frames) is made with
// the system ffmpeg in a temporary folder, removed at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mediainfo/frame_reader.h"
#include "mediainfo/media_probe.h"
#include "run_quietly.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void PrintTimes(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  auto at = [&ms](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("  %-28s mean %7.1f ms  median %7.1f ms  95%% %7.1f ms  max %7.1f ms\n", what,
              sum / ms.size(), at(0.5), at(0.95), ms.back());
}

bool Measure(const std::string& path, int samples) {
  qs::FrameReader reader;
  std::string error;
  auto start = Clock::now();
  if (!reader.Open(path, error)) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  double open_ms = Ms(Clock::now() - start);
  std::printf("  open:                        %.1f ms (%lld frames)\n", open_ms,
              static_cast<long long>(reader.FrameCount()));

  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<std::int64_t> any_frame(0, reader.FrameCount() - 1);
  for (auto [width, height] : {std::pair{1280, 720}, std::pair{640, 360}}) {
    std::vector<double> jumps;
    std::vector<double> steps;
    qs::RgbPicture picture;
    for (int i = 0; i < samples; ++i) {
      std::int64_t index = any_frame(random);
      start = Clock::now();
      if (!reader.ReadFrame(index, width, height, picture, error)) {
        std::fprintf(stderr, "frame %lld: %s\n", static_cast<long long>(index), error.c_str());
        return false;
      }
      jumps.push_back(Ms(Clock::now() - start));
      if (index + 1 < reader.FrameCount()) {
        start = Clock::now();
        if (!reader.ReadFrame(index + 1, width, height, picture, error)) return false;
        steps.push_back(Ms(Clock::now() - start));
      }
    }
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    PrintTimes(("random frame at " + size + ":").c_str(), jumps);
    PrintTimes(("next frame at " + size + ":").c_str(), steps);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  int samples = argc > 2 ? std::atoi(argv[2]) : 100;
  if (seconds < 1 || samples < 1) {
    std::fprintf(stderr, "usage: %s [SECONDS] [SAMPLES]\n", argv[0]);
    return 2;
  }
  fs::path dir = fs::temp_directory_path() / ("qs-frame-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Kind {
    const char* name;
    const char* label;
    std::vector<std::string> encode;
  };
  const std::vector<Kind> kinds = {
      {"clip.mp4",
       "H.264, B-frames, key frame every 250",
       {"-c:v", "libx264", "-preset", "veryfast"}},
      {"clip.mpg", "MPEG-2, key frame every 12", {"-c:v", "mpeg2video", "-b:v", "8M", "-bf", "2"}},
  };
  qs::QuietMediaLibraryLog();
  std::printf("720p clip of %d s at 25 fps, %d random frames per size\n", seconds, samples);
  int status = 0;
  for (const Kind& kind : kinds) {
    std::string path = (dir / kind.name).string();
    std::vector<std::string> args = {
        "ffmpeg",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=1280x720:rate=25:duration=" + std::to_string(seconds)};
    args.insert(args.end(), kind.encode.begin(), kind.encode.end());
    args.push_back(path);
    if (qs::bench::RunQuietly(args) != 0) {
      std::fprintf(stderr, "ffmpeg could not make %s\n", kind.name);
      status = 1;
      break;
    }
    std::printf("%s:\n", kind.label);
    if (!Measure(path, samples)) {
      status = 1;
      break;
    }
  }
  fs::remove_all(dir);
  return status;
}
