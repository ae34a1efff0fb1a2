/*
 * Keeps presets as shared pointers in an ordered list: they are appended by copy or by pointer,
 * removed by address and found by the first exact name match.
 */
#include "presets/preset_model.h"

#include <algorithm>

namespace qs {

WmvProfileKind ProfileKind(const cl_WMV& wmv) {
  if (wmv.profile_type == "internal") return WmvProfileKind::kInternal;
  if (wmv.profile_type == "external") return WmvProfileKind::kExternal;
  return WmvProfileKind::kCustom;
}

PresetPtr PresetList::Append(const cl_Conv_Preset& preset) {
  presets_.push_back(std::make_shared<cl_Conv_Preset>(preset));
  return presets_.back();
}

void PresetList::Append(PresetPtr preset) {
  // Dropping null keeps every element dereferenceable, which FindPresetByName relies on when it
  // reads preset->name unchecked.
  if (preset) presets_.push_back(std::move(preset));
}

bool PresetList::Remove(const cl_Conv_Preset* preset) {
  // Matches by address, not by value, so an equal copy is not removed; if one pointer was appended
  // twice, only its first entry goes.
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
