// A folder of short clips through qova-strandel-cli (one job at a time and
// two at once) against a plain loop running the system FFmpeg on each clip
// with the same filter and codec settings; plus where the time before the
// first encode goes.
//
//   qs_engine_batch_bench [--clips N] [--rounds R] [--program-folder DIR]
//
// N two-second 320x240 clips (three test patterns in turn, with sound) are
// converted with the preset "MPEG 4 H264 640x480 1500 kbit/s" (H.264 MP4 at
// 640x480). The loop's FFmpeg arguments are those the encoder front ran for
// the first clip (with a copy of its metadata input), so both sides do the
// same work. Each round runs the loop,
// the CLI with --jobs 1 and with --jobs 2, in turn; the best wall time of
// each, the spread (worst - best) and the ratios of the best times are
// printed, with the CPU time (user + system of every process) beside them.
//
// The latency figures come from a timed run: a copy of the CLI in a scratch
// program folder whose data/ffmpeg is this program, which runs the real
// encoder front as its child and notes when it started and ended it and the
// CPU time it took; FFmpeg is this program too (through QS_SYSTEM_FFMPEG),
// noting the same of the system FFmpeg. The notes give: CLI start to the
// first encoder front start; per job (medians) the encoder front's start to
// its FFmpeg start, FFmpeg's end to the front's end, and the front's end to
// the next front's start; and where the CPU time of the batch went: FFmpeg,
// the fronts (without their FFmpeg) and the CLI process (the rest). Each
// stand-in adds a fork and a wait (about a millisecond) to its share.
//
// Build it without sanitizers (README); other load on the machine shows in
// the spread.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* kPreset = "MPEG 4 H264 640x480 1500 kbit/s";
// Environment of the timed run's stand-ins (see the top of this file).
const char* kStampsVar = "QS_BENCH_STAMPS";
const char* kRealFrontVar = "QS_BENCH_REAL_FRONT";
const char* kRealFfmpegVar = "QS_BENCH_REAL_FFMPEG";
const char* kCaptureVar = "QS_BENCH_CAPTURE";

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// --- The stand-ins of the timed run -----------------------------------------

