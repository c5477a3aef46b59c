// The tick source: a steady beat (a countdown's seconds) that tests can drive by hand.
#pragma once

#include <QObject>

class QTimer;

// Emits tick() every interval while started; by default from a timer of its own. A screen that counts
// down takes one, so that a test replaces it with TManualTickSource and plays 180 seconds in no time.
class TTickSource : public QObject
{
    Q_OBJECT
public:
    explicit TTickSource(QObject *parent = nullptr);

    virtual void start(int intervalMs);
    virtual void stop();
    virtual bool isActive() const;

Q_SIGNALS:
    void tick();

private:
    QTimer *m_timer = nullptr;
};

// A tick source that ticks only when told to: fire() emits one tick while it is started.
class TManualTickSource : public TTickSource
{
    Q_OBJECT
public:
    using TTickSource::TTickSource;

    void start(int intervalMs) override;
    void stop() override;
    bool isActive() const override { return m_active; }
    int interval() const { return m_interval; }

    // One tick (nothing while stopped); `count` ticks stop early when a tick stops the source.
    void fire(int count = 1);

private:
    bool m_active = false;
    int m_interval = 0;
};
