// Conversion presets: the records a preset carries and the ordered preset
// list. The output formats are in output_formats.h.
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

#include "presets/output_formats.h"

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
  // The records of the formats added after the first twelve also use these.
  std::string rate_control;    // kConstantQuality, or anything else: the average bit rate
  std::int32_t quality = 0;    // constant quality: the encoder's rate factor (CRF)
  std::string speed;           // the encoder's speed preset ("medium", ...); empty: its default
  std::int32_t bit_depth = 0;  // bits per sample of the picture, 8 or 10; 0: not given

  bool operator==(const cl_FFMpeg_Profile&) const = default;
};

// The `rate_control` text of the constant-quality mode.
inline constexpr std::string_view kConstantQuality = "Constant quality";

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
  OutputFormatCode format = OutputFormatCode::kAvi;  // which record a conversion reads
  // The records of the formats added after the first twelve, by code from
  // kFirstAddedFormat on. Only presets of those formats store them.
  std::array<cl_FFMpeg_Profile, kAddedFormatCount> added_records;

  bool operator==(const cl_Conv_Preset&) const = default;
};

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
