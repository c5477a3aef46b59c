/*
 * Drives a serial two-line display from one worker thread that the main thread steers through
 * fields guarded by m_lock and an eventfd wake event. Public calls store the port or the lines,
 * raise a port revision or a text revision under the lock, then signal the wake event. The worker
 * in run() takes the current port, opens and configures it in runConnection() and sends the newest
 * lines whenever their revision differs from the one last sent. Each connection carries the port
 * revision it started under, so it stops, and leaves the state alone, once the port changes. A
 * fault ends the connection, sets dsOffline and is followed by a pause before the next attempt.
 */
#include "displays/TwoLineDisplaySerialDataUnit.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPoleDisplay, "pelvoro.displays.pole")

namespace PoleDisplay {

// An auto-reset event the worker can wait on together with the serial device: any number of signals
// before a wait wake it once.
class WakeEvent
{
public:
    // The counter starts at 0. Non-blocking means the resetting read and a signal never sleep. A
    // failure here throws, and that is how the helper's constructor can fail.
    WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    ~WakeEvent() { ::close(m_fd); }

    void signal()
    {
        const uint64_t one = 1;
        // Adding 1 makes the descriptor readable. Several signals only add up, and one read clears
        // them all, which gives the wake-once behaviour. Only EINTR is retried.
        while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    struct Result {
        bool woken = false;
        short deviceEvents = 0;
    };

    // Returns when the event was signalled (and resets it), when `events` (or a hang-up or error)
    // occur on `deviceFd`, or after timeoutMs (negative: no limit).
    Result wait(int timeoutMs, int deviceFd = -1, short events = 0)
    {
        // The deadline is fixed once, so a poll retried after EINTR waits only for the time that
        // is left, not for timeoutMs again.
        QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {deviceFd, events, 0}};
        // With no device the second entry is left out of the poll entirely.
        const nfds_t count = deviceFd >= 0 ? 2 : 1;
        for (;;) {
            // After expiry remainingTime() gives 0, so poll returns at once with nothing ready and
            // the result is all false.
            const int remaining = deadline.isForever() ? -1 : int(deadline.remainingTime());
            const int ready = ::poll(fds, count, remaining);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            Result result;
            if (fds[0].revents & POLLIN) {
                uint64_t counter = 0;
                // The read sets the counter back to 0, which is the auto-reset. Only the reset
                // matters, so the value and the byte count are not used.
                [[maybe_unused]] const auto n = ::read(m_fd, &counter, sizeof counter);
                result.woken = true;
            }
            if (count == 2)
                result.deviceEvents = fds[1].revents;
            return result;
        }
    }

private:
    int m_fd;
};

} // namespace PoleDisplay

using PoleDisplay::WakeEvent;

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

// One serial connection of the worker: the open device and what it reported.
class TTwoLineDisplaySerialDataModule
{
public:
    // Interrupted means a stop or a port change arrived during the write, not a device fault. The
    // caller then ends the connection without a reason.
    enum WriteResult { Written, Failed, Interrupted };

    // The wake event is the helper's and outlives this connection. Write and WaitForWakeOrDevice
    // sleep on it, so signals from the main thread reach a waiting connection.
    explicit TTwoLineDisplaySerialDataModule(WakeEvent &wake) : Wake(wake) {}
    // Closing in the destructor covers every return path of runConnection.
    ~TTwoLineDisplaySerialDataModule() { Disconnect(); }

    QString lastError() const { return m_lastError; }

    // Empty on success, else the reason of the failure.
    QString Connect(const QString &port)
    {
        // O_NONBLOCK makes writes return EAGAIN instead of blocking, which lets Write wait on the
        // wake event as well. O_NOCTTY keeps the port from becoming the controlling terminal. On
        // failure m_fd stays negative, so Disconnect does nothing.
        m_fd = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return fail(QStringLiteral("Connect event"), errno);
        // Nobody else may write to the display while we own it.
        ::ioctl(m_fd, TIOCEXCL);
        return {};
    }

