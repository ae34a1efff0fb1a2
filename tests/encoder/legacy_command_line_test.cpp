/*
 * Checks ParseLegacyCommandLine against the argument lists the command-line builder writes: each
 * option lands in its LegacyCommand field, a disc preset leaves the rest unset, script and target
 * paths are kept exactly as given, and bad input fails with a one-line error naming the culprit.
 * Tokens splits on blanks without quoting, so cases with spaces or quotes in a path are written
 * out as vectors.
 */
#include "encoder/legacy_command_line.h"

#include <gtest/gtest.h>

#include "tokens.h"

namespace qs::encoder {
namespace {

using test::Tokens;

TEST(LegacyCommandLine, ReadsEveryPieceTheBuilderWrites) {
  LegacyCommand c;
  std::string error;
  ASSERT_TRUE(ParseLegacyCommandLine(
      Tokens("-i /p/ds.avs -f mp4 -vcodec h264 -acodec aac -b 1000 -r 23.976 -aspect 16:9 "
             "-ab 128 -ar 44100 -ac 2 /out/a_new.mp4"),
      c, error))
      << error;
  EXPECT_EQ(c.script_path, "/p/ds.avs");
  EXPECT_EQ(c.format, "mp4");
  EXPECT_EQ(c.video_codec, "h264");
  EXPECT_EQ(c.audio_codec, "aac");
  EXPECT_EQ(c.video_bitrate_kbps, 1000);
  EXPECT_EQ(c.frame_rate, "23.976");
  EXPECT_EQ(c.aspect, "16:9");
  EXPECT_EQ(c.audio_bitrate_kbps, 128);
  EXPECT_EQ(c.sample_rate, 44100);
  EXPECT_EQ(c.channels, 2);
  EXPECT_TRUE(c.target_preset.empty());
  EXPECT_EQ(c.target_path, "/out/a_new.mp4");
}

TEST(LegacyCommandLine, ReadsTheQualitySpeedAndDepthOfTodaysFormats) {
  LegacyCommand c;
  std::string error;
  ASSERT_TRUE(ParseLegacyCommandLine(
      Tokens("-i /p/ds.avs -f matroska -vcodec hevc -acodec opus -ab 160 -crf 0 -preset veryslow "
             "-depth 10 /out/a_new.mkv"),
      c, error))
      << error;
  EXPECT_EQ(c.quality, 0);
  EXPECT_EQ(c.speed, "veryslow");
  EXPECT_EQ(c.depth, 10);
  // The same LegacyCommand is parsed again without -crf, -preset or -depth: depth reading 0 and
  // speed empty show those fields are reset rather than left at 10 and veryslow from the call
  // before (quality was already 0).
  ASSERT_TRUE(ParseLegacyCommandLine(Tokens("-i /p/ds.avs -f mp4 /o/a.mp4"), c, error));
  EXPECT_FALSE(c.quality || c.depth || !c.speed.empty());
}

TEST(LegacyCommandLine, DiscTargetLeavesEverythingElseUnset) {
  LegacyCommand c;
  std::string error;
  ASSERT_TRUE(
      ParseLegacyCommandLine({"-i", "/p/ds.avs", "-target", "pal-dvd", "/o/x_new.vob"}, c, error));
  EXPECT_EQ(c.target_preset, "pal-dvd");
  EXPECT_TRUE(c.format.empty());
  // Zero stands for unset in the numeric fields, so each is checked for zero.
  EXPECT_FALSE(c.video_bitrate_kbps || c.audio_bitrate_kbps || c.sample_rate || c.channels);
}

TEST(LegacyCommandLine, PathsAreTakenLiterally) {
  struct Case {
    std::vector<std::string> args;
    std::string script, target;
  };
  const Case cases[] = {
      // The target is the last item even when it looks like an option.
      {{"-i", "/p/ds.avs", "-f", "mp3", "-acodec", "mp3", "-b"}, "/p/ds.avs", "-b"},
      {{"-i", "/p/ds.avs", "-"}, "/p/ds.avs", "-"},
      {{"-i", "-ds.avs", "-leading dash.mp3"}, "-ds.avs", "-leading dash.mp3"},
      // One pair of surrounding quotes is removed, inner quotes stay.
      {{"-i", "\"/p q/ds.avs\"", "\"/o/it's \"x\", [1].mp4\""},
       "/p q/ds.avs",
       "/o/it's \"x\", [1].mp4"},
      {{"-i", "/p/ds.avs", "/o/a;b $(x) %d 名前.mp4"}, "/p/ds.avs", "/o/a;b $(x) %d 名前.mp4"},
  };
  // A fresh LegacyCommand per case keeps one case's paths from showing through in the next.
  for (const auto& k : cases) {
    LegacyCommand c;
    std::string error;
    ASSERT_TRUE(ParseLegacyCommandLine(k.args, c, error)) << error;
    EXPECT_EQ(c.script_path, k.script);
    EXPECT_EQ(c.target_path, k.target);
  }
}

TEST(LegacyCommandLine, RejectsBadArgumentsWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  // The ranges run between passing and failing values: -crf 0 passes above while 64 and -1 fail;
  // -depth 8 and 10 pass while 9 fails; -preset is matched case-sensitively, so Medium fails; -b
  // takes a bare number, so 1000k fails; and a target of two quotes is empty once they are
  // removed, hence the mention of output.
  const Case cases[] = {
      {{}, "No arguments"},
      {{"/o/x.mp4"}, "-i"},
      {{"-f", "mp4", "/o/x.mp4"}, "-i"},
      {{"-i", "/p/ds.avs"}, "-i"},
      {{"-i", "/p/ds.avs", "-q", "3", "/o/x.mp4"}, "-q"},
      {{"-i", "/p/ds.avs", "-b", "1000k", "/o/x.mp4"}, "-b"},
      {{"-i", "/p/ds.avs", "-ab", "0", "/o/x.mp4"}, "-ab"},
      {{"-i", "/p/ds.avs", "-ar", "-44100", "/o/x.mp4"}, "-ar"},
      {{"-i", "/p/ds.avs", "-ac", "two", "/o/x.mp4"}, "-ac"},
      {{"-i", "/p/ds.avs", "-r", " ", "/o/x.mp4"}, "-r"},
      {{"-i", "/p/ds.avs", "stray", "/o/x.mp4"}, "stray"},
      {{"-i", "/p/ds.avs", "-f", "/o/x.mp4"}, "-f"},
      {{"-i", "/p/ds.avs", "\"\""}, "output"},
      {{"-i", "/p/ds.avs", "-crf", "64", "/o/x.mkv"}, "-crf"},
      {{"-i", "/p/ds.avs", "-crf", "-1", "/o/x.mkv"}, "-crf"},
      {{"-i", "/p/ds.avs", "-preset", "Medium", "/o/x.mkv"}, "-preset"},
      {{"-i", "/p/ds.avs", "-depth", "9", "/o/x.mkv"}, "-depth"},
  };
  for (const auto& k : cases) {
    LegacyCommand c;
    std::string error;
    // The mention is the option whose value is bad, the stray word, or -i when no script path is
    // left for it; the case list is kept in the failure message so a wrong pass names what was
    // expected.
    EXPECT_FALSE(ParseLegacyCommandLine(k.args, c, error)) << k.mentions;
    EXPECT_NE(error.find(k.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace qs::encoder
