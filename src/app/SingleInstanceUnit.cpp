#include "app/SingleInstanceUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace {

QString lockFileName()
{
    return QString::fromLatin1(TSingleInstance::LockName).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace

QString TSingleInstance::defaultLockPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(lockFileName() + QLatin1String(".lock"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2.lock").arg(lockFileName()).arg(::getuid()));
}

TSingleInstance::TSingleInstance(const QString &lockPath) : m_path(lockPath), m_lock(lockPath)
{
    // The lock is held for the whole run, often for days: only a dead owner makes it stale, never its age.
    m_lock.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

TSingleInstance::TResult TSingleInstance::acquire()
{
    if (m_lock.isLocked())
        return TResult::Acquired;
    if (m_lock.tryLock(0)) {
        m_error.clear();
        return TResult::Acquired;
    }
    switch (m_lock.error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host, app;
        m_lock.getLockInfo(&pid, &host, &app);
        m_error = QStringLiteral("held by process %1 (%2)").arg(pid).arg(app);
        return TResult::AlreadyRunning;
    }
    case QLockFile::PermissionError:
        m_error = QStringLiteral("no permission to create %1").arg(m_path);
        break;
    default:
        m_error = QStringLiteral("could not create %1").arg(m_path);
        break;
    }
    return TResult::Failed;
}
