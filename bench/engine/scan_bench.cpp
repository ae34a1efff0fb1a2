// The progress tick's work over the output of a simulated two-hour encode:
// the new chunks go through the error scan, the newest chunk gives the
// frame number. Prints CPU time per tick and in total, next to what
// rescanning the whole output at every tick would cost.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/progress.h"

namespace {

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int kSeconds = 2 * 60 * 60;
constexpr int kFps = 25;
constexpr int kTickMs = 200;
constexpr int kLinesPerSecond = 2;  // the encoder reports about twice a second

// The whole output, cut as the runner would read it (at most 255 bytes).
struct SimulatedOutput {
  std::vector<std::string> chunks;
  std::vector<std::size_t> chunks_at_tick;  // chunks available at each tick
  std::size_t total_bytes = 0;
};

SimulatedOutput SimulateEncoderOutput() {
  SimulatedOutput output;
  std::vector<std::string>& chunks = output.chunks;
  std::vector<std::size_t> chunks_after_line;
  std::string pending;
  const int lines = kSeconds * kLinesPerSecond;
  for (int i = 0; i < lines; ++i) {
    char line[160];
    const int frame = i * kFps / kLinesPerSecond;
    std::snprintf(
        line, sizeof line,
        "frame=%6d fps= 61 q=28.0 size=  %8dkB time=%02d:%02d:%02d.%02d bitrate=2505.1kbits/s "
        "speed=2.44x    \r",
        frame, frame * 12, frame / kFps / 3600, frame / kFps / 60 % 60, frame / kFps % 60,
        frame % kFps * 4);
    pending += line;
    while (pending.size() >= 255) {
      chunks.push_back(pending.substr(0, 255));
      pending.erase(0, 255);
    }
    chunks_after_line.push_back(chunks.size());
  }
  if (!pending.empty()) chunks.push_back(pending);
  chunks_after_line.back() = chunks.size();
  // Each tick sees the chunks of the lines written so far.
  const int ticks = kSeconds * 1000 / kTickMs;
  for (int t = 1; t <= ticks; ++t) {
    const long long lines_so_far = static_cast<long long>(t) * kTickMs * kLinesPerSecond / 1000;
    output.chunks_at_tick.push_back(lines_so_far == 0 ? 0 : chunks_after_line[lines_so_far - 1]);
  }
  for (const auto& c : chunks) output.total_bytes += c.size();
  return output;
}

struct IncrementalFigures {
  double total_seconds = 0;
  double worst_tick_seconds = 0;
  std::int64_t final_percent = 0;
};

// What the tick does: examine only the new chunks, parse the last one.
IncrementalFigures MeasureIncrementalTicks(const SimulatedOutput& output) {
  const std::vector<std::string>& chunks = output.chunks;
  IncrementalFigures figures;
  qs::ErrorScanner scanner;
  std::size_t cursor = 0;
  const std::int64_t total_frames = static_cast<std::int64_t>(kSeconds) * kFps;
  const double start = CpuSeconds();
  for (std::size_t available : output.chunks_at_tick) {
    const double t0 = CpuSeconds();
    for (; cursor < available; ++cursor) {
      if (scanner.Feed(chunks[cursor])) std::printf("unexpected match\n");
    }
    if (available > 0) {
      figures.final_percent =
          qs::PercentDone(qs::ParseFrameNumber(chunks[available - 1]), total_frames);
    }
    const double spent = CpuSeconds() - t0;
    if (spent > figures.worst_tick_seconds) figures.worst_tick_seconds = spent;
  }
  figures.total_seconds = CpuSeconds() - start;
  return figures;
}

struct RescanFigures {
  double per_tick_at_end_seconds = 0;
  double total_estimate_seconds = 0;
  std::size_t found = 0;
};

// For comparison: searching all output of the run at every tick, measured
// over the last 50 ticks (where it is dearest) and extrapolated by the
// average output size.
RescanFigures MeasureFullRescans(const SimulatedOutput& output) {
  const std::vector<qs::ErrorPattern> patterns = qs::DefaultErrorPatterns();
  std::string all;
  for (const auto& c : output.chunks) {
    all += c;
    all += "\r\n";
  }
  RescanFigures figures;
  const double f0 = CpuSeconds();
  constexpr int kSample = 50;
  for (int i = 0; i < kSample; ++i) {
    for (const auto& p : patterns) figures.found += all.find(p.pattern) != std::string::npos;
  }
  figures.per_tick_at_end_seconds = (CpuSeconds() - f0) / kSample;
  figures.total_estimate_seconds =
      figures.per_tick_at_end_seconds / 2 * static_cast<double>(output.chunks_at_tick.size());
  return figures;
}

void PrintFigures(const SimulatedOutput& output, const IncrementalFigures& incremental,
                  const RescanFigures& rescan) {
  const double ticks = static_cast<double>(output.chunks_at_tick.size());
  std::printf("simulated encode: %d s at %d fps, %zu bytes of output in %zu chunks, %zu ticks\n",
              kSeconds, kFps, output.total_bytes, output.chunks.size(),
              output.chunks_at_tick.size());
  std::printf(
      "incremental scan + frame parse: total %.3f ms CPU, %.3f us per tick on average, "
      "worst tick %.3f us (final percentage %lld)\n",
      incremental.total_seconds * 1e3, incremental.total_seconds * 1e6 / ticks,
      incremental.worst_tick_seconds * 1e6, static_cast<long long>(incremental.final_percent));
  std::printf(
      "rescanning all output each tick: %.3f ms per tick at the end, about %.1f s CPU "
      "over the run (%zu)\n",
      rescan.per_tick_at_end_seconds * 1e3, rescan.total_estimate_seconds, rescan.found);
}

}  // namespace

int main() {
  const SimulatedOutput output = SimulateEncoderOutput();
  const IncrementalFigures incremental = MeasureIncrementalTicks(output);
  const RescanFigures rescan = MeasureFullRescans(output);
  PrintFigures(output, incremental, rescan);
  return 0;
}
