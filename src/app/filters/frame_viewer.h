// The Edit window's picture: exactly frame N of a file, with the crop
// margins drawn over it.
//
// Decoding runs on one worker thread that owns the FrameReader (Open, Close
// and ReadFrame happen there only). The window asks for frames with
// ShowFrame; while the worker decodes, later requests replace each other and
// only the newest is decoded next, so dragging the track bar stays smooth.
// Decoded pictures come back to the GUI thread as queued calls.
//
// A file that cannot be opened shows no picture; ShowFrame then does nothing.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "mediainfo/frame_reader.h"

namespace qs {

class FrameViewer : public QWidget {
  Q_OBJECT
 public:
  explicit FrameViewer(QWidget* parent = nullptr);
  ~FrameViewer() override;

  // Opens `path` (empty: none) on the worker and shows frame 0.
  void Open(const QString& path);
  // Shows frame `index` once it is decoded.
  void ShowFrame(std::int64_t index);
  // The crop margins drawn over the picture, in the file's pixels.
  void SetCrop(int top, int bottom, int left, int right);

  const QImage& picture() const { return picture_; }
  std::int64_t shown_frame() const { return shown_frame_; }
  bool has_picture() const { return !picture_.isNull(); }
  double frame_rate() const { return frame_rate_; }
  // The file's picture size as shown; empty until it is open.
  QSize source_size() const { return QSize(source_width_, source_height_); }

 signals:
  // Frame `index` is now shown; opened(false) when the file gave no picture.
  void frameShown(qint64 index);
  void opened(bool ok);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Run();
  void Post(std::int64_t generation, std::int64_t index, QImage image);

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<QString> open_request_;
  std::optional<std::int64_t> frame_request_;
  std::int64_t generation_ = 0;  // counts Open calls; stale pictures are dropped
  bool stop_ = false;

  FrameReader reader_;  // used by the worker only (CancelRead by anyone)
  std::thread worker_;

  // GUI thread.
  QImage picture_;
  std::int64_t shown_frame_ = -1;
  double frame_rate_ = 25.0;
  int source_width_ = 0;
  int source_height_ = 0;
  int crop_[4] = {0, 0, 0, 0};  // top, bottom, left, right
};

}  // namespace qs
