#include "mediainfo/reference_pictures.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qs {
namespace {

constexpr int kHevcSpsType = 33;

// sps_max_sub_layers_minus1 + 1 of an H.265 sequence parameter set NAL unit
// (two header bytes, then 4 bits of VPS id and 3 bits of the count).
std::optional<int> SubLayersOfSps(const std::uint8_t* nal, std::size_t size) {
  if (size < 3 || ((nal[0] >> 1) & 0x3f) != kHevcSpsType) return std::nullopt;
  return ((nal[2] >> 1) & 0x07) + 1;
}

// The sub-layer count in H.265 extradata: an hvcC record (MP4, Matroska)
// says it in its header; Annex B extradata (transport streams) holds the
// SPS between start codes.
std::optional<int> HevcSubLayers(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 4) return std::nullopt;
  const bool annex_b =
      data[0] == 0 && data[1] == 0 && (data[2] == 1 || (data[2] == 0 && data[3] == 1));
  if (!annex_b) {
    if (size < 23 || data[0] != 1) return std::nullopt;
    const int layers = (data[21] >> 3) & 0x07;  // numTemporalLayers; 0: unknown
    if (layers > 0) return layers;
    // Unknown in the header: the SPS in the record's arrays says it.
    std::size_t at = 23;
    for (int arrays = data[22]; arrays > 0 && at + 3 <= size; --arrays) {
      int count = (data[at + 1] << 8) | data[at + 2];
      at += 3;
      for (; count > 0 && at + 2 <= size; --count) {
        const std::size_t length = (data[at] << 8) | data[at + 1];
        at += 2;
        if (at + length > size) return std::nullopt;
        if (auto sps = SubLayersOfSps(data + at, length)) return sps;
        at += length;
      }
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    if (auto sps = SubLayersOfSps(data + i + 3, size - i - 3)) return sps;
  }
  return std::nullopt;
}

}  // namespace

bool CanLeaveOutUnreferencedPictures(const AVCodecParameters& parameters) {
  switch (parameters.codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
      return true;
    case AV_CODEC_ID_HEVC:
      return HevcSubLayers(parameters.extradata,
                           static_cast<std::size_t>(parameters.extradata_size)) == 1;
    default:
      return false;
  }
}

}  // namespace qs
