// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), for the end of a
// conversion when the tray cannot show its balloon: the icon is hidden (the
// default) or the desktop has no tray at all.
//
// Threads: main thread only. The call does not wait for the service: a
// desktop without one simply shows nothing.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace qs {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  virtual void Notify(const QString& title, const QString& text) = 0;
};

class FreedesktopNotifier : public DesktopNotifier {
 public:
  // The session bus unless another connection is given.
  explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());
  void Notify(const QString& title, const QString& text) override;

 private:
  QDBusConnection bus_;
};

}  // namespace qs
