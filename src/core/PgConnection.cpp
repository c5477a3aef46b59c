#include "core/PgConnection.h"

#include "core/DbCallDeadline.h"
#include "core/DbConnection.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <libpq-fe.h>
#include <poll.h>

pg_conn *PgConnectionOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver declares the handle as PGconn*, which Qt names after the struct behind the typedef.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

void PgDiscardPendingResults(pg_conn *conn)
{
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
}

QString PgConnectionError(pg_conn *conn)
{
    const QString text = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("The database connection is not available.") : text;
}

QString PgResultError(pg_result *res, pg_conn *conn)
{
    if (res) {
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        if (primary && *primary)
            return QString::fromUtf8(primary).trimmed();
    }
    return PgConnectionError(conn);
}

namespace {

struct TPreparedStatements {
    int backendPid = 0;
    QHash<QByteArray, QByteArray> names;
};

// Statements a connection may keep prepared; a caller that builds endless distinct texts runs the rest
// unprepared instead of filling the server's memory.
constexpr int MaxPreparedPerConnection = 1000;
// Connections remembered; past it the whole record starts again (closed connections leave entries).
constexpr int MaxRememberedConnections = 64;

QMutex preparedMutex;
QHash<pg_conn *, TPreparedStatements> preparedByConnection;
quint64 preparedCounter = 0;

// The record of the connection's current server session; a record of an earlier session is dropped.
TPreparedStatements &preparedOf(pg_conn *conn)
{
    const int pid = PQbackendPID(conn);
    TPreparedStatements &p = preparedByConnection[conn];
    if (p.backendPid != pid) {
        p.names.clear();
        p.backendPid = pid;
    }
    return p;
}

} // namespace

QByteArray PgPreparedName(pg_conn *conn, const QByteArray &key)
{
    if (!conn)
        return {};
    QMutexLocker lock(&preparedMutex);
    return preparedOf(conn).names.value(key);
}

QByteArray PgNewPreparedName(pg_conn *conn)
{
    if (!conn)
        return {};
    QMutexLocker lock(&preparedMutex);
    if (preparedOf(conn).names.size() >= MaxPreparedPerConnection)
        return {};
    return "pelvoro_s" + QByteArray::number(++preparedCounter);
}

void PgRememberPrepared(pg_conn *conn, const QByteArray &key, const QByteArray &name)
{
    if (!conn)
        return;
    QMutexLocker lock(&preparedMutex);
    if (!preparedByConnection.contains(conn) && preparedByConnection.size() >= MaxRememberedConnections)
        preparedByConnection.clear();
    preparedOf(conn).names.insert(key, name);
}

void PgForgetPrepared(pg_conn *conn)
{
    if (!conn)
        return;
    QMutexLocker lock(&preparedMutex);
    preparedByConnection.remove(conn);
}

void PgForgetPrepared(pg_conn *conn, const QByteArray &key)
{
    if (!conn)
        return;
    QMutexLocker lock(&preparedMutex);
    preparedOf(conn).names.remove(key);
}

namespace {

thread_local QSet<QString> beginsQueued;

} // namespace

void PgSetBeginQueued(const QString &connectionName, bool queued)
{
    if (queued)
        beginsQueued.insert(connectionName);
    else
        beginsQueued.remove(connectionName);
}

TDbTransactionState DbTransactionState(const QSqlDatabase &connection)
{
    PGconn *conn = PgConnectionOf(connection);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return TDbTransactionState::Closed;
    switch (PQtransactionStatus(conn)) {
    case PQTRANS_IDLE:
        if (!beginsQueued.isEmpty() && beginsQueued.contains(connection.connectionName()))
            return TDbTransactionState::Active;
        return TDbTransactionState::Idle;
    case PQTRANS_INTRANS:
    case PQTRANS_ACTIVE: // a command is still running: certainly not a state to begin from
        return TDbTransactionState::Active;
    case PQTRANS_INERROR:
        return TDbTransactionState::Aborted;
    case PQTRANS_UNKNOWN:
        break;
    }
    return TDbTransactionState::Closed;
}

void DbDiscardPendingResults(const QSqlDatabase &connection)
{
    // Only a command still under way leaves results to wait for.
    if (PGconn *conn = PgConnectionOf(connection);
        conn && PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
        const TDbCallDeadline deadline(conn, DbCallBounds::of(connection.connectionName()).statementMs);
        PgDiscardPendingResults(conn);
    }
}

