// One picture of a script: what the converted file would show as the
// script's first frame, rendered by the same compile and the same system
// FFmpeg a conversion uses. For previews.
//
// Threads: reentrant; call it from a worker, never from a GUI thread (it
// runs FFmpeg and waits for it). `options.cancelled` is polled while it
// waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avs/script_host.h"

namespace qs::avs {

// 8-bit red, green and blue, rows top to bottom, width x 3 bytes a row.
struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Compiles the script text (`name` in messages) and renders its first
// frame. False with one line in `error` when the script does not compile,
// has no video, FFmpeg fails or the run was cancelled ("cancelled").
bool RenderFirstFrame(const std::string& text, const std::string& name, const HostOptions& options,
                      RgbFrame& frame, std::string& error);

}  // namespace qs::avs
