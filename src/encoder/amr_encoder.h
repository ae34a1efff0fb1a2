// AMR speech encoding on libopencore-amrnb (narrowband, 8 kHz) and
// vo-amrwbenc (wideband, 16 kHz): mono 16-bit PCM in, an .amr file in the
// storage format ("#!AMR\n" / "#!AMR-WB\n" + frames) out, which FFmpeg can
// read and mux into 3GP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qs::encoder {

enum class AmrKind { kNone, kNarrowband, kWideband };

struct AmrSettings {
  AmrKind kind = AmrKind::kNone;
  int mode = 0;         // codec mode index (MR475 = 0 ... MR122 = 7; WB 0 ... 8)
  int bitrate_bps = 0;  // the mode's bit rate
  int sample_rate = 0;  // 8000 or 16000
};

// The AMR kind of an old encoder name: "amr_nb" / "amr_wb", else kNone.
AmrKind AmrKindOf(const std::string& codec);

// The codec mode nearest the asked bit rate (kbit/s); the highest mode when
// none is asked. `exact` tells whether the asked rate is within 0.5 kbit/s of
// the chosen mode.
AmrSettings ChooseAmrMode(AmrKind kind, std::optional<int> kbps, bool* exact = nullptr);

// A mode's bit rate in kbit/s as text: 12200 -> "12.2".
std::string FormatAmrRate(int bitrate_bps);

// Writes one .amr file. Not thread-safe; one writer per file.
class AmrFileWriter {
 public:
  AmrFileWriter() = default;
  ~AmrFileWriter();
  AmrFileWriter(const AmrFileWriter&) = delete;
  AmrFileWriter& operator=(const AmrFileWriter&) = delete;

  bool Open(const std::string& path, const AmrSettings& settings, std::string& error);
  // Raw s16le bytes in any chunking; whole 20 ms frames are encoded at once.
  bool Write(const char* bytes, std::size_t count, std::string& error);
  // Pads the last frame with silence, encodes it and closes the file.
  bool Finish(std::string& error);
  std::int64_t frames_written() const { return frames_; }

 private:
  bool EncodeFrame(const std::int16_t* samples, std::string& error);
  void Release();

  AmrSettings settings_;
  void* state_ = nullptr;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::vector<std::int16_t> pending_;  // samples of an incomplete frame
  std::string odd_byte_;               // half a sample left over from a chunk
  std::int64_t frames_ = 0;
};

}  // namespace qs::encoder
