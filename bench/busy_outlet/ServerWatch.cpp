/*
 * Measures the local database server through /proc and its own log. start() finds the postmaster
 * as the parent of this connection's backend, then notes the server's total CPU and the log's
 * size; stop() reads both again. cpuSeconds() is the difference, and lockWaits() parses only the
 * log bytes written between the two sizes. A figure that cannot be read is kept as -1, so start()
 * must come before stop(), and both before lockWaits().
 */
#include "ServerWatch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <unistd.h>

namespace BusyOutlet {
namespace {

// The server's log file, relative to its data folder, as scripts/bench and scripts/test start the server.
const QString LogFile = QStringLiteral("server.log");

// The two fields of a process's stat file that the watch needs, both read by procStat.
struct TProcStat {
    int ppid = 0;
    qint64 ticks = 0; // its own CPU time and that of the children it has waited for
};

bool procStat(const QString &pid, TProcStat *out)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    // The command's name may hold blanks and parentheses: the fields start after its last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    // close + 2 skips the ')' and the blank after it, so fields[0] is the state in the list below.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime cstime
    if (fields.size() < 15)
        return false;
    out->ppid = fields[1].toInt();
    // The sum is in clock ticks; cutime and cstime count the children a process has waited for,
    // which keeps backends that ended during the run in their parent's total.
    out->ticks = fields[11].toLongLong() + fields[12].toLongLong() + fields[13].toLongLong() + fields[14].toLongLong();
    return true;
}

} // namespace

bool TServerWatch::logLockWaits(const QString &database, int thresholdMs, QString *why)
{
    QSqlQuery q(m_db);
    // Quoted as an identifier, with each inner double quote doubled: a"b becomes "a""b".
    const QString name = QStringLiteral("\"%1\"").arg(QString(database).replace(u'"', QStringLiteral("\"\"")));
    // deadlock_timeout is also the delay after which log_lock_waits logs a wait, so it is set to
    // the threshold.
    if (!q.exec(QStringLiteral("ALTER DATABASE %1 SET log_lock_waits = on").arg(name)) ||
        !q.exec(QStringLiteral("ALTER DATABASE %1 SET deadlock_timeout = '%2ms'").arg(name).arg(thresholdMs))) {
        *why = q.lastError().text();
        return false;
    }
    return true;
}

double TServerWatch::serverCpuSeconds() const
{
    // 0 before start() has found the postmaster, or an unreadable process, gives -1.
    if (m_postmaster <= 0)
        return -1;
    TProcStat postmaster;
    if (!procStat(QString::number(m_postmaster), &postmaster))
        return -1;
    qint64 ticks = postmaster.ticks;
    // Scans every /proc entry for direct children of the postmaster; an entry that vanishes
    // mid-scan fails procStat and is skipped.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        TProcStat child;
        if (pid.front().isDigit() && procStat(pid, &child) && child.ppid == m_postmaster)
            ticks += child.ticks;
    }
    // Ticks become seconds at the system's tick rate: 250 ticks at 100 a second are 2.5 s.
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

qint64 TServerWatch::logSize() const
{
    QSqlQuery q(m_db);
    // With missing_ok true, an absent file gives null, which returns -1 like a failed query.
    if (!q.exec(QStringLiteral("SELECT size FROM pg_stat_file('%1', true)").arg(LogFile)) || !q.next() ||
        q.value(0).isNull())
        return -1;
    return q.value(0).toLongLong();
}

void TServerWatch::start()
{
    QSqlQuery q(m_db);
    // Found once: the postmaster is the parent of this connection's backend.
    if (m_postmaster == 0 && q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next()) {
        TProcStat backend;
        if (procStat(q.value(0).toString(), &backend))
            m_postmaster = backend.ppid;
    }
    m_cpuAtStart = serverCpuSeconds();
    m_logFrom = logSize();
}

