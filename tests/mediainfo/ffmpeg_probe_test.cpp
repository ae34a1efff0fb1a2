// The real probe and the analysis on tiny clips made here with the system
// ffmpeg. The clips are made once for the whole test program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "mediainfo/analyse.h"
#include "mediainfo/info_tree.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using test::Ffmpeg;

std::vector<std::string> Lavfi(const std::string& graph) {
  return {"-f", "lavfi", "-i", graph};
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The clips, each made on first use: a test run as its own process (as ctest
// runs them) only pays for the clips it reads.
std::vector<std::string> ClipArgs(const std::string& name, const std::string& path) {
  if (name == "xvid.avi")  // 10 s of 640x480 XVID at 25 fps beside 10.2 s of 16-bit stereo PCM
    return Concat(
        {Lavfi("testsrc=size=640x480:rate=25:duration=10"),
         Lavfi("sine=frequency=440:sample_rate=44100:duration=10.2"),
         {"-ac", "2", "-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "31", "-c:a", "pcm_s16le", path}});
  if (name == "dvd.MPG")  // MPEG-2 program stream, 720x576 shown at 16:9
    return Concat({Lavfi("testsrc=size=720x576:rate=25:duration=1"),
                   Lavfi("sine=duration=1"),
                   {"-c:v", "mpeg2video", "-aspect", "16:9", "-c:a", "mp2", "-f", "vob", path}});
  if (name == "h264.mp4")  // H.264 and AAC in MP4 at 30000/1001
    return Concat({Lavfi("testsrc=size=160x120:rate=30000/1001:duration=1"),
                   Lavfi("sine=duration=1"),
                   {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path}});
  if (name == "two.mkv")  // MPEG-4 in Matroska with two audio streams
    return Concat({Lavfi("testsrc=size=160x120:rate=24000/1001:duration=1"),
                   Lavfi("sine=duration=1:sample_rate=44100"),
                   Lavfi("sine=frequency=880:duration=1:sample_rate=48000"),
                   {"-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a:0", "mp3",
                    "-c:a:1", "ac3", path}});
  if (name == "wide.avi")  // MPEG-4 with non-square pixels: 720x576 shown at 16:9
    return Concat({Lavfi("testsrc=size=720x576:rate=25:duration=0.2"),
                   {"-c:v", "mpeg4", "-aspect", "16:9", path}});
  if (name == "surround.wav")  // six channels: an extensible wave format header
    return Concat(
        {Lavfi("sine=duration=0.2:sample_rate=8000"), {"-ac", "6", "-c:a", "pcm_s16le", path}});
  if (name == "deep.avi")  // 24-bit stereo sound: an extensible header in the AVI too
    return Concat({Lavfi("testsrc=size=160x120:rate=25:duration=0.2"),
                   Lavfi("sine=duration=0.2:sample_rate=8000"),
                   {"-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s24le", path}});
  if (name == "tone.wav")  // sound only
    return Concat({Lavfi("sine=duration=1.5:sample_rate=8000"), {"-c:a", "pcm_u8", path}});
  if (name == "empty.avi")  // a video stream without a single frame
    return Concat({Lavfi("testsrc=size=160x120:rate=25:duration=1"),
                   {"-frames:v", "0", "-c:v", "mpeg4", path}});
  if (name == "hdr.mkv")  // 10-bit HEVC in HDR (PQ) with Opus
    return Concat({Lavfi("testsrc=size=160x120:rate=25:duration=0.2"),
                   Lavfi("sine=duration=0.2:sample_rate=48000"),
                   {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                    "-pix_fmt", "yuv420p10le", "-color_primaries", "bt2020", "-color_trc",
                    "smpte2084", "-colorspace", "bt2020nc", "-c:a", "libopus", path}});
  if (name == "hvc1.mp4")  // HEVC tagged for Apple's players, with Opus
    return Concat({Lavfi("testsrc=size=160x120:rate=25:duration=0.2"),
                   Lavfi("sine=duration=0.2:sample_rate=48000"),
                   {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                    "-tag:v", "hvc1", "-c:a", "libopus", path}});
  if (name == "av1.mp4")  // 10-bit AV1 in HLG with AAC
    return Concat({Lavfi("testsrc=size=160x120:rate=25:duration=0.2"),
                   Lavfi("sine=duration=0.2:sample_rate=48000"),
                   {"-c:v", "libsvtav1", "-preset", "12", "-pix_fmt", "yuv420p10le", "-color_trc",
                    "arib-std-b67", "-c:a", "aac", path}});
  if (name == "vp9.webm")  // VP9 with Opus
    return Concat({Lavfi("testsrc=size=160x120:rate=25:duration=0.2"),
                   Lavfi("sine=duration=0.2:sample_rate=48000"),
                   {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus", path}});
  if (name == "flac.mkv")  // AV1 with FLAC in Matroska
    return Concat({Lavfi("testsrc=size=160x120:rate=25:duration=0.2"),
                   Lavfi("sine=duration=0.2:sample_rate=48000"),
                   {"-c:v", "libsvtav1", "-preset", "12", "-c:a", "flac", path}});
  if (name == "raw.avi")  // one raw 16x16 frame, whose header the tests enlarge
    return Concat({Lavfi("testsrc=size=16x16:rate=25:duration=0.04"),
                   {"-c:v", "rawvideo", "-pix_fmt", "bgr24", path}});
  ADD_FAILURE() << "no such clip " << name;
  return {};
}

class FfmpegProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QuietMediaLibraryLog();
    dir_ = new test::TempDir();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Clip(const std::string& name) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::string path = dir_->File(name);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) Ffmpeg(ClipArgs(name, path));
    return path;
  }

  static test::TempDir* dir_;
};

test::TempDir* FfmpegProbeTest::dir_ = nullptr;

TEST_F(FfmpegProbeTest, XvidAviWithPcm) {
  cl_VideoFileInfo info = AnalyseMediaFile(Clip("xvid.avi"));
  EXPECT_EQ(info.file_format, "AVI");
  EXPECT_EQ(info.video.codec, "XVID MPEG-4");
  EXPECT_EQ(info.video.width, "640");
  EXPECT_EQ(info.video.height, "480");
  EXPECT_EQ(info.video.aspect, "4:3");
  EXPECT_EQ(info.video.frame_rate, "25");
  EXPECT_EQ(info.video.frame_count, "250");
  EXPECT_EQ(info.video.duration, "00:10");
  ASSERT_EQ(info.audio_streams.size(), 1u);
  EXPECT_EQ(info.audio_streams[0].codec, "Microsoft PCM Format");
  EXPECT_EQ(info.audio_streams[0].channels, "2");
  EXPECT_EQ(info.audio_streams[0].sample_rate, "44100");
  EXPECT_EQ(info.audio_streams[0].bits_per_sample, "16");
  EXPECT_EQ(info.audio_streams[0].bit_rate, "7056");

  // The probe sees each stream's own length: the sound runs 0.2 s longer.
  FfmpegMediaProbe probe;
  ASSERT_TRUE(probe.Open(Clip("xvid.avi")));
  ASSERT_EQ(probe.StreamCount(), 2);
  auto video = probe.Stream(0);
  auto audio = probe.Stream(1);
  ASSERT_TRUE(video && audio && video->length_seconds && audio->length_seconds);
  EXPECT_NEAR(*video->length_seconds, 10.0, 1e-6);
  EXPECT_NEAR(*audio->length_seconds, 10.2, 1e-3);
  EXPECT_FALSE(audio->frame_rate.has_value());
  EXPECT_EQ(video->media_type->kind, FormatKind::VideoInfo);
  EXPECT_EQ(video->media_type->biCompression, 0x44495658u);  // "XVID"
  EXPECT_FALSE(probe.Stream(2).has_value());
}

TEST_F(FfmpegProbeTest, Mpeg2ProgramStreamWithWideAspect) {
  cl_VideoFileInfo info = AnalyseMediaFile(Clip("dvd.MPG"));
  EXPECT_EQ(info.file_format, "MPEG 1/2");
  EXPECT_EQ(info.video.codec, "mpg2");  // MPEG video shows the code itself
  EXPECT_EQ(info.video.width, "720");
  EXPECT_EQ(info.video.height, "576");
  EXPECT_EQ(info.video.aspect, "16:9");
  EXPECT_EQ(info.video.frame_rate, "25");
  EXPECT_EQ(info.video.duration, "00:01");
  ASSERT_EQ(info.audio_streams.size(), 1u);
  EXPECT_EQ(info.audio_streams[0].codec, "MPEG-1 layer 1, 2");
  EXPECT_EQ(info.audio_streams[0].bits_per_sample, "0");
}

TEST_F(FfmpegProbeTest, H264AacMp4AtNtscRate) {
  cl_VideoFileInfo info = AnalyseMediaFile(Clip("h264.mp4"));
  EXPECT_EQ(info.file_format, "MPEG 4");
  EXPECT_EQ(info.video.codec, "Intel ITU H.264");  // "avc1" read through its AVI code
  EXPECT_EQ(info.video.frame_rate, "29.97");
  EXPECT_EQ(info.video.frame_count, "30");
  EXPECT_EQ(info.video.aspect, "4:3");
  ASSERT_EQ(info.audio_streams.size(), 1u);
  EXPECT_EQ(info.audio_streams[0].codec, "AAC");
  EXPECT_EQ(info.audio_streams[0].sample_rate, "44100");
}

// Today's codecs are named, and a picture deeper than 8 bits or in HDR
// says so; 8-bit SDR pictures show what they always showed.
TEST_F(FfmpegProbeTest, TodaysCodecsBitDepthAndHdr) {
  struct Case {
    const char* clip;
    const char *video, *audio, *bit_depth, *hdr;
  } cases[] = {
      {"hdr.mkv", "HEVC / H.265", "Opus", "10", "PQ (HDR10)"},
      {"hvc1.mp4", "HEVC / H.265 (parameter sets in the sample entry)", "Opus", "", ""},
      {"av1.mp4", "AV1 (Alliance for Open Media)", "AAC", "10", "HLG"},
      {"vp9.webm", "Google VP9", "Opus", "", ""},
      {"flac.mkv", "AV1 (Alliance for Open Media)", "Free Lossless Audio Codec FLAC", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    cl_VideoFileInfo info = AnalyseMediaFile(Clip(c.clip));
    EXPECT_EQ(info.video.codec, c.video);
    ASSERT_EQ(info.audio_streams.size(), 1u);
    EXPECT_EQ(info.audio_streams[0].codec, c.audio);
    EXPECT_EQ(info.video.bit_depth, c.bit_depth);
    EXPECT_EQ(info.video.hdr, c.hdr);
  }
  const std::string tree = RenderInfoTree(BuildInfoTree(AnalyseMediaFile(Clip("hdr.mkv"))));
  EXPECT_NE(tree.find("\n  Bit depth:        10 bit\n  HDR:              PQ (HDR10)\n"),
            std::string::npos)
      << tree;
  const std::string plain = RenderInfoTree(BuildInfoTree(AnalyseMediaFile(Clip("h264.mp4"))));
  EXPECT_EQ(plain.find("Bit depth"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("HDR"), std::string::npos) << plain;
}

TEST_F(FfmpegProbeTest, TwoAudioStreamsInMatroska) {
  cl_VideoFileInfo info = AnalyseMediaFile(Clip("two.mkv"));
  EXPECT_EQ(info.file_format, "Matroska");
  EXPECT_EQ(info.video.codec, "MPEG4 Video");
  EXPECT_EQ(info.video.frame_rate, "23.976");
  ASSERT_EQ(info.audio_streams.size(), 2u);
  EXPECT_EQ(info.audio_streams[0].codec, "MPEG-1 Layer 3 (MP3)");
  EXPECT_EQ(info.audio_streams[0].sample_rate, "44100");
  EXPECT_EQ(info.audio_streams[1].codec, "Dolby AC3 / FAST Multimedia AG DVM");
  EXPECT_EQ(info.audio_streams[1].sample_rate, "48000");
  std::string tree = RenderInfoTree(BuildInfoTree(info));
  EXPECT_NE(tree.find("Audio Information:\n  Stream #2\n"), std::string::npos) << tree;
}

TEST_F(FfmpegProbeTest, NonSquarePixelsGivePictureAspect) {
  FfmpegMediaProbe probe;
  ASSERT_TRUE(probe.Open(Clip("wide.avi")));
  auto stream = probe.Stream(0);
  ASSERT_TRUE(stream && stream->media_type);
  EXPECT_EQ(stream->media_type->kind, FormatKind::VideoInfo2);
  EXPECT_EQ(AnalyseMediaFile(Clip("wide.avi")).video.aspect, "16:9");
}

// A phone video is described as it is shown: turned a quarter, the stored
// 160x96 picture is 96 wide and 160 high; turned half, it keeps its size.
TEST_F(FfmpegProbeTest, PhoneVideosAreDescribedAsShown) {
  for (int degrees : {90, 180, 270}) {
    SCOPED_TRACE(degrees);
    std::string path = dir_->File("phone_" + std::to_string(degrees) + ".mp4");
    ASSERT_TRUE(Ffmpeg(Concat({Lavfi("testsrc=size=160x96:rate=30:duration=0.5"),
                               {"-c:v", "libx264", "-preset", "ultrafast", path}})));
    ASSERT_TRUE(test::SetMp4Rotation(path, degrees));
    cl_VideoFileInfo info = AnalyseMediaFile(path, *std::make_unique<FfmpegMediaProbe>(), '.');
    bool quarter = degrees != 180;
    EXPECT_EQ(info.video.width, quarter ? "96" : "160");
    EXPECT_EQ(info.video.height, quarter ? "160" : "96");
    EXPECT_EQ(info.video.aspect, quarter ? "0.6" : "1.6667");
    EXPECT_EQ(info.video.frame_count, "15");
  }
}

TEST_F(FfmpegProbeTest, SoundOnly) {
  cl_VideoFileInfo info = AnalyseMediaFile(Clip("tone.wav"));
  EXPECT_EQ(info.file_format, "");  // WAV is not a listed container
  EXPECT_EQ(info.video.duration, "00:01");
  EXPECT_EQ(info.video.codec + info.video.width + info.video.height + info.video.aspect +
                info.video.frame_rate + info.video.frame_count,
            "");
  ASSERT_EQ(info.audio_streams.size(), 1u);
  EXPECT_EQ(info.audio_streams[0].bits_per_sample, "8");
  EXPECT_EQ(info.audio_streams[0].bit_rate, "640");
  EXPECT_EQ(info.audio_streams[0].channels, "1");
}

TEST_F(FfmpegProbeTest, ExtensibleWaveFormatIsNamedAsTheFileSaysIt) {
  for (const char* name : {"surround.wav", "deep.avi"}) {
    cl_VideoFileInfo info = AnalyseMediaFile(Clip(name));
    ASSERT_EQ(info.audio_streams.size(), 1u) << name;
    EXPECT_EQ(info.audio_streams[0].codec, "Extensible wave format") << name;
  }
  // An ordinary PCM header keeps its own tag.
  EXPECT_EQ(AnalyseMediaFile(Clip("tone.wav")).audio_streams.at(0).codec, "Microsoft PCM Format");
}

TEST_F(FfmpegProbeTest, FilesThatAreNotMediaGiveEmptyRecords) {
  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::vector<std::string> paths = {
      dir_->File("missing.avi"),
      dir_->Write("notes.avi", "These are just words, not a video.\n"),
      dir_->Write("zero.mp4", ""),
      dir_->Write("noise.mkv", noise),
      dir_->path(),
  };
  std::string fifo = dir_->File("pipe.avi");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  paths.push_back(fifo);  // must not block waiting for a writer
  for (const std::string& path : paths) {
    cl_VideoFileInfo info = AnalyseMediaFile(path);
    EXPECT_EQ(info.file_format, "") << path;
    EXPECT_EQ(info.video.width, "") << path;
    EXPECT_EQ(info.video.duration, "") << path;
    EXPECT_TRUE(info.audio_streams.empty()) << path;
  }
}

TEST_F(FfmpegProbeTest, DamagedAndOddFilesDoNotCrash) {
  // The first half of an AVI: headers intact, the rest and the index gone.
  std::string avi = test::ReadFile(Clip("wide.avi"));
  std::string truncated = dir_->Write("cut.avi", avi.substr(0, avi.size() / 2));
  cl_VideoFileInfo info = AnalyseMediaFile(truncated);
  EXPECT_EQ(info.file_format, "AVI");
  EXPECT_EQ(info.video.width, "720");
  EXPECT_EQ(info.video.codec, "MPEG4 Video");

  // Absurd frame size in the bitmap header: reported as stored, never decoded.
  std::string raw = test::ReadFile(Clip("raw.avi"));
  std::size_t strf = raw.find("strf");
  ASSERT_NE(strf, std::string::npos);
  auto with_size = [&](std::uint32_t width, std::uint32_t height) {
    std::string bytes = raw;
    for (int i = 0; i < 4; ++i) {
      bytes[strf + 12 + i] = static_cast<char>((width >> (8 * i)) & 0xFF);   // biWidth
      bytes[strf + 16 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);  // biHeight
    }
    return AnalyseMediaFile(dir_->Write("huge.avi", bytes));
  };
  struct SizeCase {
    std::uint32_t width, height;
    const char *width_text, *height_text, *aspect;
  };
  const SizeCase sizes[] = {
      {16000, 16000, "16000", "16000", "1"},      // allowed, but too big to decode here
      {100000, 100000, "100000", "100000", "1"},  // beyond what FFmpeg decodes at all
      {16, 0, "16", "0", "Unknown"},              // no shape to take a ratio of
  };
  for (const SizeCase& c : sizes) {
    info = with_size(c.width, c.height);
    EXPECT_EQ(info.file_format, "AVI");
    EXPECT_EQ(info.video.width, c.width_text);
    EXPECT_EQ(info.video.height, c.height_text);
    EXPECT_EQ(info.video.aspect, c.aspect) << c.width << "x" << c.height;
    EXPECT_EQ(info.video.codec, "Full Frames (Uncompressed)");
  }

  // A video stream with no frames at all.
  info = AnalyseMediaFile(Clip("empty.avi"));
  EXPECT_EQ(info.file_format, "AVI");
  EXPECT_EQ(info.video.width, "160");
  EXPECT_EQ(info.video.frame_count, "0");
}

TEST_F(FfmpegProbeTest, ParallelAnalysesAgree) {
  std::vector<std::string> paths;
  for (const char* name : {"dvd.MPG", "h264.mp4", "two.mkv", "tone.wav", "wide.avi"})
    paths.push_back(Clip(name));
  std::vector<std::string> expected;
  for (const std::string& path : paths)
    expected.push_back(RenderInfoTree(BuildInfoTree(AnalyseMediaFile(path))));
  std::vector<std::future<std::string>> runs;
  for (int round = 0; round < 3; ++round)
    for (const std::string& path : paths)
      runs.push_back(std::async(std::launch::async, [path] {
        return RenderInfoTree(BuildInfoTree(AnalyseMediaFile(path)));
      }));
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(runs[i].get(), expected[i % paths.size()]);
}

}  // namespace
}  // namespace qs
