// The state of a list entry as a value, and the one place that turns it into
// the text users see: the window's "State" column, the command-line tool's
// state lines and the log's error lines all show EntryStatusText. Code
// decides on the value, never on its text.
#pragma once

#include <string>

namespace qs {

enum class EntryState {
  kReady,       // added, and a file exists at its path
  kNotFound,    // added, and no file exists at its path
  kWaiting,     // Start made a job for it
  kConverting,  // its job has started
  kComplete,    // its job ended well
  kCancelled,   // the queue was stopped while its job was queued or running
  kError,       // its job failed; the status's reason says why
  // The command-line tool's batches: the job is left to another process,
  // which converted it already or converts it now.
  kDoneElsewhere,
  kHeldElsewhere,
};

struct EntryStatus {
  // Implicit, so that a state without a reason reads as itself.
  EntryStatus(EntryState state = EntryState::kReady) : state(state) {}
  static EntryStatus Error(std::string reason);

  EntryState state;
  std::string reason;  // why the job failed (kError); empty otherwise

  bool operator==(const EntryStatus&) const = default;
};

// "Ready", "Not found", "Waiting", "Converting", "Complete", "Cancelled",
// "Error: <reason>", "Done by another process", "Held by another process".
std::string EntryStatusText(const EntryStatus& status);

}  // namespace qs
