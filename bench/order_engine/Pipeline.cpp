/*
 * Sends prepared statements through libpq's pipeline mode, one queue…sync cycle per round trip.
 * queue() enters pipeline mode if it is off, sends the statement and remembers its name. sync()
 * sends one Sync, takes exactly one result per remembered name in the same order, checks for the
 * Sync marker and leaves pipeline mode, so the next queue() enters it again.
 */
#include "Pipeline.h"

namespace OrderBench {

void Pipeline::prepare(const QByteArray &name, const char *sql)
{
    requireOk(m_conn, PgResult(PQprepare(m_conn, name.constData(), sql, 0, nullptr)), "preparing " + name);
}

void Pipeline::queue(const QByteArray &name, const Params &params)
{
    if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF && !PQenterPipelineMode(m_conn))
        fail(QStringLiteral("pipeline mode: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
    std::vector<const char *> values;
    values.reserve(size_t(params.size()));
    for (const QByteArray &p : params)
        values.push_back(p.isNull() ? nullptr : p.constData());
    if (!PQsendQueryPrepared(m_conn, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0))
        fail(QStringLiteral("sending %1: %2").arg(QString::fromUtf8(name), QString::fromUtf8(PQerrorMessage(m_conn))));
    m_queued << name;
}

std::vector<PgResult> Pipeline::sync()
{
    if (!PQpipelineSync(m_conn))
        fail(QStringLiteral("pipeline sync: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
    std::vector<PgResult> results;
    results.reserve(size_t(m_queued.size()));
    for (const QByteArray &name : std::as_const(m_queued)) {
        PgResult res(PQgetResult(m_conn));
        requireOk(m_conn, res, name);
        // Each statement's results end with a null result.
        if (PGresult *extra = PQgetResult(m_conn)) {
            PQclear(extra);
            fail(QStringLiteral("%1 returned more than one result").arg(QString::fromUtf8(name)));
        }
        results.push_back(std::move(res));
    }
    m_queued.clear();
    // After the last statement's null result, the next result must be the Sync marker that
    // PQpipelineSync asked for; only then is the connection back at a batch boundary and pipeline
    // mode can be left.
    PgResult synced(PQgetResult(m_conn));
    if (!synced.get() || PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC)
        fail(QStringLiteral("the pipeline did not end with its sync"));
    if (!PQexitPipelineMode(m_conn))
        fail(QStringLiteral("leaving pipeline mode: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
    return results;
}

} // namespace OrderBench
