/*
 * Implements the two deadline clocks and the long-press tracker built on one. TLongPress owns a
 * clock: press records the point and arms the deadline, move disarms it once the finger strays
 * past the rule's threshold, and release disarms it and reports whether the deadline had already
 * run. The timer clock fires from a single-shot QTimer; the manual clock fires only inside
 * advance.
 */
#include "controls/GestureClock.h"

#include <cstdlib>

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
    // A negative delay counts as zero.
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
    // Armed for 600 ms at time 0, advance(599) reaches no deadline and advance(600) fires it.
    if (m_armed && m_deadline <= target) {
        m_now = m_deadline;
        // Cleared before the callback runs, so a callback that arms again is seen by the check
        // below.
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

bool LongPressRule::MovedBeyond(const QPoint &from, const QPoint &to, int threshold)
{
    const QPoint delta = to - from;
    // The test is strict: a move of exactly 8 pixels still counts as holding still.
    return std::abs(delta.x()) > threshold || std::abs(delta.y()) > threshold;
}

TLongPress::TLongPress() : m_clock(std::make_unique<TTimerGestureClock>()) {}

void TLongPress::setClock(std::unique_ptr<TGestureClock> clock)
{
    // The old clock is disarmed first so its pending deadline cannot call back into this press.
    m_clock->disarm();
    m_clock = std::move(clock);
}

void TLongPress::press(const QPoint &at, TGestureClock::TDue due)
{
    m_at = at;
    m_pressed = true;
    m_fired = false;
    m_clock->arm(LongPressRule::Ms, [this, due = std::move(due)] {
        if (!m_pressed)
            return;
        m_fired = true;
        if (due)
            due();
    });
}

void TLongPress::move(const QPoint &at)
{
    if (m_pressed && LongPressRule::MovedBeyond(m_at, at))
        m_clock->disarm();
}

bool TLongPress::release()
{
    m_clock->disarm();
    const bool fired = m_pressed && m_fired;
    m_pressed = false;
    m_fired = false;
    return fired;
}
