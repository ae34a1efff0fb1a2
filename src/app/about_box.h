// The About box `TfrmAbout`: 359 x 157, fixed, the header picture across the
// top, the web site and support mail as link labels, a line of small text and
// OK. OK, Enter and Esc close it. The links go through the main window's
// UrlOpener. The main window creates it on first use and reuses it.
//
// Threads: main thread only.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qs {

class UrlOpener;

inline constexpr int kAboutWidth = 359;
inline constexpr int kAboutHeight = 157;
inline constexpr int kAboutHeaderHeight = 55;

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  // `opener` must outlive the box.
  TfrmAbout(UrlOpener& opener, QWidget* parent = nullptr);

  QLabel* lbWebsite() const { return lbWebsite_; }
  QLabel* lbMail() const { return lbMail_; }
  QPushButton* btOK() const { return btOK_; }

 private:
  QLabel* lbWebsite_;
  QLabel* lbMail_;
  QPushButton* btOK_;
};

}  // namespace qs
