#include "cli/cli_state_printer.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "cli/cli_run.h"

namespace qs::cli {
namespace {

// What a FILE that is there but is no regular file is ("folder", "named
// pipe", "device", "socket"); empty for a regular file or nothing at all.
std::string NotRegularFileKind(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return "";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISFIFO(info.st_mode)) return "named pipe";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "device";
  if (S_ISSOCK(info.st_mode)) return "socket";
  return "";
}

// The state line's text: the list's "Not found" also stands for a FILE that
// is there but cannot be converted, which the line names for what it is.
std::string StateShown(const FileListEntry& entry) {
  const std::string text = EntryStatusText(entry.status);
  if (entry.status.state != EntryState::kNotFound) return text;
  const std::string kind = NotRegularFileKind(entry.source);
  return kind.empty() ? text : "Not a regular file: " + kind;
}

}  // namespace

bool StandardOutputPipeClosed() {
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  pollfd p{STDOUT_FILENO, 0, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
}

void StatePrinter::AfterInsert(std::size_t first_row, std::size_t count) {
  for (std::size_t row = first_row; row < first_row + count; ++row) Print(row);
}

void StatePrinter::EntryChanged(std::size_t row, EntryField field) {
  if (field == EntryField::State) Print(row);
}

void StatePrinter::SetOutputClosedHandler(std::function<void()> handler) {
  on_output_closed_ = std::move(handler);
  if (output_closed_ && on_output_closed_) on_output_closed_();
}

void StatePrinter::ShowProgress(const std::string& line) {
  if (!progress_) return;
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  progress_shown_ = true;
}

void StatePrinter::ClearProgress() {
  if (!progress_shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  progress_shown_ = false;
}

void StatePrinter::PrintLine(const std::string& state, const std::string& source) {
  ClearProgress();
  if (output_closed_) return;
  out_ << EscapeLineText(state) << '\t' << EscapeLineText(source) << std::endl;
  if (!out_) {
    output_closed_ = true;
    if (on_output_closed_) on_output_closed_();
  }
}

void StatePrinter::Print(std::size_t row) {
  const FileListEntry& entry = list_.At(row);
  PrintLine(StateShown(entry), entry.source);
}

}  // namespace qs::cli
