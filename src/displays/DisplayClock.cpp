/*
 * Supplies two display clocks. The system clock's timers wrap QTimer. The manual clock's timers
 * share one State with their clock and fire only inside advance(). Each manual timer adds itself
 * to State::timers when built and leaves when destroyed. advance() scans that list for the
 * earliest due timer, moves now to its due time and calls expire(), which reschedules or
 * deactivates the timer before running its callback. Between equal due times, start order decides,
 * through a sequence number handed out by State.
 */
#include "displays/DisplayClock.h"

#include <QTimer>
#include <algorithm>
#include <vector>

TDisplayTimer::~TDisplayTimer() = default;
TDisplayClock::~TDisplayClock() = default;

namespace {

class TQtDisplayTimer : public TDisplayTimer
{
public:
    TQtDisplayTimer()
    {
        // Precise timers keep millisecond accuracy instead of Qt's coarse default.
        m_timer.setTimerType(Qt::PreciseTimer);
        // The connection lives only as long as the member m_timer, so the lambda's this cannot
        // outlive the object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
    }
    // Negative intervals are clamped to 0, as the manual timer does.
    void start(int intervalMs) override { m_timer.start(std::max(0, intervalMs)); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int interval() const override { return m_timer.interval(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }

private:
    QTimer m_timer;
};

class TQtDisplayClock : public TDisplayClock
{
public:
    std::unique_ptr<TDisplayTimer> createTimer() override { return std::make_unique<TQtDisplayTimer>(); }
};

} // namespace

std::shared_ptr<TDisplayClock> TDisplayClock::system()
{
    // A function-local static is built once, on the first call, and every caller gets the same
    // clock.
    static const std::shared_ptr<TDisplayClock> clock = std::make_shared<TQtDisplayClock>();
    return clock;
}

// ---- The manual clock --------------------------------------------------------------------------------

class TManualDisplayTimer;

// Shared by the clock and each of its timers, so a timer that outlives the clock can still
// unregister. Holds the time in ms, the next sequence number and the live timers.
struct TManualDisplayClock::State {
    qint64 now = 0;
    quint64 nextSequence = 0;
    std::vector<TManualDisplayTimer *> timers;
};

class TManualDisplayTimer : public TDisplayTimer
{
public:
    explicit TManualDisplayTimer(std::shared_ptr<TManualDisplayClock::State> state) : m_state(std::move(state))
    {
        m_state->timers.push_back(this);
    }
    ~TManualDisplayTimer() override
    {
        auto &timers = m_state->timers;
        // Unregisters this timer so advance() never visits a destroyed one.
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }
    void start(int intervalMs) override
    {
        m_interval = std::max(0, intervalMs);
        m_due = m_state->now + m_interval;
        // A fresh sequence ranks a restarted timer after timers started earlier with the same due
        // time.
        m_sequence = m_state->nextSequence++;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }

    qint64 due() const { return m_due; }
    quint64 sequence() const { return m_sequence; }
    void expire()
    {
        // A single-shot timer is deactivated before its callback runs, so the callback may start
        // it again.
        if (m_singleShot) {
            m_active = false;
        } else {
            // A zero interval still advances, so that one step of the clock cannot loop forever.
            m_due += std::max(1, m_interval);
            // The repeat takes a new sequence, so it queues behind other timers already due at
            // that time.
            m_sequence = m_state->nextSequence++;
        }
        fire();
    }

private:
    std::shared_ptr<TManualDisplayClock::State> m_state;
    int m_interval = 0;
    qint64 m_due = 0;
    quint64 m_sequence = 0;
    bool m_active = false;
    bool m_singleShot = false;
};

TManualDisplayClock::TManualDisplayClock() : m_state(std::make_shared<State>()) {}
TManualDisplayClock::~TManualDisplayClock() = default;

std::unique_ptr<TDisplayTimer> TManualDisplayClock::createTimer()
{
    return std::make_unique<TManualDisplayTimer>(m_state);
}

qint64 TManualDisplayClock::now() const
{
    return m_state->now;
}

void TManualDisplayClock::advance(qint64 ms)
{
    // A negative step counts as zero, so the clock never goes back.
    const qint64 target = m_state->now + std::max<qint64>(0, ms);
    // Example: a repeating zero-interval timer started at now 0. advance(10) fires it at 0, 1, …
    // 10, eleven times, until its due time of 11 passes the target.
    for (;;) {
        TManualDisplayTimer *next = nullptr;
        for (TManualDisplayTimer *t : m_state->timers) {
            if (!t->isActive() || t->due() > target)
                continue;
            // The earliest due time wins. Equal due times go to the lower sequence, the earlier
            // start.
            if (!next || t->due() < next->due() || (t->due() == next->due() && t->sequence() < next->sequence()))
                next = t;
        }
        if (!next)
            break;
        // now is set before firing, so a callback reading now() or starting a timer sees its own
        // moment. A timer started there is found on the next pass if it falls due by the target.
        m_state->now = next->due();
        next->expire();
    }
    m_state->now = target;
}

int TManualDisplayClock::activeTimers() const
{
    return int(std::count_if(m_state->timers.cbegin(), m_state->timers.cend(),
                             [](const TManualDisplayTimer *t) { return t->isActive(); }));
}