void TServerWatch::stop()
{
    const double now = serverCpuSeconds();
    // If either reading is -1, cpuSeconds stays -1.
    m_cpuSeconds = now >= 0 && m_cpuAtStart >= 0 ? now - m_cpuAtStart : -1;
    m_logTo = logSize();
}

QList<TLockWait> TServerWatch::lockWaits(const QSet<int> &pids, QString *why) const
{
    QList<TLockWait> waits;
    // Without both sizes, or when m_logTo is below m_logFrom, there is no byte range to read.
    if (m_logFrom < 0 || m_logTo < m_logFrom) {
        *why = QStringLiteral("the server's log could not be read");
        return waits;
    }
    QSqlQuery q(m_db);
    // Reads exactly the bytes appended between start() and stop(): from offset m_logFrom, m_logTo
    // - m_logFrom bytes long.
    if (!q.exec(
            QStringLiteral("SELECT pg_read_file('%1', %2, %3)").arg(LogFile).arg(m_logFrom).arg(m_logTo - m_logFrom)) ||
        !q.next()) {
        *why = QStringLiteral("the server's log could not be read: ") + q.lastError().text();
        return waits;
    }
    // "... [pid] LOG:  process 123 still waiting for ShareLock on transaction 9 after 10.051 ms", then the wait's
    // DETAIL, CONTEXT and STATEMENT; "process 123 acquired ShareLock on transaction 9 after 31.2 ms" when it ends.
    static const QRegularExpression line(QStringLiteral(R"(\[(\d+)\] (LOG|DETAIL|CONTEXT|STATEMENT):\s+(.*)$)"));
    static const QRegularExpression waiting(
        QStringLiteral(R"(^process (\d+) still waiting for (.+) after ([\d.]+) ms)"));
    static const QRegularExpression acquired(QStringLiteral(R"(^process (\d+) acquired (.+) after ([\d.]+) ms)"));
    // Maps a pid to the index in waits of its open wait, so a later "acquired" line updates that
    // entry.
    QHash<int, qsizetype> open; // the wait each process logged last
    // The pid whose "waiting" line came just before, so only its following lines are attached; any
    // other LOG line clears it.
    int lastPid = 0;
    const QStringList lines = q.value(0).toString().split(u'\n');
    for (const QString &text : lines) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        const int pid = m.captured(1).toInt();
        const QString kind = m.captured(2);
        const QString message = m.captured(3);
        if (kind == QLatin1String("LOG")) {
            lastPid = 0;
            if (const QRegularExpressionMatch w = waiting.match(message); w.hasMatch()) {
                // An empty pids set keeps the waits of every process.
                if (!pids.isEmpty() && !pids.contains(pid))
                    continue;
                TLockWait wait;
                wait.pid = pid;
                wait.lock = w.captured(2);
                wait.ms = w.captured(3).toDouble();
                // A newer "waiting" line of the same pid replaces its open entry.
                open.insert(pid, waits.size());
                waits << wait;
                lastPid = pid;
            } else if (const QRegularExpressionMatch a = acquired.match(message); a.hasMatch()) {
                if (const auto at = open.constFind(pid); at != open.cend()) {
                    // The longer of the two logged times is kept: waiting after 10.0 ms, then
                    // acquired after 31.2 ms, gives 31.2.
                    waits[*at].ms = std::max(waits[*at].ms, a.captured(3).toDouble());
                    waits[*at].acquired = true;
                    open.erase(at);
                }
            }
        } else if (pid == lastPid && open.contains(pid)) {
            // DETAIL lines match but are not stored; CONTEXT and STATEMENT fill in the wait just
            // logged.
            TLockWait &wait = waits[open.value(pid)];
            if (kind == QLatin1String("CONTEXT"))
                wait.where = message;
            else if (kind == QLatin1String("STATEMENT"))
                wait.statement = message;
        }
    }
    return waits;
}

} // namespace BusyOutlet
