// The round trips a connection makes to its server, counted from libpq's protocol trace.
#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <cstdio>

struct pg_conn;

// Each Query or Sync message the client sends is answered by the server's ReadyForQuery before the next one
// goes out; a Flush asks the server for the results so far, which the client then waits for. Either is one
// round trip. Tracing slows the connection down, so timings are taken without it.
class TRoundTrips
{
public:
    TRoundTrips() = default;
    ~TRoundTrips() { detach(); }
    TRoundTrips(const TRoundTrips &) = delete;
    TRoundTrips &operator=(const TRoundTrips &) = delete;

    // Starts tracing the connection (its libpq connection: it must be open).
    void attach(pg_conn *conn);
    void attach(const QSqlDatabase &db);
    void detach();
    bool active() const { return m_conn != nullptr; }
    // Round trips since the last call; `trace` receives the protocol trace of that stretch.
    int take(QByteArray *trace = nullptr);

private:
    pg_conn *m_conn = nullptr;
    FILE *m_file = nullptr;
    long m_offset = 0;
};
