// Temporary: AVI and WMV output are not wired to the re-encoding component
// yet. Each such job ends at once with an error so the queue goes on.
#include "engine/engine_reencode.h"

namespace qs {

namespace {
constexpr const char* kNotAvailable = "AVI and WMV output are not available yet";
}

std::unique_ptr<ReencodeSession> StartReencodingJob(const ReencodeJob&, ReencodeEvents events) {
  if (events.failed) events.failed(kNotAvailable);
  if (events.completed) events.completed();
  return nullptr;
}

std::vector<std::string> DescribeReencodingSettings(const ReencodeJob&) {
  return {std::string("(") + kNotAvailable + ")"};
}

}  // namespace qs
