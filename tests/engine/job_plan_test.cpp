// The one description of a job that the job start, the dry run and the
// window's log all read.
#include "engine/job_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace qs {
namespace {

// Checks PlanJob, which turns one queued job into either an encoder-program command line or
// re-encoding settings, along with a frame total and script lines. DescribeJobPlan renders that
// plan as text. The fixture analyses a.avi with 100 frames at 25 fps and b.avi with "n/a" frames,
// and holds one preset that each test edits before calling Plan. The fixed paths make the command
// text predictable.
const JobPaths kPaths{"/prog/", "/prog/data/ffmpeg", "/run/ds.avs", "/run/ds-sources.txt",
                      "/run/ds-check.txt"};

class JobPlanTest : public ::testing::Test {
 protected:
  JobPlanTest()
      : list_(
            [](const std::string& path) {
              cl_VideoFileInfo info;
              info.video.frame_count = path.find("b.avi") != std::string::npos ? "n/a" : "100";
              info.video.frame_rate = "25";
              return info;
            },
            1) {
    preset_ = std::make_shared<cl_Conv_Preset>();
    for (const char* name : {"a.avi", "b.avi"}) {
      sources_.push_back(dir_.Write(name, "x"));
      list_.AddFileToList(sources_.back());
    }
    list_.WaitForAnalyses();
  }
  JobPlan Plan(const std::string& source, bool merge = false) {
    // The target is the source path with "_new" appended; the last field stays empty.
    const cl_job job{source, source + "_new", preset_, ""};
    return PlanJob(list_, job, merge, merge ? sources_ : std::vector<std::string>{}, kPaths,
                   catalog_);
  }

  test::TempDir dir_;
  FileList list_;
  PresetPtr preset_;
  std::vector<std::string> sources_;
  // The catalog holds one video and one audio compressor, so a successful name lookup in either
  // list yields index 0.
  reencoder::CompressorCatalog catalog_{{{"Video One", "mpeg4"}}, {{"Audio One", "mp2"}}};
};

TEST_F(JobPlanTest, EncoderProgramOrReencoderAsTheFormatSays) {
  preset_->format = OutputFormatCode::kMpeg4;
  preset_->mp4.video_codec = "MPEG 4 H264";
  JobPlan plan = Plan(sources_[0]);
  ASSERT_TRUE(plan.ready()) << plan.error;
  EXPECT_EQ(plan.converted_by, ConvertedBy::kEncoderProgram);
  EXPECT_EQ(plan.total_frames, 100);
  ASSERT_FALSE(plan.script_lines.empty());
  EXPECT_EQ(plan.command.argv.front(), "/prog/data/ffmpeg");
  // The command runs the second path in kPaths and reads the script at the third path as its
  // input.
  EXPECT_EQ(plan.command.text.substr(0, 40), "/prog/data/ffmpeg -i \"/run/ds.avs\" -f mp");
  const std::vector<std::string> text = DescribeJobPlan(plan);
  EXPECT_EQ(text.front(), "source: " + sources_[0]);
  EXPECT_EQ(text[text.size() - 2], "-- command line");
  EXPECT_EQ(text.back(), plan.command.text);

  preset_->format = OutputFormatCode::kAvi;
  preset_->avi.video_codec = "video one";  // compressor names are found ignoring case
  preset_->avi.audio_codec = "Audio One";
  plan = Plan(sources_[0]);
  ASSERT_TRUE(plan.ready()) << plan.error;
  EXPECT_EQ(plan.converted_by, ConvertedBy::kReencoder);
  EXPECT_TRUE(plan.command.argv.empty());
  EXPECT_EQ(plan.reencoding.settings.Reencoding_SourceVideoClip, "/run/ds.avs");
  EXPECT_EQ(plan.reencoding.settings.VideoCompressor, 0);
  EXPECT_EQ(plan.reencoding.settings.AudioCompressor, 0);
  EXPECT_TRUE(plan.reencoding.notes.empty());
  const std::vector<std::string> settings_text = DescribeJobPlan(plan);
  EXPECT_NE(std::find(settings_text.begin(), settings_text.end(), "-- re-encoding settings"),
            settings_text.end());
}

TEST_F(JobPlanTest, FrameCounts) {
  preset_->format = OutputFormatCode::kMpeg;
  // Here "n/a" parses to no number, and a total of 0 means no percentage can be shown.
  EXPECT_EQ(Plan(sources_[1]).total_frames, 0);          // not a number: no percentage
  // The merge sums both sources, a's 100 plus 0 for b, so the unknown count does not void the
  // total.
  EXPECT_EQ(Plan(sources_[0], true).total_frames, 100);  // merged: "n/a" counts as 0
}

TEST_F(JobPlanTest, JobsThatCannotStart) {
  preset_->format = static_cast<OutputFormatCode>(99);
  JobPlan plan = Plan(sources_[0]);
  EXPECT_FALSE(plan.ready());
  EXPECT_EQ(plan.error, "unknown output format 99");
  EXPECT_EQ(DescribeJobPlan(plan).back(), "error: unknown output format 99");

  preset_->format = OutputFormatCode::kMpeg;
  // A path never added to the list is reported as a missing entry, not as an error string.
  plan = Plan(dir_.File("removed after Start.avi"));
  EXPECT_TRUE(plan.entry_missing);
  EXPECT_FALSE(plan.ready());

  // A source name that cannot be written into a script.
  const std::string odd = dir_.Write("line\nbreak.avi", "x");
  list_.AddFileToList(odd);
  list_.WaitForAnalyses();
  plan = Plan(odd);
  EXPECT_FALSE(plan.ready());
  // Script failures carry a "script: " prefix, and no partial script is kept.
  EXPECT_EQ(plan.error.rfind("script: ", 0), 0u) << plan.error;
  EXPECT_TRUE(plan.script_lines.empty());
}

}  // namespace
}  // namespace qs
