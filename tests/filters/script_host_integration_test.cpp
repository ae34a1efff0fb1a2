// The builder's scripts are read by the script host: every kind's lines, a
// path and a text with double quotes, and a merge of two sizes compile on
// generated clips into a clip of the expected shape.
#include <gtest/gtest.h>

#include "avs/script_host.h"
#include "filters/avs_script.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using K = FilterKind;

// The description is composed after `set` runs, so it reflects the changed values as a dialog's OK
// would.
template <typename Set>
void Add(cl_File& file, K kind, Set set) {
  auto filter = MakeFilterWithDialogDefaults(kind);
  set(*filter);
  filter->description = ComposeDescription(*filter);
  AppendFilter(file, std::move(filter));
}
// This overload appends a kind with its dialog defaults unchanged.
void Add(cl_File& file, K kind) {
  Add(file, kind, [](cl_Filter&) {});
}

// The analysis values are stored as text, as they come from the analysis.
cl_File ClipFile(const std::string& path, const char* frames, const char* width,
                 const char* height) {
  cl_File file(path);
  file.info.video.frame_rate = "25";
  file.info.video.frame_count = frames;
  file.info.video.width = width;
  file.info.video.height = height;
  return file;
}

// The script is written to ds.avs in the temp folder and then compiled by the host. On a failure
// the error and the script's text are printed. EXPECT is used rather than ASSERT because the
// function returns a value.
bool Compile(const test::TempDir& dir, const AvsScriptJob& job, avs::FfmpegPlan& plan) {
  std::vector<std::string> lines;
  std::string error;
  std::string path = dir.File("ds.avs");
  EXPECT_TRUE(BuildAvsScript(job, path, lines, error)) << error;
  avs::HostOptions options;
  options.temp_folder = dir.path();
  bool ok = avs::CompileScript(path, options, plan, error);
  EXPECT_TRUE(ok) << error << "\n" << test::ReadFile(path);
  return ok;
}

TEST(ScriptHost, CompilesEveryKindFromTheBuilder) {
  test::TempDir dir;
  // Double quotes in the clip path check that the builder's quoting holds for paths.
  std::string clip = dir.File("my \"clip\".mkv");
  ASSERT_TRUE(test::MakeClip(clip, 1.0, 160, 120, "25", true));
  std::string srt = dir.Write("say \"hi\".srt", "1\n00:00:00,000 --> 00:00:01,000\nHELLO\n\n");
  std::string png = dir.File("logo.png");
  // A one-frame 32x32 white PNG is made for the picture logo.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "color=white:s=32x32", "-frames:v", "1", png}));

  // 25 frames matches the clip's 1.0 s at 25 fps.
  cl_File file = ClipFile(clip, "25", "160", "120");
  Add(file, K::kEdit, [](cl_Filter& f) {
    f.end_frame = 19;
    f.crop_left = 4;
    f.crop_right = 12;
  });
  Add(file, K::kAnimeSmooth);
  Add(file, K::kLogo, [](cl_Filter& f) {
    // The logo text mixes an apostrophe, double quotes and a percent sign to exercise text
    // quoting.
    f.logo_text = "It's \"live\", 100%";
    f.opacity = 60;
  });
  Add(file, K::kDeinterlace);
  Add(file, K::kDenoise);
  Add(file, K::kSubtitle, [&srt](cl_Filter& f) { f.subtitle_file = srt; });
  Add(file, K::kGreyscale);
  Add(file, K::kFlip, [](cl_Filter& f) { f.vertical = f.horizontal = true; });
  Add(file, K::kBlur);
  Add(file, K::kSharpen);
  Add(file, K::kFadeInOut);
  Add(file, K::kReverse);
  Add(file, K::kRotate, [](cl_Filter& f) { f.angle = 180; });
  Add(file, K::kPadding, [](cl_Filter& f) {
    f.top = 8;
    f.left = 4;
  });
  Add(file, K::kAnimeSharpen);
  Add(file, K::kAnimeUnDup);
  Add(file, K::kAutoCrop);
  Add(file, K::kLogo, [&png](cl_Filter& f) {
    f.is_picture = true;
    f.picture_file = png;
  });

  cl_Conv_Preset preset;
  preset.format = FormatCodeFromText("AVI");
  // The expected output shape is the preset's 320x240, not the clip's 160x120.
  preset.avi.width = 320;
  preset.avi.height = 240;
  AvsScriptJob job{&preset, &file, clip, {}, "/opt/qs/"};
  avs::FfmpegPlan plan;
  ASSERT_TRUE(Compile(dir, job, plan));
  EXPECT_EQ(plan.clip.width, 320);
  EXPECT_EQ(plan.clip.height, 240);
  EXPECT_GT(plan.clip.frame_count, 0);
}

TEST(ScriptHost, CompilesAMergeOfTwoSizes) {
  test::TempDir dir;
  std::string a = dir.File("a.mkv");
  std::string b = dir.File("b.mkv");
  ASSERT_TRUE(test::MakeClip(a, 0.4, 160, 120, "25", true));
  ASSERT_TRUE(test::MakeClip(b, 0.4, 96, 64, "25", true));
  // The first file's analysis recorded neither rate nor size.
  cl_File first(a);
  cl_File second = ClipFile(b, "10", "96", "64");
  Add(first, K::kGreyscale);

  cl_Conv_Preset preset;
  preset.format = FormatCodeFromText("MPEG");
  // Both files are listed for the merge, with first also acting as the main file.
  AvsScriptJob job{&preset, &first, a, {&first, &second}, "/opt/qs/"};
  avs::FfmpegPlan plan;
  ASSERT_TRUE(Compile(dir, job, plan));
  // The merged clip takes the 96x64 size, and its frame count is 20: two 0.4 s clips at 25 fps
  // give 10 frames each.
  EXPECT_EQ(plan.clip.width, 96);
  EXPECT_EQ(plan.clip.height, 64);
  EXPECT_EQ(plan.clip.frame_count, 20);
}

}  // namespace
}  // namespace qs
