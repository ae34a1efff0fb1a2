// Wall time of converting a 720p 20-second clip with qova-strandel-cli
// (settings, analysis, script, encoder front, system FFmpeg) against the
// equivalent FFmpeg command run directly.
//
//   qs_engine_cli_bench [PROGRAM_FOLDER]   (default: the build's bin/)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Declared so that posix_spawnp hands each child this process's own environment, including the
// PATH used to find the program.
extern char** environ;

namespace {

// Starts args[0], looked up on PATH, and waits for it; returns its exit code, or -1 when it cannot
// be started or did not exit normally, for example when a signal killed it.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The copy gives writable strings, since the argv array of posix_spawnp takes char* and data()
  // on a const string yields only const char*.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three standard streams of the child go to /dev/null, so neither FFmpeg nor the CLI prints
  // among the benchmark's own lines.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // No child exists when spawning fails, so there is nothing to wait for.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The time covers starting the process, its whole run and the wait, measured on the steady clock
// so clock changes cannot skew it.
double Seconds(const std::vector<std::string>& args, int* status) {
  const auto t0 = std::chrono::steady_clock::now();
  *status = Run(args);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  // A folder given on the command line gets a slash appended; QS_PROGRAM_DIR is used as it stands,
  // so it must already end in one.
  const std::string program_folder = argc > 1 ? std::string(argv[1]) + "/" : QS_PROGRAM_DIR;
  const std::string cli = program_folder + "qova-strandel-cli";
  // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array.
  char folder_template[] = "/tmp/qs-engine-bench-XXXXXX";
  if (!mkdtemp(folder_template)) return 1;
  const std::string dir = folder_template;
  const std::string clip = dir + "/clip720.mp4";
  int status = 0;
  // The input clip is a 20 s, 25 fps, 1280x720 test pattern with a 440 Hz tone; -shortest ends it
  // with the shorter of the two inputs.
  Seconds({"ffmpeg",
           "-hide_banner",
           "-loglevel",
           "error",
           "-y",
           "-f",
           "lavfi",
           "-i",
           "testsrc2=size=1280x720:rate=25:duration=20",
           "-f",
           "lavfi",
           "-i",
           "sine=frequency=440:duration=20",
           "-shortest",
           "-c:v",
           "libx264",
           "-preset",
           "veryfast",
           "-c:a",
           "aac",
           clip},
          &status);
  if (status != 0) {
    std::fprintf(stderr, "could not make the clip\n");
    return 1;
  }
  // The preset "MPEG 4 H264 original size 2500 kbit/s": H.264 at 2500 kbit/s,
  // AAC, as its command line says (see --dry-run).
  const std::string preset = "MPEG 4 H264 original size 2500 kbit/s";
  std::vector<double> through_cli, direct;
  // Each round runs the CLI and then FFmpeg, so load on the machine changes both series alike.
  for (int round = 0; round < 3; ++round) {
    through_cli.push_back(
        Seconds({cli, "--preset", preset, "--output-dir", dir + "/cli", clip}, &status));
    // A failed run is reported, but its time still goes into the series.
    if (status != 0) std::fprintf(stderr, "the CLI failed (%d)\n", status);
    direct.push_back(Seconds({"ffmpeg",  "-hide_banner",
                              "-y",      "-i",
                              clip,      "-f",
                              "mp4",     "-c:v",
                              "libx264", "-b:v",
                              "2500k",   "-r",
                              "25",      "-c:a",
                              "aac",     "-b:a",
                              "128k",    "-ar",
                              "44100",   "-ac",
                              "2",       dir + "/direct.mp4"},
                             &status));
    if (status != 0) std::fprintf(stderr, "FFmpeg failed (%d)\n", status);
  }
  // The fastest round is the one least disturbed by other work; each vector always holds three
  // values here.
  auto best = [](const std::vector<double>& v) {
    double b = v[0];
    for (double x : v) b = std::min(b, x);
    return b;
  };
  // A ratio above 1 means the CLI is slower, e.g. 6.0 s against 5.0 s prints 1.20.
  std::printf(
      "720p 20 s clip, best of 3: through qova-strandel-cli %.2f s, FFmpeg directly %.2f s, "
      "ratio %.2f\n",
      best(through_cli), best(direct), best(through_cli) / best(direct));
  // The error_code form keeps a failed removal from throwing; the exit status ignores it.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
