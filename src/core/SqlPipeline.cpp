#include "core/SqlPipeline.h"

#include "core/DbCallDeadline.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cctype>
#include <libpq-fe.h>
#include <optional>

namespace {

// The pipelines alive on this thread, by connection name (every copy of a QSqlDatabase shares it).
thread_local QHash<QString, TSqlPipeline *> livePipelines;

constexpr char GuardMark[] = "pelvoro-rows:";

// The write, counting its rows: a count other than `expected` fails the statement with an error that
// names the count (the text of the mark does not cast to a number).
QByteArray guardedText(QByteArray write, int expected)
{
    while (!write.isEmpty() && (write.back() == ';' || QChar::isSpace(uchar(write.back()))))
        write.chop(1);
    return "WITH pelvoro_rows AS (" + write +
           " RETURNING 1) SELECT CASE WHEN COUNT(*) = " + QByteArray::number(expected) + " THEN COUNT(*) ELSE ('" +
           GuardMark + "' || COUNT(*))::bigint END FROM pelvoro_rows";
}

// The same for a write with RETURNING, whose rows are handed back when the count is right. The count's row is the
// join's preserved side and the filter asks for it, so that it is worked out even when the write changed nothing.
QByteArray guardedReturningText(QByteArray write, int expected)
{
    while (!write.isEmpty() && (write.back() == ';' || QChar::isSpace(uchar(write.back()))))
        write.chop(1);
    return "WITH pelvoro_rows AS (" + write +
           ") SELECT pelvoro_rows.* FROM pelvoro_rows RIGHT JOIN (SELECT CASE WHEN COUNT(*) = " +
           QByteArray::number(expected) + " THEN 0 ELSE ('" + GuardMark +
           "' || COUNT(*))::bigint END AS pelvoro_check FROM pelvoro_rows) pelvoro_count ON true "
           "WHERE pelvoro_count.pelvoro_check = 0";
}

// The rows a guarded write changed, from its failure; -1 when the failure is another one.
int guardedRows(PGresult *res)
{
    if (!res)
        return -1;
    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (!state || qstrcmp(state, "22P02") != 0 || !primary)
        return -1;
    const QByteArray message(primary);
    const qsizetype at = message.indexOf(GuardMark);
    if (at < 0)
        return -1;
    QByteArray digits;
    for (qsizetype i = at + qsizetype(sizeof GuardMark) - 1; i < message.size() && std::isdigit(uchar(message[i])); ++i)
        digits.append(message[i]);
    bool ok = false;
    const int rows = digits.toInt(&ok);
    return ok ? rows : -1;
}

} // namespace

TSqlPipeline::TSqlPipeline(const QSqlDatabase &connection)
    : m_connection(connection), m_name(connection.connectionName())
{
    m_outer = livePipelines.value(m_name, nullptr);
    livePipelines.insert(m_name, this);
}

TSqlPipeline::~TSqlPipeline()
{
    discard();
    if (m_outer)
        livePipelines.insert(m_name, m_outer);
    else
        livePipelines.remove(m_name);
}

TSqlPipeline *TSqlPipeline::of(const QSqlDatabase &connection)
{
    if (livePipelines.isEmpty())
        return nullptr;
    return livePipelines.value(connection.connectionName(), nullptr);
}

void TSqlPipeline::enqueue(TSqlStatement *statement)
{
    statement->m_queuedIn = this;
    m_queue.push_back({statement, nullptr});
}

void TSqlPipeline::withdraw(TSqlStatement *statement)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->statement == statement) {
            m_queue.erase(it);
            break;
        }
    }
    statement->m_queuedIn = nullptr;
}

bool TSqlPipeline::hasQueuedStatements() const
{
    for (const Entry &e : m_queue) {
        if (e.statement)
            return true;
    }
    return false;
}

void TSqlPipeline::begin()
{
    m_queue.push_back({nullptr, "BEGIN"});
    PgSetBeginQueued(m_name, true);
}

bool TSqlPipeline::inTransaction() const
{
    // A BEGIN still queued counts as begun (PgSetBeginQueued).
    return DbTransactionState(m_connection) == TDbTransactionState::Active;
}

