/*
 * Describes machine load for test diagnostics: the 1, 5 and 15 minute load averages read from
 * /proc/loadavg, and the comma-separated CPUs this process may run on. Each returns "?" when the
 * information cannot be read.
 */
#include "support/MachineLoad.h"

#include <QFile>
#include <QStringList>
#include <sched.h>

namespace MachineLoad {

QString average()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2])
                              : QStringLiteral("?");
}

QString cpusOfThisProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return QStringLiteral("?");
    QStringList cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus << QString::number(cpu);
    }
    return cpus.join(u',');
}

} // namespace MachineLoad
