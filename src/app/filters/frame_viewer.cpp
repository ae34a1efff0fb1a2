#include "app/filters/frame_viewer.h"
#include "app/path_text.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace qs {
namespace {
// Pictures are decoded at most this wide; the viewer scales them to fit.
constexpr int kMaxDecodeWidth = 960;
// How near a decoded picture must be to stand in for a frame on its way.
constexpr double kStandInSeconds = 10;
// How long the worker waits for another request before it decodes the
// frames before the one shown.
constexpr std::chrono::milliseconds kQuietBeforeFill{250};
// Frames ahead of the one read last that decoding on reaches without a
// visible wait; a frame farther ahead (a drag) gets a stand-in too.
constexpr std::int64_t kQuickFramesAhead = 12;
}  // namespace

FrameViewer::FrameViewer(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 180);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

FrameViewer::~FrameViewer() = default;

void FrameViewer::Open(const QString& path) {
  picture_ = QImage();
  shown_frame_ = -1;
  stand_in_ = false;
  exact_picture_ = QImage();
  update();
  worker_.Restart([this, path](std::int64_t generation) { OpenOnWorker(generation, path); });
  ShowFrame(0);
}

void FrameViewer::ShowFrame(std::int64_t index) {
  worker_.Ask([this, index](std::int64_t generation) { ReadOnWorker(generation, index); });
}

void FrameViewer::SetCrop(int top, int bottom, int left, int right) {
  crop_[0] = top;
  crop_[1] = bottom;
  crop_[2] = left;
  crop_[3] = right;
  update();
}

QString FrameViewer::StandInLabel() const {
  if (!stand_in_) return {};
  return "Frame " + QString::number(shown_frame_) + " while frame " +
         QString::number(asked_frame_) + " is decoded";
}

void FrameViewer::OpenOnWorker(std::int64_t generation, const QString& path) {
  std::string error;
  reader_.Close();
  last_read_ = -1;
  open_ = !path.isEmpty() && reader_.Open(PathFromQString(path), error);
  decode_width_ = open_ ? reader_.Width() : 0;
  decode_height_ = open_ ? reader_.Height() : 0;
  if (decode_width_ > kMaxDecodeWidth) {
    decode_height_ = std::max(2, static_cast<int>(static_cast<std::int64_t>(decode_height_) *
                                                  kMaxDecodeWidth / decode_width_));
    decode_width_ = kMaxDecodeWidth;
  }
  const bool open = open_;
  const double rate = open ? reader_.FrameRate() : 0.0;
  const int source_width = open ? reader_.Width() : 0;
  const int source_height = open ? reader_.Height() : 0;
  worker_.Post(generation, [this, open, rate, source_width, source_height] {
    if (rate > 0) frame_rate_ = rate;
    source_width_ = source_width;
    source_height_ = source_height;
    emit opened(open);
  });
}

void FrameViewer::ReadOnWorker(std::int64_t generation, std::int64_t index) {
  // A frame beyond the clip is not shown, as when the file cannot count
  // its frames.
  if (!open_ || index < 0 || index >= reader_.FrameCount()) return;
  RgbPicture rgb;
  std::string error;
  // A frame that needs a seek and a run-up, or a long way of decoding on:
  // a picture near it, labelled, until it comes.
  const bool long_way = !reader_.DecodesOnTo(index) || index - last_read_ > kQuickFramesAhead;
  if (!reader_.IsCached(index) && long_way) {
    std::int64_t nearest = -1;
    const auto nearby = static_cast<std::int64_t>(reader_.FrameRate() * kStandInSeconds);
    if (reader_.ReadNearest(index, decode_width_, decode_height_, rgb, nearest, error) &&
        nearest != index && std::abs(nearest - index) <= nearby)
      Post(generation, nearest, index, rgb);
  }
  if (!reader_.ReadFrame(index, decode_width_, decode_height_, rgb, error)) {
    last_read_ = -1;
    PostFailed(generation);
    return;
  }
  last_read_ = index;
  Post(generation, index, index, rgb);
  // A moment without a request: the frames before this one are decoded
  // for stepping back, and the next one for stepping forward, until the
  // next request comes. Not at once, so that the next frame asked for
  // right away decodes on from this one; but at once when the next frame
  // could only be reached by a seek (this one came from the cache).
  const std::int64_t next = index + 1;
  const bool next_needs_seek =
      next < reader_.FrameCount() && !reader_.IsCached(next) && !reader_.DecodesOnTo(next);
  if (next_needs_seek || !worker_.WaitForRequest(kQuietBeforeFill))
    reader_.PrepareSteps(index, [this] { return worker_.Pending(); });
}

