// Conversion presets: the records a preset carries, the table of output
// formats, and the ordered preset list.
//
// Every record of a preset is kept, stored and loaded whatever the preset's
// format is; the format code only decides which record a conversion reads.
// All types are plain values: default construction leaves every text empty,
// every number 0 and every boolean false.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

struct cl_GenericPreset {
  std::string name;     // shown in the preset combos; the key presets are found by
  std::string comment;  // free comment

  bool operator==(const cl_GenericPreset&) const = default;
};

// Settings of one output format. Codec texts are the editor's item texts and
// are compared exactly by every consumer; unknown texts are kept as they are.
struct cl_FFMpeg_Profile {
  std::string video_codec;
  std::string audio_codec;
  std::string framerate;  // "Original" or "<rate> fps"; consumers use FirstWord
  std::string aspect;     // "Original", "4:3" or "16:9"
  std::string special;    // TV system of the dvd record: "PAL" or "NTSC"
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool original_size = false;         // true keeps the source size; width/height unused
  std::int32_t video_bitrate = 0;     // kbit/s, 0 = not given
  std::int32_t audio_bitrate = 0;     // kbit/s, 0 = not given
  std::int32_t audio_samplerate = 0;  // Hz, 0 = not given
  std::int32_t audio_channels = 0;    // 1 or 2, 0 = not given
  std::int32_t audio_bps = 0;         // bits per sample (avi record only)

  bool operator==(const cl_FFMpeg_Profile&) const = default;
};

// Windows Media settings.
struct cl_WMV {
  std::string profile_name;         // internal profile: wmv_profiles/<profile_name>.prx
  std::string profile_file;         // full path of a profile file the user chose
  std::string profile_type;         // "internal", "external"; anything else is custom
  std::int32_t width = 0;           // custom only
  std::int32_t height = 0;          // custom only
  bool original_size = false;       // custom only
  std::int32_t video_quality = 0;   // 0..100, custom only
  std::int32_t video_bitrate = 0;   // kbit/s, custom only
  std::int32_t audio_bitrate = 0;   // kbit/s, custom only
  std::int32_t audio_channels = 0;  // 1 or 2, custom only

  bool operator==(const cl_WMV&) const = default;
};

enum class WmvProfileKind { kInternal, kExternal, kCustom };
// "internal" and "external" exactly; every other text (empty included) is custom.
WmvProfileKind ProfileKind(const cl_WMV& wmv);

struct cl_Conv_Preset : cl_GenericPreset {
  cl_FFMpeg_Profile avi;
  cl_WMV wmv;
  cl_FFMpeg_Profile dvd;
  cl_FFMpeg_Profile mpg;
  cl_FFMpeg_Profile fl;
  cl_FFMpeg_Profile mp4;
  cl_FFMpeg_Profile qt;
  cl_FFMpeg_Profile rm;
  cl_FFMpeg_Profile dv;  // stored and loaded only; no format code selects it
  cl_FFMpeg_Profile three_gp;
  cl_FFMpeg_Profile psp;
  cl_FFMpeg_Profile ipod;
  cl_FFMpeg_Profile audio;
  std::uint8_t format = 0;  // output format code 0..11, see OutputFormats()

  bool operator==(const cl_Conv_Preset&) const = default;
};

// ---------------------------------------------------------------------------
// Output formats

// The output format codes a preset stores.
enum class OutputFormatCode : std::uint8_t {
  kAvi = 0,
  kWmv = 1,
  kMpeg = 2,
  kDvd = 3,
  kMpeg4 = 4,
  kRealMedia = 5,
  kQuickTime = 6,
  k3gp = 7,
  kPsp = 8,
  kIpod = 9,
  kFlash = 10,
  kAudio = 11,
};

enum class ConvertedBy {
  kReencoder,       // the re-encoding component (AVI, Windows Media)
  kEncoderProgram,  // data/ffmpeg with a command line built from the preset
};

// Picks the final extension (without the dot) for formats whose extension
// depends on a codec text of the preset.
using ExtensionReplacer = std::string_view (*)(const cl_Conv_Preset& preset);

struct OutputFormat {
  std::uint8_t code;
  std::string_view format_text;  // the "format" text of the settings file
  std::string_view editor_item;  // the item text of the editor's format list
  // The record a conversion with this format reads. Null for WMV (code 1),
  // whose settings are the cl_WMV record `wmv`.
  cl_FFMpeg_Profile cl_Conv_Preset::*record;
  std::string_view record_name;         // "avi", "wmv", "mpg", ... as the preset calls it
  std::string_view extension;           // extension given to AppendNewSuffix, no dot
  ExtensionReplacer replace_extension;  // null when the extension stays
  ConvertedBy converted_by;
};

inline constexpr std::size_t kOutputFormatCount = 12;

// The table of the twelve output formats, indexed by code.
const std::array<OutputFormat, kOutputFormatCount>& OutputFormats();

// The format with `code`, or null when the code is not 0..11.
const OutputFormat* FindOutputFormat(int code);

// "format" text -> code, compared case-sensitively. Any text that is not one
// of the eleven other format texts gives 1 (WMV), "WMV" and "wmv" included.
std::uint8_t FormatCodeFromText(std::string_view text);

// Code -> "format" text; empty for a code outside 0..11.
std::string_view FormatTextFromCode(int code);

// The extension (no dot) of the output file of a conversion with `preset`:
// the format's extension, replaced where the format's codec decides it
// (".vob"/".dat", ".3gp"/".3g2", ".flv"/".swf", the audio extensions).
// Empty for a code outside 0..11.
std::string_view TargetExtension(const cl_Conv_Preset& preset);

// The record a conversion with the preset's format reads (a copy), or null
// for WMV and for codes outside 0..11.
const cl_FFMpeg_Profile* RecordForFormat(const cl_Conv_Preset& preset);

// ---------------------------------------------------------------------------
// The preset list

// Presets are shared so that a waiting job that holds one stays valid when
// the preset is deleted from the list.
using PresetPtr = std::shared_ptr<cl_Conv_Preset>;

// The ordered list of all presets: load order, later additions at the end.
// Names need not be unique.
class PresetList {
 public:
  using const_iterator = std::vector<PresetPtr>::const_iterator;

  // Appends a copy of `preset` and returns the list's preset.
  PresetPtr Append(const cl_Conv_Preset& preset = {});
  // Appends `preset` itself (ignored when null).
  void Append(PresetPtr preset);
  // Removes `preset` from the list; holders of a PresetPtr keep it alive.
  // False when it is not in the list.
  bool Remove(const cl_Conv_Preset* preset);
  void Clear() { presets_.clear(); }

  std::size_t size() const { return presets_.size(); }
  bool empty() const { return presets_.empty(); }
  const PresetPtr& operator[](std::size_t index) const { return presets_[index]; }
  const_iterator begin() const { return presets_.begin(); }
  const_iterator end() const { return presets_.end(); }

 private:
  std::vector<PresetPtr> presets_;
};

// The first preset whose name equals `name` exactly (case-sensitive, no
// trimming), or null.
PresetPtr FindPresetByName(const PresetList& list, std::string_view name);

// The preset that is current before any is chosen: new, empty, not in the
// list, with an empty name.
PresetPtr MakePlaceholderPreset();

}  // namespace qs
