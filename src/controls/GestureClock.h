// The gesture clock: the deadline a touch control arms for a long press, on a timer or driven by hand.
#pragma once

#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>

// A finger held still this long on one spot is a long press (where a mouse would click the right button), and one
// that moves further than this many pixels (either way) is no longer holding still.
namespace LongPressRule {
constexpr int Ms = 600;
constexpr int MoveThreshold = 8;
// Whether `to` is further than `threshold` pixels from `from`, across or down.
bool MovedBeyond(const QPoint &from, const QPoint &to, int threshold = MoveThreshold);
} // namespace LongPressRule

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

// A long press followed through one press: armed when the finger goes down, cancelled when it moves beyond the rule's
// threshold or lifts before the time; due once. A release after it was due is not a tap.
class TLongPress
{
public:
    TLongPress();
    void setClock(std::unique_ptr<TGestureClock> clock);
    TGestureClock &clock() const { return *m_clock; }

    void press(const QPoint &at, TGestureClock::TDue due);
    void move(const QPoint &at);
    // Ends the press; true when it had become a long press.
    bool release();
    bool isPressed() const { return m_pressed; }
    QPoint pressPoint() const { return m_at; }

private:
    std::unique_ptr<TGestureClock> m_clock;
    QPoint m_at;
    bool m_pressed = false;
    bool m_fired = false;
};