void FrameViewer::Post(std::int64_t generation, std::int64_t index, std::int64_t asked,
                       const RgbPicture& rgb) {
  QImage image =
      QImage(rgb.bytes.data(), rgb.width, rgb.height, rgb.stride, QImage::Format_RGB888).copy();
  worker_.Post(generation, [this, index, asked, image = std::move(image)] {
    const bool stand_in = index != asked;
    if (stand_in && !stand_in_) {
      exact_picture_ = picture_;
      exact_frame_ = shown_frame_;
    }
    if (!stand_in) exact_picture_ = QImage();
    picture_ = image;
    shown_frame_ = index;
    asked_frame_ = asked;
    stand_in_ = stand_in;
    update();
    if (stand_in)
      emit standInShown(index, asked);
    else
      emit frameShown(index);
  });
}

void FrameViewer::PostFailed(std::int64_t generation) {
  worker_.Post(generation, [this] {
    if (!stand_in_) return;
    // The frame did not come: the stand-in goes, the last exact one is
    // shown again.
    picture_ = std::exchange(exact_picture_, QImage());
    shown_frame_ = exact_frame_;
    stand_in_ = false;
    update();
  });
}

void FrameViewer::DrawLabel(QPainter& painter, const QRect& target, const QString& text) {
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const int margin = 4;
  QRect box = metrics.boundingRect(text).adjusted(-margin, -margin, margin, margin);
  box.moveTopLeft(target.topLeft() + QPoint(margin, margin));
  painter.fillRect(box, QColor(0, 0, 0, 170));
  painter.setPen(Qt::yellow);
  painter.drawText(box, Qt::AlignCenter, text);
}

void FrameViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) return;
  // The picture fitted to the panel, keeping its shape.
  QSize fitted = picture_.size();
  if (source_width_ > 0 && source_height_ > 0) fitted = QSize(source_width_, source_height_);
  fitted.scale(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  painter.drawImage(target, picture_);
  if (stand_in_) DrawLabel(painter, target, StandInLabel());
  if (source_width_ <= 0 || source_height_ <= 0) return;
  // The crop margins: what is removed is shaded, its edge drawn in red.
  const double sx = static_cast<double>(target.width()) / source_width_;
  const double sy = static_cast<double>(target.height()) / source_height_;
  const int top = static_cast<int>(std::min(crop_[0] * sy, double(target.height())));
  const int bottom = static_cast<int>(std::min(crop_[1] * sy, double(target.height())));
  const int left = static_cast<int>(std::min(crop_[2] * sx, double(target.width())));
  const int right = static_cast<int>(std::min(crop_[3] * sx, double(target.width())));
  const QColor shade(0, 0, 0, 140);
  painter.fillRect(QRect(target.left(), target.top(), target.width(), top), shade);
  painter.fillRect(QRect(target.left(), target.bottom() + 1 - bottom, target.width(), bottom),
                   shade);
  painter.fillRect(
      QRect(target.left(), target.top() + top, left, std::max(0, target.height() - top - bottom)),
      shade);
  painter.fillRect(QRect(target.right() + 1 - right, target.top() + top, right,
                         std::max(0, target.height() - top - bottom)),
                   shade);
  painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
  if (crop_[0] > 0)
    painter.drawLine(target.left(), target.top() + top, target.right(), target.top() + top);
  if (crop_[1] > 0)
    painter.drawLine(target.left(), target.bottom() - bottom, target.right(),
                     target.bottom() - bottom);
  if (crop_[2] > 0)
    painter.drawLine(target.left() + left, target.top(), target.left() + left, target.bottom());
  if (crop_[3] > 0)
    painter.drawLine(target.right() - right, target.top(), target.right() - right, target.bottom());
}

}  // namespace qs
