/*
 * Turns mono 16-bit little-endian PCM into an .amr storage file through the narrowband or wideband
 * encoder library. ChooseAmrMode gives the mode and sample rate the writer is opened with. Open
 * writes the header and starts the encoder, Write rebuilds samples across chunk boundaries and
 * encodes each full 20 ms frame, and Finish pads the rest, encodes it and closes the file. Calls
 * go Open, any number of Write, then Finish, and settings_.kind must stay as it was while an
 * encoder state is held.
 */
#include "encoder/amr_encoder.h"

#include <opencore-amrnb/interf_enc.h>
#include <vo-amrwbenc/enc_if.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "shared/number_format.h"

namespace qs::encoder {
namespace {

// Ascending rates in bit/s; a rate's index in its table is the mode number handed to the encoder.
constexpr int kNarrowbandRates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
constexpr int kWidebandRates[] = {6600, 8850, 12650, 14250, 15850, 18250, 19850, 23050, 23850};

// Samples per 20 ms frame.
std::size_t FrameSamples(AmrKind kind) {
  // 20 ms is 320 samples at 16000 Hz and 160 at 8000 Hz.
  return kind == AmrKind::kWideband ? 320 : 160;
}

}  // namespace

AmrKind AmrKindOf(const std::string& codec) {
  if (codec == "amr_nb") return AmrKind::kNarrowband;
  if (codec == "amr_wb") return AmrKind::kWideband;
  return AmrKind::kNone;
}

AmrSettings ChooseAmrMode(AmrKind kind, std::optional<int> kbps, bool* exact) {
  AmrSettings s;
  s.kind = kind;
  if (exact) *exact = true;
  if (kind == AmrKind::kNone) return s;
  const int* rates = kind == AmrKind::kWideband ? kWidebandRates : kNarrowbandRates;
  const int count = kind == AmrKind::kWideband ? 9 : 8;
  s.sample_rate = kind == AmrKind::kWideband ? 16000 : 8000;
  // The search starts from the highest mode and moves only to a strictly closer rate.
  s.mode = count - 1;
  if (kbps) {
    const double wanted = *kbps * 1000.0;
    for (int i = 0; i < count; ++i) {
      if (std::fabs(rates[i] - wanted) < std::fabs(rates[s.mode] - wanted)) s.mode = i;
    }
    // Example: wideband at 20 kbit/s picks 19850, 150 off, so exact; at 30 kbit/s it picks 23850,
    // 6150 off, so not exact.
    if (exact) *exact = std::fabs(rates[s.mode] - wanted) <= 500.0;
  }
  s.bitrate_bps = rates[s.mode];
  return s;
}

std::string FormatAmrRate(int bitrate_bps) {
  return FormatShortest(bitrate_bps / 1000.0);
}

AmrFileWriter::~AmrFileWriter() {
  Release();
}

void AmrFileWriter::Release() {
  if (state_) {
    // The state is freed by the library that made it, chosen by settings_.kind.
    if (settings_.kind == AmrKind::kWideband) {
      E_IF_exit(state_);
    } else {
      Encoder_Interface_exit(state_);
    }
    state_ = nullptr;
  }
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

bool AmrFileWriter::Open(const std::string& path, const AmrSettings& settings, std::string& error) {
  // Releasing before settings_ is replaced frees an earlier encoder with its own kind and closes
  // its file.
  Release();
  settings_ = settings;
  path_ = path;
  pending_.clear();
  odd_byte_.clear();
  frames_ = 0;
  if (settings.kind == AmrKind::kNone) {
    error = "No AMR codec chosen";
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = "Cannot write \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  const bool wide = settings.kind == AmrKind::kWideband;
  state_ = wide ? E_IF_init() : Encoder_Interface_init(0);
  if (!state_) {
    error = "Cannot start the AMR encoder";
    Release();
    return false;
  }
  // The header differs by kind, which is how a reader tells narrowband from wideband.
  const char* header = wide ? "#!AMR-WB\n" : "#!AMR\n";
  if (std::fputs(header, file_) < 0) {
    error = "Cannot write \"" + path + "\": " + std::strerror(errno);
    Release();
    return false;
  }
  return true;
}

bool AmrFileWriter::EncodeFrame(const std::int16_t* samples, std::string& error) {
  unsigned char out[128];
  int bytes;
  if (settings_.kind == AmrKind::kWideband) {
    bytes = E_IF_encode(state_, settings_.mode, samples, out, 0);
  } else {
    bytes = Encoder_Interface_Encode(state_, static_cast<Mode>(settings_.mode), samples, out, 0);
  }
  // A count of zero or less, or one larger than the buffer, is treated as an encoder failure.
  if (bytes <= 0 || static_cast<std::size_t>(bytes) > sizeof out) {
    error = "The AMR encoder failed";
    return false;
  }
  if (std::fwrite(out, 1, static_cast<std::size_t>(bytes), file_) !=
      static_cast<std::size_t>(bytes)) {
    error = "Cannot write \"" + path_ + "\": " + std::strerror(errno);
    return false;
  }
  // frames_ counts only frames that were fully written.
  ++frames_;
  return true;
}

bool AmrFileWriter::Write(const char* bytes, std::size_t count, std::string& error) {
  if (!state_) {
    error = "The AMR file is not open";
    return false;
  }
  const std::size_t frame = FrameSamples(settings_.kind);
  auto take_sample = [&](unsigned char lo, unsigned char hi) {
    // Low byte first: bytes 0x34 then 0x12 give the sample 0x1234.
    pending_.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8))));
    if (pending_.size() < frame) return true;
    const bool ok = EncodeFrame(pending_.data(), error);
    // The frame buffer is emptied even when encoding failed; the false result ends Write at once.
    pending_.clear();
    return ok;
  };
  std::size_t i = 0;
  // A byte kept from the last chunk is the low half of a sample whose high half starts this chunk.
  // Example: chunks of 3 and 1 bytes give one sample and keep byte 2, then the next chunk
  // completes a second sample.
  if (!odd_byte_.empty() && count > 0) {
    const auto lo = static_cast<unsigned char>(odd_byte_[0]);
    odd_byte_.clear();
    i = 1;
    if (!take_sample(lo, static_cast<unsigned char>(bytes[0]))) return false;
  }
  for (; i + 1 < count; i += 2) {
    if (!take_sample(static_cast<unsigned char>(bytes[i]),
                     static_cast<unsigned char>(bytes[i + 1])))
      return false;
  }
  if (i < count) odd_byte_.assign(1, bytes[i]);
  return true;
}

bool AmrFileWriter::Finish(std::string& error) {
  if (!state_) {
    error = "The AMR file is not open";
    return false;
  }
  bool ok = true;
  if (!pending_.empty()) {
    // Example: 100 leftover narrowband samples get 60 zero samples to make a 160-sample frame.
    pending_.resize(FrameSamples(settings_.kind), 0);
    ok = EncodeFrame(pending_.data(), error);
    pending_.clear();
  }
  if (ok && std::fflush(file_) != 0) {
    error = "Cannot write \"" + path_ + "\": " + std::strerror(errno);
    ok = false;
  }
  // The file is closed even after an earlier failure, and the first error message is the one kept.
  if (std::fclose(file_) != 0 && ok) {
    error = "Cannot write \"" + path_ + "\": " + std::strerror(errno);
    ok = false;
  }
  // Cleared first so that Release frees only the encoder and does not close the file again.
  file_ = nullptr;
  Release();
  return ok;
}

}  // namespace qs::encoder
