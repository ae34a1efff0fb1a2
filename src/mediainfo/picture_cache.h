// The frame reader's cache of decoded pictures, so that showing a frame
// again (a step back, a step forward over what was decoded) costs no
// decoding. Private to mediainfo/.
//
// A picture is kept as the decoder gave it (its buffers shared, not
// copied); once it has been converted for showing, the converted picture
// takes its place, so that showing it again at that size is a copy. It
// stands for its frame slot and every slot up to the next picture's, once
// Link has told where the next one starts.
//
// The cache never holds more than its limit in bytes (the decoded buffers'
// sizes, or the converted pictures'); to make room it drops the pictures
// farthest from the focus, the frame asked for last. Not thread-safe: the
// reader's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "mediainfo/av_handles.h"
#include "mediainfo/frame_reader.h"

namespace qs {

class PictureCache {
 public:
  // A kept picture: the decoded one, or (frame null) the converted one.
  struct Kept {
    std::int64_t slot = 0;
    av::FramePtr frame;
    RgbPicture converted;
    std::int64_t pts = 0;  // tells the same picture decoded again
    std::size_t bytes = 0;
    std::int64_t next_slot = -1;  // -1 while unknown
  };

  explicit PictureCache(std::size_t limit_bytes) : limit_bytes_(limit_bytes) {}

  // Lowers or raises the limit; pictures over a lower limit go at once.
  void SetLimit(std::size_t limit_bytes);
  std::size_t limit_bytes() const { return limit_bytes_; }
  std::size_t bytes() const { return bytes_; }

  // The frame the pictures are kept around.
  void SetFocus(std::int64_t slot) { focus_ = slot; }

  // Keeps a reference to `frame` as the picture of `slot`. The same picture
  // kept before stays as it is; another one of the same slot (a rate that
  // rounds two pictures to one frame) is replaced, the later being the one
  // shown. Nothing when the picture would be the first to go.
  void Keep(std::int64_t slot, const AVFrame& frame);
  // The picture of `slot` converted: kept in place of the decoded one.
  void KeepConverted(std::int64_t slot, RgbPicture converted);
  // The picture after the one at `slot` starts at `next_slot` (INT64_MAX:
  // it is the last picture of the video). Nothing when `slot` is not kept.
  void Link(std::int64_t slot, std::int64_t next_slot);

  // The picture shown for frame `index`, or null when it is not known.
  const Kept* Find(std::int64_t index) const;
  // The slot of the kept picture nearest to frame `index`, if any.
  std::optional<std::int64_t> Nearest(std::int64_t index) const;
  const Kept* At(std::int64_t slot) const;

  void Clear();

  // The bytes a decoded picture holds.
  static std::size_t BytesOf(const AVFrame& frame);

 private:
  std::int64_t Distance(std::int64_t slot) const;
  // Drops the farthest pictures until `incoming` more bytes fit; false
  // when a picture at `slot` would itself be the farthest.
  bool MakeRoom(std::size_t incoming, std::int64_t slot);
  void Drop(std::map<std::int64_t, Kept>::iterator at);

  std::size_t limit_bytes_;
  std::size_t bytes_ = 0;
  std::int64_t focus_ = 0;
  std::map<std::int64_t, Kept> pictures_;  // by slot
};

}  // namespace qs
