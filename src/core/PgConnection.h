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

// What PostgreSQL says about the connection's transaction.
enum class TDbTransactionState {
    Closed,  // no usable connection
    Idle,    // not inside a transaction
    Active,  // inside a transaction
    Aborted, // inside a transaction that a failed statement aborted: it can only be rolled back
};
TDbTransactionState DbTransactionState(const QSqlDatabase &connection);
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

// Transaction control on the connection itself, so that the state above always agrees with it. Each
// returns an empty text on success, else the reason.
QString DbBeginTransaction(const QSqlDatabase &connection);
QString DbCommitTransaction(const QSqlDatabase &connection);
QString DbRollbackTransaction(const QSqlDatabase &connection);
