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

// Both ways on one clip, with the figures each measurement gathers.
class Measurement {
 public:
  explicit Measurement(std::string path) : path_(std::move(path)) {}

  bool Open() {
    if (!reader_.Open(path_, error_) || !plain_.Open(path_)) {
      std::fprintf(stderr, "cannot open %s: %s\n", path_.c_str(), error_.c_str());
      return false;
    }
    count_ = reader_.FrameCount();
    width_ = reader_.Width();
    height_ = reader_.Height();
    if (width_ > kViewerWidth) {
      height_ = static_cast<int>(static_cast<std::int64_t>(height_) * kViewerWidth / width_);
      width_ = kViewerWidth;
    }
    any_frame_ = std::uniform_int_distribution<std::int64_t>(kStepsPerRun, count_ - 2);
    std::printf("  %lld frames, read at %dx%d; median / 95th percentile\n",
                static_cast<long long>(count_), width_, height_);
    return true;
  }

  // A jump to a random frame, then the next frame at once.
  void Jumps(int samples) {
    for (int i = 0; i < samples && ok_; ++i) {
      const std::int64_t index = any_frame_(random_);
      jump_plain_.push_back(Timed(PlainRead(index), ok_));
      jump_fast_.push_back(Timed(ReaderRead(index), ok_));
      next_plain_.push_back(Timed(PlainRead(index + 1), ok_));
      next_fast_.push_back(Timed(ReaderRead(index + 1), ok_));
    }
  }

  // The next frame as the window asks for it after a jump: a moment
  // without a request comes first, in which the viewer fills around the
  // frame shown (a jump served from the cache leaves the decoder elsewhere).
  void NextFramesAfterTheFill(int samples) {
    for (int i = 0; i < samples && ok_; ++i) {
      const std::int64_t index = any_frame_(random_);
      Timed(PlainRead(index), ok_);
      Timed(ReaderRead(index), ok_);
      reader_.PrepareSteps(index, [] { return false; });
      after_plain_.push_back(Timed(PlainRead(index + 1), ok_));
      after_fast_.push_back(Timed(ReaderRead(index + 1), ok_));
    }
  }

  // Runs of steps back, as fast as they come and after the idle-time fill
  // at a fresh place; the jump that starts a run is not counted.
  void StepsBack(int runs) {
    for (int run = 0; run < runs && ok_; ++run) {
      const std::int64_t start = any_frame_(random_);
      Timed(PlainRead(start), ok_);
      Timed(ReaderRead(start), ok_);
      for (std::int64_t back = start - 1; back >= start - kStepsPerRun && ok_; --back) {
        back_plain_.push_back(Timed(PlainRead(back), ok_));
        cached_steps_ += reader_.IsCached(back) ? 1 : 0;
        back_fast_.push_back(Timed(ReaderRead(back), ok_));
        cache_peak_ = std::max(cache_peak_, reader_.CacheBytes());
      }
      const std::int64_t filled = any_frame_(random_);
      Timed(ReaderRead(filled), ok_);
      fills_.push_back(Timed(
          [&] {
            reader_.PrepareSteps(filled, [] { return false; });
            return true;
          },
          ok_));
      for (std::int64_t back = filled - 1; back >= filled - kStepsPerRun && ok_; --back) {
        back_filled_.push_back(Timed(ReaderRead(back), ok_));
        cache_peak_ = std::max(cache_peak_, reader_.CacheBytes());
      }
    }
  }

  void PrintTimes() const {
    std::printf("  key frames %s\n", reader_.HasKeyFrameIndex()
                                         ? "read from the file in the background"
                                         : "from the container's index");
    PrintRow("random frame:", jump_plain_, jump_fast_, "(goal x0.5)");
    PrintRow("next frame:", next_plain_, next_fast_, "(goal x1)");
    PrintRow("next frame after the fill:", after_plain_, after_fast_, "(goal x1)");
    PrintRow("step back:", back_plain_, back_fast_, "(goal x0.1)");
    std::printf("  %-26s %d of %zu from the cache\n", "", cached_steps_, back_fast_.size());
    PrintRow("step back after the fill:", back_plain_, back_filled_, "(goal x0.1)");
    Figures fill = Summary(fills_);
    std::printf("  %-26s %7.1f / %7.1f ms (idle time after a jump)\n",
                "the fill itself:", fill.median, fill.p95);
  }

  // Peak memory of each way alone over the same work, the other reader
  // closed; the cache's own high-water mark against its limit.
  bool PeakMemory() {
    reader_.Close();
    const double plain_peak = StepBackRun([this](std::int64_t i) { return PlainRead(i); });
    plain_.Close();
    if (!reader_.Open(path_, error_)) return false;
    const double reader_peak = StepBackRun([this](std::int64_t i) { return ReaderRead(i); });
    std::printf("  %-26s plain %7.1f MiB   reader %7.1f MiB   cache at most %.1f of %.0f MiB\n",
                "peak memory:", plain_peak, reader_peak, cache_peak_ / 1048576.0,
                reader_.CacheLimit() / 1048576.0);
    return ok_;
  }

  bool ok() const { return ok_; }

 private:
  std::function<bool()> PlainRead(std::int64_t i) {
    return Reporting("plain way", i,
                     [this, i] { return plain_.ReadFrame(i, width_, height_, picture_); });
  }
  std::function<bool()> ReaderRead(std::int64_t i) {
    return Reporting("reader", i,
                     [this, i] { return reader_.ReadFrame(i, width_, height_, picture_, error_); });
  }

  double StepBackRun(const std::function<std::function<bool()>(std::int64_t)>& read) {
    const std::int64_t from = count_ / 2 + kStepsPerRun;
    ResetPeakMemory();
    for (std::int64_t back = from; back >= from - 2 * kStepsPerRun && ok_; --back)
      Timed(read(back), ok_);
    return PeakMemoryMiB();
  }

  const std::string path_;
  qs::FrameReader reader_;
  qs::bench::PlainFrameReader plain_;
  std::string error_;
  qs::RgbPicture picture_;
  bool ok_ = true;
  std::int64_t count_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::mt19937_64 random_{20240601};
  std::uniform_int_distribution<std::int64_t> any_frame_;
  std::vector<double> jump_plain_, jump_fast_, next_plain_, next_fast_;
  std::vector<double> after_plain_, after_fast_;
  std::vector<double> back_plain_, back_fast_, back_filled_, fills_;
  std::size_t cache_peak_ = 0;
  int cached_steps_ = 0;
};

bool Measure(const std::string& path, int samples) {
  Measurement measurement(path);
  if (!measurement.Open()) return false;
  measurement.Jumps(samples);
  measurement.NextFramesAfterTheFill(samples);
  measurement.StepsBack(std::max(2, samples / 10));
  if (!measurement.ok()) return false;
  measurement.PrintTimes();
  return measurement.PeakMemory();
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
