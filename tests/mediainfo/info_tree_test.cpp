/*
 * Checks that BuildInfoTree turns a cl_VideoFileInfo record into top nodes (the file format, the
 * video, then one audio node per stream) and that RenderInfoTree writes them as text, one line per
 * node and two spaces of indent per level. Each test starts from the full record AviInfo gives,
 * then blanks or changes fields to show which lines are dropped and when a node is collapsed.
 */
#include <gtest/gtest.h>

#include "mediainfo/info_tree.h"

namespace qs {
namespace {

// A complete record. The audio initializer lists bitrate, channels, sample rate, bits per sample
// and codec, while the rendered stream shows the codec first.
cl_VideoFileInfo AviInfo() {
  cl_VideoFileInfo info;
  info.file_format = "AVI";
  info.video = {"XVID MPEG-4", "640", "480", "4:3", "25", "00:10", "250", "", ""};
  info.audio_streams.push_back({"7056", "2", "44100", "16", "Microsoft PCM Format"});
  return info;
}

TEST(InfoTree, FullAviTree) {
  std::vector<InfoNode> tree = BuildInfoTree(AviInfo());
  // The text is compared exactly, and the label padding differs from line to line, so any change
  // to a label's spacing breaks this test.
  EXPECT_EQ(RenderInfoTree(tree),
            "File format: AVI\n"
            "Video Information:\n"
            "  Codec:            XVID MPEG-4\n"
            "  Duration:         00:10\n"
            "  Resolution:      640 x 480\n"
            "  Aspect ratio:    4:3\n"
            "  Frame rate:     25\n"
            "Audio Information:\n"
            "  Stream #1\n"
            "    Codec:             Microsoft PCM Format\n"
            "    Channels:         2\n"
            "    Bitrate:             7056\n"
            "    Sample rate:    44100\n"
            "    BPS:                16\n");
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_TRUE(tree[1].expanded);
  EXPECT_TRUE(tree[2].expanded);
  EXPECT_TRUE(tree[2].children[0].expanded);
  EXPECT_TRUE(tree[0].children.empty());
}

// With no streams there is no audio node, and a video node without lines is collapsed.
TEST(InfoTree, EmptyRecordShowsLabelAndCollapsedVideoNode) {
  std::vector<InfoNode> tree = BuildInfoTree(cl_VideoFileInfo{});
  EXPECT_EQ(RenderInfoTree(tree), "File format: \nVideo Information:\n");
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_FALSE(tree[1].expanded);
}

// Only the exact texts 1.333 and 1.777 become a ratio; anything else is shown as given, a leading
// space included. Child 3 is the aspect line because codec, duration and resolution come before
// it.
TEST(InfoTree, AspectLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.333", "Aspect ratio:    4:3"},     {"1.777", "Aspect ratio:    16:9"},
      {"1.7778", "Aspect ratio:    1.7778"}, {"16:9", "Aspect ratio:    16:9"},
      {"1,25", "Aspect ratio:    1,25"},     {" 1.333", "Aspect ratio:     1.333"},
  };
  for (const auto& [aspect, line] : cases) {
    cl_VideoFileInfo info = AviInfo();
    info.video.aspect = aspect;
    EXPECT_EQ(BuildInfoTree(info)[1].children[3].text, line) << aspect;
  }
}

TEST(InfoTree, BlankAndMissingValuesHideLines) {
  cl_VideoFileInfo info = AviInfo();
  info.video.aspect = "  ";  // blank: no aspect line, no frame-rate line, collapsed
  info.video.codec = "";
  info.audio_streams[0].bits_per_sample = " ";
  info.audio_streams[0].codec = "";
  // A stream of empty values still gets its own Audio Information node and its Stream #2 line.
  info.audio_streams.push_back({"", "", "", "", ""});
  std::vector<InfoNode> tree = BuildInfoTree(info);
  EXPECT_EQ(RenderInfoTree(tree),
            "File format: AVI\n"
            "Video Information:\n"
            "  Duration:         00:10\n"
            "  Resolution:      640 x 480\n"
            "Audio Information:\n"
            "  Stream #1\n"
            "    Channels:         2\n"
            "    Bitrate:             7056\n"
            "    Sample rate:    44100\n"
            "Audio Information:\n"
            "  Stream #2\n");
  EXPECT_FALSE(tree[1].expanded);

  // The resolution line needs both sizes; a frame rate needs an aspect too;
  // blank-but-not-empty sizes still show.
  info = AviInfo();
  info.video.height = "";
  info.video.frame_rate = " ";
  std::string text = RenderInfoTree(BuildInfoTree(info));
  EXPECT_EQ(text.find("Resolution"), std::string::npos);
  EXPECT_EQ(text.find("Frame rate"), std::string::npos);
  EXPECT_NE(text.find("Aspect ratio:    4:3"), std::string::npos);
  info = AviInfo();
  // A blank width is not empty, so the line still shows, with the space where the number would be.
  info.video.width = " ";
  EXPECT_NE(RenderInfoTree(BuildInfoTree(info)).find("Resolution:        x 480"),
            std::string::npos);
}

}  // namespace
}  // namespace qs
