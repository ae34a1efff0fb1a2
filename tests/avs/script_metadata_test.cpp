// What a plan carries of its sources for the output: the colour description
// and bit depth of the picture, the tags and sound language of the source
// the clip begins with, and the sources' chapters cut and shifted as the
// script cut, joined and faded them. Sources are read by a stand-in, so no
// media is decoded.
#include <gtest/gtest.h>

#include <map>

#include "avs/source_probe.h"
#include "plan_runner.h"

namespace qs::avs::test {
namespace {

class ScriptMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 10 s at 25 fps with chapters at 0, 4 and 7 s; 4 s without chapters.
    SourceInfo a = Video(10);
    a.tags = {{"title", "Trip"}, {"creation_time", "2021-05-04T10:20:30.000000Z"}};
    a.audio_language = "deu";
    a.chapters = {{0, 4, "One"}, {4, 7, "Two"}, {7, 10, "Three"}};
    a.bit_depth = 10;
    a.color_primaries = "bt2020";
    a.color_transfer = "smpte2084";
    a.color_space = "bt2020nc";
    a.color_range = "tv";
    SourceInfo b = Video(4);
    b.tags = {{"title", "Second"}};
    b.chapters = {{0, 4, "B"}};
    sources_[dir_.Write("a.mkv", "")] = a;
    sources_[dir_.Write("b.mkv", "")] = b;
    options_.probe_source = [this](const std::string& path, SourceInfo& info, std::string& error) {
      auto it = sources_.find(path);
      if (it == sources_.end()) {
        error = "no such source";
        return false;
      }
      info = it->second;
      return true;
    };
  }
  static SourceInfo Video(double seconds) {
    SourceInfo info;
    info.has_video = true;
    info.video_index = 0;
    info.width = 160;
    info.height = 120;
    info.video_seconds = seconds;
    info.frame_rate = 25;
    info.has_audio = true;
    info.audio_index = 1;
    info.sample_rate = 48000;
    info.channels = 2;
    info.channel_layout = "stereo";
    info.audio_seconds = seconds;
    return info;
  }
  std::string Source(const std::string& name) {
    return "DirectShowSource(\"" + dir_.File(name) + "\", fps=25)";
  }
  FfmpegPlan Compile(const std::string& text) {
    FfmpegPlan plan;
    EXPECT_TRUE(CompileIn(dir_.path(), text, plan, options_));
    return plan;
  }

  qs::test::TempDir dir_;
  std::map<std::string, SourceInfo> sources_;
  HostOptions options_;
};

using Chapters = std::vector<ClipChapter>;

TEST_F(ScriptMetadataTest, ThePictureKeepsTheSourcesBitDepthAndColour) {
  const FfmpegPlan plan = Compile(Source("a.mkv") + "\nBilinearResize(80,60)\n");
  EXPECT_EQ(plan.clip.bit_depth, 10);
  EXPECT_EQ(plan.clip.color_primaries, "bt2020");
  EXPECT_EQ(plan.clip.color_transfer, "smpte2084");
  EXPECT_EQ(plan.clip.color_space, "bt2020nc");
  EXPECT_EQ(plan.clip.color_range, "tv");
  // The plugin-free graph names no pixel format of its own.
  EXPECT_EQ(plan.filter_graph.find("format="), std::string::npos) << plan.filter_graph;
}

TEST_F(ScriptMetadataTest, ChaptersFollowTrimsJoinsAndFades) {
  struct Case {
    const char* name;
    std::string script;
    Chapters chapters;
  } cases[] = {
      {"whole", Source("a.mkv"), {{0, 4, "One"}, {4, 7, "Two"}, {7, 10, "Three"}}},
      // Frames 50 to 199: 2 s to 8 s of the source.
      {"trim", Source("a.mkv") + "\nTrim(50,199)", {{0, 2, "One"}, {2, 5, "Two"}, {5, 6, "Three"}}},
      // A trim inside one chapter keeps that chapter alone.
      {"trim inside", Source("a.mkv") + "\nTrim(125,149)", {{0, 1, "Two"}}},
      {"join",
       Source("a.mkv") + ".Trim(175,0) + " + Source("b.mkv"),
       {{0, 3, "Three"}, {3, 7, "B"}}},
      // FadeIn puts one black frame (0.04 s) in front.
      {"fade in", Source("b.mkv") + "\nFadeIn(10)", {{0.04, 4.04, "B"}}},
      // Reverse runs time backwards: no chapter fits any more.
      {"reverse", Source("a.mkv") + "\nReverse()", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FfmpegPlan plan = Compile(c.script + "\n");
    EXPECT_TRUE(plan.metadata.from_sources);
    ASSERT_EQ(plan.metadata.chapters.size(), c.chapters.size());
    for (std::size_t i = 0; i < c.chapters.size(); ++i) {
      EXPECT_NEAR(plan.metadata.chapters[i].start, c.chapters[i].start, 1e-9) << i;
      EXPECT_NEAR(plan.metadata.chapters[i].end, c.chapters[i].end, 1e-9) << i;
      EXPECT_EQ(plan.metadata.chapters[i].title, c.chapters[i].title) << i;
    }
  }
}

TEST_F(ScriptMetadataTest, TagsAndLanguageAreThoseOfTheSourceTheClipBeginsWith) {
  FfmpegPlan plan = Compile(Source("a.mkv") + ".Trim(0,24) + " + Source("b.mkv") + "\n");
  EXPECT_EQ(plan.metadata.tags, sources_[dir_.File("a.mkv")].tags);
  EXPECT_EQ(plan.metadata.audio_language, "deu");
  plan = Compile(Source("b.mkv") + " + " + Source("a.mkv") + ".Trim(0,99)\n");
  EXPECT_EQ(plan.metadata.tags,
            (std::vector<std::pair<std::string, std::string>>{{"title", "Second"}}));
  EXPECT_EQ(plan.metadata.audio_language, "");
  // A clip made of no source carries nothing.
  plan = Compile("BlankClip(length=10)\n");
  EXPECT_FALSE(plan.metadata.from_sources);
}

}  // namespace
}  // namespace qs::avs::test
