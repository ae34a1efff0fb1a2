/*
 * Fills a cl_VideoFileInfo from what a MediaProbe reports. The path must name an existing
 * non-directory that the probe opens; then the container label comes from the extension and each
 * stream is read in index order. Video streams overwrite the one video record, and each audio
 * stream appends its own record. The duration and frame count draw on lengths and rates carried
 * over from earlier streams. The shorter overloads supply the locale's decimal separator and a
 * fresh FfmpegMediaProbe.
 */
#include "mediainfo/analyse.h"

#include <langinfo.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>

#include "mediainfo/codec_tables.h"
#include "shared/number_format.h"

namespace qs {

namespace {

struct ContainerRow {
  std::string_view extension;  // upper case, without "."
  std::string_view label;
};

// Matched exactly against the upper-cased extension; MPG and MPEG share one label.
constexpr ContainerRow kContainers[] = {
    {"AVI", "AVI"},
    {"MPG", "MPEG 1/2"},
    {"MPEG", "MPEG 1/2"},
    {"VOB", "DVD VOB"},
    {"MP4", "MPEG 4"},
    {"WMV", "Windows Media Video"},
    {"ASF", "Windows Media Video (ASF)"},
    {"MOV", "QuickTime MOV"},
    {"3GP", "QuickTime 3GP"},
    {"3G2", "QuickTime 3GPP"},
    {"OGM", "OGG Media"},
    {"MKV", "Matroska"},
    {"RM", "Real Media"},
};

// Stream lengths become whole seconds for the duration text; lengths that do
// not fit (negative, NaN, beyond 68 years) are clamped rather than wrapped.
std::int32_t WholeSeconds(double length) {
  // The negated comparison also catches NaN, which fails every comparison.
  if (!(length > 0)) return 0;
  if (length >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(length);
}

std::string TwoDigits(std::int64_t value) {
  std::string text = std::to_string(value);
  // Pads only up to two digits: 5 gives "05", 100 stays "100".
  return text.size() < 2 ? "0" + text : text;
}

// Aspect from the bitmap's own shape. A height of 0 has no ratio: the text
// then says so instead of dividing by zero.
std::string RatioAspect(std::int32_t width, std::int32_t height, char decimal_separator) {
  if (height == 0) return "Unknown";
  double ratio = static_cast<double>(width) / static_cast<double>(height);
  // A 640x480 bitmap gives 1.3333 and falls in this window, so it reads "4:3".
  if (ratio > 1.33 && ratio < 1.34) return "4:3";
  return FormatGeneral(ratio, 5, decimal_separator);
}

std::string PictureAspect(std::uint32_t x, std::uint32_t y) {
  if (y == 0) return "Unknown";
  return std::to_string(x) + ":" + std::to_string(y);
}

bool IsVideoKind(FormatKind kind) {
  return kind == FormatKind::VideoInfo || kind == FormatKind::VideoInfo2 ||
         kind == FormatKind::MPEGVideo || kind == FormatKind::MPEG2Video;
}

}  // namespace

std::string FormatDuration(std::int32_t seconds) {
  // Negative input counts as zero. For 3599: minutes 59, secs 59, hours 0, giving "59:59".
  std::int64_t s = seconds < 0 ? 0 : seconds;
  std::int64_t minutes = s / 60;
  std::int64_t secs = s % 60;
  std::int64_t hours = minutes / 60;
  if (hours > 0) return TwoDigits(hours) + ":" + TwoDigits(minutes % 60) + ":" + TwoDigits(secs);
  return TwoDigits(minutes) + ":" + TwoDigits(secs);
}

std::string ContainerLabel(const std::string& path) {
  // Only '/' starts the file name, so for "a.b/clip" name_start is 4 and the dot at 1 lies before
  // it, which gives an empty label.
  std::size_t name_start = path.find_last_of('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name_start) return "";
  std::string extension;
  // substr keeps the dot, which is skipped; upper-casing is ASCII only ("mkv" becomes "MKV"). A
  // name ending in '.' gives an empty extension and no match.
  for (char c : path.substr(dot)) {
    if (c == '.') continue;
    extension += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const ContainerRow& row : kContainers)
    if (row.extension == extension) return std::string(row.label);
  return "";
}

char UserDecimalSeparator() {
  // Reads the current LC_NUMERIC locale; a null or empty answer falls back to '.'.
  const char* radix = nl_langinfo(RADIXCHAR);
  return (radix != nullptr && radix[0] != '\0') ? radix[0] : '.';
}

cl_VideoFileInfo AnalyseMediaFile(const std::string& path, MediaProbe& probe,
                                  char decimal_separator) {
  cl_VideoFileInfo info;
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  // A status error, a missing path or a directory returns the default record before the probe is
  // used.
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return info;
  if (!probe.Open(path)) return info;

  // The label is set only once the file has opened: an unreadable file keeps
  // a completely empty record.
  info.file_format = ContainerLabel(path);

  std::optional<int> count = probe.StreamCount();
  // With no count or no streams, only the container label is filled.
  if (!count || *count <= 0) return info;

  // Carried across streams: the duration follows the last stream with a
  // length (audio included), and each video stream's frame count uses the
  // latest length and frame rate read so far.
  double last_length = 0;
  double last_rate = 0;
  for (int index = 0; index < *count; ++index) {
    std::optional<ProbedStream> stream = probe.Stream(index);
    if (!stream) continue;
    if (stream->length_seconds) {
      last_length = *stream->length_seconds;
      info.video.duration = FormatDuration(WholeSeconds(last_length));
    }
    if (!stream->media_type || !stream->media_type->has_format_block) continue;
    const StreamMediaType& type = *stream->media_type;

    if (IsVideoKind(type.kind)) {
      cl_Video_Info& video = info.video;
      // Each video stream overwrites these fields, so the last video stream's values remain.
      video.width = std::to_string(type.biWidth);
      video.height = std::to_string(type.biHeight);
      if (stream->frame_rate) {
        last_rate = *stream->frame_rate;
        video.frame_rate = FormatGeneral(last_rate, 5, '.');
      }
      // For example, a 10.0 s length at 25 fps gives 250; if no rate has been seen yet, last_rate
      // is 0 and the count is "0".
      video.frame_count = std::to_string(RoundHalfEven(last_length * last_rate));
      bool mpeg = type.kind == FormatKind::MPEGVideo || type.kind == FormatKind::MPEG2Video;
      std::string compression = CompressionText(type.biCompression);
      // MPEG kinds show the raw compression text; others are looked up in the codec tables, which
      // may answer "Unknown Codec".
      video.codec = mpeg ? compression : CodecDescription(compression);
      bool picture_aspect =
          type.kind == FormatKind::VideoInfo2 || type.kind == FormatKind::MPEG2Video;
      // VideoInfo2 and MPEG2Video carry a picture aspect pair, which is shown as given; other
      // kinds derive the aspect from the bitmap size.
      video.aspect = picture_aspect
                         ? PictureAspect(type.dwPictAspectRatioX, type.dwPictAspectRatioY)
                         : RatioAspect(type.biWidth, type.biHeight, decimal_separator);
      // Depths of 8 or less leave the field empty.
      video.bit_depth = stream->bit_depth > 8 ? std::to_string(stream->bit_depth) : "";
      video.hdr = stream->color_transfer == "smpte2084"      ? "PQ (HDR10)"
                  : stream->color_transfer == "arib-std-b67" ? "HLG"
                                                             : "";
    } else if (type.kind == FormatKind::WaveFormatEx) {
      cl_Audio_Info audio;
      audio.codec = WaveFormatName(type.wFormatTag);
      audio.sample_rate = std::to_string(type.nSamplesPerSec);
      // The bit-rate product is an unsigned 32-bit value and wraps as one.
      std::uint32_t product = static_cast<std::uint32_t>(type.wBitsPerSample) * type.nSamplesPerSec;
      audio.bit_rate = std::to_string(RoundHalfEven(static_cast<double>(product) / 100.0));
      audio.bits_per_sample = std::to_string(type.wBitsPerSample);
      audio.channels = std::to_string(type.nChannels);
      info.audio_streams.push_back(std::move(audio));
    }
  }
  return info;
}

cl_VideoFileInfo AnalyseMediaFile(const std::string& path, MediaProbe& probe) {
  return AnalyseMediaFile(path, probe, UserDecimalSeparator());
}

cl_VideoFileInfo AnalyseMediaFile(const std::string& path) {
  // A probe per call means concurrent calls share no probe state.
  FfmpegMediaProbe probe;
  return AnalyseMediaFile(path, probe);
}

}  // namespace qs
