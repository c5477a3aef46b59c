/*
 * Makes a restarted terminal wait, before start-up, for the process it replaces.
 * CheckRestartRequest checks the switch and the process id, then waits through a pidfd, falling
 * back to polling with kill(pid, 0) when the wait reports Unsupported, and turns the outcome into
 * going on or a shown error. For polling, probe and isZombie decide whether the process still
 * exists; an unreaped zombie counts as ended.
 */
#include "app/RestartGuardUnit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRestartGuard, "pelvoro.app.restart")

namespace {

const QString RestartFailedCaption = QStringLiteral("Restart failed");
const QString RestartTimedOutCaption = QStringLiteral("Restart timed out");
const QString InvalidRequestText = QStringLiteral("Invalid Corvane Pelvoro restart request.");
const QString CouldNotWaitText = QStringLiteral("Could not wait for the previous Corvane Pelvoro process.");
const QString TimedOutText = QStringLiteral("The previous Corvane Pelvoro process did not close within 60 seconds. "
                                            "Close it and start Corvane Pelvoro again.");

// Longest sleep between polls; the last sleep is cut to what is left of the deadline.
constexpr int PollIntervalMs = 50;

// Unsupported is the starting value and what a pidfd wait reports without kernel support; either
// way the caller then polls.
enum class TWaitOutcome { Ended, TimedOut, Failed, Unsupported };

struct TWaitResult {
    TWaitOutcome outcome;
    int error = 0;
};

QString systemErrorText(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

// Only an optional sign and decimal digits pass; a number beyond int range fails toInt, so an
// overlong id is refused rather than cut short.
bool parsePid(const QString &text, qint64 &pid)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return false;
    bool ok = false;
    pid = text.toInt(&ok, 10);
    return ok;
}

// A process that has ended but is not yet reaped by its parent still answers kill(pid, 0).
bool isZombie(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The bracketed command name may itself hold ')' or spaces, so the last ')' is taken and the
    // state letter sits one space after it: "123 (a) b) S ..." gives 'S'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    // 'Z' is a zombie and 'X' a dead task; both have ended.
    return state == 'Z' || state == 'X';
}

// Ended, or still running (outcome TimedOut stands for "running" here), or Failed with errno.
TWaitResult probe(pid_t pid)
{
    // EPERM means the process exists but may not be signalled by this user, so it still counts as
    // present.
    if (::kill(pid, 0) == 0 || errno == EPERM)
        return {isZombie(pid) ? TWaitOutcome::Ended : TWaitOutcome::TimedOut};
    if (errno == ESRCH)
        return {TWaitOutcome::Ended};
    return {TWaitOutcome::Failed, errno};
}

TWaitResult waitWithPidfd(pid_t pid, int waitMs)
{
    // The descriptor turns readable once the process exits; ESRCH here means it was already gone.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        if (errno == ESRCH)
            return {TWaitOutcome::Ended};
        if (errno == ENOSYS)
            return {TWaitOutcome::Unsupported};
        return {TWaitOutcome::Failed, errno};
    }
    TWaitResult result{TWaitOutcome::TimedOut};
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // After an EINTR the poll is repeated with only the time left, so interruptions do not
        // lengthen the wait.
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready > 0) {
            result = {TWaitOutcome::Ended};
            break;
        }
        if (ready == 0) {
            result = {TWaitOutcome::TimedOut};
            break;
        }
        if (errno != EINTR) {
            result = {TWaitOutcome::Failed, errno};
            break;
        }
    }
    ::close(fd);
    return result;
}

TWaitResult waitByPolling(pid_t pid, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const TWaitResult state = probe(pid);
        if (state.outcome != TWaitOutcome::TimedOut)
            return state;
        if (deadline.hasExpired())
            return {TWaitOutcome::TimedOut};
        // Sleeps 50 ms, or less near the end: with 30 ms left it sleeps 30, and never under 1 ms,
        // so an expired deadline ends the loop on the next pass.
        QThread::msleep(ulong(std::min<qint64>(PollIntervalMs, std::max<qint64>(1, deadline.remainingTime()))));
    }
}

} // namespace

bool CheckRestartRequest(const QStringList &params, const TRestartGuardOptions &options)
{
    const TMessageBoxFunc show = options.showMessage ? options.showMessage : TMessageBoxFunc(showPlainErrorBox);
    // Without the switch as the first parameter this is an ordinary start and goes on at once; the
    // switch matches in any letter case.
    if (params.isEmpty() || params.first().compare(QLatin1String(RestartAfterPidSwitch), Qt::CaseInsensitive) != 0)
        return true;

    const qint64 ownPid = options.ownPid != 0 ? options.ownPid : QCoreApplication::applicationPid();
    qint64 pid = 0;
    // Exactly the switch and one id are accepted; 0 would address this process's own group in
    // kill(), and its own id would wait on itself, so both are refused.
    if (params.size() != 2 || !parsePid(params.at(1), pid) || pid == 0 || pid == ownPid) {
        qCWarning(lcRestartGuard) << "refused restart request" << params;
        show(InvalidRequestText, RestartFailedCaption);
        return false;
    }
    // No process can carry a negative id: the predecessor is as good as gone. kill() must never see one, as
    // it would address a whole process group.
    if (pid < 0)
        return true;

    qCInfo(lcRestartGuard) << "waiting for the previous process" << pid;
    TWaitResult result{TWaitOutcome::Unsupported};
    if (options.usePidfd)
        result = waitWithPidfd(pid_t(pid), options.waitMs);
    // Polling runs when pidfd use is off or the kernel lacks pidfd_open; any other pidfd error is
    // not retried by polling.
    if (result.outcome == TWaitOutcome::Unsupported)
        result = waitByPolling(pid_t(pid), options.waitMs);

    switch (result.outcome) {
    case TWaitOutcome::Ended:
        return true;
    case TWaitOutcome::TimedOut:
        qCWarning(lcRestartGuard) << "the previous process" << pid << "is still running";
        show(TimedOutText, RestartTimedOutCaption);
        return false;
    // Failed goes on to the shared message below with the errno text; Unsupported cannot come back
    // from polling but is treated the same.
    case TWaitOutcome::Failed:
    case TWaitOutcome::Unsupported:
        break;
    }
    qCWarning(lcRestartGuard) << "could not wait for the previous process" << pid << systemErrorText(result.error);
    show(CouldNotWaitText + QLatin1Char('\n') + systemErrorText(result.error), RestartFailedCaption);
    return false;
}
