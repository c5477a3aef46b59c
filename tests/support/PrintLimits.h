// The limits of a spooler that prints to a test's own cupsd.
#pragma once

#include "reporting/PrintSpooler.h"

// The spooler's batch deadline is set for a station's idle print service; the test's cupsd on a loaded machine may
// take far longer to answer, and that is not what these tests are about. The tests of the deadline set their own.
inline TPrintSpooler::TLimits patientPrintLimits()
{
    TPrintSpooler::TLimits limits;
    limits.batchMs = 60000;
    return limits;
}
