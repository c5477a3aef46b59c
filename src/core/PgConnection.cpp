#include "core/PgConnection.h"

#include "core/DbCallDeadline.h"
#include "core/DbConnection.h"
#include "core/MainThreadWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>

Q_LOGGING_CATEGORY(lcPgConnection, "pelvoro.database")

namespace {

// The driver's libpq connection, also one that libpq found lost (Qt's driver then says it is not open).
pg_conn *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver declares the handle as PGconn*, which Qt names after the struct behind the typedef.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

} // namespace

pg_conn *PgConnectionOf(const QSqlDatabase &db)
{
    return db.isValid() && db.isOpen() ? handleOf(db) : nullptr;
}

void PgDiscardPendingResults(pg_conn *conn)
{
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
}

void PgDiscardPendingResults(pg_conn *conn, TMainThreadWait &wait)
{
    while (PGresult *r = PgGetResult(conn, wait))
        PQclear(r);
}

bool PgAwaitResult(pg_conn *conn, TMainThreadWait &wait)
{
    while (PQisBusy(conn)) {
        if (!PQconsumeInput(conn))
            return false;
        if (!PQisBusy(conn))
            break;
        pollfd readable{PQsocket(conn), POLLIN, 0};
        if (readable.fd < 0)
            return false;
        // Off the main thread the slice is -1: the wait blocks until the server answers or the deadline
        // shuts the socket down.
        if (::poll(&readable, 1, wait.sliceMs()) < 0 && errno != EINTR)
            return false;
        wait.idle();
    }
    return true;
}

pg_result *PgGetResult(pg_conn *conn, TMainThreadWait &wait)
{
    // A failed wait leaves the failure for PQgetResult to report, which it does without waiting.
    PgAwaitResult(conn, wait);
    return PQgetResult(conn);
}

