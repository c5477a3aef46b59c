/*
 * Runs one PostgreSQL statement through libpq with typed text parameters, either directly on its
 * connection or through a TSqlPipeline, and reads its result in place. The constructor takes the
 * statement's parsed form from a per-thread cache and maps each placeholder to one of the given
 * parameters. execDirect() and execAndCaptureInChunks() prepare the statement on the connection
 * under a key of its text and parameter types, send it, and handle a lost or stale prepared plan.
 * Every reader first calls awaitResult(), so a queued statement's batch goes out and a failure
 * stored by the pipeline is raised. close() resets all per-run state and withdraws the statement
 * from any pipeline.
 */
#include "core/SqlStatement.h"

#include "core/DbCallDeadline.h"
#include "core/MainThreadWait.h"
#include "core/NamedParameterParser.h"
#include "core/PgConnection.h"
#include "core/PgText.h"
#include "core/SqlPipeline.h"

#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace {

// A statement text as the database receives it, parsed once per thread: the engine runs the same few
// dozen texts over and over.
struct TParsedStatement {
    QString Text;
    // The UTF-8 form of Text, kept so that a run never has to convert it again.
    QByteArray Utf8;
    QStringList Names;
    // One case-folded name per placeholder, in the same order as Names, so that parameters are
    // matched regardless of letter case.
    QStringList FoldedNames;
    QString Error;
    // Decided on the original text, and checked before Error, so a blank statement gets its own
    // message.
    bool Empty = false;
    // The parameter names a statement was last given, in their order, and for each placeholder the
    // parameter it takes: a caller passes the same names in the same order every time, so they are
    // matched and checked once. Cached per thread like the entry itself.
    mutable bool Bound = false;
    mutable QStringList BoundNames;
    // For placeholder m, the index into the parameters of the binding it takes. These fields are
    // mutable because the cache hands the entry out as const.
    mutable std::vector<int> BoundIndex;
};

// Looks a statement up by its exact original text. The cache is thread_local, so it needs no lock,
// and entries are shared_ptr, so a statement holding one keeps it after the cache is cleared.
std::shared_ptr<const TParsedStatement> parsedStatement(const QString &sql)
{
    constexpr qsizetype MaxCached = 4096;
    thread_local QHash<QString, std::shared_ptr<const TParsedStatement>> cache;
    if (const auto found = cache.constFind(sql); found != cache.cend())
        return *found;
    const TNamedParameterSql parsed = ParseNamedParameters(sql);
    auto entry = std::make_shared<TParsedStatement>();
    entry->Empty = sql.trimmed().isEmpty();
    entry->Text = parsed.Text;
    entry->Utf8 = parsed.Text.toUtf8();
    entry->Error = parsed.Error;
    entry->Names = parsed.Names;
    for (const QString &name : parsed.Names)
        entry->FoldedNames << name.toCaseFolded();
    // At 4096 entries the whole cache is dropped rather than evicted one entry at a time.
    if (cache.size() >= MaxCached)
        cache.clear();
    cache.insert(sql, entry);
    return entry;
}

} // namespace

struct TSqlStatement::Result {
    PGresult *res = nullptr;
    // The columns callers asked for by name, as they spelt them: a loop over thousands of rows asks for the
    // same few names on every row, and finding a name among the result's columns costs far more than this look-up.
    QHash<QString, int> byName;
    // The PGresult lives exactly as long as its Result, so adopt() hands ownership over.
    ~Result() { PQclear(res); }
};

