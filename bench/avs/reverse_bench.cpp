// Reverse of a long clip: time and disk of the segmented pre-pass, and the
// peak memory of its FFmpeg runs, next to the in-graph reverse filter.
//   qs_avs_reverse_bench [seconds=20] [width=1280] [height=720]
// Makes a test clip with the system FFmpeg in a temporary folder, compiles
// "Reverse()" both ways, runs each plan to a null output and prints figures.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "avs/script_host.h"

namespace {

int Run(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakChildKb() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss;
}

// Compiles and runs one way; prints its figures. Runs in a child process so
// that the peak memory of its FFmpeg runs is its own.
int Measure(const std::string& dir, const std::string& script, bool segmented) {
  qs::avs::HostOptions options;
  options.temp_folder = dir;
  if (!segmented) options.reverse_memory_bytes = std::int64_t{1} << 40;  // in-graph
  qs::avs::FfmpegPlan plan;
  std::string error;
  auto start = std::chrono::steady_clock::now();
  if (!qs::avs::CompileScriptText(script, "bench.avs", options, plan, error)) {
    std::printf("compile failed: %s\n", error.c_str());
    return 1;
  }
  double compile_s = Seconds(start);
  std::uintmax_t temp_bytes = 0;
  for (const auto& f : plan.temp_files) {
    std::error_code ec;
    auto n = std::filesystem::file_size(f, ec);
    if (!ec) temp_bytes += n;
  }
  std::vector<std::string> run = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
  auto args = qs::avs::BuildFfmpegArgs(plan, {"-f", "null"}, "-");
  run.insert(run.end(), args.begin(), args.end());
  start = std::chrono::steady_clock::now();
  int rc = Run(run);
  double run_s = Seconds(start);
  std::printf(
      "%-10s pre-pass %6.1f s  temp %7.1f MB  run %6.1f s (exit %d)  peak FFmpeg RSS %ld MB\n",
      segmented ? "segmented" : "in-graph", compile_s, temp_bytes / 1048576.0, run_s, rc,
      PeakChildKb() / 1024);
  for (const auto& f : plan.temp_files) std::filesystem::remove(f);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  std::string size = std::string(argc > 2 ? argv[2] : "1280") + "x" + (argc > 3 ? argv[3] : "720");
  char tmpl[] = "/tmp/qs-avs-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  std::string clip = dir + "/clip.mp4";
  std::printf("making a %d s %s clip...\n", seconds, size.c_str());
  if (Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
           "testsrc2=s=" + size + ":r=25:d=" + std::to_string(seconds), "-f", "lavfi", "-i",
           "sine=d=" + std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
           "aac", clip}) != 0) {
    return 1;
  }
  std::string script = "DirectShowSource(\"" + clip + "\", fps=25)\nReverse()\n";
  for (bool segmented : {true, false}) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      int rc = Measure(dir, script, segmented);
      std::fflush(stdout);
      _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
