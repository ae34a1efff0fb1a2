// The modifications a file can carry: one plain record, told apart by `kind`.
//
// There are no virtual operations. Everything that differs between the kinds
// (names, plug-in, dialog defaults and ranges, description, script lines) is
// in one table, `FilterKinds()`, that every consumer walks or switches on.
//
// A cl_Filter holds the union of the fields of all kinds; a kind uses only
// its own fields (listed in its FilterKindInfo::fields) and leaves the
// others at their construction values. The per-kind names (cl_Logo,
// cl_Edit, ...) are aliases of the one record.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qs {

enum class FilterKind : std::uint8_t {
  kLogo = 0,
  kDeinterlace = 1,
  kDenoise = 2,
  kEdit = 3,
  kSubtitle = 4,
  kGreyscale = 5,
  kFlip = 6,
  kBlur = 7,
  kSharpen = 8,
  kFadeInOut = 9,
  kReverse = 10,
  kRotate = 11,
  kPadding = 12,
  kAnimeSmooth = 13,
  kAnimeSharpen = 14,
  kAnimeUnDup = 15,
  kAutoCrop = 16,
};
inline constexpr int kFilterKindCount = 17;

// Colours are 32-bit values with red in the low byte, then green, then blue
// (0x0000FF is pure red, 0xFF0000 pure blue).
using ColorRef = std::uint32_t;
constexpr ColorRef MakeColorRef(int red, int green, int blue) {
  return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// The font of a text logo. `height` is in pixels; a negative height is the
// character height (-16 is a 16-pixel font, 12 points at 96 dpi).
struct LogoFont {
  std::string name;
  std::int32_t height = 0;
  ColorRef color = 0;
  std::int32_t charset = 0;
  std::int32_t orientation = 0;
  std::int32_t pitch = 0;  // 0 = default pitch
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;

  bool operator==(const LogoFont&) const = default;
};

inline constexpr int kScreenDpi = 96;
// Points of a font of `height` pixels at 96 dpi, rounded half to even.
std::int32_t FontPointsFromHeight(std::int32_t height);
// The (negative, character) height in pixels of a font of `points` at 96 dpi.
std::int32_t FontHeightFromPoints(std::int32_t points);

struct cl_Filter {
  FilterKind kind = FilterKind::kLogo;
  std::string description;  // the entry's text in the Modifications List
  // 1 while a dialog shows an object made by an add command, 0 when the
  // dialog was opened for an existing member.
  std::int32_t is_new = 0;

  // Logo (0)
  std::string picture_file;
  std::string logo_text;
  std::int32_t top = 0;      // logo y; padding top
  std::int32_t left = 0;     // logo x; padding left
  std::int32_t opacity = 0;  // 0 (invisible) to 100 (opaque)
  bool is_picture = false;
  LogoFont font;
  ColorRef transparent_color = 0;

  // Deinterlace (1), Sharpen (8), Anime Smooth (13), Anime Sharpen (14), Anime UnDup (15)
  std::int32_t threshold = 0;
  // Sharpen, Anime Smooth, Anime Sharpen
  std::int32_t strength = 0;
  // Denoise (2): ten times the sigma; Blur (7): number of passes
  std::int32_t level = 0;

  // Edit (3): trim range in frames and crop margins in pixels
  std::int64_t begin_frame = 0;
  std::int64_t end_frame = 0;
  std::int32_t frame_step = 0;  // frames per track-bar step: 1, 10, 100 or 1000
  std::int32_t crop_top = 0;
  std::int32_t crop_bottom = 0;
  std::int32_t crop_left = 0;
  std::int32_t crop_right = 0;

  // Subtitle (4)
  std::string subtitle_file;

  // Flip (6)
  bool vertical = false;
  bool horizontal = false;

  // FadeIn/FadeOut (9)
  bool fade_in = false;
  bool fade_out = false;
  std::int32_t fade_in_frames = 0;
  std::int32_t fade_out_frames = 0;

  // Rotate (11): 90, 180 or 270
  std::int32_t angle = 0;

  // Padding (12); its top and left are the fields above
  std::int32_t bottom = 0;
  std::int32_t right = 0;

  bool operator==(const cl_Filter&) const = default;
};

using cl_Logo = cl_Filter;
using cl_Deinterlace = cl_Filter;
using cl_Denoise = cl_Filter;
using cl_Edit = cl_Filter;
using cl_Subtitle = cl_Filter;
using cl_Greyscale = cl_Filter;
using cl_Flip = cl_Filter;
using cl_Blur = cl_Filter;
using cl_Sharpen = cl_Filter;
using cl_FadeInOut = cl_Filter;
using cl_Reverse = cl_Filter;
using cl_Rotate = cl_Filter;
using cl_Padding = cl_Filter;
using cl_AnimeSmooth = cl_Filter;
using cl_AnimeSharpen = cl_Filter;
using cl_AnimeUnDup = cl_Filter;
using cl_AutoCrop = cl_Filter;

// ---------------------------------------------------------------------------
// The table of kinds.

// The font parts a logo field can address.
enum class FontPart { kName, kPoints, kColor };

// Where a field lives in cl_Filter.
using FieldRef =
    std::variant<std::int32_t cl_Filter::*, std::int64_t cl_Filter::*, bool cl_Filter::*,
                 std::string cl_Filter::*, ColorRef cl_Filter::*, FontPart>;

// A whole-number field (a number, a boolean as 0/1, a colour) read and
// written as one number: what the dialogs' controls, the new-filter
// defaults and the command line's values go through. Texts and font parts
// read as 0 and are left alone.
std::int64_t GetFieldNumber(const cl_Filter& filter, const FieldRef& ref);
void SetFieldNumber(cl_Filter& filter, const FieldRef& ref, std::int64_t value);

// One field a kind's dialog sets. Numbers are kept within [min, max] (the
// dialog's track bar or spin edit); when `allowed` is not empty the value
// must be one of its entries instead. `dialog_default` is the value a new
// filter gets when its dialog opens (numbers, booleans as 0/1, colours);
// texts start empty.
struct FilterFieldInfo {
  std::string_view name;  // e.g. "threshold", "font_size"
  FieldRef ref;
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::int64_t dialog_default = 0;
  std::span<const std::int64_t> allowed = {};
};

struct FilterKindInfo {
  FilterKind kind;
  std::string_view class_name;      // "cl_Sharpen"
  std::string_view name;            // "sharpen": the kind's name on the command line
  std::string_view plugin_dll;      // "MSharpen.dll", or empty when none is needed
  std::string_view dialog_caption;  // "Sharpen"
  std::span<const FilterFieldInfo> fields;
  // The text of the Modifications List entry, composed as the dialog's OK does.
  std::string (*describe)(const cl_Filter&);
  // Appends the member's script lines (none for an edit: trim and crop are
  // written with the source). Texts must have passed ScriptTextProblem.
  void (*script_lines)(const cl_Filter&, std::vector<std::string>&);
};

// All seventeen kinds, indexed by kind code.
std::span<const FilterKindInfo> FilterKinds();
const FilterKindInfo& KindInfo(FilterKind kind);
// The kind of a command-line name ("sharpen"), or null.
const FilterKindInfo* FindKindByName(std::string_view name);
// A field of a kind by its name, or null.
const FilterFieldInfo* FindField(const FilterKindInfo& kind, std::string_view name);

// A freshly constructed member: every number 0, every boolean false, every
// text empty, except a logo, which gets the logo defaults below.
std::unique_ptr<cl_Filter> MakeFilter(FilterKind kind);

// A member as an add command and its dialog's OK make it without changes:
// the construction values, then the dialog's new-filter defaults, then the
// description. A new edit gets frame_step 1 and nothing else here; its trim
// range and step depend on the file it is made for.
std::unique_ptr<cl_Filter> MakeFilterWithDialogDefaults(FilterKind kind);

std::string ComposeDescription(const cl_Filter& filter);

// --- Logo defaults --------------------------------------------------------
inline constexpr std::int32_t kLogoDefaultTop = 10;
inline constexpr std::int32_t kLogoDefaultLeft = 10;
inline constexpr std::int32_t kLogoDefaultOpacity = 100;
inline constexpr ColorRef kLogoDefaultTransparentColor = MakeColorRef(0xFF, 0xFF, 0xFF);
// The font a logo is constructed with (replaced by the window's font on OK).
LogoFont LogoConstructionFont();
// The font the logo window starts with and every new logo confirmed without
// choosing a font gets: Arial, 16 pixels, bold, in the desktop's hot-light
// (link) colour. `kHotLightColor` is that colour's usual value; a GUI
// resolves it from its palette instead.
inline constexpr ColorRef kHotLightColor = MakeColorRef(0x00, 0x66, 0xCC);
LogoFont LogoWindowStartFont(ColorRef hot_light = kHotLightColor);

// --- Edit window ----------------------------------------------------------
// Frames per track-bar step for a new edit of a file of `frame_count` frames.
std::int32_t FrameStepForFrameCount(std::int64_t frame_count);
// The track bar's maximum: frame_count / frame_step, rounded half to even.
std::int64_t EditTrackBarMax(std::int64_t frame_count, std::int32_t frame_step);
inline constexpr std::int32_t kCropMax = 10000;
inline constexpr std::int32_t kCropStep = 4;
inline constexpr std::int32_t kPaddingStep = 4;

}  // namespace qs