void TSqlPipeline::discard()
{
    for (const Entry &e : m_queue) {
        if (e.statement) {
            e.statement->m_queuedIn = nullptr;
            e.statement->m_check = nullptr;
            e.statement->m_expectedRows = -1;
        }
    }
    for (const Entry &e : m_queue) {
        if (!e.statement && qstrcmp(e.command, "COMMIT") == 0)
            m_commitQueued = false;
    }
    m_queue.clear();
    PgSetBeginQueued(m_name, false);
}

void TSqlPipeline::flush()
{
    if (m_queue.empty())
        return;
    if (const QString error = send(true); !error.isEmpty())
        throw EDatabaseError(error);
}

void TSqlPipeline::queueCommit(bool waitForDisk)
{
    if (!waitForDisk)
        m_queue.push_back({nullptr, "SET LOCAL synchronous_commit TO OFF"});
    m_queue.push_back({nullptr, "COMMIT"});
    m_commitQueued = true;
    m_commitError.clear();
}

QString TSqlPipeline::commit(const std::function<void()> &thenQueue)
{
    m_queue.push_back({nullptr, "COMMIT"});
    m_commitError.clear();
    if (thenQueue)
        thenQueue();
    if (const QString error = send(false); !error.isEmpty()) {
        // The COMMIT went out and no answer came: its outcome is not known, which is the commit's own failure.
        if (m_commitError.isEmpty())
            throw EDatabaseError(error);
        m_begun = false;
        return m_commitError;
    }
    m_begun = false;
    return m_commitError;
}

