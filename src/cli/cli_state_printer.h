// The state lines of a command-line conversion: "<state>\t<source>" for every
// state change of the list, and the live progress line on a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "filelist/file_list.h"

namespace qs::cli {

// The state line of a FILE left out as the same file as an earlier FILE,
// which it is followed by.
inline constexpr std::string_view kSameFileSkipped = "Skipped: the same file as ";

// True when standard output is a pipe whose reading end has been closed.
bool StandardOutputPipeClosed();

// Prints entry states as they change, and the progress line on a terminal.
// Runs on the list's owner thread, inside the list's notifications.
class StatePrinter : public FileListObserver {
 public:
  StatePrinter(const FileList& list, std::ostream& out, bool progress)
      : list_(list), out_(out), progress_(progress) {}

  void AfterInsert(std::size_t first_row, std::size_t count) override;
  void EntryChanged(std::size_t row, EntryField field) override;

  // Called once when a state line could not be written (standard output
  // was closed), or at once when that happened already. It must not change
  // the list; it may only schedule work.
  void SetOutputClosedHandler(std::function<void()> handler);

  void ShowProgress(const std::string& line);
  void ClearProgress();

  // A state line; also for a FILE that has no entry of its own.
  void PrintLine(const std::string& state, const std::string& source);

 private:
  void Print(std::size_t row);

  const FileList& list_;
  std::ostream& out_;
  bool progress_;
  bool progress_shown_ = false;
  bool output_closed_ = false;
  std::function<void()> on_output_closed_;
};

}  // namespace qs::cli
