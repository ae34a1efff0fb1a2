/*
 * Tests how re-encoding settings become an FFmpeg command. ResolveOutput checks the settings
 * against a compressor catalog and fills an OutputSpec, or an error text. BuildFfmpegArguments
 * then joins that spec with the script's FfmpegPlan, which supplies the inputs, the filter graph
 * and the labelled output pads, and puts the target path last. The fixture's catalog has two video
 * and two audio entries, so each compressor position maps to a known encoder. Its script plans
 * expose [vout] and optionally [aout] pads with six source channels. Separate tests cover the
 * quality-to-quantiser mapping and the order of the text description of settings.
 */
#include "reencoder/output_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reencoder/wmv_profile_scan.h"
#include "support/temp_dir.h"

namespace qs::reencoder {
namespace {

// The value following `flag` in `args`, or "(absent)".
std::string After(const std::vector<std::string>& args, const std::string& flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  // Also returns "(absent)" when the flag is the last argument, so a flag without a value never
  // reads past the end.
  return it == args.end() || it + 1 == args.end() ? "(absent)" : *(it + 1);
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Pass-through video and, optionally, audio; the output side either maps these pads as they are or
// filters them further, and the six channels let the WMA channel cap show.
avs::FfmpegPlan ScriptPlan(bool audio = true) {
  avs::FfmpegPlan plan;
  plan.input_args = {"-i", "/in/clip.mp4"};
  plan.filter_graph = audio ? "[0:v]null[vout];[0:a]anull[aout]" : "[0:v]null[vout]";
  plan.video_pad = "[vout]";
  if (audio) plan.audio_pad = "[aout]";
  plan.clip.channels = audio ? 6 : 0;
  return plan;
}

class OutputPlanTest : public ::testing::Test {
 protected:
  // Avi() picks position 1 in the video list ("Video B", libx264) and position 0 in the audio list
  // ("Sound A", mp2).
  CompressorCatalog catalog_{{{"Video A", "mpeg4"}, {"Video B", "libx264"}},
                             {{"Sound A", "mp2"}, {"Sound B", "pcm_s16le"}}};
  ReencodingSettings Avi() {
    ReencodingSettings s;
    s.Reencoding_NewVideoClip = "/out/clip_new.avi";
    s.VideoCompressor = 1;
    s.AudioCompressor = 0;
    return s;
  }
  // ASF resolution succeeds here without any compressor indices set.
  ReencodingSettings Asf() {
    ReencodingSettings s;
    s.Reencoding_NewVideoClip = "/out/clip_new.wmv";
    s.Reencoding_Method = rm_ASF;
    s.Reencoding_WMVOutput = true;
    return s;
  }
  std::vector<std::string> Args(const ReencodingSettings& s,
                                const avs::FfmpegPlan& plan = ScriptPlan()) {
    OutputSpec spec;
    std::string error;
    // EXPECT rather than ASSERT because the helper returns a value; after a failed resolve, the
    // arguments are still built from the spec as it was left.
    EXPECT_TRUE(ResolveOutput(s, catalog_, spec, error)) << error;
    return BuildFfmpegArguments("/usr/bin/ffmpeg", spec, plan, s.Reencoding_NewVideoClip);
  }
};

TEST_F(OutputPlanTest, AviUsesTheCompressorsAtTheGivenPositions) {
  auto args = Args(Avi());
  EXPECT_EQ(args.front(), "/usr/bin/ffmpeg");
  // Index 1 gives libx264 and index 0 gives mp2, from the fixture's catalog.
  EXPECT_EQ(After(args, "-c:v"), "libx264");
  EXPECT_EQ(After(args, "-c:a"), "mp2");
  EXPECT_EQ(After(args, "-f"), "avi");
  EXPECT_EQ(args.back(), "/out/clip_new.avi");
  EXPECT_EQ(After(args, "-progress"), "pipe:1");
  // Frame rate 0 and af_default leave the script's video and audio alone.
  EXPECT_EQ(After(args, "-filter_complex"), "[0:v]null[vout];[0:a]anull[aout]");
  // With no frame-rate or format change, the script's own pads are mapped directly.
  EXPECT_EQ(After(args, "-map"), "[vout]");
  // No -ac is written unless an audio format or a channel cap asks for one.
  EXPECT_FALSE(Has(args, "-ac"));
}

TEST_F(OutputPlanTest, AviFrameRateAndAudioFormatShapeTheStreams) {
  ReencodingSettings s = Avi();
  // Each setting appends a filter fed by the script's pad and ending in a new qs_ label: 29.976
  // becomes fps=fps=29.976, and af_22050_8b_1ch becomes u8 samples at 22050 Hz mono.
  s.FrameRate = 29.976;
  s.AudioFormat = af_22050_8b_1ch;
  auto args = Args(s);
  EXPECT_EQ(After(args, "-filter_complex"),
            "[0:v]null[vout];[0:a]anull[aout];[vout]fps=fps=29.976[qs_vout];"
            "[aout]aformat=sample_fmts=u8:sample_rates=22050:channel_layouts=mono[qs_aout]");
  // The maps switch to the new labels.
  EXPECT_TRUE(Has(args, "[qs_vout]"));
  EXPECT_TRUE(Has(args, "[qs_aout]"));
}

TEST_F(OutputPlanTest, AviCompressorNotInstalledIsAnError) {
  struct Case {
    int video, audio;
    const char* reason;
  } cases[] = {{-1, 0, "video compressor"},
               {2, 0, "video compressor"},
               {0, -1, "audio compressor"},
               {0, 7, "audio compressor"}};
  for (const auto& c : cases) {
    ReencodingSettings s = Avi();
    s.VideoCompressor = c.video;
    s.AudioCompressor = c.audio;
    OutputSpec spec;
    std::string error;
    EXPECT_FALSE(ResolveOutput(s, catalog_, spec, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find("not installed"), std::string::npos) << error;
  }
}

TEST_F(OutputPlanTest, AviSessionSettingsAndUncompressedStreams) {
  std::string error;
  // Session setting for the entry named "Video B"; the catalog belongs to this fixture, so the
  // setting ends with the test.
  ASSERT_TRUE(catalog_.SetCompressorSetting(CompressorKind::kVideo, "Video B", "crf", "28", error))
      << error;
  auto args = Args(Avi());
  // Each setting is written as -name:v value.
  EXPECT_EQ(After(args, "-crf:v"), "28");

  ReencodingSettings s = Avi();
  s.Reencoding_UseVideoCompressor = false;
  s.Reencoding_UseAudioCompressor = false;
  s.VideoCompressor = -1;  // no compressor is needed then
  s.AudioCompressor = -1;
  args = Args(s);
  // Without a compressor, video is written as rawvideo and audio as pcm_s16le.
  EXPECT_EQ(After(args, "-c:v"), "rawvideo");
  EXPECT_EQ(After(args, "-c:a"), "pcm_s16le");
}

TEST_F(OutputPlanTest, LeftOutStreamsAreNotMappedButStillEnd) {
  ReencodingSettings s = Avi();
  // Leaving out audio drops its map and codec, but the graph's [aout] pad is still ended with
  // anullsink so that no filter output is left unconnected.
  s.Reencoding_IncludeAudioStream = false;
  auto args = Args(s);
  EXPECT_FALSE(Has(args, "[aout]"));
  EXPECT_FALSE(Has(args, "-c:a"));
  EXPECT_EQ(After(args, "-filter_complex"), "[0:v]null[vout];[0:a]anull[aout];[aout]anullsink");
  // A script without audio gives no audio stream.
  args = Args(Avi(), ScriptPlan(false));
  EXPECT_FALSE(Has(args, "-c:a"));
  EXPECT_EQ(After(args, "-filter_complex"), "[0:v]null[vout]");

  // With video left out as well there is nothing to write, and resolution fails.
  s.Reencoding_IncludeVideoStream = false;
  OutputSpec spec;
  std::string error;
  EXPECT_FALSE(ResolveOutput(s, catalog_, spec, error));
}

TEST_F(OutputPlanTest, AsfCustomValues) {
  ReencodingSettings s = Asf();
  // Bits per second here; the kbps-to-bps step happens when the engine fills these settings.
  s.ASFAudioBitRate = 192000;
  s.ASFAudioChannels = 2;
  s.ASFVideoBitRate = 2000000;
  s.ASFVideoQuality = 90;
  auto args = Args(s);
  EXPECT_EQ(After(args, "-f"), "asf");
  EXPECT_EQ(After(args, "-c:v"), "wmv2");
  EXPECT_EQ(After(args, "-b:v"), "2000000");
  // When a video bitrate is given, quality 90 caps the quantiser at QualityToQmax(90) = 13.
  EXPECT_EQ(After(args, "-qmax:v"), "13");
  EXPECT_EQ(After(args, "-c:a"), "wmav2");
  EXPECT_EQ(After(args, "-b:a"), "192000");
  EXPECT_EQ(After(args, "-ac"), "2");
  // No size imposed: only rounded to even numbers for the encoder.
  EXPECT_NE(After(args, "-filter_complex")
                .find("[vout]scale=trunc(iw/2)*2:trunc(ih/2)*2,setsar=1[qs_vout]"),
            std::string::npos);

  // 641 is odd and is rounded down to 640, with a note in spec.notes.
  s.ASFVideoHeight = 480;
  s.ASFVideoWidth = 641;
  // Bitrate 0 switches to a fixed quality: -q:v QualityToQscale(90), which is 4.
  s.ASFVideoBitRate = 0;
  // Channels 0 takes the source's six, capped at two.
  s.ASFAudioChannels = 0;
  OutputSpec spec;
  std::string error;
  ASSERT_TRUE(ResolveOutput(s, catalog_, spec, error));
  args = BuildFfmpegArguments("ffmpeg", spec, ScriptPlan(), s.Reencoding_NewVideoClip);
  EXPECT_NE(After(args, "-filter_complex").find("scale=640:480"), std::string::npos);
  EXPECT_EQ(After(args, "-q:v"), std::to_string(QualityToQscale(90)));
  EXPECT_EQ(After(args, "-ac"), "2");  // six source channels, at most two for WMA
  EXPECT_TRUE(std::any_of(spec.notes.begin(), spec.notes.end(), [](const std::string& n) {
    return n.find("641 rounded down to 640") != std::string::npos;
  }));
}

TEST_F(OutputPlanTest, AsfProfileFileSetsTheStreams) {
  ReencodingSettings s = Asf();
  // The profile file decides the bitrates, sample rate, channels, size and frame rate.
  s.ASFProfileFromCustomFile = InternalProfilePath(QS_PROGRAM_DIR, "Web video 320x240 (500 kbps)");
  s.ASFVideoBitRate = 123;  // custom values do not apply with a profile
  auto args = Args(s);
  // The profile's 500 kbps and 64 kbps are written in bps, and its 320x240 size and 25 fps form
  // one scale, setsar and fps chain.
  EXPECT_EQ(After(args, "-b:v"), "500000");
  EXPECT_EQ(After(args, "-b:a"), "64000");
  EXPECT_EQ(After(args, "-ar"), "44100");
  EXPECT_EQ(After(args, "-ac"), "2");
  EXPECT_NE(After(args, "-filter_complex").find("[vout]scale=320:240,setsar=1,fps=fps=25[qs_vout]"),
            std::string::npos);

  test::TempDir dir;
  // A missing file and a file with no usable profile both fail, and the error includes the path.
  for (const std::string& path : {dir.File("missing.prx"), dir.Write("bad.prx", "<nothing/>")}) {
    s.ASFProfileFromCustomFile = path;
    OutputSpec spec;
    std::string error;
    EXPECT_FALSE(ResolveOutput(s, catalog_, spec, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

// qscale falls in proportion from 31 at quality 0 to 1 at 100, and qmax from 31 to 11 (50 gives 16
// and 21); a quality below 0 or above 100 gives the end values.
TEST(OutputPlan, QualityMapsOntoQuantisers) {
  struct Case {
    int quality, qscale, qmax;
  } cases[] = {{0, 31, 31},  {50, 16, 21}, {75, 9, 16}, {90, 4, 13},
               {100, 1, 11}, {-5, 31, 31}, {250, 1, 11}};
  for (const auto& c : cases) {
    EXPECT_EQ(QualityToQscale(c.quality), c.qscale) << c.quality;
    EXPECT_EQ(QualityToQmax(c.quality), c.qmax) << c.quality;
  }
}

TEST(ReencodingSettingsText, CustomWmvListsHeightBeforeWidth) {
  ReencodingSettings s;
  s.Reencoding_Method = rm_ASF;
  s.Reencoding_WMVOutput = true;
  s.ASFVideoHeight = 480;
  s.ASFVideoWidth = 640;
  auto lines = DescribeSettings(s);
  auto height = std::find(lines.begin(), lines.end(), "ASFVideoHeight = 480");
  auto width = std::find(lines.begin(), lines.end(), "ASFVideoWidth = 640");
  ASSERT_NE(height, lines.end());
  ASSERT_NE(width, lines.end());
  // The custom WMV lines list height before width.
  EXPECT_LT(height, width);

  ReencodingSettings avi;
  avi.VideoCompressor = 1;
  avi.AudioCompressor = -1;
  avi.FrameRate = 23.976;
  avi.AudioFormat = af_44100_16b_2ch;
  // With name lists, index 1 prints "V1" in parentheses; -1 prints "not installed" without a
  // lookup.
  lines = DescribeSettings(avi, {"V0", "V1"}, {"A0"});
  EXPECT_TRUE(Has(lines, "VideoCompressor = 1 (V1)"));
  EXPECT_TRUE(Has(lines, "AudioCompressor = -1 (not installed)"));
  EXPECT_TRUE(Has(lines, "FrameRate = 23.976"));
  EXPECT_TRUE(Has(lines, "AudioFormat = af_44100_16b_2ch (24)"));
}

}  // namespace
}  // namespace qs::reencoder
