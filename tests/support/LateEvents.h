// Waiting for what must NOT happen.
#pragma once

#include <QtTest>

// Runs the event loop for `ms` so that whatever may still be on its way (an answer after its screen was closed, a
// queued call, a timer, a second request) has its chance to arrive; the checks after it say that nothing did. This is
// the one wait without a condition: when the test is that nothing happens, there is nothing to wait for, and the
// time given is the test.
inline void letLateEventsArrive(int ms = 50)
{
    QTest::qWait(ms);
}
