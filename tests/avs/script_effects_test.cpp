// The frame, colour and sound functions of the script language, checked on
// the pixels and samples of real runs.
#include <gtest/gtest.h>

#include <cmath>

#include "plan_runner.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs::avs::test {
namespace {

// 160x120, 25 fps, 1 s: black with a white 20x20 box in the top-left
// corner; a 440 Hz tone.
class ScriptEffectsTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    marked_ = dir_.File("marked.mkv");
    // The box covers pixels 0..19 on both axes. Probing at 5 from one edge lands inside it, and 5
    // from the far edge is its mirror image (160-1-5 = 154, 120-1-5 = 114).
    ASSERT_TRUE(MakeLavfiClip(
        marked_, "color=black:s=160x120:r=25:d=1,drawbox=x=0:y=0:w=20:h=20:color=white:t=fill",
        "sine=f=440:r=44100:d=1"));
  }
  std::string marked_;
};

TEST_F(ScriptEffectsTest, FlipsAndTurnsMoveTheMarkedCorner) {
  struct Case {
    const char* line;
    int width, height;
    // Example: TurnRight makes the 160x120 frame 120 wide and 160 high, and the top-left box moves
    // to the top-right corner, so it is probed at x = 120-1-5 = 114, y = 5.
    int x, y;  // where the white corner box must be
  } cases[] = {
      {"FlipVertical()", 160, 120, 5, 114}, {"FlipHorizontal()", 160, 120, 154, 5},
      {"TurnRight()", 120, 160, 114, 5},    {"TurnLeft()", 120, 160, 5, 154},
      {"Turn180()", 160, 120, 154, 114},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FfmpegPlan plan;
    std::string out = Run(Source(marked_) + c.line + "\n", &plan);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(plan.clip.width, c.width);
    EXPECT_EQ(plan.clip.height, c.height);
    std::string f = FrameBytes(out, 3, "gray");
    // A gray frame has one byte per pixel, so its size must equal width*height of the turned or
    // flipped frame.
    ASSERT_EQ(f.size(), static_cast<std::size_t>(c.width * c.height));
    EXPECT_GT(LumaAt(f, c.width, c.x, c.y), 200);
    // The -1000 term would switch off the dark-corner check for a case whose box stays at (5,5).
    // In every listed case the box moves, so (5,5) must read dark (below 40).
    EXPECT_LT(LumaAt(f, c.width, 5, 5) + (c.x == 5 && c.y == 5 ? -1000 : 0), 40);
  }
}

