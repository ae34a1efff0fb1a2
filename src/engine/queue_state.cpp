/*
 * Derives the Start/Stop command, its caption, the tray hint and the rate panel text from one
 * QueueProgress value.
 */
#include "engine/queue_state.h"

#include "engine/progress.h"

namespace qs {

QueueCommand StartStopCommand(const QueueProgress& progress) {
  // kStopping, and a running queue before its first job, both give Start.
  return progress.state == QueueState::kRunning && progress.job_number > 0 ? QueueCommand::kStop
                                                                           : QueueCommand::kStart;
}

std::string ButtonCaption(QueueCommand command) {
  return command == QueueCommand::kStop ? "Stop" : "Start";
}

std::string TrayHint(const QueueProgress& progress) {
  return progress.percent > 0 ? PercentHint(progress.percent) : kProgramName;
}

std::string RatePanelText(const QueueProgress& progress) {
  return progress.frames_per_second ? RateText(*progress.frames_per_second) : kIdleRateText;
}

}  // namespace qs
