/*
 * Implements the Edit window, which sets a file's trim range and crop margins over a live picture.
 * Load copies the stored edit, opens the file in the FrameViewer, sizes the SelectionTrackBar from
 * the frame count and frame step, and turns the stored frames into track-bar positions. Set Begin
 * and Set End copy the current position into the selection, and ShowSelection mirrors it in the
 * labels and the shaded band. Moving the bar asks the viewer for frame position × frame_step, and
 * the crop spin boxes push their margins to the viewer. Result multiplies positions back into
 * frames, and done runs Problem before OK may close.
 */
#include "app/filters/edit_window.h"
#include "app/path_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>
#include "app/filters/dialog_buttons.h"

#include "app/filters/frame_viewer.h"
#include "shared/number_format.h"

namespace qs {

// A horizontal track bar that shades its selection range.
class SelectionTrackBar : public QSlider {
 public:
  explicit SelectionTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
  // The range is in track-bar positions, not frames, and start may exceed end. update() repaints
  // at once, so the band follows the new values.
  void SetSelection(int start, int end) {
    start_ = start;
    end_ = end;
    update();
  }

 protected:
  // The band is painted in its own scope, so its QPainter is finished before QSlider::paintEvent
  // opens its own and draws the groove and handle over the band.
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      QStyleOptionSlider option;
      initStyleOption(&option);
      const QRect groove =
          style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
      const int handle =
          style()
              ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)
              .width();
      // Handle centres travel over the groove width minus one handle width, and x maps a value to
      // the centre's pixel. Example: groove left 10, width 210 and handle 10 give span 200, so
      // value 50 of 0..100 lands at 10 + 5 + 100 = 115.
      const int span = groove.width() - handle;
      auto x = [&](int value) {
        return groove.left() + handle / 2 +
               QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
      };
      const int from = x(std::min(start_, end_));
      const int to = x(std::max(start_, end_));
      QColor band = palette().color(QPalette::Highlight);
      // A reversed selection, which OK refuses, is drawn at half the alpha.
      band.setAlpha(start_ <= end_ ? 120 : 60);
      // The band is 12 pixels tall around the groove centre and at least 2 wide, so an empty
      // selection (start equal to end) still shows as a thin mark.
      painter.fillRect(QRect(from, groove.center().y() - 6, std::max(2, to - from), 12), band);
    }
    QSlider::paintEvent(event);
  }

 private:
  int start_ = 0;
  int end_ = 0;
};

namespace {

// The label becomes the spin box's buddy, so its mnemonic focuses the edit. Margins run from 0 to
// kCropMax in kCropStep steps.
QSpinBox* CropEdit(QWidget* parent, const char* name, const QString& caption, QHBoxLayout* row) {
  auto* label = new QLabel(caption, parent);
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  edit->setAccessibleName("Crop " + caption);
  edit->setRange(0, kCropMax);
  edit->setSingleStep(kCropStep);
  label->setBuddy(edit);
  row->addWidget(label);
  row->addWidget(edit);
  return edit;
}

QLabel* FramedLabel(QWidget* parent, const char* name, const QString& accessible) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAccessibleName(accessible);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setMinimumWidth(70);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Used for both conversions from frames to track-bar positions and for the tick interval.
std::int64_t Rounded(double value) {
  return RoundHalfEven(value);
}

}  // namespace

