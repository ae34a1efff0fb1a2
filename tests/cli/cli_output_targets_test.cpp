// Where qova-strandel-cli writes its outputs, and what it reports, when
// sources and targets meet: real runs on generated clips.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli_support.h"
#include "shared/text.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using namespace cli_test;
namespace fs = std::filesystem;

const char* const kAudioPreset = "Extract audio WAV 16 bit";
const char* const kVideoPreset = "MPEG 4 H264 original size 2500 kbit/s";

double Duration(const std::string& path) {
  return ParseDecimal(Trim(test::ProbeField(path, "", "format=duration"))).value_or(-1);
}

// No output may replace a source or another output of the run: the later
// job gets a numbered name. Each source has its own length, so every
// output shows which source it came from.
TEST(CliOutputTargets, OutputsNeverReplaceSourcesOrEachOther) {
  test::TempDir dir;
  struct Clip {
    std::string path;
    double seconds;
  };
  struct Case {
    const char* name;
    std::vector<Clip> clips;
    std::vector<std::string> options;
    // Expected output of each clip, in order.
    std::vector<std::string> outputs;
  };
  const std::string out = dir.File("out");
  const Case cases[] = {
      {"same base name in one folder",
       {{dir.File("one/holiday.mov"), 0.4}, {dir.File("one/holiday.mkv"), 0.8}},
       {},
       {dir.File("one/holiday_new.wav"), dir.File("one/holiday_new(2).wav")}},
      {"same name in two folders, one output folder",
       {{dir.File("a/clip.mp4"), 0.4},
        {dir.File("b/clip.mp4"), 0.8},
        {dir.File("c/clip.mp4"), 1.2}},
       {"--output-dir", out},
       {out + "/clip_new.wav", out + "/clip_new(2).wav", out + "/clip_new(3).wav"}},
      {"a target that is another source",
       {{dir.File("two/party.wav"), 0.4}, {dir.File("two/party_new.wav"), 0.8}},
       {},
       {dir.File("two/party_new(2).wav"), dir.File("two/party_new_new.wav")}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--preset", kAudioPreset};
    args.insert(args.end(), c.options.begin(), c.options.end());
    for (const Clip& clip : c.clips) {
      fs::create_directories(fs::path(clip.path).parent_path());
      ASSERT_TRUE(test::MakeClip(clip.path, clip.seconds)) << c.name;
      args.push_back(clip.path);
    }
    std::vector<std::string> sources_before;
    for (const Clip& clip : c.clips) sources_before.push_back(test::ReadFile(clip.path));

    const auto result = Cli(args);
    EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.out << result.err;
    for (std::size_t i = 0; i < c.clips.size(); ++i) {
      EXPECT_EQ(test::ReadFile(c.clips[i].path), sources_before[i]) << c.name << ": source " << i;
      EXPECT_NEAR(Duration(c.outputs[i]), c.clips[i].seconds, 0.05)
          << c.name << ": " << c.outputs[i];
    }
  }
}

// An unrelated file at the target is an older output: a job that fails
// leaves it as it was, a job that succeeds replaces it.
TEST(CliOutputTargets, AnEarlierFileAtTheTargetOutlivesAFailedJob) {
  test::TempDir dir;
  const std::string bad = dir.Write("bad.mp4", "this is no video");
  const std::string good = dir.File("good.mp4");
  ASSERT_TRUE(test::MakeClip(good, 0.4));
  const std::string bad_target = dir.Write("bad_new.wav", "earlier output");
  const std::string good_target = dir.Write("good_new.wav", "earlier output");
  const auto result = Cli({"--preset", kAudioPreset, bad, good});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(test::ReadFile(bad_target), "earlier output");
  EXPECT_NEAR(Duration(good_target), 0.4, 0.05);
  EXPECT_EQ(test::HiddenFilesIn(dir.path()), "");
}

// The converter checks each output the encoder front hands over before it
// replaces the target: an FFmpeg that exits 0 after 0.4 s fails the 3 s
// clip with the reason and leaves the earlier file, while the 0.4 s clip
// of the same run is whole and replaces its target.
TEST(CliOutputTargets, AShortOutputFailsAndReplacesNothing) {
  test::TempDir dir;
  const std::string long_clip = dir.File("long.mp4"), short_clip = dir.File("short.mp4");
  ASSERT_TRUE(test::MakeClip(long_clip, 3.0));
  ASSERT_TRUE(test::MakeClip(short_clip, 0.4));
  const std::string long_target = dir.Write("long_new.mp4", "earlier output");
  const std::string short_target = dir.Write("short_new.mp4", "earlier output");
  fs::create_directory(dir.File("fake"));
  const std::string fake =
      dir.Write("fake/ffmpeg",
                "#!/bin/bash\nargs=(\"$@\"); last=\"${args[-1]}\"; unset 'args[-1]'\n"
                "exec ffmpeg \"${args[@]}\" -t 0.4 \"$last\"\n");
  fs::permissions(fake, fs::perms::owner_all);
  fs::create_symlink("/usr/bin/ffprobe", dir.File("fake/ffprobe"));

  const auto result =
      Cli({"--preset", kVideoPreset, long_clip, short_clip}, {"QS_SYSTEM_FFMPEG=" + fake});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(EndsWith(
      result.out,
      StateLines(
          {{"Converting", long_clip},
           {"Error: output is 0.4 s long, expected 3.0 s (the source may be damaged)", long_clip},
           {"Converting", short_clip},
           {"Complete", short_clip}})))
      << result.out;
  EXPECT_EQ(test::ReadFile(long_target), "earlier output");
  EXPECT_NEAR(Duration(short_target), 0.4, 0.05);
  EXPECT_EQ(test::HiddenFilesIn(dir.path()), "");
}

// A FILE that is there but is no regular file is named for what it is, not
// "Not found"; nothing is converted from it, and the run fails.
TEST(CliOutputTargets, FilesThatAreNoRegularFilesAreNamedForWhatTheyAre) {
  test::TempDir dir;
  const std::string fifo = dir.File("pipe.mp4");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.File("folder.mp4");
  fs::create_directory(folder);
  const std::string missing = dir.File("missing.mp4");
  const auto result = Cli({"--preset", kAudioPreset, "--output-dir", dir.File("out"), fifo, folder,
                           "/dev/null", missing});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, StateLines({{"Not a regular file: named pipe", fifo},
                                    {"Not a regular file: folder", folder},
                                    {"Not a regular file: device", "/dev/null"},
                                    {"Not found", missing}}));
  EXPECT_NE(result.err.find("nothing to convert"), std::string::npos) << result.err;
}

