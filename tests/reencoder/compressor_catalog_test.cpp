/*
 * Tests how compressor names are made unique and how a CompressorCatalog, either given explicit
 * lists or built from the installed FFmpeg encoders, finds entries. Video and audio entries are
 * kept in separate lists selected by CompressorKind. The catalog also exposes each encoder's
 * private options and stores per-session setting values that are checked against those options.
 */
#include "reencoder/compressor_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qs::reencoder {
namespace {

// Names are trimmed, and repeats are counted case-sensitively. " Codec A " becomes the first
// "Codec A", later copies get " (2)" and " (3)", and "codec b" is not a repeat of "Codec B".
TEST(CompressorNames, RepeatedNamesGetANumberSuffix) {
  std::vector<std::string> raw = {" Codec A ", "Codec B", "Codec A", "Codec A", "codec b"};
  std::vector<std::string> expected = {"Codec A", "Codec B", "Codec A (2)", "Codec A (3)",
                                       "codec b"};
  EXPECT_EQ(AssignFriendlyNames(raw), expected);
}

// IndexOfName ignores case but not spacing, and returns the first match. "codec a" gives 0, not 2,
// and "Codec A " gives -1. Looking up an audio name in the video list also gives -1.
TEST(CompressorCatalog, NamesMapToPositionsIgnoringCaseFirstMatchWins) {
  CompressorCatalog catalog({{"Codec A", "a"}, {"Codec A (2)", "a2"}, {"CODEC a", "a3"}},
                            {{"Sound", "s"}});
  EXPECT_EQ(catalog.IndexOfName(CompressorKind::kVideo, "codec a"), 0);
  EXPECT_EQ(catalog.IndexOfName(CompressorKind::kVideo, "Codec A (2)"), 1);
  EXPECT_EQ(catalog.IndexOfName(CompressorKind::kVideo, "Codec A "), -1);
  EXPECT_EQ(catalog.IndexOfName(CompressorKind::kVideo, "Sound"), -1);
  EXPECT_EQ(catalog.IndexOfName(CompressorKind::kAudio, "SOUND"), 0);
  // NamesText puts a newline after every name, including the last.
  EXPECT_EQ(catalog.NamesText(CompressorKind::kVideo), "Codec A\nCodec A (2)\nCODEC a\n");
  // The settings functions want the name exactly as listed.
  ASSERT_NE(catalog.FindExact(CompressorKind::kVideo, "CODEC a"), nullptr);
  EXPECT_EQ(catalog.FindExact(CompressorKind::kVideo, "CODEC a")->encoder, "a3");
  // FindExact compares case-sensitively, and EntryAt returns null for positions past either end.
  EXPECT_EQ(catalog.FindExact(CompressorKind::kVideo, "codec A"), nullptr);
  EXPECT_EQ(catalog.EntryAt(CompressorKind::kVideo, 3), nullptr);
  EXPECT_EQ(catalog.EntryAt(CompressorKind::kVideo, -1), nullptr);
}

// Finds an entry by its encoder identifier rather than its display name, searching the given
// kind's entries in order.
const CompressorEntry* ByEncoder(const CompressorCatalog& c, CompressorKind kind,
                                 const std::string& encoder) {
  for (const auto& e : c.Entries(kind)) {
    if (e.encoder == encoder) return &e;
  }
  return nullptr;
}

// The encoders expected here must be present in the FFmpeg build the test runs against.
TEST(CompressorCatalog, FfmpegListsUsableAviEncodersInAStableOrder) {
  auto catalog = CompressorCatalog::FromFfmpeg();
  for (const char* encoder : {"mpeg4", "msmpeg4", "mjpeg", "wmv2", "rawvideo"}) {
    EXPECT_NE(ByEncoder(*catalog, CompressorKind::kVideo, encoder), nullptr) << encoder;
  }
  for (const char* encoder : {"pcm_s16le", "mp2", "ac3", "ac3_fixed", "adpcm_ms"}) {
    EXPECT_NE(ByEncoder(*catalog, CompressorKind::kAudio, encoder), nullptr) << encoder;
  }
  // Hardware, experimental and non-AVI encoders are not offered.
  for (const char* encoder :
       {"h264_vaapi", "h264_nvenc", "h264_v4l2m2m", "h264_qsv", "h264_omx", "prores"}) {
    EXPECT_EQ(ByEncoder(*catalog, CompressorKind::kVideo, encoder), nullptr) << encoder;
  }
  for (const char* encoder : {"vorbis", "dca", "aac_at", "opus"}) {
    EXPECT_EQ(ByEncoder(*catalog, CompressorKind::kAudio, encoder), nullptr) << encoder;
  }
  // Two AC-3 encoders share a descriptive name: the second carries " (2)".
  EXPECT_EQ(ByEncoder(*catalog, CompressorKind::kAudio, "ac3")->name, "ATSC A/52A (AC-3)");
  EXPECT_EQ(ByEncoder(*catalog, CompressorKind::kAudio, "ac3_fixed")->name,
            "ATSC A/52A (AC-3) (2)");

  // Within each kind, display names must be unique. A fresh EnumerateAviCompressors call must
  // return the same names in the same order as the catalog.
  for (auto kind : {CompressorKind::kVideo, CompressorKind::kAudio}) {
    std::set<std::string> names;
    for (const auto& e : catalog->Entries(kind)) names.insert(e.name);
    EXPECT_EQ(names.size(), catalog->Entries(kind).size()) << "names must be unique";
    // The same list every time.
    auto again = EnumerateAviCompressors(kind);
    ASSERT_EQ(again.size(), catalog->Entries(kind).size());
    for (std::size_t i = 0; i < again.size(); ++i)
      EXPECT_EQ(again[i].name, catalog->Entries(kind)[i].name);
  }
}

// A compressor has a dialog only when its encoder has private options. msvideo1 has none, and an
// unknown name or the wrong kind also answers false.
TEST(CompressorCatalog, SettingsComeFromTheEncodersPrivateOptions) {
  auto catalog = CompressorCatalog::FromFfmpeg();
  const std::string x264 = ByEncoder(*catalog, CompressorKind::kVideo, "libx264")->name;
  const std::string video1 = ByEncoder(*catalog, CompressorKind::kVideo, "msvideo1")->name;
  EXPECT_TRUE(catalog->CompressorHasDialog(CompressorKind::kVideo, x264));
  EXPECT_FALSE(catalog->CompressorHasDialog(CompressorKind::kVideo, video1));  // nothing to set
  EXPECT_FALSE(catalog->CompressorHasDialog(CompressorKind::kVideo, "No such compressor"));
  EXPECT_FALSE(catalog->CompressorHasDialog(CompressorKind::kAudio, x264));  // wrong kind

  // Each setting carries its type, help text, range and default. For crf, the type is "float" and
  // the maximum exceeds the minimum.
  auto settings = catalog->CompressorSettings(CompressorKind::kVideo, x264);
  auto crf =
      std::find_if(settings.begin(), settings.end(), [](const auto& s) { return s.name == "crf"; });
  ASSERT_NE(crf, settings.end());
  EXPECT_EQ(crf->type, "float");
  EXPECT_FALSE(crf->help.empty());
  EXPECT_GT(crf->maximum, crf->minimum);
  EXPECT_FALSE(crf->default_value.empty());
  // For an option with named choices, default_value holds the number of the default choice, here
  // epzs, rather than its name.
  const std::string mpeg4 = ByEncoder(*catalog, CompressorKind::kVideo, "mpeg4")->name;
  auto mpeg4_settings = catalog->CompressorSettings(CompressorKind::kVideo, mpeg4);
  auto motion_est = std::find_if(mpeg4_settings.begin(), mpeg4_settings.end(),
                                 [](const auto& s) { return s.name == "motion_est"; });
  ASSERT_NE(motion_est, mpeg4_settings.end());
  std::set<std::string> choices;
  for (const auto& c : motion_est->choices) {
    choices.insert(c.name);
    if (c.name == "epzs") {
      EXPECT_EQ(c.number, motion_est->default_value);  // the default, by its number
    }
  }
  EXPECT_EQ(choices, (std::set<std::string>{"zero", "epzs", "xone"}));
}

// A second crf value replaces the first while keeping crf's earlier place, so the stored list is
// crf=20 then preset=ultrafast. Rejected values, unknown options and unknown compressors leave
// that list unchanged. The same values can be found by encoder identifier, and clearing empties
// them.
TEST(CompressorCatalog, SessionValuesAreCheckedAndReplaced) {
  auto catalog = CompressorCatalog::FromFfmpeg();
  const std::string x264 = ByEncoder(*catalog, CompressorKind::kVideo, "libx264")->name;
  std::string error;
  EXPECT_TRUE(catalog->SetCompressorSetting(CompressorKind::kVideo, x264, "crf", "30", error))
      << error;
  EXPECT_TRUE(
      catalog->SetCompressorSetting(CompressorKind::kVideo, x264, "preset", "ultrafast", error))
      << error;
  EXPECT_TRUE(catalog->SetCompressorSetting(CompressorKind::kVideo, x264, "crf", "20", error))
      << error;
  EXPECT_FALSE(catalog->SetCompressorSetting(CompressorKind::kVideo, x264, "crf", "lots", error));
  EXPECT_FALSE(
      catalog->SetCompressorSetting(CompressorKind::kVideo, x264, "no_such_option", "1", error));
  EXPECT_NE(error.find("no_such_option"), std::string::npos);
  EXPECT_FALSE(catalog->SetCompressorSetting(CompressorKind::kVideo, "Missing", "crf", "1", error));
  std::vector<SettingValue> expected = {{"crf", "20"}, {"preset", "ultrafast"}};
  EXPECT_EQ(catalog->CompressorSettingValues(CompressorKind::kVideo, x264), expected);
  EXPECT_EQ(catalog->SettingValuesOfEncoder("libx264"), expected);
  catalog->ClearCompressorSettings(CompressorKind::kVideo, x264);
  EXPECT_TRUE(catalog->SettingValuesOfEncoder("libx264").empty());
}

}  // namespace
}  // namespace qs::reencoder