TEST_F(ScriptEffectsTest, GreyscaleLetterboxAndBlur) {
  std::string colourful = dir_.File("colour.mkv");
  ASSERT_TRUE(MakeLavfiClip(colourful, "color=red:s=64x48:r=25:d=0.2"));
  std::string out = Run(Source(colourful) + "Greyscale()\n");
  ASSERT_FALSE(out.empty());
  // yuv444p stores full-size Y, U and V planes of 64*48 bytes each. Offset 64*48+100 is pixel 100
  // of the U plane, and 2*64*48+100 is the same pixel in V. Greyscale must leave both planes near
  // the neutral 128 of the red input.
  std::string yuv = FrameBytes(out, 0, "yuv444p");
  ASSERT_EQ(yuv.size(), 64u * 48 * 3);
  EXPECT_NEAR(static_cast<unsigned char>(yuv[64 * 48 + 100]), 128, 1);      // U
  EXPECT_NEAR(static_cast<unsigned char>(yuv[2 * 64 * 48 + 100]), 128, 1);  // V

  std::string white = dir_.File("white.mkv");
  ASSERT_TRUE(MakeLavfiClip(white, "color=white:s=64x48:r=25:d=0.2"));
  // Letterbox(8,4,2,6) blackens 8 rows at the top, 4 at the bottom, 2 columns on the left and 6 on
  // the right. Rows 0..7 and 44..47 and columns 0..1 and 58..63 (64-6) are border, so row 8 and
  // column 2 are the first picture pixels.
  out = Run(Source(white) + "Letterbox(8,4,2,6)\n");
  ASSERT_FALSE(out.empty());
  std::string f = FrameBytes(out, 0, "gray");
  EXPECT_LT(LumaAt(f, 64, 30, 7), 30);   // top border
  EXPECT_GT(LumaAt(f, 64, 30, 8), 200);  // first picture row
  EXPECT_LT(LumaAt(f, 64, 30, 44), 30);  // bottom border
  EXPECT_LT(LumaAt(f, 64, 1, 20), 30);   // left border
  EXPECT_GT(LumaAt(f, 64, 2, 20), 200);
  EXPECT_LT(LumaAt(f, 64, 58, 20), 30);  // right border

  // Blur spreads the box edge: the pixel just outside becomes grey, and
  // two passes spread it further than one.
  std::string one = Run(Source(marked_) + "Blur(1.0)\n");
  std::string two = Run(Source(marked_) + "Blur(1.0)\nBlur(1.0)\n");
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  std::string f1 = FrameBytes(one, 0, "gray"), f2 = FrameBytes(two, 0, "gray");
  // The box's last column is 19. After one blur, column 20 turns grey while column 21 stays near
  // black (below 8). Two blurs lift column 21 above 10.
  EXPECT_GT(LumaAt(f1, 160, 20, 5), 40);
  EXPECT_LT(LumaAt(f1, 160, 21, 5), 8);
  EXPECT_GT(LumaAt(f2, 160, 21, 5), 10);
}

TEST_F(ScriptEffectsTest, FadesAddABlackFrameAndFadeTheSound) {
  std::string white = dir_.File("white.mkv");
  ASSERT_TRUE(MakeLavfiClip(white, "color=white:s=64x48:r=25:d=1", "sine=f=440:r=44100:d=1"));
  FfmpegPlan plan;
  std::string out = Run(Source(white) + "FadeIn(5)\nFadeOut(5)\n", &plan);
  ASSERT_FALSE(out.empty());
  // FadeIn and FadeOut each add one black frame to the 25 frames of the 1 s clip: 25+2 = 27.
  EXPECT_EQ(plan.clip.frame_count, 27);
  EXPECT_EQ(CountFrames(out), 27);
  EXPECT_LT(LumaAt(FrameBytes(out, 0, "gray"), 64, 30, 20), 20);  // black first frame
  int mid = LumaAt(FrameBytes(out, 3, "gray"), 64, 30, 20);       // 3/6 of the way
  EXPECT_GT(mid, 100);
  EXPECT_LT(mid, 160);
  // Frame 10 lies past the fade-in, so it is full white.
  EXPECT_GT(LumaAt(FrameBytes(out, 10, "gray"), 64, 30, 20), 230);
  EXPECT_LT(LumaAt(FrameBytes(out, 26, "gray"), 64, 30, 20), 20);  // black last frame
  // Sound: 27 frames long, silent during the black frames, full in the middle.
  auto s = AudioSamples(out);
  // 27 frames at 1764 samples each is 47628 samples.
  EXPECT_NEAR(static_cast<double>(s.size()), 27 * 1764.0, 2.0);
  // The loop also stops at s.size(), so a track shorter than expected is not read past its end.
  auto peak = [&](std::size_t from, std::size_t to) {
    int p = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) p = std::max(p, std::abs(int{s[i]}));
    return p;
  };
  EXPECT_EQ(peak(0, 1764), 0);
  EXPECT_GT(peak(20 * 1764, 21 * 1764), 3000);  // lavfi's sine peaks at 4096
  // The check starts 10 samples into the last frame, so the samples right at the frame boundary
  // are not counted.
  EXPECT_EQ(peak(26 * 1764 + 10, 27 * 1764), 0);
}

