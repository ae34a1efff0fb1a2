#include "mediainfo/frame_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "mediainfo/analyse.h"
#include "mediainfo/av_handles.h"
#include "mediainfo/display_turn.h"
#include "mediainfo/key_frame_index.h"
#include "mediainfo/picture_cache.h"
#include "mediainfo/reference_pictures.h"
#include "shared/text.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

namespace qs {

namespace {

// Decoding must not allocate without bound for absurd header sizes.
constexpr const char* kMaxDecodedPixels = "67108864";  // 8192 x 8192
constexpr int kMaxPictureSide = 16384;
// Without a whole-file index that shows where the key frames are, frames at
// most this far ahead of the position are reached by decoding on.
constexpr std::int64_t kForwardFramesWithoutIndex = 48;
// Video packets read at opening to learn whether pictures carry their own
// timestamps.
constexpr int kTimestampSurveyPackets = 120;
// How far back the first retry seeks when a seek lands after the frame asked
// for; each further retry seeks twice as far.
constexpr std::int64_t kFirstBackOffMs = 1000;
constexpr std::int64_t kNoSlot = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kEndSlot = std::numeric_limits<std::int64_t>::max();

int Aligned16(int bytes) {
  return (bytes + 15) & ~15;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

// A decoded picture with its frame slot (see the header's numbering).
struct SlottedFrame {
  av::FramePtr frame;
  std::int64_t slot = 0;
};

enum class Advance {
  Found,       // `held` is the picture asked for
  Missed,      // the position was already past it, or nothing could be decoded
  StartMoved,  // a seek to the start landed later than the first picture
  Cancelled,
};

}  // namespace

struct FrameReader::Impl {
  const std::atomic<bool>& cancel;
  // Cancelling applies to reading frames only; opening is never cut short.
  bool reading = false;
  const std::function<bool()>* stop = nullptr;  // PrepareSteps's, while it runs
  std::string path;

  av::FormatContextPtr format;
  av::CodecContextPtr decoder;
  AVStream* stream = nullptr;
  av::PacketPtr packet = av::MakePacket();
  av::ScalerPtr scaler;
  std::vector<std::uint8_t> unturned;  // the scaled picture before turning
  // After the decoder: its pictures hold references into the decoder's pools.
  PictureCache cache;
  std::size_t picture_bytes = 0;  // of one decoded picture, from the first
  std::int64_t last_index = -1;   // the frame read last
  int shown_width = 0;            // the size it was read at
  int shown_height = 0;
  std::int64_t last_stride = 0;  // how far the read before went back

  // Run-ups: pictures of packets before `full_from` that nothing refers to
  // are left out (when `can_leave_out`). `left_out` holds the slots of the
  // packets sent so since the last seek, less those whose picture came out,
  // so that an answer that could be a picture left out is known.
  bool can_leave_out = false;
  std::int64_t full_from = kNoSlot;
  std::multiset<std::int64_t> left_out;

  std::int64_t frame_count = 0;
  AVRational rate{25, 1};
  AVRational pixel_aspect{1, 1};
  DisplayTurn turn;
  std::int64_t origin_pts = AV_NOPTS_VALUE;  // timestamp of the first picture
  // Program streams store one timestamp for several pictures, and FFmpeg's
  // guesses for the others are off by a frame or two after a seek. There the
  // pictures are counted instead, from the start or from a key picture whose
  // number a counted run has found (`anchors`: frame number -> byte position
  // of its packet), which a byte seek can go back to.
  bool counted = false;
  bool container_index = false;  // the container brings an index of the video
  std::map<std::int64_t, std::int64_t> anchors;
  // The key frames found by reading the file through, once they are.
  const KeyFrameIndex* key_index = nullptr;  // the reader's, or none
  std::shared_ptr<const KeyFrameIndex::Keys> keys;
  bool keys_anchored = false;     // the keys are among the anchors
  std::int64_t anchor_slot = -1;  // the anchor a byte seek went to, until it comes out
  std::int64_t anchor_pos = -1;

  // Decoding position. `held` is the answer to the last read (the last
  // picture whose slot is at most the frame asked for); `ahead` is a picture
  // already taken from the decoder whose slot is past it.
  bool positioned = false;
  bool at_start = false;  // decoding from the file's start: every picture counts
  bool trusted = false;   // a key frame has come out since the seek
  bool demuxer_done = false;
  bool decoder_done = false;
  bool at_end = false;  // the decoder gave its last picture
  // A picture's time was not its packet's: leaving out cannot be trusted.
  bool times_guessed = false;
  std::int64_t last_slot = -1;  // of the last picture taken, for pictures without time
  SlottedFrame held;
  SlottedFrame ahead;

