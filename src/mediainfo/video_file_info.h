// The analysis result of one media file. Every value is a text because every
// consumer either shows it or parses it back. The analysis is its only writer.
#pragma once

#include <string>
#include <vector>

namespace qs {

struct cl_Audio_Info {
  std::string bit_rate;         // wBitsPerSample x nSamplesPerSec / 100, rounded
  std::string channels;         // nChannels
  std::string sample_rate;      // nSamplesPerSec
  std::string bits_per_sample;  // wBitsPerSample ("0" for most compressed formats)
  std::string codec;            // WaveFormatName of wFormatTag
};

struct cl_Video_Info {
  std::string codec;
  std::string width;
  std::string height;
  std::string aspect;
  std::string frame_rate;   // "." as decimal separator, at most 5 significant digits
  std::string duration;     // "05:09" or "01:02:05"
  std::string frame_count;  // 64-bit decimal
  // Shown only where they say more than the usual 8-bit picture in SDR:
  // the bits per sample when above 8 ("10"), and the HDR transfer ("PQ",
  // "HLG"); empty otherwise.
  std::string bit_depth;
  std::string hdr;
};

struct cl_VideoFileInfo {
  std::vector<cl_Audio_Info> audio_streams;  // in stream order
  cl_Video_Info video;
  std::string file_format;  // container label from the extension, or empty
};

}  // namespace qs