TEST_F(ScriptEffectsTest, SpliceJoinsClipsAndAddsSilenceForAClipWithoutSound) {
  std::string quiet = dir_.File("quiet.mkv");
  ASSERT_TRUE(MakeLavfiClip(quiet, "color=blue:s=160x120:r=25:d=0.4"));
  std::string mono = dir_.File("mono.mkv");
  ASSERT_TRUE(MakeLavfiClip(mono, "color=green:s=80x60:r=30:d=0.4", "sine=f=440:r=22050:d=0.4"));
  FfmpegPlan plan;
  // Three clips are joined. marked_ gives 25 frames (1 s). quiet gives 10 frames (0.4 s) and has
  // no sound. mono gives 10 frames (0.4 s at 30 fps, converted to 25) at 80x60. Every clip is
  // resized to 160x120 before "+" joins them.
  std::string out = Run("clp0=DirectShowSource(\"" + marked_ +
                            "\", fps=25).ConvertToYUY2\n"
                            "clp0=BilinearResize(clp0,160,120)\n"
                            "clp1=DirectShowSource(\"" +
                            quiet +
                            "\", fps=25).ConvertToYUY2\n"
                            "clp1=BilinearResize(clp1,160,120)\n"
                            "clp2=DirectShowSource(\"" +
                            mono +
                            "\", fps=25).ConvertToYUY2\n"
                            "clp2=BilinearResize(clp2,160,120)\n"
                            "clp0+clp1+clp2\n",
                        &plan);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(plan.clip.frame_count, 25 + 10 + 10);
  EXPECT_EQ(CountFrames(out), 45);
  // The result has the first clip's 44100 Hz, so the 22050 Hz tone of the third clip must have
  // been resampled.
  EXPECT_EQ(plan.clip.sample_rate, 44100);
  EXPECT_EQ(qs::test::ProbeField(out, "a:0", "stream=sample_rate"), "44100");
  auto s = AudioSamples(out);
  // 1 s of tone, 0.4 s of silence, 0.4 s of the resampled tone.
  EXPECT_NEAR(static_cast<double>(s.size()), 44100 * 1.8, 500);
  int quiet_peak = 0;
  // The quiet clip's 0.4 s spans 17640 samples starting at sample 44100. This window (44100+2000
  // to 44100+15000) lies inside it, with a margin at both ends.
  for (std::size_t i = 44100 + 2000; i < 44100 + 15000; ++i)
    quiet_peak = std::max(quiet_peak, std::abs(int{s[i]}));
  EXPECT_EQ(quiet_peak, 0);
  // The green clip is where its frames belong.
  std::string f = FrameBytes(out, 40, "rgb24");
  ASSERT_GE(f.size(), 3u * 160 * 60);
  EXPECT_GT(static_cast<unsigned char>(f[3 * (160 * 60 + 80) + 1]), 100);
}

TEST_F(ScriptEffectsTest, SourceRateConversionKeepsTheDuration) {
  std::string thirty = dir_.File("thirty.mkv");
  // 2 s at 30 fps is 60 frames. Converting to fps=25 must keep the 2 s and give 50 frames.
  ASSERT_TRUE(MakeLavfiClip(thirty, "testsrc=s=64x48:r=30:d=2"));
  FfmpegPlan plan;
  std::string out = Run(Source(thirty), &plan);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(plan.clip.frame_count, 50);
  EXPECT_EQ(CountFrames(out), 50);
  EXPECT_EQ(qs::test::ProbeField(out, "v:0", "stream=r_frame_rate"), "25/1");
  // 29.97 must come out as the exact ratio 30000/1001.
  out = Run("DirectShowSource(\"" + thirty + "\", fps=29.97)\n", &plan);
  EXPECT_EQ(plan.clip.fps_num, 30000);
  EXPECT_EQ(plan.clip.fps_den, 1001);
}

}  // namespace
}  // namespace qs::avs::test
