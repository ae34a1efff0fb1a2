#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mediainfo/codec_tables.h"

namespace qs {
namespace {

// Every key in its fixed order, duplicates included.
const char* const kKeyOrder[] = {
    "3iv1", "3iv2", "3iv0", "3ivd", "3ivx", "aasc", "aas4", "abyr", "adv1", "advj", "aem1", "afl1",
    "aflc", "ampg", "anim", "ap41", "asv1", "asv2", "asvx", "aur2", "aura", "avrn", "azpr", "bink",
    "bitm", "blz0", "bt20", "btcv", "btvc", "bw10", "cc12", "cdvc", "cfcc", "cgdi", "cham", "cjpg",
    "cljr", "clpl", "cmyk", "col0", "col1", "cpla", "cram", "cvid", "cwlt", "cyuv", "cyuy", "d261",
    "d263", "dcam", "dib",  "div1", "div2", "div3", "div4", "div5", "div6", "divx", "dmb1", "dmb2",
    "dp02", "dps0", "dpsc", "drwx", "dsvd", "duck", "dv25", "dv50", "dvc",  "dvcp", "dvcs", "dve2",
    "dvhd", "dvma", "dvsd", "dvsl", "dvx1", "dvx2", "dvx3", "dx50", "dxtn", "dxt1", "dxt2", "dxt3",
    "dxt4", "dxt5", "dxtc", "elk0", "ekq0", "em2v", "escp", "etv1", "etv2", "etvc", "flic", "fljp",
    "frwa", "frwd", "frwt", "frwu", "fvf1", "fvfw", "gepj", "glzw", "gpeg", "gpjm", "grey", "gwlt",
    "h260", "h261", "h262", "h263", "h264", "h265", "h266", "h267", "h268", "h269", "hfyu", "hmcr",
    "hmrr", "i263", "i420", "ian",  "iclb", "if09", "igor", "ijpg", "ilvc", "ilvr", "imc1", "imc2",
    "imc3", "imc4", "ilvr", "ipdv", "ir21", "iraw", "iuyv", "iv30", "iv31", "iv32", "iv33", "iv34",
    "iv35", "iv36", "iv37", "iv38", "iv39", "iv40", "iv41", "iv42", "iv43", "iv44", "iv45", "iv46",
    "iv47", "iv48", "iv49", "iv50", "jbyr", "jfif", "jpeg", "jpgl", "kmvc", "l261", "l263", "lcmw",
    "lead", "lgry", "ljpg", "lsvm", "lzo1", "m261", "m263", "m4s2", "mc12", "mc24", "mcam", "mdvd",
    "mj2c", "mjpa", "mjpb", "mjpg", "mmes", "mp2a", "mp2t", "mp2v", "mp42", "mp43", "mp4a", "mp4t",
    "mp4v", "mp4s", "mpeg", "mpg4", "mpgi", "mpng", "mrca", "mrle", "mss1", "mss2", "msvc", "mszh",
    "mtga", "mtx1", "mtx2", "mtx3", "mtx4", "mtx5", "mtx6", "mtx7", "mtx8", "mtx9", "mwv1", "navi",
    "ntn1", "nhvu", "nt00", "nuv1", "nv12", "nv21", "nvds", "nvhs", "nvvu", "nvs0", "nvs1", "nvs2",
    "nvs3", "nvs4", "nvs5", "nvt0", "nvt1", "nvt2", "nvt3", "nvt4", "nvt5", "pdvc", "pgvv", "phmo",
    "pim1", "pim2", "pimj", "pixl", "pvez", "pvmm", "pvw2", "qpeg", "qpeq", "raw",  "rgb",  "rgbt",
    "rle ", "rle4", "rle8", "rmp4", "rt21", "rv20", "rv30", "rvx ", "s422", "san3", "sdcc", "sfmc",
    "smsc", "smsd", "smsv", "sp53", "sp54", "sp55", "sp56", "sp57", "sp58", "spig", "splc", "sqz2",
    "sv10", "stva", "stvb", "stvc", "stvx", "stvy", "sv10", "svq1", "svq3", "swc1", "tim2", "tlms",
    "tlst", "tm20", "tm2a", "tm2x", "tmic", "tmot", "tr20", "tscc", "tv10", "tvjp", "tvmj", "ty2c",
    "ty2n", "ty0n", "ucod", "ulti", "v261", "v655", "vcr1", "vcr2", "vcr3", "vcr4", "vcr5", "vcr6",
    "vcr7", "vcr8", "vcr9", "vdct", "vdom", "vdow", "vdst", "vdtz", "vgpx", "vifp", "vids", "vivo",
    "viv1", "viv2", "vixl", "vlv1", "vp30", "vp31", "vssv", "vx1k", "vx2k", "vxsp", "vyu9", "vyuy",
    "wbvc", "wham", "winx", "wjpg", "wmv1", "wmv2", "wmv3", "wnv1", "wnva", "wrpr", "x263", "xvid",
    "xlv0", "xmpg", "xwv0", "xwv1", "xwv2", "xwv3", "xwv4", "xwv5", "xwv6", "xwv7", "xwv8", "xwv9",
    "xxan", "y411", "y411", "y411", "y41b", "y41p", "y41t", "y422", "y42b", "y42t", "y800", "y8",
    "yc12", "yunv", "yuv8", "yuv9", "yuvp", "yuy2", "yuyv", "yv12", "yvu9", "yvyu", "zlib", "zpeg",
    "zygo",
};

const std::uint16_t kTagOrder[] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x0010, 0x0011,
    0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018, 0x0019, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036,
    0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x0040, 0x0041, 0x0042, 0x0043, 0x0050,
    0x0052, 0x0053, 0x0055, 0x0059, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0069, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x0080,
    0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0088, 0x0089, 0x0091, 0x0092, 0x0093, 0x0094,
    0x0097, 0x0098, 0x0099, 0x00A0, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0111, 0x0112, 0x0123,
    0x0125, 0x0130, 0x0131, 0x0132, 0x0133, 0x0134, 0x0135, 0x0140, 0x0150, 0x0151, 0x0155, 0x0160,
    0x0161, 0x0162, 0x0163, 0x0170, 0x0171, 0x0172, 0x0173, 0x0200, 0x0202, 0x0203, 0x0210, 0x0215,
    0x0216, 0x0220, 0x0230, 0x0240, 0x0241, 0x0250, 0x0251, 0x0260, 0x0270, 0x0300, 0x0400, 0x0401,
    0x0402, 0x0450, 0x0501, 0x0680, 0x0681, 0x0700, 0x08AE, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004,
    0x1100, 0x1101, 0x1102, 0x1103, 0x1104, 0x1400, 0x1401, 0x1500, 0x181C, 0x181E, 0x1C07, 0x1C0C,
    0x1F03, 0x1FC4, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x3313, 0x4143,
    0x434C, 0x564C, 0x674F, 0x6750, 0x6751, 0x676F, 0x6770, 0x6771, 0x7A21, 0x7A22, 0xDFAC, 0xF1AC,
    0xFFFE, 0xFFFF,
};

// Keys whose descriptions are fixed texts (trailing blanks included).
const std::pair<const char*, const char*> kFixedDescriptions[] = {
    {"rgb", "Full Frames (Uncompressed)"},
    {"raw", "Full Frames (Uncompressed)"},
    {"dib", "Full Frames (Uncompressed)"},
    {"rle ", "Run Length Encoded"},
    {"rle4", "Run Length Encoded 4bpp"},
    {"rle8", "Run Length Encoded 8bpp"},
    {"divx", "DivX"},
    {"div1", "FFmpeg-4 V1 (hacked MS MPEG-4 V1)"},
    {"div2", "MS MPEG-4 V2"},
    {"div3", "DivX Low Motion"},
    {"div4", "DivX Fast Motion"},
    {"div5", "DivX 5"},
    {"div6", "DivX 6"},
    {"dx50", "DivX 5.0 codec"},
    {"xvid", "XVID MPEG-4"},
    {"3ivd", "FFmpeg DivX ;-) (MS MPEG-4 v3)"},
    {"mp42", "MS MPEG-4"},
    {"mp43", "MS MPEG-4"},
    {"mp4s", "MS MPEG-4"},
    {"mpg4", "MS MPEG-4"},
    {"m4s2", "MS ISO MPEG4 V2"},
    {"mp4v", "MPEG4 Video"},
    {"mjpg", "Motion JPEG"},
    {"jpeg", "MS Jpeg Still"},
    {"dvsd", "Sony Digital Video"},
    {"dsvd", "Microsoft DirectShow DV "},
    {"dvhd", "HD DV"},
    {"dvsl", "DV compressed in SD (SDL)"},
    {"cvid", "Cinepak by Radius YUV 4:2:2"},
    {"cram", "Microsoft Video 1"},
    {"msvc", "Microsoft Video 1"},
    {"mrle", "Microsoft Run Length Encoding"},
    {"wmv1", "Windows Media Video 7"},
    {"wmv2", "Windows Media Video 8"},
    {"wmv3", "Windows Media Video 9"},
    {"mss1", "Windows Screen Video"},
    {"mss2", "Windows Media 9"},
    {"svq1", "Sorenson Video (Apple Quicktime 3)"},
    {"svq3", "Sorenson Video 3 (Apple Quicktime 5)"},
    {"sv10", "Sorenson Media Video R1"},
    {"vp30", "On2 VP3"},
    {"vp31", "On2 VP3"},
    {"rv20", "Real Video G2"},
    {"rv30", "Real Video 8"},
    {"hfyu", "Huffman YUV/RGB Lossless"},
    {"tscc", "TechSmith Screen Capture Codec"},
    {"zlib", "Lossless codec (ZIP compression)"},
    {"mszh", "Lossless codec (ZIP compression)"},
    {"lzo1", "LZO compressed (lossless codec)"},
    {"yuy2", "RAW YUV 4:2:2"},
    {"yv12", "ATI YVU12 4:2:0 Planar"},
    {"yvyu", "YVYU"},
    {"y800", "Simple grayscale video"},
    {"y8", "Simple grayscale video"},
    {"y411", "YUV 2:1:1"},
    {"i420", "Intel Indeo 4 H.263"},
    {"ilvr", "ITU H.263+ Codec"},
    {"rvx ", "Intel RDX"},
    {"zygo", "ZyGo Video Codec"},
    {"h260", "Intel ITU H.260"},
    {"h261", "Intel ITU H.261"},
    {"h262", "Intel ITU H.262"},
    {"h263", "Intel ITU H.263"},
    {"h264", "Intel ITU H.264"},
    {"h265", "Intel ITU H.265"},
    {"h266", "Intel ITU H.266"},
    {"h267", "Intel ITU H.267"},
    {"h268", "Intel ITU H.268"},
    {"h269", "Intel ITU H.263 for POTS-based videoconferencing"},
    {"iv30", "Intel Indeo 3"},
    {"iv31", "Intel Indeo 3.1"},
    {"iv32", "Intel Indeo 3.2"},
    {"iv33", "Intel Indeo 3.3"},
    {"iv34", "Intel Indeo 3.4"},
    {"iv35", "Intel Indeo 3.5"},
    {"iv36", "Intel Indeo 3.6"},
    {"iv37", "Intel Indeo 3.7"},
    {"iv38", "Intel Indeo 3.8"},
    {"iv39", "Intel Indeo 3.9"},
    {"iv40", "Intel Indeo 4.0 Interactive"},
    {"iv41", "Intel Indeo 4.1 Interactive"},
    {"iv42", "Intel Indeo 4.2 Interactive"},
    {"iv43", "Intel Indeo 4.3 Interactive"},
    {"iv44", "Intel Indeo 4.4 Interactive"},
    {"iv45", "Intel Indeo 4.5 Interactive"},
    {"iv46", "Intel Indeo 4.6 Interactive"},
    {"iv47", "Intel Indeo 4.7 Interactive"},
    {"iv48", "Intel Indeo 4.8 Interactive"},
    {"iv49", "Intel Indeo 4.9 Interactive"},
    {"iv50", "Intel Indeo 5.0 Interactive"},
    {"vcr1", "ATI VCR 1.0"},
    {"vcr2", "ATI VCR 2.0"},
    {"vcr3", "ATI VCR 3.0"},
    {"vcr4", "ATI VCR 4.0"},
    {"vcr5", "ATI VCR 5.0"},
    {"vcr6", "ATI VCR 6.0"},
    {"vcr7", "ATI VCR 7.0"},
    {"vcr8", "ATI VCR 8.0"},
    {"vcr9", "ATI VCR 9.0"},
    {"mtx1", "Matrox MJPEG Codec"},
    {"mtx2", "Matrox MJPEG Codec"},
    {"mtx3", "Matrox MJPEG Codec"},
    {"mtx4", "Matrox MJPEG Codec"},
    {"mtx5", "Matrox MJPEG Codec"},
    {"mtx6", "Matrox MJPEG Codec"},
    {"mtx7", "Matrox MJPEG Codec"},
    {"mtx8", "Matrox MJPEG Codec"},
    {"mtx9", "Matrox MJPEG Codec"},
    {"xwv0", "XiWave Video"},
    {"xwv1", "XiWave Video"},
    {"xwv2", "XiWave Video"},
    {"xwv3", "XiWave Video"},
    {"xwv4", "XiWave Video"},
    {"xwv5", "XiWave Video"},
    {"xwv6", "XiWave Video"},
    {"xwv7", "XiWave Video"},
    {"xwv8", "XiWave Video"},
    {"xwv9", "XiWave Video"},
    {"sp53", "SunPlus Aiptek MegaCam Codec"},
    {"sp54", "SunPlus Aiptek MegaCam Codec"},
    {"sp55", "SunPlus Aiptek MegaCam Codec"},
    {"sp56", "SunPlus Aiptek MegaCam Codec"},
    {"sp57", "SunPlus Aiptek MegaCam Codec"},
    {"sp58", "SunPlus Aiptek MegaCam Codec"},
    {"nvs1", "Nvidia Texture Compression Format"},
    {"nvs2", "Nvidia Texture Compression Format"},
    {"nvs3", "Nvidia Texture Compression Format"},
    {"nvs4", "Nvidia Texture Compression Format"},
    {"nvs5", "Nvidia Texture Compression Format"},
    {"nvt0", "Nvidia Texture Compression Format"},
    {"nvt1", "Nvidia Texture Compression Format"},
    {"nvt2", "Nvidia Texture Compression Format"},
    {"nvt3", "Nvidia Texture Compression Format"},
    {"nvt4", "Nvidia Texture Compression Format"},
    {"nvt5", "Nvidia Texture Compression Format"},
    {"nvs0", "nVidia Texture Compression Format"},
    {"nvvu", "nVidia Texture Compression Format"},
    {"dxt1", "DirectX Compressed Texture (1bit alpha channel)"},
    {"dxt2", "DirectX Compressed Texture"},
    {"dxt4", "DirectX Compressed Texture"},
    {"dxt3", "DirectX Compressed Texture (4bit alpha channel)"},
    {"dxt5", "DirectX Compressed Texture (3bit alpha channel with interpolation)"},
};

const std::pair<std::uint16_t, const char*> kFixedNames[] = {
    {0x0000, "Microsoft Unknown Wave Format"},
    {0x0001, "Microsoft PCM Format"},
    {0x0002, "Microsoft ADPCM Format"},
    {0x0003, "IEEE FLOAT"},
    {0x0006, "Microsoft ALAW (CCITT A-Law)"},
    {0x0007, "Microsoft MULAW (CCITT u-Law)"},
    {0x0011, "Intel DVI ADPCM (IMA ADPCM)"},
    {0x0031, "Microsoft GSM 6.10"},
    {0x0032, "MSNAudio "},
    {0x0043, "IBM AVC ADPCM"},
    {0x0103, "IBM AVC ADPCM"},
    {0x0050, "MPEG-1 layer 1, 2"},
    {0x0055, "MPEG-1 Layer 3 (MP3)"},
    {0x00FF, "AAC"},
    {0x0160, "Windows Media Audio V1"},
    {0x0161, "Windows Media Audio 7/8/9"},
    {0x0162, "Windows Media Audio Professional V9"},
    {0x0163, "Windows Media Audio Lossless V9"},
    {0x0215, "Ulead DV ACM"},
    {0x0216, "Ulead DV ACM"},
    {0x0230, "-link Worldwide ILINK VC"},
    {0x1102, "Lernout & Hauspie SBC codec"},
    {0x1103, "Lernout & Hauspie SBC codec"},
    {0x1104, "Lernout & Hauspie SBC codec"},
    {0x2000, "Dolby AC3 / FAST Multimedia AG DVM"},
    {0x2001, "Dolby DTS (Digital Theater System)"},
    {0x2004, "RealAudio G2 / 8 Cook (low bitrate)"},
    {0x674F, "Ogg Vorbis (mode 1)"},
    {0x6750, "Ogg Vorbis (mode 2)"},
    {0x6751, "Ogg Vorbis (mode 3)"},
    {0x676F, "Ogg Vorbis (mode 1+)"},
    {0x6770, "Ogg Vorbis (mode 2+)"},
    {0x6771, "Ogg Vorbis (mode 3+)"},
    {0xF1AC, "Free Lossless Audio Codec FLAC"},
    {0xFFFE, "Extensible wave format"},
    {0xFFFF, "In Development / Unregistered"},
};

TEST(CodecTables, VideoKeysAreAllThereInOrder) {
  auto table = VideoCodecTable();
  ASSERT_EQ(table.size(), 385u);
  ASSERT_EQ(std::size(kKeyOrder), 385u);
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(table[i].key, kKeyOrder[i]) << "row " << i;
}

TEST(CodecTables, WaveTagsAreAllThereInOrder) {
  auto table = WaveFormatTable();
  ASSERT_EQ(table.size(), 182u);
  ASSERT_EQ(std::size(kTagOrder), 182u);
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(table[i].tag, kTagOrder[i]) << "row " << i;
}

TEST(CodecTables, FixedTextsAreExact) {
  for (const auto& [key, description] : kFixedDescriptions)
    EXPECT_EQ(CodecDescription(key), description) << key;
  for (const auto& [tag, name] : kFixedNames) EXPECT_EQ(WaveFormatName(tag), name) << tag;
}

TEST(CodecTables, RepeatedKeysAndSharedTexts) {
  // "ilvr" and "sv10" repeat with one description; "y411" first gives 2:1:1.
  std::vector<std::string> y411;
  for (const VideoCodecRow& row : VideoCodecTable()) {
    if (row.key == "y411") y411.emplace_back(row.description);
    if (row.key == "ilvr") {
      EXPECT_EQ(row.description, "ITU H.263+ Codec");
    }
    if (row.key == "sv10") {
      EXPECT_EQ(row.description, "Sorenson Media Video R1");
    }
  }
  EXPECT_EQ(y411, (std::vector<std::string>{"YUV 2:1:1", "YUV 4:1:1", "YUV 4:1:1"}));
  EXPECT_EQ(CodecDescription("mtx5"), "Matrox MJPEG Codec");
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
