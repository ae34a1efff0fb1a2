// The real PowerControl: systemd-logind over the system D-Bus. Before each
// operation it asks CanPowerOff / CanSuspend / CanHibernate and refuses
// unless the answer is "yes" or "challenge" (the latter lets polkit ask).
// Never construct it in a test: it acts on the machine.
#pragma once

#include "engine/power_control.h"

namespace qs {

class LogindPowerControl : public PowerControl {
 public:
  bool Perform(PowerOperation operation, std::string* error) override;
};

}  // namespace qs
