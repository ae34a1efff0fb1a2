// Adds N files (copies of a few tiny generated clips) to
// a file list and prints how long it takes until every entry carries its
// analysis: one AddFileToList after the other, and AddFilesToList with the
// worker pool at several sizes.
//
//   qs_filelist_bench [--count N] [--rounds R]
//
// Needs the system ffmpeg to make the clips.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "filelist/file_list.h"
#include "filelist/media_analyser.h"
#include "many_clips.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Timing {
  double returned_s = 0;  // until the adding call(s) returned
  double complete_s = 0;  // until every analysis was attached
};

bool AllAnalysed(const qs::FileList& list) {
  for (std::size_t row = 0; row < list.size(); ++row) {
    if (list.At(row).analysis_pending || list.At(row).file->info.video.width.empty()) return false;
  }
  return true;
}

Timing Serial(const std::vector<std::string>& paths) {
  qs::FileList list(qs::FfmpegAnalyser(), 1);
  auto start = Clock::now();
  for (const std::string& path : paths) list.AddFileToList(path);
  Timing t;
  t.returned_s = t.complete_s = Seconds(Clock::now() - start);
  if (!AllAnalysed(list)) std::fprintf(stderr, "warning: some entries lack their analysis\n");
  return t;
}

Timing Parallel(const std::vector<std::string>& paths, std::size_t workers) {
  qs::FileList list(qs::FfmpegAnalyser(), workers);
  auto start = Clock::now();
  list.AddFilesToList(paths);
  Timing t;
  t.returned_s = Seconds(Clock::now() - start);
  list.WaitForAnalyses();
  t.complete_s = Seconds(Clock::now() - start);
  if (!AllAnalysed(list)) std::fprintf(stderr, "warning: some entries lack their analysis\n");
  return t;
}

Timing Best(int rounds, const auto& run) {
  Timing best{1e30, 1e30};
  for (int i = 0; i < rounds; ++i) {
    Timing t = run();
    best.returned_s = std::min(best.returned_s, t.returned_s);
    best.complete_s = std::min(best.complete_s, t.complete_s);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 1000;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }

  char pattern[] = "/tmp/qs-filelist-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::filesystem::path dir = pattern;

  // A few tiny clips in different containers, copied N times.
  const std::vector<std::string> paths = qs::bench::MakeManyClips(dir, count);
  if (paths.empty()) {
    std::filesystem::remove_all(dir);
    return 1;
  }

  unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  std::printf("files: %d, hardware threads: %u, best of %d rounds\n", count, hw, rounds);
  std::printf("%-28s %14s %14s %12s\n", "mode", "returned [s]", "complete [s]", "files/s");
  auto print = [&](const char* mode, Timing t) {
    std::printf("%-28s %14.3f %14.3f %12.0f\n", mode, t.returned_s, t.complete_s,
                count / t.complete_s);
  };
  Parallel(std::vector<std::string>(paths.begin(), paths.begin() + std::min(count, 20)), hw);
  print("serial AddFileToList", Best(rounds, [&] { return Serial(paths); }));
  std::vector<std::size_t> pool_sizes = {1, 2, hw, 2 * hw};
  std::sort(pool_sizes.begin(), pool_sizes.end());
  pool_sizes.erase(std::unique(pool_sizes.begin(), pool_sizes.end()), pool_sizes.end());
  for (std::size_t workers : pool_sizes) {
    std::string mode = "parallel, " + std::to_string(workers) + " worker(s)";
    print(mode.c_str(), Best(rounds, [&] { return Parallel(paths, workers); }));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
