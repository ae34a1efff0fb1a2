// The environment variables the programs read, all in one place, read once
// when a program starts (its first call of ProgramEnvironment::Current, which
// every main function makes before anything else) and kept for the run.
// README lists them.
#pragma once

#include <string>

namespace qs {

inline constexpr const char* kDefaultSystemFfmpeg = "/usr/bin/ffmpeg";

struct ProgramEnvironment {
  // QS_SYSTEM_FFMPEG: the FFmpeg program behind the encoder front and the
  // re-encoding component (ffprobe is looked for beside it).
  std::string system_ffmpeg = kDefaultSystemFfmpeg;
  // QS_FAKE_POWER=1: power actions are only announced, never carried out
  // (tests and dry checks).
  bool fake_power = false;
  // QS_COUNTDOWN_INTERVAL_MS: the tick of the power-off countdown (tests
  // shorten it); 1000 when unset or not a positive number.
  int countdown_interval_ms = 1000;
  // TMPDIR: where temporary folders go; "/tmp" when unset.
  std::string temp_folder = "/tmp";
  // HOME: where the file dialogs start; "/" when unset.
  std::string home = "/";
  // XDG_RUNTIME_DIR: the user's private runtime folder, where the window's
  // single-instance socket lives; empty when unset.
  std::string runtime_folder;
  // XDG_CONFIG_HOME, XDG_CACHE_HOME: where an installed program keeps the
  // user's settings and, without a runtime folder, its scripts; empty when
  // unset (HOME/.config and HOME/.cache then).
  std::string config_home;
  std::string cache_home;
  // QS_SOURCE_NOTES: set by the converter for each run of the encoder front:
  // the file of notes on the job's sources, which spares the front reading
  // them again (avs/source_notes.h). Empty when unset.
  std::string source_notes;
  // QS_OUTPUT_CHECK: set by the converter for each run of the encoder front:
  // where the front leaves its output check for the converter to make
  // (mediainfo/output_check_request.h). Empty when unset: the front checks
  // its output itself.
  std::string output_check_request;
  // A scheduler's task, for qova-strandel-cli --shard auto: Slurm's
  // SLURM_ARRAY_TASK_ID, _MIN, _MAX, _COUNT and _STEP, and Kubernetes'
  // JOB_COMPLETION_INDEX (an Indexed Job). Empty when unset.
  std::string slurm_array_task_id;
  std::string slurm_array_task_min;
  std::string slurm_array_task_max;
  std::string slurm_array_task_count;
  std::string slurm_array_task_step;
  std::string job_completion_index;

  // Reads the variables from `lookup` (getenv's shape).
  static ProgramEnvironment Read(const char* (*lookup)(const char* name));
  // This process's environment: read on the first call, then kept.
  // Thread-safe.
  static const ProgramEnvironment& Current();
};

// The system FFmpeg: QS_SYSTEM_FFMPEG when set, else /usr/bin/ffmpeg.
const std::string& SystemFfmpegPath();

}  // namespace qs
