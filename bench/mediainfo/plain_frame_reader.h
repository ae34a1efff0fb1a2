// The plain way to show frame N, for comparison with the frame reader: seek
// to the key frame before N, decode every picture up to N, convert it; a
// frame at most 48 after the last one read is reached by decoding on, as
// the reader did before it kept pictures. No picture is kept, nothing is
// left out; decoding uses the machine's threads as the frame reader's
// decoder does. Files of constant rate only (the benchmark's clips): frame
// N is the picture N frames after the first.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "mediainfo/frame_reader.h"

namespace qs::bench {

class PlainFrameReader {
 public:
  PlainFrameReader() = default;
  ~PlainFrameReader() { Close(); }
  PlainFrameReader(const PlainFrameReader&) = delete;
  PlainFrameReader& operator=(const PlainFrameReader&) = delete;

  bool Open(const std::string& path) {
    Close();
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format_, nullptr) < 0) return false;
    int index = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    stream_ = format_->streams[index];
    for (unsigned i = 0; i < format_->nb_streams; ++i)
      if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    decoder_ = avcodec_alloc_context3(codec);
    if (decoder_ == nullptr || avcodec_parameters_to_context(decoder_, stream_->codecpar) < 0)
      return false;
    decoder_->pkt_timebase = stream_->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    int rc = avcodec_open2(decoder_, codec, &options);
    av_dict_free(&options);
    if (rc < 0) return false;
    rate_ = stream_->avg_frame_rate;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    held_ = av_frame_alloc();
    // The first picture's time is frame 0.
    if (!Seek(0)) return false;
    while (Next())
      if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
        origin_ = frame_->best_effort_timestamp;
        return true;
      }
    return false;
  }

  // Frame `index` at width x height (the caller's sizes are valid): the
  // last picture at or before it.
  bool ReadFrame(std::int64_t index, int width, int height, RgbPicture& picture) {
    if (last_ >= 0 && index > last_ && index - last_ <= 48 && DecodeUpTo(index, true))
      return Convert(width, height, picture);
    last_ = -1;
    for (std::int64_t back_off = 0; back_off <= 8 * index + 8; back_off = back_off * 2 + 12) {
      std::int64_t target = std::max<std::int64_t>(0, index - back_off);
      if (!Seek(target)) return false;
      if (DecodeUpTo(index, false)) return Convert(width, height, picture);
      if (target == 0) break;
    }
    return false;
  }

  void Close() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    av_frame_free(&held_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    stream_ = nullptr;
    origin_ = AV_NOPTS_VALUE;
    last_ = -1;
  }

 private:
  // Decodes on until held_ is the last picture at or before `index`; after
  // a seek, pictures before the first key frame do not count. False when
  // none is (the seek landed after it).
  bool DecodeUpTo(std::int64_t index, bool trusted) {
    bool have = false;
    while (Next()) {
      trusted = trusted || frame_->key_frame;
      if (!trusted) continue;
      std::int64_t slot = Slot(frame_->best_effort_timestamp);
      if (slot > index) break;
      av_frame_unref(held_);
      av_frame_move_ref(held_, frame_);
      have = true;
      if (slot == index) break;
    }
    if (have) last_ = index;
    return have;
  }

  std::int64_t Slot(std::int64_t pts) const {
    return av_rescale_q_rnd(pts - origin_, stream_->time_base, av_inv_q(rate_),
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  }

  bool Seek(std::int64_t index) {
    // The start by its byte position where the format allows: a seek by
    // time to the first picture of a transport stream can land after it.
    if (index == 0 && !(format_->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
        av_seek_frame(format_, stream_->index, 0, AVSEEK_FLAG_BYTE) >= 0) {
      avcodec_flush_buffers(decoder_);
      ended_ = false;
      return true;
    }
    std::int64_t base = origin_;
    if (base == AV_NOPTS_VALUE)
      base = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
    std::int64_t ts = base + av_rescale_q(index, av_inv_q(rate_), stream_->time_base);
    if (avformat_seek_file(format_, stream_->index, INT64_MIN, ts, ts, 0) < 0) return false;
    avcodec_flush_buffers(decoder_);
    ended_ = false;
    return true;
  }

  // The next picture into frame_; false at the end.
  bool Next() {
    while (true) {
      int rc = avcodec_receive_frame(decoder_, frame_);
      if (rc == 0) return true;
      if (rc != AVERROR(EAGAIN) || ended_) return false;
      if (av_read_frame(format_, packet_) < 0) {
        ended_ = true;
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_->index) avcodec_send_packet(decoder_, packet_);
      av_packet_unref(packet_);
    }
  }

  bool Convert(int width, int height, RgbPicture& picture) {
    scaler_ = sws_getCachedContext(scaler_, held_->width, held_->height,
                                   static_cast<AVPixelFormat>(held_->format), width, height,
                                   AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return false;
    picture.width = width;
    picture.height = height;
    picture.stride = (width * 3 + 15) & ~15;
    picture.bytes.assign(static_cast<std::size_t>(picture.stride) * height, 0);
    std::uint8_t* planes[4] = {picture.bytes.data(), nullptr, nullptr, nullptr};
    int strides[4] = {picture.stride, 0, 0, 0};
    return sws_scale(scaler_, held_->data, held_->linesize, 0, held_->height, planes, strides) > 0;
  }

  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* held_ = nullptr;  // the picture found
  SwsContext* scaler_ = nullptr;
  AVRational rate_{25, 1};
  std::int64_t origin_ = AV_NOPTS_VALUE;
  bool ended_ = false;
  std::int64_t last_ = -1;  // the frame read last, while decoding can go on from it
};

}  // namespace qs::bench
