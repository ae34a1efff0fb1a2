#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qs::test {

struct ProgramResult {
  int exit_code = -1;  // exit status, or 128 + signal when killed
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs argv[0] (searched in PATH when it has no '/') without a shell, with
// standard input closed, and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_env = {});

// A program started without waiting for it.
struct StartedProgram {
  pid_t pid = -1;  // -1 when it could not be started
  int out = -1;    // read end of its standard output, when asked for; the caller closes it
};

// Starts argv[0] (searched in PATH when it has no '/') without a shell, with
// standard input closed and the environment plus `extra_env`; its standard
// output goes to a pipe when `capture_output`, else where the caller's goes.
StartedProgram StartProgram(const std::vector<std::string>& argv,
                            const std::vector<std::string>& extra_env = {},
                            bool capture_output = false);

}  // namespace qs::test