// Four rows from top to bottom: the crop margins, the picture (which takes all extra height), Play
// with the track bar and frame label, then Set Begin/Set End with OK and Cancel.
EditWindow::EditWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Edit");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  setModal(true);
  setSizeGripEnabled(true);
  resize(640, 480);
  auto* outer = new QVBoxLayout(this);

  auto* crop = new QHBoxLayout;
  crop->addWidget(new QLabel("Cropping:", this));
  edCropTop_ = CropEdit(this, "edCropTop", "Top", crop);
  edCropBottom_ = CropEdit(this, "edCropBottom", "Bottom", crop);
  edCropLeft_ = CropEdit(this, "edCropLeft", "Left", crop);
  edCropRight_ = CropEdit(this, "edCropRight", "Right", crop);
  crop->addStretch();
  outer->addLayout(crop);

  viewer_ = new FrameViewer(this);
  viewer_->setObjectName("ActiveMovie1");
  viewer_->setAccessibleName("Picture");
  outer->addWidget(viewer_, 1);
  // Why the track bar is off for a file whose length in frames is unknown.
  lbNoTrim_ = new QLabel(kNoFrameCountText, this);
  lbNoTrim_->setObjectName("lbNoTrim");
  lbNoTrim_->setAccessibleName("Why trimming is off");
  lbNoTrim_->setWordWrap(true);
  lbNoTrim_->hide();
  outer->addWidget(lbNoTrim_);

  auto* track = new QHBoxLayout;
  btPlay_ = new QPushButton("Play", this);
  btPlay_->setObjectName("btPlay");
  btPlay_->setCheckable(true);
  tbEdit_ = new SelectionTrackBar(this);
  tbEdit_->setObjectName("tbEdit");
  tbEdit_->setAccessibleName("Position");
  tbEdit_->setTickPosition(QSlider::TicksBelow);
  lbFrame_ = FramedLabel(this, "lbFrame", "Frame");
  track->addWidget(btPlay_);
  track->addWidget(tbEdit_, 1);
  track->addWidget(lbFrame_);
  outer->addLayout(track);

  auto* bottom = new QHBoxLayout;
  auto* set_begin = new QPushButton("Set Begin", this);
  set_begin->setObjectName("btSetBegin");
  btSetBegin_ = set_begin;
  lbBegin_ = FramedLabel(this, "lbBegin", "Begin");
  auto* set_end = new QPushButton("Set End", this);
  set_end->setObjectName("btSetEnd");
  btSetEnd_ = set_end;
  lbEnd_ = FramedLabel(this, "lbEnd", "End");
  bottom->addWidget(set_begin);
  bottom->addWidget(lbBegin_);
  bottom->addWidget(set_end);
  bottom->addWidget(lbEnd_);
  bottom->addStretch();
  AddOkCancelButtons(this, bottom);
  outer->addLayout(bottom);

  connect(set_begin, &QPushButton::clicked, this, &EditWindow::SetBegin);
  connect(set_end, &QPushButton::clicked, this, &EditWindow::SetEnd);
  connect(btPlay_, &QPushButton::toggled, this, &EditWindow::TogglePlay);
  // Positions are counted in steps. With frame_step 4, position 25 displays and shows frame 100.
  connect(tbEdit_, &QSlider::valueChanged, this, [this](int position) {
    const std::int64_t frame = static_cast<std::int64_t>(position) * edit_.frame_step;
    lbFrame_->setText(QString::number(frame));
    viewer_->ShowFrame(frame);
  });
  // Every margin change redraws the crop in the viewer.
  for (QSpinBox* edit : {edCropTop_, edCropBottom_, edCropLeft_, edCropRight_})
    connect(edit, &QSpinBox::valueChanged, this, &EditWindow::CropChanged);
  // Playing moves the track bar one step per frame time of a step.
  connect(&play_timer_, &QTimer::timeout, this, [this] {
    // At the last position, unchecking Play fires toggled, so TogglePlay stops the timer and
    // resets the text. Otherwise the bar moves one step, and its valueChanged shows the next
    // frame.
    if (tbEdit_->value() >= tbEdit_->maximum()) {
      btPlay_->setChecked(false);
      return;
    }
    tbEdit_->setValue(tbEdit_->value() + 1);
  });
}

QSlider* EditWindow::track_bar() const {
  return tbEdit_;
}

// Resets playback and replaces the held edit and the viewer's file, so it can be called again for
// another edit on the same window.
void EditWindow::Load(const cl_Filter& edit, const EditSource& source) {
  btPlay_->setChecked(false);
  edit_ = edit;
  viewer_->Open(PathToQString(source.file_name));
  const std::int64_t frames = source.frame_count;
  // Without a frame count there is nothing to trim by; the crop margins
  // still apply.
  const bool countable = frames > 0;
  lbNoTrim_->setVisible(!countable);
  for (QWidget* control : {static_cast<QWidget*>(tbEdit_), static_cast<QWidget*>(btPlay_),
                           static_cast<QWidget*>(btSetBegin_), static_cast<QWidget*>(btSetEnd_)})
    control->setEnabled(countable);
  // A new edit takes its step from the frame count. A stored edit keeps its own step, so its saved
  // frames map back to the same positions. A step of zero or less is forced to 1, which keeps the
  // divisions and the timer interval defined.
  if (edit_.is_new != 0) edit_.frame_step = FrameStepForFrameCount(frames);
  if (edit_.frame_step <= 0) edit_.frame_step = 1;
  const std::int64_t maximum = EditTrackBarMax(frames, edit_.frame_step);
  // The track bar holds int positions; a count beyond that is not a file.
  tbEdit_->setRange(0, static_cast<int>(std::min<std::int64_t>(maximum, INT32_MAX)));
  // Aims for about 100 ticks: a maximum of 2500 gives an interval of 25, and short files fall back
  // to 1.
  tbEdit_->setTickInterval(static_cast<int>(std::max<std::int64_t>(1, Rounded(maximum / 100.0))));
  // A new edit selects the whole range. A stored one divides its frames by the step and rounds:
  // begin 100 and end 1001 with step 4 give positions 25 and 250.
  if (edit_.is_new != 0) {
    selection_start_ = 0;
    selection_end_ = maximum;
  } else {
    selection_start_ = Rounded(static_cast<double>(edit_.begin_frame) / edit_.frame_step);
    selection_end_ = Rounded(static_cast<double>(edit_.end_frame) / edit_.frame_step);
  }
  ShowSelection();
  // setValue emits nothing when the value is already 0, so the frame label is set here directly.
  tbEdit_->setValue(0);
  lbFrame_->setText("0");
  edCropTop_->setValue(edit_.crop_top);
  edCropBottom_->setValue(edit_.crop_bottom);
  edCropLeft_->setValue(edit_.crop_left);
  edCropRight_->setValue(edit_.crop_right);
  // The spin boxes emit valueChanged only for values that change, so CropChanged is called once
  // more to hand the viewer the loaded margins in every case.
  CropChanged();
}

