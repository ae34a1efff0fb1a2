// The texts the window and the command-line tool derive from the queue's
// typed state.
#include "engine/queue_state.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(QueueState, StartStopHintAndRateFollowTheProgress) {
  using enum QueueState;
  struct Row {
    QueueProgress progress;
    QueueCommand command;
    const char* hint;
    const char* rate;
  } rows[] = {
      {{}, QueueCommand::kStart, "Qova Strandel", "FPS"},
      // Start made the jobs; the button changes at the first job start.
      {{kRunning, 0, 3, false, 0, 0, 0, {}}, QueueCommand::kStart, "Qova Strandel", "FPS"},
      {{kRunning, 1, 3, true, 0, 228, 0, {}}, QueueCommand::kStop, "Qova Strandel", "FPS"},
      {{kRunning, 1, 3, true, 57, 228, 25, 25}, QueueCommand::kStop, "25% converted", "25 fps"},
      // Over 100 when the frame count was too small.
      {{kRunning, 1, 1, true, 300, 228, 132, 50}, QueueCommand::kStop, "132% converted", "50 fps"},
      // Between two jobs.
      {{kRunning, 1, 3, false, 0, 228, 0, {}}, QueueCommand::kStop, "Qova Strandel", "FPS"},
      {{kStopping, 2, 3, false, 0, 228, 0, {}}, QueueCommand::kStart, "Qova Strandel", "FPS"},
      {{kIdle, 3, 3, false, 0, 228, 0, {}}, QueueCommand::kStart, "Qova Strandel", "FPS"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(StartStopCommand(row.progress), row.command) << row.hint << " " << row.rate;
    EXPECT_EQ(TrayHint(row.progress), row.hint);
    EXPECT_EQ(RatePanelText(row.progress), row.rate);
  }
}

TEST(QueueState, TheButtonCaptionSaysTheCommand) {
  EXPECT_EQ(ButtonCaption(QueueCommand::kStart), "Start");
  EXPECT_EQ(ButtonCaption(QueueCommand::kStop), "Stop");
}

}  // namespace
}  // namespace qs