pg_result *PgLastResult(pg_conn *conn, TMainThreadWait &wait)
{
    PGresult *last = nullptr;
    while (PGresult *res = PgGetResult(conn, wait)) {
        PQclear(last);
        last = res;
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH ||
            PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    return last;
}

namespace {

// Connections waiting for an answer on this thread.
thread_local QSet<pg_conn *> waitingConnections;

} // namespace

TPgCallInProgress::TPgCallInProgress(pg_conn *conn) : m_conn(conn)
{
    if (m_conn)
        waitingConnections.insert(m_conn);
}

TPgCallInProgress::~TPgCallInProgress()
{
    if (m_conn)
        waitingConnections.remove(m_conn);
}

bool TPgCallInProgress::isWaiting(pg_conn *conn)
{
    return conn && !waitingConnections.isEmpty() && waitingConnections.contains(conn);
}

bool TPgCallInProgress::isWaiting(const QSqlDatabase &connection)
{
    return !waitingConnections.isEmpty() && isWaiting(handleOf(connection));
}

QString PgWaitingText()
{
    return QStringLiteral("The database is still answering an earlier request of this terminal; try again in a "
                          "moment.");
}

namespace {

// What libpq says of a connection, as it says it.
QString rawConnectionError(pg_conn *conn)
{
    const QString text = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("The database connection is not available.") : text;
}

QString lostConnection(const QString &serverWords)
{
    qCWarning(lcPgConnection).noquote() << "the database session ended:" << serverWords;
    return PgConnectionLostText();
}

} // namespace

QString PgConnectionLostText()
{
    return QStringLiteral("The database server closed the connection before it answered (it was restarted or "
                          "stopped, or the link was cut); the connection is opened again at the next action.");
}

bool PgSessionEnded(pg_conn *conn)
{
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

QString PgConnectionError(pg_conn *conn)
{
    if (PgSessionEnded(conn))
        return lostConnection(rawConnectionError(conn));
    return rawConnectionError(conn);
}

QString PgResultError(pg_result *res, pg_conn *conn)
{
    if (res) {
        // Class 57P: the server shut down, crashed, or does not take connections yet; it ends the session with it.
        const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        if (state && qstrncmp(state, "57P", 3) == 0)
            return lostConnection(QString::fromUtf8(primary ? primary : state));
        if (primary && *primary)
            return QString::fromUtf8(primary).trimmed();
    }
    return PgConnectionError(conn);
}

bool PgMayRunAgainAfterLoss(const QByteArray &sql, bool sentOutsideTransaction)
{
    if (!sentOutsideTransaction)
        return false;
    qsizetype i = 0;
    while (i < sql.size() && (QChar::isSpace(uchar(sql[i])) || sql[i] == '('))
        ++i;
    qsizetype end = i;
    while (end < sql.size() && QChar::isLetter(uchar(sql[end])))
        ++end;
    const QByteArray word = sql.mid(i, end - i).toUpper();
    return word == "SELECT" || word == "VALUES" || word == "SHOW" || word == "TABLE";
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
    // Only a command still under way leaves results to wait for; one that a wait of this thread is reading
    // is not ours to take.
    if (PGconn *conn = PgConnectionOf(connection); conn && PQstatus(conn) == CONNECTION_OK &&
                                                   PQtransactionStatus(conn) == PQTRANS_ACTIVE &&
                                                   !TPgCallInProgress::isWaiting(conn)) {
        const TDbCallDeadline deadline(conn, DbCallBounds::statementMs(connection.connectionName()));
        TMainThreadWait wait(TMainThreadWait::DatabaseText);
        const TPgCallInProgress inProgress(conn);
        PgDiscardPendingResults(conn, wait);
    }
}

bool DbConnectionAlive(const QSqlDatabase &connection)
{
    PGconn *conn = PgConnectionOf(connection);
    if (!conn || PQstatus(conn) != CONNECTION_OK || TPgCallInProgress::isWaiting(conn))
        return false;
    const TDbCallDeadline deadline(conn, DbCallBounds::of(connection.connectionName()).livenessMs);
    TMainThreadWait wait(TMainThreadWait::DatabaseText);
    const TPgCallInProgress inProgress(conn);
    PgDiscardPendingResults(conn, wait);
    PGresult *res = PQsendQuery(conn, "") ? PgLastResult(conn, wait) : nullptr;
    PQclear(res);
    if (deadline.expired()) {
        PgHoldReopening(connection, deadline.expiredText());
        return false;
    }
    return PQstatus(conn) == CONNECTION_OK;
}

namespace {

void forgetTransactionState(pg_conn *conn);
// Whether the server still answers a connection attempt with the connection's settings, found out without
// blocking the main thread: Qt's driver opens a connection in one blocking call, which on a silent link
// would freeze the window for the whole connect time-out. Empty when it answers, else why not; `silent` tells
// a server that did not answer in time from one that refused. Of a list of servers, `answered` is the one that
// took the connection.
QString probeServer(const QSqlDatabase &connection, bool *silent, TDbServer *answered);
// Why the connection may not be opened again in this action (PgHoldReopening); empty when it may.
QString reopeningHeld(const QSqlDatabase &connection);

// Lets go of the connection, also one that libpq found lost, which Qt's driver then counts as closed but still
// holds (opening it again would leave the old one behind).
void letGo(QSqlDatabase &connection)
{
    if (pg_conn *conn = handleOf(connection)) {
        PgForgetPrepared(conn);
        forgetTransactionState(conn);
        connection.close();
    }
}

// Opens the connection again: the server probed first (on the main thread), then Qt's driver.
QString reopen(QSqlDatabase &connection)
{
    bool silent = false;
    TDbServer answered;
    if (const QString why = probeServer(connection, &silent, &answered); !why.isEmpty()) {
        const QString text = DbConnection::unavailableText(connection.hostName(), connection.port(), why);
        if (silent)
            PgHoldReopening(connection, text);
        return text;
    }
    // Qt's driver tries the servers again in their order: the one that answered goes first, so that the blocking
    // open does not wait once more on a server that is gone.
    if (!answered.host.isEmpty())
        DbConnection::preferServer(connection, answered);
    if (connection.open())
        return QString();
    const QString reason = connection.lastError().text();
    connection.close();
    return DbConnection::unavailableText(connection.hostName(), connection.port(), reason);
}

} // namespace

QString DbReopenIfLost(QSqlDatabase connection)
{
    if (!connection.isValid())
        return QStringLiteral("The database connection is not available.");
    if (TPgCallInProgress::isWaiting(connection))
        return PgWaitingText();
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
    }
    if (const QString held = reopeningHeld(connection); !held.isEmpty())
        return held;
    letGo(connection);
    return reopen(connection);
}

void DbPreferAnsweringServer(QSqlDatabase connection)
{
    if (!connection.isValid() || connection.isOpen() || DbConnection::serversOf(connection).size() < 2)
        return;
    bool silent = false;
    TDbServer answered;
    if (probeServer(connection, &silent, &answered).isEmpty() && !answered.host.isEmpty())
        DbConnection::preferServer(connection, answered);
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
    if (TPgCallInProgress::isWaiting(connection))
        return PgWaitingText();
    if (connection.isOpen()) {
        noticeHangUp(PgConnectionOf(connection));
        if (DbTransactionState(connection) != TDbTransactionState::Closed)
            return QString();
    }
    if (const QString held = reopeningHeld(connection); !held.isEmpty())
        return held;
    letGo(connection);
    return reopen(connection);
}

namespace {

QString runControl(const QSqlDatabase &connection, const char *command, const char *expectedStatus)
{
    PGconn *conn = handleOf(connection);
    if (TPgCallInProgress::isWaiting(conn))
        return PgWaitingText();
    if (qstrcmp(command, "BEGIN") == 0) {
        // The start of a piece of work: a lost connection is opened afresh first.
        if (const QString error = PgConnectionForWork(connection, &conn); !error.isEmpty())
            return error;
    } else if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // The transaction ended with the connection: whatever comes next may open it again.
        forgetTransactionState(conn);
        return PgConnectionError(conn);
    }
    const TDbCallDeadline deadline(conn, DbCallBounds::statementMs(connection.connectionName()));
    TMainThreadWait wait(TMainThreadWait::DatabaseText);
    const TPgCallInProgress inProgress(conn);
    PgDiscardPendingResults(conn, wait);
    PGresult *res = PQsendQuery(conn, command) ? PgLastResult(conn, wait) : nullptr;
    if (PQstatus(conn) == CONNECTION_OK)
        PgNoteTransactionState(conn);
    else if (qstrcmp(command, "BEGIN") != 0)
        forgetTransactionState(conn);
    QString error;
    if (deadline.expired()) {
        error = deadline.expiredText();
        PgHoldReopening(connection, error);
    } else if (!res || PQresultStatus(res) != PGRES_COMMAND_OK) {
        error = PgResultError(res, conn);
    } else if (qstrcmp(PQcmdStatus(res), expectedStatus) != 0) {
        error = QStringLiteral("The database rolled the transaction back instead of committing it.");
    }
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

// ---- Work on a connection that may have been lost ---------------------------------------------------------

namespace {

// Whether each connection of this thread was inside a transaction when its server last answered.
thread_local QHash<pg_conn *, bool> transactionWhenLastSeen;

void forgetTransactionState(pg_conn *conn)
{
    if (conn)
        transactionWhenLastSeen.remove(conn);
}

// A value of a libpq connection string, quoted as Qt's driver quotes it.
QByteArray connectValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return (QLatin1Char('\'') + quoted + QLatin1Char('\'')).toUtf8();
}

// One attempt to connect with `info` within `deadlineMs`, the window painting meanwhile; empty when it answered.
QString probeOnce(const QByteArray &info, int deadlineMs, TMainThreadWait &wait, bool *silent)
{
    *silent = false;
    PGconn *probe = PQconnectStart(info.constData());
    if (!probe)
        return QStringLiteral("out of memory");
    QElapsedTimer clock;
    clock.start();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    QString error;
    while (true) {
        if (polling == PGRES_POLLING_OK)
            break;
        if (polling == PGRES_POLLING_FAILED || PQstatus(probe) == CONNECTION_BAD) {
            error = rawConnectionError(probe);
            break;
        }
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0) {
            error = QStringLiteral("no answer within %1 seconds").arg(QString::number(deadlineMs / 1000.0, 'g', 3));
            *silent = true;
            break;
        }
        pollfd ready{PQsocket(probe), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int slice = wait.sliceMs() < 0 ? int(left) : int(std::min<qint64>(left, wait.sliceMs()));
        const int events = ::poll(&ready, 1, slice);
        wait.idle();
        if (events > 0)
            polling = PQconnectPoll(probe);
        else if (events < 0 && errno != EINTR)
            polling = PGRES_POLLING_FAILED;
    }
    PQfinish(probe);
    return error;
}

QString probeServer(const QSqlDatabase &connection, bool *silent, TDbServer *answered)
{
    *silent = false;
    if (!TMainThreadWait::onMainThread() || connection.driverName() != QLatin1String("QPSQL"))
        return QString();
    // The string Qt's driver builds from the same settings, the server left out.
    QByteArray info;
    if (!connection.databaseName().isEmpty())
        info += "dbname=" + connectValue(connection.databaseName()) + ' ';
    if (!connection.userName().isEmpty())
        info += "user=" + connectValue(connection.userName()) + ' ';
    if (!connection.password().isEmpty())
        info += "password=" + connectValue(connection.password()) + ' ';
    QString options = connection.connectOptions();
    info += options.replace(QLatin1Char(';'), QLatin1Char(' ')).toUtf8();
    const QList<TDbServer> servers = DbConnection::serversOf(connection);
    TMainThreadWait wait(TMainThreadWait::DatabaseText);
    if (servers.size() <= 1) {
        QByteArray one;
        if (!connection.hostName().isEmpty())
            one += "host=" + connectValue(connection.hostName()) + ' ';
        if (connection.port() > 0)
            one += "port=" + QByteArray::number(connection.port()) + ' ';
        return probeOnce(one + info, InteractiveDeadline::ms(), wait, silent);
    }
    // Of several servers each is tried alone, in turn, with its share of what is left of the deadline: a server
    // whose computer is gone, or that takes the connection and never answers, does not use up the time of the
    // others (libpq's own time-out per server only bounds its blocking connect).
    const int deadlineMs = InteractiveDeadline::ms();
    QElapsedTimer clock;
    clock.start();
    QStringList errors;
    bool allSilent = true;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0)
            break;
        const int share = int(left / (servers.size() - i));
        const TDbServer &server = servers.at(i);
        // The later port= wins over the list of the options.
        const QByteArray one = info + " host=" + connectValue(server.host) + " port=" + QByteArray::number(server.port);
        bool oneSilent = false;
        const QString error = probeOnce(one, share, wait, &oneSilent);
        if (error.isEmpty()) {
            *answered = server;
            return QString();
        }
        allSilent = allSilent && oneSilent;
        errors << QStringLiteral("%1 port %2: %3").arg(server.host).arg(server.port).arg(error.simplified());
    }
    *silent = allSilent;
    return errors.join(QStringLiteral("; "));
}