  Impl(const std::atomic<bool>& cancel_flag, std::size_t cache_limit)
      : cancel(cancel_flag), cache(cache_limit) {}

  // CancelRead cuts a read short anywhere, even inside the demuxer, where
  // a packet is then lost: the position is given up.
  bool Cancelled() const { return reading && cancel.load(std::memory_order_relaxed); }
  // PrepareSteps's `stop` ends a fill only between packets, so that the
  // next read can decode on from where it stopped.
  bool Stopped() const { return Cancelled() || (reading && stop != nullptr && (*stop)()); }

  static int Interrupt(void* opaque) { return static_cast<Impl*>(opaque)->Cancelled() ? 1 : 0; }

  bool OpenInput(std::string& error) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr || !packet) {
      avformat_free_context(raw);
      error = "out of memory";
      return false;
    }
    raw->interrupt_callback.callback = &Impl::Interrupt;
    raw->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // "file:" keeps a path such as "http:x" or "concat:a|b" a local file name.
    std::string url = "file:" + path;
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {  // avformat_open_input has freed the context
      error = "cannot open the file: " + AvError(rc);
      return false;
    }
    format.reset(raw);
    // An index the container brings is there before any packet is read;
    // demuxers that note key frames as they read start with none.
    std::vector<bool> brought_index;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
      brought_index.push_back(avformat_index_get_entries_count(raw->streams[i]) > 0);
    rc = avformat_find_stream_info(raw, nullptr);
    if (rc < 0) {
      error = "cannot read the streams: " + AvError(rc);
      return false;
    }
    int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0 || (raw->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      error = "the file has no video";
      return false;
    }
    stream = raw->streams[index];
    container_index = index < static_cast<int>(brought_index.size()) && brought_index[index];
    // Matroska keeps its index (the cues) after the pictures and reads it
    // at the first seek: a seek to the start reads it now, so that index
    // serves and the file is not read through for its key frames.
    if (!container_index && std::string_view(raw->iformat->name).starts_with("matroska") &&
        av_seek_frame(raw, index, 0, AVSEEK_FLAG_BACKWARD) >= 0)
      container_index = avformat_index_get_entries_count(stream) > 0;
    // The other streams are not read at all.
    for (unsigned i = 0; i < raw->nb_streams; ++i)
      if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;
    return true;
  }

