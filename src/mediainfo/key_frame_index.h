// Where the key frames of a video are, found once per file by reading it
// through on a thread of its own, for the frame reader of a file whose
// container keeps no index (transport and program streams): a seek can then
// go straight to the key frame before a frame, by its byte position, and the
// reader knows whether a key frame lies between its position and a frame
// ahead. Files with an index of their own (MP4, Matroska, AVI) need none.
// Private to mediainfo/.
//
// Each key frame whose packet carries its time is noted with its frame slot
// (numbered as the reader numbers frames) and the byte position of its
// packet. A file that is changed or replaced while it is read gives no
// index; a seek that lands elsewhere than the index says is caught by the
// reader, which finds the frame the slower way.
//
// Threads: the constructor starts the reading thread; Ready and Finished
// may be called from any thread; the destructor stops the reading (at the
// next packet) and waits for the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace qs {

// What tells one version of a file from another.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
  static std::optional<FileStamp> Of(const std::string& path);
};

// How timestamps of a stream become frame slots: the time after the first
// picture in frames, rounded to the nearest (halves away from 0), as the
// conversion's rate filter places a picture.
struct FrameNumbering {
  AVRational time_base{1, 1};
  AVRational rate{25, 1};
  std::int64_t origin_pts = 0;  // the first picture's time
  std::int64_t SlotOf(std::int64_t pts) const;
};

struct KeyFrame {
  std::int64_t slot = 0;
  std::int64_t pos = 0;  // byte position of its packet
};

class KeyFrameIndex {
 public:
  using Keys = std::vector<KeyFrame>;  // by slot

  KeyFrameIndex(std::string path, FileStamp stamp, int stream_index, FrameNumbering numbering);
  ~KeyFrameIndex();
  KeyFrameIndex(const KeyFrameIndex&) = delete;
  KeyFrameIndex& operator=(const KeyFrameIndex&) = delete;

  // The key frames once the whole file is read; null before, and for good
  // when no index could be made.
  std::shared_ptr<const Keys> Ready() const;
  // Whether the reading is over, with or without an index.
  bool Finished() const { return finished_.load(); }
  const std::string& path() const { return path_; }
  const FileStamp& stamp() const { return stamp_; }

  // The last key frame at or before `slot` in `keys`, if any.
  static const KeyFrame* KeyAtOrBefore(const Keys& keys, std::int64_t slot);

 private:
  void Read();

  const std::string path_;
  const FileStamp stamp_;
  const int stream_index_;
  const FrameNumbering numbering_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  mutable std::mutex mutex_;
  std::shared_ptr<const Keys> keys_;  // under mutex_
  std::thread thread_;
};

}  // namespace qs
