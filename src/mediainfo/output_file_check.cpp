// CheckOutputFile, the half of the output check that opens the file with
// the FFmpeg libraries (output_check.h).
#include <chrono>
#include <cmath>
#include <filesystem>

#include "mediainfo/output_check.h"  // IWYU pragma: associated

extern "C" {
#include <libavformat/avformat.h>
}

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

int PastDeadline(void* deadline) {
  return Clock::now() > *static_cast<Clock::time_point*>(deadline) ? 1 : 0;
}

std::optional<double> StreamSeconds(const AVFormatContext& format, const AVStream& stream) {
  if (stream.duration != AV_NOPTS_VALUE && stream.duration >= 0 && stream.time_base.num > 0 &&
      stream.time_base.den > 0) {
    return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  }
  if (format.duration != AV_NOPTS_VALUE && format.duration >= 0) {
    return static_cast<double>(format.duration) / AV_TIME_BASE;
  }
  return std::nullopt;
}

// The open output, closed on destruction.
struct OpenFormat {
  AVFormatContext* format = nullptr;
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  ~OpenFormat() {
    if (format != nullptr) avformat_close_input(&format);
  }
  bool Open(const std::string& path) {
    // Only regular files: a FIFO or a device could block for ever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    format = avformat_alloc_context();
    if (format == nullptr) return false;
    format->interrupt_callback.callback = &PastDeadline;
    format->interrupt_callback.opaque = &deadline;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set_int(&options, "probesize", 5'000'000, 0);
    av_dict_set_int(&options, "analyzeduration", 5'000'000, 0);
    const std::string url = "file:" + path;
    const int rc = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return false;  // the context is freed
    if (HeaderSaysEnough(*format)) return true;
    return avformat_find_stream_info(format, nullptr) >= 0;
  }

  // The check needs each stream's kind and the length of the stream it
  // times. When the header lists every stream with both (MP4, Matroska,
  // ...), reading on would only decode pictures for details the check does
  // not look at; formats that store no lengths, or find their streams in
  // the packets, are read on.
  static bool HeaderSaysEnough(const AVFormatContext& format) {
    if (format.nb_streams == 0 || (format.ctx_flags & AVFMTCTX_NOHEADER)) return false;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
      const AVStream& stream = *format.streams[i];
      const AVMediaType type = stream.codecpar->codec_type;
      if (type == AVMEDIA_TYPE_UNKNOWN) return false;
      if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
          (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0)) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

std::string CheckOutputFile(const std::string& path, const OutputExpectation& expected) {
  OpenFormat open;
  if (!open.Open(path)) return "the output cannot be read as a media file";
  const AVFormatContext& format = *open.format;
  const AVStream* video = nullptr;
  const AVStream* audio = nullptr;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* stream = format.streams[i];
    const AVMediaType type = stream->codecpar->codec_type;
    // A cover picture is no video.
    if (type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      if (video == nullptr) video = stream;
    } else if (type == AVMEDIA_TYPE_AUDIO && audio == nullptr) {
      audio = stream;
    }
  }
  if (expected.video && video == nullptr) return "the output has no video stream";
  if (expected.audio && audio == nullptr) return "the output has no audio stream";
  // Formats that store no length (raw streams, ...) get one guessed from the
  // bit rate, which may be far off: only their streams are checked.
  if (!expected.seconds || *expected.seconds <= 0 ||
      format.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
    return "";
  }
  // The picture sets the length of a video; sound may end a little apart.
  const AVStream* timed = expected.video ? video : audio;
  const std::optional<double> length = timed ? StreamSeconds(format, *timed) : std::nullopt;
  if (!length) return "";
  if (std::fabs(*length - *expected.seconds) > OutputLengthTolerance(*expected.seconds)) {
    return OutputLengthMismatch(*length, *expected.seconds);
  }
  return "";
}

}  // namespace qs
