/*
 * Sends one Notify call to the freedesktop notification service over the given D-Bus connection.
 * The call goes out through asyncCall and its reply is never awaited, so a missing service or a
 * slow reply never blocks the caller.
 */
#include "app/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace qs {

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus) : bus_(std::move(bus)) {}

void FreedesktopNotifier::Notify(const QString& title, const QString& text) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                     "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  // The desktop entry lets the desktop show the program's own name and icon.
  const QVariantMap hints{{"desktop-entry", QString("org.qova_strandel.QovaStrandel")}};
  // The arguments follow Notify's order: the application name, replaces_id 0 (a new notification),
  // the application icon, the summary, the body, no actions, the hints, and an expire timeout of
  // -1 (the server's default).
  call << QString("Qova Strandel") << 0u << QString("org.qova_strandel.QovaStrandel") << title
       << text << QStringList() << hints << -1;
  bus_.asyncCall(call);
}

}  // namespace qs
