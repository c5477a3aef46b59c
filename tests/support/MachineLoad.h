// The machine's load, printed beside a benchmark's figures: on a shared machine they are read with it.
#pragma once

#include <QString>

namespace MachineLoad {

// The kernel's load averages over 1, 5 and 15 minutes ("3.52 4.01 3.80"), or "?" where it cannot be read.
QString average();

// The CPUs this process may run on, as a comma-separated list ("6,7"), or "?" where it cannot be read.
QString cpusOfThisProcess();

} // namespace MachineLoad
