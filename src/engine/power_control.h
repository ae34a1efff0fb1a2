// Shutting the machine down, standby and hibernation. Everything that acts
// on the machine's power goes through this interface, so tests and dry
// checks can put a fake in its place. Call from the main thread.
#pragma once

#include <string>

namespace qs {

enum class PowerOperation { kPowerOff, kSuspend, kHibernate };

// "Shutdown", "Standby", "Hibernate"
std::string PowerOperationName(PowerOperation operation);

class PowerControl {
 public:
  virtual ~PowerControl() = default;
  // Asks for the operation. False, with a short reason in `error`, when the
  // system refuses it or cannot be asked; the machine then stays on.
  virtual bool Perform(PowerOperation operation, std::string* error) = 0;

  // Keeps the machine from going to sleep or idling while work runs (a
  // sleep-and-idle inhibitor lock in the name of `who`, because `why`).
  // Holding it again keeps the one lock. False, with the reason in `error`,
  // when the system cannot be asked; the work goes on regardless.
  virtual bool HoldSleepInhibitor(const std::string& who, const std::string& why,
                                  std::string* error) = 0;
  // Lets the machine sleep again; nothing when no lock is held.
  virtual void ReleaseSleepInhibitor() = 0;
};

}  // namespace qs