  bool OpenDecoder(std::string& error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
      error = std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
      return false;
    }
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
      error = "cannot set up the decoder";
      return false;
    }
    decoder->pkt_timebase = stream->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "max_pixels", kMaxDecodedPixels, 0);
    av_dict_set(&options, "threads", "auto", 0);
    int rc = avcodec_open2(decoder.get(), codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
      error = "cannot open the decoder: " + AvError(rc);
      return false;
    }
    return true;
  }

  void ResetPosition() {
    positioned = false;
    at_start = false;
    trusted = false;
    demuxer_done = false;
    decoder_done = false;
    at_end = false;
    times_guessed = false;
    left_out.clear();
    last_slot = -1;
    anchor_slot = -1;
    anchor_pos = -1;
    held = {};
    ahead = {};
  }

  void PositionAtStart() {
    ResetPosition();
    positioned = true;
    at_start = true;
    trusted = true;
  }

  // For files that cannot seek to their start: open them again.
  bool Reopen(std::string& error) {
    bool was_reading = reading;
    reading = false;
    int index = stream->index;
    ResetPosition();
    // What comes out of the file opened again may not be what was kept.
    cache.Clear();
    decoder.reset();
    format.reset();
    stream = nullptr;
    bool ok = OpenInput(error) && OpenDecoder(error);
    reading = was_reading;
    if (!ok) return false;
    if (stream->index != index) {
      decoder.reset();
      error = "the file has changed";
      return false;
    }
    PositionAtStart();
    return true;
  }

  std::int64_t TimestampOfSlot(std::int64_t slot) const {
    return origin_pts + av_rescale_q(slot, av_inv_q(rate), stream->time_base);
  }

  FrameNumbering Numbering() const { return {stream->time_base, rate, origin_pts}; }
  std::int64_t SlotOfTimestamp(std::int64_t pts) const { return Numbering().SlotOf(pts); }

  // Takes the key frame index once it is ready.
  void TakeKeys() {
    if (key_index != nullptr && !keys) keys = key_index->Ready();
  }

  // The key frame at or before frame `slot` that the index knows, if any.
  const KeyFrame* KeyBefore(std::int64_t slot) const {
    return keys ? KeyFrameIndex::KeyAtOrBefore(*keys, slot) : nullptr;
  }

  std::int64_t SlotOf(const AVFrame& frame) const {
    std::int64_t pts = frame.best_effort_timestamp;
    if (counted || pts == AV_NOPTS_VALUE || origin_pts == AV_NOPTS_VALUE) {
      // Pictures without time follow each other one frame apart; after a
      // seek into the middle their place is unknown (-1).
      if (last_slot >= 0) return last_slot + 1;
      return at_start ? 0 : -1;
    }
    return SlotOfTimestamp(pts);
  }

  // The next picture out of the decoder, in presentation order; empty at the
  // end of the stream, on a decoding failure, or when cancelled.
  av::FramePtr NextPicture() {
    av::FramePtr frame = av::MakeFrame();
    if (!frame) return nullptr;
    while (!decoder_done && !Stopped()) {
      int rc = avcodec_receive_frame(decoder.get(), frame.get());
      if (rc == 0) return frame;
      if (rc != AVERROR(EAGAIN) || demuxer_done) {
        decoder_done = true;
        at_end = rc == AVERROR_EOF;
        break;
      }
      rc = av_read_frame(format.get(), packet.get());
      if (rc < 0) {
        if (Cancelled()) break;
        // The end, or a read error: take what the decoder still holds.
        demuxer_done = true;
        avcodec_send_packet(decoder.get(), nullptr);
        continue;
      }
      // A damaged packet is skipped; the decoder goes on with the next one.
      if (packet->stream_index == stream->index) {
        decoder->skip_frame = MayLeaveOut(*packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        avcodec_send_packet(decoder.get(), packet.get());
      }
      av_packet_unref(packet.get());
    }
    return nullptr;
  }

  // Whether the picture of `packet` may be left out if nothing refers to it
  // (the decoder tells from its header); noted in `left_out` when so. Only
  // pictures that carry their time: the frame they are must be known.
  bool MayLeaveOut(const AVPacket& packet) {
    if (!can_leave_out || counted || packet.pts == AV_NOPTS_VALUE || origin_pts == AV_NOPTS_VALUE)
      return false;
    std::int64_t slot = SlotOfTimestamp(packet.pts);
    if (slot >= full_from) return false;
    left_out.insert(slot);
    return true;
  }

  // Whether a picture left out lies in slots `from` to `to`: then the last
  // picture taken up to `to` may not be the one shown for it.
  bool LeftOutIn(std::int64_t from, std::int64_t to) const {
    auto it = left_out.lower_bound(from);
    return it != left_out.end() && *it <= to;
  }

  // Notes a picture taken from the decoder at `slot`: the picture before it
  // (`last_slot`) ends there, unless one left out lies between; kept when it
  // was decoded in full for the cache.
  void Passed(std::int64_t slot, const AVFrame& frame) {
    auto sent = left_out.find(slot);
    if (sent != left_out.end()) left_out.erase(sent);
    // Leaving out is told by packet times: they must be the pictures' own.
    if (frame.pts != frame.best_effort_timestamp) times_guessed = true;
    if (last_slot >= 0 && !LeftOutIn(last_slot, slot)) cache.Link(last_slot, slot);
    if (slot >= full_from) cache.Keep(slot, frame);
  }

  // Seeks to the key frame at or before frame `slot` less `back_off_ms`, or
  // to the start of the file when that lies before the first picture.
  bool SeekBefore(std::int64_t slot, std::int64_t back_off_ms) {
    ResetPosition();
    // Straight to the key frame the index knows (not the first: the start
    // is found as below).
    const KeyFrame* key =
        KeyBefore(slot - av_rescale_q(back_off_ms, AVRational{1, 1000}, av_inv_q(rate)));
    if (key != nullptr && key->slot > 0 &&
        av_seek_frame(format.get(), stream->index, key->pos, AVSEEK_FLAG_BYTE) >= 0) {
      avcodec_flush_buffers(decoder.get());
      positioned = true;
      return true;
    }
    std::int64_t target =
        TimestampOfSlot(slot) - av_rescale_q(back_off_ms, AVRational{1, 1000}, stream->time_base);
    bool to_start = target <= origin_pts;
    if (to_start) {
      target = origin_pts;
      if (stream->start_time != AV_NOPTS_VALUE) target = std::min(target, stream->start_time);
    }
    if (avformat_seek_file(format.get(), stream->index, INT64_MIN, target, target, 0) < 0)
      return false;
    avcodec_flush_buffers(decoder.get());
    if (to_start) {
      PositionAtStart();
    } else {
      positioned = true;
    }
    return true;
  }

  // Decodes on until the picture for frame `index` is held.
  Advance AdvanceTo(std::int64_t index) {
    while (true) {
      if (ahead.frame) {
        if (ahead.slot > index) break;
        held = std::move(ahead);
        ahead = {};
        continue;
      }
      av::FramePtr frame = NextPicture();
      if (!frame) break;
      bool key = frame->key_frame || frame->pict_type == AV_PICTURE_TYPE_I;
      if (!trusted) {
        // Pictures before the first key frame after a seek may refer to
        // pictures before the seek point.
        if (!key) continue;
        if (anchor_pos >= 0) {
          // After a byte seek only the anchor's own picture gives the count.
          if (frame->pkt_pos < anchor_pos) continue;
          if (frame->pkt_pos > anchor_pos) break;
          last_slot = anchor_slot - 1;
          anchor_pos = -1;
        }
        trusted = true;
      }
      std::int64_t slot = SlotOf(*frame);
      if (counted && key && frame->pkt_pos >= 0) anchors[slot] = frame->pkt_pos;
      if (slot < 0 && !at_start) {
        trusted = false;  // no way to place it after a seek into the middle
        continue;
      }
      // A seek to the start of a file without an index can land later.
      if (at_start && !held.frame && last_slot < 0 && slot > 0) return Advance::StartMoved;
      Passed(slot, *frame);
      last_slot = slot;
      ahead = {std::move(frame), slot};
    }
    if (at_end && last_slot >= 0) cache.Link(last_slot, kEndSlot);
    if (Stopped()) return Advance::Cancelled;
    return held.frame ? Advance::Found : Advance::Missed;
  }

  // The first frame a seek for frame `index` lands on or before, when the
  // key frames are known: the index read from the file, or the container's
  // own (whose times may be decoding times, a few frames earlier than the
  // picture's: rounded up, a seek for this frame still lands on that key
  // frame).
  std::optional<std::int64_t> FirstSlotOfGroup(std::int64_t index) const {
    if (const KeyFrame* key = KeyBefore(index)) return key->slot;
    if (counted || origin_pts == AV_NOPTS_VALUE || (format->iformat->flags & AVFMT_GENERIC_INDEX) ||
        avformat_index_get_entries_count(stream) == 0)
      return std::nullopt;
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(
        stream, TimestampOfSlot(index), AVSEEK_FLAG_BACKWARD);
    if (key == nullptr || key->timestamp == AV_NOPTS_VALUE) return std::nullopt;
    return av_rescale_q_rnd(key->timestamp - origin_pts, stream->time_base, av_inv_q(rate),
                            static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX));
  }

  // True when decoding on from the present position reaches frame `index`
  // no later than a seek would.
  bool CanReadOn(std::int64_t index) const {
    if (!positioned || (!held.frame && !at_start)) return false;
    std::int64_t position_slot = held.frame ? held.slot : 0;
    if (index < position_slot) return false;
    if (ahead.frame && ahead.slot > index) return true;  // the held picture is the answer
    if (index - position_slot <= kForwardFramesWithoutIndex) return true;
    // No key frame between the position and the target: a seek would go
    // back to before the position.
    if (const KeyFrame* key = KeyBefore(index)) return key->slot <= position_slot;
    std::int64_t position_pts = held.frame ? held.frame->best_effort_timestamp : origin_pts;
    // An index that demuxing builds as it goes does not know the key frames
    // ahead yet.
    bool whole_index = !(format->iformat->flags & AVFMT_GENERIC_INDEX) &&
                       avformat_index_get_entries_count(stream) > 0;
    if (position_pts == AV_NOPTS_VALUE || !whole_index) return false;
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(
        stream, TimestampOfSlot(index), AVSEEK_FLAG_BACKWARD);
    // No key frame between the position and the target: a seek would go
    // back to before the position.
    return key != nullptr && key->timestamp <= position_pts;
  }

  bool Convert(const AVFrame& frame, int width, int height, RgbPicture& picture,
               std::string& error) {
    // Scale to the shown size with the sides as stored, then turn.
    bool turned = turn.transpose || turn.mirror || turn.flip;
    int scaled_width = turn.transpose ? height : width;
    int scaled_height = turn.transpose ? width : height;
    auto source_format = static_cast<AVPixelFormat>(frame.format);
    scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height, source_format,
                                      scaled_width, scaled_height, AV_PIX_FMT_RGB24, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr));
    if (!scaler) {
      error = "cannot convert pictures of this kind";
      return false;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source_format);
    if (descriptor != nullptr && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
      // The file's colour matrix and range, so that colours come out as the
      // conversion shows them (BT.601 where the file does not say).
      int source_full = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
      sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(frame.colorspace), source_full,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    picture.width = width;
    picture.height = height;
    picture.stride = Aligned16(width * 3);
    picture.bytes.assign(static_cast<std::size_t>(picture.stride) * height, 0);
    int scaled_stride = turned ? Aligned16(scaled_width * 3) : picture.stride;
    std::uint8_t* scaled = picture.bytes.data();
    if (turned) {
      unturned.resize(static_cast<std::size_t>(scaled_stride) * scaled_height);
      scaled = unturned.data();
    }
    std::uint8_t* planes[4] = {scaled, nullptr, nullptr, nullptr};
    int strides[4] = {scaled_stride, 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <=
        0) {
      error = "cannot convert the picture";
      return false;
    }
    if (turned) Turn(scaled_stride, picture);
    return true;
  }

  // Writes the scaled picture in `unturned` into `picture`, turned.
  void Turn(int scaled_stride, RgbPicture& picture) const {
    for (int y = 0; y < picture.height; ++y) {
      std::uint8_t* out = picture.bytes.data() + static_cast<std::size_t>(y) * picture.stride;
      for (int x = 0; x < picture.width; ++x) {
        int sx = turn.mirror ? picture.width - 1 - x : x;
        int sy = turn.flip ? picture.height - 1 - y : y;
        if (turn.transpose) std::swap(sx, sy);
        const std::uint8_t* in =
            unturned.data() + static_cast<std::size_t>(sy) * scaled_stride + sx * 3;
        std::memcpy(out + x * 3, in, 3);
      }
    }
  }

  // Finds frame `index`: decode on when that is quicker, else seek before it
  // and decode forward, seeking further back while the seek lands after it.
  bool Find(std::int64_t index, std::string& error) {
    if (counted) return FindCounted(index, error);
    if (CanReadOn(index)) {
      Advance result = AdvanceTo(index);
      if (result == Advance::Found) return true;
      if (result == Advance::Cancelled) return Failed(index, error);
    }
    std::int64_t back_off_ms = 0;
    bool reopened = false;
    while (!Stopped()) {
      if (!SeekBefore(FirstNeeded(index), back_off_ms)) {
        if (Cancelled() || reopened || !Reopen(error)) break;
        reopened = true;
      }
      bool from_start = at_start;
      Advance result = AdvanceTo(index);
      if (result == Advance::Found) return true;
      if (result == Advance::Cancelled) break;
      if (result == Advance::StartMoved) {
        if (reopened || !Reopen(error)) break;
        reopened = true;
        result = AdvanceTo(index);
        if (result == Advance::Found) return true;
        break;
      }
      if (from_start) break;
      back_off_ms = back_off_ms == 0 ? kFirstBackOffMs : back_off_ms * 2;
    }
    return Failed(index, error);
  }

  // The first frame a read of frame `index` decodes in full: a seek goes to
  // the key frame before it.
  std::int64_t FirstNeeded(std::int64_t index) const {
    return full_from == kNoSlot ? index : std::clamp<std::int64_t>(full_from, 0, index);
  }

  // Find, made sure: when a picture left out could be the one for frame
  // `index`, or the pictures' times were guessed, the way is decoded again
  // in full.
  bool FindExact(std::int64_t index, std::string& error) {
    bool found = Find(index, error);
    if (!found || !(LeftOutIn(held.slot, index) || (times_guessed && !left_out.empty())))
      return found;
    if (times_guessed) can_leave_out = false;
    full_from = kNoSlot;
    ResetPosition();
    return Find(index, error);
  }

  // Frames before a frame decoded in full for stepping back: as many as
  // half the cache holds, at most kStepBackFrames.
  std::int64_t StepBackFrames() const {
    if (picture_bytes == 0) return kStepBackFrames;
    return std::clamp<std::int64_t>(
        static_cast<std::int64_t>(cache.limit_bytes() / 2 / picture_bytes), 1, kStepBackFrames);
  }

  // Whether the cache holds frame `index` in a form that can be shown at
  // width x height.
  const PictureCache::Kept* Cached(std::int64_t index, int width, int height) const {
    const PictureCache::Kept* kept = cache.Find(index);
    if (kept == nullptr || kept->frame) return kept;
    const RgbPicture& converted = kept->converted;
    return converted.width == width && converted.height == height ? kept : nullptr;
  }

  // Frame `index` at width x height into `picture`: from the cache, else
  // decoded; a picture the cache keeps is kept converted from then on.
  bool Read(std::int64_t index, int width, int height, RgbPicture& picture, std::string& error) {
    TakeKeys();
    cache.SetFocus(index);
    shown_width = width;
    shown_height = height;
    const std::int64_t stride = last_index - index;
    const bool step_back = stride == 1 || (stride > 0 && stride == last_stride);
    last_stride = stride;
    last_index = index;
    if (const PictureCache::Kept* kept = Cached(index, width, height)) {
      if (!kept->frame) {
        picture = kept->converted;
        return true;
      }
      return Show(kept->slot, *kept->frame, picture, error);
    }
    // A step back (one frame, or as far back as the step before) decodes in
    // full the stretch before the frame back to its key frame, for the
    // steps that follow (not further: that would seek to the key frame
    // before, and the step would wait for a whole group more); other reads
    // decode in full only the frame and what follows it.
    full_from = index;
    if (step_back)
      full_from = std::max(index - StepBackFrames() + 1, FirstSlotOfGroup(index).value_or(0));
    reading = true;
    bool found = FindExact(index, error);
    reading = false;
    // The cache keeps the decoded picture as it is: converting a copy for it
    // would cost every step forward a copy that only a step back uses.
    return found && Convert(*held.frame, shown_width, shown_height, picture, error);
  }

  // Converts `frame`, the picture of `slot`, at the shown size; the cache
  // keeps it converted.
  bool Show(std::int64_t slot, const AVFrame& frame, RgbPicture& picture, std::string& error) {
    if (!Convert(frame, shown_width, shown_height, picture, error)) return false;
    if (const PictureCache::Kept* kept = cache.At(slot); kept != nullptr && kept->frame)
      cache.KeepConverted(slot, picture);
    return true;
  }

  // Decodes the frames before `index` that steps back ask for into the
  // cache, unless half of them are there (one run-up serves many steps),
  // and converts them at the size last shown; then makes the step forward
  // decode on.
  void FillAround(std::int64_t index, const std::function<bool()>& should_stop) {
    const std::int64_t frames = StepBackFrames();
    const std::int64_t from = std::max<std::int64_t>(0, index - frames);
    std::int64_t missing = index - 1;
    while (missing >= from && cache.Find(missing) != nullptr) --missing;
    TakeKeys();
    cache.SetFocus(index);
    stop = &should_stop;
    reading = true;
    std::string error;
    if (missing >= from && index - 1 - missing < (frames + 1) / 2) {
      full_from = from;
      FindExact(missing, error);
    }
    for (std::int64_t slot = index - 1; slot >= from && !Stopped(); --slot) {
      const PictureCache::Kept* kept = cache.At(slot);
      RgbPicture converted;
      if (kept != nullptr && kept->frame && shown_width > 0 &&
          Convert(*kept->frame, shown_width, shown_height, converted, error))
        cache.KeepConverted(slot, std::move(converted));
    }
    // The step forward from the cache too; decoding it now also puts the
    // decoder there (a frame served from the cache leaves it where it was,
    // and the step would seek and run up from the key frame again).
    const std::int64_t next = index + 1;
    if (!Stopped() && next < frame_count && cache.Find(next) == nullptr) {
      full_from = index;
      FindExact(next, error);
    }
    reading = false;
    stop = nullptr;
  }

  bool Failed(std::int64_t index, std::string& error) {
    if (Stopped() && !Cancelled()) {
      error = "stopped";  // the position holds: nothing was lost
      return false;
    }
    ResetPosition();
    if (Cancelled()) {
      error = "cancelled";
    } else if (error.empty()) {
      error = "frame " + std::to_string(index) + " cannot be decoded";
    }
    return false;
  }

  // Counted pictures: decode on from the position, or from the last anchor
  // (else the start) before the frame, whichever is nearer.
  bool FindCounted(std::int64_t index, std::string& error) {
    if (keys && !keys_anchored) {
      for (const KeyFrame& key : *keys) anchors.emplace(key.slot, key.pos);
      keys_anchored = true;
    }
    while (!Cancelled()) {
      auto anchor = anchors.upper_bound(FirstNeeded(index));
      bool have_anchor = anchor != anchors.begin();
      if (have_anchor) --anchor;
      std::int64_t position_slot = held.frame ? held.slot : 0;
      bool can_read_on = positioned && (held.frame || at_start) && index >= position_slot &&
                         (index - position_slot <= kForwardFramesWithoutIndex || !have_anchor ||
                          anchor->first <= position_slot);
      if (!can_read_on) {
        if (have_anchor) {
          ResetPosition();
          if (av_seek_frame(format.get(), stream->index, anchor->second, AVSEEK_FLAG_BYTE) < 0) {
            anchors.erase(anchor);
            continue;
          }
          avcodec_flush_buffers(decoder.get());
          positioned = true;
          anchor_slot = anchor->first;
          anchor_pos = anchor->second;
        } else if (!SeekToStart() && !Reopen(error)) {
          break;
        }
      }
      Advance result = AdvanceTo(index);
      if (result == Advance::Found) return true;
      if (result == Advance::Cancelled || can_read_on || !have_anchor) break;
      anchors.erase(anchor);  // the anchor's picture did not come out where it was
    }
    return Failed(index, error);
  }

  bool SeekToStart() {
    ResetPosition();
    if (av_seek_frame(format.get(), stream->index, 0, AVSEEK_FLAG_BYTE) < 0) return false;
    avcodec_flush_buffers(decoder.get());
    PositionAtStart();
    return true;
  }

  // Whether the pictures carry their own timestamps: read the first video
  // packets of a stream format that may store fewer, then go back to the
  // start.
  bool SurveyTimestamps(std::string& error) {
    if (!(format->iformat->flags & AVFMT_TS_DISCONT) ||
        (format->iformat->flags & AVFMT_NO_BYTE_SEEK))
      return true;
    for (int seen = 0; seen < kTimestampSurveyPackets;) {
      if (av_read_frame(format.get(), packet.get()) < 0) break;
      if (packet->stream_index == stream->index) {
        ++seen;
        if (packet->pts == AV_NOPTS_VALUE) counted = true;
      }
      av_packet_unref(packet.get());
      if (counted) break;
    }
    return SeekToStart() || Reopen(error);
  }
};

