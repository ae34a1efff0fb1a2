/*
 * Helpers for running the built CLI in tests. Cli runs it to completion with the shipped settings
 * and test-only environment. Spawn starts it in the background, and ReadUntil then collects its
 * output from the pipe. ProcessesMentioning scans /proc to count matching processes, and
 * StateLines and SlowFfmpeg build expected output and a slowed FFmpeg.
 */
#include "cli_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "shared/text.h"

namespace qs::cli_test {

const std::string kCli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";
const std::string kSettings = QS_STARTING_SETTINGS;

test::ProgramResult Cli(std::vector<std::string> args, std::vector<std::string> env) {
  // The settings come before the caller's arguments, so a test's own --settings follows it.
  args.insert(args.begin(), {kCli, "--settings", kSettings});
  env.insert(env.end(), {"QS_FAKE_POWER=1", "QS_COUNTDOWN_INTERVAL_MS=1"});
  return test::RunProgram(args, env);
}

std::string StateLines(const std::vector<std::pair<const char*, std::string>>& lines) {
  std::string text;
  for (const auto& [state, source] : lines) text += std::string(state) + "\t" + source + "\n";
  return text;
}

Running Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  const test::StartedProgram started = test::StartProgram(args, extra_env, true);
  EXPECT_GT(started.pid, 0) << "cannot start " << args[0];
  return {started.pid, started.out};
}

bool ReadUntil(int fd, std::string& text, const std::string& needle, int limit_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  // An empty needle means reading until the pipe closes.
  while (needle.empty() || text.find(needle) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // The deadline is checked before each poll. Since poll waits up to 100 ms, a run may overshoot
    // the limit by about that much.
    if (std::chrono::steady_clock::now() > until) return false;
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // End of file or a read error ends the wait. It counts as success only when waiting for the
    // pipe to close.
    if (got <= 0) return needle.empty();
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

int ProcessesMentioning(const std::string& text) {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    // Only numeric entries of /proc are processes.
    if (!ParseInt32(e->d_name)) continue;
    std::string cmdline = test::ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
    // Arguments in cmdline are NUL-separated. Turning the NULs into spaces lets text spanning
    // several arguments match.
    for (char& ch : cmdline) {
      if (ch == '\0') ch = ' ';
    }
    if (cmdline.find(text) != std::string::npos) ++count;
  }
  closedir(proc);
  return count;
}

std::string SlowFfmpeg(const test::TempDir& dir) {
  // -re makes ffmpeg read its input at the native rate, so a job lasts about as long as its clip.
  const std::string slow = dir.Write("ffmpeg", "#!/bin/sh\nexec /usr/bin/ffmpeg -re \"$@\"\n");
  chmod(slow.c_str(), 0755);
  symlink("/usr/bin/ffprobe", dir.File("ffprobe").c_str());
  return slow;
}

}  // namespace qs::cli_test
