/*
 * Renders a script's first frame by compiling the text into an FfmpegPlan and running FFmpeg on it
 * with one raw rgb24 frame sent to stdout. It then requires exactly width × height × 3 bytes back.
 * Once the compile succeeds, its temp files are removed on every path. FfmpegFailure reduces
 * FFmpeg's stderr to its last line for the one-line error.
 */
#include "avs/script_frame.h"

#include <cstdio>

#include "process/process.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

// The last line FFmpeg printed, or its exit status.
std::string FfmpegFailure(const process::CapturedRun& run) {
  std::string message = Trim(run.error);
  if (auto line_end = message.rfind('\n'); line_end != std::string::npos)
    message = Trim(message.substr(line_end + 1));
  // With nothing on stderr, the exit status stands in as the message.
  if (message.empty()) message = "exit status " + std::to_string(run.status.ShellCode());
  return "FFmpeg failed: " + message;
}

void RemoveTempFiles(const FfmpegPlan& plan) {
  for (const std::string& file : plan.temp_files) std::remove(file.c_str());
}

}  // namespace

bool RenderFirstFrame(const std::string& text, const std::string& name, const HostOptions& options,
                      RgbFrame& frame, std::string& error) {
  // Reset first, so any failure leaves an empty frame.
  frame = RgbFrame();
  FfmpegPlan plan;
  if (!CompileScriptText(text, name, options, plan, error)) return false;
  if (plan.video_pad.empty() || plan.clip.width <= 0 || plan.clip.height <= 0) {
    RemoveTempFiles(plan);
    error = name + ": the script has no video";
    return false;
  }
  // Clearing the pad drops the audio -map from BuildFfmpegArgs.
  plan.audio_pad.clear();  // a picture: the sound is not read
  // Computed in size_t so large sizes do not overflow int: 320 x 240 gives 230400 bytes.
  const std::size_t bytes =
      static_cast<std::size_t>(plan.clip.width) * static_cast<std::size_t>(plan.clip.height) * 3;
  process::LaunchOptions launch;
  launch.argv = {options.ffmpeg_path, "-nostdin", "-hide_banner", "-nostats", "-loglevel", "error"};
  for (std::string& arg :
       BuildFfmpegArgs(plan, {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24"}, "pipe:1"))
    launch.argv.push_back(std::move(arg));
  process::CapturedRun run = process::RunAndCapture(launch, options.cancelled, bytes + 1);
  // Removed before the result is examined, so no return below leaves temp files behind.
  RemoveTempFiles(plan);
  if (run.cancelled) {
    error = "cancelled";
    return false;
  }
  if (!run.started) {
    error = run.start_error;
    return false;
  }
  if (run.status.ShellCode() != 0) {
    error = FfmpegFailure(run);
    return false;
  }
  // Catches output of the wrong size, for example when zero frames were written.
  if (run.output.size() != bytes) {
    error = "FFmpeg gave " + std::to_string(run.output.size()) + " bytes for a picture of " +
            std::to_string(plan.clip.width) + " x " + std::to_string(plan.clip.height);
    return false;
  }
  frame.width = plan.clip.width;
  frame.height = plan.clip.height;
  frame.rgb.assign(run.output.begin(), run.output.end());
  return true;
}

}  // namespace qs::avs
