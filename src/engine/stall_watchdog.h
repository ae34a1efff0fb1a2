// The stall watchdog of one job: a job whose work shows no sign of life for
// the stall timeout is stopped as stalled. What counts as life is the
// caller's: it hands over a progress mark at each look (the count of output
// chunks, the frame count), and a mark that moved is life.
//
// Thread use: one thread (the engine's); the clock is read on it.
#pragma once

#include <cstdint>
#include <functional>

namespace qs {

class StallWatchdog {
 public:
  // Milliseconds on a steady clock; tests pass a clock of their own.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t SteadyMilliseconds();

  // `timeout_ms` <= 0: never stalled.
  explicit StallWatchdog(int timeout_ms = 0, Clock clock = SteadyMilliseconds);

  // A job starts: its mark is 0, and it has just shown life.
  void Restart();
  // Looks at the work's progress mark. True once the mark has not moved for
  // the whole timeout; a moved mark restarts the wait.
  bool Stalled(std::int64_t mark);

  int timeout_ms() const { return timeout_ms_; }

 private:
  int timeout_ms_;
  Clock clock_;
  std::int64_t mark_ = 0;
  std::int64_t last_life_ms_ = 0;
};

}  // namespace qs
