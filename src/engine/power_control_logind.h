// The real PowerControl: systemd-logind over the system D-Bus. Before each
// operation it asks CanPowerOff / CanSuspend / CanHibernate and refuses
// unless the answer is "yes" or "challenge" (the latter lets polkit ask).
// Never construct it in a test: it acts on the machine.
#pragma once

#include "engine/power_control.h"

namespace qs {

class LogindPowerControl : public PowerControl {
 public:
  ~LogindPowerControl() override { ReleaseSleepInhibitor(); }
  bool Perform(PowerOperation operation, std::string* error) override;
  // logind's Inhibit("sleep:idle", who, why, "block"): the lock lasts as long
  // as the descriptor it hands out stays open.
  bool HoldSleepInhibitor(const std::string& who, const std::string& why,
                          std::string* error) override;
  void ReleaseSleepInhibitor() override;

 private:
  int inhibitor_fd_ = -1;
};

}  // namespace qs
