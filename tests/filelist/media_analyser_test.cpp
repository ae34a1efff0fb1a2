// The real analysis behind the list, on generated clips.
#include "filelist/media_analyser.h"

#include <gtest/gtest.h>

#include "support/entry_status_print.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

TEST(FfmpegAnalyser, ParallelAddAttachesTheRealAnalysisToEachEntry) {
  test::TempDir dir;
  std::string short_clip = dir.File("short.avi"), long_clip = dir.File("long.mp4");
  ASSERT_TRUE(test::MakeClip(short_clip, 1.0, 160, 120, "25", true));
  ASSERT_TRUE(test::MakeClip(long_clip, 2.0, 176, 144, "10", false));
  std::string broken = dir.Write("broken.mkv", "not a video at all");

  // The entries must come out in the order long, broken, short, as given to AddFilesToList,
  // whatever order the workers finish in.
  FileList list(FfmpegAnalyser());
  list.AddFilesToList(std::vector<std::string>{long_clip, broken, short_clip});
  list.WaitForAnalyses();

  const cl_VideoFileInfo& a = list.At(0).file->info;
  EXPECT_EQ(a.video.width, "176");
  // The frame count is checked twice: against a separate stream probe, and against the fixed value
  // the clip was made with.
  EXPECT_EQ(a.video.frame_count, test::ProbeField(long_clip, "v:0", "stream=nb_frames"));
  EXPECT_EQ(a.video.frame_count, "20");
  EXPECT_TRUE(a.audio_streams.empty());
  // A file that cannot be decoded still counts as found. Its entry is kReady, and its info record
  // is left empty.
  EXPECT_EQ(list.At(1).status, EntryState::kReady);
  EXPECT_EQ(list.At(1).file->info.video.width, "");
  const cl_VideoFileInfo& c = list.At(2).file->info;
  EXPECT_EQ(c.video.width, "160");
  EXPECT_EQ(c.video.frame_count, test::ProbeField(short_clip, "v:0", "stream=nb_frames"));
  EXPECT_EQ(c.audio_streams.size(), 1u);
}

}  // namespace
}  // namespace qs
