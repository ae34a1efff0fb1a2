// One place where a job of the queue is at work, and what stays of it until
// the slot's next job starts (the re-encoding component instance).
//
// What belongs to one job is held as one value (JobSlot::Work) and reset as
// one at the job's start (Begin). Each start takes a serial of its own:
// events of the job's run and re-encoding carry the serial they were made
// for, and IsCurrent tells a late one (of an earlier job, or of a job Stop
// ended) from one for the job at work.
//
// Thread use: the engine's thread, but for `current_frame`, which the
// re-encoding component counts on its own. Owned by the engine; never moves,
// so the events of its run and re-encoding may refer to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/encoder_run.h"
#include "engine/engine_reencode.h"
#include "engine/job_plan.h"
#include "engine/progress.h"
#include "engine/progress_signs.h"
#include "engine/stall_watchdog.h"

namespace qs {

// The converter at work for a job: the script is being prepared, the encoder
// front runs, or the re-encoding component works.
enum class ActiveConverter { kPreparing, kEncoderFront, kReencoder };

class JobSlot {
 public:
  // What belongs to the job at work; a fresh value at each start.
  struct Work {
    cl_job job;
    JobPlan plan;
    ActiveConverter converter = ActiveConverter::kPreparing;
    std::int64_t shown_frame = 0;  // what the progress value shows of it
    std::int64_t previous_frame = 0;
    std::int64_t percent_done = 0;
    std::int64_t gauge = 0;  // the job's highest percentage
    std::optional<std::int64_t> frames_per_second;
    bool error_matched = false;  // also set when the job failed otherwise
    std::size_t chunk_cursor = 0;
    ErrorScanner scanner;
    ProgressSigns progress_signs;  // what of the run's output moved, for the watchdog
    bool reencode_completed = false;
    std::string reencode_failure;
  };

  JobSlot(int index, JobPaths paths, int stall_timeout_ms)
      : index(index), paths(std::move(paths)), watchdog(stall_timeout_ms) {}

  // Takes `job` with the start number `serial`: every per-job field starts
  // afresh, the watchdog too.
  void Begin(const cl_job& job, std::uint64_t serial);
  // Ends the job at work; its late events are dropped from here on.
  void Release() {
    busy_ = false;
    serial_ = 0;
  }
  // Leaves the job busy but makes every event still on its way a late one
  // (Stop: the job is cancelled once its work has ended).
  void ForgetEvents() { serial_ = 0; }

  // True while the job that started with `serial` is at work here.
  bool IsCurrent(std::uint64_t serial) const { return busy_ && serial_ == serial; }
  bool busy() const { return busy_; }
  std::uint64_t serial() const { return serial_; }

  const int index;
  const JobPaths paths;
  Work work;
  // The frame the job has reached; the re-encoding component counts too.
  std::atomic<std::int64_t> current_frame{0};
  StallWatchdog watchdog;
  std::unique_ptr<EncoderRun> run;
  std::unique_ptr<ReencodeSession> reencoder;
  // Set by Stop: the session may still be ending and is waited for, not
  // joined on the engine's thread. A session that completed is merely
  // finishing.
  bool reencoder_stopped = false;

 private:
  bool busy_ = false;
  std::uint64_t serial_ = 0;
};

}  // namespace qs
