/*
 * Builds the key frame list on a thread that the constructor starts. Read opens the file through
 * FFmpeg, drops every stream but the indexed one, and notes the slot and byte position of each
 * timed key packet. The list is published under mutex_ only after a read to end of file with the
 * stamp unchanged. Ready hands out that shared list, and KeyAtOrBefore searches it. Setting stop_
 * ends both the packet loop and, through the interrupt callback, blocking FFmpeg calls.
 */
#include "mediainfo/key_frame_index.h"

#include <sys/stat.h>

#include <algorithm>

#include "mediainfo/av_handles.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace qs {

std::optional<FileStamp> FileStamp::Of(const std::string& path) {
  struct stat info {};
  // A path that cannot be stat'ed, or that is not a regular file, has no stamp.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

std::int64_t FrameNumbering::SlotOf(std::int64_t pts) const {
  // The offset from the first picture is converted from time-base units to frames. For example,
  // with time base 1/90000 and rate 25, an offset of 5400 is 1.5 frames, and rounding halves away
  // from zero gives slot 2.
  return av_rescale_q_rnd(pts - origin_pts, time_base, av_inv_q(rate),
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

KeyFrameIndex::KeyFrameIndex(std::string path, FileStamp stamp, int stream_index,
                             FrameNumbering numbering)
    : path_(std::move(path)),
      stamp_(stamp),
      stream_index_(stream_index),
      numbering_(numbering),
      thread_([this] { Read(); }) {}

KeyFrameIndex::~KeyFrameIndex() {
  stop_.store(true);
  thread_.join();
}

std::shared_ptr<const KeyFrameIndex::Keys> KeyFrameIndex::Ready() const {
  std::lock_guard lock(mutex_);
  return keys_;
}

const KeyFrame* KeyFrameIndex::KeyAtOrBefore(const Keys& keys, std::int64_t slot) {
  auto after = std::upper_bound(keys.begin(), keys.end(), slot,
                                [](std::int64_t s, const KeyFrame& key) { return s < key.slot; });
  // upper_bound needs keys sorted by slot. With slots 0, 50 and 100, slot 75 gives 50, and slot -1
  // gives null.
  return after == keys.begin() ? nullptr : &*std::prev(after);
}

void KeyFrameIndex::Read() {
  // Sets finished_ on every way out of Read, early returns included.
  struct Finish {
    std::atomic<bool>& finished;
    ~Finish() { finished.store(true); }
  } finish{finished_};

  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) return;
  // A nonzero return makes FFmpeg abandon the blocking call, so the destructor's join does not
  // wait on I/O.
  raw->interrupt_callback.callback = [](void* opaque) {
    return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0;
  };
  raw->interrupt_callback.opaque = &stop_;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + path_;
  int rc = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) return;  // avformat_open_input has freed the context
  av::FormatContextPtr format(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0 ||
      stream_index_ >= static_cast<int>(raw->nb_streams))
    return;
  // Discarded streams make av_read_frame skip their packets.
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (static_cast<int>(i) != stream_index_) raw->streams[i]->discard = AVDISCARD_ALL;

  Keys keys;
  av::PacketPtr packet = av::MakePacket();
  if (!packet) return;
  while (!stop_.load()) {
    rc = av_read_frame(raw, packet.get());
    if (rc < 0) break;
    // A packet without a timestamp or a byte position cannot be placed or sought to, so it is
    // skipped.
    if (packet->stream_index == stream_index_ && (packet->flags & AV_PKT_FLAG_KEY) &&
        packet->pts != AV_NOPTS_VALUE && packet->pos >= 0)
      keys.push_back({numbering_.SlotOf(packet->pts), packet->pos});
    av_packet_unref(packet.get());
  }
  // Only a file read to its end, unchanged meanwhile, gives an index.
  if (stop_.load() || rc != AVERROR_EOF || FileStamp::Of(path_) != stamp_) return;
  // Packets arrive in file order. A stable sort keeps key frames with equal slots in that order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const KeyFrame& a, const KeyFrame& b) { return a.slot < b.slot; });
  std::lock_guard lock(mutex_);
  keys_ = std::make_shared<const Keys>(std::move(keys));
}

}  // namespace qs
