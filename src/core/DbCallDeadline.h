// The deadline of a blocking database call: a silent link ends the call instead of freezing the terminal.
#pragma once

#include <QSqlDatabase>
#include <QString>

struct pg_conn;

// How long a blocking call on a connection may wait for the server, in milliseconds (0: no bound).
struct TDbCallBounds {
    int statementMs = 0;     // a statement, a transaction command, the rows a query left unread
    int livenessMs = 0;      // the empty round trip of the liveness check
    int longStatementMs = 0; // a statement within a long-call scope (a report, the day close); 0: statementMs

    // The bounds of a connection whose every statement may take the long bound (one of a worker's own).
    TDbCallBounds withLongStatements() const;
};

namespace DbCallBounds {

// The bounds of the named connection (every copy of a QSqlDatabase shares its name); DbConnection sets
// them whenever it sets a connection up.
void set(const QString &connectionName, const TDbCallBounds &bounds);
TDbCallBounds of(const QString &connectionName);
void forget(const QString &connectionName);
// The statement bound in force on the named connection now: the long one within a long-call scope.
int statementMs(const QString &connectionName);
// Long-call scopes on the named connection begin and end (they nest; see TLongCallScope).
void beginLong(const QString &connectionName);
void endLong(const QString &connectionName);

} // namespace DbCallBounds

// While it lives, a blocking libpq call on `conn` (made on this thread, or by Qt's driver) ends within
// `ms`. At the deadline the server is asked to cancel the statement, from a thread of its own since
// a cancel request waits on the same silent link, and the connection's socket is shut down: the call
// returns with an error and the connection counts as lost, to be opened again at its next use. A
// server that answers in time never notices the guard. A call allowed to wait longer than any screen
// may (a report, the day close, a schema upgrade) also ends within seconds when its server stops
// answering altogether: while it waits, the server is asked every few seconds for a new connection,
// and a server that gives no answer at all ends the call as its deadline would.
class TDbCallDeadline
{
public:
    TDbCallDeadline(pg_conn *conn, int ms);
    // The statement bound in force on the connection's name.
    explicit TDbCallDeadline(const QSqlDatabase &db);
    ~TDbCallDeadline();
    TDbCallDeadline(const TDbCallDeadline &) = delete;
    TDbCallDeadline &operator=(const TDbCallDeadline &) = delete;

    // Whether the deadline passed while the guard was armed; asking disarms it, so ask once the call is over.
    bool expired() const;
    int milliseconds() const { return m_ms; }
    // What the user is told about a call that the deadline (or a silent link) ended.
    QString expiredText() const;

private:
    mutable quint64 m_id = 0;
    int m_ms = 0;
    mutable bool m_expired = false;
    mutable bool m_silent = false;
};
