#pragma once

#include <string>
#include <vector>

namespace qs::test {

struct ProgramResult {
  int exit_code = -1;   // exit status, or 128 + signal when killed
  std::string out;      // standard output
  std::string err;      // standard error
};

// Runs argv[0] (searched in PATH when it has no '/') without a shell, with
// standard input closed, and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_env = {});

}  // namespace qs::test
