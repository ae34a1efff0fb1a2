// The encoder front's output check, made by the converter
// (mediainfo/output_check_request.h): this process has the FFmpeg libraries
// loaded already, so the front does not load them on every job only to read
// its output back once.
//
// Thread use: FinishHandedOverOutput runs on the encoder run's worker thread
// (EncoderRun::SetAfterExit); it touches only the files of its own job.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "engine/encoder_run.h"

namespace qs {

// Beside the job's script; the front finds it through the environment
// variable below, which the engine sets for each run.
inline constexpr std::string_view kOutputCheckRequestName = "ds-check.txt";
inline constexpr const char* kOutputCheckVariable = "QS_OUTPUT_CHECK";

// The end of a front run that was asked to hand its output check over in
// `request_path`: the request is read (only a plain file of this user's,
// see ReadRunFile) and removed; the partial file it names for `target` is
// checked and renamed over `target` when the run succeeded, was not stopped
// and the output is good, and removed otherwise. Returns what is wrong ("" when
// the output was committed, or when the run failed or was stopped, which
// tells for itself). A run that succeeded without a request that can be read
// is an error: its output was never checked, and `target` keeps what it held.
std::string FinishHandedOverOutput(const std::string& request_path, const std::string& target,
                                   const RunOutcome& outcome, const std::atomic<bool>& stopping);

}  // namespace qs
