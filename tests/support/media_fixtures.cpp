#include "support/media_fixtures.h"

#include <gtest/gtest.h>

#include "shared/text.h"
#include "support/run_program.h"

namespace qs::test {

bool Ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                   "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult r = RunProgram(argv);
  EXPECT_EQ(r.exit_code, 0) << "ffmpeg failed: " << r.err;
  return r.exit_code == 0;
}

bool MakeClip(const std::string& path, double seconds, int width, int height,
              const std::string& fps, bool with_audio) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string duration = std::to_string(seconds);
  std::vector<std::string> args = {"-f", "lavfi", "-i",
                                   "testsrc=size=" + size + ":rate=" + fps + ":duration=" + duration};
  if (with_audio) {
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=44100:duration=" + duration});
  }
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-shortest", path});
  return Ffmpeg(args);
}

std::string ProbeField(const std::string& path, const std::string& stream,
                       const std::string& entry) {
  ProgramResult r = RunProgram({"ffprobe", "-v", "error", "-select_streams", stream,
                                "-show_entries", entry, "-of", "default=nw=1:nk=1", path});
  return Trim(r.out);
}

}  // namespace qs::test
