// The media probe: what the analysis of a file needs to know about its
// streams, in the shape of the published Windows format blocks (bitmap header
// of a video stream, wave format of an audio stream), so that the analysis
// rules can be written once against real files and fakes alike.
//
// Thread use: a probe instance holds the one file it has open; use one
// instance per thread (they are cheap to make). Different instances may be
// used on different threads at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// The kind of format block a stream's media type carries.
enum class FormatKind {
  VideoInfo,     // VIDEOINFOHEADER: bitmap header only
  VideoInfo2,    // VIDEOINFOHEADER2: bitmap header + picture aspect ratio
  MPEGVideo,     // MPEG1VIDEOINFO (begins with a VIDEOINFOHEADER)
  MPEG2Video,    // MPEG2VIDEOINFO (begins with a VIDEOINFOHEADER2)
  WaveFormatEx,  // WAVEFORMATEX
  Other,         // any other format type: contributes nothing
};

// A stream's media type: the format kind and the fields of its block that the
// analysis reads. Fields that do not belong to the kind stay 0.
struct StreamMediaType {
  FormatKind kind = FormatKind::Other;
  bool has_format_block = true;  // false: the block is absent (cbFormat 0)

  // Bitmap header (video kinds).
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;        // negative for top-down bitmaps
  std::uint32_t biCompression = 0;  // FourCC, least significant byte first
  // Picture aspect ratio (VideoInfo2 and MPEG2Video).
  std::uint32_t dwPictAspectRatioX = 0;
  std::uint32_t dwPictAspectRatioY = 0;

  // Wave format (WaveFormatEx).
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint16_t wBitsPerSample = 0;
};

// One stream as the probe sees it. Each optional is empty when that value
// cannot be read for the stream.
struct ProbedStream {
  std::optional<double> length_seconds;
  std::optional<double> frame_rate;  // frames per second
  std::optional<StreamMediaType> media_type;
  // Video: the picture's bits per sample (0 when unknown) and its transfer
  // by FFmpeg's name ("smpte2084"; empty when the file does not say).
  int bit_depth = 0;
  std::string color_transfer;
};

class MediaProbe {
 public:
  virtual ~MediaProbe() = default;

  // Opens the file at `path`, closing any file opened before. False when the
  // file cannot be opened or its streams cannot be enumerated.
  virtual bool Open(const std::string& path) = 0;

  // Number of streams of the open file; empty when it cannot be told.
  virtual std::optional<int> StreamCount() = 0;

  // Stream `index` (0-based) of the open file; empty when the stream cannot
  // be selected.
  virtual std::optional<ProbedStream> Stream(int index) = 0;
};

// The probe on FFmpeg's libraries (libavformat, libavcodec).
//
// Opening reads the container header and at most a few megabytes or a few
// seconds of packets (never the whole file) and gives up after a wall-clock
// limit, so truncated, random or endless inputs neither hang nor crash it.
// Only regular files are opened, through FFmpeg's "file" protocol alone: a
// path never turns into a network address or another protocol.
//
// How FFmpeg's streams are mapped:
// - Video: MPEG-1 video -> MPEGVideo; MPEG-2 video -> MPEG2Video; any other
//   codec with a known, non-square sample aspect -> VideoInfo2; the rest ->
//   VideoInfo. Cover pictures (attached pictures) are not video: Other.
//   biWidth/biHeight are the coded width and height, swapped when the
//   stream's display matrix turns the picture by 90 or 270 degrees (phone
//   videos), since FFmpeg turns the frames so when it converts. The picture
//   aspect X:Y is the display aspect (width x sample aspect : height) of the
//   picture as shown, reduced; square pixels are assumed when the sample
//   aspect is unknown.
//   biCompression: the container's codec tag when it is a FourCC that
//   CodecDescription knows; otherwise FFmpeg's RIFF (AVI) tag for the codec
//   (avformat_get_riff_video_tags) when the table knows that one, so that for
//   example H.264 from an MP4 file ("avc1") reads as "H264"; "mp4v" for
//   MPEG-4 Part 2 without a known tag; otherwise the container's tag, else the
//   RIFF tag; 0 (uncompressed, "RGB") only for raw video; any other codec
//   without a tag gets the first four letters of FFmpeg's codec name ("hevc").
// - Audio -> WaveFormatEx. wFormatTag: the container's tag when it is a
//   16-bit wave tag that WaveFormatName knows; otherwise FFmpeg's RIFF tag
//   for the codec (avformat_get_riff_audio_tags); otherwise the container's
//   tag when it fits 16 bits (Opus, which FFmpeg's table lacks, gets its
//   registered tag 0x704F first); otherwise 0. An AVI or WAVE file whose own
//   header says 0xFFFE (extensible wave format) gives 0xFFFE: FFmpeg would
//   report the sub-format's tag instead. nChannels and nSamplesPerSec as
//   stored. wBitsPerSample: the coded bits per sample, else the codec's fixed
//   sample size (PCM, ADPCM), else the bits of a lossless source (FLAC), else
//   0 as for compressed formats.
// - Subtitles, data and attachments -> Other.
// - Length: the stream's own duration; for AVI streams without one (sound),
//   the header's length in time-base units; else the file's duration; else
//   empty.
// - Frame sizes are the ones the headers give, also when the size is too
//   large to decode a frame here (decoding is capped at 8192 x 8192 pixels).
// - Frame rate (video only): the average frame rate, else the container's
//   base rate; empty when neither is known. Bit depth and transfer (video
//   only) from the stream's pixel format and colour description.
class FfmpegMediaProbe final : public MediaProbe {
 public:
  struct Limits {
    std::int64_t probe_bytes = 5'000'000;  // bytes read to find the streams
    std::int64_t analyze_us = 5'000'000;   // media time read to find the streams
    int wall_clock_ms = 10'000;            // give up opening after this long
  };

  FfmpegMediaProbe();
  explicit FfmpegMediaProbe(Limits limits);
  ~FfmpegMediaProbe() override;
  FfmpegMediaProbe(const FfmpegMediaProbe&) = delete;
  FfmpegMediaProbe& operator=(const FfmpegMediaProbe&) = delete;

  bool Open(const std::string& path) override;
  std::optional<int> StreamCount() override;
  std::optional<ProbedStream> Stream(int index) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Silences FFmpeg's own console messages (process-wide). For front ends that
// print their own output, such as the command-line tool.
void QuietMediaLibraryLog();

}  // namespace qs
