// The tray icon: the hint, the six-frame animation while a job converts,
// the balloon tip, and minimizing the main window to the tray.
//
// It is shown while "Show tray icon" is on, and from the moment the window
// was first minimized to the tray (it stays then, whatever that option
// says, until the option is turned off). Minimizing the window with
// "Minimize to tray" on hides it, task-bar button included; a click or
// double click on the icon, or its menu's "Show", brings it back. A desktop
// without a tray keeps the window minimized the normal way, so it can always
// be reached.
//
// Threads: main thread only.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace qs {

struct QueueProgress;
class DesktopNotifier;

inline constexpr int kTrayFrameCount = 6;
inline constexpr int kTrayAnimationIntervalMs = 200;

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // `window`: the main window it minimizes to the tray; `menu`: its context
  // menu (not owned). `tray_available` tells whether the desktop has a tray;
  // the real question to Qt when empty. `notifier` tells what the balloon
  // cannot (the session bus's notification service when null).
  TrayIcon(QWidget* window, QMenu* menu, std::function<bool()> tray_available = {},
           std::shared_ptr<DesktopNotifier> notifier = nullptr);

  // "Show tray icon".
  void SetShown(bool shown);
  // "Minimize to tray".
  void SetMinimizeToTray(bool on) { minimize_to_tray_ = on; }
  // The frames turn while a job converts; frame 0 otherwise.
  void ShowProgress(const QueueProgress& progress);
  void SetHint(const QString& hint);
  // Title "Qova Strandel", `text`, information icon; a desktop notification
  // instead while the icon is hidden or the desktop has no tray to show it.
  void ShowBalloon(const QString& text);
  // Shows the main window again and brings it to the front.
  void ShowWindow();

  bool visible() const;
  QString hint() const;
  int frame() const { return frame_; }
  bool animating() const { return animation_.isActive(); }
  bool window_in_tray() const { return window_in_tray_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void NextFrame();
  void ShowFrame(int frame);
  void MinimizeToTray();

  QWidget* window_;
  QSystemTrayIcon* icon_;  // owned by this object
  std::function<bool()> tray_available_;
  std::shared_ptr<DesktopNotifier> notifier_;
  std::array<QIcon, kTrayFrameCount> frames_;
  QTimer animation_;
  int frame_ = 0;
  bool minimize_to_tray_ = false;
  bool window_in_tray_ = false;
};

}  // namespace qs
