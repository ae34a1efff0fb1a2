// Codec identification: the texts shown for a video stream's compression
// code and an audio stream's wave format tag. Pure lookups over constant
// tables; every input yields a text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qs {

// "RGB", "RLE8", "RLE4", "BITFIELDS" for the codes 0 to 3; otherwise the
// code's bytes, least significant first, up to the first zero byte
// (0x58564944 -> "DIVX", 0x00003859 -> "Y8").
std::string CompressionText(std::uint32_t code);

// Description of a compression text: lower-cased (ASCII), compared in full
// with the video codec keys in table order, then with today's codecs;
// "Unknown Codec" when none matches.
std::string CodecDescription(std::string_view compression_text);

// Name of a wave format tag (the table's, then today's); "Unknown" when the
// tag is in neither.
std::string WaveFormatName(std::uint16_t tag);

// The tables themselves, in their fixed order (duplicate video keys included).
struct VideoCodecRow {
  std::string_view key;
  std::string_view description;
};
struct WaveFormatRow {
  std::uint16_t tag;
  std::string_view name;
};
std::span<const VideoCodecRow> VideoCodecTable();
std::span<const WaveFormatRow> WaveFormatTable();

// Today's codecs, which the tables above predate: looked up after them, so
// no row of theirs changes.
std::span<const VideoCodecRow> TodayVideoCodecTable();
std::span<const WaveFormatRow> TodayWaveFormatTable();

// The wave format tag registered for Opus, which FFmpeg's RIFF table lacks.
inline constexpr std::uint16_t kOpusWaveTag = 0x704F;

}  // namespace qs