// The labels show frames (position × step), while the band uses positions. The int casts fit
// because positions stay within the bar's range.
void EditWindow::ShowSelection() {
  lbBegin_->setText(QString::number(selection_start_ * edit_.frame_step));
  lbEnd_->setText(QString::number(selection_end_ * edit_.frame_step));
  tbEdit_->SetSelection(static_cast<int>(selection_start_), static_cast<int>(selection_end_));
}

// There is no check against the end here; Problem catches a begin after the end only when OK is
// pressed.
void EditWindow::SetBegin() {
  selection_start_ = tbEdit_->value();
  ShowSelection();
}

void EditWindow::SetEnd() {
  selection_end_ = tbEdit_->value();
  ShowSelection();
}

void EditWindow::CropChanged() {
  viewer_->SetCrop(edCropTop_->value(), edCropBottom_->value(), edCropLeft_->value(),
                   edCropRight_->value());
}

// Runs on every toggle of Play, including the unchecks from Load, done and the timer's last step.
// The interval is one step's worth of frames at the viewer's rate, or 25 fps when the rate is
// unknown: step 4 at 25 fps gives 160 ms.
void EditWindow::TogglePlay() {
  if (!btPlay_->isChecked()) {
    play_timer_.stop();
    btPlay_->setText("Play");
    return;
  }
  btPlay_->setText("Pause");
  const double rate = viewer_->frame_rate() > 0 ? viewer_->frame_rate() : 25.0;
  play_timer_.start(static_cast<int>(std::lround(1000.0 * edit_.frame_step / rate)));
}

// Multiplying positions by the step makes the stored frames multiples of the step. The margins
// come from the spin boxes, not from edit_.
cl_Filter EditWindow::Result() const {
  cl_Filter result = edit_;
  result.begin_frame = selection_start_ * static_cast<std::int64_t>(edit_.frame_step);
  result.end_frame = selection_end_ * static_cast<std::int64_t>(edit_.frame_step);
  result.description = "Edit";
  result.crop_top = edCropTop_->value();
  result.crop_bottom = edCropBottom_->value();
  result.crop_left = edCropLeft_->value();
  result.crop_right = edCropRight_->value();
  return result;
}

// Margins are checked only when the viewer reports a source size; an empty size skips that check.
// Example: on a 720 x 576 frame, top 300 plus bottom 276 makes 576 and is refused.
QString EditWindow::Problem() const {
  if (selection_start_ > selection_end_)
    return "The begin is after the end. Set a begin before the end.";
  const QSize size = viewer_->source_size();
  if (!size.isEmpty() && (edCropTop_->value() + edCropBottom_->value() >= size.height() ||
                          edCropLeft_->value() + edCropRight_->value() >= size.width()))
    return QString("The crop margins leave no picture of the %1 x %2 frame.")
        .arg(size.width())
        .arg(size.height());
  return {};
}

// Checking in done covers every path that accepts, not only the OK button. On a problem the window
// stays open. Play is stopped before closing, so the timer no longer moves the bar.
void EditWindow::done(int result) {
  if (result == QDialog::Accepted) {
    const QString problem = Problem();
    if (!problem.isEmpty()) {
      QMessageBox::warning(this, "Edit", problem);
      return;
    }
  }
  btPlay_->setChecked(false);
  QDialog::done(result);
}

}  // namespace qs
