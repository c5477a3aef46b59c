// The rows the server read from tables while a piece of work ran on one connection.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>

// Counts, as the server's statistics do, the table rows that the statements of one connection read between
// start() and rows(): rows a sequential scan went through and rows fetched through an index. The statistics
// are sent at once (pg_stat_force_next_flush), so nothing waits; the connection must not be inside a
// transaction when either is called, and no other connection may use these tables meanwhile.
class TTableReads
{
public:
    TTableReads(QSqlDatabase db, QStringList tables);
    void start();
    // Rows read from `table` (as named when created, letter case ignored) since start().
    qint64 rows(const QString &table);
    // Rows read from every table counted.
    qint64 total();

private:
    QHash<QString, qint64> counts();
    QSqlDatabase m_db;
    QStringList m_tables;
    QHash<QString, qint64> m_start;
};
