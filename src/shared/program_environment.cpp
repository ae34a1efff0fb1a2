/*
 * Collects the environment variables the programs use into one ProgramEnvironment. Read fills it
 * through any getenv-shaped lookup. Current reads this process's environment once and returns that
 * same copy from then on. The FFmpeg path, TMPDIR and HOME keep their defaults when unset or
 * empty; the other texts are simply empty then.
 */
#include "shared/program_environment.h"

#include <cstdlib>

#include "shared/text.h"

namespace qs {
namespace {

const char* GetEnv(const char* name) {
  return std::getenv(name);
}

}  // namespace

ProgramEnvironment ProgramEnvironment::Read(const char* (*lookup)(const char* name)) {
  ProgramEnvironment env;
  // A variable that is unset (null) and one that is set but empty both come out as "", so the
  // checks below cannot tell them apart.
  auto text = [lookup](const char* name) -> std::string {
    const char* value = lookup(name);
    return value ? std::string(value) : std::string();
  };
  if (std::string v = text("QS_SYSTEM_FFMPEG"); !v.empty()) env.system_ffmpeg = v;
  // Only the exact text "1" turns it on; "true", "yes" or " 1" leave it off.
  env.fake_power = text("QS_FAKE_POWER") == "1";
  // "250" gives 250, while "0", "-5", "abc" or " 250" keep 1000, because ParseInt32 takes no
  // blanks and the value must be positive.
  if (auto ms = ParseInt32(text("QS_COUNTDOWN_INTERVAL_MS")); ms && *ms > 0) {
    env.countdown_interval_ms = *ms;
  }
  if (std::string v = text("TMPDIR"); !v.empty()) env.temp_folder = v;
  if (std::string v = text("HOME"); !v.empty()) env.home = v;
  env.runtime_folder = text("XDG_RUNTIME_DIR");
  env.config_home = text("XDG_CONFIG_HOME");
  env.cache_home = text("XDG_CACHE_HOME");
  env.source_notes = text("QS_SOURCE_NOTES");
  env.output_check_request = text("QS_OUTPUT_CHECK");
  env.slurm_array_task_id = text("SLURM_ARRAY_TASK_ID");
  env.slurm_array_task_min = text("SLURM_ARRAY_TASK_MIN");
  env.slurm_array_task_max = text("SLURM_ARRAY_TASK_MAX");
  env.slurm_array_task_count = text("SLURM_ARRAY_TASK_COUNT");
  env.slurm_array_task_step = text("SLURM_ARRAY_TASK_STEP");
  env.job_completion_index = text("JOB_COMPLETION_INDEX");
  return env;
}

const ProgramEnvironment& ProgramEnvironment::Current() {
  // A function-local static is initialised once, even when the first calls come at the same time;
  // changes to the environment made later are never seen.
  static const ProgramEnvironment env = Read(&GetEnv);
  return env;
}

const std::string& SystemFfmpegPath() {
  return ProgramEnvironment::Current().system_ffmpeg;
}

}  // namespace qs
