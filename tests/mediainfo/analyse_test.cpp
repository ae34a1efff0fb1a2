/*
 * Tests AnalyseMediaFile, ContainerLabel and FormatDuration, feeding the analysis from a
 * FakeMediaProbe instead of real media. Video, Wave and Stream fill the StreamMediaType and
 * ProbedStream records the fake returns. AnalyseTest::Add writes a placeholder file and registers
 * the same path with the fake, so the analysis finds the file on disk and then asks the probe. The
 * expected texts pin down rounding, truncation, the decimal separator, unsigned wraparound, and
 * how lengths and rates carry from one stream to later ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediainfo/analyse.h"
#include "support/fake_media_probe.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

// With x and y left at 0, the tests expect the aspect to come from width and height, e.g. 640x480
// -> "4:3".
StreamMediaType Video(FormatKind kind, std::int32_t width, std::int32_t height,
                      std::uint32_t fourcc, std::uint32_t x = 0, std::uint32_t y = 0) {
  StreamMediaType t;
  t.kind = kind;
  t.biWidth = width;
  t.biHeight = height;
  t.biCompression = fourcc;
  t.dwPictAspectRatioX = x;
  t.dwPictAspectRatioY = y;
  return t;
}

StreamMediaType Wave(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits) {
  StreamMediaType t;
  t.kind = FormatKind::WaveFormatEx;
  t.wFormatTag = tag;
  t.nChannels = channels;
  t.nSamplesPerSec = rate;
  t.wBitsPerSample = bits;
  return t;
}

// Each field is optional, so a case can leave a stream's length, rate or media type unknown.
ProbedStream Stream(std::optional<double> length, std::optional<double> rate,
                    std::optional<StreamMediaType> type) {
  ProbedStream stream;
  stream.length_seconds = length;
  stream.frame_rate = rate;
  stream.media_type = type;
  return stream;
}

constexpr std::uint32_t kXvid = 0x44495658;
constexpr std::uint32_t kMpg2 = 0x3267706D;  // "mpg2"

// A fake file set: each file also exists on disk, since the analysis first
// checks that the path is there.
class AnalyseTest : public ::testing::Test {
 protected:
  std::string Add(const std::string& name, FakeMediaProbe::File file) {
    std::string path = dir_.Write(name, "x");
    probe_.Add(path, std::move(file));
    return path;
  }
  std::string AddStreams(const std::string& name,
                         std::vector<std::optional<ProbedStream>> streams) {
    // The reported stream count is the vector's size. StreamCountFailuresKeepOnlyTheLabel calls
    // Add directly to report other counts.
    auto count = static_cast<int>(streams.size());
    return Add(name, {count, std::move(streams)});
  }
  // The separator only shapes decimal aspect texts such as "1,25". Frame rates keep '.' in every
  // case.
  cl_VideoFileInfo Analyse(const std::string& path, char separator = '.') {
    return AnalyseMediaFile(path, probe_, separator);
  }

  test::TempDir dir_;
  FakeMediaProbe probe_;
};

TEST_F(AnalyseTest, AviWithVideoAndPcmAudio) {
  std::string path =
      AddStreams("clip.avi", {Stream(10.0, 25.0, Video(FormatKind::VideoInfo, 640, 480, kXvid)),
                              Stream(10.2, std::nullopt, Wave(0x0001, 2, 44100, 16))});
  cl_VideoFileInfo info = Analyse(path);
  EXPECT_EQ(info.file_format, "AVI");
  EXPECT_EQ(info.video.codec, "XVID MPEG-4");
  EXPECT_EQ(info.video.width, "640");
  EXPECT_EQ(info.video.height, "480");
  EXPECT_EQ(info.video.aspect, "4:3");
  EXPECT_EQ(info.video.frame_rate, "25");
  // The frame count is 10.0 s x 25 = 250.
  EXPECT_EQ(info.video.frame_count, "250");  // the video's own 10.0 s
  EXPECT_EQ(info.video.duration, "00:10");   // the last stream's 10.2 s, truncated
  ASSERT_EQ(info.audio_streams.size(), 1u);
  const cl_Audio_Info& a = info.audio_streams[0];
  EXPECT_EQ(a.codec, "Microsoft PCM Format");
  EXPECT_EQ(a.channels, "2");
  EXPECT_EQ(a.sample_rate, "44100");
  EXPECT_EQ(a.bits_per_sample, "16");
  // The bit rate is 44100 x 16 / 100 = 7056.
  EXPECT_EQ(a.bit_rate, "7056");
}

TEST_F(AnalyseTest, FrameRateAndAspectTexts) {
  struct Case {
    FormatKind kind;
    std::int32_t width, height;
    std::uint32_t x, y;
    double rate;
    char separator;
    const char *codec, *aspect, *frame_rate;
  };
  // Aspect from size: 720/480 = "1.5", and 1280/720 = "1.7778", rounded to four places. The X:Y
  // fields give "16:9" and "4:3" as written. VideoInfo kinds show the codec description, while
  // MPEG kinds show the code text "XVID". Frame rates: 30000/1001 -> "29.97" and 24000/1001 ->
  // "23.976".
  const Case cases[] = {
      {FormatKind::VideoInfo, 720, 480, 0, 0, 30000.0 / 1001, '.', "XVID MPEG-4", "1.5", "29.97"},
      {FormatKind::VideoInfo, 720, 576, 0, 0, 24000.0 / 1001, ',', "XVID MPEG-4", "1,25", "23.976"},
      {FormatKind::VideoInfo, 1280, 720, 0, 0, 50, '.', "XVID MPEG-4", "1.7778", "50"},
      {FormatKind::VideoInfo, 1920, 1080, 0, 0, 59.94, ',', "XVID MPEG-4", "1,7778", "59.94"},
      {FormatKind::VideoInfo, 160, 120, 0, 0, 12.5, ',', "XVID MPEG-4", "4:3", "12.5"},
      {FormatKind::VideoInfo2, 720, 576, 16, 9, 25, '.', "XVID MPEG-4", "16:9", "25"},
      {FormatKind::MPEGVideo, 352, 288, 0, 0, 25, '.', "XVID", "1.2222", "25"},
      {FormatKind::MPEG2Video, 720, 480, 4, 3, 29.97, '.', "XVID", "4:3", "29.97"},
      // No ratio for a height of 0; the analysis goes on.
      {FormatKind::VideoInfo, 640, 0, 0, 0, 25, '.', "XVID MPEG-4", "Unknown", "25"},
      // Top-down bitmaps have a negative height.
      {FormatKind::VideoInfo, 640, -480, 0, 0, 25, '.', "XVID MPEG-4", "-1.3333", "25"},
  };
  // n gives each case its own file name, and so its own path in the temp folder and in the fake.
  int n = 0;
  for (const Case& c : cases) {
    std::string path =
        AddStreams("v" + std::to_string(n++) + ".mkv",
                   {Stream(2.0, c.rate, Video(c.kind, c.width, c.height, kXvid, c.x, c.y))});
    cl_VideoFileInfo info = Analyse(path, c.separator);
    EXPECT_EQ(info.video.codec, c.codec) << path;
    EXPECT_EQ(info.video.aspect, c.aspect) << path;
    EXPECT_EQ(info.video.frame_rate, c.frame_rate) << path;
    // The height text keeps the sign, so -480 stays "-480".
    EXPECT_EQ(info.video.height, std::to_string(c.height)) << path;
  }
}

TEST_F(AnalyseTest, ContainerLabels) {
  // Extensions match in any case and only the last one counts. A dot in a folder name does not
  // count. ".AVI" alone is labelled, a trailing dot gives "". Unlisted extensions such as 3gp2 and
  // divx give "".
  const std::pair<const char*, const char*> cases[] = {
      {"/v/a.avi", "AVI"},
      {"/v/a.Mpeg", "MPEG 1/2"},
      {"/v/a.MPG", "MPEG 1/2"},
      {"/v/a.vob", "DVD VOB"},
      {"/v/a.mp4", "MPEG 4"},
      {"/v/a.wmv", "Windows Media Video"},
      {"/v/a.asf", "Windows Media Video (ASF)"},
      {"/v/a.mov", "QuickTime MOV"},
      {"/v/a.3gp", "QuickTime 3GP"},
      {"/v/a.3G2", "QuickTime 3GPP"},
      {"/v/a.ogm", "OGG Media"},
      {"/v/a.mkv", "Matroska"},
      {"/v/a.rm", "Real Media"},
      {"/v/a.3gp2", ""},
      {"/v/a.divx", ""},
      {"/v/a.mp4.txt", ""},
      {"/v/noext", ""},
      {"/v.avi/noext", ""},
      {"/v/.AVI", "AVI"},
      {"/v/a.", ""},
  };
  for (const auto& [path, label] : cases) EXPECT_EQ(ContainerLabel(path), label) << path;
}

TEST_F(AnalyseTest, UnopenedFilesGiveAnEmptyRecord) {
  // Exists but the probe cannot open it; missing; a folder.
  std::string unreadable = dir_.Write("broken.avi", "not media");
  // The three paths are an existing file the fake does not know, a missing file, and the temp
  // folder itself.
  for (const std::string& path : {unreadable, dir_.File("missing.avi"), dir_.path()}) {
    cl_VideoFileInfo info = Analyse(path);
    EXPECT_EQ(info.file_format, "") << path;
    EXPECT_EQ(info.video.duration, "") << path;
    EXPECT_TRUE(info.audio_streams.empty()) << path;
  }
  EXPECT_EQ(probe_.open_calls(), 1);  // the missing file and the folder never reach the probe
}

TEST_F(AnalyseTest, StreamCountFailuresKeepOnlyTheLabel) {
  for (std::optional<int> count :
       {std::optional<int>(), std::optional<int>(0), std::optional<int>(-1)}) {
    // value_or(9) keeps the names apart: c9, c0 and c-1.
    std::string path = Add("c" + std::to_string(count.value_or(9)) + ".MOV",
                           {count, {Stream(5.0, 25, Video(FormatKind::VideoInfo, 8, 6, kXvid))}});
    cl_VideoFileInfo info = Analyse(path);
    EXPECT_EQ(info.file_format, "QuickTime MOV");
    EXPECT_EQ(info.video.width, "");
    EXPECT_EQ(info.video.duration, "");
  }
}

TEST_F(AnalyseTest, AudioOnlyFileSetsOnlyTheDuration) {
  std::string path =
      AddStreams("song.mp4", {Stream(65.9, std::nullopt, Wave(0x00FF, 2, 48000, 0)),
                              Stream(65.0, std::nullopt, Wave(0x0055, 1, 22050, 0))});
  cl_VideoFileInfo info = Analyse(path);
  // This is the last stream's 65.0 s. No video stream means every video text stays empty except
  // the duration.
  EXPECT_EQ(info.video.duration, "01:05");
  EXPECT_EQ(info.video.codec + info.video.width + info.video.height + info.video.aspect +
                info.video.frame_rate + info.video.frame_count,
            "");
  ASSERT_EQ(info.audio_streams.size(), 2u);
  EXPECT_EQ(info.audio_streams[0].codec, "AAC");
  EXPECT_EQ(info.audio_streams[0].bits_per_sample, "0");
  // With 0 bits per sample, 48000 x 0 / 100 gives a bit rate of "0".
  EXPECT_EQ(info.audio_streams[0].bit_rate, "0");
  EXPECT_EQ(info.audio_streams[1].codec, "MPEG-1 Layer 3 (MP3)");
  EXPECT_EQ(info.audio_streams[1].channels, "1");
}

TEST_F(AnalyseTest, LengthsRatesAndRounding) {
  // Duration truncates; the frame count rounds the unrounded product, halves to even.
  std::string path =
      AddStreams("long.avi", {Stream(3725.9, 25, Video(FormatKind::VideoInfo, 4, 3, 0))});
  cl_VideoFileInfo info = Analyse(path);
  // 3725.9 s truncates to 3725 s = 1 h 2 min 5 s.
  EXPECT_EQ(info.video.duration, "01:02:05");
  EXPECT_EQ(info.video.frame_count, "93148");  // 93147.5 -> even neighbour
  EXPECT_EQ(info.video.codec, "Full Frames (Uncompressed)");

  path = AddStreams("half.avi", {Stream(10.5, 1, Video(FormatKind::VideoInfo, 4, 3, 0))});
  // 10.5 rounds down to the even 10, while 11.5 rounds up to 12.
  EXPECT_EQ(Analyse(path).video.frame_count, "10");
  path = AddStreams("half2.avi", {Stream(11.5, 1, Video(FormatKind::VideoInfo, 4, 3, 0))});
  EXPECT_EQ(Analyse(path).video.frame_count, "12");
}

TEST_F(AnalyseTest, CarriedLengthAndRateAcrossStreams) {
  std::string path = AddStreams(
      "multi.avi",
      {
          // Audio first: its length is the one the first video stream uses.
          Stream(8.0, std::nullopt, Wave(0x0001, 2, 44100, 16)),
          // No length, no rate: frame count 8 s x rate 0.
          Stream(std::nullopt, std::nullopt, Video(FormatKind::VideoInfo, 320, 240, kXvid)),
          std::nullopt,                             // cannot be selected
          Stream(4.0, std::nullopt, std::nullopt),  // media type unreadable: only its length
          Stream(6.0, 30, StreamMediaType{}),       // other format type: nothing but its length
      });
  cl_VideoFileInfo info = Analyse(path);
  EXPECT_EQ(info.video.frame_rate, "");
  // The first video stream has no length, so it uses the audio's 8 s. It has no rate, so 8 x 0 = 0
  // frames and the frame rate text stays empty.
  EXPECT_EQ(info.video.frame_count, "0");
  EXPECT_EQ(info.video.width, "320");
  // The last stream with a length is the one with 6.0 s, so that length becomes the duration.
  EXPECT_EQ(info.video.duration, "00:06");
  EXPECT_EQ(info.audio_streams.size(), 1u);

  // A later video stream without a rate keeps the earlier rate text and uses
  // the earlier rate for its count; a stream without a block adds its length.
  StreamMediaType no_block = Video(FormatKind::VideoInfo, 1, 1, kXvid);
  no_block.has_format_block = false;
  path = AddStreams("two.avi", {Stream(10.0, 25, Video(FormatKind::VideoInfo, 640, 480, kXvid)),
                                Stream(20.0, std::nullopt, no_block),
                                Stream(std::nullopt, std::nullopt,
                                       Video(FormatKind::MPEG2Video, 720, 576, kMpg2, 16, 9))});
  info = Analyse(path);
  EXPECT_EQ(info.video.frame_rate, "25");
  // The last video stream has no length or rate of its own. It uses the blockless stream's 20 s
  // and the first stream's rate of 25: 20 x 25 = 500.
  EXPECT_EQ(info.video.frame_count, "500");
  EXPECT_EQ(info.video.width, "720");
  EXPECT_EQ(info.video.codec, "mpg2");
  EXPECT_EQ(info.video.aspect, "16:9");
  EXPECT_EQ(info.video.duration, "00:20");
}

TEST_F(AnalyseTest, AudioBitRateIsRoundedAndWraps) {
  struct Case {
    std::uint16_t bits;
    std::uint32_t rate;
    const char* bit_rate;
  };
  // Rounding goes halves-to-even: 1.5 -> 2 and 2.5 -> 2. The product is 32-bit unsigned: 16 x 2^28
  // wraps to 0, and 65535 x 4294967295 wraps to 4294901761, which / 100 rounds to 42949018.
  const Case cases[] = {
      {16, 44100, "7056"},
      {8, 11025, "882"},
      {12, 8001, "960"},
      {1, 150, "2"},
      {1, 250, "2"},
      {0, 48000, "0"},
      {16, 0x10000000, "0"},             // 2^32 wraps to 0
      {16, 0x10000001, "0"},             // 16 / 100 rounds to 0
      {65535, 4294967295u, "42949018"},  // product mod 2^32 = 4294901761
  };
  // All cases go into one file, so a single analysis covers them. The audio entries keep the
  // stream order, which lets index i match cases[i].
  std::vector<std::optional<ProbedStream>> streams;
  for (const Case& c : cases)
    streams.push_back(Stream(1.0, std::nullopt, Wave(0x0001, 2, c.rate, c.bits)));
  cl_VideoFileInfo info = Analyse(AddStreams("rates.wav", streams));
  ASSERT_EQ(info.audio_streams.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(info.audio_streams[i].bit_rate, cases[i].bit_rate) << i;
    EXPECT_EQ(info.audio_streams[i].sample_rate, std::to_string(cases[i].rate)) << i;
  }
  EXPECT_EQ(info.audio_streams[0].codec, "Microsoft PCM Format");
}

TEST(FormatDuration, Examples) {
  // Under an hour the text is mm:ss; from 3600 s it is hh:mm:ss. Hours are not limited to two
  // digits, and negative input gives "00:00".
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "00:00"},       {65, "01:05"},         {3599, "59:59"}, {3600, "01:00:00"},
      {3725, "01:02:05"}, {360000, "100:00:00"}, {-5, "00:00"},   {2147483647, "596523:14:07"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace qs
