// Runs one helper program (the system FFmpeg for a pre-pass) without a
// shell, captures its output, and kills it when the caller cancels.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qs::avs {

struct ChildResult {
  int exit_code = -1;  // exit status; 128 + signal when killed; -1 when it could not start
  bool cancelled = false;
  std::string out;
  std::string err;
};

// `cancelled` (may be empty) is polled about ten times a second while the
// child runs; when it returns true the child is killed and waited for.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::function<bool()>& cancelled);

}  // namespace qs::avs
