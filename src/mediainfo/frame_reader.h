// Reads single frames of a video file exactly, for the Edit window's viewer:
// frame N is the picture that the job's script shows as its frame N.
//
// Frame numbers: the script's source runs the video at its frame rate from
// the first picture on, whatever timestamp that picture carries (transport
// streams start at 1.4 s, edited files anywhere). Frame N is therefore the
// last picture, in presentation order, whose time after the first picture,
// counted in frames and rounded to the nearest one, is at most N. For a file
// of constant rate that is simply the N-th picture; a file of variable rate
// repeats or skips pictures exactly as the conversion does.
//
// How a frame is found: from the picture cache when it holds it, else seek
// to the key frame before it and decode forward. Pictures that come out of
// the decoder before the first key frame after a seek are not trusted (they
// may refer to pictures before the seek point); when the seek lands after N,
// or only such pictures come before N (B-frames of an open GOP), the reader
// seeks further back and tries again. Reading forward from the last frame
// read (the next frame, or a few frames on) continues decoding without a
// seek. On the way to N, pictures that nothing refers to are left out where
// the codec says so before decoding (reference_pictures.h); the picture
// shown for N and every picture it refers to are always decoded in full.
//
// Files whose container keeps no index of the video (transport and program
// streams) are read through once in the background for their key frames
// (key_frame_index.h); until that is done, seeks are found as above.
//
// The cache keeps pictures as decoded, up to a limit in bytes: the frames
// decoded in full on the way (the stretch before N after a step back, the
// frames passed when reading forward). PrepareSteps fills it with the
// stretch before a frame in idle time.
//
// Pictures are turned as the file's display matrix says (phone videos), the
// way FFmpeg turns them when it converts: Width() x Height() is the size the
// user sees.
//
// Thread contract: a FrameReader is not thread-safe. Every member but
// CancelRead must be called by one thread at a time; a reader may be made on
// one thread and used on a worker from then on. CancelRead is the one
// exception: any thread may call it at any time. Different readers are
// independent and may be used on different threads at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qs {

class KeyFrameIndex;

// A decoded picture: 8-bit red, green and blue per pixel, rows top to bottom.
struct RgbPicture {
  int width = 0;
  int height = 0;
  int stride = 0;                   // bytes from one row to the next (a multiple of 16)
  std::vector<std::uint8_t> bytes;  // stride x height bytes; each row starts with width x 3
};

class FrameReader {
 public:
  FrameReader();
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Opens the first video stream of the file at `path` (a cover picture is
  // not video) and decodes its first picture. Closes the file opened before.
  // False with one line in `error` when the file cannot be opened, has no
  // video, or no picture of it can be decoded. Only regular files are read,
  // through FFmpeg's file protocol alone.
  bool Open(const std::string& path, std::string& error);
  void Close();
  bool IsOpen() const;

  // The frame count the file's analysis reports (its frame_count), so that a
  // viewer and the trim range agree. Frames 0 to FrameCount() - 1 can be
  // read; past the last picture the file holds, the last picture is shown.
  // 0 when the analysis cannot count the frames: then no frame can be read.
  std::int64_t FrameCount() const;
  // Frames per second used to number the frames.
  double FrameRate() const;
  // The picture size as shown (after turning), in pixels.
  int Width() const;
  int Height() const;
  // Width over height of one pixel as shown (1 for square pixels and when
  // the file does not say): fit Width() * PixelAspect() x Height() to keep
  // the shape.
  double PixelAspect() const;
  // Degrees the stored pictures are turned clockwise to be shown: 0, 90,
  // 180 or 270.
  int Rotation() const;

  // Decodes frame `index` into `picture`, scaled to `width` x `height`
  // (0 or less for Width() or Height()). False with one line in `error` when
  // the index is outside 0 to FrameCount() - 1, the frame cannot be decoded,
  // or CancelRead stopped it.
  bool ReadFrame(std::int64_t index, int width, int height, RgbPicture& picture,
                 std::string& error);

  // Makes a ReadFrame (or PrepareSteps) running on another thread
  // return false soon ("cancelled"). A read that starts later is not
  // affected.
  void CancelRead();

  // Whether the key frames of the open file are known from reading it
  // through (only files whose container keeps no index are read so).
  bool HasKeyFrameIndex() const;

  // The most the picture cache holds, in bytes of decoded pictures. Kept
  // across Open and Close; a lower limit drops pictures at once.
  static constexpr std::size_t kDefaultCacheBytes = std::size_t{256} << 20;
  void SetCacheLimit(std::size_t bytes);
  std::size_t CacheLimit() const { return cache_limit_; }
  // What the cache holds now, in bytes.
  std::size_t CacheBytes() const;
  // Whether ReadFrame(index, ...) would take the picture from the cache.
  bool IsCached(std::int64_t index) const;

  // Whether ReadFrame(index, ...) would decode on from the frame read last
  // (the next frame, a few frames on) rather than seek: then it is quick.
  bool DecodesOnTo(std::int64_t index) const;

  // At once, without decoding: the cached picture nearest to frame `index`
  // and, in `shown`, the frame it is. For showing something while frame
  // `index` is decoded, labelled as another frame. False when the cache is
  // empty (or the size is refused as by ReadFrame).
  bool ReadNearest(std::int64_t index, int width, int height, RgbPicture& picture,
                   std::int64_t& shown, std::string& error);

  // Frames before a frame decoded in full for stepping back.
  static constexpr std::int64_t kStepBackFrames = 48;
  // Decodes into the cache the frames before `index` (kStepBackFrames of
  // them, fewer when the cache limit is tight), so that stepping back from
  // `index` costs no decoding; nothing while half of them are cached.
  // Returns when they are cached, when they cannot be decoded, or soon
  // after `stop` returns true (asked between packets, on this thread); a
  // fill stopped so is taken up where it stopped by the next read or fill
  // that decodes on. Then the same for the step forward: frame `index` + 1
  // into the cache, the decoder left after it, so that the steps forward
  // decode on rather than seek (a frame served from the cache leaves the
  // decoder elsewhere). For idle time.
  void PrepareSteps(std::int64_t index, const std::function<bool()>& stop);

 private:
  struct Impl;
  // Starts (or keeps, for the same file unchanged) the key frame index of
  // a file whose container has none.
  void UseKeyFrameIndex(const std::string& path);
  // The size a picture is converted to (0 or less: the shown size); false
  // with `error` when it is too large.
  bool PictureSize(int& width, int& height, std::string& error) const;

  std::atomic<bool> cancel_{false};  // read by the decoding thread, set by any
  std::size_t cache_limit_ = kDefaultCacheBytes;
  std::unique_ptr<KeyFrameIndex> key_index_;  // read on a thread of its own
  std::unique_ptr<Impl> impl_;                // uses key_index_
};

}  // namespace qs
