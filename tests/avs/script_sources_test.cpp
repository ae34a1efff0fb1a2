// Sources that are not plain videos: phone videos whose pictures are turned
// by their display matrix, and files of sound alone.
#include <gtest/gtest.h>

#include "plan_runner.h"
#include "shared/atomic_file.h"
#include "support/media_fixtures.h"

namespace qs::avs::test {
namespace {

class ScriptSourcesTest : public ScriptRunTest {
 protected:
  // A 320x192 test picture turned a quarter clockwise, as phones store
  // portrait videos, with sound.
  std::string PhoneVideo() {
    std::string path = dir_.File("phone.mp4");
    EXPECT_TRUE(qs::test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x192:r=25:d=1", "-f", "lavfi",
                                  "-i", "sine=d=1", "-c:v", "libx264", "-preset", "ultrafast",
                                  "-c:a", "aac", path}));
    EXPECT_TRUE(qs::test::SetMp4Rotation(path, 90));
    return path;
  }

  static std::string Size(const std::string& path) {
    return qs::test::ProbeField(path, "v:0", "stream=width") + "x" +
           qs::test::ProbeField(path, "v:0", "stream=height");
  }
};

// The clip has the size FFmpeg turns the pictures to, so cropping, auto-crop
// and joining with an upright clip of that size all work on the picture the
// user sees.
TEST_F(ScriptSourcesTest, PhoneVideosAreClipsOfTheTurnedSize) {
  std::string phone = PhoneVideo();
  std::string upright = dir_.File("upright.mkv");
  ASSERT_TRUE(MakeLavfiClip(upright, "color=red:s=192x320:r=25:d=0.4", "sine=d=0.4"));
  struct Case {
    const char* name;
    std::string script;
    std::string size;
    std::int64_t frames;
  };
  const Case cases[] = {
      {"source", Source(phone), "192x320", 25},
      {"crop", Source(phone) + "Crop(8, 16, -8, -32)\n", "176x272", 25},
      // The test picture has no black border: nothing is cut.
      {"auto-crop", "LoadPlugin(\"AutoCrop.dll\")\n" + Source(phone) + "AutoCrop(mode=0)\n",
       "192x320", 25},
      {"join", "a = " + Source(phone) + "b = " + Source(upright) + "a + b\n", "192x320", 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FfmpegPlan plan;
    std::string out = Run(c.script, &plan);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(std::to_string(plan.clip.width) + "x" + std::to_string(plan.clip.height), c.size);
    EXPECT_EQ(Size(out), c.size);
    EXPECT_EQ(CountFrames(out), c.frames);
  }
}

// A sound file is a clip of sound alone: it converts to sound, can be cut by
// frames, and anything that needs a picture says that the video is missing.
TEST_F(ScriptSourcesTest, SoundFilesAreClipsWithoutVideo) {
  std::string tone = dir_.File("tone.flac");
  ASSERT_TRUE(qs::test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=2:r=44100", "-ac", "2", tone}));
  FfmpegPlan plan;
  std::string out = Run(Source(tone), &plan);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(plan.video_pad, "");
  EXPECT_EQ(plan.clip.frame_count, 50);
  EXPECT_EQ(plan.clip.channels, 2);
  EXPECT_EQ(qs::test::ProbeField(out, "v", "stream=codec_type"), "");
  EXPECT_EQ(CountSamples(out), 88200);

  // Frames 10 to 29 at 25 fps: 0.8 s of sound.
  out = Run(Source(tone) + "Trim(10, 29)\n", &plan);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(plan.clip.frame_count, 20);
  EXPECT_EQ(CountSamples(out), 35280);

  const std::string refusals[] = {
      Source(tone) + "BilinearResize(320, 240)\n",
      Source(tone) + "Crop(0, 0, -8, -8)\n",
      "a = " + Source(tone) + "b = BlankClip(length=10, width=64, height=48, fps=25)\na + b\n",
  };
  for (const std::string& script : refusals) {
    SCOPED_TRACE(script);
    std::string error;
    std::string path = dir_.File("ds.avs");
    ASSERT_TRUE(WriteFileAtomically(path, script));
    HostOptions options;
    options.temp_folder = dir_.path();
    EXPECT_FALSE(CompileScript(path, options, plan, error));
    bool names_the_missing_video =
        error.find("\"" + tone + "\" has no video, only sound") != std::string::npos ||
        error.find("one clip has video and the other only sound") != std::string::npos;
    EXPECT_TRUE(names_the_missing_video) << error;
  }
}

}  // namespace
}  // namespace qs::avs::test
