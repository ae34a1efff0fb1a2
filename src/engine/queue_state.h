// The conversion queue's state as one typed value: what the engine is doing
// and how far the current job has come. Front ends read it (the engine's
// progress() and its progressChanged signal) and derive what they show from
// it: the Start/Stop command and its caption, the tray hint, the rate panel, the gauge.
// Plain values and pure functions; no threads, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/program_version.h"

namespace qs {

inline constexpr const char* kIdleRateText = "FPS";

enum class QueueState {
  kIdle,      // nothing queued, nothing running
  kRunning,   // a queue is being worked off (also while the next job waits for its tick)
  kStopping,  // Stop emptied the queue; a stopped encoder or re-encoding is still ending
};

struct QueueProgress {
  QueueState state = QueueState::kIdle;
  // The job started last, counting from 1; 0 before the queue's first job
  // has started (the button still says "Start" until then).
  int job_number = 0;
  int job_count = 0;  // jobs made by Start
  // A job is being converted (the tray icon animates); false between a job
  // end and the next job start.
  bool job_active = false;
  std::int64_t current_frame = 0;
  std::int64_t total_frames = 0;  // 0 when the frame count is not known
  // The gauge: the highest percentage reached in the current job (it never
  // moves down during a job; not limited to 100); 0 between jobs. With
  // several jobs: the percentage of their summed frames.
  std::int64_t percent = 0;
  // The speed measured at the last rate tick of the current job that saw
  // frames added; empty until then.
  std::optional<std::int64_t> frames_per_second;
  // Jobs being converted now: 0 or 1, unless several may run at once; then
  // the frames, the percentage and the speed above are their sums.
  int jobs_running = 0;

  bool operator==(const QueueProgress&) const = default;
};

// What the Start/Stop button does: stop the queue from its first job start
// until it ends or is stopped; start one otherwise (also between Start and
// the first job start, and while stopped work is still ending).
enum class QueueCommand { kStart, kStop };
QueueCommand StartStopCommand(const QueueProgress& progress);

// The button's caption: "Start" or "Stop".
std::string ButtonCaption(QueueCommand command);

// "<percent>% converted" once the gauge has moved in the current job,
// otherwise the program name.
std::string TrayHint(const QueueProgress& progress);

// "<n> fps" once a rate was measured in the current job, otherwise "FPS".
std::string RatePanelText(const QueueProgress& progress);

}  // namespace qs
