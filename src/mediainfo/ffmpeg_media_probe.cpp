#include <chrono>
#include <climits>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "mediainfo/codec_tables.h"
#include "mediainfo/display_turn.h"
#include "mediainfo/media_probe.h"
#include "mediainfo/riff_wave_tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

namespace qs {

namespace {

using Clock = std::chrono::steady_clock;

// Decoding a frame to learn a stream's parameters must not allocate without
// bound for absurd sizes; the size itself still comes from the headers.
constexpr const char* kMaxDecodedPixels = "67108864";  // 8192 x 8192

bool KnownFourCC(std::uint32_t tag) {
  return tag > 3 && CodecDescription(CompressionText(tag)) != "Unknown Codec";
}

bool KnownWaveTag(std::uint32_t tag) {
  return tag <= 0xFFFF && WaveFormatName(static_cast<std::uint16_t>(tag)) != "Unknown";
}

std::uint32_t RiffTag(const AVCodecTag* table, AVCodecID id) {
  const AVCodecTag* const tables[] = {table, nullptr};
  return av_codec_get_tag(tables, id);
}

std::uint32_t FourCC(const char* text) {
  std::uint32_t tag = 0;
  for (int i = 0; i < 4 && text[i] != '\0'; ++i)
    tag |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return tag;
}

std::uint32_t VideoFourCC(const AVCodecParameters& par) {
  std::uint32_t container = par.codec_tag;
  if (KnownFourCC(container)) return container;
  std::uint32_t riff = RiffTag(avformat_get_riff_video_tags(), par.codec_id);
  if (KnownFourCC(riff)) return riff;
  // MPEG-4 Part 2 outside AVI and MP4 (Matroska, for one) has no FourCC of
  // its own, and FFmpeg's "FMP4" is not one the codec table describes.
  if (par.codec_id == AV_CODEC_ID_MPEG4) return FourCC("mp4v");
  if (container != 0) return container;
  if (riff != 0) return riff;
  // 0 means uncompressed frames; any other codec without a tag is named by
  // FFmpeg's codec name instead, so that it never reads as uncompressed.
  if (par.codec_id == AV_CODEC_ID_RAWVIDEO) return 0;
  std::uint32_t named = FourCC(avcodec_get_name(par.codec_id));
  return named > 3 ? named : 0;
}

std::uint16_t WaveTag(const AVCodecParameters& par) {
  std::uint32_t container = par.codec_tag;
  if (container != 0 && KnownWaveTag(container)) return static_cast<std::uint16_t>(container);
  std::uint32_t riff = RiffTag(avformat_get_riff_audio_tags(), par.codec_id);
  if (riff != 0 && riff <= 0xFFFF) return static_cast<std::uint16_t>(riff);
  if (par.codec_id == AV_CODEC_ID_OPUS) return kOpusWaveTag;
  return container <= 0xFFFF ? static_cast<std::uint16_t>(container) : 0;
}

std::uint16_t BitsPerSample(const AVCodecParameters& par) {
  int bits = par.bits_per_coded_sample;
  if (bits <= 0) bits = av_get_bits_per_sample(par.codec_id);
  if (bits <= 0) bits = par.bits_per_raw_sample;
  if (bits <= 0 || bits > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(bits);
}

std::uint16_t Clamp16(int value) {
  if (value <= 0) return 0;
  return value > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(value);
}

bool IsAvi(const AVFormatContext* format) {
  return format->iformat != nullptr && std::string_view(format->iformat->name) == "avi";
}

bool IsWave(const AVFormatContext* format) {
  return format->iformat != nullptr && std::string_view(format->iformat->name) == "wav";
}

constexpr std::uint16_t kExtensibleWaveFormat = 0xFFFE;

std::optional<double> PositiveRate(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
  return av_q2d(rate);
}

}  // namespace

struct FfmpegMediaProbe::Impl {
  Limits limits;
  AVFormatContext* format = nullptr;
  Clock::time_point deadline;
  // Frame sizes as the container headers give them, per stream index. A
  // decoder that refuses a frame too large to decode here leaves a size of 0
  // behind; the stored size is still the one to report.
  std::vector<std::pair<int, int>> header_sizes;
  // Wave format tags as the RIFF headers of an AVI or WAVE file write them.
  std::map<int, std::uint16_t> riff_tags;

  void Close() {
    if (format != nullptr) avformat_close_input(&format);
  }

  static int Interrupt(void* opaque) {
    return Clock::now() > static_cast<Impl*>(opaque)->deadline ? 1 : 0;
  }