    // 9600 baud and 8 data bits over what the port reports; parity, stop bits and hardware flow control
    // stay as they are. The line discipline is switched off so the bytes reach the device unchanged.
    QString Configure()
    {
        // tcgetattr fills the struct, so every field not changed below keeps the port's current
        // value.
        termios tio{};
        if (::tcgetattr(m_fd, &tio) != 0)
            return fail(QStringLiteral("Read configuration"), errno);
        // Input translation, break handling and software flow control are turned off, so bytes
        // from the device are neither altered nor taken as flow control.
        tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
        // Without OPOST a line command's '\r' goes out exactly as encoded.
        tio.c_oflag &= ~OPOST;
        tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // CLOCAL ignores the modem lines, so a missing carrier does not hang up the port. CREAD
        // lets CheckDisconnected read the device's replies.
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8 | CREAD | CLOCAL;
        // VMIN 0 and VTIME 0 make read return at once with whatever is buffered, which the
        // draining loop in CheckDisconnected depends on.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        // Any failing step reports the same reason, with the errno of the call that failed.
        if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0 || ::tcsetattr(m_fd, TCSANOW, &tio) != 0)
            return fail(QStringLiteral("Apply configuration"), errno);
        return {};
    }

    // Reads away what the device sent and reports a hang-up or a device error; empty while connected.
    QString CheckDisconnected()
    {
        // A zero timeout makes this a check, never a wait.
        pollfd pfd{m_fd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&pfd, 1, 0)) < 0 && errno == EINTR) {
        }
        if (ready < 0)
            return fail(QStringLiteral("Disconnect event"), errno);
        if (pfd.revents & POLLHUP)
            return fail(QStringLiteral("Serial port disconnected"), 0);
        if (pfd.revents & (POLLERR | POLLNVAL))
            return fail(QStringLiteral("Disconnect event"), EIO);
        // The replies are not used. They are read away so the input does not fill up and POLLIN
        // does not wake WaitForWakeOrDevice again at once.
        if (pfd.revents & POLLIN) {
            char buffer[256];
            for (;;) {
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0)
                    continue;
                // An empty buffer leaves the loop through EAGAIN below, so a read of 0 bytes is
                // taken to mean the device is gone.
                if (n == 0)
                    return fail(QStringLiteral("Serial port disconnected"), 0);
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                return fail(QStringLiteral("Disconnect event"), errno);
            }
        }
        return {};
    }

    // Sleeps until the worker is woken or the device has something to report.
    void WaitForWakeOrDevice() { Wake.wait(-1, m_fd, POLLIN); }

    // Writes every byte within timeoutMs. `interrupted` is asked whenever the worker is woken meanwhile,
    // so a stop or a port change does not wait for a blocked device.
    WriteResult Write(const QByteArray &data, int timeoutMs, const std::function<bool()> &interrupted)
    {
        // One deadline covers all the bytes of data, not each write call.
        const QDeadlineTimer deadline(timeoutMs);
        qsizetype offset = 0;
        while (offset < data.size()) {
            const ssize_t n = ::write(m_fd, data.constData() + offset, size_t(data.size() - offset));
            if (n > 0) {
                offset += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is handled like EAGAIN and leads to the wait below.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                fail(QStringLiteral("Write"), errno);
                return Failed;
            }
            // The deadline is checked only when the device took nothing, so a device that keeps
            // accepting bytes is never cut off partway.
            if (deadline.hasExpired()) {
                fail(QStringLiteral("Write"), ETIMEDOUT);
                return Failed;
            }
            // Waits for room in the output buffer or for a wake. A wake that is neither a stop nor
            // a port change, such as new lines, just retries the write. The new lines follow after
            // this update.
            const WakeEvent::Result r = Wake.wait(int(deadline.remainingTime()), m_fd, POLLOUT);
            if (r.woken && interrupted())
                return Interrupted;
            if (r.deviceEvents & (POLLHUP | POLLERR | POLLNVAL)) {
                fail(QStringLiteral("Write"), EIO);
                return Failed;
            }
        }
        return Written;
    }

    void Disconnect()
    {
        if (m_fd < 0)
            return;
        // Unsent bytes would make close() wait for the device to take them.
        ::tcflush(m_fd, TCOFLUSH);
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        // Resetting the descriptor lets the destructor's own call do nothing after an earlier
        // Disconnect.
        m_fd = -1;
    }

    WakeEvent &Wake;

