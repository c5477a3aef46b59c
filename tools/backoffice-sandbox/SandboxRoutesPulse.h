#pragma once

// The pulses of the sandbox back office (SandboxRoutesPulse.cpp): what a terminal posts to Pulses/ReceivePulse.

#include "SandboxRoutes.h"

namespace sandbox {

Reply receivePulse(Call &c);

} // namespace sandbox
