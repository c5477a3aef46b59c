// The gesture clock: the deadline a touch control arms for a long press, on a timer or driven by hand.
#pragma once

#include <QTimer>
#include <functional>

// One deadline at a time: armed for a number of milliseconds, it calls back once unless it is disarmed
// first; arming again replaces the deadline. The terminal's clock runs on a QTimer; tests and tools drive a
// manual one, so a gesture of 599 or 600 ms is decided without waiting.
class TGestureClock
{
public:
    using TDue = std::function<void()>;

    virtual ~TGestureClock();
    virtual void arm(int ms, TDue due) = 0;
    virtual void disarm() = 0;
    virtual bool isArmed() const = 0;
};

// The deadline on a single-shot QTimer of the main thread.
class TTimerGestureClock final : public TGestureClock
{
public:
    TTimerGestureClock();
    void arm(int ms, TDue due) override;
    void disarm() override;
    bool isArmed() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    TDue m_due;
};

// Time that moves only when told to.
class TManualGestureClock final : public TGestureClock
{
public:
    void arm(int ms, TDue due) override;
    void disarm() override;
    bool isArmed() const override { return m_armed; }

    // Moves the time on by `ms`; a deadline reached on the way calls back (once).
    void advance(int ms);
    qint64 now() const { return m_now; }

private:
    qint64 m_now = 0;
    qint64 m_deadline = 0;
    bool m_armed = false;
    TDue m_due;
};
