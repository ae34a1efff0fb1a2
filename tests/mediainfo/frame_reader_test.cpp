// The frame reader on clips whose pictures show their own frame number
// (test::NumberedSource), so that every decoded picture tells which frame it
// is.
#include "mediainfo/frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mediainfo/analyse.h"
#include "mediainfo/media_probe.h"
#include "shared/text.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

constexpr int kClipWidth = test::kNumberedWidth;
constexpr int kClipHeight = test::kNumberedHeight;

using test::NumberedSource;

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int NumberShown(const RgbPicture& picture) {
  return test::NumberShown(picture.bytes.data(), picture.width, picture.height, picture.stride);
}

struct ClipCase {
  const char* name;  // file name; the container comes from its extension
  int frames;
  std::vector<std::string> codec;  // encoder options
  std::vector<int> key_frames;     // frames to probe around (GOP starts)
  // Whether the container's length is exact. FFmpeg estimates the length of
  // a small program stream from its timestamps, a few frames short.
  bool exact_length = true;
};

// Inter-coded clips with B-frames and GOPs larger than the distances tested.
const ClipCase kClips[] = {
    {"h264_bframes.mp4",
     100,
     {"-c:v", "libx264", "-crf", "18", "-x264-params",
      "keyint=48:min-keyint=48:scenecut=0:bframes=3:b-adapt=0"},
     {48, 96}},
    // Transport streams start at 1.4 s and have no index: seeks are guesses.
    {"h264_from_1.4s.ts",
     100,
     {"-c:v", "libx264", "-crf", "18", "-x264-params",
      "keyint=40:min-keyint=40:scenecut=0:bframes=2:b-adapt=0"},
     {40, 80}},
    {"mpeg2_open_gop.mpg",
     90,
     {"-c:v", "mpeg2video", "-q:v", "2", "-bf", "2", "-g", "15"},
     {15, 45},
     false},
    // Open GOPs with a timestamp on every picture.
    {"mpeg2_open_gop.mkv",
     90,
     {"-c:v", "mpeg2video", "-q:v", "2", "-bf", "2", "-g", "15"},
     {15, 45}},
    {"mpeg4_bframes.avi", 80, {"-c:v", "mpeg4", "-q:v", "2", "-bf", "2", "-g", "24"}, {24, 48}},
    // Timestamps that start 7 s in.
    {"h264_offset.mp4",
     60,
     {"-c:v", "libx264", "-crf", "18", "-x264-params",
      "keyint=30:min-keyint=30:scenecut=0:bframes=3:b-adapt=0", "-output_ts_offset", "7"},
     {30}},
};

class FrameReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QuietMediaLibraryLog();
    dir_ = new test::TempDir();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string Clip(const ClipCase& clip) {
    std::string path = dir_->File(clip.name);
    if (!std::filesystem::exists(path))
      test::Ffmpeg(Join(Join(NumberedSource(clip.frames), clip.codec), {path}));
    return path;
  }

  static std::string Path(const std::string& name) { return dir_->File(name); }

  static test::TempDir* dir_;
};

test::TempDir* FrameReaderTest::dir_ = nullptr;

// Frames 0, 1, the middle, the last, and each side of every key frame, in
// an order that goes back and forth: each comes back exactly.
TEST_F(FrameReaderTest, EveryClipGivesBackTheFramesAskedFor) {
  for (const ClipCase& clip : kClips) {
    SCOPED_TRACE(clip.name);
    std::string path = Clip(clip);
    FrameReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    EXPECT_EQ(std::to_string(reader.FrameCount()), AnalyseMediaFile(path).video.frame_count);
    if (clip.exact_length) {
      EXPECT_EQ(reader.FrameCount(), clip.frames);
    }
    int last = static_cast<int>(reader.FrameCount()) - 1;
    ASSERT_GT(last, clip.key_frames.back());
    EXPECT_EQ(reader.Width(), kClipWidth);
    EXPECT_EQ(reader.Height(), kClipHeight);
    EXPECT_DOUBLE_EQ(reader.FrameRate(), 25.0);

    std::vector<int> wanted = {0, 1, last / 2, last};
    for (int key : clip.key_frames) wanted.insert(wanted.end(), {key + 1, key, key - 1, key - 2});
    wanted.push_back(0);
    for (int index : wanted) {
      RgbPicture picture;
      ASSERT_TRUE(reader.ReadFrame(index, 0, 0, picture, error)) << index << ": " << error;
      EXPECT_EQ(NumberShown(picture), index) << "asked for frame " << index;
    }
  }
}

