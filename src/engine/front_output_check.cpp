#include "engine/front_output_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "mediainfo/output_check.h"
#include "mediainfo/output_check_request.h"
#include "shared/atomic_file.h"
#include "shared/partial_output.h"

namespace qs {

std::string FinishHandedOverOutput(const std::string& request_path, const std::string& target,
                                   const RunOutcome& outcome, const std::atomic<bool>& stopping) {
  struct stat info {};
  const bool missing = ::lstat(request_path.c_str(), &info) != 0 && errno == ENOENT;
  std::string text;
  std::string unreadable;
  const bool read = !missing && ReadRunFile(request_path, text, 4096, &unreadable);
  std::error_code ec;
  std::filesystem::remove(request_path, ec);
  const std::optional<OutputCheckRequest> request =
      read ? ParseOutputCheckRequest(text) : std::nullopt;
  const bool succeeded = outcome.exited && outcome.exit_status == 0;
  // A run that failed or was stopped ends as such; its partial file goes.
  // Without a request the partial file is not known here: the engine removes
  // the one the front's process id names when it drops the run.
  if (!succeeded || stopping.load()) {
    if (request) DiscardPartialOutput(PartialOutputPath(target, request->writer_tag));
    return "";
  }
  // The front writes its request after every run that succeeded, so none
  // here means the output was never checked: never a finished job.
  if (missing) return "the encoder front handed over no output check";
  if (!read) return "the encoder front's output check cannot be read: " + unreadable;
  if (!request) return "the encoder front handed over an unreadable output check";
  const std::string partial = PartialOutputPath(target, request->writer_tag);
  std::string error;
  FinishPartialOutput(
      partial, target,
      [&](const std::string& path) { return CheckOutputFile(path, request->expected); },
      [&] { return stopping.load(); }, error);
  return error;
}

}  // namespace qs
