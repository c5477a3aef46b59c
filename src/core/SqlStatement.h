// The SQL layer: statements with typed, width-checked parameters, the named-parameter parser, the
// captured recordset and the neutral database error.
#pragma once

#include "core/Money.h"
#include "core/PgConnection.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// A statement that could not run: refused before the database saw it (a missing or mistyped parameter)
// or failed on the server, with the server's message. Callers turn it into their own failure (the order
// engine into "Error").
class EDatabaseError : public std::exception
{
public:
    explicit EDatabaseError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text longer than its column: a refusal of the value, not a fault of the database (the order engine
// answers "Invalid" with the message).
class EDatabaseValueTooLong : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The types a statement parameter may declare. ftBoolean binds as SMALLINT 0/1, the form of every flag
// column; ftUnknown and ftBlob exist so that a parameter without a usable type can be refused.
enum class TFieldType {
    ftUnknown,
    ftSmallint,
    ftInteger,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftWideString,
    ftLargeint,
    ftFMTBcd,
    ftWideMemo,
    ftBlob,
};

// One typed statement parameter. An invalid Value means "not assigned" (refused); a null QVariant
// (see DbNull) binds SQL NULL. Size is the text capacity in characters.
struct TDatabaseParameter {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    QVariant Value;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;

    static TDatabaseParameter Create(const QString &name, TFieldType dataType, const QVariant &value, int size,
                                     int precision, int scale);

    // Shortcuts for the usual column kinds.
    static TDatabaseParameter LargeInt(const QString &name, qint64 value);
    static TDatabaseParameter Integer(const QString &name, int value);
    static TDatabaseParameter SmallInt(const QString &name, int value);
    static TDatabaseParameter Flag(const QString &name, bool value);
    // Money as decimal(precision, scale); the amount is rounded half away from zero to the scale.
    static TDatabaseParameter Money(const QString &name, TMoney value, int precision = 18, int scale = 3);
    static TDatabaseParameter WideString(const QString &name, const QString &value, int capacity);
    static TDatabaseParameter WideMemo(const QString &name, const QString &value);
    static TDatabaseParameter DateTime(const QString &name, const QDateTime &value);
    static TDatabaseParameter Date(const QString &name, const QDate &value);
    static TDatabaseParameter Null(const QString &name, TFieldType dataType, int size = 0, int precision = 0,
                                   int scale = 0);
};
using TDatabaseParameters = QList<TDatabaseParameter>;

// The value that binds SQL NULL.
QVariant DbNull();

// A statement whose ":Name" markers became positional "$n" placeholders, one per occurrence in order.
// Quoted text (also E'' and dollar quoting), quoted identifiers, comments and "::" casts are left alone.
struct TNamedParameterSql {
    QString Text;
    QStringList Names;
    QString Error; // not empty when the statement cannot be parsed
};
TNamedParameterSql ParseNamedParameters(QStringView sql);

// What a result column holds, from the type the database gave it.
enum class TSqlColumnKind {
    Text,
    Integer, // SMALLINT, INTEGER, BIGINT
    Decimal, // NUMERIC, read as exact text
    Float,
    Boolean,
    Date,
    Time,
    DateTime,
};

// A detached copy of a result: it stays readable after its statement and transaction are gone. Tests
// and screens without a database build one with appendRow.
// A captured result keeps the server's text of its rows in one buffer (shared by every copy, never changed) and
// reads a cell into its value when it is asked for: a long report's rows cost their text alone, and a grid
// converts only the cells it shows.
class TCapturedRecordset
{
public:
    TCapturedRecordset() = default;
    // An empty result with these columns (of kind Text unless given).
    explicit TCapturedRecordset(const QStringList &columns, const QList<TSqlColumnKind> &kinds = {});

    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return m_columns.value(column); }
    TSqlColumnKind columnKind(int column) const { return m_kinds.value(column, TSqlColumnKind::Text); }
    int columnIndex(const QString &name) const; // -1 when absent; letter case does not matter
    int rowCount() const { return m_textRows + int(m_rows.size()); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;
    // Adds a row (after those of the result); missing cells are null, extra ones are dropped.
    void appendRow(QVariantList row);

private:
    friend class TSqlStatement;
    QStringList m_columns;
    QList<TSqlColumnKind> m_kinds;
    struct TRowText;
    std::shared_ptr<const TRowText> m_text; // the captured rows, read as they are asked for
    int m_textRows = 0;
    QList<QVariantList> m_rows; // rows appended
};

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

    TCapturedRecordset capture() const;
    // Runs the statement and captures its rows as they arrive, one at a time (libpq's single-row mode), so that a
    // long result is neither held twice nor built in libpq's many small blocks: for reports. A failure raises
    // EDatabaseError as exec() does. In a pipeline: exec() and capture().
    TCapturedRecordset execAndCapture();
    // Frees the result; the statement may run again.
    void close();
    // Whether the statement went out and came back: its result is there, or its failure (which reading it
    // raises). False for a statement still queued, or dropped with a batch that never went out.
    bool ran() const { return m_result != nullptr || !m_error.isEmpty(); }

private:
    friend class TSqlPipeline;
    int columnIndex(const QString &column) const;
    QVariant cell(int row, int column) const;
    // A queued statement's batch is sent before its result is read.
    void awaitResult() const;
    void adopt(pg_result *res);
    QByteArray preparedKey() const;

    QSqlDatabase m_connection;
    QString m_sql;
    QByteArray m_utf8;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    std::vector<unsigned int> m_types;
    struct Result;
    std::unique_ptr<Result> m_result;
    int m_row = -1;
    TSqlPipeline *m_queuedIn = nullptr;
    TRowCheck m_check;
    int m_expectedRows = -1;
    QString m_error; // a read that went behind a COMMIT failed: raised when its result is read
};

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
