// The Edit window: the trim range and the crop margins of a file's edit,
// with the exact frame of the track bar's position shown and the crop
// margins drawn over it.
//
// The track bar counts in steps of `frame_step` frames; the selection (begin
// and end) is kept as track-bar positions until OK stores it in frames.
// OK refuses, with a message, a begin after the end and margins that leave
// no picture of the file, so neither reaches the encoder.
//
// Threads: main thread only (the viewer decodes on its own worker).
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>

#include "app/filters/modification_dialogs.h"
#include "filters/filter.h"

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace qs {

inline constexpr const char* kNoFrameCountText =
    "This file does not tell how many frames it has (a raw stream has no index), so it cannot "
    "be trimmed here. The crop margins can still be set.";

class FrameViewer;
class SelectionTrackBar;

class EditWindow : public QDialog {
  Q_OBJECT
 public:
  explicit EditWindow(QWidget* parent = nullptr);

  // FormShow.
  void Load(const cl_Filter& edit, const EditSource& source);
  // The edit with the selection in frames and the crop margins.
  cl_Filter Result() const;
  // Why OK cannot store the values now, or empty.
  QString Problem() const;

  QSlider* track_bar() const;
  FrameViewer* viewer() const { return viewer_; }
  std::int64_t selection_start() const { return selection_start_; }
  std::int64_t selection_end() const { return selection_end_; }
  std::int32_t frame_step() const { return edit_.frame_step; }

  void SetBegin();
  void SetEnd();

 protected:
  void done(int result) override;

 private:
  void ShowSelection();
  void CropChanged();
  void TogglePlay();

  cl_Filter edit_;
  std::int64_t selection_start_ = 0;
  std::int64_t selection_end_ = 0;

  QSpinBox* edCropTop_;
  QSpinBox* edCropBottom_;
  QSpinBox* edCropLeft_;
  QSpinBox* edCropRight_;
  FrameViewer* viewer_;
  SelectionTrackBar* tbEdit_;
  QPushButton* btPlay_;
  QPushButton* btSetBegin_;
  QPushButton* btSetEnd_;
  QLabel* lbNoTrim_;
  QLabel* lbFrame_;
  QLabel* lbBegin_;
  QLabel* lbEnd_;
  QTimer play_timer_;
};

}  // namespace qs
