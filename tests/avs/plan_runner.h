// Test helpers: compile a script and run its plan with the system FFmpeg,
// then read frames and samples of the result back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avs/script_host.h"
#include "support/temp_dir.h"

namespace qs::avs::test {

// Compiles `text` (script file written into `folder` as "ds.avs"); fails
// the test with the host's message when it does not compile.
bool CompileIn(const std::string& folder, const std::string& text, FfmpegPlan& plan,
               HostOptions options = {});

// Runs the plan into `target` (video as lossless FFV1 in Matroska, audio as
// 16-bit PCM, unless `output_args` says otherwise).
bool RunPlan(const FfmpegPlan& plan, const std::string& target,
             std::vector<std::string> output_args = {});

// Number of video frames, decoded.
std::int64_t CountFrames(const std::string& path);
// Frame `index` as raw bytes in `pix_fmt` ("gray", "rgb24", "yuv444p").
std::string FrameBytes(const std::string& path, std::int64_t index, const std::string& pix_fmt);
// The whole audio track as mono 16-bit samples at its own rate.
std::vector<std::int16_t> AudioSamples(const std::string& path);
// Number of audio samples (per channel).
std::int64_t CountSamples(const std::string& path);

}  // namespace qs::avs::test

namespace qs::avs::test {

// A clip from lavfi sources: `video` such as "color=black:s=160x120:r=25:d=1"
// and optionally `audio` such as "sine=f=440:r=44100:d=1"; stored losslessly.
bool MakeLavfiClip(const std::string& path, const std::string& video,
                   const std::string& audio = "");

// Luma of pixel (x, y) of frame `index` (gray), and its chroma (yuv444p).
int LumaAt(const std::string& frame_gray, int width, int x, int y);

}  // namespace qs::avs::test

namespace qs::avs::test {

// A fixture with a fresh folder: scripts are compiled there and their plans
// run into numbered Matroska files.
class ScriptRunTest : public ::testing::Test {
 protected:
  // The source line the script builder writes for `path` (triple quotes, so
  // any name fits).
  static std::string Source(const std::string& path) {
    return "DirectShowSource(\"\"\"" + path + "\"\"\", fps=25).ConvertToYUY2\n";
  }
  // Compiles and runs `script`; the output path, or "" on failure.
  std::string Run(const std::string& script, FfmpegPlan* plan_out = nullptr,
                  HostOptions options = {});

  qs::test::TempDir dir_;
  int runs_ = 0;
};

}  // namespace qs::avs::test
