// The statement pipeline: the statements of one piece of work on a connection, sent to the server together.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <vector>

class TSqlStatement;

// The statements of one piece of work on a connection, sent to the server together. While a pipeline
// lives (on the connection's thread), TSqlStatement::queue on that connection holds the statement back;
// the queue goes out as one batch, in one round trip (libpq's pipeline mode, one Sync), when a queued
// statement's result is first read, when a statement is exec()uted, or at flush() or commit(). So a
// piece of work that queues its reads before it looks at any of them, and its writes before it commits,
// waits for the server twice instead of once per statement.
// The batch keeps the order of the queue and its meaning: a statement that fails aborts the rest of the
// batch (and its transaction); the first failure in queue order, a server error or a refusal by a
// statement's row check, is raised by whatever asked for the batch. Statements still queued when the
// pipeline ends (or at discard()) are never sent.
class TSqlPipeline
{
public:
    explicit TSqlPipeline(const QSqlDatabase &connection);
    ~TSqlPipeline();
    TSqlPipeline(const TSqlPipeline &) = delete;
    TSqlPipeline &operator=(const TSqlPipeline &) = delete;

    // The pipeline of this thread on `connection`, if any.
    static TSqlPipeline *of(const QSqlDatabase &connection);

    // Queues BEGIN ahead of what follows.
    void begin();
    // Whether this work has begun a transaction that is still open: BEGIN queued or sent, and the server
    // not told to end it.
    bool inTransaction() const;
    // Whether anything queued is waiting to be sent.
    bool hasQueued() const { return !m_queue.empty(); }
    bool hasQueuedStatements() const;
    // Whether BEGIN went out (until COMMIT went out).
    bool begun() const { return m_begun; }
    // Batches sent so far.
    int batches() const { return m_batches; }
    // Sends the queue and reads its results (see above).
    void flush();
    // Sends the queue followed by COMMIT. A statement's failure is raised as flush() raises it; COMMIT's
    // own failure is returned (empty on success), as DbCommitTransaction returns it.
    // `thenQueue`, when given, is called once COMMIT is queued: what it queues goes out in the same batch right
    // behind the COMMIT, so that a caller reads what the transaction wrote without another round trip. Those
    // reads never count against the transaction: a failure among them is kept by the statement that failed (and
    // by those the failure cut short), raised when its result is read.
    QString commit(const std::function<void()> &thenQueue = {});
    // Queues COMMIT behind what is queued, for work that only reads under its locks: the transaction
    // then ends with the batch of its reads. commitQueuedOrSent() tells it is on its way, commitError() how
    // it ended. A transaction that wrote nothing has nothing to lose in a crash: with `waitForDisk` false its
    // COMMIT answers without waiting for the server to flush the commit record (its row locks are held and
    // released just the same).
    void queueCommit(bool waitForDisk = true);
    bool commitQueuedOrSent() const { return m_commitQueued; }
    const QString &commitError() const { return m_commitError; }
    // Drops what was queued and not sent.
    void discard();

private:
    friend class TSqlStatement;
    struct Entry {
        TSqlStatement *statement = nullptr; // null: a transaction command
        const char *command = nullptr;
    };
    void enqueue(TSqlStatement *statement);
    void withdraw(TSqlStatement *statement);
    QString send(bool retryLostStatements);

    QSqlDatabase m_connection;
    QString m_name;
    TSqlPipeline *m_outer = nullptr;
    std::vector<Entry> m_queue;
    int m_batches = 0;
    bool m_begun = false;
    bool m_commitQueued = false;
    QString m_commitError;
};
