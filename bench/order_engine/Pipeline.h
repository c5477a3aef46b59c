// Statements sent in libpq's pipeline mode: queued one after another, then sent with one Sync and
// answered together, one round trip for the lot.
#pragma once

#include "BenchSupport.h"

#include <QByteArray>
#include <QList>
#include <vector>

namespace OrderBench {

// A parameter list in which a null QByteArray stands for SQL NULL and an empty one for ''.
using Params = QList<QByteArray>;

class Pipeline
{
public:
    explicit Pipeline(PGconn *conn) : m_conn(conn) {}
    PGconn *conn() const { return m_conn; }

    // Prepares a statement on the connection, once, before any batch.
    void prepare(const QByteArray &name, const char *sql);
    // Queues a prepared statement; it goes to the server with the next sync().
    void queue(const QByteArray &name, const Params &params = {});
    // Sends the queued statements with one Sync and returns their results in order.
    std::vector<PgResult> sync();

private:
    PGconn *m_conn;
    QList<QByteArray> m_queued;
};

} // namespace OrderBench