FrameReader::FrameReader() : impl_(std::make_unique<Impl>(cancel_, cache_limit_)) {}

FrameReader::~FrameReader() = default;

void FrameReader::Close() {
  impl_ = std::make_unique<Impl>(cancel_, cache_limit_);
  // A file let go is not read on; a finished index stays for the next Open.
  if (key_index_ && !key_index_->Finished()) key_index_.reset();
}

void FrameReader::UseKeyFrameIndex(const std::string& path) {
  Impl& impl = *impl_;
  std::optional<FileStamp> stamp = FileStamp::Of(path);
  // Only containers without an index of their own that can be read from a
  // byte position.
  if (!stamp || impl.container_index || (impl.format->iformat->flags & AVFMT_NO_BYTE_SEEK)) return;
  // Once per file: the same file, unchanged, keeps the index it has.
  if (!key_index_ || key_index_->path() != path || key_index_->stamp() != *stamp)
    key_index_ =
        std::make_unique<KeyFrameIndex>(path, *stamp, impl.stream->index, impl.Numbering());
  impl.key_index = key_index_.get();
}

bool FrameReader::IsOpen() const {
  return impl_->decoder != nullptr;
}

bool FrameReader::Open(const std::string& path, std::string& error) {
  Close();
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    error = "no such file";
    return false;
  }
  auto impl = std::make_unique<Impl>(cancel_, cache_limit_);
  impl->path = path;
  if (!impl->OpenInput(error) || !impl->OpenDecoder(error)) return false;

  AVStream* stream = impl->stream;
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
    impl->rate = stream->avg_frame_rate;
  else if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
    impl->rate = stream->r_frame_rate;
  AVRational sar = av_guess_sample_aspect_ratio(impl->format.get(), stream, nullptr);
  if (sar.num > 0 && sar.den > 0) impl->pixel_aspect = sar;
  impl->turn = DisplayTurnOf(stream);
  impl->can_leave_out = CanLeaveOutUnreferencedPictures(*stream->codecpar);
  if (!impl->SurveyTimestamps(error)) return false;

  // The first picture fixes the origin of the frame numbers and shows that
  // the stream can be decoded at all; it stays ready for frame 0.
  impl->PositionAtStart();
  av::FramePtr first = impl->NextPicture();
  if (!first) {
    error = "no picture of the video can be decoded";
    return false;
  }
  impl->origin_pts = first->best_effort_timestamp;
  impl->last_slot = 0;
  impl->picture_bytes = PictureCache::BytesOf(*first);
  impl->cache.Keep(0, *first);
  if (impl->counted && first->pkt_pos >= 0) impl->anchors[0] = first->pkt_pos;
  impl->ahead = {std::move(first), 0};

  // The same count as the file's analysis.
  cl_VideoFileInfo info = AnalyseMediaFile(path);
  impl->frame_count = std::max<std::int64_t>(0, ParseInt64(info.video.frame_count).value_or(0));
  impl_ = std::move(impl);
  UseKeyFrameIndex(path);
  return true;
}