private:
    QString fail(const QString &reason, int code)
    {
        // Code 0 clears lastError, so an old errno text is not carried over to a reason that has
        // none. Returning the reason lets callers write return fail(...).
        m_lastError = code ? errnoText(code) : QString();
        return reason;
    }

    int m_fd = -1;
    QString m_lastError;
};

TTwoLineDisplayHelper::TTwoLineDisplayHelper(const QString &PortName, const Options &options)
    : m_options(options), m_codePage(options.codePage)
{
    // The configured port and the worker's port start equal. An empty name starts the state at
    // dsIdle instead of dsStarting.
    m_portName = m_configuredPort = PortName.trimmed();
    m_state = m_portName.isEmpty() ? dsIdle : dsStarting;
    m_wake = std::make_unique<WakeEvent>();
    // The worker is created last, after m_wake exists, because run() uses it at once. The lambda
    // holds this, so the destructor must join the thread before the members go.
    m_worker = QThread::create([this] { run(); });
    m_worker->setObjectName(QStringLiteral("Pole display"));
    m_worker->start();
}

TTwoLineDisplayHelper::~TTwoLineDisplayHelper()
{
    if (m_worker) {
        // The flag and the signal end any wait or blocked write, so wait() returns without waiting
        // for the device.
        RequestStop();
        m_worker->wait();
        delete m_worker;
    }
}

// The caller holds m_lock. A new port raises the revision, which ends the running connection at
// its next check. Pending text is dropped so lines queued for the old port are not sent to the new
// one, and callers queue again whatever belongs there.
void TTwoLineDisplayHelper::switchPortLocked(const QString &port)
{
    if (port == m_portName)
        return;
    m_portName = port;
    ++m_portRevision;
    m_hasPendingText = false;
    // A stopped display stays stopped: the main window's close waits for exactly that state.
    if (!m_terminated)
        m_state = dsStarting;
}

void TTwoLineDisplayHelper::queueLinesLocked(const QString &upper, const QString &lower)
{
    m_upper = upper;
    m_lower = lower;
    m_hasPendingText = true;
    // The worker sends only when this revision differs from the one it sent last.
    ++m_revision;
}

void TTwoLineDisplayHelper::ConfigurePort(const QString &PortName)
{
    const QString port = PortName.trimmed();
    {
        QMutexLocker locker(&m_lock);
        // The port is remembered even during a test, so EndTest later switches to it.
        if (port == m_configuredPort)
            return;
        m_configuredPort = port;
        if (!m_testPort.isEmpty())
            return;
        switchPortLocked(port);
        // Example: lines shown on port A, then ConfigurePort("B"). The revision rises and pending
        // text is dropped, and re-queueing the normal lines makes the worker send them to B right
        // after it connects.
        if (!port.isEmpty() && m_hasNormalText)
            queueLinesLocked(m_normalUpper, m_normalLower);
    }
    // The signal comes after the lock is released, so the woken worker can take the lock at once.
    m_wake->signal();
}

void TTwoLineDisplayHelper::BeginTest(const QString &PortName)
{
    const QString port = PortName.trimmed();
    if (port.isEmpty())
        return;
    {
        QMutexLocker locker(&m_lock);
        m_testPort = port;
        switchPortLocked(port);
        // This is needed again when the test port equals the running one, because switchPortLocked
        // then returned early without dropping the text.
        m_hasPendingText = false;
    }
    m_wake->signal();
}