// Reading every frame in turn (the decoder runs on without seeking) and then
// every frame backwards (a seek for each).
TEST_F(FrameReaderTest, ReadsEachFrameForwardsAndBackwards) {
  const ClipCase& clip = kClips[2];  // MPEG-2 program stream, open GOPs
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(Clip(clip), error)) << error;
  int count = static_cast<int>(reader.FrameCount());
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  for (int i = count - 1; i >= 0; --i) order.push_back(i);
  for (int index : order) {
    RgbPicture picture;
    ASSERT_TRUE(reader.ReadFrame(index, 0, 0, picture, error)) << index << ": " << error;
    ASSERT_EQ(NumberShown(picture), index);
  }
}

TEST_F(FrameReaderTest, ScalesToTheSizeAskedFor) {
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(Clip(kClips[0]), error)) << error;
  RgbPicture picture;
  ASSERT_TRUE(reader.ReadFrame(77, 2 * kClipWidth + 2, 3 * kClipHeight, picture, error)) << error;
  EXPECT_EQ(picture.width, 2 * kClipWidth + 2);
  EXPECT_EQ(picture.height, 3 * kClipHeight);
  EXPECT_GE(picture.stride, picture.width * 3);
  EXPECT_EQ(picture.stride % 16, 0);
  EXPECT_EQ(picture.bytes.size(), static_cast<std::size_t>(picture.stride) * picture.height);
  EXPECT_EQ(NumberShown(picture), 77);
}