std::int64_t FrameReader::FrameCount() const {
  return impl_->frame_count;
}

double FrameReader::FrameRate() const {
  return IsOpen() ? av_q2d(impl_->rate) : 0.0;
}

int FrameReader::Width() const {
  if (!IsOpen()) return 0;
  return impl_->turn.ShownWidth(impl_->decoder->width, impl_->decoder->height);
}

int FrameReader::Height() const {
  if (!IsOpen()) return 0;
  return impl_->turn.ShownHeight(impl_->decoder->width, impl_->decoder->height);
}

double FrameReader::PixelAspect() const {
  // A turned picture turns its pixels too.
  AVRational sar = impl_->turn.transpose ? av_inv_q(impl_->pixel_aspect) : impl_->pixel_aspect;
  return av_q2d(sar);
}

int FrameReader::Rotation() const {
  return impl_->turn.degrees;
}

void FrameReader::CancelRead() {
  cancel_.store(true);
}

bool FrameReader::ReadFrame(std::int64_t index, int width, int height, RgbPicture& picture,
                            std::string& error) {
  Impl& impl = *impl_;
  if (!IsOpen()) {
    error = "no file is open";
    return false;
  }
  if (index < 0 || index >= impl.frame_count) {
    error = "frame " + std::to_string(index) + " is outside the clip (" +
            std::to_string(impl.frame_count) + " frames)";
    return false;
  }
  if (!PictureSize(width, height, error)) return false;
  cancel_.store(false);
  error.clear();
  return impl.Read(index, width, height, picture, error);
}