// A FILE that is the same file as an earlier one (a link to it) is converted
// once, with the earlier FILE, and gets a state line saying so; the run's
// status is that of the conversion it shares.
TEST(CliOutputTargets, ALinkToAnotherFileOfTheRunIsSkippedWithAStateLine) {
  test::TempDir dir;
  const std::string clip = dir.File("a.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.4));
  const std::string link = dir.File("link.mp4");
  ASSERT_EQ(symlink(clip.c_str(), link.c_str()), 0);
  const std::string out = dir.File("out");
  const auto result = Cli({"--preset", kAudioPreset, "--output-dir", out, clip, link});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, StateLines({{"Ready", clip},
                                    {("Skipped: the same file as " + clip).c_str(), link},
                                    {"Waiting", clip},
                                    {"Converting", clip},
                                    {"Complete", clip}}));
  EXPECT_TRUE(fs::exists(out + "/a_new.wav"));
  EXPECT_FALSE(fs::exists(out + "/link_new.wav"));
}

// An output folder that cannot be made: each job says which folder and why.
TEST(CliOutputTargets, AnOutputFolderThatCannotBeMadeSaysWhichAndWhy) {
  test::TempDir dir;
  const std::string clip = dir.File("a.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.4));
  const std::string in_the_way = dir.Write("taken", "a file");
  const std::string out = in_the_way + "/out";
  const auto result = Cli({"--preset", kAudioPreset, "--output-dir", out, clip});
  EXPECT_EQ(result.exit_code, 1);
  const std::string error =
      "Error: cannot create the output folder " + out + ": " + in_the_way + " is not a folder";
  EXPECT_TRUE(EndsWith(result.out, StateLines({{error.c_str(), clip}}))) << result.out;
}

TEST(CliOutputTargets, MergeReportsOnlyTheFilesThatTookPart) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.mp4");
  const std::string a = dir.File("a.mp4"), b = dir.File("b.mp4");
  ASSERT_TRUE(test::MakeClip(a, 0.4));
  ASSERT_TRUE(test::MakeClip(b, 0.4));
  const std::string out = dir.File("out");

  // A missing file keeps "Not found"; the output is named after the first
  // file that exists; the run fails, as a FILE was not converted.
  auto result = Cli({"--merge", "--preset", kVideoPreset, "--output-dir", out, missing, a, b});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.out, StateLines({{"Not found", missing},
                                    {"Ready", a},
                                    {"Ready", b},
                                    {"Waiting", a},
                                    {"Converting", a},
                                    {"Converting", b},
                                    {"Complete", a},
                                    {"Complete", b}}));
  EXPECT_NEAR(Duration(out + "/a_new.mp4"), 0.8, 0.1);
  EXPECT_FALSE(fs::exists(out + "/missing_new.mp4"));

  // A damaged file fails the merge for every file of it.
  const std::string bad = dir.Write("bad.mp4", "this is no video");
  result = Cli({"--merge", "--preset", kVideoPreset, "--output-dir", out, a, bad});
  EXPECT_EQ(result.exit_code, 1);
  const std::size_t error_at = result.out.find("Error: ");
  ASSERT_NE(error_at, std::string::npos) << result.out;
  const std::string error = result.out.substr(error_at, result.out.find('\t', error_at) - error_at);
  EXPECT_TRUE(EndsWith(result.out, StateLines({{error.c_str(), a}, {error.c_str(), bad}})))
      << result.out;
  EXPECT_EQ(result.out.find("Complete"), std::string::npos) << result.out;
}

