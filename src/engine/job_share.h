// Which jobs of a batch one process converts when a scheduler runs the
// converter as many tasks (a Slurm job array, a Kubernetes Indexed Job).
//
// Every task plans the whole list exactly as a single run would (the same
// targets, the same numbered names), then keeps its share: job k (counting
// from 0 in plan order) belongs to share k mod count. So the shares never
// overlap, every job has exactly one, and a task run again converts the same
// jobs.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// One share of a batch: `index` from 0 to count - 1.
struct JobShare {
  int index = 0;
  int count = 1;

  bool Holds(std::size_t job_index) const {
    return static_cast<int>(job_index % static_cast<std::size_t>(count)) == index;
  }
  // "2/4"
  std::string Text() const;
  bool operator==(const JobShare&) const = default;
};

// The most shares a batch may be split into.
inline constexpr int kMaxShares = 1'000'000;

// What --shard asked for: a share (I/N), or the scheduler's (auto, auto/N).
struct ShareRequest {
  bool from_scheduler = false;
  std::optional<int> index;  // I; unset with auto
  std::optional<int> count;  // N; unset with a bare auto
};

// "I/N" (0 <= I < N), "auto" or "auto/N". None, with the reason in `error`,
// for anything else.
std::optional<ShareRequest> ParseShareRequest(std::string_view text, std::string& error);

// The scheduler's variables as found in the environment (empty when unset).
struct SchedulerVariables {
  std::string slurm_task_id;     // SLURM_ARRAY_TASK_ID
  std::string slurm_task_min;    // SLURM_ARRAY_TASK_MIN
  std::string slurm_task_max;    // SLURM_ARRAY_TASK_MAX
  std::string slurm_task_count;  // SLURM_ARRAY_TASK_COUNT
  std::string slurm_task_step;   // SLURM_ARRAY_TASK_STEP
  std::string completion_index;  // JOB_COMPLETION_INDEX (Kubernetes Indexed Job)
};

// The share a request stands for. A Slurm array task's share is its place
// in the array: (task id - lowest id) / step, out of the array's task count;
// an array given as a list of ids that is no even range (its highest id is
// not lowest + (count - 1) * step) has no such place and is refused. A Kubernetes index needs the
// count from the request (auto/N). A count in the request must agree with Slurm's. None, with the
// reason in `error`, when the variables do not give one share.
std::optional<JobShare> ResolveShare(const ShareRequest& request,
                                     const SchedulerVariables& variables, std::string& error);

}  // namespace qs
