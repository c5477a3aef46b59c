// What the printing modules share: their refusals, the main-thread test and the shared connection's state.
#pragma once

#include "core/PgConnection.h"
#include "reporting/ReceiptTypes.h"

#include <QSqlDatabase>
#include <QString>
#include <exception>

namespace PrintingSupport {

// A business rule refused the document: the result is "Invalid" with the text.
class EPrintRefused : public std::exception
{
public:
    explicit EPrintRefused(QString text) : m_text(std::move(text)) {}
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return "print refused"; }

private:
    QString m_text;
};

// A technical failure: the result is "Error" with the text.
class EPrintFailed : public std::exception
{
public:
    explicit EPrintFailed(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// Whether the caller runs on the application's main thread (where the shared connection lives).
// Added to a failure after the output was handed to the printer or the preview: it may have come out.
extern const QString OutputRequestedText;

// Two names of one thing: the first trimmed, letter case ignored.
bool SameText(const QString &a, const QString &b);

bool OnMainThread();

// Whether the connection is inside a transaction, an aborted one included.
bool InTransaction(const QSqlDatabase &connection);
// Whether the connection is usable: valid, open and known to the server.
bool IsOpen(const QSqlDatabase &connection);

// Begins a transaction with `sql` ("BEGIN" when empty); raises EPrintFailed with the database's reason.
void Begin(const QSqlDatabase &connection, const char *sql = nullptr);
// Commits; raises EPrintFailed when the database did not commit.
void Commit(const QSqlDatabase &connection);
// Rolls back what is open; the reason when that fails, else empty.
QString Rollback(const QSqlDatabase &connection);

// The message of an exception a module caught (EPrintFailed, EDatabaseError or another one).
QString MessageOf(const std::exception &e);

// "Unexpected <what> dataset alias "X"."
QString UnexpectedAliasText(const QString &what, const QString &alias);

} // namespace PrintingSupport