// Sends the queue as one batch and hands each statement its result. Returns the first server error in
// queue order (empty when none), or raises the first refusal of a row check when it comes earlier.
QString TSqlPipeline::send(bool retryLostStatements)
{
    std::vector<Entry> entries;
    entries.swap(m_queue);
    PgSetBeginQueued(m_name, false);
    bool hasCommand = false;
    bool hasCommit = false;
    for (const Entry &e : entries) {
        if (e.statement)
            e.statement->m_queuedIn = nullptr;
        else
            hasCommand = true;
        if (!e.statement && qstrcmp(e.command, "COMMIT") == 0)
            hasCommit = true;
    }
    const auto forgetChecks = qScopeGuard([&entries] {
        for (const Entry &e : entries) {
            if (e.statement) {
                e.statement->m_check = nullptr;
                e.statement->m_expectedRows = -1;
            }
        }
    });

    ++m_batches;
    if (TPgCallInProgress::isWaiting(m_connection))
        return PgWaitingText();
    // A connection the server closed while it was idle is opened afresh first, as for a single statement.
    PGconn *conn = nullptr;
    if (const QString error = PgConnectionForWork(m_connection, &conn); !error.isEmpty())
        return error;
    const bool outsideTransaction = PQtransactionStatus(conn) == PQTRANS_IDLE;

    const TDbCallDeadline deadline(m_connection);
    TMainThreadWait wait(TMainThreadWait::DatabaseText);
    std::optional<TPgCallInProgress> inProgress(std::in_place, conn);
    PgDiscardPendingResults(conn, wait);
    if (!PQenterPipelineMode(conn))
        return PgConnectionError(conn);

    // What went out, in order: a statement's own command, or the preparation of its text before it.
    struct Sent {
        size_t entry = 0;
        QByteArray preparedKey; // a preparation: the key it is remembered under
        QByteArray preparedName;
    };
    std::vector<Sent> sent;
    sent.reserve(entries.size() + 8);
    QHash<QByteArray, QByteArray> preparedHere;
    std::vector<QByteArray> keys(entries.size()); // each statement's key, to forget a stale one
    bool sendFailed = false;
    for (size_t i = 0; i < entries.size() && !sendFailed; ++i) {
        const Entry &e = entries[i];
        if (!e.statement) {
            sendFailed = !PQsendQueryParams(conn, e.command, 0, nullptr, nullptr, nullptr, nullptr, 0);
            sent.push_back({i, {}, {}});
            continue;
        }
        const TSqlStatement &s = *e.statement;
        // A write with a row count to keep counts its own rows and fails when they are wrong. Its key
        // leads with the count (a plain statement's key leads with its text), and its text is written
        // only when it goes out as text.
        const bool guarded = s.m_expectedRows >= 0;
        QByteArray key = s.preparedKey();
        if (guarded)
            key.prepend('\0' + QByteArray(s.m_guardReturns ? "r" : "") + QByteArray::number(s.m_expectedRows) + '\0');
        keys[i] = key;
        QByteArray text;
        const auto sqlText = [&]() -> const QByteArray & {
            if (text.isEmpty())
                text = !guarded           ? s.m_utf8
                       : s.m_guardReturns ? guardedReturningText(s.m_utf8, s.m_expectedRows)
                                          : guardedText(s.m_utf8, s.m_expectedRows);
            return text;
        };
        QByteArray name = preparedHere.value(key);
        if (name.isEmpty())
            name = PgPreparedName(conn, key);
        if (name.isEmpty()) {
            name = PgNewPreparedName(conn);
            if (!name.isEmpty()) {
                sendFailed = !PQsendPrepare(conn, name.constData(), sqlText().constData(), int(s.m_types.size()),
                                            s.m_types.data());
                sent.push_back({i, key, name});
                preparedHere.insert(key, name);
                if (sendFailed)
                    break;
            }
        }
        const std::vector<const char *> values = s.valuePointers();
        sendFailed = name.isEmpty() ? !PQsendQueryParams(conn, sqlText().constData(), int(values.size()),
                                                         s.m_types.data(), values.data(), nullptr, nullptr, 0)
                                    : !PQsendQueryPrepared(conn, name.constData(), int(values.size()), values.data(),
                                                           nullptr, nullptr, 0);
        sent.push_back({i, {}, {}});
    }
    if (!sendFailed)
        sendFailed = !PQpipelineSync(conn);

    // Every command answers with its result and then a null; the Sync answers last.
    std::vector<PGresult *> results(entries.size(), nullptr);
    QString transportError;
    if (sendFailed) {
        transportError = PgConnectionError(conn);
    } else {
        for (const Sent &s : sent) {
            PGresult *res = PgGetResult(conn, wait);
            if (!res) {
                transportError = PgConnectionError(conn);
                break;
            }
            while (PGresult *more = PgGetResult(conn, wait))
                PQclear(more);
            if (!s.preparedKey.isEmpty()) {
                if (PQresultStatus(res) == PGRES_COMMAND_OK)
                    PgRememberPrepared(conn, s.preparedKey, s.preparedName);
                else if (!results[s.entry])
                    results[s.entry] = res, res = nullptr; // the statement's failure is its preparation's
                PQclear(res);
                continue;
            }
            if (results[s.entry])
                PQclear(res); // its preparation failed first
            else
                results[s.entry] = res;
        }
        if (transportError.isEmpty()) {
            PGresult *sync = PgGetResult(conn, wait);
            if (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC)
                transportError = PgConnectionError(conn);
            PQclear(sync);
        }
    }
    if (!PQexitPipelineMode(conn)) {
        // Unread answers of a batch cut short: the connection cannot be trusted with the next one.
        PgDiscardPendingResults(conn, wait);
        PQexitPipelineMode(conn);
    }
    PgNoteTransactionState(conn);
    const auto clearResults = qScopeGuard([&results] {
        for (PGresult *r : results)
            PQclear(r);
    });
    if (deadline.expired()) {
        PgHoldReopening(m_connection, deadline.expiredText());
        // Whether a COMMIT that went out took effect is not known: commit() tells its caller so.
        if (hasCommit && !sendFailed)
            m_commitError = deadline.expiredText();
        return deadline.expiredText();
    }

    // The results in queue order: the first failure counts, whatever came after it did not run. Reads queued
    // behind the COMMIT only follow the transaction: each keeps its own failure.
    QString firstError;
    bool lostStatements = false;
    bool stalePlan = false;
    size_t commitAt = entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].statement && qstrcmp(entries[i].command, "COMMIT") == 0) {
            commitAt = i;
            break;
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        PGresult *res = results[i];
        if (i > commitAt && entries[i].statement) {
            TSqlStatement &statement = *entries[i].statement;
            const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                results[i] = nullptr;
                statement.adopt(res);
            } else if (!firstError.isEmpty() || !m_commitError.isEmpty()) {
                statement.m_error = QStringLiteral("The transaction before this read did not commit.");
            } else if (status == PGRES_PIPELINE_ABORTED) {
                statement.m_error = transportError.isEmpty()
                                        ? QStringLiteral("A read before this one in its batch failed.")
                                        : transportError;
            } else if (!res) {
                statement.m_error = transportError.isEmpty() ? PgConnectionError(conn) : transportError;
            } else {
                statement.m_error = PgResultError(res, conn);
                const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
                lostStatements = lostStatements || (state && qstrcmp(state, "26000") == 0);
            }
            continue;
        }
        // A result libpq made up itself (no SQLSTATE) on a connection it lost: the server's answer never came.
        const bool answerLost = !res ? !transportError.isEmpty()
                                     : PgSessionEnded(conn) && PQresultStatus(res) != PGRES_COMMAND_OK &&
                                           PQresultStatus(res) != PGRES_TUPLES_OK &&
                                           !PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (answerLost && hasCommit && firstError.isEmpty()) {
            // The link broke before the batch's answers came back: whether its COMMIT took effect is
            // not known, which is what the caller of commit() is told.
            m_commitError = transportError.isEmpty() ? PgConnectionError(conn) : transportError;
            break;
        }
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!entries[i].statement) {
            if (qstrcmp(entries[i].command, "BEGIN") == 0 && ok)
                m_begun = true;
            // A COMMIT that ran ends the transaction whatever it answered; one cut short by an earlier
            // failure leaves it aborted, for a ROLLBACK.
            if (qstrcmp(entries[i].command, "COMMIT") == 0 && firstError.isEmpty()) {
                m_begun = false;
                if (!ok)
                    m_commitError = PgResultError(res, conn);
                else if (qstrcmp(PQcmdStatus(res), "COMMIT") != 0)
                    m_commitError =
                        QStringLiteral("The database rolled the transaction back instead of committing it.");
                continue;
            }
            if (!ok && firstError.isEmpty())
                firstError = transportError.isEmpty() || res ? PgResultError(res, conn) : transportError;
            continue;
        }
        if (!ok) {
            if (firstError.isEmpty()) {
                TSqlStatement &statement = *entries[i].statement;
                if (const int rows = guardedRows(res); rows >= 0 && statement.m_check) {
                    const TSqlStatement::TRowCheck refuse = std::move(statement.m_check);
                    refuse(rows);
                }
                if (status == PGRES_PIPELINE_ABORTED || !res)
                    firstError = transportError.isEmpty() ? PgConnectionError(conn) : transportError;
                else
                    firstError = PgResultError(res, conn);
                const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
                lostStatements = state && qstrcmp(state, "26000") == 0;
                if (TSqlStatement::isStalePlan(res)) {
                    PgForgetPrepared(conn, keys[i]);
                    stalePlan = true;
                }
            }
            continue;
        }
        results[i] = nullptr;
        entries[i].statement->adopt(res);
    }
    if (lostStatements || stalePlan) {
        // The server no longer knows the connection's statements (DISCARD ALL, DEALLOCATE ALL), or no longer runs
        // one as it was prepared: they are prepared again. A batch of reads outside a transaction is simply sent
        // again.
        if (lostStatements)
            PgForgetPrepared(conn);
        if (retryLostStatements && !hasCommand && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            for (const Entry &e : entries) {
                e.statement->m_result.reset();
                enqueue(e.statement);
            }
            inProgress.reset();
            return send(false);
        }
    }
    // A batch of reads whose session the server ended before it answered (a restart) goes once more, on the
    // connection opened afresh, without the cashier hearing of it.
    if (!firstError.isEmpty() && retryLostStatements && !hasCommand && PgSessionEnded(conn) &&
        std::all_of(entries.cbegin(), entries.cend(), [outsideTransaction](const Entry &e) {
            return PgMayRunAgainAfterLoss(e.statement->m_utf8, outsideTransaction);
        })) {
        for (const Entry &e : entries) {
            e.statement->m_result.reset();
            e.statement->m_error.clear();
            enqueue(e.statement);
        }
        inProgress.reset();
        return send(false);
    }
    return firstError;
}
