// The libpq helpers under a Qt connection: transaction state, liveness, pending results, errors.
#pragma once

#include <QSqlDatabase>
#include <QString>

struct pg_conn;
struct pg_result;

// The libpq connection behind an open QPSQL connection, for statements that must bind typed values and
// read PostgreSQL's own transaction state. Null when the connection is closed or not PostgreSQL.
pg_conn *PgConnectionOf(const QSqlDatabase &db);
// Results that a query left unread on the connection; libpq accepts no new command while they are pending
// (Qt's driver drops them the same way before it runs a statement).
void PgDiscardPendingResults(pg_conn *conn);
// The connection's last error, or a plain text when there is none to tell.
QString PgConnectionError(pg_conn *conn);
// The primary message of a failed result, else the connection's error.
QString PgResultError(pg_result *res, pg_conn *conn);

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

// Transaction control on the connection itself, so that the state above always agrees with it. Each
// returns an empty text on success, else the reason.
QString DbBeginTransaction(const QSqlDatabase &connection);
QString DbCommitTransaction(const QSqlDatabase &connection);
QString DbRollbackTransaction(const QSqlDatabase &connection);
