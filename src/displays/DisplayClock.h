// The clock of the customer displays: the timers the second screen runs on, real or driven by hand.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

// One timer of a display clock. Its callback runs on the main thread; it may start or stop any timer,
// itself included.
class TDisplayTimer
{
public:
    virtual ~TDisplayTimer();
    // (Re)starts the timer: the callback runs intervalMs from now, and then every intervalMs unless single-shot.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;

    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }

protected:
    void fire()
    {
        if (m_callback)
            m_callback();
    }

private:
    std::function<void()> m_callback;
};

// Where the second screen takes its timers from. The terminal's runs on Qt's timers; tests and benchmarks
// drive a manual one, so the slide, animation and monitor timers run offscreen without waiting.
class TDisplayClock
{
public:
    virtual ~TDisplayClock();
    virtual std::unique_ptr<TDisplayTimer> createTimer() = 0;

    // Qt's timers (precise), for the main thread.
    static std::shared_ptr<TDisplayClock> system();
};

// A clock that stands still until advance() moves it: the timers due on the way fire in the order of their
// due times (started first, first), each at its own time.
class TManualDisplayClock : public TDisplayClock
{
public:
    TManualDisplayClock();
    ~TManualDisplayClock() override;

    std::unique_ptr<TDisplayTimer> createTimer() override;

    qint64 now() const;
    // Moves the clock forward by `ms`, firing every timer that falls due.
    void advance(qint64 ms);
    // How many timers are running.
    int activeTimers() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