// Colours come out as the file stores them: a solid colour clip in each
// colour matrix reads back close to its RGB value.
TEST_F(FrameReaderTest, KeepsColours) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
  };
  const Row rows[] = {
      {"bt601.mp4", {"-vf", "format=yuv420p", "-colorspace", "smpte170m"}},
      {"bt709.mp4", {"-vf", "scale=out_color_matrix=bt709,format=yuv420p", "-colorspace", "bt709"}},
      {"full_range.mp4", {"-vf", "scale=out_range=full,format=yuvj420p"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string path = Path(row.name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=0xC83C28:s=64x48:r=25:d=0.2"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"-c:v", "libx264", "-crf", "0", path});
    ASSERT_TRUE(test::Ffmpeg(args));
    FrameReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    RgbPicture picture;
    ASSERT_TRUE(reader.ReadFrame(2, 0, 0, picture, error)) << error;
    const std::uint8_t* pixel = picture.bytes.data() + 24 * picture.stride + 32 * 3;
    EXPECT_NEAR(pixel[0], 0xC8, 6);
    EXPECT_NEAR(pixel[1], 0x3C, 6);
    EXPECT_NEAR(pixel[2], 0x28, 6);
  }
}

// Matroska keeps no length per stream, so the analysis counts the file's
// length, which the longer sound sets: frames past the last picture show
// that picture, and the count itself is the limit.
TEST_F(FrameReaderTest, FramesPastTheLastPictureShowTheLastPicture) {
  std::string path = Path("long_sound.mkv");
  ASSERT_TRUE(
      test::Ffmpeg(Join(Join(NumberedSource(50), {"-f", "lavfi", "-i", "sine=duration=2.4"}),
                        {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "mp3", path})));
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  ASSERT_GT(reader.FrameCount(), 58);  // 2.425 s of sound
  RgbPicture picture;
  ASSERT_TRUE(reader.ReadFrame(57, 0, 0, picture, error)) << error;
  EXPECT_EQ(NumberShown(picture), 49);
  ASSERT_TRUE(reader.ReadFrame(48, 0, 0, picture, error)) << error;
  EXPECT_EQ(NumberShown(picture), 48);
}

TEST_F(FrameReaderTest, RefusesFramesOutsideTheClip) {
  FrameReader reader;
  std::string error;
  RgbPicture picture;
  EXPECT_FALSE(reader.ReadFrame(0, 0, 0, picture, error));  // nothing open
  ASSERT_TRUE(reader.Open(Clip(kClips[4]), error)) << error;
  for (std::int64_t index : {std::int64_t{-1}, std::int64_t{80}, INT64_MAX, INT64_MIN}) {
    error.clear();
    EXPECT_FALSE(reader.ReadFrame(index, 0, 0, picture, error)) << index;
    EXPECT_EQ(error, "frame " + std::to_string(index) + " is outside the clip (80 frames)");
  }
  EXPECT_FALSE(reader.ReadFrame(0, 100000, 10, picture, error));
  // A refused read leaves the reader usable.
  ASSERT_TRUE(reader.ReadFrame(79, 0, 0, picture, error)) << error;
  EXPECT_EQ(NumberShown(picture), 79);
}

TEST_F(FrameReaderTest, OpenFailsWithAReason) {
  std::string noise_bytes;
  for (int i = 0; i < 20000; ++i) noise_bytes += static_cast<char>((i * 7919) % 251);
  std::string noise = dir_->Write("noise.mp4", noise_bytes);
  std::string sound = Path("sound.wav");
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.5", sound}));
  std::string whole = test::ReadFile(Clip(kClips[0]));
  std::string truncated = dir_->Write("truncated.mp4", whole.substr(0, whole.size() / 3));
  const std::map<std::string, std::string> cases = {
      {Path("missing.mp4"), "no such file"},
      {dir_->path(), "no such file"},
      {sound, "the file has no video"},
      {noise, ""},
      {truncated, ""},  // the index is at the end: not a playable file
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    FrameReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(path, error));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(error.empty());
    if (!reason.empty()) {
      EXPECT_EQ(error, reason);
    }
    EXPECT_EQ(reader.FrameCount(), 0);
  }
}

// Phone videos: the picture is turned as FFmpeg turns it when it converts,
// and the size is the turned one.
TEST_F(FrameReaderTest, TurnsPhoneVideosAsTheConversionDoes) {
  for (int degrees : {90, 180, 270}) {
    SCOPED_TRACE(degrees);
    std::string path = Path("turned_" + std::to_string(degrees) + ".mp4");
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x96:r=25:d=0.2", "-c:v", "libx264",
                              "-crf", "0", "-pix_fmt", "yuv444p", path}));
    ASSERT_TRUE(test::SetMp4Rotation(path, degrees));
    std::string shown = Path("turned_" + std::to_string(degrees) + ".rgb");
    ASSERT_TRUE(test::Ffmpeg({"-i", path, "-vf", "select=eq(n\\,2)", "-frames:v", "1", "-f",
                              "rawvideo", "-pix_fmt", "rgb24", shown}));
    std::string expected = test::ReadFile(shown);

    FrameReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    EXPECT_EQ(reader.Rotation(), degrees);
    int width = degrees == 180 ? 160 : 96;
    int height = degrees == 180 ? 96 : 160;
    ASSERT_EQ(reader.Width(), width);
    ASSERT_EQ(reader.Height(), height);
    RgbPicture picture;
    ASSERT_TRUE(reader.ReadFrame(2, 0, 0, picture, error)) << error;
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(width * height * 3));
    long difference = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width * 3; ++x)
        difference += std::abs(int{picture.bytes[y * picture.stride + x]} -
                               int{static_cast<unsigned char>(expected[y * width * 3 + x])});
    EXPECT_LT(difference / (width * height * 3), 3) << "mean difference per byte";
  }
}

// A cancel meant for one read does not stick to the next, and a cancel from
// another thread stops a read in progress or leaves it whole: never a wrong
// picture.
TEST_F(FrameReaderTest, CancelStopsOnlyTheReadInProgress) {
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(Clip(kClips[1]), error)) << error;
  reader.CancelRead();
  RgbPicture picture;
  ASSERT_TRUE(reader.ReadFrame(39, 0, 0, picture, error)) << error;
  EXPECT_EQ(NumberShown(picture), 39);

  for (int round = 0; round < 20; ++round) {
    int index = round % 2 == 0 ? 99 - round : round;
    std::thread canceller([&reader] { reader.CancelRead(); });
    bool ok = reader.ReadFrame(index, 0, 0, picture, error);
    canceller.join();
    if (ok)
      EXPECT_EQ(NumberShown(picture), index);
    else
      EXPECT_EQ(error, "cancelled");
  }
  ASSERT_TRUE(reader.ReadFrame(41, 0, 0, picture, error)) << error;
  EXPECT_EQ(NumberShown(picture), 41);
}