// Runs the real program with the same arguments as a child and notes
// "<role> <start> <end> <cpu seconds>" (the CPU of the child and of what it
// waited for); ends as the child ended.
[[noreturn]] void StandIn(char** argv) {
  const fs::path self(argv[0]);
  const bool front = self.filename() == "ffmpeg" && self.parent_path().filename() == "data";
  const char* real = std::getenv(front ? kRealFrontVar : kRealFfmpegVar);
  if (!real) _exit(127);
  // FFmpeg's first arguments, and its filter graph, for the plain loop.
  const char* capture = std::getenv(kCaptureVar);
  if (!front && capture && !fs::exists(capture)) {
    std::string args, graph;
    for (char** a = argv + 1; *a; ++a) {
      args += std::string(*a) + '\n';
      if (std::strcmp(*a, "-filter_complex_script") == 0 && a[1]) graph = ReadText(a[1]);
      // The front's metadata input lies in the front's own temporary folder,
      // gone when the front ends: the loop reads a copy.
      if (std::strcmp(*a, "ffmetadata") == 0 && a[1] && std::strcmp(a[1], "-i") == 0 && a[2]) {
        std::string path = a[2];
        if (path.rfind("file:", 0) == 0) path.erase(0, 5);
        WriteText(std::string(capture) + ".metadata", ReadText(path));
      }
    }
    WriteText(std::string(capture) + ".graph", graph);
    WriteText(capture, args);
  }
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    argv[0] = const_cast<char*>(real);
    execv(real, argv);
    _exit(127);
  }
  // A stop reaches the child through the process group; the stand-in waits.
  signal(SIGTERM, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) _exit(127);
  const double end = Now();
  auto seconds = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec * 1e-6; };
  char line[160];
  const int n = std::snprintf(line, sizeof line, "%s %.6f %.6f %.6f\n", front ? "front" : "ffmpeg",
                              start, end, seconds(usage.ru_utime) + seconds(usage.ru_stime));
  const int fd = open(std::getenv(kStampsVar), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t ignored = write(fd, line, static_cast<std::size_t>(n));
    close(fd);
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// --- Running programs -------------------------------------------------------

struct RunResult {
  int status = -1;
  double wall = 0;
  double cpu = 0;  // user + system, the program and everything it waited for
};

RunResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
              const std::string& out_path = "/dev/null") {
  std::vector<std::string> env_copy;
  for (char** e = environ; *e; ++e) env_copy.emplace_back(*e);
  env_copy.insert(env_copy.end(), env.begin(), env.end());
  std::vector<char*> envp, argv;
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_copy = args;
  for (auto& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  RunResult result;
  const double t0 = Now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.wall = Now() - t0;
  auto seconds = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec * 1e-6; };
  result.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool MakeClip(const std::string& path, const std::string& pattern) {
  return Run({"ffmpeg",
              "-hide_banner",
              "-loglevel",
              "error",
              "-y",
              "-f",
              "lavfi",
              "-i",
              pattern + "=size=320x240:rate=25",
              "-f",
              "lavfi",
              "-i",
              "sine=frequency=440",
              "-t",
              "2",
              "-c:v",
              "libx264",
              "-preset",
              "veryfast",
              "-c:a",
              "aac",
              path})
             .status == 0;
}

// --- Figures ----------------------------------------------------------------

struct Series {
  std::vector<double> wall, cpu;
  bool failed = false;
  double Best() const { return wall.empty() ? 0 : *std::min_element(wall.begin(), wall.end()); }
  double Spread() const {
    return wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end()) - Best();
  }
  double BestCpu() const { return cpu.empty() ? 0 : *std::min_element(cpu.begin(), cpu.end()); }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Options {
  int clips = 40;
  int rounds = 3;
  std::string program_folder;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  o.program_folder = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin").string();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    if (a == "--clips") {
      o.clips = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--rounds") {
      o.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--program-folder") {
      o.program_folder = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// What every step of the bench works with.
struct Bench {
  Options options;
  std::string program;  // the program folder, with a trailing '/'
  std::string cli;
  std::string settings = QS_STARTING_SETTINGS;
  std::string system_ffmpeg = "/usr/bin/ffmpeg";
  std::string dir;  // the scratch folder, removed at the end
  std::vector<std::string> clips;

  std::vector<std::string> CliArgs(const std::string& out, int jobs,
                                   const std::string& program_cli) const {
    std::vector<std::string> a = {program_cli, "--settings",   settings, "--preset",
                                  kPreset,     "--output-dir", out};
    // --jobs 1 is the default; left out, so that builds without --jobs run too.
    if (jobs > 1) {
      a.push_back("--jobs");
      a.push_back(std::to_string(jobs));
    }
    a.insert(a.end(), clips.begin(), clips.end());
    return a;
  }
};

// The clips: one of each test pattern, copied in turn to `count` clips.
bool MakeClips(Bench& bench) {
  const char* patterns[] = {"testsrc2", "smptehdbars", "mandelbrot"};
  for (const char* p : patterns) {
    if (!MakeClip(bench.dir + "/" + p + ".mp4", p)) {
      std::fprintf(stderr, "could not make the clips with ffmpeg\n");
      return false;
    }
  }
  fs::create_directories(bench.dir + "/clips");
  for (int i = 0; i < bench.options.clips; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/clips/clip%03d.mp4", i + 1);
    fs::copy_file(bench.dir + "/" + patterns[i % 3] + ".mp4", bench.dir + name);
    bench.clips.push_back(bench.dir + name);
  }
  return true;
}

struct Stamp {
  double start = 0, end = 0, cpu = 0;
};

struct TimedRun {
  double cli_start = 0;
  RunResult result;
  std::vector<Stamp> front_runs, ffmpeg_runs;  // each by start time
  std::string capture;                         // the first FFmpeg's arguments, one a line
};

// The stand-ins' notes, each kind by start time.
void ReadStamps(const std::string& stamps, TimedRun& timed) {
  std::istringstream lines(ReadText(stamps));
  std::string role;
  Stamp st;
  while (lines >> role >> st.start >> st.end >> st.cpu) {
    (role == "front" ? timed.front_runs : timed.ffmpeg_runs).push_back(st);
  }
  auto by_start = [](const Stamp& a, const Stamp& b) { return a.start < b.start; };
  std::sort(timed.front_runs.begin(), timed.front_runs.end(), by_start);
  std::sort(timed.ffmpeg_runs.begin(), timed.ffmpeg_runs.end(), by_start);
}

// The timed run, in a scratch program folder.
bool RunTimed(const Bench& bench, TimedRun& timed) {
  const std::string& dir = bench.dir;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string scratch = dir + "/program/";
  fs::create_directories(scratch + "data");
  fs::copy_file(bench.cli, scratch + "qova-strandel-cli");
  fs::permissions(scratch + "qova-strandel-cli", fs::perms::owner_all, fs::perm_options::add);
  fs::create_symlink(self, scratch + "data/ffmpeg");
  fs::create_symlink(self, dir + "/ffmpeg-stand-in");
  const std::string stamps = dir + "/stamps.txt";
  timed.capture = dir + "/ffmpeg-args.txt";
  timed.cli_start = Now();
  timed.result = Run(bench.CliArgs(dir + "/timed-out", 1, scratch + "qova-strandel-cli"),
                     {std::string(kStampsVar) + "=" + stamps,
                      std::string(kRealFrontVar) + "=" + bench.program + "data/ffmpeg",
                      std::string(kRealFfmpegVar) + "=" + bench.system_ffmpeg,
                      std::string(kCaptureVar) + "=" + timed.capture,
                      "QS_SYSTEM_FFMPEG=" + dir + "/ffmpeg-stand-in"});
  if (timed.result.status != 0) {
    std::fprintf(stderr, "the timed CLI run failed (%d)\n", timed.result.status);
    return false;
  }
  ReadStamps(stamps, timed);
  if (timed.front_runs.size() != bench.clips.size() ||
      timed.ffmpeg_runs.size() != bench.clips.size()) {
    std::fprintf(stderr, "the timed run noted %zu front and %zu FFmpeg starts for %zu clips\n",
                 timed.front_runs.size(), timed.ffmpeg_runs.size(), bench.clips.size());
    return false;
  }
  return true;
}

// Per job (the timed run is one job at a time): the steps between encodes.
struct JobSteps {
  std::vector<double> front_to_ffmpeg, ffmpeg_end_to_front_end, front_end_to_next_front;
  double ffmpeg_cpu = 0, fronts_cpu = 0;
};

JobSteps StepsBetweenEncodes(const TimedRun& timed) {
  const std::vector<Stamp>& fronts = timed.front_runs;
  const std::vector<Stamp>& ffmpegs = timed.ffmpeg_runs;
  JobSteps steps;
  for (std::size_t i = 0; i < fronts.size(); ++i) {
    steps.front_to_ffmpeg.push_back(ffmpegs[i].start - fronts[i].start);
    steps.ffmpeg_end_to_front_end.push_back(fronts[i].end - ffmpegs[i].end);
    if (i + 1 < fronts.size()) {
      steps.front_end_to_next_front.push_back(fronts[i + 1].start - fronts[i].end);
    }
    steps.ffmpeg_cpu += ffmpegs[i].cpu;
    steps.fronts_cpu += fronts[i].cpu;  // with their FFmpeg
  }
  return steps;
}

// The plain loop's arguments: the first clip's FFmpeg arguments, with the
// clip, the graph text, the copy of the metadata input and the output
// swapped in.
struct PlainLoop {
  std::string ffmpeg;
  std::vector<std::string> captured;
  std::string graph;
  std::string metadata;  // the copy of the front's metadata input

  std::vector<std::string> Args(const std::string& clip, const std::string& out) const {
    std::vector<std::string> a = {ffmpeg};
    for (std::size_t i = 0; i < captured.size(); ++i) {
      const std::string& arg = captured[i];
      if (i + 1 == captured.size()) {
        a.push_back("file:" + out);
      } else if (arg == "-filter_complex_script" && i + 1 < captured.size()) {
        a.push_back("-filter_complex");
        a.push_back(graph);
        ++i;
      } else if (arg == "-i" && a.back() == "ffmetadata" && i + 1 < captured.size()) {
        a.push_back("-i");
        a.push_back("file:" + metadata);
        ++i;
      } else if (arg == "-i" && i + 1 < captured.size()) {
        a.push_back("-i");
        a.push_back("file:" + clip);
        ++i;
      } else {
        a.push_back(arg);
      }
    }
    return a;
  }
};

bool ReadPlainLoop(const std::string& capture, const std::string& ffmpeg, PlainLoop& loop) {
  loop.ffmpeg = ffmpeg;
  std::istringstream lines(ReadText(capture));
  for (std::string line; std::getline(lines, line);) loop.captured.push_back(line);
  loop.graph = ReadText(capture + ".graph");
  loop.metadata = capture + ".metadata";
  const auto count = [&](const char* arg) {
    return std::count(loop.captured.begin(), loop.captured.end(), std::string(arg));
  };
  // One clip, and at most one metadata input beside it.
  const auto metadata_inputs = count("ffmetadata");
  if (loop.captured.empty() || loop.graph.empty() || metadata_inputs > 1 ||
      count("-i") != 1 + metadata_inputs || (metadata_inputs == 1 && !fs::exists(loop.metadata))) {
    std::fprintf(stderr, "unexpected FFmpeg arguments from the encoder front\n");
    return false;
  }
  return true;
}

struct RoundSeries {
  Series loop, jobs1, jobs2;
};

// Each round runs the loop, the CLI with --jobs 1 and with --jobs 2.
RoundSeries RunRounds(const Bench& bench, const PlainLoop& plain) {
  RoundSeries series;
  bool jobs2_supported = true;
  for (int round = 0; round < bench.options.rounds; ++round) {
    const std::string out = bench.dir + "/out" + std::to_string(round);
    fs::create_directories(out + "/loop");
    RunResult sum;
    const double t0 = Now();
    for (const std::string& clip : bench.clips) {
      const RunResult r =
          Run(plain.Args(clip, out + "/loop/" + fs::path(clip).stem().string() + ".mp4"));
      if (r.status != 0) series.loop.failed = true;
      sum.cpu += r.cpu;
    }
    series.loop.wall.push_back(Now() - t0);
    series.loop.cpu.push_back(sum.cpu);

    const RunResult one = Run(bench.CliArgs(out + "/jobs1", 1, bench.cli));
    if (one.status != 0) series.jobs1.failed = true;
    series.jobs1.wall.push_back(one.wall);
    series.jobs1.cpu.push_back(one.cpu);

    if (jobs2_supported) {
      const RunResult two = Run(bench.CliArgs(out + "/jobs2", 2, bench.cli));
      if (two.status == 2) {
        jobs2_supported = false;  // a usage error: this build has no --jobs
      } else {
        if (two.status != 0) series.jobs2.failed = true;
        series.jobs2.wall.push_back(two.wall);
        series.jobs2.cpu.push_back(two.cpu);
      }
    }
    std::error_code ec;
    fs::remove_all(out, ec);
  }
  return series;
}

void PrintHeader(const Bench& bench, const PlainLoop& plain) {
  std::string loop_text;
  for (const auto& a : plain.Args("CLIP", "OUT")) loop_text += " " + a;
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf(
      "%d clips of 2 s, 320x240, to H.264 MP4 640x480 (\"%s\"); %d rounds; load average "
      "now %.2f %.2f %.2f\n",
      bench.options.clips, kPreset, bench.options.rounds, load[0], load[1], load[2]);
  std::printf("plain loop:%s\n\n", loop_text.c_str());
}

void PrintTimedRun(const TimedRun& timed, const JobSteps& steps) {
  std::printf("timed run (--jobs 1):\n");
  std::printf("  CLI start to first encoder front start  %6.3f s\n",
              timed.front_runs.front().start - timed.cli_start);
  std::printf("  CLI start to first FFmpeg start         %6.3f s\n",
              timed.ffmpeg_runs.front().start - timed.cli_start);
  const std::vector<double>& front_to_ffmpeg = steps.front_to_ffmpeg;
  std::printf(
      "  encoder front start to FFmpeg start     %6.3f s median, %.3f s best, %.3f s "
      "worst\n",
      Median(front_to_ffmpeg), *std::min_element(front_to_ffmpeg.begin(), front_to_ffmpeg.end()),
      *std::max_element(front_to_ffmpeg.begin(), front_to_ffmpeg.end()));
  std::printf("  FFmpeg end to encoder front end         %6.3f s median\n",
              Median(steps.ffmpeg_end_to_front_end));
  if (!steps.front_end_to_next_front.empty()) {
    std::printf("  encoder front end to next front start   %6.3f s median\n",
                Median(steps.front_end_to_next_front));
  }
  const double jobs = static_cast<double>(timed.front_runs.size());
  std::printf(
      "  CPU per job: FFmpeg %.0f ms, encoder front %.0f ms, CLI process %.0f ms (whole run %.2f "
      "s)\n\n",
      1000 * steps.ffmpeg_cpu / jobs, 1000 * (steps.fronts_cpu - steps.ffmpeg_cpu) / jobs,
      1000 * (timed.result.cpu - steps.fronts_cpu) / jobs, timed.result.cpu);
}

void PrintBatchTimes(const RoundSeries& series) {
  auto row = [&](const char* name, const Series& s) {
    if (s.wall.empty()) {
      std::printf("  %-14s  not supported by this build\n", name);
      return;
    }
    std::printf(
        "  %-14s  %7.2f s best  %5.2f s spread  %7.2f s CPU  wall ratio %.2f  CPU ratio "
        "%.2f%s\n",
        name, s.Best(), s.Spread(), s.BestCpu(), s.Best() / series.loop.Best(),
        s.BestCpu() / series.loop.BestCpu(), s.failed ? "  (FAILED RUNS)" : "");
  };
  std::printf("wall time of the whole batch (ratios against the plain loop's best):\n");
  row("plain loop", series.loop);
  row("CLI --jobs 1", series.jobs1);
  row("CLI --jobs 2", series.jobs2);
}

// Makes the clips, times the run, measures the rounds and prints the
// figures; false (having said why) when a step fails.
bool Measure(Bench& bench, int& status) {
  TimedRun timed;
  PlainLoop plain;
  if (!MakeClips(bench) || !RunTimed(bench, timed) ||
      !ReadPlainLoop(timed.capture, bench.system_ffmpeg, plain)) {
    return false;
  }
  const JobSteps steps = StepsBetweenEncodes(timed);
  const RoundSeries series = RunRounds(bench, plain);
  PrintHeader(bench, plain);
  PrintTimedRun(timed, steps);
  PrintBatchTimes(series);
  status = series.loop.failed || series.jobs1.failed || series.jobs2.failed ? 1 : 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kStampsVar)) StandIn(argv);
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s [--clips N] [--rounds R] [--program-folder DIR]\n", argv[0]);
    return 2;
  }
  Bench bench;
  bench.options = *options;
  bench.program = options->program_folder + "/";
  bench.cli = bench.program + "qova-strandel-cli";

  char folder_template[] = "/tmp/qs-batch-bench-XXXXXX";
  if (!mkdtemp(folder_template)) return 1;
  bench.dir = folder_template;
  int status = 1;
  const bool measured = Measure(bench, status);
  std::error_code ec;
  fs::remove_all(bench.dir, ec);
  return measured ? status : 1;
}
