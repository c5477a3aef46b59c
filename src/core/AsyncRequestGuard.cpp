#include "core/AsyncRequestGuard.h"

TAsyncRequestGuard::TAsyncRequestGuard(QObject *owner) : QObject(owner) {}

void TAsyncRequestGuard::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

TRequestTicket TAsyncRequestGuard::start()
{
    if (m_closed || m_busy)
        return TRequestTicket();
    ++m_generation;
    setBusy(true);
    return TRequestTicket(m_generation);
}

bool TAsyncRequestGuard::isCurrent(const TRequestTicket &ticket) const
{
    return !m_closed && m_busy && ticket.isValid() && ticket.m_generation == m_generation;
}

void TAsyncRequestGuard::finish(const TRequestTicket &ticket)
{
    if (isCurrent(ticket))
        setBusy(false);
}

void TAsyncRequestGuard::abandon()
{
    // A new generation, so that the answer of the request given up can never count again, even if the
    // next request has not started yet.
    ++m_generation;
    setBusy(false);
}

void TAsyncRequestGuard::close()
{
    m_closed = true;
    abandon();
}
