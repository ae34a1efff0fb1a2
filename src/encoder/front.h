// The encoder front `data/ffmpeg`: reads the legacy command line, compiles
// the script and runs the system FFmpeg (SystemFfmpegPath) on it.
#pragma once

#include <string>
#include <vector>

namespace qs::encoder {

// `args` are the items after the program name. Returns the exit status:
// FFmpeg's when it ran, 1 after one line on standard error for the front's
// own failures. A termination signal ends the process by that signal once
// children and temporary files are gone.
int RunEncoderFront(const std::vector<std::string>& args);

}  // namespace qs::encoder
