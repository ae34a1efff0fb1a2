/*
 * Tests the --filter spec parser, which turns a "kind:field=value,..." string into a cl_Filter for
 * a given cl_File, reporting failures as a message instead. Parse wraps ParseFilterSpec for specs
 * that should succeed, and FileOf supplies the frame count that an edit filter's end frame is
 * taken from. ApplyFilterSpecs adds a list of specs to a file's filter list, with all or none of
 * them added, and ValidateFilterSpecs checks specs without needing a file. The last test runs the
 * built tool to check that a bad spec exits with code 2 and prints the same message as the parser.
 */
#include "cli/cli_filter_option.h"

#include <gtest/gtest.h>

#include "support/run_program.h"

namespace qs::cli {
namespace {

using K = FilterKind;

// The frame count is held as text: "9000" yields an edit end_frame of 9000, and "" yields 0.
cl_File FileOf(std::string frames) {
  cl_File file("/v/a.avi");
  file.info.video.frame_count = std::move(frames);
  return file;
}

// A failed parse is recorded with EXPECT rather than ASSERT so loops keep going; the filter is
// still returned and may be null, so callers ASSERT on it before dereferencing.
std::unique_ptr<cl_Filter> Parse(std::string_view spec, const cl_File& file = FileOf("9000")) {
  ParsedFilter parsed = ParseFilterSpec(spec, file);
  EXPECT_TRUE(parsed) << spec << ": " << parsed.error;
  EXPECT_TRUE(parsed.error.empty());
  return std::move(parsed.filter);
}

TEST(CliFilterOption, EveryKindWithoutFieldsGetsItsDialogDefaults) {
  for (const FilterKindInfo& info : FilterKinds()) {
    // A bare "subtitle" spec fails with "subtitle needs subtitle_file=PATH", so it cannot be
    // parsed without fields.
    if (info.kind == K::kSubtitle) continue;  // needs its file
    std::unique_ptr<cl_Filter> filter = Parse(info.name);
    ASSERT_TRUE(filter) << info.name;
    cl_Filter expected = *MakeFilterWithDialogDefaults(info.kind);
    // The dialog defaults do not know the file, so the edit filter's end_frame is expected to come
    // from the file's frame count, 9000 here; every parsed filter is marked new.
    if (info.kind == K::kEdit) expected.end_frame = 9000;
    expected.is_new = 1;
    EXPECT_EQ(*filter, expected) << info.name;
  }
  EXPECT_EQ(Parse("edit", FileOf(""))->end_frame, 0);
}

TEST(CliFilterOption, EveryKindWithFields) {
  struct Case {
    const char* spec;
    const char* description;
  };
  // Descriptions show normalising: surrounding spaces in logo text are trimmed, flip lists
  // Vertical before Horizontal whatever the spec order, and animesharpen shows its default
  // threshold of 15 when only strength is given.
  for (Case c : {
           Case{"deinterlace:threshold=255", "Deinterlace (Threshold=255)"},
           Case{"denoise:level=5", "Denoise (Level=5)"},
           Case{"edit:begin_frame=10,end_frame=20,frame_step=10,crop_top=4,crop_bottom=8,"
                "crop_left=12,crop_right=16",
                "Edit"},
           Case{"subtitle:subtitle_file=/s/a b.srt", "Subtitle: /s/a b.srt"},
           Case{"greyscale", "Greyscale"},
           Case{"flip:vertical=1", "Flip (Vertical)"},
           Case{"flip:horizontal=1,vertical=1", "Flip (Vertical, Horizontal)"},
           Case{"blur:level=10", "Blur (Level=10)"},
           Case{"sharpen:threshold=0,strength=255", "Sharpen (Threshold=0, Strength=255)"},
           Case{"fadeinout:fade_in=0,fade_out=1,fade_in_frames=0,fade_out_frames=10000",
                "FadeIn/FadeOut"},
           Case{"reverse", "Reverse"},
           Case{"rotate:angle=270", "Rotate (270)"},
           Case{"padding:top=16,right=8", "Padding (Top: 16, Right: 8)"},
           Case{"animesmooth:threshold=1,strength=25", "Anime Smooth (Threshold=1, Strength=25)"},
           Case{"animesharpen:strength=0", "Anime Sharpen (Threshold=15, Strength=0)"},
           Case{"animeundup:threshold=100", "UnDup (Threshold=100)"},
           Case{"autocrop", "AutoCrop"},
           Case{"logo:logo_text=  Holiday 2006 ", "Logo (Text: Holiday 2006)"},
           Case{"logo:is_picture=1,picture_file=/l/m.png", "Logo (Picture: /l/m.png)"},
       }) {
    std::unique_ptr<cl_Filter> filter = Parse(c.spec);
    ASSERT_TRUE(filter) << c.spec;
    EXPECT_EQ(filter->description, c.description) << c.spec;
  }

  auto edit = Parse(
      "edit:begin_frame=10,end_frame=20,frame_step=10,crop_top=4,crop_bottom=8,"
      "crop_left=12,crop_right=16");
  EXPECT_EQ(edit->begin_frame, 10);
  EXPECT_EQ(edit->end_frame, 20);
  EXPECT_EQ(edit->frame_step, 10);
  EXPECT_EQ(edit->crop_top, 4);
  EXPECT_EQ(edit->crop_bottom, 8);
  EXPECT_EQ(edit->crop_left, 12);
  EXPECT_EQ(edit->crop_right, 16);

  // Fields left out keep their defaults: fade_out stays true and fade_in_frames stays 25, while
  // only the fields given change.
  auto fade = Parse("fadeinout:fade_in=0,fade_out_frames=10000");
  EXPECT_FALSE(fade->fade_in);
  EXPECT_TRUE(fade->fade_out);
  EXPECT_EQ(fade->fade_in_frames, 25);
  EXPECT_EQ(fade->fade_out_frames, 10000);
}

TEST(CliFilterOption, LogoFieldsAndQuotedValues) {
  auto logo = Parse(
      "logo:logo_text=\"Hello, \\\"world\\\" \\\\o/\",top=-5,left=300,opacity=60,"
      "transparent_color=0000FF,font_name=DejaVu Sans,font_size=24,font_color=FF8000");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->logo_text, "Hello, \"world\" \\o/");
  EXPECT_EQ(logo->description, "Logo (Text: Hello, \"world\" \\o/)");
  EXPECT_EQ(logo->top, -5);
  EXPECT_EQ(logo->left, 300);
  EXPECT_EQ(logo->opacity, 60);
  EXPECT_EQ(logo->transparent_color, MakeColorRef(0, 0, 255));
  EXPECT_EQ(logo->font.name, "DejaVu Sans");
  // A font_size of 24 points is stored as a height of -32, and FontPointsFromHeight turns it back
  // into 24.
  EXPECT_EQ(logo->font.height, -32);
  EXPECT_EQ(FontPointsFromHeight(logo->font.height), 24);
  EXPECT_EQ(logo->font.color, MakeColorRef(0xFF, 0x80, 0));
  EXPECT_TRUE(logo->font.bold);  // the rest of the window's font stays

