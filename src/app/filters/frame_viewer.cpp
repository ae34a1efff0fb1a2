#include "app/filters/frame_viewer.h"
#include "app/path_text.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>

namespace qs {
namespace {
// Pictures are decoded at most this wide; the viewer scales them to fit.
constexpr int kMaxDecodeWidth = 960;
}  // namespace

FrameViewer::FrameViewer(QWidget* parent) : QWidget(parent) {
  setMinimumSize(320, 180);
  setAttribute(Qt::WA_OpaquePaintEvent);
  worker_ = std::thread([this] { Run(); });
}

FrameViewer::~FrameViewer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  reader_.CancelRead();
  wake_.notify_all();
  worker_.join();
}

void FrameViewer::Open(const QString& path) {
  picture_ = QImage();
  shown_frame_ = -1;
  update();
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    open_request_ = path;
    frame_request_ = 0;
  }
  reader_.CancelRead();
  wake_.notify_all();
}

void FrameViewer::ShowFrame(std::int64_t index) {
  {
    std::lock_guard lock(mutex_);
    frame_request_ = index;
  }
  wake_.notify_all();
}

void FrameViewer::SetCrop(int top, int bottom, int left, int right) {
  crop_[0] = top;
  crop_[1] = bottom;
  crop_[2] = left;
  crop_[3] = right;
  update();
}

void FrameViewer::Run() {
  bool open = false;
  int width = 0;
  int height = 0;
  for (;;) {
    std::optional<QString> path;
    std::optional<std::int64_t> index;
    std::int64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || open_request_ || frame_request_; });
      if (stop_) return;
      path = std::exchange(open_request_, std::nullopt);
      index = std::exchange(frame_request_, std::nullopt);
      generation = generation_;
    }
    if (path) {
      std::string error;
      reader_.Close();
      open = !path->isEmpty() && reader_.Open(PathFromQString(*path), error);
      width = open ? reader_.Width() : 0;
      height = open ? reader_.Height() : 0;
      if (width > kMaxDecodeWidth) {
        height = std::max(
            2, static_cast<int>(static_cast<std::int64_t>(height) * kMaxDecodeWidth / width));
        width = kMaxDecodeWidth;
      }
      const double rate = open ? reader_.FrameRate() : 0.0;
      const int source_width = open ? reader_.Width() : 0;
      const int source_height = open ? reader_.Height() : 0;
      QMetaObject::invokeMethod(
          this,
          [this, generation, open, rate, source_width, source_height] {
            if (generation != generation_) return;
            if (rate > 0) frame_rate_ = rate;
            source_width_ = source_width;
            source_height_ = source_height;
            emit opened(open);
          },
          Qt::QueuedConnection);
    }
    // A frame beyond the clip is not shown, as when the file cannot count
    // its frames.
    if (!open || !index || *index < 0 || *index >= reader_.FrameCount()) continue;
    RgbPicture rgb;
    std::string error;
    if (!reader_.ReadFrame(*index, width, height, rgb, error)) continue;
    QImage image(rgb.bytes.data(), rgb.width, rgb.height, rgb.stride, QImage::Format_RGB888);
    Post(generation, *index, image.copy());
  }
}

void FrameViewer::Post(std::int64_t generation, std::int64_t index, QImage image) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, index, image = std::move(image)] {
        {
          std::lock_guard lock(mutex_);
          if (generation != generation_) return;
        }
        picture_ = image;
        shown_frame_ = index;
        update();
        emit frameShown(index);
      },
      Qt::QueuedConnection);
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
