/*
 * Implements the test helpers that compile script text into an FfmpegPlan, run that plan through
 * the system ffmpeg and read the output back with ffprobe and ffmpeg. CompileIn writes the script
 * to a file and compiles it, and RunPlan adds the arguments from BuildFfmpegArgs to a fixed ffmpeg
 * prefix. CountFrames, FrameBytes and AudioSamples turn an output file into plain numbers, bytes
 * and samples. ScriptRunTest::Run chains CompileIn and RunPlan into a fresh numbered output file
 * and returns "" if either step fails, so callers can assert on an empty result.
 */
#include "plan_runner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shared/atomic_file.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::avs::test {

bool CompileIn(const std::string& folder, const std::string& text, FfmpegPlan& plan,
               HostOptions options) {
  // The script always goes to folder/ds.avs, so a second compile in the same folder overwrites the
  // first one's file.
  std::string path = folder + "/ds.avs";
  EXPECT_TRUE(WriteFileAtomically(path, text));
  // The host's temp folder is forced to the same folder, replacing any temp_folder the caller put
  // in options.
  options.temp_folder = folder;
  std::string error;
  bool ok = CompileScript(path, options, plan, error);
  EXPECT_TRUE(ok) << error << "\nscript:\n" << text;
  return ok;
}

bool RunPlan(const FfmpegPlan& plan, const std::string& target,
             std::vector<std::string> output_args) {
  // Default codecs: lossless FFV1 for video, and 16-bit PCM for audio only when the plan has a
  // non-empty audio_pad.
  if (output_args.empty()) {
    output_args = {"-c:v", "ffv1"};
    if (!plan.audio_pad.empty()) output_args.insert(output_args.end(), {"-c:a", "pcm_s16le"});
  }
  // -nostdin stops ffmpeg reading the terminal, and -y lets it overwrite an existing target, so
  // tests can reuse one output name.
  std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                   "-loglevel", "error",    "-y"};
  auto args = BuildFfmpegArgs(plan, output_args, target);
  argv.insert(argv.end(), args.begin(), args.end());
  qs::test::ProgramResult r = qs::test::RunProgram(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err << "\ngraph: " << plan.filter_graph;
  return r.exit_code == 0;
}

std::int64_t CountFrames(const std::string& path) {
  auto r =
      qs::test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
  // atoll gives 0 when ffprobe printed nothing, so a missing or unreadable video stream counts as
  // zero frames.
  return std::atoll(r.out.c_str());
}

std::string FrameBytes(const std::string& path, std::int64_t index, const std::string& pix_fmt) {
  // select=eq(n\,index) keeps only the frame numbered index. The comma is escaped so ffmpeg's
  // filter parser does not split there. The raw bytes go to stdout ("-").
  auto r = qs::test::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-vf",
                                 "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1",
                                 "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"});
  return r.out;
}

std::vector<std::int16_t> AudioSamples(const std::string& path) {
  auto r = qs::test::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0",
                                 "-ac", "1", "-f", "s16le", "-"});
  // Two bytes per sample, so an odd trailing byte is dropped. Empty output gives an empty vector
  // and skips the memcpy.
  std::vector<std::int16_t> s(r.out.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), r.out.data(), s.size() * 2);
  return s;
}

std::int64_t CountSamples(const std::string& path) {
  return static_cast<std::int64_t>(AudioSamples(path).size());
}

}  // namespace qs::avs::test

namespace qs::avs::test {

bool MakeLavfiClip(const std::string& path, const std::string& video, const std::string& audio) {
  // The video source is the first input and the optional audio source the second. Both are encoded
  // losslessly, with video in yuv420p.
  std::vector<std::string> args = {"-f", "lavfi", "-i", video};
  if (!audio.empty()) args.insert(args.end(), {"-f", "lavfi", "-i", audio});
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-c:v", "ffv1"});
  if (!audio.empty()) args.insert(args.end(), {"-c:a", "pcm_s16le"});
  args.push_back(path);
  return qs::test::Ffmpeg(args);
}

int LumaAt(const std::string& frame_gray, int width, int x, int y) {
  // Row-major index: for width 64, pixel (30, 7) is byte 7*64+30 = 478. Any index past the end of
  // the frame gives -1 rather than reading out of range.
  std::size_t at = static_cast<std::size_t>(y) * width + x;
  return at < frame_gray.size() ? static_cast<unsigned char>(frame_gray[at]) : -1;
}

}  // namespace qs::avs::test

namespace qs::avs::test {

std::string ScriptRunTest::Run(const std::string& script, FfmpegPlan* plan_out,
                               HostOptions options) {
  FfmpegPlan plan;
  if (!CompileIn(dir_.path(), script, plan, options)) return "";
  // runs_ is incremented first, so the first output is out1.mkv. Each call gets its own file, so
  // earlier outputs stay readable.
  std::string out = dir_.File("out" + std::to_string(++runs_) + ".mkv");
  if (!RunPlan(plan, out)) return "";
  // plan_out is written only after both steps succeed.
  if (plan_out) *plan_out = plan;
  return out;
}

}  // namespace qs::avs::test