  StreamMediaType MediaType(AVStream* stream) const {
    const AVCodecParameters& par = *stream->codecpar;
    StreamMediaType type;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO &&
        !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
      bool known_sar = sar.num > 0 && sar.den > 0;
      if (par.codec_id == AV_CODEC_ID_MPEG1VIDEO) {
        type.kind = FormatKind::MPEGVideo;
      } else if (par.codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        type.kind = FormatKind::MPEG2Video;
      } else if (known_sar && sar.num != sar.den) {
        type.kind = FormatKind::VideoInfo2;
      } else {
        type.kind = FormatKind::VideoInfo;
      }
      int width = par.width;
      int height = par.height;
      auto index = static_cast<std::size_t>(stream->index);
      if (width <= 0 && height <= 0 && index < header_sizes.size()) {
        width = header_sizes[index].first;
        height = header_sizes[index].second;
      }
      // A turned picture (phone videos) is described as it is shown, which
      // is how the conversion decodes it.
      DisplayTurn turn = DisplayTurnOf(stream);
      if (turn.transpose) {
        std::swap(width, height);
        if (known_sar) sar = av_inv_q(sar);
      }
      type.biWidth = width;
      type.biHeight = height;
      type.biCompression = VideoFourCC(par);
      if (width > 0 && height > 0) {
        if (!known_sar) sar = AVRational{1, 1};
        int x = 0;
        int y = 0;
        av_reduce(&x, &y, static_cast<std::int64_t>(width) * sar.num,
                  static_cast<std::int64_t>(height) * sar.den, INT_MAX);
        type.dwPictAspectRatioX = static_cast<std::uint32_t>(x);
        type.dwPictAspectRatioY = static_cast<std::uint32_t>(y);
      }
    } else if (par.codec_type == AVMEDIA_TYPE_AUDIO) {
      type.kind = FormatKind::WaveFormatEx;
      type.wFormatTag = WaveTag(par);
      // FFmpeg gives an extensible format's sub-format; the file says 0xFFFE.
      if (auto it = riff_tags.find(stream->index);
          it != riff_tags.end() && it->second == kExtensibleWaveFormat) {
        type.wFormatTag = kExtensibleWaveFormat;
      }
      type.nChannels = Clamp16(par.ch_layout.nb_channels);
      type.nSamplesPerSec = par.sample_rate > 0 ? static_cast<std::uint32_t>(par.sample_rate) : 0;
      type.wBitsPerSample = BitsPerSample(par);
    } else {
      type.kind = FormatKind::Other;
    }
    return type;
  }
};

FfmpegMediaProbe::FfmpegMediaProbe() : FfmpegMediaProbe(Limits{}) {}

FfmpegMediaProbe::FfmpegMediaProbe(Limits limits) : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
}

FfmpegMediaProbe::~FfmpegMediaProbe() {
  impl_->Close();
}

bool FfmpegMediaProbe::Open(const std::string& path) {
  impl_->Close();
  // Only regular files: opening a FIFO or a device could block for ever.
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return false;

  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) return false;
  impl_->deadline = Clock::now() + std::chrono::milliseconds(impl_->limits.wall_clock_ms);
  format->interrupt_callback.callback = &Impl::Interrupt;
  format->interrupt_callback.opaque = impl_.get();

  AVDictionary* options = nullptr;
  // The file protocol alone, also for anything a playlist-like file names.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set_int(&options, "probesize", impl_->limits.probe_bytes, 0);
  av_dict_set_int(&options, "analyzeduration", impl_->limits.analyze_us, 0);
  // "file:" keeps a path such as "http:x" or "concat:a|b" a local file name.
  std::string url = "file:" + path;
  int rc = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return false;  // avformat_open_input has freed the context

  unsigned stream_count = format->nb_streams;
  impl_->header_sizes.clear();
  for (unsigned i = 0; i < stream_count; ++i)
    impl_->header_sizes.emplace_back(format->streams[i]->codecpar->width,
                                     format->streams[i]->codecpar->height);
  std::vector<AVDictionary*> stream_options(stream_count, nullptr);
  for (AVDictionary*& dict : stream_options) av_dict_set(&dict, "max_pixels", kMaxDecodedPixels, 0);
  // A failure here leaves what the headers told; the streams are still known.
  avformat_find_stream_info(format, stream_options.empty() ? nullptr : stream_options.data());
  for (AVDictionary*& dict : stream_options) av_dict_free(&dict);

  impl_->format = format;
  impl_->riff_tags.clear();
  if (IsAvi(format) || IsWave(format)) impl_->riff_tags = RiffWaveFormatTagsOfFile(path);
  return true;
}

std::optional<int> FfmpegMediaProbe::StreamCount() {
  if (impl_->format == nullptr) return std::nullopt;
  return static_cast<int>(impl_->format->nb_streams);
}

std::optional<ProbedStream> FfmpegMediaProbe::Stream(int index) {
  AVFormatContext* format = impl_->format;
  if (format == nullptr || index < 0 || static_cast<unsigned>(index) >= format->nb_streams)
    return std::nullopt;
  AVStream* stream = format->streams[index];

  ProbedStream out;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0 && stream->time_base.den > 0 &&
      stream->time_base.num > 0) {
    out.length_seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  } else if (IsAvi(format) && stream->nb_frames > 0 && stream->time_base.den > 0 &&
             stream->time_base.num > 0) {
    // AVI audio has no duration of its own in FFmpeg, but its header length
    // counts time-base units (dwLength in dwScale/dwRate), which is the
    // stream's real length: 10.2 s of sound beside 10 s of picture.
    out.length_seconds = static_cast<double>(stream->nb_frames) * av_q2d(stream->time_base);
  } else if (format->duration != AV_NOPTS_VALUE && format->duration >= 0) {
    out.length_seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  out.media_type = impl_->MediaType(stream);
  if (out.media_type->kind != FormatKind::WaveFormatEx &&
      out.media_type->kind != FormatKind::Other) {
    out.frame_rate = PositiveRate(stream->avg_frame_rate);
    if (!out.frame_rate) out.frame_rate = PositiveRate(stream->r_frame_rate);
    const AVCodecParameters& par = *stream->codecpar;
    const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(par.format));
    if (pixel) out.bit_depth = pixel->comp[0].depth;
    if (par.color_trc != AVCOL_TRC_UNSPECIFIED && av_color_transfer_name(par.color_trc))
      out.color_transfer = av_color_transfer_name(par.color_trc);
  }
  return out;
}

void QuietMediaLibraryLog() {
  av_log_set_level(AV_LOG_QUIET);
}

}  // namespace qs