TEST(CliOutputTargets, MergeSaysThatItLeavesOutEdits) {
  test::TempDir dir;
  const std::string a = dir.File("a.mp4"), b = dir.File("b.mp4");
  ASSERT_TRUE(test::MakeClip(a, 0.4));
  ASSERT_TRUE(test::MakeClip(b, 0.4));
  const std::string note = "trim and crop are not applied to merges";
  for (const bool dry_run : {true, false}) {
    std::vector<std::string> args = {"--merge",
                                     "--preset",
                                     kVideoPreset,
                                     "--filter",
                                     "edit:begin_frame=2,end_frame=5,crop_top=8",
                                     "--output-dir",
                                     dir.File("out"),
                                     a,
                                     b};
    if (dry_run) args.insert(args.begin(), "--dry-run");
    auto result = Cli(args);
    EXPECT_EQ(result.exit_code, 0) << dry_run << result.err;
    EXPECT_NE(result.err.find(note), std::string::npos) << dry_run << result.err;
  }
  // One file alone is converted with its edit: nothing to say.
  auto result = Cli({"--merge", "--dry-run", "--preset", kVideoPreset, "--filter",
                     "edit:begin_frame=2,end_frame=5", a});
  EXPECT_EQ(result.err.find(note), std::string::npos) << result.err;
}

TEST(CliOutputTargets, OutputFolders) {
  test::TempDir dir;
  const std::string clip = dir.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.4));
  // Settings that turn "Same as input" off, with the given output folder.
  auto settings_with = [&](const std::string& name, const std::string& output_dir) {
    std::string text = test::ReadFile(kSettings);
    text.replace(text.find("<same_folder>1<"), 15, "<same_folder>0<");
    const std::string empty_dir = "<output_dir></output_dir>";
    text.replace(text.find(empty_dir), empty_dir.size(),
                 "<output_dir>" + output_dir + "</output_dir>");
    fs::create_directories(dir.File("conf"));
    return dir.Write("conf/" + name, text);
  };

  // No folder chosen: every job is an error, nothing is written anywhere.
  auto result = test::RunProgram(
      {kCli, "--settings", settings_with("empty.xml", ""), "--preset", kAudioPreset, clip});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, StateLines({{"Ready", clip},
                                    {"Waiting", clip},
                                    {"Converting", clip},
                                    {"Error: no output folder chosen", clip}}));
  EXPECT_FALSE(fs::exists("/clip_new.wav"));

  // A relative folder in the settings is taken from the settings file's folder.
  result = test::RunProgram({kCli, "--settings", settings_with("relative.xml", "outputs"),
                             "--preset", kAudioPreset, clip});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NEAR(Duration(dir.File("conf/outputs/clip_new.wav")), 0.4, 0.05);
}

}  // namespace
}  // namespace qs
