// The SQL statement: one statement with typed, width-checked parameters, run on its connection, whose result is
// read in place or captured. Includes what its interface speaks of: the parameters, the database error and the
// captured recordset.
#pragma once

#include "core/CapturedRecordset.h"
#include "core/DatabaseError.h"
#include "core/Money.h"
#include "core/PgConnection.h"
#include "core/SqlParameter.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDbCallDeadline;
class TSqlPipeline;

// One statement, executed on its connection with every value bound as a typed parameter. Results arrive
// as exact text where it matters: NUMERIC as a QString that TMoney::fromVariant reads exactly, timestamps
// as local QDateTime, SMALLINT flags as int. Main thread, or the thread that owns the connection.
// While a TSqlPipeline lives on the connection, queue() holds the statement back for the next batch; its
// result arrives when it is first asked for (see TSqlPipeline).
class TSqlStatement
{
public:
    // Told the rows a write changed when they are not the rows it had to change; it throws.
    using TRowCheck = std::function<void(int rowsAffected)>;

    // Checks and binds `parameters` to the markers of `sql`. Refusals raise EDatabaseError, a text longer
    // than its capacity raises EDatabaseValueTooLong.
    TSqlStatement(const QSqlDatabase &connection, const QString &sql, const TDatabaseParameters &parameters = {});
    ~TSqlStatement();
    TSqlStatement(const TSqlStatement &) = delete;
    TSqlStatement &operator=(const TSqlStatement &) = delete;

    const QString &sql() const { return m_sql; }
    int parameterCount() const { return int(m_values.size()); }

    // Outside a pipeline: each run waits at most `ms` for the server (0: no bound) instead of the bound in force
    // on the connection (a schema upgrade keeps to a time limit of its own).
    TSqlStatement &setDeadlineMs(int ms);
    // Sent as its text at every run instead of being prepared on the connection: for a statement that runs once
    // (a schema script's), which would only take the place of one that runs again and again.
    TSqlStatement &setPrepared(bool prepared);

    // Runs the statement; a database error raises EDatabaseError with the server's message. In a
    // pipeline it goes out at once, together with what was queued before it.
    TSqlStatement &exec();
    // In a pipeline: queues the statement, to go out with the next batch (a failure is raised there).
    // Without one: exec().
    TSqlStatement &queue();
    // Runs a write (INSERT, UPDATE or DELETE without RETURNING) that must change exactly `expectedRows`
    // rows; any other count is handed to `refuse`, which raises the caller's own error. In a pipeline the
    // write is queued (see queue()) and the server itself refuses the count, so that nothing queued after
    // it (a COMMIT above all) runs; `refuse` is then called where the batch comes back.
    TSqlStatement &exec(int expectedRows, TRowCheck refuse);
    // The same for a write whose RETURNING hands back the rows it wrote, read as a query's rows are: a count other
    // than `expectedRows` is refused as above, and no row is handed back then. The write must not begin with a WITH
    // of its own (in a pipeline it becomes one).
    TSqlStatement &execReturning(int expectedRows, TRowCheck refuse);
    // Moves to the next row of the result (the first one after exec).
    bool next();
    bool isEmpty() const { return rowCount() == 0; }
    int rowCount() const;
    // Rows the last command changed (or returned).
    int numRowsAffected() const;

    // The result's columns: their number, names as the database gave them, and kinds.
    int columnCount() const;
    QString columnName(int column) const;
    TSqlColumnKind columnKind(int column) const;
    // -1 when the result has no such column (letter case does not matter; the last of that name wins).
    int indexOf(const QString &column) const { return columnIndex(column); }

