// The logo window: a text or picture logo, its position, opacity and
// transparency colour.
//
// The font is the window's own: chosen with the font dialog, kept for as
// long as the window lives and copied into every logo confirmed here;
// re-opening a logo does not show that logo's font.
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <QFont>

#include "filters/filter.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace qs {

class LogoWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LogoWindow(QWidget* parent = nullptr);

  // FormShow.
  void Load(const cl_Filter& logo);
  // The logo with the controls' values, the window's font and its description.
  cl_Filter Result() const;

  // What the Font and colour buttons set (the dialogs call these).
  void SetFont(const QFont& font);
  void SetFontColor(const QColor& color);
  void SetTransparentColor(const QColor& color);

 private:
  void ModeChanged();
  void ShowColors();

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
};

// A colour of a logo as Qt's and back (red in the low byte).
QColor ToQColor(ColorRef color);
ColorRef ToColorRef(const QColor& color);

}  // namespace qs
