// What the Edit window's viewer waits for, the plain way (seek to the key
// frame before, decode every frame up to the one asked for) against the
// frame reader, in one run on the same frames: a jump to a random frame,
// the next frame after it, and runs of steps back from a random frame (as
// fast as they can come, and after the viewer's idle-time fill); median and
// 95th percentile of each, and the peak memory of each way.
//
//   qs_mediainfo_frame_bench [SECONDS] [SAMPLES] [CLIP...]   (defaults: 20 s, 60, all)
//
// CLIP names the clips to measure: h264_720p, h264_1080p, hevc_720p,
// mpeg2_720p.
//
// The clips (25 fps, SECONDS long): 720p and 1080p H.264 with B-frames and a
// key frame every 250 frames, 720p H.265 the same when ffmpeg has libx265,
// and 720p MPEG-2 with a key frame every 12 in a transport stream (as
// broadcast recordings come; the plain way cannot number the pictures of a
// program stream after a seek, which stores one timestamp for several of
// them); made with the system ffmpeg in a temporary folder, removed at the
// end. Pictures are read at the size the viewer decodes (at most 960
// wide). The two ways take turns frame by frame, so that other work on the
// machine slows both alike.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mediainfo/frame_reader.h"
#include "mediainfo/media_probe.h"
#include "plain_frame_reader.h"
#include "run_quietly.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kViewerWidth = 960;  // the viewer decodes at most this wide
constexpr int kStepsPerRun = 30;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double median = 0;
  double p95 = 0;
};

Figures Summary(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1) + 0.5)]; };
  return {at(0.5), at(0.95)};
}

void PrintRow(const char* what, const std::vector<double>& plain, const std::vector<double>& fast,
              const char* goal) {
  Figures p = Summary(plain);
  Figures f = Summary(fast);
  std::printf("  %-26s plain %7.1f / %7.1f ms   reader %7.1f / %7.1f ms   x%.3f / x%.3f  %s\n",
              what, p.median, p.p95, f.median, f.p95, p.median > 0 ? f.median / p.median : 0.0,
              p.p95 > 0 ? f.p95 / p.p95 : 0.0, goal);
}

// Peak resident memory since the last reset, in MiB (Linux).
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

double Timed(const std::function<bool()>& read, bool& ok) {
  auto start = Clock::now();
  ok = read() && ok;
  return Ms(Clock::now() - start);
}

// A read that says which way failed, and at which frame.
std::function<bool()> Reporting(const char* way, std::int64_t index, std::function<bool()> read) {
  return [way, index, read = std::move(read)] {
    if (read()) return true;
    std::fprintf(stderr, "%s: frame %lld could not be read\n", way, static_cast<long long>(index));
    return false;
  };
}

