/*
 * Maps the Priority menu's indexes to nice values and back, and applies a level with setpriority
 * to each thread of a process or to a whole process group.
 */
#include "engine/priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "shared/text.h"

namespace qs {

int NiceForPriorityIndex(int index) {
  switch (index) {
    case 1:
      return 19;
    case 2:
      return 10;
    case 4:
      return -5;
    case 5:
      return -10;
    case 6:
      return -20;
    default:
      return 0;
  }
}

// The thresholds sit on the levels, so values in between fall toward Normal: nice 15 gives 2, nice
// -7 gives 4, and nice -25 gives 6.
int PriorityIndexForNice(int nice) {
  if (nice >= 19) return 1;
  if (nice >= 10) return 2;
  if (nice > -5) return 3;
  if (nice > -10) return 4;
  if (nice > -20) return 5;
  return 6;
}

std::string PriorityCaption(int index) {
  switch (index) {
    case 1:
      return "Idle";
    case 2:
      return "Below Normal";
    case 4:
      return "Above Normal";
    case 5:
      return "High";
    case 6:
      return "Real Time";
    default:
      return "Normal";
  }
}

int PriorityIndex() {
  // getpriority can return -1 as a real nice value, so errno is cleared first; only -1 with errno
  // set counts as failure, which reads as Normal.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  if (nice == -1 && errno != 0) return 3;
  return PriorityIndexForNice(nice);
}

void SetProcessPriority(int index, pid_t pid) {
  if (pid <= 0) return;
  const int nice = NiceForPriorityIndex(index);
  // On Linux a nice value belongs to a thread: set it on each one.
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
    if (auto tid = ParseInt32(entry.path().filename().string())) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(*tid), nice);
      any = true;
    }
  }
  // When no thread id could be read from /proc, the process id itself is set once.
  if (!any) setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
}

void SetProcessGroupPriority(int index, pid_t pgid) {
  if (pgid <= 0) return;
  // PRIO_PGRP reaches every thread of every process in the group.
  setpriority(PRIO_PGRP, static_cast<id_t>(pgid), NiceForPriorityIndex(index));
}

}  // namespace qs
