#include "presets/preset_model.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(PresetModel, NewPresetIsEmptyAndAvi) {
  cl_Conv_Preset preset;
  EXPECT_EQ(preset.format, 0);
  EXPECT_EQ(preset.name, "");
  EXPECT_EQ(preset.dvd.special, "");
  EXPECT_FALSE(preset.wmv.original_size);
  EXPECT_EQ(preset.audio.audio_bps, 0);
  EXPECT_EQ(*MakePlaceholderPreset(), preset);
}

TEST(OutputFormats, TableIsIndexedByCodeAndTextsRoundTrip) {
  const auto& formats = OutputFormats();
  for (std::size_t code = 0; code < formats.size(); ++code) {
    EXPECT_EQ(formats[code].code, code);
    EXPECT_EQ(FormatCodeFromText(formats[code].format_text), code);
    EXPECT_EQ(FormatTextFromCode(static_cast<int>(code)), formats[code].format_text);
  }
  EXPECT_EQ(FindOutputFormat(12), nullptr);
  EXPECT_EQ(FindOutputFormat(-1), nullptr);
  EXPECT_EQ(FormatTextFromCode(200), "");
  EXPECT_EQ(formats[6].editor_item, "Quicktime");
  EXPECT_EQ(formats[0].converted_by, ConvertedBy::kReencoder);
  EXPECT_EQ(formats[1].converted_by, ConvertedBy::kReencoder);
  EXPECT_EQ(formats[2].converted_by, ConvertedBy::kEncoderProgram);
}

TEST(OutputFormats, UnknownFormatTextsMeanWmv) {
  for (const char* text : {"WMV", "wmv", "XYZ", "", " AVI", "avi", "Mpeg4", "AUDIO"})
    EXPECT_EQ(FormatCodeFromText(text), 1) << '"' << text << '"';
}

TEST(OutputFormats, TargetExtension) {
  struct Case {
    std::uint8_t format;
    void (*set)(cl_Conv_Preset&);
    const char* extension;
  };
  const Case cases[] = {
      {0, nullptr, "avi"},
      {1, nullptr, "wmv"},
      {2, nullptr, "mpg"},
      {3, [](cl_Conv_Preset& p) { p.dvd.video_codec = "DVD"; }, "vob"},
      {3, [](cl_Conv_Preset& p) { p.dvd.video_codec = "VCD"; }, "dat"},
      {3, [](cl_Conv_Preset& p) { p.dvd.video_codec = "dvd"; }, "dat"},
      {4, nullptr, "mp4"},
      {5, nullptr, "rm"},
      {6, nullptr, "mov"},
      {7, [](cl_Conv_Preset& p) { p.three_gp.video_codec = "3GP"; }, "3gp"},
      {7, [](cl_Conv_Preset& p) { p.three_gp.video_codec = "3GP2"; }, "3g2"},
      {8, nullptr, "mp4"},
      {9, nullptr, "mp4"},
      {10, [](cl_Conv_Preset& p) { p.fl.video_codec = "Flash VIDEO (FLV)"; }, "flv"},
      {10, [](cl_Conv_Preset& p) { p.fl.video_codec = "Standard FLASH File (SWF)"; }, "swf"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MP3"; }, "mp3"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MP2"; }, "mp2"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "OGG Vorbis"; }, "ogg"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MPEG 4 AAC"; }, "m4a"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "AC3"; }, "ac3"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "FLAC"; }, "flac"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MMF"; }, "mmf"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "WAV (PCM 24 bit)"; }, "wav"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "mp3"; }, "wav"},
      // The extension follows the preset's own record, not another format's.
      {11, [](cl_Conv_Preset& p) { p.mp4.audio_codec = "MP3"; }, "wav"},
      {12, nullptr, ""},
  };
  for (const Case& c : cases) {
    cl_Conv_Preset preset;
    preset.format = c.format;
    if (c.set) c.set(preset);
    EXPECT_EQ(TargetExtension(preset), c.extension) << "format " << int(c.format);
  }
}

TEST(OutputFormats, FormatChoosesTheRecordWithoutTouchingAny) {
  cl_Conv_Preset preset;
  preset.mp4.video_codec = "MPEG 4 H264";
  preset.audio.audio_codec = "MP3";
  const cl_Conv_Preset before = preset;
  preset.format = 4;
  ASSERT_NE(RecordForFormat(preset), nullptr);
  EXPECT_EQ(RecordForFormat(preset)->video_codec, "MPEG 4 H264");
  preset.format = 11;
  EXPECT_EQ(RecordForFormat(preset)->audio_codec, "MP3");
  EXPECT_EQ(RecordForFormat(preset), &preset.audio);
  preset.format = 7;
  EXPECT_EQ(RecordForFormat(preset), &preset.three_gp);
  preset.format = 1;
  EXPECT_EQ(RecordForFormat(preset), nullptr);  // WMV reads the cl_WMV record
  preset.format = before.format;
  EXPECT_EQ(preset, before);
}

TEST(WmvProfile, OnlyInternalAndExternalAreProfiles) {
  cl_WMV wmv;
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kCustom);
  wmv.profile_type = "internal";
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kInternal);
  wmv.profile_type = "external";
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kExternal);
  wmv.profile_type = "Internal";
  EXPECT_EQ(ProfileKind(wmv), WmvProfileKind::kCustom);
}

TEST(PresetList, FindPresetByNameIsExactAndFirstWins) {
  PresetList list;
  cl_Conv_Preset preset;
  preset.name = "Same";
  preset.format = 2;
  PresetPtr first = list.Append(preset);
  preset.format = 4;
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
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qs