void TTwoLineDisplayHelper::ShowTestLines(const QString &Upper, const QString &Lower)
{
    {
        QMutexLocker locker(&m_lock);
        // Test lines outside test mode are ignored.
        if (m_testPort.isEmpty())
            return;
        queueLinesLocked(Upper, Lower);
    }
    m_wake->signal();
}

void TTwoLineDisplayHelper::EndTest()
{
    {
        QMutexLocker locker(&m_lock);
        if (m_testPort.isEmpty())
            return;
        m_testPort.clear();
        switchPortLocked(m_configuredPort);
        // With no normal lines ever given, both strings are empty, so UpdateWrites yields only the
        // clear command. With no configured port the worker goes idle and nothing is queued.
        if (!m_configuredPort.isEmpty())
            queueLinesLocked(m_normalUpper, m_normalLower);
    }
    m_wake->signal();
}

void TTwoLineDisplayHelper::ShowLines(const QString &Upper, const QString &Lower)
{
    {
        QMutexLocker locker(&m_lock);
        // The lines are always remembered, so EndTest and ConfigurePort can send them again later.
        m_normalUpper = Upper;
        m_normalLower = Lower;
        m_hasNormalText = true;
        if (!m_testPort.isEmpty() || m_configuredPort.isEmpty())
            return;
        queueLinesLocked(Upper, Lower);
    }
    m_wake->signal();
}

void TTwoLineDisplayHelper::RequestStop()
{
    // The worker reads the atomic flag without the lock. The signal ends any wait, so the flag is
    // seen at once.
    m_terminated = true;
    m_wake->signal();
}

QByteArrayList TTwoLineDisplayHelper::UpdateWrites(const QString &Upper, const QString &Lower,
                                                   const DisplayCodePage &codePage)
{
    // Example: Upper "HELLO" and Lower "" give two writes: the clear command and the upper line's
    // command. Separate writes let the worker check for a stop or a disconnect between them.
    QByteArrayList writes{QByteArray("\x0C")};
    if (!Upper.isEmpty())
        writes.append("\x1BQA" + codePage.encode(Upper) + '\r');
    if (!Lower.isEmpty())
        writes.append("\x1BQB" + codePage.encode(Lower) + '\r');
    return writes;
}

bool TTwoLineDisplayHelper::isCurrentPort(int64_t revision)
{
    QMutexLocker locker(&m_lock);
    return m_portRevision == revision;
}

// A late result of an old connection must not overwrite the state of the port that replaced it.
void TTwoLineDisplayHelper::setStateIfCurrent(int64_t revision, TTwoLineDisplayState state)
{
    QMutexLocker locker(&m_lock);
    if (m_portRevision == revision)
        m_state = state;
}

bool TTwoLineDisplayHelper::stopOrPortChanged(int64_t revision)
{
    // The atomic flag is checked first, so a stop does not need the lock.
    return m_terminated || !isCurrentPort(revision);
}

void TTwoLineDisplayHelper::run()
{
    QString lastReason;
    try {
        while (!m_terminated) {
            QString port;
            int64_t revision;
            {
                QMutexLocker locker(&m_lock);
                port = m_portName;
                revision = m_portRevision;
            }
            // An empty port means idle. lastReason is cleared so the next failure on a real port
            // is logged again, and the worker waits with no limit for a signal.
            if (port.isEmpty()) {
                setStateIfCurrent(revision, dsIdle);
                lastReason.clear();
                m_wake->wait(-1);
                continue;
            }

            ConnectionEnd end;
            try {
                // Exceptions from a connection, for example a failed poll, become a reason here,
                // so the worker retries instead of ending.
                end = runConnection(port, revision);
            } catch (const std::exception &e) {
                end = {QStringLiteral("Unexpected serial exception"), QString::fromLocal8Bit(e.what())};
            }
            // A stop or a port change already ends the connection without logging or marking the
            // display offline.
            if (!end.reason.isEmpty() && !m_terminated && isCurrentPort(revision)) {
                // A missing device fails every two seconds; say so once per kind of failure.
                if (end.reason != lastReason)
                    qCInfo(lcPoleDisplay).noquote() << "Display on" << port << "offline:" << end.reason << end.detail;
                lastReason = end.reason;
                setStateIfCurrent(revision, dsOffline);
            }
            // The pause follows every connection end. After a stop or a port change it ends at
            // once.
            pauseAfterFailure(revision);
        }
    } catch (const std::exception &e) {
        qCWarning(lcPoleDisplay) << "Display worker ended:" << e.what();
    } catch (...) {
        qCWarning(lcPoleDisplay) << "Display worker ended by an unknown error";
    }
    // This is written without a revision check because it is the worker's last act.
    m_state = dsStopped;
}

