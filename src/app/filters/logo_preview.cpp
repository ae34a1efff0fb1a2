#include "app/filters/logo_preview.h"
#include "app/path_text.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>
#include <utility>
#include <vector>

#include "avs/script_frame.h"
#include "filters/avs_script.h"

namespace qs {

LogoPreview::LogoPreview(QWidget* parent) : QWidget(parent) {
  setMinimumSize(240, 180);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAccessibleName("Logo preview");
  worker_ = std::thread([this] { Run(); });
}

LogoPreview::~LogoPreview() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  reader_.CancelRead();
  wake_.notify_all();
  worker_.join();
}

void LogoPreview::SetSource(const QString& path, const std::optional<cl_Filter>& edit) {
  picture_ = QImage();
  problem_.clear();
  shown_frame_ = -1;
  update();
  wanted_.edit = edit;
  // The converted file starts at the trim's first frame.
  wanted_.frame = edit ? edit->begin_frame : 0;
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    open_request_ = path;
  }
  reader_.CancelRead();
  Ask();
}

void LogoPreview::SetFrame(std::int64_t index) {
  wanted_.frame = index;
  Ask();
}

void LogoPreview::SetLogo(const cl_Filter& logo) {
  wanted_.logo = logo;
  Ask();
}

void LogoPreview::Ask() {
  wanted_.serial = ++last_request_;
  {
    std::lock_guard lock(mutex_);
    request_ = wanted_;
  }
  wake_.notify_all();
}

bool LogoPreview::Pending() {
  std::lock_guard lock(mutex_);
  return stop_ || open_request_ || request_;
}

void LogoPreview::Run() {
  bool open = false;
  std::int64_t frame_count = 0;
  std::int64_t decoded = -1;  // the frame saved at picture_path
  QImage frame;
  const QString picture_path = folder_.filePath("frame.bmp");
  for (;;) {
    std::optional<QString> path;
    std::optional<Request> request;
    std::int64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || open_request_ || request_; });
      if (stop_) return;
      path = std::exchange(open_request_, std::nullopt);
      request = std::exchange(request_, std::nullopt);
      generation = generation_;
    }
    if (path) {
      std::string error;
      reader_.Close();
      decoded = -1;
      open = !path->isEmpty() && folder_.isValid() && reader_.Open(PathFromQString(*path), error);
      frame_count = open ? reader_.FrameCount() : 0;
      const bool shown = open && frame_count > 0;
      const std::int64_t count = frame_count;
      QMetaObject::invokeMethod(
          this,
          [this, generation, shown, count] {
            {
              std::lock_guard lock(mutex_);
              if (generation != generation_) return;
            }
            emit opened(shown, count);
          },
          Qt::QueuedConnection);
    }
    if (!request || !open || frame_count <= 0) continue;

    const std::int64_t index = std::clamp<std::int64_t>(request->frame, 0, frame_count - 1);
    QString problem;
    if (index != decoded) {
      RgbPicture rgb;
      std::string error;
      decoded = -1;
      if (!reader_.ReadFrame(index, 0, 0, rgb, error)) {
        if (Pending()) continue;
        frame = QImage();
        problem = "Frame " + QString::number(index) + ": " + QString::fromStdString(error);
      } else {
        frame = QImage(rgb.bytes.data(), rgb.width, rgb.height, rgb.stride, QImage::Format_RGB888)
                    .copy();
        if (frame.save(picture_path, "BMP"))
          decoded = index;
        else
          problem = "The frame cannot be saved for the preview";
      }
    }
    QImage shown = frame;
    if (decoded == index) {
      std::vector<std::string> lines;
      std::string error;
      bool drawn = BuildLogoPreviewScriptLines(PathFromQString(picture_path),
                                               request->edit ? &*request->edit : nullptr,
                                               request->logo, lines, error);
      if (drawn) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        avs::HostOptions options;
        options.temp_folder = PathFromQString(folder_.path());
        options.cancelled = [this] { return Pending(); };
        avs::RgbFrame rendered;
        drawn = avs::RenderFirstFrame(text, "logo preview", options, rendered, error);
        if (drawn)
          shown = QImage(rendered.rgb.data(), rendered.width, rendered.height, rendered.width * 3,
                         QImage::Format_RGB888)
                      .copy();
        else if (Pending())
          continue;  // a newer request replaces this one
      }
      if (!drawn) problem = QString::fromStdString(error);
    }
    const std::int64_t serial = request->serial;
    QMetaObject::invokeMethod(
        this,
        [this, generation, serial, index, shown, problem] {
          {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
          }
          picture_ = shown;
          problem_ = problem;
          shown_frame_ = index;
          shown_request_ = serial;
          update();
          emit rendered();
        },
        Qt::QueuedConnection);
  }
}

void LogoPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Dark));
  if (picture_.isNull()) {
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(rect(), Qt::AlignCenter, "No picture");
    return;
  }
  // The picture fitted to the panel, keeping its shape.
  QSize fitted = picture_.size();
  fitted.scale(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                     fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

}  // namespace qs
