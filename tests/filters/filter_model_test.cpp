/*
 * These tests cover the filter model: the table of 17 kinds with their names, fields and plugin
 * DLLs, and how its lookups resolve. They compare the values MakeFilter gives with those
 * MakeFilterWithDialogDefaults gives, and check the description each kind composes. The table's
 * FieldRef variants are driven through SetFieldNumber and GetFieldNumber. Two pure conversions are
 * also checked: logo font height to points, and the edit window's frame step and track bar
 * maximum.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "filters/filter.h"

namespace qs {
namespace {

using K = FilterKind;

// A captureless lambda converts to the function pointer `set`. Passing nullptr keeps MakeFilter's
// values unchanged.
std::unique_ptr<cl_Filter> Make(K kind, void (*set)(cl_Filter&) = nullptr) {
  auto f = MakeFilter(kind);
  if (set) set(*f);
  return f;
}

TEST(FilterKinds, TableIsIndexedByKindCodeWithUniqueNames) {
  auto kinds = FilterKinds();
  ASSERT_EQ(kinds.size(), 17u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Entry i must have kind code i, so a kind can index the table directly.
    EXPECT_EQ(static_cast<std::size_t>(kinds[i].kind), i);
    // std::set::insert returns false in .second when the name is already present, which flags a
    // duplicate.
    EXPECT_TRUE(names.insert(kinds[i].name).second) << kinds[i].name;
    EXPECT_EQ(FindKindByName(kinds[i].name), &kinds[i]);
    for (const FilterFieldInfo& field : kinds[i].fields) {
      // The lookups must return the table's own entries, so they are compared by address, not by
      // value.
      EXPECT_EQ(FindField(kinds[i], field.name), &field);
      // A dialog default always lies within the dialog's range.
      if (!std::holds_alternative<std::string cl_Filter::*>(field.ref) &&
          !(std::holds_alternative<FontPart>(field.ref) &&
            std::get<FontPart>(field.ref) == FontPart::kName)) {
        // Text fields and the font name are excluded because they have no numeric range.
        EXPECT_GE(field.dialog_default, field.min) << kinds[i].name << "." << field.name;
        EXPECT_LE(field.dialog_default, field.max) << kinds[i].name << "." << field.name;
      }
    }
  }
  // Name lookup is exact, and no kind's table name is "Sharpen", even though kSharpen's
  // description starts with that word.
  EXPECT_EQ(FindKindByName("Sharpen"), nullptr);
  // kSharpen has no "level" field; its description uses Threshold and Strength.
  EXPECT_EQ(FindField(KindInfo(K::kSharpen), "level"), nullptr);
}

TEST(FilterKinds, PluginsByKind) {
  std::vector<std::pair<K, std::string_view>> expected = {
      {K::kSubtitle, "vsfilter.dll"},     {K::kDeinterlace, "LeakKernelDeint.dll"},
      {K::kDenoise, "fft3dfilter.dll"},   {K::kSharpen, "MSharpen.dll"},
      {K::kAnimeSharpen, "MSharpen.dll"}, {K::kAutoCrop, "AutoCrop.dll"},
      {K::kAnimeUnDup, "Dup.dll"},        {K::kAnimeSmooth, "MSmooth.dll"}};
  for (const FilterKindInfo& info : FilterKinds()) {
    // Kinds absent from `expected` leave want empty, so they must have an empty plugin_dll.
    std::string_view want;
    for (auto& [kind, dll] : expected)
      if (kind == info.kind) want = dll;
    EXPECT_EQ(info.plugin_dll, want) << info.name;
  }
}

TEST(MakeFilter, NewMembersAreZeroExceptTheLogo) {
  for (const FilterKindInfo& info : FilterKinds()) {
    auto f = MakeFilter(info.kind);
    EXPECT_EQ(f->kind, info.kind);
    EXPECT_EQ(f->is_new, 0);
    EXPECT_TRUE(f->description.empty());
    if (info.kind == K::kLogo) continue;
    // A default cl_Filter with only the kind set is the expected zero value. This relies on
    // cl_Filter's operator== comparing every field.
    cl_Filter zero;
    zero.kind = info.kind;
    EXPECT_EQ(*f, zero) << info.name;
  }
  auto logo = MakeFilter(K::kLogo);
  EXPECT_EQ(logo->top, 10);
  EXPECT_EQ(logo->left, 10);
  EXPECT_EQ(logo->opacity, 100);
  EXPECT_FALSE(logo->is_picture);
  EXPECT_EQ(logo->transparent_color, 0xFFFFFFu);
  EXPECT_EQ(logo->font.name, "Times New Roman");
  EXPECT_EQ(logo->font.height, -16);
  // The logo font colour is built with MakeColorRef from the components 0, 0x80, 0.
  EXPECT_EQ(logo->font.color, MakeColorRef(0, 0x80, 0));
  EXPECT_TRUE(logo->font.bold);
  EXPECT_EQ(logo->font.charset, 0);
  EXPECT_TRUE(logo->picture_file.empty() && logo->logo_text.empty());
}

// With no input yet, texts stay empty, as in "Logo (Text: )" and "Subtitle: ". Flip with neither
// flag set reads "Flip (None)".
TEST(MakeFilterWithDialogDefaults, GivesTheDialogValuesAndDescription) {
  struct Case {
    K kind;
    const char* description;
  };
  for (Case c :
       {Case{K::kLogo, "Logo (Text: )"}, Case{K::kDeinterlace, "Deinterlace (Threshold=20)"},
        Case{K::kDenoise, "Denoise (Level=20)"}, Case{K::kEdit, "Edit"},
        Case{K::kSubtitle, "Subtitle: "}, Case{K::kGreyscale, "Greyscale"},
        Case{K::kFlip, "Flip (None)"}, Case{K::kBlur, "Blur (Level=2)"},
        Case{K::kSharpen, "Sharpen (Threshold=10, Strength=100)"},
        Case{K::kFadeInOut, "FadeIn/FadeOut"}, Case{K::kReverse, "Reverse"},
        Case{K::kRotate, "Rotate (90)"}, Case{K::kPadding, "Padding"},
        Case{K::kAnimeSmooth, "Anime Smooth (Threshold=15, Strength=3)"},
        Case{K::kAnimeSharpen, "Anime Sharpen (Threshold=15, Strength=3)"},
        Case{K::kAnimeUnDup, "UnDup (Threshold=3)"}, Case{K::kAutoCrop, "AutoCrop"}}) {
    EXPECT_EQ(MakeFilterWithDialogDefaults(c.kind)->description, c.description);
  }
  auto fade = MakeFilterWithDialogDefaults(K::kFadeInOut);
  EXPECT_TRUE(fade->fade_in && fade->fade_out);
  EXPECT_EQ(fade->fade_in_frames, 25);
  EXPECT_EQ(fade->fade_out_frames, 25);
  EXPECT_EQ(MakeFilterWithDialogDefaults(K::kEdit)->frame_step, 1);
  auto logo = MakeFilterWithDialogDefaults(K::kLogo);
  // The dialog's logo font, Arial, differs from MakeFilter's Times New Roman. The opacity and
  // transparent colour match those of MakeFilter.
  EXPECT_EQ(logo->font, LogoWindowStartFont());
  EXPECT_EQ(logo->font.name, "Arial");
  EXPECT_EQ(logo->opacity, 100);
  EXPECT_EQ(logo->transparent_color, 0xFFFFFFu);
}

TEST(FieldNumber, EveryNumberFieldOfTheTableTakesAndGivesBackItsRange) {
  // Each kind's number, boolean and colour fields, at both ends of their
  // range: a wrong width or sign in the member access shows as a changed value.
  for (const FilterKindInfo& kind : FilterKinds()) {
    for (const FilterFieldInfo& field : kind.fields) {
      // Texts and font parts have no numeric min/max round trip, so they are skipped here. kPoints
      // is checked separately below.
      if (std::holds_alternative<std::string cl_Filter::*>(field.ref) ||
          std::holds_alternative<FontPart>(field.ref))
        continue;
      SCOPED_TRACE(std::string(kind.name) + "." + std::string(field.name));
      const bool boolean = std::holds_alternative<bool cl_Filter::*>(field.ref);
      for (const std::int64_t value : {field.min, field.max}) {
        std::unique_ptr<cl_Filter> filter = MakeFilter(kind.kind);
        SetFieldNumber(*filter, field.ref, value);
        // A boolean field reads back 1 for any nonzero value it was given, so max 1 gives 1 and
        // min 0 gives 0.
        EXPECT_EQ(GetFieldNumber(*filter, field.ref), boolean ? (value != 0 ? 1 : 0) : value);
      }
    }
  }
  cl_Filter logo;
  SetFieldNumber(logo, FieldRef(&cl_Filter::logo_text), 5);  // texts are left alone
  EXPECT_EQ(logo.logo_text, "");
  // A default-constructed filter's font reads 0 points.
  EXPECT_EQ(GetFieldNumber(logo, FieldRef(FontPart::kPoints)), 0);
}

TEST(ComposeDescription, ComposesEachKindsText) {
  struct Case {
    std::unique_ptr<cl_Filter> filter;
    const char* text;
  };
  Case cases[] = {
      {Make(K::kLogo,
            [](cl_Filter& f) {
              // With is_picture false the logo text is shown, and picture_file is ignored.
              f.logo_text = "Holiday 2006";
              f.picture_file = "p.png";
            }),
       "Logo (Text: Holiday 2006)"},
      {Make(K::kLogo,
            [](cl_Filter& f) {
              f.is_picture = true;
              // The picture path goes into the text as is, spaces included, without quotes.
              f.picture_file = "/a b/m.png";
            }),
       "Logo (Picture: /a b/m.png)"},
      {Make(K::kDenoise, [](cl_Filter& f) { f.level = 25; }), "Denoise (Level=25)"},
      {Make(K::kSubtitle, [](cl_Filter& f) { f.subtitle_file = "/v/t.srt"; }),
       "Subtitle: /v/t.srt"},
      {Make(K::kFlip, [](cl_Filter& f) { f.vertical = f.horizontal = true; }),
       "Flip (Vertical, Horizontal)"},
      {Make(K::kFlip, [](cl_Filter& f) { f.vertical = true; }), "Flip (Vertical)"},
      {Make(K::kFlip, [](cl_Filter& f) { f.horizontal = true; }), "Flip (Horizontal)"},
      {Make(K::kFadeInOut), "FadeIn/FadeOut"},
      {Make(K::kRotate, [](cl_Filter& f) { f.angle = 270; }), "Rotate (270)"},
      {Make(K::kPadding,
            [](cl_Filter& f) {
              f.top = 16;
              f.right = 8;
            }),
       "Padding (Top: 16, Right: 8)"},
      {Make(K::kPadding,
            [](cl_Filter& f) {
              // Sides are listed Top, Bottom, Right in that order, whatever order they were set
              // in.
              f.top = 16;
              f.bottom = 4;
              f.right = 8;
            }),
       "Padding (Top: 16, Bottom: 4, Right: 8)"},
      {Make(K::kPadding,
            [](cl_Filter& f) {
              f.left = 2;
              // A negative side is left out just like a zero one, so only Left: 2 is shown, and a
              // lone -1 gives bare "Padding".
              f.top = -4;
            }),
       "Padding (Left: 2)"},
      {Make(K::kPadding, [](cl_Filter& f) { f.top = -1; }), "Padding"},
      {Make(K::kSharpen,
            [](cl_Filter& f) {
              f.threshold = 40;
              f.strength = 7;
            }),
       "Sharpen (Threshold=40, Strength=7)"},
      {Make(K::kAnimeUnDup, [](cl_Filter& f) { f.threshold = 100; }), "UnDup (Threshold=100)"},
  };
  // Each case's filter is built with Make and compared to its text.
  for (const Case& c : cases) EXPECT_EQ(ComposeDescription(*c.filter), c.text);
}

TEST(LogoFont, PointsFromPixelHeightAt96Dpi) {
  // At 96 DPI, points equal |height| × 72 / 96, so -16 and 16 both give 12.
  EXPECT_EQ(FontPointsFromHeight(-16), 12);
  EXPECT_EQ(FontPointsFromHeight(16), 12);
  EXPECT_EQ(FontPointsFromHeight(-32), 24);
  // 14 × 72 / 96 = 10.5, which rounds half to even to 10.
  EXPECT_EQ(FontPointsFromHeight(-14), 10);  // 10.5, half to even
  // The height comes back negative for a point size.
  EXPECT_EQ(FontHeightFromPoints(12), -16);
  // Every point size from 1 to 200 survives the trip to a height and back.
  for (int points = 1; points <= 200; ++points)
    EXPECT_EQ(FontPointsFromHeight(FontHeightFromPoints(points)), points) << points;
}

TEST(EditWindow, FrameStepAndTrackBarMaximumFromTheFrameCount) {
  struct Case {
    std::int64_t frames;
    std::int32_t step;
    std::int64_t max;
  };
  for (Case c :
       {Case{25000, 1, 25000}, Case{30000, 1, 30000}, Case{30001, 10, 3000}, Case{45005, 10, 4500},
        Case{45015, 10, 4502}, Case{300001, 100, 3000}, Case{3000001, 1000, 3000}, Case{0, 1, 0}}) {
    EXPECT_EQ(FrameStepForFrameCount(c.frames), c.step) << c.frames;
    EXPECT_EQ(EditTrackBarMax(c.frames, c.step), c.max) << c.frames;
  }
}

}  // namespace
}  // namespace qs
