#include "controls/GestureClock.h"

TGestureClock::~TGestureClock() = default;

TTimerGestureClock::TTimerGestureClock()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The callback may arm the clock again, so it runs from a copy.
        const TDue due = m_due;
        if (due)
            due();
    });
}

void TTimerGestureClock::arm(int ms, TDue due)
{
    m_due = std::move(due);
    m_timer.start(qMax(0, ms));
}

void TTimerGestureClock::disarm()
{
    m_timer.stop();
}

void TManualGestureClock::arm(int ms, TDue due)
{
    m_due = std::move(due);
    m_deadline = m_now + qMax(0, ms);
    m_armed = true;
}

void TManualGestureClock::disarm()
{
    m_armed = false;
}

void TManualGestureClock::advance(int ms)
{
    const qint64 target = m_now + qMax(0, ms);
    if (m_armed && m_deadline <= target) {
        m_now = m_deadline;
        m_armed = false;
        const TDue due = m_due;
        if (due)
            due();
        // What the callback armed counts from the deadline that fired.
        if (m_armed && m_deadline <= target) {
            advance(int(target - m_now));
            return;
        }
    }
    m_now = target;
}