namespace {

// A result's column name against the name a caller asks for, in lower case both.
bool sameColumnName(const char *field, const QString &column)
{
    // Compares the QString's UTF-16 units with the field's bytes, lower-casing only ASCII A to Z.
    // For example, "Amount" against "AMOUNT" matches, and the loop ends with i equal to 6, the
    // column's size, and field[6] equal to NUL.
    const char16_t *c = reinterpret_cast<const char16_t *>(column.constData());
    const qsizetype n = column.size();
    qsizetype i = 0;
    for (; i < n && field[i]; ++i) {
        const unsigned char f = static_cast<unsigned char>(field[i]);
        // Any non-ASCII byte or unit drops the quick path and compares both whole strings,
        // lower-cased by Qt.
        if (f >= 0x80 || c[i] >= 0x80)
            return QString::fromUtf8(field).toLower() == column.toLower();
        const auto lower = [](char16_t x) { return x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x; };
        if (lower(f) != lower(c[i]))
            return false;
    }
    // Both names must end together: "amount_x" against "amount" stops at i equal to 6 with '_'
    // still in the field, so it gives false.
    return i == n && !field[i];
}

} // namespace

bool TSqlStatement::isStalePlan(PGresult *res)
{
    // A null result gives false. Both the SQLSTATE and the message are required, because 0A000
    // also covers other refusals.
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return state && qstrcmp(state, "0A000") == 0 && primary &&
           std::strstr(primary, "cached plan must not change result type");
}

TSqlStatement::TSqlStatement(const QSqlDatabase &connection, const QString &sql, const TDatabaseParameters &parameters)
    : m_connection(connection)
{
    const std::shared_ptr<const TParsedStatement> parsed = parsedStatement(sql);
    if (parsed->Empty)
        throw EDatabaseError(QStringLiteral("The database statement is empty."));
    if (!parsed->Error.isEmpty())
        throw EDatabaseError(parsed->Error);

    // Which parameter each placeholder takes: matched by name (case and surrounding blanks aside) the
    // first time, then taken from the statement's cache while the names come the same.
    bool sameNames = parsed->Bound && parsed->BoundNames.size() == parameters.size();
    for (qsizetype i = 0; sameNames && i < parameters.size(); ++i)
        sameNames = parameters[i].Name == parsed->BoundNames[i];
    std::vector<int> fresh;
    QList<bool> used;
    if (!sameNames) {
        // Names are keyed after trimming and case folding, so "Id" and " id " count as the same
        // name and raise the duplicate error.
        QHash<QString, int> byName; // case-folded name -> index into parameters
        for (int i = 0; i < parameters.size(); ++i) {
            const QString name = parameters[i].Name.trimmed();
            if (name.isEmpty())
                throw EDatabaseError(QStringLiteral("A database parameter has no name."));
            const QString key = name.toCaseFolded();
            if (byName.contains(key))
                throw EDatabaseError(
                    QStringLiteral("Parameter \"%1\" was defined more than once.").arg(parameters[i].Name));
            byName.insert(key, i);
        }
        fresh.reserve(size_t(parsed->FoldedNames.size()));
        for (const QString &folded : parsed->FoldedNames)
            fresh.push_back(byName.value(folded, -1));
        used.resize(parameters.size(), false);
    }
    // fresh is stored in the cache only after every check has passed, so a constructor that throws
    // leaves the previous binding in place.
    const std::vector<int> &index = sameNames ? parsed->BoundIndex : fresh;

    m_types.reserve(index.size());
    m_nulls.reserve(index.size());
    m_values.reserve(index.size());
    // One value per placeholder: a parameter used twice is bound twice. For example, placeholders
    // a, b, a with parameters [a, b] give the index {0, 1, 0}.
    for (size_t m = 0; m < index.size(); ++m) {
        if (index[m] < 0)
            throw EDatabaseError(
                QStringLiteral("SQL parameter \"%1\" has no typed value.").arg(parsed->Names[qsizetype(m)]));
        const TDatabaseParameter &p = parameters[index[m]];
        // Use is tracked only on the checking path. The quick path reuses a binding that was
        // already proved to use every parameter.
        if (!sameNames)
            used[index[m]] = true;
        TBoundSqlParameter bound = BindSqlParameter(p);
        m_types.push_back(bound.Type);
        m_nulls.push_back(bound.IsNull);
        m_values.push_back(std::move(bound.Text));
    }
    if (!sameNames) {
        for (int i = 0; i < parameters.size(); ++i) {
            if (!used[i])
                throw EDatabaseError(
                    QStringLiteral("Typed parameter \"%1\" does not occur in the SQL.").arg(parameters[i].Name));
        }
        QStringList names;
        names.reserve(parameters.size());
        for (const TDatabaseParameter &p : parameters)
            names << p.Name;
        // This writes through the const entry by way of its mutable fields. The cache belongs to
        // this thread, so no other thread sees the write.
        parsed->BoundNames = std::move(names);
        parsed->BoundIndex = std::move(fresh);
        parsed->Bound = true;
    }
    m_sql = parsed->Text;
    m_utf8 = parsed->Utf8;
}

