// qova-strandel-cli --info, run as a user would run it.
#include <gtest/gtest.h>

#include <string>

#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

const std::string kCli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";

TEST(CliInfo, PrintsOneTreePerFile) {
  test::TempDir dir;
  std::string avi = dir.File("clip.avi");
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f",
                            "lavfi", "-i", "sine=duration=2:sample_rate=22050", "-ac", "2", "-c:v",
                            "mpeg4", "-vtag", "XVID", "-c:a", "pcm_s16le", avi}));
  std::string text = dir.Write("readme.mkv", "plain words\n");
  std::string missing = dir.File("gone.avi");

  test::ProgramResult r = test::RunProgram({kCli, "--info", avi, text, missing, avi});
  EXPECT_EQ(r.exit_code, 1) << r.err;  // what it could print, it printed
  const std::string avi_tree =
      "File format: AVI\n"
      "Video Information:\n"
      "  Codec:            XVID MPEG-4\n"
      "  Duration:         00:02\n"
      "  Resolution:      160 x 120\n"
      "  Aspect ratio:    4:3\n"
      "  Frame rate:     25\n"
      "Audio Information:\n"
      "  Stream #1\n"
      "    Codec:             Microsoft PCM Format\n"
      "    Channels:         2\n"
      "    Bitrate:             3528\n"
      "    Sample rate:    22050\n"
      "    BPS:                16\n";
  // The unreadable file shows the empty record's tree, the missing one no
  // tree at all (with the reason on the error stream).
  EXPECT_EQ(r.out,
            avi_tree + "\n" + "File format: \nVideo Information:\n" + "\n" + "\n" + avi_tree);
  EXPECT_NE(r.err.find("gone.avi: file not found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("readme.mkv: cannot be analysed"), std::string::npos) << r.err;

  r = test::RunProgram({kCli, "--info", avi});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, avi_tree);
}

TEST(CliInfo, NeedsAFile) {
  test::ProgramResult r = test::RunProgram({kCli, "--info"});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace qs
