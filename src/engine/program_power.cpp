/*
 * Gives a fake that writes to standard output when fake_power is set, otherwise the logind one.
 */
#include "engine/program_power.h"

#include <cstdio>

#include "engine/power_control_fake.h"
#include "engine/power_control_logind.h"

namespace qs {

std::unique_ptr<PowerControl> MakeProgramPowerControl(const ProgramEnvironment& env) {
  if (env.fake_power) return std::make_unique<FakePowerControl>(stdout);
  return std::make_unique<LogindPowerControl>();
}

}  // namespace qs
