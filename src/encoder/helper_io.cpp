#include "encoder/helper_io.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace qs::encoder {
namespace {

// rchar + wchar of /proc/PID/io; -1 when it cannot be read (the process is
// gone).
std::int64_t IoBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::int64_t value = 0, total = 0;
  int found = 0;
  while (in >> key >> value) {
    if (key == "rchar:" || key == "wchar:") {
      total += value;
      ++found;
    }
  }
  return found == 2 ? total : -1;
}

}  // namespace

std::int64_t HelperIo::BytesMoved() {
  // Each thread lists the children it started.
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
      pid_t child = 0;
      while (in >> child) {
        const std::int64_t bytes = IoBytes(child);
        if (bytes >= 0) seen_[child] = bytes;
      }
    }
    closedir(tasks);
  }
  std::int64_t total = 0;
  for (const auto& [pid, bytes] : seen_) total += bytes;
  return total;
}

}  // namespace qs::encoder
