// Sources, trims, crops and resizes compiled and run on tiny clips.
#include <gtest/gtest.h>

#include "plan_runner.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs::avs::test {
namespace {

// The shared clip is 2 s of 160x120 at 25 fps, which is 50 frames, with 44.1 kHz sound.
class ScriptBasicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = dir_.File("clip.mkv");
    ASSERT_TRUE(qs::test::MakeClip(clip_, 2.0, 160, 120, "25", true));
  }
  // Unlike ScriptRunTest::Source, this wraps the path in plain quotes, so it only works for a
  // clip_ without a double quote.
  std::string Source(const std::string& fps = "25") {
    return "DirectShowSource(\"" + clip_ + "\", fps=" + fps + ").ConvertToYUY2\n";
  }
  qs::test::TempDir dir_;
  std::string clip_;
};

TEST_F(ScriptBasicTest, SourceAloneKeepsFramesSizeAndSound) {
  FfmpegPlan plan;
  ASSERT_TRUE(CompileIn(dir_.path(), Source(), plan));
  EXPECT_EQ(plan.clip.width, 160);
  EXPECT_EQ(plan.clip.height, 120);
  EXPECT_EQ(plan.clip.frame_count, 50);
  EXPECT_TRUE(plan.clip.has_audio);
  EXPECT_EQ(plan.clip.sample_rate, 44100);
  std::string out = dir_.File("out.mkv");
  ASSERT_TRUE(RunPlan(plan, out));
  EXPECT_EQ(CountFrames(out), 50);
  // 2 s at 44100 Hz is 88200 samples. The tolerance of 1100 allows about 25 ms of difference in
  // the encoded length.
  EXPECT_NEAR(static_cast<double>(CountSamples(out)), 88200, 1100);
}

TEST_F(ScriptBasicTest, TrimCropResize) {
  // Expected sizes: Trim(40,0) runs to the end (frames 40..49, 10 frames). Trim(5,-3) takes 3
  // frames. Crop(16,8,-0,-8) gives 160-16 = 144 by 120-8-8 = 104. The chained case gives
  // Trim(0,24) = 25 frames, cropped to 156x116 and then resized to 80x60.
  struct Case {
    std::string lines;
    int width, height;
    std::int64_t frames;
  } cases[] = {
      {"Trim(10,19)\n", 160, 120, 10},
      {"Trim(40,0)\n", 160, 120, 10},
      {"Trim(5,-3)\n", 160, 120, 3},
      {"Crop(16,8,-0,-8)\n", 144, 104, 50},
      {"Crop(0,0,-0,-0)\n", 160, 120, 50},
      {"BilinearResize(96,64)\n", 96, 64, 50},
      {"Trim(0,24)\nCrop(2,2,-2,-2)\nBilinearResize(80,60)\n", 80, 60, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    FfmpegPlan plan;
    ASSERT_TRUE(CompileIn(dir_.path(), Source() + c.lines, plan));
    EXPECT_EQ(plan.clip.width, c.width);
    EXPECT_EQ(plan.clip.height, c.height);
    EXPECT_EQ(plan.clip.frame_count, c.frames);
    std::string out = dir_.File("out.mkv");
    ASSERT_TRUE(RunPlan(plan, out));
    EXPECT_EQ(CountFrames(out), c.frames);
    // The probed size confirms that the encoded file, not only the plan, has the expected
    // dimensions.
    EXPECT_EQ(qs::test::ProbeField(out, "v:0", "stream=width"), std::to_string(c.width));
    EXPECT_EQ(qs::test::ProbeField(out, "v:0", "stream=height"), std::to_string(c.height));
    // A trimmed sound follows the picture: frames x 1764 samples at 25 fps / 44.1 kHz.
    if (c.lines.find("Trim") != std::string::npos) {
      // 1764 is 44100/25 samples per frame, so Trim(10,19) must give 10*1764 = 17640 samples, give
      // or take 2.
      EXPECT_NEAR(static_cast<double>(CountSamples(out)), c.frames * 1764.0, 2.0);
    }
  }
}

}  // namespace
}  // namespace qs::avs::test
