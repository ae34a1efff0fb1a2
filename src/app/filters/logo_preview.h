// The logo window's preview: one frame of the selected file with the logo
// drawn over it by the same script lines, script host and FFmpeg that draw
// it into the converted file, so what it shows is where the output puts it.
//
// A PictureWorker owns the FrameReader and runs the renders: it decodes
// the asked frame (kept until another frame is asked for), saves it as a
// picture in a private temporary folder, writes the preview script (the
// picture, the file's crop, the logo's lines) and renders its first frame.
// Requests replace each other; a newer one cancels a render still running,
// so typing or dragging never queues work. Pictures come back to the GUI
// thread as queued calls.
//
// A file that cannot be opened shows no picture; the requests are then
// ignored.
#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/picture_worker.h"
#include "filters/filter.h"
#include "mediainfo/frame_reader.h"

namespace qs {

class LogoPreview : public QWidget {
  Q_OBJECT
 public:
  explicit LogoPreview(QWidget* parent = nullptr);
  ~LogoPreview() override;

  // The file whose frames are shown (empty: none) and its edit, whose crop
  // comes before every modification. Shows nothing until it is open, then
  // the first frame the converted file keeps (the trim's first).
  void SetSource(const QString& path, const std::optional<cl_Filter>& edit);
  void SetFrame(std::int64_t index);
  void SetLogo(const cl_Filter& logo);

  // The frame with the logo, at the size the logo is drawn on (the file's
  // picture less the crop); null while there is none.
  const QImage& picture() const { return picture_; }
  bool has_picture() const { return !picture_.isNull(); }
  std::int64_t shown_frame() const { return shown_frame_; }
  // Why the logo is not drawn over the shown frame ("" when it is).
  const QString& problem() const { return problem_; }
  // Whether the shown picture answers the latest request.
  bool up_to_date() const { return shown_request_ == last_request_; }

 signals:
  // The file was opened (frames 0 to frame_count - 1), or gave no picture.
  void opened(bool ok, qint64 frame_count);
  // A picture (or a problem) answering a request is shown.
  void rendered();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Request {
    std::int64_t serial = 0;
    std::int64_t frame = 0;
    std::optional<cl_Filter> edit;
    cl_Filter logo;
  };
  void Ask();
  // On the worker.
  void OpenOnWorker(std::int64_t generation, const QString& path);
  void RenderOnWorker(std::int64_t generation, const Request& request);
  // The logo drawn over the decoded frame; false with `problem` when not.
  bool DrawLogo(const Request& request, QImage& shown, QString& problem);

  QTemporaryDir folder_;  // the decoded frame's picture lives here
  const QString picture_path_ = folder_.filePath("frame.bmp");

  // The worker's alone (CancelRead by anyone).
  FrameReader reader_;
  bool open_ = false;
  std::int64_t frame_count_ = 0;
  std::int64_t decoded_ = -1;  // the frame saved at picture_path_
  QImage frame_;

  // GUI thread.
  Request wanted_;
  std::int64_t last_request_ = 0;
  std::int64_t shown_request_ = 0;
  std::int64_t shown_frame_ = -1;
  QImage picture_;
  QString problem_;

  PictureWorker worker_{this, [this] { reader_.CancelRead(); }};  // last: goes first
};

}  // namespace qs