// Long groups of pictures, as cameras and phones record them: 300 frames
// with a key frame every 250 and pyramids of B-frames, some of which nothing
// refers to (left out on the way to a frame).
struct LongGopCase {
  const char* name;
  const char* encoder;  // the case is left out when ffmpeg lacks it
  std::vector<std::string> codec;
};

const LongGopCase kLongGops[] = {
    {"long_gop.mp4",
     "libx264",
     {"-c:v", "libx264", "-crf", "18", "-x264-params",
      "keyint=250:min-keyint=250:scenecut=0:bframes=3:b-adapt=0:b-pyramid=normal"}},
    // No index: the key frames are found by reading the file.
    {"long_gop.ts",
     "libx264",
     {"-c:v", "libx264", "-crf", "18", "-x264-params",
      "keyint=250:min-keyint=250:scenecut=0:bframes=3:b-adapt=0:b-pyramid=normal"}},
    {"long_gop_hevc.mkv",
     "libx265",
     {"-c:v", "libx265", "-crf", "18", "-x265-params",
      "keyint=250:min-keyint=250:scenecut=0:bframes=4:b-adapt=0:b-pyramid=1:log-level=error"}},
};

class LongGopTest : public FrameReaderTest {
 protected:
  static std::string LongGopClip(const LongGopCase& clip) {
    std::string path = Path(clip.name);
    if (!std::filesystem::exists(path))
      test::Ffmpeg(Join(Join(NumberedSource(300), clip.codec), {path}));
    return path;
  }

  static void ExpectFrame(FrameReader& reader, std::int64_t index) {
    RgbPicture picture;
    std::string error;
    ASSERT_TRUE(reader.ReadFrame(index, 0, 0, picture, error)) << index << ": " << error;
    ASSERT_EQ(NumberShown(picture), index) << "asked for frame " << index;
  }
};

// What the Edit window asks for: jumps, runs of steps back (each step after
// the first from the cache) and drags both ways, with the cache as large as
// it is by default and, for one clip, so small that it must drop pictures
// all the time. Every picture is the frame asked for and the cache stays
// within its limit.
TEST_F(LongGopTest, EveryFrameAskedForComesBackExactlyWithinTheCacheLimit) {
  std::mt19937 random(26);
  std::vector<std::int64_t> jumps = {299, 251, 249, 3};
  for (int i = 0; i < 3; ++i) jumps.push_back(std::uniform_int_distribution<int>(20, 299)(random));
  std::vector<std::int64_t> drag;
  for (std::int64_t at = 10, stride = 1; at < 300; at += stride, stride = stride % 9 + 2)
    drag.push_back(at);
  const std::size_t forward = drag.size();
  for (std::size_t i = forward; i > 0; --i) drag.push_back(drag[i - 1] - 1);

  for (const LongGopCase& clip : kLongGops) {
    if (!test::HasEncoder(clip.encoder)) continue;
    for (std::size_t limit : {FrameReader::kDefaultCacheBytes, std::size_t{256} << 10}) {
      if (limit != FrameReader::kDefaultCacheBytes && &clip != &kLongGops[0]) continue;
      SCOPED_TRACE(std::string(clip.name) + ", cache limit " + std::to_string(limit));
      FrameReader reader;
      reader.SetCacheLimit(limit);
      std::string error;
      ASSERT_TRUE(reader.Open(LongGopClip(clip), error)) << error;
      ASSERT_EQ(reader.FrameCount(), 300);
      if (std::string(clip.name).ends_with(".ts")) {
        // Seeks go by the key frames found by reading the file through.
        for (int waited = 0; !reader.HasKeyFrameIndex() && waited < 2000; ++waited)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(reader.HasKeyFrameIndex());
      } else {
        EXPECT_FALSE(reader.HasKeyFrameIndex());  // the container's own index serves
      }
      for (std::int64_t jump : jumps) {
        ExpectFrame(reader, jump);
        // A step back that decodes fills the stretch before it, back to
        // its group's key frame: the steps that follow are cached.
        std::int64_t filled_from = INT64_MAX;
        for (std::int64_t back = jump - 1; back >= std::max<std::int64_t>(0, jump - 15); --back) {
          const bool cached = reader.IsCached(back);
          if (back >= filled_from && limit == FrameReader::kDefaultCacheBytes) {
            EXPECT_TRUE(cached) << "a step back to " << back;
          }
          if (!cached)
            filled_from = std::max<std::int64_t>(back - FrameReader::kStepBackFrames + 1,
                                                 back >= 250 ? 250 : 0);
          ExpectFrame(reader, back);
          ASSERT_LE(reader.CacheBytes(), limit);
        }
      }
      for (std::int64_t at : drag) {
        ExpectFrame(reader, at);
        ASSERT_LE(reader.CacheBytes(), limit);
      }
      EXPECT_GT(reader.CacheBytes(), 0u);
    }
  }
}

