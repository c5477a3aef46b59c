/*
 * A timer-backed tick source that creates its timer on the first start, and a manual variant whose
 * start and stop only toggle a flag that fire checks before each tick.
 */
#include "core/TickSource.h"

#include <QTimer>

TTickSource::TTickSource(QObject *parent) : QObject(parent) {}

void TTickSource::start(int intervalMs)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &TTickSource::tick);
    }
    // Calling start on a running timer restarts its interval.
    m_timer->start(intervalMs);
}

void TTickSource::stop()
{
    if (m_timer)
        m_timer->stop();
}

bool TTickSource::isActive() const
{
    return m_timer && m_timer->isActive();
}

void TManualTickSource::start(int intervalMs)
{
    m_interval = intervalMs;
    m_active = true;
}

void TManualTickSource::stop()
{
    m_active = false;
}

void TManualTickSource::fire(int count)
{
    for (int i = 0; i < count && m_active; ++i)
        Q_EMIT tick();
}
