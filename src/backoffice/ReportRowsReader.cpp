/*
 * Reads each report query on a thread of its own, on a cloned connection with the long-statement
 * bound, and streams the rows in chunks into that query's feed. A shared counter of running
 * threads lets the destructor cancel the feeds, wait without blocking the main thread, and then
 * join.
 */
#include "backoffice/ReportRowsReader.h"

#include "core/DatabaseError.h"
#include "core/DbCallDeadline.h"
#include "core/MainThreadWait.h"

#include <QSqlError>

TReportRowsReader::TReportRowsReader(const QSqlDatabase &connection, QList<TQuery> queries)
    : m_sourceName(connection.connectionName()), m_queries(std::move(queries)),
      m_running(std::make_shared<std::atomic<int>>(int(m_queries.size())))
{
    for (int i = 0; i < m_queries.size(); ++i)
        m_threads.emplace_back([this, i] {
            read(m_queries.at(i), i);
            // The count drops only after read has removed its connection, so the destructor's wait
            // covers that cleanup too.
            m_running->fetch_sub(1, std::memory_order_release);
        });
}

TReportRowsReader::~TReportRowsReader()
{
    for (const TQuery &query : std::as_const(m_queries))
        query.feed->cancel();
    // By the time the threads are joined they have all finished, so the join does not block.
    TMainThreadWait::until([this] { return m_running->load(std::memory_order_acquire) == 0; });
    for (std::thread &thread : m_threads)
        thread.join();
}

void TReportRowsReader::read(const TQuery &query, int index)
{
    // The connection name combines this reader's address with the query index, so concurrent
    // readers and queries never share a name.
    const QString name = QStringLiteral("pelvoro-report-rows-%1-%2").arg(quintptr(this), 0, 16).arg(index);
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_sourceName, name);
        // A report may run as long as the server lets a statement run.
        DbCallBounds::set(name, DbCallBounds::of(m_sourceName).withLongStatements());
        if (!db.open()) {
            query.feed->fail(db.lastError().text());
        } else {
            try {
                TSqlStatement statement(db, query.sql, query.parameters);
                bool columns = false;
                statement.execAndCaptureInChunks(TReportRowFeed::ChunkRows, [&](TCapturedRecordset &&rows) {
                    // Column names are taken from the first chunk only.
                    if (!columns) {
                        QStringList names;
                        for (int c = 0; c < rows.columnCount(); ++c)
                            names << rows.columnName(c);
                        query.feed->setColumns(names);
                        columns = true;
                    }
                    return query.feed->append(std::move(rows));
                });
                query.feed->finish();
            } catch (const EDatabaseError &e) {
                query.feed->fail(e.message());
            }
            db.close();
        }
    }
    // This runs after the block ends, so no QSqlDatabase copy of the connection is still alive
    // when it is removed.
    QSqlDatabase::removeDatabase(name);
    DbCallBounds::forget(name);
}
