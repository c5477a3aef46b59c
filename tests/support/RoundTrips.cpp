/*
 * Sends a libpq connection's protocol trace to an anonymous temporary file. take() reads only what
 * was written since its last call and counts the Query, Sync and Flush messages the client sent.
 * detach() stops the trace before it closes the file.
 */
#include "support/RoundTrips.h"

#include "core/PgConnection.h"

#include <QList>
#include <libpq-fe.h>

void TRoundTrips::attach(pg_conn *conn)
{
    detach();
    if (!conn)
        return;
    m_file = std::tmpfile();
    if (!m_file)
        return;
    m_conn = conn;
    m_offset = 0;
    PQtrace(conn, m_file);
    // Without timestamps, each traced line starts with its direction, then the length, then the
    // message name, which is what take() parses.
    PQsetTraceFlags(conn, PQTRACE_SUPPRESS_TIMESTAMPS);
}

void TRoundTrips::attach(const QSqlDatabase &db)
{
    attach(PgConnectionOf(db));
}

void TRoundTrips::detach()
{
    if (!m_conn)
        return;
    PQuntrace(m_conn);
    std::fclose(m_file);
    m_file = nullptr;
    m_conn = nullptr;
}

int TRoundTrips::take(QByteArray *trace)
{
    if (!m_conn)
        return 0;
    std::fflush(m_file);
    // m_offset marks where the previous take() stopped, so each call sees only the new stretch of
    // the trace.
    std::fseek(m_file, m_offset, SEEK_SET);
    QByteArray text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
        text.append(buffer, qsizetype(n));
    m_offset = std::ftell(m_file);
    int count = 0;
    for (const QByteArray &line : text.split('\n')) {
        // "F" lines are frontend messages, and field 2 is the message name, as in "F\t4\tSync".
        if (line.startsWith("F\t")) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() >= 3 && (fields[2] == "Query" || fields[2] == "Sync" || fields[2] == "Flush"))
                ++count;
        }
    }
    if (trace)
        *trace = std::move(text);
    return count;
}