// Main thread only: the connections not to be opened again before the next action, and why.
QHash<QString, QString> heldReopenings;

void releaseWhenIdle(const QString &name)
{
    // Still inside a wait: the action is not over.
    if (TMainThreadWait::depth() > 0) {
        QTimer::singleShot(20, QCoreApplication::instance(), [name] { releaseWhenIdle(name); });
        return;
    }
    heldReopenings.remove(name);
}

QString reopeningHeld(const QSqlDatabase &connection)
{
    if (heldReopenings.isEmpty() || !TMainThreadWait::onMainThread())
        return QString();
    return heldReopenings.value(connection.connectionName());
}

} // namespace

void PgHoldReopening(const QSqlDatabase &connection, const QString &why)
{
    if (!TMainThreadWait::onMainThread())
        return;
    const QString name = connection.connectionName();
    const bool scheduled = heldReopenings.contains(name);
    heldReopenings.insert(name, why);
    // The event loop runs the release once the action is over (or a dialog of it waits for the user).
    if (!scheduled)
        QTimer::singleShot(0, QCoreApplication::instance(), [name] { releaseWhenIdle(name); });
}

bool PgReopeningHeld()
{
    return !heldReopenings.isEmpty();
}

void PgNoteTransactionState(pg_conn *conn)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    const bool inside = PQtransactionStatus(conn) != PQTRANS_IDLE;
    if (inside)
        transactionWhenLastSeen.insert(conn, true);
    else if (!transactionWhenLastSeen.isEmpty())
        transactionWhenLastSeen.remove(conn);
}

