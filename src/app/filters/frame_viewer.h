// The Edit window's picture: exactly frame N of a file, with the crop
// margins drawn over it.
//
// Decoding runs on a PictureWorker that owns the FrameReader (Open, Close
// and ReadFrame happen there only). The window asks for frames with
// ShowFrame; while the worker decodes, later requests replace each other and
// only the newest is decoded next, so dragging the track bar stays smooth.
// Decoded pictures come back to the GUI thread as queued calls.
//
// A frame that takes a seek and a run-up to decode is preceded, when the
// reader has decoded a picture near it, by that picture at once, labelled
// with the frame it is (stand_in()); the frame asked for replaces it as soon
// as it is decoded, so the last picture shown is always the exact one. In
// idle time the frames before the one shown are decoded for stepping back.
//
// A file that cannot be opened shows no picture; ShowFrame then does nothing.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "app/picture_worker.h"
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
  // The frame the picture on show is.
  std::int64_t shown_frame() const { return shown_frame_; }
  // Whether that picture stands in, labelled, for the frame asked for
  // while that one is decoded.
  bool stand_in() const { return stand_in_; }
  // The label over a stand-in picture.
  QString StandInLabel() const;
  bool has_picture() const { return !picture_.isNull(); }
  double frame_rate() const { return frame_rate_; }
  // The file's picture size as shown; empty until it is open.
  QSize source_size() const { return QSize(source_width_, source_height_); }

 signals:
  // Frame `index`, the one asked for, is now shown (stand-ins do not
  // count); opened(false) when the file gave no picture.
  void frameShown(qint64 index);
  // Frame `frame` is shown, labelled, while frame `asked` is decoded.
  void standInShown(qint64 frame, qint64 asked);
  void opened(bool ok);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // On the worker.
  void OpenOnWorker(std::int64_t generation, const QString& path);
  void ReadOnWorker(std::int64_t generation, std::int64_t index);
  // The picture of frame `index` for the request of frame `asked`: a
  // stand-in when they differ.
  void Post(std::int64_t generation, std::int64_t index, std::int64_t asked, const RgbPicture& rgb);
  void PostFailed(std::int64_t generation);
  static void DrawLabel(QPainter& painter, const QRect& target, const QString& text);

  // The worker's alone (CancelRead by anyone).
  FrameReader reader_;
  bool open_ = false;
  std::int64_t last_read_ = -1;  // the frame read last, -1 when none is
  int decode_width_ = 0;
  int decode_height_ = 0;

  // GUI thread.
  QImage picture_;
  std::int64_t shown_frame_ = -1;
  std::int64_t asked_frame_ = -1;  // what a stand-in stands in for
  bool stand_in_ = false;
  QImage exact_picture_;  // while a stand-in is shown: the exact picture before
  std::int64_t exact_frame_ = -1;
  double frame_rate_ = 25.0;
  int source_width_ = 0;
  int source_height_ = 0;
  int crop_[4] = {0, 0, 0, 0};  // top, bottom, left, right

  PictureWorker worker_{this, [this] { reader_.CancelRead(); }};  // last: goes first
};

}  // namespace qs
