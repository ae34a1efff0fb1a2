/*
 * Maps raw codec codes to display texts. CompressionText turns a compression code into its short
 * text. The two lookups scan the fixed tables first and today's tables second, and return a fixed
 * fallback text when nothing matches.
 */
#include "mediainfo/codec_tables.h"

#include "shared/text.h"

namespace qs {

std::string CompressionText(std::uint32_t code) {
  switch (code) {
    case 0:
      return "RGB";
    case 1:
      return "RLE8";
    case 2:
      return "RLE4";
    case 3:
      return "BITFIELDS";
    default:
      break;
  }
  std::string text;
  // For example, 0x31564D57 gives "WMV1".
  for (int i = 0; i < 4; ++i) {
    auto byte = static_cast<char>((code >> (8 * i)) & 0xFF);
    if (byte == '\0') break;
    text += byte;
  }
  return text;
}

std::string CodecDescription(std::string_view compression_text) {
  // A linear scan keeps "first row wins" for the keys listed more than once.
  std::string key = AsciiLower(compression_text);
  for (const VideoCodecRow& row : VideoCodecTable())
    if (row.key == key) return std::string(row.description);
  for (const VideoCodecRow& row : TodayVideoCodecTable())
    if (row.key == key) return std::string(row.description);
  return "Unknown Codec";
}

// Same order as CodecDescription: for a tag in both tables, the older table's name wins.
std::string WaveFormatName(std::uint16_t tag) {
  for (const WaveFormatRow& row : WaveFormatTable())
    if (row.tag == tag) return std::string(row.name);
  for (const WaveFormatRow& row : TodayWaveFormatTable())
    if (row.tag == tag) return std::string(row.name);
  return "Unknown";
}

}  // namespace qs
