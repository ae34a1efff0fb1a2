// Which jobs one task of a batch converts: the --shard texts, the
// scheduler's variables, and the split itself.
#include "engine/job_share.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qs {
namespace {

// Checks JobShare, which decides whether a job index falls into one task's share of a batch. It
// also checks ParseShareRequest, which reads the --shard text as either "index/count" or "auto"
// with an optional "/count". ResolveShare then fills in an "auto" request from scheduler
// variables: Slurm array ids, or a completion index with the count taken from the option. Parsing
// must succeed before resolving, and any error text names the cause.
TEST(JobShare, EveryJobBelongsToExactlyOneShare) {
  for (const int count : {1, 2, 3, 4, 7}) {
    // Zero jobs and both 12 and 13 are included, so some counts divide evenly and others leave a
    // remainder.
    for (const std::size_t jobs :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{12}, std::size_t{13}}) {
      std::vector<int> owners(jobs, 0);
      std::vector<std::size_t> sizes(static_cast<std::size_t>(count), 0);
      for (int index = 0; index < count; ++index) {
        for (std::size_t job = 0; job < jobs; ++job) {
          if (JobShare{index, count}.Holds(job)) {
            ++owners[job];
            ++sizes[static_cast<std::size_t>(index)];
          }
        }
      }
      for (std::size_t job = 0; job < jobs; ++job) EXPECT_EQ(owners[job], 1) << job;
      // Shares differ by one job at most.
      const auto [small, large] = std::minmax_element(sizes.begin(), sizes.end());
      // For example, 13 jobs over 4 shares must come out as 4, 3, 3 and 3.
      EXPECT_LE(*large - *small, 1u) << count << " shares of " << jobs;
    }
  }
}

TEST(JobShare, ShardTexts) {
  struct Case {
    const char* text;
    bool valid;
    bool from_scheduler;
    std::optional<int> index, count;
  };
  // The index must lie in [0, count), and a count of 1000001 is already too large. "auto" is
  // matched case-sensitively, and "auto/0" is rejected just like a zero count.
  const Case cases[] = {
      {"0/4", true, false, 0, 4},          {"3/4", true, false, 3, 4},
      {"0/1", true, false, 0, 1},          {"auto", true, true, {}, {}},
      {"auto/8", true, true, {}, 8},       {"4/4", false, false, {}, {}},
      {"-1/4", false, false, {}, {}},      {"1/0", false, false, {}, {}},
      {"1", false, false, {}, {}},         {"1/", false, false, {}, {}},
      {"/4", false, false, {}, {}},        {"a/4", false, false, {}, {}},
      {"1/4/2", false, false, {}, {}},     {"auto/0", false, false, {}, {}},
      {"Auto", false, false, {}, {}},      {"", false, false, {}, {}},
      {"0/1000001", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<ShareRequest> request = ParseShareRequest(c.text, error);
    ASSERT_EQ(request.has_value(), c.valid) << c.text << ": " << error;
    if (!request) {
      // Every rejection message names the --shard option, so the user sees which argument failed.
      EXPECT_NE(error.find("--shard"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(request->from_scheduler, c.from_scheduler) << c.text;
    EXPECT_EQ(request->index, c.index) << c.text;
    EXPECT_EQ(request->count, c.count) << c.text;
  }
}

TEST(JobShare, SchedulerVariables) {
  struct Case {
    const char* shard;
    SchedulerVariables variables;  // id, min, max, count, step, completion index
    std::optional<JobShare> share;
    const char* mentions = "";
  };
  // The Slurm cases expect the index (id − min) / step: id 13 with min 10 and step 3 gives 1. An
  // empty step acts as 1. The range must match the task count, so min 1, max 7, step 1 implies 7
  // ids against a count of 3, which is rejected as a list of ids.
  const Case cases[] = {
      {"auto", {"0", "0", "3", "4", "1", ""}, JobShare{0, 4}},
      {"auto", {"3", "0", "3", "4", "1", ""}, JobShare{3, 4}},
      // --array=1-4
      {"auto", {"1", "1", "4", "4", "1", ""}, JobShare{0, 4}},
      {"auto", {"4", "1", "4", "4", "", ""}, JobShare{3, 4}},
      // --array=10-16:3 (10, 13, 16)
      {"auto", {"13", "10", "16", "3", "3", ""}, JobShare{1, 3}},
      // An older Slurm without the highest id.
      {"auto", {"2", "0", "", "4", "", ""}, JobShare{2, 4}},
      {"auto/4", {"2", "0", "3", "4", "1", ""}, JobShare{2, 4}},
      {"auto/5", {"2", "0", "3", "4", "1", ""}, {}, "has 4 tasks"},
      // --array=1,3,7: no even range, whichever task asks.
      {"auto", {"1", "1", "7", "3", "1", ""}, {}, "list of ids"},
      {"auto", {"3", "1", "7", "3", "1", ""}, {}, "list of ids"},
      {"auto", {"x", "0", "3", "4", "1", ""}, {}, "must be numbers"},
      {"auto", {"2", "0", "3", "", "1", ""}, {}, "must be numbers"},
      // Kubernetes: the index from the variable, the count from the option.
      {"auto/3", {"", "", "", "", "", "2"}, JobShare{2, 3}},
      {"auto/3", {"", "", "", "", "", "3"}, {}, "not from 0 to 2"},
      {"auto", {"", "", "", "", "", "0"}, {}, "auto/N"},
      {"auto", {}, {}, "neither"},
      {"auto/2", {"0", "0", "1", "2", "1", "0"}, {}, "both"},
      // A share given outright ignores the variables.
      {"1/2", {"0", "0", "3", "4", "1", "3"}, JobShare{1, 2}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<ShareRequest> request = ParseShareRequest(c.shard, error);
    ASSERT_TRUE(request) << c.shard;
    const std::optional<JobShare> share = ResolveShare(*request, c.variables, error);
    // Failures compare as an empty optional, and the error must contain the case's mentions text.
    EXPECT_EQ(share, c.share) << c.shard << " id " << c.variables.slurm_task_id << ": " << error;
    if (!c.share) {
      EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace qs
