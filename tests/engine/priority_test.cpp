#include "engine/priority.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace qs {
namespace {

TEST(Priority, LevelsAndNiceValues) {
  struct Row {
    int index;
    int nice;
    const char* caption;
  } rows[] = {{1, 19, "Idle"},         {2, 10, "Below Normal"}, {3, 0, "Normal"},
              {4, -5, "Above Normal"}, {5, -10, "High"},        {6, -20, "Real Time"}};
  for (const auto& row : rows) {
    EXPECT_EQ(NiceForPriorityIndex(row.index), row.nice);
    EXPECT_EQ(PriorityIndexForNice(row.nice), row.index);
    EXPECT_EQ(PriorityCaption(row.index), row.caption);
  }
  EXPECT_EQ(NiceForPriorityIndex(0), 0);  // any other index is Normal
  EXPECT_EQ(NiceForPriorityIndex(7), 0);
  EXPECT_EQ(PriorityIndexForNice(5), 3);
  EXPECT_EQ(PriorityIndexForNice(12), 2);
  EXPECT_EQ(PriorityIndexForNice(-7), 4);
}

TEST(Priority, SetsTheLevelOfAnotherProcess) {
  // A child of our own, so the test never changes this process's level.
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, sleep_path, nullptr, nullptr, argv, nullptr), 0);
  SetProcessPriority(1, child);
  errno = 0;
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(child)), 19);
  SetProcessPriority(6, child);  // not permitted for us: ignored, no crash
  SetProcessPriority(3, -1);     // no such process: ignored
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace qs