TSqlStatement &TSqlStatement::setDeadlineMs(int ms)
{
    // A negative value is clamped to 0, which means no bound. Only the default -1 falls back to
    // the connection's bound.
    m_deadlineMs = std::max(0, ms);
    return *this;
}

TSqlStatement &TSqlStatement::setPrepared(bool prepared)
{
    m_prepared = prepared;
    return *this;
}

// An explicit setDeadlineMs() value applies to this connection; otherwise the bound configured for
// m_connection applies.
TDbCallDeadline TSqlStatement::callDeadline(PGconn *conn) const
{
    if (m_deadlineMs >= 0)
        return TDbCallDeadline(conn, m_deadlineMs);
    return TDbCallDeadline(m_connection);
}

TSqlStatement::~TSqlStatement()
{
    // Withdrawing leaves the pipeline holding no pointer to a destroyed statement.
    if (m_queuedIn)
        m_queuedIn->withdraw(this);
}

QByteArray TSqlStatement::preparedKey() const
{
    // The key is the text bytes, a NUL, then the raw bytes of the type OIDs. The same text with
    // other parameter types therefore gets its own prepared statement; for example, two parameters
    // add 8 bytes after the separator.
    QByteArray key = m_utf8;
    key.append('\0');
    key.append(reinterpret_cast<const char *>(m_types.data()), qsizetype(m_types.size() * sizeof(unsigned int)));
    return key;
}

void TSqlStatement::adopt(pg_result *res)
{
    m_result = std::make_unique<Result>();
    m_result->res = res;
    // -1 makes the first next() move to row 0.
    m_row = -1;
}

void TSqlStatement::awaitResult() const
{
    // Flushing sends the batch holding this statement. m_error, set by the pipeline, is raised
    // only when the result is read.
    if (m_queuedIn)
        m_queuedIn->flush();
    if (!m_error.isEmpty())
        throw EDatabaseError(m_error);
}

TSqlStatement &TSqlStatement::exec(int expectedRows, TRowCheck refuse)
{
    // close() clears m_check and m_expectedRows, so they are set only after it.
    close();
    if (TSqlPipeline *pipeline = TSqlPipeline::of(m_connection)) {
        m_check = std::move(refuse);
        m_expectedRows = expectedRows;
        // false: the pipeline checks the count of rows affected, not rows returned.
        m_guardReturns = false;
        pipeline->enqueue(this);
        return *this;
    }
    exec();
    // A null refuse means a wrong count is accepted silently.
    if (const int rows = numRowsAffected(); rows != expectedRows && refuse)
        refuse(rows);
    return *this;
}

TSqlStatement &TSqlStatement::execReturning(int expectedRows, TRowCheck refuse)
{
    close();
    if (TSqlPipeline *pipeline = TSqlPipeline::of(m_connection)) {
        m_check = std::move(refuse);
        m_expectedRows = expectedRows;
        m_guardReturns = true;
        pipeline->enqueue(this);
        return *this;
    }
    exec();
    // Unlike exec(int, TRowCheck), this compares the rows returned, not PQcmdTuples.
    if (const int rows = rowCount(); rows != expectedRows && refuse)
        refuse(rows);
    return *this;
}

