// A measure of the event loop's responsiveness for tests: the longest time it went without running a timer.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// While it lives, a precise timer of the calling thread ticks every few milliseconds; longest() is the longest
// time between two ticks, or since the last one. A main thread that blocks shows up as a long gap:
//
//     StallMeter meter;
//     ... run the code under test, which waits for something ...
//     QVERIFY2(meter.longest() <= 300, qPrintable(QString::number(meter.longest())));
class StallMeter : public QObject
{
public:
    explicit StallMeter(int intervalMs = 10);
    qint64 longest() const;
    // Starts measuring afresh.
    void restart();
    // Called at every tick (for a test that looks at the screen while it waits).
    void onTick(std::function<void()> look) { m_look = std::move(look); }

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    std::function<void()> m_look;
};
