/*
 * Implements PowerControl through systemd-logind's Manager interface on the D-Bus system bus. Each
 * call connects afresh. Perform asks the matching Can* method first and calls the action only on
 * "yes" or "challenge". HoldSleepInhibitor takes an Inhibit lock and keeps its own duplicate of
 * the lock's descriptor in inhibitor_fd_; while that is held, further Hold calls do nothing, and
 * ReleaseSleepInhibitor closes it.
 */
#include "engine/power_control_logind.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace qs {

bool LogindPowerControl::Perform(PowerOperation operation, std::string* error) {
  auto fail = [error](const QString& reason) {
    if (error) *error = reason.toStdString();
    return false;
  };
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return fail("the system bus is not available");
  QDBusInterface logind("org.freedesktop.login1", "/org/freedesktop/login1",
                        "org.freedesktop.login1.Manager", bus);
  if (!logind.isValid()) return fail("systemd-logind is not available");

  QString can, act;
  switch (operation) {
    case PowerOperation::kPowerOff:
      can = "CanPowerOff";
      act = "PowerOff";
      break;
    case PowerOperation::kSuspend:
      can = "CanSuspend";
      act = "Suspend";
      break;
    case PowerOperation::kHibernate:
      can = "CanHibernate";
      act = "Hibernate";
      break;
  }
  QDBusReply<QString> answer = logind.call(can);
  if (!answer.isValid()) return fail(can + " failed: " + answer.error().message());
  // "challenge" means the action is allowed once polkit authenticates the user; any other answer,
  // such as "no", refuses the action before it is asked for.
  if (answer.value() != "yes" && answer.value() != "challenge") {
    return fail(act + " is not allowed (" + can + ": " + answer.value() + ")");
  }
  // true: interactive, so polkit may ask the user for the right.
  QDBusReply<void> done = logind.call(act, true);
  if (!done.isValid()) return fail(act + " failed: " + done.error().message());
  return true;
}

bool LogindPowerControl::HoldSleepInhibitor(const std::string& who, const std::string& why,
                                            std::string* error) {
  // A lock already held is kept and reported as success, so the process holds only one lock.
  if (inhibitor_fd_ >= 0) return true;
  auto fail = [error](const QString& reason) {
    if (error) *error = reason.toStdString();
    return false;
  };
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return fail("the system bus is not available");
  QDBusInterface logind("org.freedesktop.login1", "/org/freedesktop/login1",
                        "org.freedesktop.login1.Manager", bus);
  if (!logind.isValid()) return fail("systemd-logind is not available");
  QDBusReply<QDBusUnixFileDescriptor> lock =
      logind.call("Inhibit", QString("sleep:idle"), QString::fromStdString(who),
                  QString::fromStdString(why), QString("block"));
  if (!lock.isValid()) return fail("Inhibit failed: " + lock.error().message());
  // The reply's descriptor closes with it; a copy of our own holds the lock.
  inhibitor_fd_ = fcntl(lock.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (inhibitor_fd_ < 0) return fail("Inhibit gave no usable lock");
  return true;
}

void LogindPowerControl::ReleaseSleepInhibitor() {
  if (inhibitor_fd_ < 0) return;
  close(inhibitor_fd_);
  // Setting -1 marks that no lock is held, so a second Release does nothing and the next Hold asks
  // logind again.
  inhibitor_fd_ = -1;
}

}  // namespace qs
