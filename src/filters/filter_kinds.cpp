// The table of the seventeen kinds: names, plug-ins, dialog fields with their
// defaults and ranges, descriptions and script lines.
#include <array>
#include <limits>

#include "filters/avs_script.h"
#include "filters/filter.h"
#include "filters/script_text.h"
#include "shared/number_format.h"

namespace qs {

namespace {

using F = cl_Filter;
// Bounds for the logo's top and left, which accept any 32-bit value typed.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Upper limit of a logo's font_size in points.
constexpr std::int64_t kFontPointsMax = 1000;

// The only values Rotate's angle may take; its [90, 270] range alone would also admit other
// numbers.
constexpr std::array<std::int64_t, 3> kAngles = {90, 180, 270};
// Allowed frame_step values. The [1, 1000] range is narrowed to these four entries.
constexpr std::array<std::int64_t, 4> kFrameSteps = {1, 10, 100, 1000};

// Top and left of a logo take any value typed; opacity is its track bar.
constexpr FilterFieldInfo kLogoFields[] = {
    {"picture_file", &F::picture_file},
    {"logo_text", &F::logo_text},
    {"top", &F::top, kInt32Min, kInt32Max, kLogoDefaultTop},
    {"left", &F::left, kInt32Min, kInt32Max, kLogoDefaultLeft},
    {"opacity", &F::opacity, 0, 100, kLogoDefaultOpacity},
    {"is_picture", &F::is_picture, 0, 1, 0},
    {"transparent_color", &F::transparent_color, 0, 0xFFFFFF, kLogoDefaultTransparentColor},
    {"font_name", FontPart::kName},
    {"font_size", FontPart::kPoints, 1, kFontPointsMax, 12},
    {"font_color", FontPart::kColor, 0, 0xFFFFFF, kHotLightColor},
};
// A new deinterlace gets threshold 20, which is written as threshold=20 in the script line.
constexpr FilterFieldInfo kDeinterlaceFields[] = {{"threshold", &F::threshold, 0, 255, 20}};
// Level 20, the default, becomes sigma 2 in the script; the range 5 to 80 gives sigma 0.5 to 8.
constexpr FilterFieldInfo kDenoiseFields[] = {{"level", &F::level, 5, 80, 20}};
// The trim range has no bounds beyond being frame numbers: the Edit window
// stores whatever was marked, even a begin after the end.
constexpr FilterFieldInfo kEditFields[] = {
    {"begin_frame", &F::begin_frame, 0, kInt64Max, 0},
    {"end_frame", &F::end_frame, 0, kInt64Max, 0},
    {"frame_step", &F::frame_step, 1, 1000, 1, kFrameSteps},
    {"crop_top", &F::crop_top, 0, kCropMax, 0},
    {"crop_bottom", &F::crop_bottom, 0, kCropMax, 0},
    {"crop_left", &F::crop_left, 0, kCropMax, 0},
    {"crop_right", &F::crop_right, 0, kCropMax, 0},
};
// A text field: its min, max and default stay 0, and SetFieldNumber leaves strings alone, so the
// file name starts empty.
constexpr FilterFieldInfo kSubtitleFields[] = {{"subtitle_file", &F::subtitle_file}};
constexpr FilterFieldInfo kFlipFields[] = {
    {"vertical", &F::vertical, 0, 1, 0},
    {"horizontal", &F::horizontal, 0, 1, 0},
};
// The default level of 2 writes two Blur(1.0) lines.
constexpr FilterFieldInfo kBlurFields[] = {{"level", &F::level, 1, 10, 2}};
// Defaults give the description "Sharpen (Threshold=10, Strength=100)" and the line MSharpen(10,
// 100).
constexpr FilterFieldInfo kSharpenFields[] = {
    {"threshold", &F::threshold, 0, 255, 10},
    {"strength", &F::strength, 0, 255, 100},
};
// Both fades start switched on at 25 frames each.
constexpr FilterFieldInfo kFadeFields[] = {
    {"fade_in", &F::fade_in, 0, 1, 1},
    {"fade_out", &F::fade_out, 0, 1, 1},
    {"fade_in_frames", &F::fade_in_frames, 0, 10000, 25},
    {"fade_out_frames", &F::fade_out_frames, 0, 10000, 25},
};
// RotateLines turns every angle other than 90 or 180 into TurnLeft(), so the table's allowed list
// is what keeps the value meaningful.
constexpr FilterFieldInfo kRotateFields[] = {{"angle", &F::angle, 90, 270, 90, kAngles}};
// Reuses the logo's top and left members with a 0 to 10000 range. All-zero defaults describe as
// plain "Padding" and write no script line.
constexpr FilterFieldInfo kPaddingFields[] = {
    {"top", &F::top, 0, 10000, 0},
    {"bottom", &F::bottom, 0, 10000, 0},
    {"left", &F::left, 0, 10000, 0},
    {"right", &F::right, 0, 10000, 0},
};
// Shared by Anime Smooth and Anime Sharpen, so both kinds start at threshold 15 and strength 3.
constexpr FilterFieldInfo kAnimeFields[] = {
    {"threshold", &F::threshold, 0, 255, 15},
    {"strength", &F::strength, 0, 25, 3},
};
// UnDup's threshold has a narrower range than the other kinds' (0 to 100) and starts at 3.
constexpr FilterFieldInfo kUnDupFields[] = {{"threshold", &F::threshold, 0, 100, 3}};

std::string Num(std::int64_t value) {
  return std::to_string(value);
}

// E.g. name "Anime Smooth" with threshold 15 and strength 3 gives "Anime Smooth (Threshold=15,
// Strength=3)".
std::string DescribeThresholdStrength(std::string_view name, const F& f) {
  return std::string(name) + " (Threshold=" + Num(f.threshold) + ", Strength=" + Num(f.strength) +
         ")";
}

// Only the field selected by is_picture appears; the other text is ignored even when filled.
std::string DescribeLogo(const F& f) {
  return f.is_picture ? "Logo (Picture: " + f.picture_file + ")"
                      : "Logo (Text: " + f.logo_text + ")";
}
// Vertical is listed before horizontal when both are set; with neither set the text still names
// the kind.
std::string DescribeFlip(const F& f) {
  if (f.vertical && f.horizontal) return "Flip (Vertical, Horizontal)";
  if (f.vertical) return "Flip (Vertical)";
  if (f.horizontal) return "Flip (Horizontal)";
  return "Flip (None)";
}
// Lists only the sides with a positive value, in top, bottom, left, right order. E.g. top 8 and
// right 4 give "Padding (Top: 8, Right: 4)", and all zeros give just "Padding".
std::string DescribePadding(const F& f) {
  std::string parts;
  auto add = [&parts](const char* label, std::int32_t value) {
    if (value <= 0) return;
    if (!parts.empty()) parts += ", ";
    parts += label + Num(value);
  };
  add("Top: ", f.top);
  add("Bottom: ", f.bottom);
  add("Left: ", f.left);
  add("Right: ", f.right);
  return parts.empty() ? "Padding" : "Padding (" + parts + ")";
}

using Lines = std::vector<std::string>;

// Used for the edit, whose trim and crop are written elsewhere.
void NoLines(const F&, Lines&) {}
// The order argument is fixed at 0; only the threshold comes from the member.
void DeinterlaceLines(const F& f, Lines& out) {
  out.push_back("LeakKernelDeint(order=0,threshold=" + Num(f.threshold) + ")");
}
void DenoiseLines(const F& f, Lines& out) {
  // The sigma is a tenth of the level, written with "." whatever the locale.
  out.push_back("FFT3DFilter(sigma=" + FormatShortest(f.level / 10.0) + ")");
}
// The file name goes through ScriptString rather than being pasted between quotes.
void SubtitleLines(const F& f, Lines& out) {
  out.push_back("TextSub(" + ScriptString(f.subtitle_file) + ")");
}
void GreyscaleLines(const F&, Lines& out) {
  out.push_back("Greyscale()");
}
// Neither direction set writes nothing. Both set writes FlipVertical() before FlipHorizontal().
void FlipLines(const F& f, Lines& out) {
  if (f.vertical) out.push_back("FlipVertical()");
  if (f.horizontal) out.push_back("FlipHorizontal()");
}
// One line per pass; a level of 0 or below writes none.
void BlurLines(const F& f, Lines& out) {
  for (std::int32_t pass = 0; pass < f.level; ++pass) out.push_back("Blur(1.0)");
}
// Anime Sharpen also uses this writer, so it too produces an MSharpen line with its own threshold
// and strength.
void SharpenLines(const F& f, Lines& out) {
  out.push_back("MSharpen(" + Num(f.threshold) + ", " + Num(f.strength) + ")");
}
// Each fade is written on its own, so a member may add zero, one or two lines.
void FadeLines(const F& f, Lines& out) {
  if (f.fade_in) out.push_back("FadeIn(" + Num(f.fade_in_frames) + ")");
  if (f.fade_out) out.push_back("FadeOut(" + Num(f.fade_out_frames) + ")");
}
void ReverseLines(const F&, Lines& out) {
  out.push_back("Reverse()");
}
void RotateLines(const F& f, Lines& out) {
  out.push_back(f.angle == 90 ? "TurnRight()" : f.angle == 180 ? "Turn180()" : "TurnLeft()");
}
// Written only when at least one side is positive. All four values then go in, in top, bottom,
// left, right order, e.g. Letterbox(8,0,0,4).
void PaddingLines(const F& f, Lines& out) {
  if (f.top > 0 || f.bottom > 0 || f.left > 0 || f.right > 0)
    out.push_back("Letterbox(" + Num(f.top) + "," + Num(f.bottom) + "," + Num(f.left) + "," +
                  Num(f.right) + ")");
}
// MSmooth runs between a conversion to RGB and one back to YUY2, so this kind always adds three
// lines.
void AnimeSmoothLines(const F& f, Lines& out) {
  out.push_back("ConvertToRGB");
  out.push_back("MSmooth(threshold=" + Num(f.threshold) + ", strength=" + Num(f.strength) + ")");
  out.push_back("ConvertToYUY2");
}
void UnDupLines(const F& f, Lines& out) {
  out.push_back("Dup(Threshold=" + Num(f.threshold) + ")");
}
// The mode is fixed; the kind has no fields.
void AutoCropLines(const F&, Lines& out) {
  out.push_back("AutoCrop(mode=0)");
}

// The length is deduced from the array, so a span always covers exactly its field table.
template <std::size_t N>
constexpr std::span<const FilterFieldInfo> Fields(const FilterFieldInfo (&fields)[N]) {
  return {fields, N};
}

using K = FilterKind;
// Entries must stay in enum order, since KindInfo indexes this array by kind code. Kinds without
// fields pass an empty span. Anime Sharpen shares the Sharpen writer and plug-in, and Subtitle's
// dialog caption is the file-open title.
const FilterKindInfo kKinds[kFilterKindCount] = {
    {K::kLogo, "cl_Logo", "logo", "", "Logo", Fields(kLogoFields), DescribeLogo, AddLogoLines},
    {K::kDeinterlace, "cl_Deinterlace", "deinterlace", "LeakKernelDeint.dll", "Deinterlace",
     Fields(kDeinterlaceFields),
     [](const F& f) { return "Deinterlace (Threshold=" + Num(f.threshold) + ")"; },
     DeinterlaceLines},
    {K::kDenoise, "cl_Denoise", "denoise", "fft3dfilter.dll", "Denoise", Fields(kDenoiseFields),
     [](const F& f) { return "Denoise (Level=" + Num(f.level) + ")"; }, DenoiseLines},
    {K::kEdit, "cl_Edit", "edit", "", "Edit", Fields(kEditFields),
     [](const F&) { return std::string("Edit"); }, NoLines},
    {K::kSubtitle, "cl_Subtitle", "subtitle", "vsfilter.dll", "Open file", Fields(kSubtitleFields),
     [](const F& f) { return "Subtitle: " + f.subtitle_file; }, SubtitleLines},
    {K::kGreyscale,
     "cl_Greyscale",
     "greyscale",
     "",
     "Greyscale Filter",
     {},
     [](const F&) { return std::string("Greyscale"); },
     GreyscaleLines},
    {K::kFlip, "cl_Flip", "flip", "", "Flip Vertical/Horizontal", Fields(kFlipFields), DescribeFlip,
     FlipLines},
    {K::kBlur, "cl_Blur", "blur", "", "Blur", Fields(kBlurFields),
     [](const F& f) { return "Blur (Level=" + Num(f.level) + ")"; }, BlurLines},
    {K::kSharpen, "cl_Sharpen", "sharpen", "MSharpen.dll", "Sharpen", Fields(kSharpenFields),
     [](const F& f) { return DescribeThresholdStrength("Sharpen", f); }, SharpenLines},
    {K::kFadeInOut, "cl_FadeInOut", "fadeinout", "", "FadeIn / FadeOut", Fields(kFadeFields),
     [](const F&) { return std::string("FadeIn/FadeOut"); }, FadeLines},
    {K::kReverse,
     "cl_Reverse",
     "reverse",
     "",
     "Reverse",
     {},
     [](const F&) { return std::string("Reverse"); },
     ReverseLines},
    {K::kRotate, "cl_Rotate", "rotate", "", "Rotate", Fields(kRotateFields),
     [](const F& f) { return "Rotate (" + Num(f.angle) + ")"; }, RotateLines},
    {K::kPadding, "cl_Padding", "padding", "", "Padding", Fields(kPaddingFields), DescribePadding,
     PaddingLines},
    {K::kAnimeSmooth, "cl_AnimeSmooth", "animesmooth", "MSmooth.dll", "Anime Smooth",
     Fields(kAnimeFields), [](const F& f) { return DescribeThresholdStrength("Anime Smooth", f); },
     AnimeSmoothLines},
    {K::kAnimeSharpen, "cl_AnimeSharpen", "animesharpen", "MSharpen.dll", "Anime Sharpen",
     Fields(kAnimeFields), [](const F& f) { return DescribeThresholdStrength("Anime Sharpen", f); },
     SharpenLines},
    {K::kAnimeUnDup, "cl_AnimeUnDup", "animeundup", "Dup.dll", "Anime UnDup", Fields(kUnDupFields),
     [](const F& f) { return "UnDup (Threshold=" + Num(f.threshold) + ")"; }, UnDupLines},
    {K::kAutoCrop,
     "cl_AutoCrop",
     "autocrop",
     "AutoCrop.dll",
     "AutoCrop",
     {},
     [](const F&) { return std::string("AutoCrop"); },
     AutoCropLines},
};

}  // namespace

// The sign is dropped, so character and cell heights convert alike. E.g. -16 gives 16*72/96 = 12
// points, -15 gives 11.25 and so 11, and 6 gives 4.5, which rounds to even 4.
std::int32_t FontPointsFromHeight(std::int32_t height) {
  std::int64_t pixels = height < 0 ? -static_cast<std::int64_t>(height) : height;
  return static_cast<std::int32_t>(RoundHalfEven(pixels * 72.0 / kScreenDpi));
}

// Points times 4/3, negated into a character height. E.g. 12 points gives -16 and 9 gives -12, the
// inverse of FontPointsFromHeight for those sizes.
std::int32_t FontHeightFromPoints(std::int32_t points) {
  return static_cast<std::int32_t>(-RoundHalfEven(points * static_cast<double>(kScreenDpi) / 72.0));
}

std::span<const FilterKindInfo> FilterKinds() {
  return kKinds;
}

// A code outside the table falls back to the logo entry instead of reading past the array.
const FilterKindInfo& KindInfo(FilterKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return index < std::size(kKinds) ? kKinds[index] : kKinds[0];
}

// A linear, exact and case-sensitive match against the command-line names.
const FilterKindInfo* FindKindByName(std::string_view name) {
  for (const FilterKindInfo& info : kKinds)
    if (info.name == name) return &info;
  return nullptr;
}

// Searches only the given kind, since names such as "threshold" or "top" recur across kinds with
// different ranges and defaults.
const FilterFieldInfo* FindField(const FilterKindInfo& kind, std::string_view name) {
  for (const FilterFieldInfo& field : kind.fields)
    if (field.name == name) return &field;
  return nullptr;
}

LogoFont LogoConstructionFont() {
  LogoFont font;
  font.name = "Times New Roman";
  font.height = -16;
  font.color = MakeColorRef(0x00, 0x80, 0x00);  // green
  font.bold = true;
  return font;
}

LogoFont LogoWindowStartFont(ColorRef hot_light) {
  LogoFont font;
  font.name = "Arial";
  font.height = -16;
  font.color = hot_light;
  font.bold = true;
  return font;
}

// Only a logo differs from the record's construction values; every other kind comes back with just
// its kind set.
std::unique_ptr<cl_Filter> MakeFilter(FilterKind kind) {
  auto filter = std::make_unique<cl_Filter>();
  filter->kind = kind;
  if (kind == FilterKind::kLogo) {
    filter->top = kLogoDefaultTop;
    filter->left = kLogoDefaultLeft;
    filter->opacity = kLogoDefaultOpacity;
    filter->font = LogoConstructionFont();
    filter->transparent_color = kLogoDefaultTransparentColor;
  }
  return filter;
}

// Booleans read as 0 or 1. Colours widen from unsigned 32-bit, so they stay non-negative. Text
// members and FontPart entries fall to the else branch and read 0.
std::int64_t GetFieldNumber(const cl_Filter& filter, const FieldRef& ref) {
  return std::visit(
      [&](auto member) -> std::int64_t {
        using Ref = decltype(member);
        if constexpr (std::is_same_v<Ref, std::int32_t F::*> ||
                      std::is_same_v<Ref, std::int64_t F::*> || std::is_same_v<Ref, bool F::*> ||
                      std::is_same_v<Ref, ColorRef F::*>)
          return static_cast<std::int64_t>(filter.*member);
        else
          return 0;
      },
      ref);
}

// The cast to 32 bits does no clamping, so callers keep values within the field's [min, max]
// first. Any nonzero value sets a boolean. Texts and FontPart entries match no branch and are left
// unchanged.
void SetFieldNumber(cl_Filter& filter, const FieldRef& ref, std::int64_t value) {
  std::visit(
      [&](auto member) {
        using Ref = decltype(member);
        if constexpr (std::is_same_v<Ref, std::int32_t F::*>)
          filter.*member = static_cast<std::int32_t>(value);
        else if constexpr (std::is_same_v<Ref, std::int64_t F::*>)
          filter.*member = value;
        else if constexpr (std::is_same_v<Ref, bool F::*>)
          filter.*member = value != 0;
        else if constexpr (std::is_same_v<Ref, ColorRef F::*>)
          filter.*member = static_cast<ColorRef>(value);
      },
      ref);
}

// The order matters: construction values, then table defaults, then the font, and the description
// last so it reflects the defaults. E.g. Sharpen ends as "Sharpen (Threshold=10, Strength=100)".
// An edit gets frame_step 1 and a zero trim range.
std::unique_ptr<cl_Filter> MakeFilterWithDialogDefaults(FilterKind kind) {
  std::unique_ptr<cl_Filter> filter = MakeFilter(kind);
  for (const FilterFieldInfo& field : KindInfo(kind).fields) {
    SetFieldNumber(*filter, field.ref, field.dialog_default);
  }
  // SetFieldNumber skips the FontPart fields, so the logo's font is set here. Its -16 pixel height
  // is the 12 points of font_size's default.
  if (kind == FilterKind::kLogo) filter->font = LogoWindowStartFont();
  filter->description = ComposeDescription(*filter);
  return filter;
}

std::string ComposeDescription(const cl_Filter& filter) {
  return KindInfo(filter.kind).describe(filter);
}

// Keeps the track bar's maximum at or under 30000 for files up to 3,000,000 frames. E.g. 45000
// frames give a step of 10, while exactly 30000 frames still give 1.
std::int32_t FrameStepForFrameCount(std::int64_t frame_count) {
  if (frame_count > 3000000) return 1000;
  if (frame_count > 300000) return 100;
  if (frame_count > 30000) return 10;
  return 1;
}

// A step of 0 or less counts as 1. E.g. 45005 frames at step 10 give 4500.5, which rounds to 4500,
// and 45015 give 4501.5, which rounds to 4502.
std::int64_t EditTrackBarMax(std::int64_t frame_count, std::int32_t frame_step) {
  if (frame_step <= 0) frame_step = 1;
  return RoundHalfEven(static_cast<double>(frame_count) / frame_step);
}

}  // namespace qs
