#include "presets/preset_model.h"

#include <algorithm>

namespace qs {
namespace {

std::string_view DvdExtension(const cl_Conv_Preset& preset) {
  return preset.dvd.video_codec == "DVD" ? "vob" : "dat";
}

std::string_view ThreeGpExtension(const cl_Conv_Preset& preset) {
  return preset.three_gp.video_codec == "3GP" ? "3gp" : "3g2";
}

std::string_view FlashExtension(const cl_Conv_Preset& preset) {
  return preset.fl.video_codec == "Flash VIDEO (FLV)" ? "flv" : "swf";
}

std::string_view AudioExtension(const cl_Conv_Preset& preset) {
  struct Entry {
    std::string_view codec;
    std::string_view extension;
  };
  static constexpr Entry kAudio[] = {
      {"MP3", "mp3"}, {"MP2", "mp2"},   {"OGG Vorbis", "ogg"}, {"MPEG 4 AAC", "m4a"},
      {"AC3", "ac3"}, {"FLAC", "flac"}, {"MMF", "mmf"},
  };
  for (const Entry& entry : kAudio)
    if (preset.audio.audio_codec == entry.codec) return entry.extension;
  return "wav";  // the four WAV items and any unknown codec
}

using enum ConvertedBy;

const std::array<OutputFormat, kOutputFormatCount> kFormats = {{
    {0, "AVI", "AVI", &cl_Conv_Preset::avi, "avi", "avi", nullptr, kReencoder},
    {1, "WMV", "WMV", nullptr, "wmv", "wmv", nullptr, kReencoder},
    {2, "MPEG", "MPEG 1, 2", &cl_Conv_Preset::mpg, "mpg", "mpg", nullptr, kEncoderProgram},
    {3, "DVD", "VCD,SVCD,DVD", &cl_Conv_Preset::dvd, "dvd", "mpg", DvdExtension, kEncoderProgram},
    {4, "MPEG4", "MPEG 4", &cl_Conv_Preset::mp4, "mp4", "mp4", nullptr, kEncoderProgram},
    {5, "RM", "Real Media", &cl_Conv_Preset::rm, "rm", "rm", nullptr, kEncoderProgram},
    {6, "QT", "Quicktime", &cl_Conv_Preset::qt, "qt", "mov", nullptr, kEncoderProgram},
    {7, "3GP", "3GP, 3GPP", &cl_Conv_Preset::three_gp, "three_gp", "3gp", ThreeGpExtension,
     kEncoderProgram},
    {8, "PSP", "PSP", &cl_Conv_Preset::psp, "psp", "mp4", nullptr, kEncoderProgram},
    {9, "iPod", "iPod", &cl_Conv_Preset::ipod, "ipod", "mp4", nullptr, kEncoderProgram},
    {10, "FLASH", "FLASH Video", &cl_Conv_Preset::fl, "fl", "flv", FlashExtension, kEncoderProgram},
    {11, "Audio", "Extract Audio", &cl_Conv_Preset::audio, "audio", "wav", AudioExtension,
     kEncoderProgram},
}};

}  // namespace

WmvProfileKind ProfileKind(const cl_WMV& wmv) {
  if (wmv.profile_type == "internal") return WmvProfileKind::kInternal;
  if (wmv.profile_type == "external") return WmvProfileKind::kExternal;
  return WmvProfileKind::kCustom;
}

const std::array<OutputFormat, kOutputFormatCount>& OutputFormats() {
  return kFormats;
}

const OutputFormat* FindOutputFormat(int code) {
  if (code < 0 || code >= static_cast<int>(kFormats.size())) return nullptr;
  return &kFormats[static_cast<std::size_t>(code)];
}

std::uint8_t FormatCodeFromText(std::string_view text) {
  for (const OutputFormat& format : kFormats)
    if (format.format_text == text) return format.code;
  return 1;  // WMV also stands for every text that names no format
}

std::string_view FormatTextFromCode(int code) {
  const OutputFormat* format = FindOutputFormat(code);
  return format ? format->format_text : std::string_view();
}

std::string_view TargetExtension(const cl_Conv_Preset& preset) {
  const OutputFormat* format = FindOutputFormat(preset.format);
  if (!format) return {};
  return format->replace_extension ? format->replace_extension(preset) : format->extension;
}

const cl_FFMpeg_Profile* RecordForFormat(const cl_Conv_Preset& preset) {
  const OutputFormat* format = FindOutputFormat(preset.format);
  if (!format || !format->record) return nullptr;
  return &(preset.*(format->record));
}

PresetPtr PresetList::Append(const cl_Conv_Preset& preset) {
  presets_.push_back(std::make_shared<cl_Conv_Preset>(preset));
  return presets_.back();
}

void PresetList::Append(PresetPtr preset) {
  if (preset) presets_.push_back(std::move(preset));
}

bool PresetList::Remove(const cl_Conv_Preset* preset) {
  auto it = std::find_if(presets_.begin(), presets_.end(),
                         [preset](const PresetPtr& p) { return p.get() == preset; });
  if (it == presets_.end()) return false;
  presets_.erase(it);
  return true;
}

PresetPtr FindPresetByName(const PresetList& list, std::string_view name) {
  for (const PresetPtr& preset : list)
    if (preset->name == name) return preset;
  return nullptr;
}

PresetPtr MakePlaceholderPreset() {
  return std::make_shared<cl_Conv_Preset>();
}

}  // namespace qs