// Byte for byte the picture a plain decode gives: the reference reads every
// frame in turn from the start with no cache (nothing left out, no seek);
// the reader under test jumps, steps back through its cache and reads the
// next frame. A textured picture, so that a reference picture decoded any
// other way (left out, filtered differently) would show in the pictures
// that refer to it.
TEST_F(LongGopTest, PicturesAreThoseOfAPlainDecodeFromTheStart) {
  constexpr int kFrames = 280;
  for (const LongGopCase& clip : kLongGops) {
    if (!test::HasEncoder(clip.encoder)) continue;
    SCOPED_TRACE(clip.name);
    const std::string path = Path(std::string("textured_") + clip.name);
    ASSERT_TRUE(test::Ffmpeg(Join(Join({"-f", "lavfi", "-i",
                                        "testsrc2=size=128x72:rate=25,noise=alls=30:allf=t,"
                                        "trim=end_frame=" +
                                            std::to_string(kFrames)},
                                       clip.codec),
                                  {path})));
    FrameReader plain;
    plain.SetCacheLimit(0);
    std::string error;
    ASSERT_TRUE(plain.Open(path, error)) << error;
    ASSERT_EQ(plain.FrameCount(), kFrames);
    std::vector<RgbPicture> expected(kFrames);
    for (int i = 0; i < kFrames; ++i)
      ASSERT_TRUE(plain.ReadFrame(i, 0, 0, expected[static_cast<std::size_t>(i)], error))
          << i << ": " << error;

    FrameReader reader;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    std::vector<std::int64_t> asked;
    for (std::int64_t jump : {262, 270, 251, 249, 130, 9, 200}) {
      asked.push_back(jump);      // a random frame
      asked.push_back(jump + 1);  // the next frame
      for (std::int64_t back = jump - 1; back >= std::max<std::int64_t>(0, jump - 20); --back)
        asked.push_back(back);  // steps back
    }
    for (std::int64_t index : asked) {
      RgbPicture picture;
      ASSERT_TRUE(reader.ReadFrame(index, 0, 0, picture, error)) << index << ": " << error;
      ASSERT_TRUE(picture.bytes == expected[static_cast<std::size_t>(index)].bytes)
          << "frame " << index << " differs from the plain decode";
    }
  }
}

// The idle-time fill: after a jump the frames before it are decoded into
// the cache; asked to stop, it stops and leaves the reader exact.
TEST_F(LongGopTest, PreparesStepsBackAndStopsWhenAsked) {
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(LongGopClip(kLongGops[0]), error)) << error;
  ExpectFrame(reader, 230);
  EXPECT_FALSE(reader.IsCached(229));
  int asked = 0;
  reader.PrepareSteps(230, [&asked] { return ++asked > 3; });
  EXPECT_FALSE(reader.IsCached(182));
  ExpectFrame(reader, 231);
  reader.PrepareSteps(231, [] { return false; });
  for (std::int64_t back = 230; back > 231 - FrameReader::kStepBackFrames; --back)
    EXPECT_TRUE(reader.IsCached(back)) << back;
  for (std::int64_t back = 230; back > 200; back -= 7) ExpectFrame(reader, back);
  ExpectFrame(reader, 232);  // still decoding on after the fill
}

