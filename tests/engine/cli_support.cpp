/*
 * Helpers shared by the CLI tests. Cli runs the program to completion with the shipped settings
 * and the fake power environment. Spawn starts it in the background with its standard output on a
 * pipe, and ReadUntil collects that output up to a marker or end-of-file. ProcessesMentioning
 * scans /proc command lines to see whether a run's processes are alive. SlowFfmpeg writes an
 * encoder wrapper that plays input at real-time speed.
 */
#include "cli_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "shared/text.h"

extern char** environ;

namespace qs::cli_test {

const std::string kCli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";
const std::string kSettings = QS_STARTING_SETTINGS;

test::ProgramResult Cli(std::vector<std::string> args, std::vector<std::string> env) {
  args.insert(args.begin(), {kCli, "--settings", kSettings});
  // These two entries are appended after the caller's own environment entries.
  env.insert(env.end(), {"QS_FAKE_POWER=1", "QS_COUNTDOWN_INTERVAL_MS=1"});
  return test::RunProgram(args, env);
}

std::string StateLines(const std::vector<std::pair<const char*, std::string>>& lines) {
  std::string text;
  for (const auto& [state, source] : lines) text += std::string(state) + "\t" + source + "\n";
  return text;
}

Running Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env, argv;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_text = args;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  Running r;
  // argv[0] must be a path, because posix_spawn does not search PATH.
  EXPECT_EQ(posix_spawn(&r.pid, argv[0], &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the write end here lets end-of-file arrive once every holder of the child's descriptor
  // 1 is gone.
  close(fds[1]);
  r.out = fds[0];
  return r;
}

bool ReadUntil(int fd, std::string& text, const std::string& needle, int limit_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (needle.empty() || text.find(needle) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (std::chrono::steady_clock::now() > until) return false;
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // End-of-file or a read error returns true only when no needle was asked for.
    if (got <= 0) return needle.empty();
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

int ProcessesMentioning(const std::string& text) {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    if (!ParseInt32(e->d_name)) continue;
    std::string cmdline = test::ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
    for (char& ch : cmdline) {
      if (ch == '\0') ch = ' ';
    }
    if (cmdline.find(text) != std::string::npos) ++count;
  }
  closedir(proc);
  return count;
}

// Writes an executable ffmpeg script into dir that runs /usr/bin/ffmpeg with -re ahead of the
// caller's arguments, so a job lasts about as long as its clip. It links ffprobe into the same
// folder and returns the script's path.
std::string SlowFfmpeg(const test::TempDir& dir) {
  const std::string slow = dir.Write("ffmpeg", "#!/bin/sh\nexec /usr/bin/ffmpeg -re \"$@\"\n");
  chmod(slow.c_str(), 0755);
  symlink("/usr/bin/ffprobe", dir.File("ffprobe").c_str());
  return slow;
}

}  // namespace qs::cli_test
