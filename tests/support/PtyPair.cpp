/*
 * Keeps the master side of a pseudo-terminal and a symbolic link in a temporary folder that points
 * at the current slave device. open() makes the pair, sets the master non-blocking and relinks;
 * unplug() removes the link and closes the master; plug() does both in turn, so a new /dev/pts
 * entry appears behind the same path. The three read methods poll the master against
 * QDeadlineTimer deadlines and stop once the master is closed.
 */
#include "support/PtyPair.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    open();
}

PtyPair::~PtyPair()
{
    unplug();
}

QString PtyPair::devicePath() const
{
    return m_dir.filePath(QStringLiteral("ttyDisplay"));
}

bool PtyPair::open()
{
    m_error.clear();
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        m_error = QStringLiteral("pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // unplug() leaves m_master at -1, so isOpen() is false and every read returns at once.
        unplug();
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // QFile::link does not replace an existing file, so any link left from an earlier pair is
    // removed first.
    QFile::remove(devicePath());
    if (!QFile::link(m_slavePath, devicePath())) {
        m_error = QStringLiteral("cannot link %1").arg(devicePath());
        unplug();
        return false;
    }
    return true;
}

void PtyPair::unplug()
{
    // The link goes first: another test may get this pts number as soon as it is free.
    QFile::remove(devicePath());
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PtyPair::plug()
{
    unplug();
    return open();
}

QByteArray PtyPair::readAll(int quietMs, int maxMs)
{
    QByteArray data;
    const QDeadlineTimer total(maxMs);
    QDeadlineTimer quiet(quietMs);
    while (m_master >= 0 && !total.hasExpired() && !quiet.hasExpired()) {
        pollfd pfd{m_master, POLLIN, 0};
        // Each poll waits for whichever deadline comes first; a timeout or an error only loops
        // back to check the deadlines again.
        const int wait = int(qMin(quiet.remainingTime(), total.remainingTime()));
        if (::poll(&pfd, 1, wait) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
            // Each chunk restarts the quiet period. With the defaults 150 and 3000, bytes arriving
            // every 100 ms keep the read going until the 3000 ms limit.
            quiet.setRemainingTime(quietMs);
        } else {
            // The slave is closed (EIO) or nothing is there yet; avoid spinning on the hang-up.
            ::usleep(10000);
        }
    }
    return data;
}

QByteArray PtyPair::readBytes(qsizetype count, int timeoutMs)
{
    QByteArray data;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_master >= 0 && data.size() < count && !deadline.hasExpired()) {
        pollfd pfd{m_master, POLLIN, 0};
        if (::poll(&pfd, 1, int(deadline.remainingTime())) <= 0)
            continue;
        char buffer[4096];
        // Never more than is still missing: with count 10 and 7 bytes held, at most 3 are read, so
        // later bytes stay queued for the next call.
        const ssize_t n = ::read(m_master, buffer, size_t(qMin<qsizetype>(sizeof buffer, count - data.size())));
        if (n > 0)
            data.append(buffer, n);
        else
            ::usleep(10000);
    }
    return data;
}

QByteArray PtyPair::readUntil(const QByteArray &suffix, int timeoutMs)
{
    QByteArray data;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_master >= 0 && !data.endsWith(suffix) && !deadline.hasExpired()) {
        pollfd pfd{m_master, POLLIN, 0};
        if (::poll(&pfd, 1, int(deadline.remainingTime())) <= 0)
            continue;
        // No more than the suffix may still need, so that nothing after it is taken from the next read.
        qsizetype begun = qMin(suffix.size() - 1, data.size());
        while (begun > 0 && !data.endsWith(QByteArrayView(suffix).first(begun)))
            --begun;
        char buffer[4096];
        const qsizetype need = qBound<qsizetype>(1, suffix.size() - begun, qsizetype(sizeof buffer));
        const ssize_t n = ::read(m_master, buffer, size_t(need));
        if (n > 0)
            data.append(buffer, n);
        else
            ::usleep(10000);
    }
    return data;
}

int PtyPair::pendingBytes() const
{
    int bytes = 0;
    // FIONREAD on the master counts the queued bytes; 0 when the pair is closed or the ioctl
    // fails.
    return m_master >= 0 && ::ioctl(m_master, FIONREAD, &bytes) == 0 ? bytes : 0;
}

bool PtyPair::slaveSettings(termios *settings) const
{
    return m_master >= 0 && ::tcgetattr(m_master, settings) == 0;
}

bool PtyPair::setSlaveSettings(const termios &settings)
{
    return m_master >= 0 && ::tcsetattr(m_master, TCSANOW, &settings) == 0;
}
