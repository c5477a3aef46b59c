/*
 * Wraps one transaction on a connection. begin or tryBegin opens it and sets m_open. commit clears
 * m_open only once the server no longer reports a transaction. The destructor calls rollback,
 * which acts only while m_open is set and the connection is still inside a transaction. A guard
 * that was never begun rolls back nothing.
 */
#include "core/DbTransaction.h"

#include "core/DatabaseError.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"

namespace {

bool insideTransaction(const QSqlDatabase &connection)
{
    const TDbTransactionState state = DbTransactionState(connection);
    // Aborted still counts: that transaction stays open until it is rolled back.
    return state == TDbTransactionState::Active || state == TDbTransactionState::Aborted;
}

} // namespace

TDbTransaction::TDbTransaction(const QSqlDatabase &connection) : m_connection(connection) {}

TDbTransaction::~TDbTransaction()
{
    rollback();
}

void TDbTransaction::begin(const char *beginSql)
{
    if (const QString error = tryBegin(beginSql); !error.isEmpty())
        throw EDatabaseError(error);
}

QString TDbTransaction::tryBegin(const char *beginSql)
{
    QString error;
    if (beginSql) {
        try {
            // Only EDatabaseError is caught; its message is returned instead of raised.
            TSqlStatement(m_connection, QString::fromLatin1(beginSql)).exec();
        } catch (const EDatabaseError &e) {
            error = e.message();
        }
    } else {
        error = DbBeginTransaction(m_connection);
    }
    m_open = error.isEmpty();
    return error;
}

void TDbTransaction::commit()
{
    const QString error = DbCommitTransaction(m_connection);
    // Recomputed instead of cleared, so a failed commit that leaves the transaction open stays
    // this guard's to roll back.
    m_open = insideTransaction(m_connection);
    if (!error.isEmpty())
        throw EDatabaseError(error);
}

void TDbTransaction::commitWithoutFlush()
{
    try {
        // SET LOCAL lasts only until this transaction ends.
        TSqlStatement(m_connection, QStringLiteral("SET LOCAL synchronous_commit TO off")).exec();
    } catch (const EDatabaseError &) {
        // The commit below reports the transaction's state.
    }
    commit();
}

void TDbTransaction::rollback()
{
    if (!m_open)
        return;
    // Cleared first, so a second call and the destructor do nothing.
    m_open = false;
    if (insideTransaction(m_connection))
        DbRollbackTransaction(m_connection);
}
