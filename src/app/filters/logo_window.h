// The logo window: a text or picture logo, its position, opacity and
// transparency colour.
//
// The font is the window's own: chosen with the font dialog, kept for as
// long as the window lives and copied into every logo confirmed here;
// re-opening a logo does not show that logo's font.
//
// Beside the controls, a preview shows a frame of the file with the logo as
// the converted file will show it, redrawn as the controls change; a small
// slider picks the frame (within the file's trim range).
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <QFont>
#include <memory>

#include "app/filters/modification_dialogs.h"
#include "filters/filter.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QFontDialog;
class QGridLayout;
class QLayout;
class QSlider;
class QSpinBox;
class QToolButton;

namespace qs {

class LogoPreview;

class LogoWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LogoWindow(QWidget* parent = nullptr);

  // FormShow; the preview shows frames of `source` (none when its file
  // name is empty).
  void Load(const cl_Filter& logo, const EditSource& source = {});
  // The logo with the controls' values, the window's font and its description.
  cl_Filter Result() const;

  // The font dialog of the Font button, starting from the sample's font.
  std::unique_ptr<QFontDialog> MakeFontDialog();

  // What the Font and colour buttons set (the dialogs call these).
  void SetFont(const QFont& font);
  void SetFontColor(const QColor& color);
  void SetTransparentColor(const QColor& color);

  // Where the picture's file dialog opens: the folder of the picture
  // chosen, else that of the video the logo goes on.
  QString PictureDialogFolder() const;

  LogoPreview* preview() const { return preview_; }
  QSlider* preview_frame() const { return tbPreviewFrame_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // Window building, in the order Tab moves through the controls.
  void AddTextRows(QGridLayout* grid);
  void AddPictureRows(QGridLayout* grid);
  QLayout* CreatePreviewColumn();
  void ConnectControls();
  void SetStartFont();

  void ModeChanged();
  void ShowColors();
  void UpdatePreview();
  void SourceOpened(bool ok, qint64 frame_count);
  void ShowPreviewState();

  cl_Filter logo_;
  QFont font_;
  QColor font_color_;
  QColor transparent_color_;

  QSpinBox* edLogoTop_;
  QSpinBox* edLogoLeft_;
  QRadioButton* cbLogoText_;
  QLineEdit* edLogoText_;
  QPushButton* btLogoFont_;
  QPushButton* btFontColor_;
  QLabel* lbLogosampleText_;
  QRadioButton* cbLogoPicture_;
  QLineEdit* edLogoPicture_;
  QToolButton* btLogoPicture_;
  QSlider* tbLogoOpacity_;
  QPushButton* pnLogoColor_;

  LogoPreview* preview_;
  QSlider* tbPreviewFrame_;
  QLabel* lbPreviewFrame_;
  QLabel* lbPreviewProblem_;
  std::optional<cl_Filter> source_edit_;
  QString source_folder_;
  bool loading_ = false;  // Load sets the controls; one preview request follows
};

// A colour of a logo as Qt's and back (red in the low byte).
QColor ToQColor(ColorRef color);
ColorRef ToColorRef(const QColor& color);

}  // namespace qs
