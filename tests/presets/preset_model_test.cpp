/*
 * Tests for the preset model: a default preset is AVI with empty texts and zero numbers, and
 * equals the placeholder preset. ProfileKind recognises only the exact lowercase "internal" and
 * "external". FindPresetByName matches names exactly and returns the earliest appended match.
 * Removing a preset from a PresetList leaves it alive while a PresetPtr elsewhere still holds it.
 */
#include "presets/preset_model.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(PresetModel, NewPresetIsEmptyAndAvi) {
  cl_Conv_Preset preset;
  EXPECT_EQ(preset.format, OutputFormatCode::kAvi);
  EXPECT_EQ(preset.name, "");
  EXPECT_EQ(preset.dvd.special, "");
  EXPECT_FALSE(preset.wmv.original_size);
  EXPECT_EQ(preset.audio.audio_bps, 0);
  // The placeholder factory must yield exactly a default-constructed preset.
  EXPECT_EQ(*MakePlaceholderPreset(), preset);
}

TEST(WmvProfile, OnlyInternalAndExternalAreProfiles) {
  cl_WMV wmv;
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kCustom);
  wmv.profile_type = "internal";
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kInternal);
  wmv.profile_type = "external";
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kExternal);
  // Only the case differs, so this falls back to custom.
  wmv.profile_type = "Internal";
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kCustom);
}

TEST(PresetList, FindPresetByNameIsExactAndFirstWins) {
  PresetList list;
  cl_Conv_Preset preset;
  preset.name = "Same";
  preset.format = OutputFormatCode::kMpeg;
  PresetPtr first = list.Append(preset);
  preset.format = OutputFormatCode::kMpeg4;
  // This has the same name as first, so lookups return first until it is removed.
  PresetPtr second = list.Append(preset);
  preset.name = "same";
  PresetPtr lower = list.Append(preset);

  EXPECT_EQ(FindPresetByName(list, "Same"), first);
  EXPECT_EQ(FindPresetByName(list, "same"), lower);
  EXPECT_EQ(FindPresetByName(list, "SAME"), nullptr);
  EXPECT_EQ(FindPresetByName(list, " Same"), nullptr);
  EXPECT_EQ(FindPresetByName(list, ""), nullptr);
  EXPECT_EQ(FindPresetByName(PresetList{}, "Same"), nullptr);

  // After the first is removed the second one becomes reachable.
  ASSERT_TRUE(list.Remove(first.get()));
  EXPECT_EQ(FindPresetByName(list, "Same"), second);
  // A second removal of the same pointer reports false.
  EXPECT_FALSE(list.Remove(first.get()));
}

TEST(PresetList, HolderKeepsADeletedPresetAlive) {
  PresetList list;
  cl_Conv_Preset preset;
  preset.name = "Queued";
  std::weak_ptr<cl_Conv_Preset> watch;
  {
    PresetPtr held = list.Append(preset);  // what a waiting job holds
    watch = held;
    ASSERT_TRUE(list.Remove(held.get()));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(held->name, "Queued");
  }
  // Freed only once the last holder leaves scope.
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qs
