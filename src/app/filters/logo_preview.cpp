/*
 * Renders the logo preview off the GUI thread. The GUI-thread setters update one wanted request,
 * and Ask hands the worker a copy tagged with a rising serial. On the worker, OpenOnWorker opens
 * the file and counts its frames. RenderOnWorker decodes and saves the asked frame only when it
 * differs from the saved one; DrawLogo then renders the preview script over that saved picture.
 * Each result goes back through worker_.Post with the generation given to the worker's callback
 * and lands in the GUI-thread fields that paintEvent draws.
 */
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
}

LogoPreview::~LogoPreview() = default;

// What was shown clears at once, so the old file's picture never stands beside the new file's name
// while the open runs on the worker.
void LogoPreview::SetSource(const QString& path, const std::optional<cl_Filter>& edit) {
  picture_ = QImage();
  problem_.clear();
  shown_frame_ = -1;
  update();
  wanted_.edit = edit;
  // The converted file starts at the trim's first frame.
  wanted_.frame = edit ? edit->begin_frame : 0;
  worker_.Restart([this, path](std::int64_t generation) { OpenOnWorker(generation, path); });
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
  // The serial is what up_to_date compares: a posted picture records the serial of the request it
  // answers. The request is captured by value, so later edits to wanted_ never reach a render
  // already running.
  wanted_.serial = ++last_request_;
  worker_.Ask(
      [this, request = wanted_](std::int64_t generation) { RenderOnWorker(generation, request); });
}

void LogoPreview::OpenOnWorker(std::int64_t generation, const QString& path) {
  std::string error;
  reader_.Close();
  decoded_ = -1;
  // Without the temporary folder there is nowhere to save the frame for the script, so the file
  // counts as not open and every render returns at once.
  open_ = !path.isEmpty() && folder_.isValid() && reader_.Open(PathFromQString(path), error);
  frame_count_ = open_ ? reader_.FrameCount() : 0;
  const bool shown = open_ && frame_count_ > 0;
  const std::int64_t count = frame_count_;
  worker_.Post(generation, [this, shown, count] { emit opened(shown, count); });
}

void LogoPreview::RenderOnWorker(std::int64_t generation, const Request& request) {
  if (!open_ || frame_count_ <= 0) return;
  // Out-of-range frames are pulled to the ends: asking for frame 500 of a 300-frame file renders
  // frame 299, and -3 renders frame 0.
  const std::int64_t index = std::clamp<std::int64_t>(request.frame, 0, frame_count_ - 1);
  QString problem;
  // Only a newly asked frame is decoded and saved; a logo change on the same frame reuses frame_
  // and the saved picture. decoded_ is reset first, so a failed read or save leaves no frame
  // marked as saved.
  if (index != decoded_) {
    RgbPicture rgb;
    std::string error;
    decoded_ = -1;
    if (!reader_.ReadFrame(index, 0, 0, rgb, error)) {
      // A failed read with a newer request waiting posts nothing; that request is rendered next
      // instead.
      if (worker_.Pending()) return;
      frame_ = QImage();
      problem = "Frame " + QString::number(index) + ": " + QString::fromStdString(error);
    } else {
      frame_ =
          QImage(rgb.bytes.data(), rgb.width, rgb.height, rgb.stride, QImage::Format_RGB888).copy();
      if (frame_.save(picture_path_, "BMP"))
        decoded_ = index;
      else
        problem = "The frame cannot be saved for the preview";
    }
  }
  QImage shown = frame_;
  // The logo is drawn only over a frame that was saved. A failed draw is dropped when a newer
  // request waits; otherwise the plain frame goes out with its problem.
  if (decoded_ == index && !DrawLogo(request, shown, problem) && worker_.Pending())
    return;  // a newer request replaces this one
  const std::int64_t serial = request.serial;
  worker_.Post(generation, [this, serial, index, shown, problem] {
    picture_ = shown;
    problem_ = problem;
    shown_frame_ = index;
    shown_request_ = serial;
    update();
    emit rendered();
  });
}

bool LogoPreview::DrawLogo(const Request& request, QImage& shown, QString& problem) {
  std::vector<std::string> lines;
  std::string error;
  bool drawn = BuildLogoPreviewScriptLines(PathFromQString(picture_path_),
                                           request.edit ? &*request.edit : nullptr, request.logo,
                                           lines, error);
  if (drawn) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    avs::HostOptions options;
    options.temp_folder = PathFromQString(folder_.path());
    options.cancelled = [this] { return worker_.Pending(); };
    avs::RgbFrame rendered;
    drawn = avs::RenderFirstFrame(text, "logo preview", options, rendered, error);
    if (drawn)
      shown = QImage(rendered.rgb.data(), rendered.width, rendered.height, rendered.width * 3,
                     QImage::Format_RGB888)
                  .copy();
  }
  if (!drawn) problem = QString::fromStdString(error);
  return drawn;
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