TSqlStatement &TSqlStatement::queue()
{
    // After close() a queued statement carries no row check.
    close();
    if (TSqlPipeline *pipeline = TSqlPipeline::of(m_connection)) {
        pipeline->enqueue(this);
        return *this;
    }
    return exec();
}

PGconn *TSqlStatement::connectionForRun() const
{
    PGconn *conn = nullptr;
    if (const QString error = PgConnectionForWork(m_connection, &conn); !error.isEmpty())
        throw EDatabaseError(error);
    return conn;
}

std::vector<const char *> TSqlStatement::valuePointers() const
{
    std::vector<const char *> values(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        values[i] = m_nulls[i] ? nullptr : m_values[i].constData();
    return values;
}

QByteArray TSqlStatement::preparedName(PGconn *conn, const QByteArray &key, TMainThreadWait &wait,
                                       PGresult **refused) const
{
    *refused = nullptr;
    if (!m_prepared)
        return QByteArray();
    // A name already prepared on this connection under the same key is reused without asking the
    // server.
    QByteArray name = PgPreparedName(conn, key);
    if (!name.isEmpty())
        return name;
    name = PgNewPreparedName(conn);
    // An empty new name makes the statement run as text.
    if (name.isEmpty())
        return name;
    // If sending fails, res stays null: the name comes back empty, *refused is null, and the
    // caller sends the statement as text.
    PGresult *res = PQsendPrepare(conn, name.constData(), m_utf8.constData(), int(m_types.size()), m_types.data())
                        ? PgLastResult(conn, wait)
                        : nullptr;
    if (res && PQresultStatus(res) == PGRES_COMMAND_OK) {
        PgRememberPrepared(conn, key, name);
        PQclear(res);
        return name;
    }
    *refused = res;
    return QByteArray();
}

bool TSqlStatement::send(PGconn *conn, const QByteArray &name, const std::vector<const char *> &values) const
{
    // Values go as NUL-terminated text with no lengths or formats, and the last 0 asks for results
    // as text, which PgText reads.
    return name.isEmpty()
               ? PQsendQueryParams(conn, m_utf8.constData(), int(values.size()), m_types.data(), values.data(), nullptr,
                                   nullptr, 0)
               : PQsendQueryPrepared(conn, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
}

TSqlStatement &TSqlStatement::exec()
{
    close();
    // In a pipeline exec() flushes at once, sending everything queued before this statement too.
    if (TSqlPipeline *pipeline = TSqlPipeline::of(m_connection)) {
        pipeline->enqueue(this);
        pipeline->flush();
        return *this;
    }
    try {
        return execDirect();
    } catch (const EDatabaseError &) {
        // A read whose session the server ended before it answered (a restart): once more, on the connection
        // opened afresh, without the cashier hearing of it.
        if (!std::exchange(m_mayRunAgain, false))
            throw;
        close();
        return execDirect();
    }
}

TSqlStatement &TSqlStatement::execDirect()
{
    // Cleared first, so a failure raised before the flag is set is never repeated.
    m_mayRunAgain = false;
    PGconn *conn = connectionForRun();
    // Taken before the run, because PgMayRunAgainAfterLoss must know whether the read started
    // outside a transaction.
    const bool outsideTransaction = PQtransactionStatus(conn) == PQTRANS_IDLE;
    const std::vector<const char *> values = valuePointers();
    // A statement is prepared on its connection at its first run, then only bound and executed.
    const QByteArray key = preparedKey();
    const TDbCallDeadline deadline = callDeadline(conn);
    TMainThreadWait wait(TMainThreadWait::DatabaseText);
    const TPgCallInProgress inProgress(conn);
    // Leftover results from an earlier call are discarded so that this call reads only its own
    // answer.
    PgDiscardPendingResults(conn, wait);
    PGresult *res = nullptr;
    // At most two attempts. For example, on attempt 0 a 26000 reply outside a transaction forgets
    // all the connection's names and attempt 1 prepares again. Inside a transaction, or on attempt
    // 1, the failed result is kept and raised.
    for (int attempt = 0;; ++attempt) {
        // A preparation the server refused answers for the statement.
        const QByteArray name = preparedName(conn, key, wait, &res);
        if (!res)
            res = send(conn, name, values) ? PgLastResult(conn, wait) : nullptr;
        // The server no longer knows the connection's statements (DISCARD ALL, DEALLOCATE ALL), or no longer runs
        // this one as it was prepared: they are prepared again; outside a transaction the failed run is simply
        // repeated.
        const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        // A stale plan forgets only this key; 26000 forgets every prepared name on the connection.
        if (isStalePlan(res))
            PgForgetPrepared(conn, key);
        else if (state && qstrcmp(state, "26000") == 0)
            PgForgetPrepared(conn);
        else
            break;
        if (attempt > 0 || PQtransactionStatus(conn) != PQTRANS_IDLE)
            break;
        PQclear(res);
        res = nullptr;
    }
    // A result that never arrived counts as a fatal error.
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    PgNoteTransactionState(conn);
    // An expired deadline wins even over a successful result: the result is dropped and the
    // connection is held from reopening.
    if (deadline.expired()) {
        PQclear(res);
        PgHoldReopening(m_connection, deadline.expiredText());
        throw EDatabaseError(deadline.expiredText());
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString message = PgResultError(res, conn);
        PQclear(res);
        // The read may be repeated only when the session ended and PgMayRunAgainAfterLoss accepts
        // the text and its transaction state.
        m_mayRunAgain = PgSessionEnded(conn) && PgMayRunAgainAfterLoss(m_utf8, outsideTransaction);
        throw EDatabaseError(message);
    }
    adopt(res);
    return *this;
}

bool TSqlStatement::next()
{
    awaitResult();
    // For 3 rows, m_row moves -1, 0, 1, 2, and then next() gives false.
    if (!m_result || m_row + 1 >= PQntuples(m_result->res))
        return false;
    ++m_row;
    return true;
}

int TSqlStatement::rowCount() const
{
    awaitResult();
    return m_result ? PQntuples(m_result->res) : 0;
}

int TSqlStatement::numRowsAffected() const
{
    awaitResult();
    if (!m_result)
        return -1;
    const char *tuples = PQcmdTuples(m_result->res);
    // No result gives -1; an empty PQcmdTuples, from a command that reports no count, gives 0.
    return (tuples && *tuples) ? QByteArray(tuples).toInt() : 0;
}

int TSqlStatement::columnIndex(const QString &column) const
{
    awaitResult();
    if (!m_result)
        return -1;
    // The cache is keyed by the exact spelling, so "ID" and "id" are stored separately. Misses are
    // cached too, as -1.
    if (const auto known = m_result->byName.constFind(column); known != m_result->byName.cend())
        return *known;
    // The last column of that name wins, as it always has.
    int found = -1;
    // The scan runs from the last column backwards and stops at the first match.
    for (int c = PQnfields(m_result->res) - 1; c >= 0 && found < 0; --c) {
        if (sameColumnName(PQfname(m_result->res, c), column))
            found = c;
    }
    m_result->byName.insert(column, found);
    return found;
}

int TSqlStatement::columnCount() const
{
    awaitResult();
    return m_result ? PQnfields(m_result->res) : 0;
}

QString TSqlStatement::columnName(int column) const
{
    awaitResult();
    if (!m_result || column < 0 || column >= PQnfields(m_result->res))
        return {};
    return QString::fromUtf8(PQfname(m_result->res, column));
}

TSqlColumnKind TSqlStatement::columnKind(int column) const
{
    awaitResult();
    if (!m_result || column < 0 || column >= PQnfields(m_result->res))
        return TSqlColumnKind::Text;
    return PgText::kindOf(PQftype(m_result->res, column));
}

QVariant TSqlStatement::cell(int row, int column) const
{
    awaitResult();
    if (!m_result || row < 0 || row >= PQntuples(m_result->res) || column < 0 || column >= PQnfields(m_result->res))
        return {};
    const Oid type = PQftype(m_result->res, column);
    if (PQgetisnull(m_result->res, row, column))
        return PgText::nullOf(type);
    return PgText::fromText(PQgetvalue(m_result->res, row, column), PQgetlength(m_result->res, row, column), type);
}

bool TSqlStatement::wallClock(int column, QDate *date, QTime *time) const
{
    awaitResult();
    // Reads the current row; a column whose type is not TIMESTAMP gives false, as does NULL.
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result->res) || column < 0 ||
        column >= PQnfields(m_result->res) || PQftype(m_result->res, column) != PgText::TimestampOid ||
        PQgetisnull(m_result->res, m_row, column))
        return false;
    return PgText::parseTimestamp(
        QByteArray::fromRawData(PQgetvalue(m_result->res, m_row, column), PQgetlength(m_result->res, m_row, column)),
        date, time);
}

