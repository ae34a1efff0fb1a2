// The PowerControl a program (the window or the command-line tool) acts
// through: with QS_FAKE_POWER=1 the actions are only announced on standard
// output, otherwise they go to systemd-logind. Tests pass a fake of their own
// instead and never call this.
#pragma once

#include <memory>

#include "engine/power_control.h"
#include "shared/program_environment.h"

namespace qs {

std::unique_ptr<PowerControl> MakeProgramPowerControl(const ProgramEnvironment& env);

}  // namespace qs