// A jump served from the cache leaves the decoder where it was; the fill
// decodes the next frame too and leaves the decoder after it, so that the
// steps forward cost no seek.
TEST_F(LongGopTest, AfterTheFillTheStepForwardDecodesOn) {
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(LongGopClip(kLongGops[0]), error)) << error;
  ExpectFrame(reader, 230);
  ExpectFrame(reader, 290);  // a seek to the next key frame
  ExpectFrame(reader, 230);  // from the cache
  ASSERT_FALSE(reader.IsCached(231));
  EXPECT_FALSE(reader.DecodesOnTo(231));
  reader.PrepareSteps(230, [] { return false; });
  EXPECT_TRUE(reader.IsCached(231));
  EXPECT_TRUE(reader.DecodesOnTo(232));
  ExpectFrame(reader, 231);
  ExpectFrame(reader, 232);
}

// The nearest picture shown while a frame is decoded is the frame it says.
TEST_F(LongGopTest, TheNearestPictureIsTheFrameItSays) {
  FrameReader reader;
  std::string error;
  RgbPicture picture;
  std::int64_t shown = -1;
  EXPECT_FALSE(reader.ReadNearest(5, 0, 0, picture, shown, error));  // nothing open
  ASSERT_TRUE(reader.Open(LongGopClip(kLongGops[0]), error)) << error;
  ASSERT_TRUE(reader.ReadNearest(150, 0, 0, picture, shown, error)) << error;
  EXPECT_EQ(shown, 0);  // only the first picture is decoded
  EXPECT_EQ(NumberShown(picture), 0);
  ExpectFrame(reader, 120);
  ASSERT_TRUE(reader.ReadNearest(150, 0, 0, picture, shown, error)) << error;
  EXPECT_GE(shown, 120);
  EXPECT_LT(shown, 150);
  EXPECT_EQ(NumberShown(picture), shown);
}

// A frame of a variable-rate file is the last picture at or before it; a
// picture left out on the way could be that one, and is then decoded.
TEST_F(LongGopTest, FramesBetweenPicturesOfAVariableRateFile) {
  // Pictures 0 to 99 at frames 0 to 99, then one every second frame;
  // Matroska keeps the rate of 25 frames a second.
  std::string path = Path("variable_rate.mkv");
  ASSERT_TRUE(test::Ffmpeg(
      Join(Join(NumberedSource(200),
                {"-vf", "setpts='if(lt(N,100),N,2*N-100)/(25*TB)'", "-fps_mode", "passthrough"}),
           Join(kLongGops[0].codec, {path}))));
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(path, error)) << error;
  ASSERT_GE(reader.FrameCount(), 290);
  auto picture_of = [](std::int64_t frame) { return frame < 100 ? frame : (frame + 100) / 2; };
  for (std::int64_t frame : {203, 161, 117, 280, 251, 101, 99, 150, 149, 148, 147}) {
    RgbPicture picture;
    ASSERT_TRUE(reader.ReadFrame(frame, 0, 0, picture, error)) << frame << ": " << error;
    EXPECT_EQ(NumberShown(picture), picture_of(frame)) << "frame " << frame;
  }
}

// A file removed or replaced while it is open is still read from what was
// opened: every frame asked for is the opened file's.
TEST_F(LongGopTest, AFileRemovedOrReplacedWhileOpenKeepsItsFrames) {
  const std::string original = LongGopClip(kLongGops[0]);
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    std::string path = Path("moving.mp4");
    std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
    FrameReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(path, error)) << error;
    ExpectFrame(reader, 40);
    std::filesystem::remove(path);
    if (replace) {
      ASSERT_TRUE(test::MakeClip(path, 2, kClipWidth, kClipHeight, "25", false));
    }
    for (std::int64_t frame : {270, 120, 119, 118, 41, 299}) ExpectFrame(reader, frame);
  }
}

}  // namespace
}  // namespace qs