bool Measure(const std::string& path, int samples) {
  qs::FrameReader reader;
  qs::bench::PlainFrameReader plain;
  std::string error;
  if (!reader.Open(path, error) || !plain.Open(path)) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  const std::int64_t count = reader.FrameCount();
  int width = reader.Width();
  int height = reader.Height();
  if (width > kViewerWidth) {
    height = static_cast<int>(static_cast<std::int64_t>(height) * kViewerWidth / width);
    width = kViewerWidth;
  }
  std::printf("  %lld frames, read at %dx%d; median / 95th percentile\n",
              static_cast<long long>(count), width, height);

  qs::RgbPicture picture;
  bool ok = true;
  auto plain_read = [&](std::int64_t i) {
    return Reporting("plain way", i, [&, i] { return plain.ReadFrame(i, width, height, picture); });
  };
  auto reader_read = [&](std::int64_t i) {
    return Reporting("reader", i,
                     [&, i] { return reader.ReadFrame(i, width, height, picture, error); });
  };

  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<std::int64_t> any_frame(kStepsPerRun, count - 2);
  std::vector<double> jump_plain, jump_fast, next_plain, next_fast;
  for (int i = 0; i < samples && ok; ++i) {
    const std::int64_t index = any_frame(random);
    jump_plain.push_back(Timed(plain_read(index), ok));
    jump_fast.push_back(Timed(reader_read(index), ok));
    next_plain.push_back(Timed(plain_read(index + 1), ok));
    next_fast.push_back(Timed(reader_read(index + 1), ok));
  }

  // The next frame as the window asks for it after a jump: a moment
  // without a request comes first, in which the viewer fills around the
  // frame shown (a jump served from the cache leaves the decoder elsewhere).
  std::vector<double> after_plain, after_fast;
  for (int i = 0; i < samples && ok; ++i) {
    const std::int64_t index = any_frame(random);
    Timed(plain_read(index), ok);
    Timed(reader_read(index), ok);
    reader.PrepareSteps(index, [] { return false; });
    after_plain.push_back(Timed(plain_read(index + 1), ok));
    after_fast.push_back(Timed(reader_read(index + 1), ok));
  }

  // Runs of steps back; the jump that starts a run is not counted.
  const int runs = std::max(2, samples / 10);
  std::vector<double> back_plain, back_fast, back_filled, fills;
  std::size_t cache_peak = 0;
  int cached_steps = 0;
  for (int run = 0; run < runs && ok; ++run) {
    const std::int64_t start = any_frame(random);
    Timed(plain_read(start), ok);
    Timed(reader_read(start), ok);
    for (std::int64_t back = start - 1; back >= start - kStepsPerRun && ok; --back) {
      back_plain.push_back(Timed(plain_read(back), ok));
      cached_steps += reader.IsCached(back) ? 1 : 0;
      back_fast.push_back(Timed(reader_read(back), ok));
      cache_peak = std::max(cache_peak, reader.CacheBytes());
    }
    // The same after the idle time the viewer fills (a fresh place).
    const std::int64_t filled = any_frame(random);
    Timed(reader_read(filled), ok);
    fills.push_back(Timed(
        [&] {
          reader.PrepareSteps(filled, [] { return false; });
          return true;
        },
        ok));
    for (std::int64_t back = filled - 1; back >= filled - kStepsPerRun && ok; --back) {
      back_filled.push_back(Timed(reader_read(back), ok));
      cache_peak = std::max(cache_peak, reader.CacheBytes());
    }
  }
  if (!ok) return false;
  std::printf("  key frames %s\n", reader.HasKeyFrameIndex()
                                       ? "read from the file in the background"
                                       : "from the container's index");
  PrintRow("random frame:", jump_plain, jump_fast, "(goal x0.5)");
  PrintRow("next frame:", next_plain, next_fast, "(goal x1)");
  PrintRow("next frame after the fill:", after_plain, after_fast, "(goal x1)");
  PrintRow("step back:", back_plain, back_fast, "(goal x0.1)");
  std::printf("  %-26s %d of %zu from the cache\n", "", cached_steps, back_fast.size());
  PrintRow("step back after the fill:", back_plain, back_filled, "(goal x0.1)");
  Figures fill = Summary(fills);
  std::printf("  %-26s %7.1f / %7.1f ms (idle time after a jump)\n",
              "the fill itself:", fill.median, fill.p95);

  // Peak memory of each way alone over the same work, the other reader
  // closed; the cache's own high-water mark against its limit.
  const std::int64_t memory_start = count / 2 + kStepsPerRun;
  auto step_back_run = [&](auto read) {
    ResetPeakMemory();
    for (std::int64_t back = memory_start; back >= memory_start - 2 * kStepsPerRun && ok; --back)
      Timed(read(back), ok);
    return PeakMemoryMiB();
  };
  reader.Close();
  const double plain_peak = step_back_run(plain_read);
  plain.Close();
  if (!reader.Open(path, error)) return false;
  const double reader_peak = step_back_run(reader_read);
  std::printf("  %-26s plain %7.1f MiB   reader %7.1f MiB   cache at most %.1f of %.0f MiB\n",
              "peak memory:", plain_peak, reader_peak, cache_peak / 1048576.0,
              reader.CacheLimit() / 1048576.0);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  int samples = argc > 2 ? std::atoi(argv[2]) : 60;
  std::vector<std::string> chosen(argv + std::min(argc, 3), argv + argc);
  if (seconds < 4 || samples < 1) {
    std::fprintf(stderr, "usage: %s [SECONDS >= 4] [SAMPLES]\n", argv[0]);
    return 2;
  }
  fs::path dir = fs::temp_directory_path() / ("qs-frame-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Kind {
    const char* name;
    const char* label;
    const char* size;
    std::vector<std::string> encode;
  };
  const std::vector<std::string> long_gop = {"-g",  "250",           "-keyint_min",
                                             "250", "-sc_threshold", "0"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<Kind> kinds = {
      {"h264_720p.mp4", "720p H.264, B-frames, key frame every 250", "1280x720",
       with({"-c:v", "libx264", "-preset", "veryfast"}, long_gop)},
      {"h264_1080p.mp4", "1080p H.264, B-frames, key frame every 250", "1920x1080",
       with({"-c:v", "libx264", "-preset", "veryfast"}, long_gop)},
      {"hevc_720p.mp4",
       "720p H.265, B-frames, key frame every 250",
       "1280x720",
       {"-c:v", "libx265", "-preset", "veryfast", "-x265-params",
        "keyint=250:min-keyint=250:scenecut=0:log-level=error"}},
      {"mpeg2_720p.ts",
       "720p MPEG-2 in a transport stream, key frame every 12",
       "1280x720",
       {"-c:v", "mpeg2video", "-b:v", "8M", "-bf", "2"}},
  };
  qs::QuietMediaLibraryLog();
  std::printf("clips of %d s at 25 fps, %d random frames, %d runs of %d steps back\n", seconds,
              samples, std::max(2, samples / 10), kStepsPerRun);
  int status = 0;
  for (const Kind& kind : kinds) {
    const std::string stem = fs::path(kind.name).stem().string();
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), stem) == chosen.end()) continue;
    std::string path = (dir / kind.name).string();
    std::vector<std::string> args = {
        "ffmpeg",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        std::string("testsrc2=size=") + kind.size + ":rate=25:duration=" + std::to_string(seconds)};
    args.insert(args.end(), kind.encode.begin(), kind.encode.end());
    args.push_back(path);
    std::printf("%s:\n", kind.label);
    if (qs::bench::RunQuietly(args) != 0) {
      std::printf("  not measured: ffmpeg could not make the clip (no encoder?)\n");
      continue;
    }
    if (!Measure(path, samples)) {
      status = 1;
      break;
    }
  }
  fs::remove_all(dir);
  return status;
}
