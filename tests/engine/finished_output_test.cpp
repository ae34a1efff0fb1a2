// What a batch run again expects of a finished output, and which files a
// killed converter left beside a target.
#include "engine/finished_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "filters/file.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Checks the two questions asked of an output that a rerun of a batch may find already finished:
// what the output must hold, and which leftover files beside a target get deleted. The first test
// registers three sources whose analysis is built from the file name alone, then compares the
// video flag, sound flag and length in seconds that ExpectedFinishedOutput derives for plain,
// silent, audio-only, unknown-length and merged jobs. The second test creates files around a
// target and checks that RemoveLeftPartialOutputs deletes only names of the target's partial form.
TEST(FinishedOutput, ExpectationFollowsTheSources) {
  test::TempDir dir;
  // a: 100 frames at 25 fps with sound; b: 50 frames at 10 fps, silent;
  // c: no frame count.
  FileList list(
      [](const std::string& path) {
        cl_VideoFileInfo info;
        const std::string name = fs::path(path).filename();
        info.video.frame_rate = name == "b.mkv" ? "10" : "25";
        // A frame count that is not a number, as for c.avi, leaves the expected length empty
        // instead of guessing one.
        info.video.frame_count = name == "a.mov" ? "100" : name == "b.mkv" ? "50" : "n/a";
        if (name != "b.mkv") info.audio_streams.push_back({});
        return info;
      },
      1);
  std::vector<std::string> sources;
  for (const char* name : {"a.mov", "b.mkv", "c.avi"}) {
    sources.push_back(dir.Write(name, "x"));
    list.AddFileToList(sources.back());
  }
  // Expectations are read from the analysis results, so the analyses must be complete before any
  // case runs.
  list.WaitForAnalyses();
  auto video = std::make_shared<cl_Conv_Preset>();
  video->format = OutputFormatCode::kMpeg4;
  auto sound = std::make_shared<cl_Conv_Preset>();
  sound->format = OutputFormatCode::kAudio;

  struct Case {
    const char* what;
    cl_job job;
    bool merge;
    OutputExpectation expected;
  };
  // Lengths are frames divided by rate: a gives 100/25 = 4.0 and b gives 50/10 = 5.0. A merge of a
  // and b adds them, giving 9.0. The audio preset drops the video flag, and b clears the sound
  // flag because it has no audio stream.
  const Case cases[] = {
      {"video with sound", {sources[0], "", video, ""}, false, {true, true, 4.0}},
      {"silent video", {sources[1], "", video, ""}, false, {true, false, 5.0}},
      {"sound extracted", {sources[0], "", sound, ""}, false, {false, true, 4.0}},
      {"length unknown", {sources[2], "", video, ""}, false, {true, true, std::nullopt}},
      {"merge of a and b", {sources[0], "", video, ""}, true, {true, true, 9.0}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> merged = {sources[0], sources[1]};
    const OutputExpectation got =
        ExpectedFinishedOutput(list, c.job, c.merge, c.merge ? merged : std::vector<std::string>{});
    EXPECT_EQ(got.video, c.expected.video) << c.what;
    EXPECT_EQ(got.audio, c.expected.audio) << c.what;
    EXPECT_EQ(got.seconds, c.expected.seconds) << c.what;
  }

  // A trim shortens what the output must hold; a merge joins whole files.
  auto edit = std::make_unique<cl_Filter>();
  edit->kind = FilterKind::kEdit;
  edit->begin_frame = 10;
  edit->end_frame = 59;
  // Frames 10 through 59 are kept, which is 50 frames. At 25 fps that makes 2.0 seconds, so the
  // end frame counts as included.
  AppendFilter(*list.At(0).file, std::move(edit));
  EXPECT_EQ(ExpectedFinishedOutput(list, {sources[0], "", video, ""}, false, {}).seconds, 2.0);
  // With the merge flag set, the same trimmed source still counts for its full 100 frames, which
  // is 4.0 seconds.
  EXPECT_EQ(ExpectedFinishedOutput(list, {sources[0], "", video, ""}, true, {sources[0]}).seconds,
            4.0);

  // Nothing at the target is never done.
  EXPECT_EQ(FinishedOutputProblem(list, {sources[0], dir.File("a_new.mp4"), video, ""}, false, {}),
            "nothing at the target");
}

TEST(FinishedOutput, OnlyPartialFilesOfTheTargetAreRemoved) {
  test::TempDir dir;
  const std::string target = dir.File("clip_new.mp4");
  const std::string outside = dir.Write("outside.mp4", "keep");
  // Only a leading dot, the target's stem, ".partial-", digits with an optional "-digits" suffix,
  // and the target's own extension match. Each name in kept breaks exactly one of these parts.
  const char* removed[] = {".clip_new.partial-4711.mp4", ".clip_new.partial-4711-2.mp4"};
  const char* kept[] = {
      "clip_new.mp4",
      ".clip_new.partial-.mp4",
      ".clip_new.partial-abc.mp4",
      ".clip_new.partial-12.mkv",
      ".other_new.partial-12.mp4",
      ".clip_new.partial-12.mp4.x",
      "x.clip_new.partial-12.mp4",
  };
  for (const char* name : removed) dir.Write(name, "partial");
  for (const char* name : kept) dir.Write(name, "other");
  // A link of the partial form goes; the file it names stays.
  ASSERT_EQ(symlink(outside.c_str(), dir.File(".clip_new.partial-99.mp4").c_str()), 0);

  // The count of 3 is the two partial files plus the symlink. The link itself is removed without
  // touching outside.mp4.
  EXPECT_EQ(RemoveLeftPartialOutputs(target), 3);
  for (const char* name : removed) EXPECT_FALSE(fs::exists(dir.File(name))) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir.File(name))) << name;
  EXPECT_EQ(test::ReadFile(outside), "keep");
}

}  // namespace
}  // namespace qs
