#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mediainfo/codec_tables.h"

namespace qs {
namespace {

// The tables' rows are data; these tests keep their invariants and the rows
// that are easy to get wrong, not a second copy of them.

TEST(CodecTables, SizesEndsAndOrder) {
  const auto video = VideoCodecTable();
  ASSERT_EQ(video.size(), 385u);
  EXPECT_EQ(video.front().key, "3iv1");
  EXPECT_EQ(video.back().key, "zygo");
  const auto wave = WaveFormatTable();
  ASSERT_EQ(wave.size(), 182u);
  EXPECT_EQ(wave.front().tag, 0x0000);
  EXPECT_EQ(wave.back().tag, 0xFFFF);
  // Wave tags are unique and ascending; each is found with its own name.
  for (std::size_t i = 0; i < wave.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(wave[i - 1].tag, wave[i].tag) << "row " << i;
    }
    EXPECT_EQ(WaveFormatName(wave[i].tag), wave[i].name) << wave[i].tag;
  }
}

TEST(CodecTables, EveryVideoKeyCanBeFoundAndTheFirstRowWins) {
  std::set<std::string_view> seen;
  for (const VideoCodecRow& row : VideoCodecTable()) {
    // Lookups lower-case the text: a key with a capital could never match.
    EXPECT_TRUE(!row.key.empty() && row.key.size() <= 4) << row.key;
    for (char ch : row.key) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << row.key;
    if (seen.insert(row.key).second) {
      EXPECT_EQ(CodecDescription(row.key), row.description) << row.key;
    }
  }
}

// Today's codecs are found after the fixed tables, which they never shadow.
TEST(CodecTables, TodaysCodecsComeAfterTheFixedRows) {
  std::set<std::string_view> fixed_keys;
  for (const VideoCodecRow& row : VideoCodecTable()) fixed_keys.insert(row.key);
  for (const VideoCodecRow& row : TodayVideoCodecTable()) {
    EXPECT_EQ(fixed_keys.count(row.key), 0u) << row.key;
    EXPECT_EQ(CodecDescription(row.key), row.description) << row.key;
  }
  for (const WaveFormatRow& row : TodayWaveFormatTable()) {
    for (const WaveFormatRow& fixed : WaveFormatTable()) EXPECT_NE(fixed.tag, row.tag);
    EXPECT_EQ(WaveFormatName(row.tag), row.name);
  }
  EXPECT_EQ(CodecDescription("HVC1"), "HEVC / H.265 (parameter sets in the sample entry)");
  EXPECT_EQ(CodecDescription("AV01"), "AV1 (Alliance for Open Media)");
  EXPECT_EQ(CodecDescription("VP90"), "Google VP9");
  EXPECT_EQ(WaveFormatName(0x704F), "Opus");
  EXPECT_EQ(WaveFormatName(0x0104), "Unknown");
}

TEST(CodecTables, EveryRowHasARealText) {
  // No empty or placeholder texts, and nothing that reads like a fallback.
  std::set<std::string> seen;
  for (const VideoCodecRow& row : VideoCodecTable()) {
    EXPECT_FALSE(row.description.empty()) << row.key;
    EXPECT_EQ(row.description.find("Unknown"), std::string::npos) << row.key;
    EXPECT_EQ(row.description.find("TODO"), std::string::npos) << row.key;
    seen.insert(std::string(row.description));
  }
  EXPECT_GT(seen.size(), 250u);  // real names, not one text repeated
  for (const WaveFormatRow& row : WaveFormatTable()) {
    if (row.tag == 0x0000) continue;  // "Microsoft Unknown Wave Format" is the fixed text
    EXPECT_FALSE(row.name.empty()) << row.tag;
    EXPECT_EQ(row.name.find("Unknown"), std::string::npos) << row.tag;
  }
}

TEST(CodecTables, TrickyRows) {
  // Trailing blanks belong to the texts; keys may hold a blank.
  EXPECT_EQ(CodecDescription("dsvd"), "Microsoft DirectShow DV ");
  EXPECT_EQ(CodecDescription("rle "), "Run Length Encoded");
  EXPECT_EQ(CodecDescription("rvx "), "Intel RDX");
  EXPECT_EQ(WaveFormatName(0x0032), "MSNAudio ");
  // Repeated keys: "ilvr" and "sv10" with one text each, "y411" first 2:1:1.
  std::vector<std::string> y411;
  int ilvr = 0, sv10 = 0;
  for (const VideoCodecRow& row : VideoCodecTable()) {
    if (row.key == "y411") y411.emplace_back(row.description);
    if (row.key == "ilvr") {
      ++ilvr;
      EXPECT_EQ(row.description, "ITU H.263+ Codec");
    }
    if (row.key == "sv10") {
      ++sv10;
      EXPECT_EQ(row.description, "Sorenson Media Video R1");
    }
  }
  EXPECT_EQ(ilvr, 2);
  EXPECT_EQ(sv10, 2);
  EXPECT_EQ(y411, (std::vector<std::string>{"YUV 2:1:1", "YUV 4:1:1", "YUV 4:1:1"}));
  EXPECT_EQ(CodecDescription("y411"), "YUV 2:1:1");
  // Rows that are near-copies of their neighbours.
  EXPECT_EQ(CodecDescription("h269"), "Intel ITU H.263 for POTS-based videoconferencing");
  EXPECT_EQ(CodecDescription("iv39"), "Intel Indeo 3.9");
  EXPECT_EQ(CodecDescription("iv40"), "Intel Indeo 4.0 Interactive");
  EXPECT_EQ(CodecDescription("nvs0"), "nVidia Texture Compression Format");
  EXPECT_EQ(CodecDescription("nvs1"), "Nvidia Texture Compression Format");
  EXPECT_EQ(CodecDescription("dxt5"),
            "DirectX Compressed Texture (3bit alpha channel with interpolation)");
  EXPECT_EQ(CodecDescription("div1"), "FFmpeg-4 V1 (hacked MS MPEG-4 V1)");
  EXPECT_EQ(CodecDescription("3ivd"), "FFmpeg DivX ;-) (MS MPEG-4 v3)");
  EXPECT_EQ(WaveFormatName(0x0043), "IBM AVC ADPCM");
  EXPECT_EQ(WaveFormatName(0x0103), "IBM AVC ADPCM");
  EXPECT_EQ(WaveFormatName(0x0230), "-link Worldwide ILINK VC");
  EXPECT_EQ(WaveFormatName(0x1102), "Lernout & Hauspie SBC codec");
  EXPECT_EQ(WaveFormatName(0x674F), "Ogg Vorbis (mode 1)");
  EXPECT_EQ(WaveFormatName(0x6771), "Ogg Vorbis (mode 3+)");
}

TEST(CodecTables, CompressionTextAndLookups) {
  struct Case {
    std::uint32_t code;
    const char* text;
    const char* description;
  };
  const Case cases[] = {
      {0, "RGB", "Full Frames (Uncompressed)"},
      {1, "RLE8", "Run Length Encoded 8bpp"},
      {2, "RLE4", "Run Length Encoded 4bpp"},
      {3, "BITFIELDS", "Unknown Codec"},
      {0x58564944, "DIVX", "DivX"},
      {0x78766964, "divx", "DivX"},
      {0x44495658, "XVID", "XVID MPEG-4"},
      {0x32595559, "YUY2", "RAW YUV 4:2:2"},
      {0x00003859, "Y8", "Simple grayscale video"},
      {0x20203859, "Y8  ", "Unknown Codec"},  // only a zero third byte makes "y8"
      {0x20454C52, "RLE ", "Run Length Encoded"},
      {0x31313459, "Y411", "YUV 2:1:1"},
      {0x34363248, "H264", "Intel ITU H.264"},
      {0x39363268, "h269", "Intel ITU H.263 for POTS-based videoconferencing"},
      {0x37337669, "iv37", "Intel Indeo 3.7"},
      {0x34347669, "iv44", "Intel Indeo 4.4 Interactive"},
      {0x36726376, "vcr6", "ATI VCR 6.0"},
      {0x44565344, "DSVD", "Microsoft DirectShow DV "},
      {0x44495600, "", "Unknown Codec"},  // first byte zero: empty text
      {0x00585644, "DVX", "Unknown Codec"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompressionText(c.code), c.text) << std::hex << c.code;
    EXPECT_EQ(CodecDescription(CompressionText(c.code)), c.description) << std::hex << c.code;
  }
  // No trimming and no prefix matches.
  EXPECT_EQ(CodecDescription("xvid "), "Unknown Codec");
  EXPECT_EQ(CodecDescription("xvi"), "Unknown Codec");
  EXPECT_EQ(CodecDescription(std::string("rle\0", 4)), "Unknown Codec");
}

TEST(CodecTables, WaveFormatFallback) {
  EXPECT_EQ(WaveFormatName(0x0055), "MPEG-1 Layer 3 (MP3)");
  EXPECT_EQ(WaveFormatName(0x0104), "Unknown");
  EXPECT_EQ(WaveFormatName(0xFFFE), "Extensible wave format");
  EXPECT_EQ(WaveFormatName(0x0032), "MSNAudio ");
}

}  // namespace
}  // namespace qs
