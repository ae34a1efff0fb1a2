// The check of a finished output on clips made here with the system ffmpeg.
#include "mediainfo/output_check.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

// The fixtures are three-second clips made with ffmpeg: one with picture and sound, one with
// picture only, and a WAV with sound only. There is also a file of 4096 x bytes and a path that
// does not exist.
TEST(OutputCheck, StreamsAndLength) {
  test::TempDir dir;
  const std::string both = dir.File("both.mp4");
  const std::string picture = dir.File("picture.mkv");
  const std::string sound = dir.File("sound.wav");
  ASSERT_TRUE(test::MakeClip(both, 3.0));
  ASSERT_TRUE(test::MakeClip(picture, 3.0, 160, 120, "25", false));
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=duration=3", sound}));
  const std::string garbage = dir.Write("garbage.mp4", std::string(4096, 'x'));

  struct Case {
    const char* name;
    std::string path;
    OutputExpectation expected;
    std::string error;  // empty: passes
  };
  // Expecting 3.9 s passes against a 3.0 s output because the gap of 0.9 s is within the
  // one-second tolerance. An output shorter than expected adds a hint that the source may be
  // damaged; a longer one does not. A missing file and an unreadable one give the same message.
  const Case cases[] = {
      {"whole", both, {true, true, 3.0}, ""},
      {"within 1 s", both, {true, true, 3.9}, ""},
      {"no length asked", both, {true, true, std::nullopt}, ""},
      {"sound only, as asked", sound, {false, true, 3.0}, ""},
      {"too short",
       both,
       {true, true, 60.0},
       "output is 3.0 s long, expected 60.0 s (the source may be damaged)"},
      {"too long", both, {true, true, 1.5}, "output is 3.0 s long, expected 1.5 s"},
      {"no sound", picture, {true, true, 3.0}, "the output has no audio stream"},
      {"no picture", sound, {true, false, 3.0}, "the output has no video stream"},
      {"unreadable", garbage, {true, false, 3.0}, "the output cannot be read as a media file"},
      {"missing",
       dir.File("none.mp4"),
       {true, false, 3.0},
       "the output cannot be read as a media file"},
  };
  for (const Case& c : cases) {
    // CheckOutputFile returns a message, empty when the output passes.
    EXPECT_EQ(CheckOutputFile(c.path, c.expected), c.error) << c.name;
  }
}

// Today's containers: WebM and Matroska keep their streams' lengths in tags
// and an MP4 with chapters holds a text track beside its streams.
TEST(OutputCheck, TodaysContainers) {
  test::TempDir dir;
  const std::string chapters = dir.Write(
      "chapters.txt", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=A\n");
  const std::string webm = dir.File("a.webm");
  const std::string mkv = dir.File("a.mkv");
  const std::string mp4 = dir.File("a.mp4");
  for (const auto& [path, video, audio] :
       {std::tuple{webm, "libvpx-vp9", "libopus"}, std::tuple{mkv, "libx265", "flac"},
        std::tuple{mp4, "libsvtav1", "libopus"}}) {
    // Each container is encoded with 10-bit pixels and a chapter from the ffmetadata file. The
    // length check must still find 3.0 s and the expected streams in all three.
    ASSERT_TRUE(test::Ffmpeg({"-f",
                              "lavfi",
                              "-i",
                              "testsrc2=size=160x120:rate=25:duration=3",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=duration=3:sample_rate=48000",
                              "-f",
                              "ffmetadata",
                              "-i",
                              chapters,
                              "-map",
                              "0:v",
                              "-map",
                              "1:a",
                              "-map_chapters",
                              "2",
                              "-c:v",
                              video,
                              "-pix_fmt",
                              "yuv420p10le",
                              "-c:a",
                              audio,
                              path}));
  }
  // The failing case with 30 s expected shows that the length read is 3.0 s in each container.
  for (const std::string& path : {webm, mkv, mp4}) {
    EXPECT_EQ(CheckOutputFile(path, {true, true, 3.0}), "") << path;
    EXPECT_EQ(CheckOutputFile(path, {true, true, 30.0}),
              "output is 3.0 s long, expected 30.0 s (the source may be damaged)")
        << path;
  }
}

// The tolerance is the larger of 2% and one second. At 10 s, 2% is 0.2 s, so one second applies;
// at 600 s, 2% gives 12 s.
TEST(OutputCheck, ToleranceIsTwoPercentOrOneSecond) {
  EXPECT_DOUBLE_EQ(OutputLengthTolerance(10.0), 1.0);
  EXPECT_DOUBLE_EQ(OutputLengthTolerance(600.0), 12.0);
}

}  // namespace
}  // namespace qs
