/*
 * Records when a caller's progress mark last changed, on a clock that can be replaced, and reports
 * a stall once it has stood still for the timeout.
 */
#include "engine/stall_watchdog.h"

#include <chrono>

namespace qs {

std::int64_t StallWatchdog::SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

StallWatchdog::StallWatchdog(int timeout_ms, Clock clock)
    : timeout_ms_(timeout_ms), clock_(std::move(clock)) {
  Restart();
}

void StallWatchdog::Restart() {
  mark_ = 0;
  last_life_ms_ = clock_();
}

bool StallWatchdog::Stalled(std::int64_t mark) {
  const std::int64_t now = clock_();
  if (mark != mark_) {
    mark_ = mark;
    last_life_ms_ = now;
    return false;
  }
  // Example: timeout 30000 and a last change at 1000 ms: a look at 30999 is not stalled, one at
  // 31000 is.
  return timeout_ms_ > 0 && now - last_life_ms_ >= timeout_ms_;
}

}  // namespace qs
