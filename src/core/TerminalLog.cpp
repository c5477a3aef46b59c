/*
 * Routes every Qt message of the process either to standard error with journal priority prefixes,
 * or to a size-rotated log file that may also be echoed to standard error. install builds a sink,
 * publishes it under sinkLock and only then installs handler, which takes the lock for each
 * message to read the sink. uninstall restores the earlier handler and drops the sink, after which
 * messages fall back to standard error. A thread-local flag sends any message raised while a line
 * is being written straight to standard error, so the handler never re-enters the locked sink.
 */
#include "core/TerminalLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace TerminalLog {

namespace {

const QString FileName = QStringLiteral("terminal.log");

struct TSink {
    TOptions options;
    QString path;
    QFile file;
};

QMutex sinkLock;
// Null before install and after uninstall; the handler then writes to standard error alone.
std::unique_ptr<TSink> sink; // guarded by sinkLock
// The handler that was active before install, restored by uninstall.
QtMessageHandler previousHandler = nullptr;
// Per thread: a message from another thread still waits for the lock as usual.
thread_local bool writing = false;

void writeStandardError(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    // Flushed at once so each line reaches the stream before the next call.
    std::fflush(stderr);
}

bool openFile(TSink &s)
{
    s.file.setFileName(s.path);
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    // Owner read and write only.
    s.file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// terminal.log -> terminal.log.1 -> ... -> terminal.log.<keep>; the oldest goes.
void rotate(TSink &s)
{
    s.file.close();
    // With keep 4: .4 is removed, .3 becomes .4, .2 becomes .3, .1 becomes .2, the file becomes
    // .1, and a fresh file is opened. With keep 0 the file is simply removed. A negative keep
    // counts as 0.
    const int keep = std::max(0, s.options.keep);
    QFile::remove(s.path + QLatin1Char('.') + QString::number(keep));
    for (int i = keep - 1; i >= 1; --i)
        QFile::rename(s.path + QLatin1Char('.') + QString::number(i),
                      s.path + QLatin1Char('.') + QString::number(i + 1));
    if (keep > 0)
        QFile::rename(s.path, s.path + QStringLiteral(".1"));
    else
        QFile::remove(s.path);
    // If reopening fails the file stays closed, and the handler's isOpen check then skips file
    // writes.
    openFile(s);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "default";
    if (writing) {
        // A message raised while a line is being written (by the file itself): standard error only.
        writeStandardError(formatLine(type, category, message, QDateTime::currentDateTime()).toUtf8());
        return;
    }
    writing = true;
    {
        QMutexLocker lock(&sinkLock);
        if (!sink) {
            // Nothing of the sink is needed for standard error, so the lock is released before
            // writing.
            lock.unlock();
            writeStandardError(formatLine(type, category, message, QDateTime::currentDateTime()).toUtf8());
        } else if (sink->options.journal) {
            writeStandardError(formatJournalLine(type, category, message).toUtf8());
        } else {
            const QByteArray line = formatLine(type, category, message, QDateTime::currentDateTime()).toUtf8();
            if (sink->options.alsoStandardError)
                writeStandardError(line);
            if (sink->file.isOpen()) {
                sink->file.write(line);
                sink->file.flush();
                // Checked after the write, so a file ends at or just past maxBytes; a maxBytes of
                // 0 or less never rotates.
                if (sink->options.maxBytes > 0 && sink->file.size() >= sink->options.maxBytes)
                    rotate(*sink);
            }
        }
    }
    writing = false;
}

} // namespace

QString defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored as well as an empty one.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/corvane-pelvoro");
}

bool standardErrorIsJournal()
{
    // "device:inode" of the stream systemd connected to the journal; standard error may have been redirected since.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const int colon = stream.indexOf(':');
    // No colon, or nothing before it, cannot name a device.
    if (colon <= 0)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat st {
    };
    if (!deviceOk || !inodeOk || ::fstat(fileno(stderr), &st) != 0)
        return false;
    // Compared with the stream standard error actually has now, so a later redirection gives
    // false.
    return qulonglong(st.st_dev) == device && qulonglong(st.st_ino) == inode;
}

TOptions defaultOptions()
{
    TOptions options;
    options.journal = standardErrorIsJournal();
    return options;
}

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    // Reached only for a value outside the enum's cases.
    return QStringLiteral("info");
}

QString formatLine(QtMsgType type, const char *category, const QString &message, const QDateTime &when)
{
    // In minutes: +10800 s gives 180, written "+03:00"; -16200 s gives -270, written "-04:30".
    const int offset = when.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    QString text = message;
    // Continuation lines are indented by four spaces under the first.
    text.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + zone + QLatin1Char(' ') + levelName(type) +
           QLatin1Char(' ') + QString::fromUtf8(category) + QStringLiteral(": ") + text + QLatin1Char('\n');
}

QString formatJournalLine(QtMsgType type, const char *category, const QString &message)
{
    // The journal's priorities (sd-daemon.h): 2 critical, 3 error, 4 warning, 6 info, 7 debug.
    int priority = 6;
    switch (type) {
    case QtDebugMsg:
        priority = 7;
        break;
    case QtInfoMsg:
        priority = 6;
        break;
    case QtWarningMsg:
        priority = 4;
        break;
    case QtCriticalMsg:
        priority = 3;
        break;
    case QtFatalMsg:
        priority = 2;
        break;
    }
    QString text = message;
    // The journal takes each line as an entry of its own: a message of several lines keeps its level on each.
    text.replace(QLatin1Char('\n'), QStringLiteral("\n<%1>    ").arg(priority));
    return QStringLiteral("<%1>").arg(priority) + levelName(type) + QLatin1Char(' ') + QString::fromUtf8(category) +
           QStringLiteral(": ") + text + QLatin1Char('\n');
}

QString install(const TOptions &options)
{
    auto s = std::make_unique<TSink>();
    s->options = options;
    // In journal mode no file is opened and the path stays empty.
    if (!options.journal) {
        const QString folder = options.folder.isEmpty() ? defaultFolder() : options.folder;
        if (QDir().mkpath(folder))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        s->path = QDir(folder).filePath(FileName);
        if (!openFile(*s))
            s->path.clear();
    }
    const QString path = s->path;
    bool failedFile = false;
    {
        QMutexLocker lock(&sinkLock);
        // Only noted here; the warning is raised after the new handler is installed, so it goes
        // through that handler.
        failedFile = !options.journal && path.isEmpty();
        sink = std::move(s);
    }
    const QtMessageHandler before = qInstallMessageHandler(handler);
    // A repeated install would otherwise record its own handler as the previous one, and uninstall
    // would then put it back.
    if (before != handler)
        previousHandler = before;
    // The terminal's own debug lines only when asked for. QT_LOGGING_RULES and QT_LOGGING_CONF come before rules set
    // here by themselves; the user's rules file would not, so with one this is left to it.
    if (QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("QtProject/qtlogging.ini"))
            .isEmpty())
        QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.*.debug=false"));
    if (failedFile)
        qWarning("the log file in %s cannot be written; messages go to standard error only",
                 qPrintable(options.folder.isEmpty() ? defaultFolder() : options.folder));
    return path;
}

void uninstall()
{
    // The handler is removed before the sink is dropped; until then, a message arriving with no
    // sink goes to standard error.
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    // An empty text clears the rule set by install.
    QLoggingCategory::setFilterRules(QString());
    QMutexLocker lock(&sinkLock);
    sink.reset();
}

QString currentFile()
{
    QMutexLocker lock(&sinkLock);
    return sink ? sink->path : QString();
}

} // namespace TerminalLog
