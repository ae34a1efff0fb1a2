#include "engine/stall_watchdog.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// Each look: the time it is taken at, the progress mark then, and whether
// the work counts as stalled.
struct Look {
  std::int64_t at_ms;
  std::int64_t mark;
  bool stalled;
};

TEST(StallWatchdog, AMarkThatStaysForTheWholeTimeoutIsAStall) {
  std::int64_t now = 1000;
  StallWatchdog watchdog(500, [&] { return now; });
  const Look looks[] = {
      {1000, 0, false}, {1499, 0, false},  // just under the timeout
      {1500, 0, true},                     // the job started at 1000
      {1600, 3, false},                    // life: the wait starts again
      {2099, 3, false}, {2100, 3, true},
  };
  for (const Look& look : looks) {
    now = look.at_ms;
    EXPECT_EQ(watchdog.Stalled(look.mark), look.stalled) << look.at_ms;
  }
  now = 5000;
  watchdog.Restart();  // the next job: a fresh wait, and its mark is 0 again
  EXPECT_FALSE(watchdog.Stalled(0));
  now = 5500;
  EXPECT_TRUE(watchdog.Stalled(0));
}

TEST(StallWatchdog, NoTimeoutNeverStalls) {
  std::int64_t now = 0;
  StallWatchdog watchdog(0, [&] { return now; });
  now = 1'000'000'000;
  EXPECT_FALSE(watchdog.Stalled(0));
}

}  // namespace
}  // namespace qs
