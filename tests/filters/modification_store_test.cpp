// The file that keeps the listed files' modifications across restarts.
#include <gtest/gtest.h>

#include "filters/file.h"
#include "filters/modification_store.h"

namespace qs {
namespace {

std::vector<FileModifications> Sample() {
  cl_Filter edit = *MakeFilter(FilterKind::kEdit);
  edit.description = "Edit";
  edit.frame_step = 10;
  edit.begin_frame = 1230;
  edit.end_frame = 45000;
  edit.crop_top = 8;
  edit.crop_right = 16;
  cl_Filter logo = *MakeFilterWithDialogDefaults(FilterKind::kLogo);
  logo.logo_text = "Holiday = 100% \"sun\"\tand sea";
  logo.font.name = "Liberation Sans";
  logo.font.color = MakeColorRef(255, 0, 0);
  logo.transparent_color = 0xFFFFFFFF;
  logo.description = ComposeDescription(logo);
  cl_Filter picture = *MakeFilter(FilterKind::kLogo);
  picture.is_picture = true;
  picture.picture_file = "/logos/marque-\xe9t\xe9.png";  // Latin-1
  picture.opacity = 0;
  picture.description = ComposeDescription(picture);
  cl_Filter subtitle = *MakeFilter(FilterKind::kSubtitle);
  subtitle.subtitle_file = "/films/my subs.srt";
  subtitle.description = ComposeDescription(subtitle);
  cl_Filter padding = *MakeFilter(FilterKind::kPadding);
  padding.top = 16;
  padding.right = 8;
  padding.bottom = -4;
  padding.description = ComposeDescription(padding);
  return {{"/films/caf\xe9 one.mp4", {edit, logo, picture}},
          {"/films/two.mkv", {subtitle, padding, *MakeFilter(FilterKind::kReverse)}},
          {"/films/three.avi", {}}};
}

TEST(ModificationStore, EveryFieldAndAnyPathComeBackAsTheyWere) {
  const std::vector<FileModifications> files = Sample();
  const std::string text = WriteModificationsText(files);
  EXPECT_EQ(ReadModificationsText(text), files);
  // One line per record, in ASCII whatever the texts hold.
  for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST(ModificationStore, WhatCannotBeReadIsLeftOut) {
  const std::string good = WriteModificationsText(Sample());
  EXPECT_TRUE(ReadModificationsText("").empty());
  EXPECT_TRUE(ReadModificationsText("something else\nfile /a\n").empty());
  struct Case {
    const char* line;
    std::size_t filters_of_a;
  } cases[] = {
      {"filter kind=7 level=2", 1},                // a member
      {"filter kind=17 level=2", 0},               // no such kind
      {"filter kind=7 level=x", 0},                // not a number
      {"filter kind=7 level=99999999999", 0},      // beyond the field
      {"filter kind=7 description=%4", 0},         // a cut escape
      {"filter kind=7 vertical=2", 0},             // neither 0 nor 1
      {"filter kind=7 later_field=1 level=3", 1},  // a field of a later version
      {"filter level=3", 0},                       // no kind
      {"filter kind=0 transparent_color=-1", 0},   // no colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = "qova-strandel-modifications 1\nfile /a\n" + std::string(c.line) +
                             "\r\nfile\nfilter kind=7\nfile /b\nfilter kind=5\n";
    const std::vector<FileModifications> read = ReadModificationsText(text);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].file_name, "/a");
    EXPECT_EQ(read[0].filters.size(), c.filters_of_a);
    EXPECT_EQ(read[1].file_name, "/b");
    EXPECT_EQ(read[1].filters.size(), 1u);  // the member after a bad "file" line is not /a's
  }
  // A file cut anywhere reads without harm.
  for (std::size_t size = 0; size <= good.size(); size += 7)
    ReadModificationsText(std::string_view(good).substr(0, size));
  EXPECT_EQ(ModificationsPathBeside("/home/u/.config/qova-strandel/settings.xml"),
            "/home/u/.config/qova-strandel/modifications.txt");
}

}  // namespace
}  // namespace qs