  // An empty quoted value and a relative picture path made absolute.
  auto picture = Parse("logo:logo_text=\"\",is_picture=1,picture_file=rel/m.png");
  // An empty quoted value is allowed, and a relative picture path is made absolute; only the
  // leading '/' and the kept relative part are checked.
  EXPECT_TRUE(picture->logo_text.empty());
  EXPECT_EQ(picture->picture_file.front(), '/');
  EXPECT_NE(picture->picture_file.find("rel/m.png"), std::string::npos);
}

TEST(CliFilterOption, ErrorsNameTheBadPart) {
  struct Case {
    const char* spec;
    const char* error_part;
  };
  for (Case c : {
           // Kind names are case-sensitive, values are not trimmed before number parsing (" 2"
           // fails), and a number too large for the field, such as 99999999999, is reported as out
           // of range.
           Case{"", "no kind"},
           Case{"Blur", "unknown kind 'Blur'"},
           Case{"sepia:level=2", "unknown kind 'sepia'"},
           Case{"blur:", "nothing after ':'"},
           Case{"blur:level", "field 'level' has no '=VALUE'"},
           Case{"blur:level=2,", "empty field after the last ','"},
           Case{"blur:,level=2", "empty field"},
           Case{"blur:strength=2", "unknown field 'strength' for blur (expected level)"},
           Case{"greyscale:level=2", "greyscale takes no fields"},
           Case{"blur:level=2,level=3", "field 'level' is given twice"},
           Case{"blur:level=two", "level 'two' is not a whole number"},
           Case{"blur:level= 2", "level ' 2' is not a whole number"},
           Case{"blur:level=11", "level 11 is out of range 1..10"},
           Case{"denoise:level=4", "level 4 is out of range 5..80"},
           Case{"animesmooth:strength=26", "strength 26 is out of range 0..25"},
           Case{"padding:top=-4", "top -4 is out of range 0..10000"},
           Case{"logo:opacity=101", "opacity 101 is out of range 0..100"},
           Case{"logo:top=99999999999", "top 99999999999 is out of range"},
           Case{"rotate:angle=45", "angle 45 is not one of 90, 180, 270"},
           Case{"edit:frame_step=5", "frame_step 5 is not one of 1, 10, 100, 1000"},
           Case{"edit:begin_frame=-1", "begin_frame -1 is out of range"},
           Case{"flip:vertical=yes", "vertical 'yes' is not 0 or 1"},
           Case{"logo:transparent_color=#FFFFFF", "transparent_color '#FFFFFF' is not an RRGGBB"},
           Case{"logo:font_color=FFF", "font_color 'FFF' is not an RRGGBB"},
           Case{"logo:font_size=0", "font_size 0 is out of range"},
           Case{"logo:font_name=", "font_name is empty"},
           Case{"logo:logo_text=\"open", "no closing double quote"},
           Case{"logo:logo_text=\"a\"b", "followed by 'b' instead of ','"},
           Case{"logo:logo_text=\"a\\n\"", "backslash that is not"},
           Case{"logo:logo_text=\"ends in \\\"\"", "logo_text cannot be written into a script"},
           Case{"subtitle", "subtitle needs subtitle_file=PATH"},
           Case{"subtitle:subtitle_file=", "subtitle needs subtitle_file=PATH"},
       }) {
    ParsedFilter parsed = ParseFilterSpec(c.spec, FileOf("100"));
    EXPECT_FALSE(parsed) << c.spec;
    EXPECT_NE(parsed.error.find(c.error_part), std::string::npos)
        << c.spec << " gave: " << parsed.error;
    // Every error, whatever the fault, starts with the prefix "--filter '<spec>': "; rfind at
    // position 0 checks for that prefix.
    EXPECT_EQ(parsed.error.rfind("--filter '" + std::string(c.spec) + "': ", 0), 0u)
        << parsed.error;
  }
}

TEST(CliFilterOption, ApplyAddsInOrderThroughTheListOperations) {
  cl_File file = FileOf("500");
  std::string error;
  // The second edit spec does not add a filter; it updates the first edit in place, so three
  // filters remain and file.edit still points at the second slot.
  ASSERT_TRUE(ApplyFilterSpecs(
      {"blur", "edit:end_frame=100", "rotate:angle=180", "edit:begin_frame=50"}, file, error))
      << error;
  EXPECT_EQ(FilterDescriptions(file),
            (std::vector<std::string>{"Blur (Level=2)", "Edit", "Rotate (180)"}));
  ASSERT_NE(file.edit, nullptr);
  EXPECT_EQ(file.edit, file.filters[1].get());
  // The second edit spec updated the first edit: a whole new set of values.
  EXPECT_EQ(file.edit->begin_frame, 50);
  // The update replaces every value, so end_frame falls back to the file's 500 frames rather than
  // keeping the 100 from the earlier spec.
  EXPECT_EQ(file.edit->end_frame, 500);

  // One bad spec: nothing is added.
  EXPECT_FALSE(ApplyFilterSpecs({"reverse", "rotate:angle=1"}, file, error));
  EXPECT_NE(error.find("rotate:angle=1"), std::string::npos);
  // "reverse" was valid, but because one spec in the list failed, it was not added either.
  EXPECT_EQ(file.filters.size(), 3u);

  // An empty string means every spec passed, and a non-empty string holds the first error.
  EXPECT_EQ(ValidateFilterSpecs({"blur", "edit", "logo:logo_text=x"}), "");
  EXPECT_NE(ValidateFilterSpecs({"blur", "blurry"}).find("unknown kind 'blurry'"),
            std::string::npos);
}

TEST(CliFilterOption, TheToolRejectsABadSpecAsAUsageError) {
  const std::string cli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";
  test::ProgramResult result = test::RunProgram(
      {cli, "--filter", "blur", "--filter", "blur:level=12", "/nonexistent/a.avi"});
  // Exit code 2 marks the bad spec as a usage error, and the message matches the parser's text
  // exactly.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("--filter 'blur:level=12': level 12 is out of range 1..10"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace qs::cli