// Waits out the pause after a connection; a stop or another port ends it at once.
void TTwoLineDisplayHelper::pauseAfterFailure(int64_t revision)
{
    const QDeadlineTimer deadline(m_options.retryPauseMs);
    // A wake that is neither a stop nor a port change, such as new lines, does not end the pause.
    // The loop waits again for the time left.
    while (!stopOrPortChanged(revision) && !deadline.hasExpired())
        m_wake->wait(int(deadline.remainingTime()));
}

TTwoLineDisplayHelper::ConnectionEnd TTwoLineDisplayHelper::runConnection(const QString &port, int64_t revision)
{
    TTwoLineDisplaySerialDataModule connection(*m_wake);
    // lastError is read when the lambda runs, so it describes the step that just failed.
    const auto failed = [&connection](const QString &reason) { return ConnectionEnd{reason, connection.lastError()}; };

    QString reason = connection.Connect(port);
    if (!reason.isEmpty())
        return failed(reason);
    // A stop or port change during open ends without a reason, and the destructor closes the port.
    if (stopOrPortChanged(revision))
        return {};
    reason = connection.Configure();
    if (!reason.isEmpty())
        return failed(reason);

    setStateIfCurrent(revision, dsOnline);
    qCDebug(lcPoleDisplay) << "Display online on" << port;
    // Starts at 0 on every connection, so a reconnected display gets the latest lines again.
    int64_t sentRevision = 0;
    // Checked before each write and whenever Write is woken, so a blocked device does not delay a
    // stop or a port change.
    const auto interrupted = [this, revision] { return stopOrPortChanged(revision); };
    for (;;) {
        if (m_terminated)
            return {};
        // Checked on every turn, which also drains the device's replies after each wake.
        reason = connection.CheckDisconnected();
        if (!reason.isEmpty())
            return failed(reason);

        bool pending;
        int64_t textRevision;
        QString upper, lower;
        {
            QMutexLocker locker(&m_lock);
            if (m_portRevision != revision)
                return {};
            pending = m_hasPendingText;
            textRevision = m_revision;
            upper = m_upper;
            lower = m_lower;
        }
        // Pending text is dropped on a port switch, and an equal revision means nothing new to
        // send. The worker sleeps until a wake or until the device reports something.
        if (!pending || textRevision == sentRevision) {
            connection.WaitForWakeOrDevice();
            continue;
        }

        // The lines were copied under the lock, so lines that arrive during sending do not mix
        // into this update. Example: revision 3 is being sent and ShowLines makes it 4.
        // sentRevision becomes 3 and the next turn sends 4.
        for (const QByteArray &data : UpdateWrites(upper, lower, m_codePage)) {
            if (interrupted())
                return {};
            reason = connection.CheckDisconnected();
            if (!reason.isEmpty())
                return failed(reason);
            switch (connection.Write(data, m_options.writeTimeoutMs, interrupted)) {
            case TTwoLineDisplaySerialDataModule::Interrupted:
                return {};
            case TTwoLineDisplaySerialDataModule::Failed:
                // The detail is lastError: the errno text, or the timeout text when the deadline
                // passed.
                return failed(QStringLiteral("Write"));
            case TTwoLineDisplaySerialDataModule::Written:
                break;
            }
        }
        sentRevision = textRevision;
    }
}
