/*
 * Tests building the filter script for one file or for a merge of several. A job names the preset,
 * the file with its appended filters, the source path, any merge files and the install folder.
 * BuildAvsScriptLines yields the header, the plug-in loads, a source section, and one line group
 * per filter in list order. BuildAvsScript also writes these lines to disk. Whole scripts are
 * compared with golden files; most other cases compare only the body after the header and
 * plug-ins.
 */
#include "filters/avs_script.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

using K = FilterKind;
using Lines = std::vector<std::string>;

// Install folder. Each plug-in load is this folder followed by plugins/ and the plug-in's file
// name.
constexpr char kFolder[] = "/opt/qs/";
constexpr char kHeader[] = "# Qova Strandel 2.32 (07/12/2006)";

std::string Golden(const std::string& name) {
  // The golden folder name is joined directly to the file name, so QS_FILTERS_GOLDEN_DIR must end
  // in a separator.
  return test::ReadFile(std::string(QS_FILTERS_GOLDEN_DIR) + name);
}

std::string Joined(const Lines& lines) {
  std::string text;
  // LF endings here match the golden files; the script written to disk uses CR LF instead.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

cl_Conv_Preset Preset(std::string_view format, std::int32_t width = 0, std::int32_t height = 0,
                      bool original_size = false) {
  cl_Conv_Preset preset;
  preset.format = FormatCodeFromText(format);
  // The format's record comes back as const, and the cast lets a test set its size fields. When
  // the lookup gives null, the preset keeps its defaults.
  if (cl_FFMpeg_Profile* record = const_cast<cl_FFMpeg_Profile*>(RecordForFormat(preset))) {
    record->width = width;
    record->height = height;
    record->original_size = original_size;
  }
  return preset;
}

cl_File File(std::string path, std::string fps = "25", std::string frames = "9000",
             std::string width = "720", std::string height = "576") {
  // The defaults describe a 720 by 576 clip of 9000 frames at 25 fps. The values are strings, as
  // the analysis stores them.
  cl_File file(std::move(path));
  file.info.video.frame_rate = std::move(fps);
  file.info.video.frame_count = std::move(frames);
  file.info.video.width = std::move(width);
  file.info.video.height = std::move(height);
  return file;
}

template <typename Set>
cl_Filter& Add(cl_File& file, K kind, Set set) {
  // Starts from the dialog defaults and applies the test's changes. It then recomputes the
  // description so that it reflects those changes before the filter is appended.
  auto filter = MakeFilterWithDialogDefaults(kind);
  set(*filter);
  filter->description = ComposeDescription(*filter);
  return AppendFilter(file, std::move(filter));
}
cl_Filter& Add(cl_File& file, K kind) {
  return Add(file, kind, [](cl_Filter&) {});
}

Lines Build(const cl_Conv_Preset& preset, const cl_File& file,
            std::vector<const cl_File*> merge = {}) {
  // The source path is the file's own name; merge lists the files to join, in order.
  AvsScriptJob job{&preset, &file, file.file_name, std::move(merge), kFolder};
  Lines lines;
  std::string error;
  // A failed build is reported with its error text, and the lines are returned as the build left
  // them.
  EXPECT_TRUE(BuildAvsScriptLines(job, lines, error)) << error;
  return lines;
}

// The first lines after the header (and plug-ins): the source section.
Lines Body(const Lines& lines) {
  // Drops the header, the plug-in comment and every line that starts with LoadPlugin. What remains
  // is the source section and the filter lines.
  Lines body;
  for (const std::string& line : lines)
    if (line != kHeader && line.rfind("LoadPlugin", 0) != 0 && line != "# Loading Plugins...")
      body.push_back(line);
  return body;
}

TEST(AvsScript, TripExampleWithEditSubtitleDenoiseBlurFlipSharpen) {
  cl_File file = File("/video/trip.avi");
  // A trim from 250 to 5000 with 8 rows cropped from the top and the bottom, followed by five more
  // filters in that order. The whole script must match the golden file exactly.
  Add(file, K::kEdit, [](cl_Filter& f) {
    f.begin_frame = 250;
    f.end_frame = 5000;
    f.crop_top = 8;
    f.crop_bottom = 8;
  });
  Add(file, K::kSubtitle, [](cl_Filter& f) { f.subtitle_file = "/video/trip.srt"; });
  Add(file, K::kDenoise, [](cl_Filter& f) { f.level = 25; });
  Add(file, K::kBlur, [](cl_Filter& f) { f.level = 2; });
  Add(file, K::kFlip, [](cl_Filter& f) { f.vertical = true; });
  Add(file, K::kSharpen);
  EXPECT_EQ(Joined(Build(Preset("MPEG4", 320, 240), file)), Golden("trip_mpeg4.avs.txt"));
}

TEST(AvsScript, MergeExampleOfTwoFiles) {
  cl_File a = File("/video/a.avi");
  // b differs from a in frame rate, length and size, so the merge has to reconcile the two.
  cl_File b = File("/video/b.avi", "30", "100", "320", "240");
  // This edit would trim to frame 10, but edits are not applied when merging.
  Add(a, K::kEdit, [](cl_Filter& f) { f.end_frame = 10; });  // not applied when merging
  EXPECT_EQ(Joined(Build(Preset("MPEG4", 320, 240, true), a, {&a, &b})),
            Golden("merge_two.avs.txt"));
}

TEST(AvsScript, EveryKindInListOrder) {
  // Uses a path with a blank, a fractional rate, and every filter kind including two logos. It
  // checks that the lines follow the order in which the filters were appended.
  cl_File file = File("/media/my clips/party.mkv", "29.97", "1500", "640", "480");
  Add(file, K::kAnimeSmooth);
  Add(file, K::kLogo, [](cl_Filter& f) {
    f.logo_text = "Party";
    f.font.name = "DejaVu Sans";
    f.font.height = -32;
    f.font.color = MakeColorRef(255, 255, 0);
    f.left = -5;
    f.top = 300;
    f.opacity = 75;
  });
  Add(file, K::kDeinterlace);
  Add(file, K::kDenoise, [](cl_Filter& f) { f.level = 5; });
  Add(file, K::kSubtitle, [](cl_Filter& f) { f.subtitle_file = "/media/my clips/party.ass"; });
  Add(file, K::kGreyscale);
  Add(file, K::kEdit, [](cl_Filter& f) {
    f.end_frame = 1499;
    f.crop_left = 4;
    f.crop_right = 12;
  });
  Add(file, K::kFlip, [](cl_Filter& f) { f.vertical = f.horizontal = true; });
  Add(file, K::kBlur, [](cl_Filter& f) { f.level = 3; });
  Add(file, K::kSharpen);
  Add(file, K::kFadeInOut, [](cl_Filter& f) { f.fade_out_frames = 50; });
  Add(file, K::kReverse);
  Add(file, K::kRotate, [](cl_Filter& f) { f.angle = 180; });
  Add(file, K::kPadding, [](cl_Filter& f) {
    f.top = 16;
    f.right = 8;
  });
  Add(file, K::kAnimeSharpen, [](cl_Filter& f) {
    f.threshold = 40;
    f.strength = 7;
  });
  Add(file, K::kAnimeUnDup);
  Add(file, K::kAutoCrop);
  Add(file, K::kLogo, [](cl_Filter& f) {
    f.is_picture = true;
    f.picture_file = "/media/logo.png";
    // With is_picture set, the text is ignored and the picture path is used.
    f.logo_text = "ignored";
    f.transparent_color = MakeColorRef(0, 0, 255);
    f.left = 20;
    f.opacity = 5;
  });
  EXPECT_EQ(Joined(Build(Preset("AVI", 640, 480), file)), Golden("every_kind_avi.avs.txt"));
}

TEST(AvsScript, LogoExamples) {
  // The MakeFilter defaults, as the cases below show: position 10,10, font Times New Roman at size
  // 12, text colour $008000, and opacity 100.
  cl_Logo picture = *MakeFilter(K::kLogo);
  picture.is_picture = true;
  picture.picture_file = "/logos/mark.png";
  picture.left = 20;
  picture.top = 10;
  // Opacity is a percentage written as a fraction: 60 becomes 0.6.
  picture.opacity = 60;
  Lines lines;
  AddLogoLines(picture, lines);
  // A picture logo loads the image and masks out the colour $FFFFFF, the default transparent
  // colour. It then blends the image in at its own position.
  EXPECT_EQ(lines, (Lines{"logo1=ImageSource(\"/logos/mark.png\").ConvertToRGB32",
                          "maskclip=BlankClip(last,color=$FFFFFF)",
                          "maskclip=ColorKeyMask(logo1, $FFFFFF, 10)",
                          "overlay(logo1, mask=ShowAlpha(maskclip), mode=\"blend\", x=20, y=10, "
                          "opacity=0.6)"}));

  cl_Logo text = *MakeFilter(K::kLogo);
  text.logo_text = "Holiday 2006";
  text.font.name = "Arial";
  // The height is built from a point size and written back as size=12. Red becomes $FF0000.
  text.font.height = FontHeightFromPoints(12);
  text.font.color = MakeColorRef(255, 0, 0);
  lines.clear();
  AddLogoLines(text, lines);
  // For a text logo, the position goes into the Subtitle line and the overlay sits at 0,0.
  EXPECT_EQ(lines, (Lines{"logo1=Subtitle(\"Holiday 2006\", font=\"Arial\", size=12, "
                          "text_color=$FF0000, x=10, y=10)",
                          "overlay(logo1, x=0, y=0, opacity=1)"}));
}

TEST(AvsScript, LogoEdgeCases) {
  struct Case {
    bool is_picture;
    std::string picture, text;
    int opacity;
    Lines expected;
  };
  // Only is_picture chooses the form. Empty text with is_picture unset gives no lines, while the
  // other empty cases still write their source line. Opacity 0, 75 and 5 become 0, 0.75 and 0.05.
  const Case cases[] = {
      {false, "", "", 100, {}},  // nothing to show: no lines at all
      {true,
       "/p.png",
       "",
       0,
       {"logo1=ImageSource(\"/p.png\").ConvertToRGB32", "maskclip=BlankClip(last,color=$FFFFFF)",
        "maskclip=ColorKeyMask(logo1, $FFFFFF, 10)",
        "overlay(logo1, mask=ShowAlpha(maskclip), mode=\"blend\", x=10, y=10, opacity=0)"}},
      // A picture logo without a picture still writes its ImageSource line,
      // and a text logo without text its Subtitle line.
      {true,
       "",
       "T",
       75,
       {"logo1=ImageSource(\"\").ConvertToRGB32", "maskclip=BlankClip(last,color=$FFFFFF)",
        "maskclip=ColorKeyMask(logo1, $FFFFFF, 10)",
        "overlay(logo1, mask=ShowAlpha(maskclip), mode=\"blend\", x=10, y=10, opacity=0.75)"}},
      {false,
       "/p.png",
       "",
       5,
       {"logo1=Subtitle(\"\", font=\"Times New Roman\", size=12, text_color=$008000, x=10, "
        "y=10)",
        "overlay(logo1, x=0, y=0, opacity=0.05)"}},
      // A double quote in the text reaches the script host unchanged.
      {false,
       "",
       "Say \"hi\" now",
       100,
       {"logo1=Subtitle(\"\"\"Say \"hi\" now\"\"\", font=\"Times New Roman\", size=12, "
        "text_color=$008000, x=10, y=10)",
        "overlay(logo1, x=0, y=0, opacity=1)"}},
  };
  for (const Case& c : cases) {
    cl_Logo logo = *MakeFilter(K::kLogo);
    logo.is_picture = c.is_picture;
    logo.picture_file = c.picture;
    logo.logo_text = c.text;
    logo.opacity = c.opacity;
    Lines lines;
    AddLogoLines(logo, lines);
    EXPECT_EQ(lines, c.expected) << c.text << c.picture;
  }
}

TEST(AvsScript, SourceSectionCases) {
  struct Case {
    const char* name;
    void (*setup)(cl_File&);
    Lines body;
  };
  // Each case starts from the default 25 fps, 9000-frame clip with a blank in its path. MPEG adds
  // no resize, so the body holds only the source line and the filter lines.
  const Case cases[] = {
      {"no modifications",
       [](cl_File&) {},
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2"}},
      {"edit of the whole file",
       [](cl_File& f) { Add(f, K::kEdit, [](cl_Filter& e) { e.end_frame = 9000; }); },
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2"}},
      {"edit short of the end",
       [](cl_File& f) { Add(f, K::kEdit, [](cl_Filter& e) { e.end_frame = 8999; }); },
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2", "Trim(0,8999)"}},
      {"edit of a single step past the end (45005 frames, step 10)",
       [](cl_File& f) {
         // The end is the last slider position times the step of 10. The expected Trim ends at
         // 45000, short of the 45005 frames.
         f.info.video.frame_count = "45005";
         Add(f, K::kEdit, [](cl_Filter& e) {
           e.frame_step = 10;
           e.end_frame = EditTrackBarMax(45005, 10) * 10;
         });
       },
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2", "Trim(0,45000)"}},
      {"crop of the left margin only",
       [](cl_File& f) {
         Add(f, K::kEdit, [](cl_Filter& e) {
           e.end_frame = 9000;
           // Crop values are written as left, top, then right and bottom as negatives. A left
           // margin of 16 alone gives Crop(16,0,-0,-0).
           e.crop_left = 16;
         });
       },
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2", "Crop(16,0,-0,-0)"}},
      {"no frame rate recorded",
       [](cl_File& f) { f.info.video.frame_rate.clear(); },
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2"}},
      {"frame rate written verbatim",
       [](cl_File& f) { f.info.video.frame_rate = "23.976"; },
       {"DirectShowSource(\"/v/a b.avi\", fps=23.976).ConvertToYUY2"}},
      {"filters that write nothing",
       [](cl_File& f) {
         // Default padding, a default flip, a fade with both ends off, and blur level 0 each
         // produce no line.
         Add(f, K::kPadding);
         Add(f, K::kFlip);
         Add(f, K::kFadeInOut, [](cl_Filter& x) { x.fade_in = x.fade_out = false; });
         Add(f, K::kBlur, [](cl_Filter& x) { x.level = 0; });
       },
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2"}},
      {"rotations",
       [](cl_File& f) {
         // 90, 180 and 270 map to TurnRight, Turn180 and TurnLeft; 45 also gives TurnLeft.
         for (int angle : {90, 180, 270, 45})
           Add(f, K::kRotate, [angle](cl_Filter& x) { x.angle = angle; });
       },
       {"DirectShowSource(\"/v/a b.avi\", fps=25).ConvertToYUY2", "TurnRight()", "Turn180()",
        "TurnLeft()", "TurnLeft()"}},
      {"quotes in paths",
       [](cl_File& f) {
         // A path that holds double quotes is wrapped in three quotes on each side instead of one.
         f.file_name = "/v/\"best\" of.avi";
         Add(f, K::kSubtitle, [](cl_Filter& x) { x.subtitle_file = "/v/say \"hi\".srt"; });
       },
       {"DirectShowSource(\"\"\"/v/\"best\" of.avi\"\"\", fps=25).ConvertToYUY2",
        "TextSub(\"\"\"/v/say \"hi\".srt\"\"\")"}},
  };
  for (const Case& c : cases) {
    cl_File file = File("/v/a b.avi");
    c.setup(file);
    EXPECT_EQ(Body(Build(Preset("MPEG"), file)), c.body) << c.name;
  }
}

TEST(AvsScript, PluginsAreLoadedOnceInOrderOfFirstNeed) {
  cl_File file = File("/v/a.avi");
  Add(file, K::kGreyscale);
  Add(file, K::kAnimeSharpen);
  Add(file, K::kSubtitle, [](cl_Filter& f) { f.subtitle_file = "/s1.srt"; });
  Add(file, K::kSharpen);
  Add(file, K::kSubtitle, [](cl_Filter& f) { f.subtitle_file = "/s2.srt"; });
  // Plug-ins are listed once each, in order of first use; the second subtitle filter adds no
  // second load.
  EXPECT_EQ(CollectPlugins(file), (Lines{"MSharpen.dll", "vsfilter.dll"}));
  Lines lines = Build(Preset("MPEG"), file);
  ASSERT_GE(lines.size(), 4u);
  // The header comes first, then the plug-in comment, then one LoadPlugin per plug-in with the
  // install folder and plugins/ in front.
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{kHeader, "# Loading Plugins...", "LoadPlugin(\"/opt/qs/plugins/MSharpen.dll\")",
                   "LoadPlugin(\"/opt/qs/plugins/vsfilter.dll\")"}));
}

TEST(AvsScript, ResizeOnlyWhereTheFormatsRecordAsksForIt) {
  struct Case {
    const char* format;
    int width, height;
    bool original;
    bool resized;
  };
  // Eight formats resize when both width and height are set and original_size is off. MPEG, DVD,
  // WMV and Audio add no resize here. original_size, or a zero width or height, suppresses the
  // resize.
  for (Case c : {Case{"MPEG4", 320, 240, false, true}, Case{"AVI", 320, 240, false, true},
                 Case{"RM", 320, 240, false, true}, Case{"QT", 320, 240, false, true},
                 Case{"3GP", 176, 144, false, true}, Case{"PSP", 320, 240, false, true},
                 Case{"iPod", 320, 240, false, true}, Case{"FLASH", 320, 240, false, true},
                 Case{"MPEG", 320, 240, false, false}, Case{"DVD", 720, 576, false, false},
                 Case{"WMV", 320, 240, false, false}, Case{"Audio", 0, 0, false, false},
                 Case{"MPEG4", 320, 240, true, false}, Case{"MPEG4", 0, 240, false, false},
                 Case{"MPEG4", 320, 0, false, false}}) {
    cl_Conv_Preset preset = Preset(c.format, c.width, c.height, c.original);
    // WMV keeps its size in the preset's own wmv fields; even with those set, no resize is
    // written.
    if (std::string_view(c.format) == "WMV") {
      preset.wmv.width = c.width;
      preset.wmv.height = c.height;
    }
    Lines lines = Build(preset, File("/v/a.avi"));
    std::string want =
        "BilinearResize(" + std::to_string(c.width) + "," + std::to_string(c.height) + ")";
    EXPECT_EQ(lines.back() == want, c.resized) << c.format << " " << c.original;
    // With no filters, the script is the header and the source line, plus the resize when there is
    // one: three lines or two.
    EXPECT_EQ(lines.size(), c.resized ? 3u : 2u) << c.format;
  }
}

// The formats added after the first twelve keep the source's pixel format
// (bit depth, chroma): their sources are not named YUY2, the rest is alike.
TEST(AvsScript, TodaysFormatsKeepTheSourcePixels) {
  cl_File a = File("/v/a.mkv", "50", "9000", "3840", "2160");
  Add(a, K::kEdit, [](cl_Filter& f) {
    f.begin_frame = 100;
    f.end_frame = 200;
  });
  for (const char* format : {"MP4X", "MKV", "WEBM"}) {
    // These formats leave out ConvertToYUY2 but otherwise match the older ones: the trim, then the
    // resize to 1920 by 1080.
    EXPECT_EQ(Body(Build(Preset(format, 1920, 1080), a)),
              (Lines{"DirectShowSource(\"/v/a.mkv\", fps=50)", "Trim(100,200)",
                     "BilinearResize(1920,1080)"}))
        << format;
  }
  cl_File b = File("/v/b.mkv", "50", "10", "3840", "2160");
  // Merging drops the edit and resizes each clip to 3840 by 2160; each source line again lacks
  // ConvertToYUY2.
  EXPECT_EQ(
      Body(Build(Preset("MKV", 0, 0, true), a, {&a, &b})),
      (Lines{"clp0=DirectShowSource(\"/v/a.mkv\", fps=50)", "clp0=BilinearResize(clp0,3840,2160)",
             "clp1=DirectShowSource(\"/v/b.mkv\", fps=50)", "clp1=BilinearResize(clp1,3840,2160)",
             "clp0+clp1"}));
}

TEST(AvsScript, MergeForms) {
  cl_File a = File("/v/a.avi", "25", "9000", "720", "576");
  Add(a, K::kEdit, [](cl_Filter& f) {
    f.begin_frame = 100;
    f.end_frame = 200;
    f.crop_top = 8;
  });
  Add(a, K::kGreyscale);
  cl_File b = File("/v/b.avi", "30", "100", "320", "240");
  cl_File c = File("/v/c.avi", "", "", "", "");

  // Three files, resized by the preset: edit ignored, filters after the join.
  EXPECT_EQ(Body(Build(Preset("AVI", 352, 288), a, {&a, &b, &c})),
            (Lines{"clp0=DirectShowSource(\"/v/a.avi\", fps=25).ConvertToYUY2",
                   "clp0=BilinearResize(clp0,352,288)",
                   "clp1=DirectShowSource(\"/v/b.avi\", fps=25).ConvertToYUY2",
                   "clp1=BilinearResize(clp1,352,288)",
                   "clp2=DirectShowSource(\"/v/c.avi\", fps=25).ConvertToYUY2",
                   "clp2=BilinearResize(clp2,352,288)", "clp0+clp1+clp2", "Greyscale()"}));

  // One merge source: the single-file form with that path and its edit.
  EXPECT_EQ(Body(Build(Preset("MPEG"), a, {&b})),
            (Lines{"DirectShowSource(\"/v/b.avi\", fps=25).ConvertToYUY2", "Trim(100,200)",
                   "Crop(0,8,-0,-0)", "Greyscale()"}));
  // ... falling back to 25 fps when the first file has no frame rate.
  EXPECT_EQ(Body(Build(Preset("MPEG"), c, {&c})),
            (Lines{"DirectShowSource(\"/v/c.avi\", fps=25).ConvertToYUY2"}));

  // The first file recorded no rate or size: 25 fps and the first size found.
  EXPECT_EQ(Body(Build(Preset("MPEG"), c, {&c, &b, &a})),
            (Lines{"clp0=DirectShowSource(\"/v/c.avi\", fps=25).ConvertToYUY2",
                   "clp0=BilinearResize(clp0,320,240)",
                   "clp1=DirectShowSource(\"/v/b.avi\", fps=25).ConvertToYUY2",
                   "clp1=BilinearResize(clp1,320,240)",
                   "clp2=DirectShowSource(\"/v/a.avi\", fps=25).ConvertToYUY2",
                   "clp2=BilinearResize(clp2,320,240)", "clp0+clp1+clp2"}));

  // No file has a size: each clip keeps its own.
  cl_File d = File("/v/d.avi", "", "", "", "");
  // No file records a size, so no BilinearResize line appears and the join is just clp0+clp1.
  EXPECT_EQ(Body(Build(Preset("MPEG"), c, {&c, &d})),
            (Lines{"clp0=DirectShowSource(\"/v/c.avi\", fps=25).ConvertToYUY2",
                   "clp1=DirectShowSource(\"/v/d.avi\", fps=25).ConvertToYUY2", "clp0+clp1"}));
}

TEST(AvsScript, RefusesTextsThatCannotBeScriptStrings) {
  struct Case {
    const char* name;
    void (*setup)(cl_File&);
    const char* error_part;
  };
  // Each case puts a text the script cannot hold as a string: a line break, a quote at the end, or
  // three quotes in a row. The error must name the field that holds it.
  const Case cases[] = {
      {"line break in the source", [](cl_File& f) { f.file_name = "/v/a\nImageSource(\"x\").avi"; },
       "source path"},
      {"quote at the end of a subtitle path",
       [](cl_File& f) { Add(f, K::kSubtitle, [](cl_Filter& x) { x.subtitle_file = "/v/a\""; }); },
       "subtitle_file"},
      {"three quotes in a logo text",
       [](cl_File& f) { Add(f, K::kLogo, [](cl_Filter& x) { x.logo_text = "a\"\"\"b"; }); },
       "logo_text"},
      {"line break in a font name",
       [](cl_File& f) {
         Add(f, K::kLogo, [](cl_Filter& x) {
           x.logo_text = "a";
           x.font.name = "A\r";
         });
       },
       "font_name"},
  };
  for (const Case& c : cases) {
    cl_File file = File("/v/a.avi");
    c.setup(file);
    cl_Conv_Preset preset = Preset("MPEG");
    AvsScriptJob job{&preset, &file, file.file_name, {}, kFolder};
    Lines lines{"kept"};
    std::string error;
    EXPECT_FALSE(BuildAvsScriptLines(job, lines, error)) << c.name;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.name << ": " << error;
    // A refused build leaves the caller's lines as they were, so the kept line is still the only
    // one.
    EXPECT_EQ(lines, Lines{"kept"}) << c.name;
  }
}

TEST(AvsScript, WritesCrLfLinesOverAnOldScript) {
  test::TempDir dir;
  // The 500-byte old file checks that the new, shorter script replaces it entirely rather than
  // overwriting only its start.
  std::string path = dir.Write("ds.avs", std::string(500, 'x'));
  cl_File file = File("/v/a.avi");
  Add(file, K::kReverse);
  cl_Conv_Preset preset = Preset("MPEG");
  AvsScriptJob job{&preset, &file, file.file_name, {}, kFolder};
  Lines lines;
  std::string error;
  ASSERT_TRUE(BuildAvsScript(job, path, lines, error)) << error;
  // On disk, every line ends in CR LF, the header included.
  EXPECT_EQ(test::ReadFile(path),
            std::string(kHeader) +
                "\r\nDirectShowSource(\"/v/a.avi\", fps=25).ConvertToYUY2\r\nReverse()\r\n");
  // The lines vector is filled as well: header, source and Reverse.
  EXPECT_EQ(lines.size(), 3u);

  // A folder that does not exist: an error for the caller, no exception.
  lines.clear();
  EXPECT_FALSE(BuildAvsScript(job, dir.File("missing/ds.avs"), lines, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;

  // A script path that is a non-empty folder cannot be replaced.
  std::filesystem::create_directories(dir.File("busy/inner"));
  EXPECT_FALSE(BuildAvsScript(job, dir.File("busy"), lines, error));
  // Only the presence of an error is required here; its wording is not checked.
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qs
