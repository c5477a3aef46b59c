// How a status line of the settings and diagnostics forms reads.
#pragma once

// Navy while working, green on success, red on failure.
enum class TStatusTone { Plain, Working, Success, Failure };
