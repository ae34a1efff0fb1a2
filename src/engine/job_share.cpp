/*
 * Reads the --shard text into a ShareRequest, then resolves that request into one JobShare, either
 * from the request itself or from the scheduler's variables. ParseShareRequest checks the text's
 * form, and ResolveShare checks the request against the environment. Every count passes through
 * Count, which limits it to 1 to kMaxShares. Each failure returns no value and puts a message
 * naming the fault in `error`.
 */
#include "engine/job_share.h"

#include "shared/text.h"

namespace qs {
namespace {

std::optional<int> Count(std::string_view text) {
  const std::optional<std::int32_t> n = ParseInt32(text);
  // Zero, negative numbers, text that is not a number and counts above kMaxShares are all refused.
  if (!n || *n < 1 || *n > kMaxShares) return std::nullopt;
  return *n;
}

}  // namespace

std::string JobShare::Text() const {
  return std::to_string(index) + "/" + std::to_string(count);
}

std::optional<ShareRequest> ParseShareRequest(std::string_view text, std::string& error) {
  ShareRequest request;
  // Without a '/', `find` returns npos and `first` is the whole text, so "auto" and a bare "3"
  // reach the checks below; "3" then fails because it has no count.
  const std::size_t slash = text.find('/');
  const std::string_view first = text.substr(0, slash);
  if (slash != std::string_view::npos) {
    request.count = Count(text.substr(slash + 1));
    if (!request.count) {
      error = "--shard: '" + std::string(text) + "' has no count from 1 to " +
              std::to_string(kMaxShares) + " after the '/'";
      return std::nullopt;
    }
  }
  // "auto" is taken with or without a count; the index is left unset for ResolveShare to find.
  if (first == "auto") {
    request.from_scheduler = true;
    return request;
  }
  const std::optional<std::int32_t> index = ParseInt32(first);
  // "2/4" passes; "4/4", "-1/4" and "x/4" are refused.
  if (!request.count || !index || *index < 0 || *index >= *request.count) {
    error =
        "--shard: '" + std::string(text) + "' is not I/N with I from 0 to N-1, 'auto' or 'auto/N'";
    return std::nullopt;
  }
  request.index = *index;
  return request;
}

std::optional<JobShare> ResolveShare(const ShareRequest& request,
                                     const SchedulerVariables& variables, std::string& error) {
  // A request that is not from the scheduler always has both an index and a count, because
  // ParseShareRequest returns it only with both set.
  if (!request.from_scheduler) return JobShare{*request.index, *request.count};
  // A variable counts as set when it is not empty.
  const bool slurm = !variables.slurm_task_id.empty();
  const bool kubernetes = !variables.completion_index.empty();
  if (slurm && kubernetes) {
    error =
        "--shard auto: both SLURM_ARRAY_TASK_ID and JOB_COMPLETION_INDEX are set; give --shard "
        "I/N";
    return std::nullopt;
  }
  if (kubernetes) {
    const std::optional<std::int32_t> index = ParseInt32(variables.completion_index);
    if (!request.count) {
      error = "--shard auto: JOB_COMPLETION_INDEX gives no count; give it as --shard auto/N";
      return std::nullopt;
    }
    if (!index || *index < 0 || *index >= *request.count) {
      error = "--shard auto/" + std::to_string(*request.count) + ": JOB_COMPLETION_INDEX '" +
              variables.completion_index + "' is not from 0 to " +
              std::to_string(*request.count - 1);
      return std::nullopt;
    }
    // Example: "auto/4" with JOB_COMPLETION_INDEX=3 gives share 3/4.
    return JobShare{*index, *request.count};
  }
  if (!slurm) {
    error =
        "--shard auto: neither SLURM_ARRAY_TASK_ID nor JOB_COMPLETION_INDEX is set (not a task "
        "of a job array or an Indexed Job)";
    return std::nullopt;
  }
  const std::optional<std::int32_t> id = ParseInt32(variables.slurm_task_id);
  const std::optional<std::int32_t> min = ParseInt32(variables.slurm_task_min);
  const std::optional<int> count = Count(variables.slurm_task_count);
  // An unset variable takes `fallback`; a variable that is set but is not a number gives no value
  // and is refused below.
  auto optional_number = [](const std::string& text, std::int32_t fallback) {
    return text.empty() ? std::optional<std::int32_t>(fallback) : ParseInt32(text);
  };
  const std::optional<std::int32_t> step = optional_number(variables.slurm_task_step, 1);
  if (!id || !min || !count || !step || *step < 1) {
    error =
        "--shard auto: SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_COUNT must "
        "be numbers (SLURM_ARRAY_TASK_MAX and SLURM_ARRAY_TASK_STEP too, when set)";
    return std::nullopt;
  }
  // Computed in 64 bits so a large minimum plus (count - 1) * step cannot overflow. Example:
  // minimum 10, count 4, step 5 gives 25.
  const std::int64_t range_max =
      static_cast<std::int64_t>(*min) + static_cast<std::int64_t>(*count - 1) * *step;
  // An unset SLURM_ARRAY_TASK_MAX falls back to the computed range_max and so passes the check
  // below.
  const std::optional<std::int32_t> max =
      optional_number(variables.slurm_task_max, static_cast<std::int32_t>(range_max));
  if (request.count && *request.count != *count) {
    error = "--shard auto/" + std::to_string(*request.count) + ": the array has " +
            std::to_string(*count) + " tasks";
    return std::nullopt;
  }
  const std::int64_t offset = static_cast<std::int64_t>(*id) - *min;
  // Example: minimum 10, step 5, count 4 and id 20 give offset 10, which is 2 steps, so the share
  // is 2/4. An id of 12 gives offset 2, which is not a multiple of 5, and is refused.
  if (!max || *max != range_max || offset < 0 || offset % *step != 0 || offset / *step >= *count) {
    error = "--shard auto: task " + variables.slurm_task_id + " has no place in an even range of " +
            std::to_string(*count) + " tasks from " + variables.slurm_task_min +
            " (an array given as a list of ids); give --shard I/N";
    return std::nullopt;
  }
  return JobShare{static_cast<int>(offset / *step), *count};
}

}  // namespace qs
