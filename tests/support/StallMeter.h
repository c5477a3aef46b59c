// A watch on the event loop while code waits for a peer: how often it ran a timer, and the longest time it went
// without one.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// While it lives, a precise timer of the calling thread ticks every few milliseconds. A test asserts the order of
// events with it: the loop ran a timer while the wait was on, so the window kept painting —
//
//     StallMeter meter;
//     const int before = meter.ticks();
//     ... run the code under test, which waits for something ...
//     QVERIFY(meter.ticks() > before);
//
// longest() is the longest time between two ticks, or since the last one: a figure for the benchmarks, which print
// it beside its goal (a test never asserts a duration: it must hold on a loaded machine).
class StallMeter : public QObject
{
public:
    explicit StallMeter(int intervalMs = 10);
    qint64 longest() const;
    // Timer ticks so far.
    int ticks() const { return m_ticks; }
    // Starts measuring afresh.
    void restart();
    // Called at every tick (for a test that looks at the screen, or at a peer, while it waits).
    void onTick(std::function<void()> look) { m_look = std::move(look); }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
    std::function<void()> m_look;
};
