// The countdown window `TfrmPowerOff` before Exit, Shutdown, Standby and
// Hibernate: 179 x 51, no caption buttons, the caption the action's question
// ("Shutdown?"). OK shows the seconds left ("OK (30)" ... "OK (1)") and acts
// at once when pressed; after the tick that showed 1 the action comes on its
// own. Cancel (or Esc, or closing the window) stops the countdown and nothing
// else happens.
//
// The window only counts; the main window carries out the action when
// actNow() arrives. It is created once with the main window and shown
// application-modal each time, without a nested event loop. After an action
// it stays open, its countdown stopped, until it is cancelled or the action
// ends the program.
//
// Threads: main thread only.
#pragma once

#include <QDialog>

#include "engine/completion.h"

class QPushButton;

namespace qs {

inline constexpr int kPowerOffWidth = 179;
inline constexpr int kPowerOffHeight = 51;

class TfrmPowerOff : public QDialog {
  Q_OBJECT
 public:
  // `interval_ms`: the countdown's tick (1000; tests shorten it).
  explicit TfrmPowerOff(int interval_ms, QWidget* parent = nullptr);

  // Shows the window with `caption` and starts the countdown at 30.
  void ShowCountdown(const QString& caption);

  QPushButton* btOK() const { return btOK_; }
  QPushButton* btCancel() const { return btCancel_; }
  const PowerOffCountdown& countdown() const { return countdown_; }

  // Esc and the window's close go here: the countdown stops.
  void reject() override;

 signals:
  // The countdown ran out or OK was pressed.
  void actNow();

 private:
  PowerOffCountdown countdown_;
  QPushButton* btOK_;
  QPushButton* btCancel_;
};

}  // namespace qs