bool FrameReader::PictureSize(int& width, int& height, std::string& error) const {
  if (width <= 0) width = Width();
  if (height <= 0) height = Height();
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    error = "the picture size is too large";
    return false;
  }
  return true;
}

void FrameReader::SetCacheLimit(std::size_t bytes) {
  cache_limit_ = bytes;
  impl_->cache.SetLimit(bytes);
}

bool FrameReader::HasKeyFrameIndex() const {
  return impl_->key_index != nullptr && impl_->key_index->Ready() != nullptr;
}

std::size_t FrameReader::CacheBytes() const {
  return impl_->cache.bytes();
}

bool FrameReader::IsCached(std::int64_t index) const {
  return IsOpen() && impl_->cache.Find(index) != nullptr;
}

bool FrameReader::DecodesOnTo(std::int64_t index) const {
  // Counted pictures find their way by anchors: not told here.
  return IsOpen() && !impl_->counted && impl_->CanReadOn(index);
}

bool FrameReader::ReadNearest(std::int64_t index, int width, int height, RgbPicture& picture,
                              std::int64_t& shown, std::string& error) {
  Impl& impl = *impl_;
  std::optional<std::int64_t> nearest = IsOpen() ? impl.cache.Nearest(index) : std::nullopt;
  if (!nearest) {
    error = "no picture is decoded yet";
    return false;
  }
  if (!PictureSize(width, height, error)) return false;
  shown = *nearest;
  const PictureCache::Kept& kept = *impl.cache.At(shown);
  if (kept.frame) return impl.Convert(*kept.frame, width, height, picture, error);
  if (kept.converted.width != width || kept.converted.height != height) {
    error = "the picture is kept at another size";
    return false;
  }
  picture = kept.converted;
  return true;
}

void FrameReader::PrepareSteps(std::int64_t index, const std::function<bool()>& stop) {
  if (!IsOpen() || index <= 0 || index >= impl_->frame_count) return;
  cancel_.store(false);
  impl_->FillAround(index, stop);
}

}  // namespace qs
