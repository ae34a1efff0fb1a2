#include "engine/front_output_check.h"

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
  std::string text;
  if (!ReadWholeFile(request_path, text, 4096)) return "";
  std::error_code ec;
  std::filesystem::remove(request_path, ec);
  const std::optional<OutputCheckRequest> request = ParseOutputCheckRequest(text);
  // Without a readable request the partial file is not known here; the
  // engine removes the one the front's process id names when it drops the run.
  if (!request) return "the encoder front handed over an unreadable output check";
  const std::string partial = PartialOutputPath(target, request->writer_tag);
  const bool succeeded = outcome.exited && outcome.exit_status == 0;
  if (!succeeded || stopping.load()) {
    DiscardPartialOutput(partial);
    return "";
  }
  std::string error;
  FinishPartialOutput(
      partial, target,
      [&](const std::string& path) { return CheckOutputFile(path, request->expected); },
      [&] { return stopping.load(); }, error);
  return error;
}

}  // namespace qs
