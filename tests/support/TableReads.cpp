/*
 * Reads per-table row counters from PostgreSQL's pg_stat_user_tables for the current schema and
 * reports how much they grew since the snapshot that start takes. rows and total each take a fresh
 * reading, so every call runs two statements on the connection.
 */
#include "support/TableReads.h"

#include <QSqlError>
#include <QSqlQuery>

TTableReads::TTableReads(QSqlDatabase db, QStringList tables) : m_db(std::move(db)), m_tables(std::move(tables))
{
    // Names are lowered once, so the tables given, the names the server reports and those asked
    // for by rows match without regard to case.
    for (QString &table : m_tables)
        table = table.toLower();
}

QHash<QString, qint64> TTableReads::counts()
{
    QSqlQuery q(m_db);
    // The backend sends what it counted when it next goes idle, which it does after this statement.
    if (!q.exec(QStringLiteral("SELECT pg_stat_force_next_flush()")))
        qWarning() << "statistics not flushed:" << q.lastError().text();
    QHash<QString, qint64> found;
    if (!q.exec(QStringLiteral("SELECT relname, COALESCE(seq_tup_read, 0) + COALESCE(idx_tup_fetch, 0) FROM "
                               "pg_stat_user_tables WHERE schemaname = current_schema()"))) {
        qWarning() << "statistics not read:" << q.lastError().text();
        // After a failed read every table counts zero, so rows and total may come out negative.
        return found;
    }
    while (q.next()) {
        const QString table = q.value(0).toString().toLower();
        if (m_tables.contains(table))
            found.insert(table, q.value(1).toLongLong());
    }
    return found;
}

void TTableReads::start()
{
    m_start = counts();
}

qint64 TTableReads::rows(const QString &table)
{
    const QString name = table.toLower();
    return counts().value(name) - m_start.value(name);
}

qint64 TTableReads::total()
{
    const QHash<QString, qint64> now = counts();
    qint64 sum = 0;
    for (const QString &table : std::as_const(m_tables))
        sum += now.value(table) - m_start.value(table);
    return sum;
}
