/*
 * Holds the helpers that the printing modules share. It has a text test, a main-thread test and
 * tests of the shared connection's transaction state. Begin, Commit and Rollback wrap the database
 * calls and turn their failures into EPrintFailed or a returned reason, so callers handle one
 * exception type. MessageOf turns any caught exception back into the text shown to the cashier.
 */
#include "printing/PrintingSupport.h"

#include "core/SqlStatement.h"

#include <QCoreApplication>
#include <QThread>

namespace PrintingSupport {

const QString OutputRequestedText =
    QStringLiteral(" Output was requested; verify the printer/preview before retrying.");

bool SameText(const QString &a, const QString &b)
{
    // Only `a` is trimmed, so `b` must already be a bare name, such as one of the status
    // constants.
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool InTransaction(const QSqlDatabase &connection)
{
    const TDbTransactionState state = DbTransactionState(connection);
    // An aborted transaction still counts, because it stays open on the connection until it is
    // rolled back.
    return state == TDbTransactionState::Active || state == TDbTransactionState::Aborted;
}

bool IsOpen(const QSqlDatabase &connection)
{
    // A connection that Qt reports as open but whose state reads Closed is treated as unusable.
    return connection.isValid() && connection.isOpen() && DbTransactionState(connection) != TDbTransactionState::Closed;
}

void Begin(const QSqlDatabase &connection, const char *sql)
{
    // With no statement the library's own begin is used, and its returned reason becomes the
    // exception.
    if (!sql) {
        const QString error = DbBeginTransaction(connection);
        if (!error.isEmpty())
            throw EPrintFailed(error);
        return;
    }
    try {
        // A custom statement (an isolation level, for example) runs as plain SQL, and its database
        // error is rethrown as EPrintFailed.
        TSqlStatement(connection, QString::fromLatin1(sql)).exec();
    } catch (const EDatabaseError &e) {
        throw EPrintFailed(e.message());
    }
}

void Commit(const QSqlDatabase &connection)
{
    const QString error = DbCommitTransaction(connection);
    if (!error.isEmpty())
        throw EPrintFailed(error);
}

QString Rollback(const QSqlDatabase &connection)
{
    return DbRollbackTransaction(connection);
}

QString MessageOf(const std::exception &e)
{
    // Order matters: the print failure's own text comes first, then the database message, then
    // what(), with "Unknown error" when that is empty.
    if (const auto *failed = dynamic_cast<const EPrintFailed *>(&e))
        return failed->text();
    if (const auto *database = dynamic_cast<const EDatabaseError *>(&e))
        return database->message();
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
}

QString UnexpectedAliasText(const QString &what, const QString &alias)
{
    return QStringLiteral("Unexpected %1 dataset alias \"%2\".").arg(what, alias);
}

} // namespace PrintingSupport
