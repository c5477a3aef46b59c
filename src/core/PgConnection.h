// The libpq helpers under a Qt connection: transaction state, liveness, pending results, errors.
#pragma once

#include <QSqlDatabase>
#include <QString>

class TMainThreadWait;
struct pg_conn;
struct pg_result;

// The libpq connection behind an open QPSQL connection, for statements that must bind typed values and
// read PostgreSQL's own transaction state. Null when the connection is closed or not PostgreSQL.
pg_conn *PgConnectionOf(const QSqlDatabase &db);
// Results that a query left unread on the connection; libpq accepts no new command while they are pending
// (Qt's driver drops them the same way before it runs a statement).
void PgDiscardPendingResults(pg_conn *conn);
void PgDiscardPendingResults(pg_conn *conn, TMainThreadWait &wait);

// Waiting for the server without freezing the terminal: a command is sent with one of libpq's PQsend...
// functions and its answer awaited here, so that on the main thread the window keeps painting meanwhile
// (TMainThreadWait). The call's deadline (TDbCallDeadline) still ends a wait on a silent link.
// Waits until the next result can be read without blocking; false when the connection failed.
bool PgAwaitResult(pg_conn *conn, TMainThreadWait &wait);
// The next result (PQgetResult), awaited first.
pg_result *PgGetResult(pg_conn *conn, TMainThreadWait &wait);
// The result of the command just sent, as PQexec returns it: the last one, every other one read and freed.
pg_result *PgLastResult(pg_conn *conn, TMainThreadWait &wait);

// While it lives, the connection is waiting for an answer on this thread. A call that comes in meanwhile
// (from an event the wait let in) must not touch it: it is refused with PgWaitingText().
class TPgCallInProgress
{
public:
    explicit TPgCallInProgress(pg_conn *conn);
    ~TPgCallInProgress();
    TPgCallInProgress(const TPgCallInProgress &) = delete;
    TPgCallInProgress &operator=(const TPgCallInProgress &) = delete;
    static bool isWaiting(pg_conn *conn);
    static bool isWaiting(const QSqlDatabase &connection);

private:
    pg_conn *m_conn;
};
QString PgWaitingText();

// The connection for a new statement outside a pipeline: a connection that the server dropped, or that an
// earlier reopening left closed, is opened afresh first, so that the next action after a time-out or a cut
// link works without a restart. One that was lost inside a transaction is not: the statement fails once
// with PgLostInTransactionText(), since what the transaction did is gone. Empty with `*conn` set when the
// connection is ready, else why it is not.
QString PgConnectionForWork(const QSqlDatabase &db, pg_conn **conn);
// After an answer: what the server said of the connection's transaction, for when the connection is lost.
void PgNoteTransactionState(pg_conn *conn);
// A wait on the main thread's connection that ended only by its deadline (a silent link): the connection is not
// opened again for the rest of the action, which would wait as long once more, but at the next one. Until the
// event loop has run outside every wait, a reopening answers `why` at once.
void PgHoldReopening(const QSqlDatabase &connection, const QString &why);
// Whether a connection still waits for the end of the action to be opened again (main thread).
bool PgReopeningHeld();
QString PgLostInTransactionText();
// The owner of a transaction that was lost with its connection has told its caller so: the next piece of work may
// open the connection afresh without hearing of that transaction again.
void DbForgetLostTransaction(const QSqlDatabase &connection);
// The connection's last error, or a plain text when there is none to tell. A session that ended (the server
// restarted or stopped, the link cut) is told in the terminal's own words (PgConnectionLostText); the server's are
// logged.
QString PgConnectionError(pg_conn *conn);
// The primary message of a failed result, else the connection's error; the server ending the session is told as
// PgConnectionError tells it.
QString PgResultError(pg_result *res, pg_conn *conn);
// What a cashier is told of a connection whose session ended before the database answered.
QString PgConnectionLostText();
// Whether the connection's session is gone: the server ended it or the link dropped it (libpq counts it lost).
bool PgSessionEnded(pg_conn *conn);
// Whether a statement whose session ended before it answered may simply run again on the connection opened afresh:
// a read (its text begins with SELECT, VALUES, SHOW or TABLE) sent while no transaction was open. Anything else may
// or may not have taken effect, and is left to its caller to tell.
bool PgMayRunAgainAfterLoss(const QByteArray &sql, bool sentOutsideTransaction);

// The statements prepared on a connection, by their key (the statement text and its parameter types):
// each distinct statement is parsed and planned by the server once per connection, not at every run.
// The names belong to the connection's server session, so a connection opened afresh (another session
// behind it, even at the same address) starts with none.
QByteArray PgPreparedName(pg_conn *conn, const QByteArray &key);
// A new name for `key`, to be remembered once the server accepted the statement; empty when the
// connection holds as many as it may (the statement then runs unprepared).
QByteArray PgNewPreparedName(pg_conn *conn);
void PgRememberPrepared(pg_conn *conn, const QByteArray &key, const QByteArray &name);
// Forgets what was prepared on the connection (it is being closed, or the server lost its statements).
void PgForgetPrepared(pg_conn *conn);
// Forgets one statement, which the server will not run any more as it was prepared (its result columns changed).
void PgForgetPrepared(pg_conn *conn, const QByteArray &key);

// What PostgreSQL says about the connection's transaction.
enum class TDbTransactionState {
    Closed,  // no usable connection
    Idle,    // not inside a transaction
    Active,  // inside a transaction
    Aborted, // inside a transaction that a failed statement aborted: it can only be rolled back
};
TDbTransactionState DbTransactionState(const QSqlDatabase &connection);
// A transaction whose BEGIN waits in a batch not sent yet (see TSqlPipeline) counts as Active for the
// connection's own thread.
void PgSetBeginQueued(const QString &connectionName, bool queued);
// Drops the rows that a query of a screen left unread on the connection, as the driver does before it
// runs another statement; until then the connection looks busy.
void DbDiscardPendingResults(const QSqlDatabase &connection);
// Whether the server still answers on the connection (one empty round trip, within the connection's
// liveness bound).
bool DbConnectionAlive(const QSqlDatabase &connection);
// At the start of a piece of work: a connection that is closed, or that the server dropped (a restart,
// a network cut), is opened afresh; one inside a transaction is left alone, since whatever the server
// dropped with it must not silently go on outside it. Empty on success, else which server could not be
// reached and why.
QString DbReopenIfLost(QSqlDatabase connection);
// The same without asking the server: a connection that is closed, that libpq already knows to be lost,
// or whose server has already hung up (seen without a round trip), is opened afresh; an idle one is
// otherwise trusted until a statement on it fails.
QString DbReopenIfClosed(QSqlDatabase connection);
// Whether the connection is known to be lost (a statement on it found the server gone).
bool DbConnectionLost(const QSqlDatabase &connection);
// Before a (closed) connection of several servers is opened: the server that accepts writes is found as a reopening
// finds it, the window painting meanwhile, and is tried first, so that the blocking open does not wait on a server
// whose computer is gone. Nothing for a connection of one server, or off the main thread.
void DbPreferAnsweringServer(QSqlDatabase connection);

// Transaction control on the connection itself, so that the state above always agrees with it. Each
// returns an empty text on success, else the reason.
QString DbBeginTransaction(const QSqlDatabase &connection);
QString DbCommitTransaction(const QSqlDatabase &connection);
QString DbRollbackTransaction(const QSqlDatabase &connection);
