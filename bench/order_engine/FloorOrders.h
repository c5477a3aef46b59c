// Floor (b): each operation's work written by hand as prepared statements in libpq's pipeline mode, in its
// fewest round trips — a writing operation sends "begin, every lock and read, every counter it draws" and
// then "every write, commit"; a reading one sends one batch. It writes the same rows and amounts as the
// order engine (the amounts worked out with the engine's own fee and tax calculators from what the first
// batch read), so the engine's orders and these can be compared column by column.
#pragma once

#include "BenchSupport.h"
#include "Pipeline.h"

#include <QHash>

namespace OrderBench {

class FloorOrders
{
public:
    explicit FloorOrders(PGconn *conn);
    ~FloorOrders();
    PGconn *conn() const { return m_pipe.conn(); }
    // The orders this path opened.
    const QList<qint64> &masters() const { return m_masters; }

    void order(Timer &time);

private:
    Pipeline m_pipe;
    TOrderEngineContext m_context;
    Params m_tenant;
    QHash<QByteArray, int> m_tenantParams;
    QList<qint64> m_masters;

    void queue(const char *name, const Params &more = {});
};

} // namespace OrderBench