bool TSqlStatement::serverText(int column, QByteArrayView *text) const
{
    awaitResult();
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result->res) || column < 0 || column >= PQnfields(m_result->res))
        return false;
    // Only an empty text may be a NULL: a document reads hundreds of thousands of these.
    const int length = PQgetlength(m_result->res, m_row, column);
    // A NULL value has length 0, so PQgetisnull is asked only about empty values.
    if (length == 0 && PQgetisnull(m_result->res, m_row, column))
        return false;
    *text = QByteArrayView(PQgetvalue(m_result->res, m_row, column), length);
    return true;
}

QVariant TSqlStatement::value(const QString &column) const
{
    const int index = columnIndex(column);
    // The error is raised only when a result exists; without a result, cell() gives an empty
    // QVariant.
    if (index < 0 && m_result) {
        throw EDatabaseError(QStringLiteral("The statement returned no column \"%1\".").arg(column));
    }
    return cell(m_row, index);
}

QVariant TSqlStatement::value(int column) const
{
    return cell(m_row, column);
}

bool TSqlStatement::flag(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v.toString() == u"1";
    return v.toLongLong() != 0 || (v.typeId() == QMetaType::Bool && v.toBool());
}

TCapturedRecordset TSqlStatement::capture() const
{
    awaitResult();
    if (!m_result)
        return TCapturedRecordset();
    const PGresult *res = m_result->res;
    TCapturedRecordsetBuilder copy;
    // Every row is copied into the recordset, which stays valid after close().
    copy.setColumns(res);
    const int rows = PQntuples(res);
    for (int r = 0; r < rows; ++r)
        copy.appendRow(res, r);
    return copy.take();
}

