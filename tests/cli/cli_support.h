// Running the built qova-strandel-cli in tests: to completion, or in the
// background to interrupt it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::cli_test {

extern const std::string kCli;
// The presets the program ships with, not whatever the build folder's
// settings.xml holds by now.
extern const std::string kSettings;

// Runs the program with the shipped settings and the fake power control (no
// test may touch the real one).
test::ProgramResult Cli(std::vector<std::string> args, std::vector<std::string> env = {});

// "STATE\tSOURCE\n" lines.
std::string StateLines(const std::vector<std::pair<const char*, std::string>>& lines);

// A program running in the background, its standard output on a pipe.
struct Running {
  pid_t pid = 0;
  int out = -1;
};
// Starts `args` (argv[0] a path) with standard input from /dev/null and the
// current environment plus `extra_env`.
Running Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env);

// Reads until `needle` appeared in `text` (true), the pipe closed (true when
// `needle` is empty) or `limit_ms` passed.
bool ReadUntil(int fd, std::string& text, const std::string& needle, int limit_ms);

// Processes whose command line mentions `text`.
int ProcessesMentioning(const std::string& text);

// The system FFmpeg behind a script in `dir` that slows it to real time, so
// a job lasts as long as its clip; for QS_SYSTEM_FFMPEG.
std::string SlowFfmpeg(const test::TempDir& dir);

}  // namespace qs::cli_test
