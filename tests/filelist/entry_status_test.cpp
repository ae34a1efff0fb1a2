// The texts an entry's status is shown as: the window's "State" column, the
// command-line tool's state lines and the log's error lines.
#include "filelist/entry_status.h"

#include <gtest/gtest.h>

#include "support/entry_status_print.h"

namespace qs {
namespace {

// An error's text is "Error: " followed by its reason exactly as given, an empty reason included;
// every other state has a fixed text of its own.
TEST(EntryStatus, EveryStateHasItsText) {
  const struct {
    EntryStatus status;
    const char* text;
  } rows[] = {
      {EntryState::kReady, "Ready"},
      {EntryState::kNotFound, "Not found"},
      {EntryState::kWaiting, "Waiting"},
      {EntryState::kConverting, "Converting"},
      {EntryState::kComplete, "Complete"},
      {EntryState::kCancelled, "Cancelled"},
      {EntryStatus::Error("incorrect bitrate, framerate, width or heigh"),
       "Error: incorrect bitrate, framerate, width or heigh"},
      {EntryStatus::Error("encoder stalled (no progress for 300 s)"),
       "Error: encoder stalled (no progress for 300 s)"},
      {EntryStatus::Error(""), "Error: "},
      {EntryState::kDoneElsewhere, "Done by another process"},
      {EntryState::kHeldElsewhere, "Held by another process"},
  };
  for (const auto& row : rows) EXPECT_EQ(EntryStatusText(row.status), row.text);
}

// EntryStatus converts from a bare EntryState and defaults to kReady. Errors compare by their
// reason as well as their state, so two errors differ when their reasons do. An error with an
// empty reason is still no other state.
TEST(EntryStatus, TheReasonTellsErrorsApart) {
  EXPECT_EQ(EntryStatus(), EntryState::kReady);
  EXPECT_EQ(EntryStatus::Error("a"), EntryStatus::Error("a"));
  EXPECT_NE(EntryStatus::Error("a"), EntryStatus::Error("b"));
  EXPECT_NE(EntryStatus::Error(""), EntryState::kComplete);
}

}  // namespace
}  // namespace qs