void DbForgetLostTransaction(const QSqlDatabase &connection)
{
    if (pg_conn *conn = handleOf(connection); conn && PQstatus(conn) != CONNECTION_OK)
        forgetTransactionState(conn);
}

QString PgLostInTransactionText()
{
    return QStringLiteral("The connection to the database was lost in the middle of a transaction; nothing of it was "
                          "saved. The connection is opened again at the next action.");
}

QString PgConnectionForWork(const QSqlDatabase &db, pg_conn **out)
{
    *out = nullptr;
    PGconn *conn = handleOf(db);
    if (TPgCallInProgress::isWaiting(conn))
        return PgWaitingText();
    if (conn && PQstatus(conn) == CONNECTION_OK) {
        // A server that ended the session while the connection was idle has said so already.
        noticeHangUp(conn);
        if (PQstatus(conn) == CONNECTION_OK) {
            PgNoteTransactionState(conn);
            *out = conn;
            return QString();
        }
    }
    if (conn && transactionWhenLastSeen.take(conn)) {
        // Once: the caller hears that its transaction is gone, and the next statement opens the connection again.
        return PgLostInTransactionText();
    }
    if (!db.isValid() || db.hostName().isEmpty())
        return PgConnectionError(conn);
    if (const QString error = DbReopenIfClosed(db); !error.isEmpty())
        return error;
    conn = PgConnectionOf(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return PgConnectionError(conn);
    *out = conn;
    return QString();
}
