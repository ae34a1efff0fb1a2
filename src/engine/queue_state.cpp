#include "engine/queue_state.h"

#include "engine/progress.h"

namespace qs {

std::string ButtonCaption(const QueueProgress& progress) {
  return progress.state == QueueState::kRunning && progress.job_number > 0 ? "Stop" : "Start";
}

std::string TrayHint(const QueueProgress& progress) {
  return progress.percent > 0 ? PercentHint(progress.percent) : kProgramName;
}

std::string RatePanelText(const QueueProgress& progress) {
  return progress.frames_per_second ? RateText(*progress.frames_per_second) : kIdleRateText;
}

}  // namespace qs