TCapturedRecordset TSqlStatement::execAndCapture()
{
    TCapturedRecordset whole;
    // chunkRows 0 never hands a chunk over inside the loop, so the single chunk at the end holds
    // every row.
    execAndCaptureInChunks(0, [&whole](TCapturedRecordset &&rows) {
        whole = std::move(rows);
        return true;
    });
    return whole;
}

void TSqlStatement::execAndCaptureInChunks(int chunkRows, const TRowChunk &chunk)
{
    if (TSqlPipeline::of(m_connection)) {
        exec();
        chunk(capture());
        return;
    }
    close();
    PGconn *conn = connectionForRun();
    const bool outsideTransaction = PQtransactionStatus(conn) == PQTRANS_IDLE;
    const std::vector<const char *> values = valuePointers();
    const QByteArray key = preparedKey();
    TCapturedRecordsetBuilder rows;
    bool handedOver = false; // a chunk went to the reader: running again would hand its rows twice
    bool wanted = true;
    QString failure;
    bool prepareAgain = false;
    {
        const TDbCallDeadline deadline = callDeadline(conn);
        TMainThreadWait wait(TMainThreadWait::DatabaseText);
        const TPgCallInProgress inProgress(conn);
        PgDiscardPendingResults(conn, wait);
        // A preparation the server refused runs the statement unprepared, which tells its failure.
        PGresult *refused = nullptr;
        const QByteArray name = preparedName(conn, key, wait, &refused);
        PQclear(refused);
        // Single-row mode must be set right after sending and before any result is read. If either
        // step fails, the connection's error is kept and pending results are drained.
        if (!send(conn, name, values) || !PQsetSingleRowMode(conn)) {
            failure = PgConnectionError(conn);
            PgDiscardPendingResults(conn, wait);
        } else {
            // A row at a time, then the end of the result (without rows), or a failure that ends it.
            bool columns = false, answered = false;
            while (PGresult *res = PgGetResult(conn, wait)) {
                answered = true;
                const ExecStatusType status = PQresultStatus(res);
                // Columns are taken from the first row-bearing result, including a rowless
                // PGRES_TUPLES_OK, so an empty result still has columns.
                if ((status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) && !columns) {
                    columns = true;
                    rows.setColumns(res);
                }
                if (status == PGRES_SINGLE_TUPLE && wanted) {
                    rows.appendRow(res, 0);
                    // For example, chunkRows 100 and 250 rows give chunks of 100 and 100 here, and
                    // 50 at the end.
                    if (chunkRows > 0 && rows.rowCount() >= chunkRows) {
                        handedOver = true;
                        // After the reader returns false, later rows are still read and cleared
                        // but not kept.
                        wanted = chunk(rows.take());
                        rows = TCapturedRecordsetBuilder();
                        // take() leaves the builder without columns, so the fresh one needs them
                        // set again.
                        rows.setColumns(res);
                    }
                } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && failure.isEmpty()) {
                    failure = PgResultError(res, conn);
                    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
                    const bool lost = state && qstrcmp(state, "26000") == 0;
                    prepareAgain = lost || isStalePlan(res);
                    if (lost)
                        PgForgetPrepared(conn);
                    else if (prepareAgain)
                        PgForgetPrepared(conn, key);
                }
                PQclear(res);
            }
            // No result at all means the connection failed.
            if (!answered)
                failure = PgConnectionError(conn);
        }
        PgNoteTransactionState(conn);
        if (deadline.expired()) {
            // Expiry raises even when rows were gathered.
            PgHoldReopening(m_connection, deadline.expiredText());
            throw EDatabaseError(deadline.expiredText());
        }
    }
    if (!failure.isEmpty()) {
        // A statement the server no longer knows as it was prepared runs again, prepared anew, when no
        // transaction is open (as exec() does); so does a read whose session the server ended.
        if (!handedOver && ((prepareAgain && PQtransactionStatus(conn) == PQTRANS_IDLE) ||
                            (PgSessionEnded(conn) && PgMayRunAgainAfterLoss(m_utf8, outsideTransaction)))) {
            // The repeat runs in normal mode, so the reader gets one chunk of every row whatever
            // chunkRows was.
            exec();
            chunk(capture());
            return;
        }
        throw EDatabaseError(failure);
    }
    // The last chunk may be empty, and it is not handed over once the reader has stopped.
    if (wanted)
        chunk(rows.take());
}

void TSqlStatement::close()
{
    // Withdrawal means a later flush of that pipeline no longer runs this statement's old queued
    // run. m_mayRunAgain is left as it is here, since exec() reads it after close().
    if (m_queuedIn)
        m_queuedIn->withdraw(this);
    m_check = nullptr;
    m_expectedRows = -1;
    m_result.reset();
    m_error.clear();
    m_row = -1;
}
