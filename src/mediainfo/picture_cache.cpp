#include "mediainfo/picture_cache.h"

#include <iterator>
#include <limits>
#include <utility>

namespace qs {

namespace {
constexpr std::int64_t kAnySlot = std::numeric_limits<std::int64_t>::min();
}  // namespace

void PictureCache::SetLimit(std::size_t limit_bytes) {
  limit_bytes_ = limit_bytes;
  MakeRoom(0, kAnySlot);
}

std::size_t PictureCache::BytesOf(const AVFrame& frame) {
  std::size_t bytes = 0;
  for (const AVBufferRef* buffer : frame.buf)
    if (buffer != nullptr) bytes += buffer->size;
  for (int i = 0; i < frame.nb_extended_buf; ++i) bytes += frame.extended_buf[i]->size;
  return bytes;
}

std::int64_t PictureCache::Distance(std::int64_t slot) const {
  // Slots and the focus are frame numbers of one file: no overflow.
  return slot > focus_ ? slot - focus_ : focus_ - slot;
}

void PictureCache::Drop(std::map<std::int64_t, Kept>::iterator at) {
  bytes_ -= at->second.bytes;
  // The picture before keeps its link: it tells where the next picture
  // starts, kept or not.
  pictures_.erase(at);
}

bool PictureCache::MakeRoom(std::size_t incoming, std::int64_t slot) {
  while (!pictures_.empty() && bytes_ + incoming > limit_bytes_) {
    // The farthest picture is at one end of the map.
    auto first = pictures_.begin();
    auto last = std::prev(pictures_.end());
    auto farthest = Distance(first->first) >= Distance(last->first) ? first : last;
    if (slot != kAnySlot && Distance(slot) >= Distance(farthest->first)) return false;
    Drop(farthest);
  }
  return bytes_ + incoming <= limit_bytes_;
}

void PictureCache::Keep(std::int64_t slot, const AVFrame& frame) {
  auto same = pictures_.find(slot);
  if (same != pictures_.end()) {
    if (same->second.pts == frame.best_effort_timestamp) return;  // decoded again
    Drop(same);
  }
  const std::size_t bytes = BytesOf(frame);
  if (!MakeRoom(bytes, slot)) return;
  av::FramePtr copy(av_frame_clone(&frame));
  if (!copy) return;
  bytes_ += bytes;
  Kept& kept = pictures_[slot];
  kept.slot = slot;
  kept.frame = std::move(copy);
  kept.pts = frame.best_effort_timestamp;
  kept.bytes = bytes;
}

void PictureCache::KeepConverted(std::int64_t slot, RgbPicture converted) {
  auto it = pictures_.find(slot);
  if (it == pictures_.end()) return;
  Kept kept = std::move(it->second);
  Drop(it);
  kept.frame.reset();
  kept.converted = std::move(converted);
  kept.bytes = kept.converted.bytes.size();
  if (!MakeRoom(kept.bytes, slot)) return;
  bytes_ += kept.bytes;
  pictures_[slot] = std::move(kept);
}

void PictureCache::Link(std::int64_t slot, std::int64_t next_slot) {
  auto it = pictures_.find(slot);
  if (it != pictures_.end() && next_slot > slot) it->second.next_slot = next_slot;
}

const PictureCache::Kept* PictureCache::Find(std::int64_t index) const {
  auto it = pictures_.upper_bound(index);
  if (it == pictures_.begin()) return nullptr;
  --it;
  const Kept& kept = it->second;
  // Until the next picture is known the picture answers for nothing, not
  // even its own slot: a later picture may round to the same one.
  if (kept.next_slot < 0 || index >= kept.next_slot) return nullptr;
  return &kept;
}

std::optional<std::int64_t> PictureCache::Nearest(std::int64_t index) const {
  if (pictures_.empty()) return std::nullopt;
  auto after = pictures_.lower_bound(index);
  if (after == pictures_.begin()) return after->first;
  auto before = std::prev(after);
  if (after == pictures_.end()) return before->first;
  return index - before->first <= after->first - index ? before->first : after->first;
}

const PictureCache::Kept* PictureCache::At(std::int64_t slot) const {
  auto it = pictures_.find(slot);
  return it == pictures_.end() ? nullptr : &it->second;
}

void PictureCache::Clear() {
  pictures_.clear();
  bytes_ = 0;
}

}  // namespace qs
