// The encoder front against FFmpeg run directly.
//
// A 20-second 1280x720 clip is generated, and a typical script (source,
// crop, denoise, resize) is converted to H.264/AAC MP4 three ways:
//   front   - <program folder>/data/ffmpeg with the legacy command line
//   plan    - the system FFmpeg with the graph the front compiles
//             (the front's own cost: script compile, process start, piping)
//   direct  - the system FFmpeg with a hand-written equivalent graph
//             (what the translation of the script costs)
// Each is run `runs` times (argument 1, default 1; a run takes about a minute); the median wall
// time and the ratios are printed.
//
//   build/bench/qs_encoder_bench [runs]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "avs/script_host.h"
#include "encoder/ffmpeg_arguments.h"
#include "encoder/legacy_command_line.h"
#include "shared/program_environment.h"
#include "shared/program_version.h"

namespace {

namespace fs = std::filesystem;

int Run(const std::vector<std::string>& argv, bool quiet) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      FILE* null = std::fopen("/dev/null", "w");
      if (null) dup2(fileno(null), STDERR_FILENO);
    }
    std::vector<char*> c;
    for (const auto& a : argv) c.push_back(const_cast<char*>(a.c_str()));
    c.push_back(nullptr);
    execv(c[0], c.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

double TimeRuns(const std::vector<std::string>& argv, int runs) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (Run(argv, true) != 0) {
      std::fprintf(stderr, "failed: %s ...\n", argv[0].c_str());
      std::exit(1);
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

std::string ProgramFolderOfBench() {
  // <build>/bench/qs_encoder_bench -> <build>/bin/
  return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin").string() + "/";
}

bool MakeClip(const std::string& ffmpeg, const std::string& clip) {
  return Run({ffmpeg,
              "-nostdin",
              "-v",
              "error",
              "-y",
              "-f",
              "lavfi",
              "-i",
              "testsrc2=size=1280x720:rate=25:duration=20",
              "-f",
              "lavfi",
              "-i",
              "sine=sample_rate=48000:duration=20",
              "-ac",
              "2",
              "-c:v",
              "libx264",
              "-preset",
              "ultrafast",
              "-crf",
              "18",
              "-c:a",
              "pcm_s16le",
              "-shortest",
              clip},
             false) == 0;
}

// A typical script: source, crop, denoise, resize. Gives its path.
std::string WriteScript(const std::string& dir, const std::string& program_folder,
                        const std::string& clip) {
  const std::string script = dir + "/ds.avs";
  std::ofstream(script) << "# " QS_PROGRAM_TITLE " (07/12/2006)\n"
                        << "# Loading Plugins...\n"
                        << "LoadPlugin(\"" << program_folder << "plugins/fft3dfilter.dll\")\n"
                        << "DirectShowSource(\"" << clip << "\", fps=25).ConvertToYUY2\n"
                        << "Crop(16,8,-16,-8)\n"
                        << "FFT3DFilter(sigma=2.5)\n"
                        << "BilinearResize(640,360)\n";
  return script;
}

// The front's arguments after its program: the script, the legacy line's
// tokens and `target`.
std::vector<std::string> FrontArguments(const std::string& script, const std::string& legacy,
                                        const std::string& target) {
  std::vector<std::string> args = {"-i", script};
  for (std::size_t at = 0; at < legacy.size();) {
    const std::size_t end = std::min(legacy.find(' ', at), legacy.size());
    args.push_back(legacy.substr(at, end - at));
    at = end + 1;
  }
  args.push_back(target);
  return args;
}

// The front's own compile, for the "plan" run and to show the graph; says
// what went wrong when it fails.
bool CompileLikeTheFront(const std::vector<std::string>& args, const std::string& script,
                         const std::string& ffmpeg, const std::string& dir,
                         qs::encoder::FfmpegRun& run) {
  qs::encoder::LegacyCommand command;
  std::string error;
  qs::avs::HostOptions host;
  host.ffmpeg_path = ffmpeg;
  host.temp_folder = dir;
  qs::avs::FfmpegPlan plan;
  if (!qs::encoder::ParseLegacyCommandLine(args, command, error) ||
      !qs::avs::CompileScript(script, host, plan, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  qs::encoder::RunSetup setup;
  setup.ffmpeg_path = ffmpeg;
  setup.graph_file = dir + "/graph.txt";
  setup.temp_folder = dir;
  if (!qs::encoder::BuildFfmpegRun(command, plan, setup, run, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::ofstream(setup.graph_file) << run.filter_graph;
  return true;
}

// Hand-written equivalent: the same filters with no format round trips.
std::vector<std::string> DirectArguments(const std::string& ffmpeg, const std::string& clip,
                                         const std::string& target) {
  const std::string direct_graph =
      "[0:v]setpts=PTS-STARTPTS,fps=25,crop=1248:704:16:8,fftdnoiz=sigma=2.08:planes=1,"
      "scale=640:360:flags=bilinear,setsar=1,format=yuv420p[v];[0:a]asetpts=PTS-STARTPTS[a]";
  return {ffmpeg,       "-nostdin",  "-hide_banner",
          "-y",         "-loglevel", "error",
          "-i",         clip,        "-filter_complex",
          direct_graph, "-map",      "[v]",
          "-map",       "[a]",       "-f",
          "mp4",        "-c:v",      "libx264",
          "-pix_fmt",   "yuv420p",   "-b:v",
          "1000k",      "-c:a",      "aac",
          "-b:a",       "128k",      "-ar",
          "44100",      "-ac",       "2",
          target};
}

void PrintTimes(double t_front, double t_plan, double t_direct) {
  std::printf("front  (data/ffmpeg, legacy line)      %7.2f s\n", t_front);
  std::printf("plan   (system ffmpeg, compiled graph) %7.2f s\n", t_plan);
  std::printf("direct (system ffmpeg, hand graph)     %7.2f s\n", t_direct);
  std::printf("front / plan   = %.3f  (the front's own overhead)\n", t_front / t_plan);
  std::printf("front / direct = %.3f  (overhead + translation)\n", t_front / t_direct);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  const std::string& ffmpeg = qs::SystemFfmpegPath();
  const std::string program_folder = ProgramFolderOfBench();
  const std::string front = program_folder + "data/ffmpeg";

  char pattern[] = "/tmp/qs-encoder-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string clip = dir + "/source 720p.mkv";
  std::printf("Generating a 20 s 1280x720 clip...\n");
  if (!MakeClip(ffmpeg, clip)) return 1;

  const std::string script = WriteScript(dir, program_folder, clip);
  const std::string legacy = "-f mp4 -vcodec h264 -acodec aac -b 1000 -ab 128 -ar 44100 -ac 2";
  const std::vector<std::string> args = FrontArguments(script, legacy, dir + "/plan.mp4");
  qs::encoder::FfmpegRun run;
  if (!CompileLikeTheFront(args, script, ffmpeg, dir, run)) return 1;
  std::printf("Compiled graph:\n  %s\n", run.filter_graph.c_str());

  std::vector<std::string> front_argv = {front};
  front_argv.insert(front_argv.end(), args.begin(), args.end());
  front_argv.back() = dir + "/front.mp4";
  const std::vector<std::string> direct_argv = DirectArguments(ffmpeg, clip, dir + "/direct.mp4");

  std::printf("Timing %d run(s) each...\n", runs);
  const double t_front = TimeRuns(front_argv, runs);
  const double t_plan = TimeRuns(run.encode_args, runs);
  const double t_direct = TimeRuns(direct_argv, runs);
  PrintTimes(t_front, t_plan, t_direct);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
