// The transaction guard: a transaction on a connection, rolled back when the guard goes without committing it.
#pragma once

#include <QSqlDatabase>
#include <QString>

// One transaction of a piece of work on a connection (the thread's own, as every statement on it). It rolls
// back only a transaction it began itself, and only while the connection is still inside one: a transaction
// the server already ended (a lost link, a failed COMMIT) has nothing left to roll back.
class TDbTransaction
{
public:
    explicit TDbTransaction(const QSqlDatabase &connection);
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction &) = delete;
    TDbTransaction &operator=(const TDbTransaction &) = delete;

    // Begins the transaction, with `beginSql` when given (a BEGIN with an isolation level, say). Raises
    // EDatabaseError when it could not begin.
    void begin(const char *beginSql = nullptr);
    // The same, answering why it could not begin (empty when it began).
    QString tryBegin(const char *beginSql = nullptr);
    // Commits; a failure raises EDatabaseError, and the transaction stays this guard's to roll back while the
    // server keeps it open.
    void commit();
    // Commits a transaction that only read under its locks: it has nothing to lose in a crash, so its commit
    // does not wait for the server to flush it to disk.
    void commitWithoutFlush();
    // Rolls back what this guard began and did not commit; nothing otherwise.
    void rollback();
    bool isOpen() const { return m_open; }

private:
    QSqlDatabase m_connection;
    bool m_open = false;
};
