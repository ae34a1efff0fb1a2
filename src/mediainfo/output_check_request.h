// The output check handed over by the encoder front to the converter that
// started it. The converter has the FFmpeg libraries loaded already; the
// front would have to load them (and the hundred-odd libraries behind them)
// on every job just to read its output back once. So, when the converter
// asks for it, the front leaves its finished output at the partial name and
// writes this request instead; the converter checks the partial file and
// renames it over the target, or reports what is wrong and removes it.
//
// The request names the partial file by its writer tag only: the converter
// derives the path from the job's own target (shared/partial_output.h), so
// the request can point at no other file. One line per field, numbers
// written exactly and independently of the locale. Plain functions, any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mediainfo/output_check.h"

namespace qs {

struct OutputCheckRequest {
  std::string writer_tag;  // the partial file's tag: digits only (a process id)
  OutputExpectation expected;
};

std::string OutputCheckRequestText(const OutputCheckRequest& request);

// None when the text is not one whole request (a missing or unknown field, a
// tag that is not all digits, a length that is no finite number >= 0).
std::optional<OutputCheckRequest> ParseOutputCheckRequest(std::string_view text);

}  // namespace qs
