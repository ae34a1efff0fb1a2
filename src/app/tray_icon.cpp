/*
 * Drives one tray icon for a main window: six frames that loop while a job is active, a tooltip,
 * balloon messages with a desktop-notification fallback, and hiding the window to the tray when it
 * is minimized. It watches the window through an event filter, defers the hide with a zero-delay
 * timer, and restores the window from the icon's activation signal.
 */
#include "app/tray_icon.h"

#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/artwork.h"
#include "app/desktop_notifier.h"
#include "engine/queue_state.h"

namespace qs {

TrayIcon::TrayIcon(QWidget* window, QMenu* menu, std::function<bool()> tray_available,
                   std::shared_ptr<DesktopNotifier> notifier)
    : QObject(window),
      window_(window),
      icon_(new QSystemTrayIcon(this)),
      tray_available_(std::move(tray_available)),
      notifier_(notifier ? std::move(notifier) : std::make_shared<FreedesktopNotifier>()) {
  // An empty function falls back to asking Qt on every call, so the answer follows the desktop as
  // it changes.
  if (!tray_available_) tray_available_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  // Loads tray1.svg to tray6.svg into frames 0 to 5.
  for (int i = 0; i < kTrayFrameCount; ++i) {
    frames_[static_cast<std::size_t>(i)] = ArtworkIcon(QString("tray/tray%1.svg").arg(i + 1));
  }
  ShowFrame(0);
  icon_->setContextMenu(menu);
  animation_.setInterval(kTrayAnimationIntervalMs);
  connect(&animation_, &QTimer::timeout, this, &TrayIcon::NextFrame);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) ShowWindow();
  });
  window_->installEventFilter(this);
}

void TrayIcon::SetShown(bool shown) {
  icon_->setVisible(shown);
}

void TrayIcon::ShowProgress(const QueueProgress& progress) {
  // Acts only on a change of state, so repeated progress reports neither restart the timer nor
  // reset the icon to frame 0 mid-cycle.
  if (progress.job_active && !animation_.isActive()) {
    ShowFrame(0);
    animation_.start();
  } else if (!progress.job_active && animation_.isActive()) {
    animation_.stop();
    ShowFrame(0);
  }
}

void TrayIcon::SetHint(const QString& hint) {
  icon_->setToolTip(hint);
}

void TrayIcon::ShowBalloon(const QString& text) {
  // The balloon needs a visible icon, a tray and message support; if any one is missing, the text
  // goes to the notifier instead.
  if (icon_->isVisible() && tray_available_() && QSystemTrayIcon::supportsMessages()) {
    icon_->showMessage(kProgramName, text, QSystemTrayIcon::Information);
    return;
  }
  notifier_->Notify(kProgramName, text);
}

void TrayIcon::ShowWindow() {
  window_in_tray_ = false;
  // Only the minimized bit is cleared, so a maximized window comes back maximized.
  if (window_->isMinimized())
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

bool TrayIcon::visible() const {
  return icon_->isVisible();
}

QString TrayIcon::hint() const {
  return icon_->toolTip();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowStateChange && window_->isMinimized() &&
      minimize_to_tray_ && tray_available_()) {
    // Hidden once the state change is over; hiding inside it would leave
    // some window managers with a stale minimized entry.
    QTimer::singleShot(0, this, &TrayIcon::MinimizeToTray);
  }
  // Never consumes the event, so the window still handles its own state change.
  return false;
}

void TrayIcon::MinimizeToTray() {
  // The deferred call may run after the window was already restored; then nothing is hidden.
  if (!window_->isMinimized()) return;
  // The icon stays after the window comes back; "Show tray icon" keeps its
  // mark.
  icon_->setVisible(true);
  window_in_tray_ = true;
  window_->hide();
}

void TrayIcon::NextFrame() {
  // Wraps after the last frame: 5 becomes 0.
  ShowFrame((frame_ + 1) % kTrayFrameCount);
}

void TrayIcon::ShowFrame(int frame) {
  frame_ = frame;
  icon_->setIcon(frames_[static_cast<std::size_t>(frame)]);
}

}  // namespace qs