bool DbConnectionAlive(const QSqlDatabase &connection)
{
    PGconn *conn = PgConnectionOf(connection);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    const TDbCallDeadline deadline(conn, DbCallBounds::of(connection.connectionName()).livenessMs);
    PgDiscardPendingResults(conn);
    PGresult *res = PQexec(conn, "");
    PQclear(res);
    return !deadline.expired() && PQstatus(conn) == CONNECTION_OK;
}

QString DbReopenIfLost(QSqlDatabase connection)
{
    if (!connection.isValid())
        return QStringLiteral("The database connection is not available.");
    if (connection.isOpen()) {
        DbDiscardPendingResults(connection);
        switch (DbTransactionState(connection)) {
        case TDbTransactionState::Active:
        case TDbTransactionState::Aborted:
            return QString(); // the caller's own transaction: never replaced under it
        case TDbTransactionState::Idle:
            if (DbConnectionAlive(connection))
                return QString();
            break;
        case TDbTransactionState::Closed:
            break;
        }
        PgForgetPrepared(PgConnectionOf(connection));
        connection.close();
    }
    if (connection.open())
        return QString();
    const QString reason = connection.lastError().text();
    connection.close();
    return DbConnection::unavailableText(connection.hostName(), connection.port(), reason);
}

bool DbConnectionLost(const QSqlDatabase &connection)
{
    // A call that found the server gone may have closed the connection already.
    return connection.isValid() &&
           (!connection.isOpen() || DbTransactionState(connection) == TDbTransactionState::Closed);
}

namespace {

// Whether the server visibly hung up on an idle connection: what it sent meanwhile (its farewell and the
// end of the stream) is read without waiting, which tells libpq the connection is gone.
void noticeHangUp(PGconn *conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return;
    // An idle connection hears from the server only when something happened to it: a server that ends
    // the session sends its farewell and then closes, which may reach us a moment later.
    for (int reads = 0; reads < 4 && PQstatus(conn) == CONNECTION_OK; ++reads) {
        pollfd waiting{PQsocket(conn), POLLIN, 0};
        if (waiting.fd < 0 || ::poll(&waiting, 1, reads == 0 ? 0 : 100) <= 0 || !PQconsumeInput(conn))
            break;
    }
    while (PGnotify *notice = PQnotifies(conn))
        PQfreemem(notice);
}

} // namespace

QString DbReopenIfClosed(QSqlDatabase connection)
{
    if (!connection.isValid())
        return QStringLiteral("The database connection is not available.");
    if (connection.isOpen()) {
        noticeHangUp(PgConnectionOf(connection));
        if (DbTransactionState(connection) != TDbTransactionState::Closed)
            return QString();
        PgForgetPrepared(PgConnectionOf(connection));
        connection.close();
    }
    if (connection.open())
        return QString();
    const QString reason = connection.lastError().text();
    connection.close();
    return DbConnection::unavailableText(connection.hostName(), connection.port(), reason);
}

namespace {

QString runControl(const QSqlDatabase &connection, const char *command, const char *expectedStatus)
{
    PGconn *conn = PgConnectionOf(connection);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return PgConnectionError(conn);
    const TDbCallDeadline deadline(conn, DbCallBounds::of(connection.connectionName()).statementMs);
    PgDiscardPendingResults(conn);
    PGresult *res = PQexec(conn, command);
    QString error;
    if (deadline.expired())
        error = deadline.expiredText();
    else if (!res || PQresultStatus(res) != PGRES_COMMAND_OK)
        error = PgResultError(res, conn);
    else if (qstrcmp(PQcmdStatus(res), expectedStatus) != 0)
        error = QStringLiteral("The database rolled the transaction back instead of committing it.");
    PQclear(res);
    return error;
}

} // namespace

QString DbBeginTransaction(const QSqlDatabase &connection)
{
    return runControl(connection, "BEGIN", "BEGIN");
}

QString DbCommitTransaction(const QSqlDatabase &connection)
{
    return runControl(connection, "COMMIT", "COMMIT");
}

QString DbRollbackTransaction(const QSqlDatabase &connection)
{
    return runControl(connection, "ROLLBACK", "ROLLBACK");
}
