/*
 * Turns an EntryStatus into the text users see, with a factory for error statuses that carry a
 * reason.
 */
#include "filelist/entry_status.h"

#include <utility>

namespace qs {

EntryStatus EntryStatus::Error(std::string reason) {
  EntryStatus status(EntryState::kError);
  status.reason = std::move(reason);
  return status;
}

std::string EntryStatusText(const EntryStatus& status) {
  switch (status.state) {
    case EntryState::kReady:
      return "Ready";
    case EntryState::kNotFound:
      return "Not found";
    case EntryState::kWaiting:
      return "Waiting";
    case EntryState::kConverting:
      return "Converting";
    case EntryState::kComplete:
      return "Complete";
    case EntryState::kCancelled:
      return "Cancelled";
    case EntryState::kError:
      return "Error: " + status.reason;
    case EntryState::kDoneElsewhere:
      return "Done by another process";
    case EntryState::kHeldElsewhere:
      return "Held by another process";
  }
  // Each case above returns, so this is reached only for a state value that no enumerator names,
  // for example one made by a cast.
  return "";
}

}  // namespace qs
