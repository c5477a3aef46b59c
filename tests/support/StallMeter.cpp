/*
 * Measures the gaps between timer ticks on one clock; tick keeps the largest closed gap, and
 * longest also counts the gap still open since the last tick.
 */
#include "support/StallMeter.h"

#include <algorithm>

StallMeter::StallMeter(int intervalMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
    // The clock starts before the timer, so the first gap runs from construction.
    restart();
    m_timer.start();
}

qint64 StallMeter::longest() const
{
    return std::max(m_longest, m_clock.elapsed() - m_last);
}

void StallMeter::restart()
{
    m_clock.start();
    m_last = 0;
    m_longest = 0;
}

void StallMeter::tick()
{
    const qint64 now = m_clock.elapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
    ++m_ticks;
    if (m_look)
        m_look();
}