    QVariant value(const QString &column) const;
    QVariant value(int column) const;
    bool isNull(const QString &column) const { return value(column).isNull(); }
    qint64 largeInt(const QString &column) const { return value(column).toLongLong(); }
    int integer(const QString &column) const { return value(column).toInt(); }
    bool flag(const QString &column) const;
    TMoney money(const QString &column) const { return TMoney::fromVariant(value(column)); }
    TPercentage percentage(const QString &column) const { return TPercentage::fromVariant(value(column)); }
    QString text(const QString &column) const { return value(column).toString(); }
    QDateTime dateTime(const QString &column) const { return value(column).toDateTime(); }
    // The date and the wall-clock time of a TIMESTAMP column of the current row as the server wrote them,
    // without making a local date-time of them (which asks the zone about each value): false for NULL, for
    // another type and for a text the quick reading does not take (value() then reads it).
    bool wallClock(int column, QDate *date, QTime *time) const;
    // The server's own text of a column of the current row (UTF-8), without making a value of it: for a writer
    // that passes exact texts on, by the column's kind. False for NULL and for no such column. The text lives as
    // long as the statement's result.
    bool serverText(int column, QByteArrayView *text) const;

    TCapturedRecordset capture() const;
    // Runs the statement and captures its rows as they arrive, one at a time (libpq's single-row mode), so that a
    // long result is neither held twice nor built in libpq's many small blocks: for reports. A failure raises
    // EDatabaseError as exec() does. In a pipeline: exec() and capture().
    TCapturedRecordset execAndCapture();
    // The same, handing the rows over in chunks of `chunkRows` as they arrive (the last one shorter, possibly empty,
    // once the result has ended), for a reader that uses the first rows before the last have come. False from
    // `chunk` stops the handing over; the rest of the result is read and dropped. A failure after some chunks raises
    // EDatabaseError as well: what was handed over is not the whole result. In a pipeline: one chunk of every row.
    using TRowChunk = std::function<bool(TCapturedRecordset &&rows)>;
    void execAndCaptureInChunks(int chunkRows, const TRowChunk &chunk);
    // Frees the result; the statement may run again.
    void close();
    // Whether the statement went out and came back: its result is there, or its failure (which reading it
    // raises). False for a statement still queued, or dropped with a batch that never went out.
    bool ran() const { return m_result != nullptr || !m_error.isEmpty(); }

private:
    friend class TSqlPipeline;
    // The server refuses a prepared statement whose result columns changed since it was prepared (a column added
    // to a table that a "SELECT *" reads, by an upgrade on another terminal): it has to be prepared again.
    static bool isStalePlan(pg_result *res);
    int columnIndex(const QString &column) const;
    QVariant cell(int row, int column) const;
    // A queued statement's batch is sent before its result is read.
    void awaitResult() const;
    void adopt(pg_result *res);
    QByteArray preparedKey() const;
    // The connection for a run outside a pipeline; raises EDatabaseError when there is none to be had.
    pg_conn *connectionForRun() const;
    // The bound values as libpq takes them (null for NULL).
    std::vector<const char *> valuePointers() const;
    // The name the statement runs under on `conn`, prepared there first at its first run; empty when it runs
    // unprepared. A preparation the server answered with a failure is handed back in `*refused` (else null).
    QByteArray preparedName(pg_conn *conn, const QByteArray &key, TMainThreadWait &wait, pg_result **refused) const;
    // Sends the statement, prepared under `name` or as text when `name` is empty; false when it could not be sent.
    bool send(pg_conn *conn, const QByteArray &name, const std::vector<const char *> &values) const;
    // The deadline of a run on `conn` outside a pipeline.
    TDbCallDeadline callDeadline(pg_conn *conn) const;
    // exec() outside a pipeline, once; it sets m_mayRunAgain when its read may simply run again (see
    // PgMayRunAgainAfterLoss), which exec() then does, once.
    TSqlStatement &execDirect();

    QSqlDatabase m_connection;
    QString m_sql;
    QByteArray m_utf8;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    std::vector<unsigned int> m_types;
    struct Result;
    std::unique_ptr<Result> m_result;
    int m_row = -1;
    bool m_mayRunAgain = false;
    TSqlPipeline *m_queuedIn = nullptr;
    int m_deadlineMs = -1; // -1: the connection's bound
    bool m_prepared = true;
    TRowCheck m_check;
    int m_expectedRows = -1;
    bool m_guardReturns = false; // the guarded write hands back its RETURNING rows
    QString m_error;             // a read that went behind a COMMIT failed: raised when its result is read
};
