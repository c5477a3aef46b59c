// What the database server did over a part of the benchmark: the CPU time of its processes and the lock waits it
// logged.
#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace BusyOutlet {

// One wait for a lock that the server logged (log_lock_waits): how long it lasted, on what and in which statement.
struct TLockWait {
    int pid = 0;
    double ms = 0;
    bool acquired = false; // false: logged as still waiting, its end not logged
    QString lock;          // "ShareLock on transaction 1234"
    QString where;         // the server's context: "while updating tuple (0,7) in relation \"outletscounters\""
    QString statement;
};

// Reads the server's processes from /proc (the server on this machine, as scripts/bench and scripts/test start it)
// and its log through the superuser connection `db` (the log inside its data folder, as they start it).
class TServerWatch
{
public:
    explicit TServerWatch(QSqlDatabase db) : m_db(db) {}

    // Makes every later session of `database` log the lock waits longer than `thresholdMs`; false with `why` when
    // the connection may not (no superuser).
    bool logLockWaits(const QString &database, int thresholdMs, QString *why);

    void start();
    void stop();
    // The CPU seconds every process of the server spent between start() and stop(), those that ended meanwhile
    // included; negative when /proc could not tell.
    double cpuSeconds() const { return m_cpuSeconds; }
    // The lock waits the server logged between start() and stop() for the server processes `pids`; `why` says why
    // none could be read.
    QList<TLockWait> lockWaits(const QSet<int> &pids, QString *why) const;

private:
    double serverCpuSeconds() const;
    qint64 logSize() const;

    QSqlDatabase m_db;
    int m_postmaster = 0;
    double m_cpuAtStart = -1;
    double m_cpuSeconds = -1;
    qint64 m_logFrom = -1;
    qint64 m_logTo = -1;
};

} // namespace BusyOutlet
