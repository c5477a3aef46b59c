// The rows of a report read on threads of their own, each query on a connection of its own, into row feeds the
// layout takes them from as they come.
#pragma once

#include "core/SqlStatement.h"
#include "reporting/ReportRowFeed.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TReportRowsReader
{
public:
    struct TQuery {
        QString sql; // tenant filter already applied
        TDatabaseParameters parameters;
        std::shared_ptr<TReportRowFeed> feed;
    };

    // Starts reading every query at once, each on a copy of `connection` (its own session, the long statement
    // bound of a report). A query that fails ends its feed with the database's message.
    TReportRowsReader(const QSqlDatabase &connection, QList<TQuery> queries);
    // Cancels what is still being read and waits for the threads (the main thread keeps painting meanwhile); a
    // query being read ends within its statement bound.
    ~TReportRowsReader();
    TReportRowsReader(const TReportRowsReader &) = delete;
    TReportRowsReader &operator=(const TReportRowsReader &) = delete;

private:
    void read(const TQuery &query, int index);

    const QString m_sourceName;
    QList<TQuery> m_queries;
    std::vector<std::thread> m_threads;
    std::shared_ptr<std::atomic<int>> m_running;
};
