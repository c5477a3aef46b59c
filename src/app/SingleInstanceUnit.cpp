#include "app/SingleInstanceUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lockFileName()
{
    return QString::fromLatin1(TSingleInstance::LockName).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

// A folder only this user can write to: owned by them, and neither group nor others may write.
bool isPrivateFolder(const QString &path)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QString TSingleInstance::defaultLockPath()
{
    // Qt hands out the runtime folder only once it has checked that the folder is this user's alone.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QDir(runtime).filePath(lockFileName() + QLatin1String(".lock"));
    // Otherwise a folder of the user's own below the cache folder; never a name in the shared temporary
    // folder, which another user could create first and so keep the terminal from starting, or hold.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString folder = QDir(cache.isEmpty() ? QDir::homePath() + QLatin1String("/.cache") : cache)
                               .filePath(QStringLiteral("corvane-pelvoro"));
    if (QDir().mkpath(folder))
        ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    return QDir(folder).filePath(lockFileName() + QLatin1String(".lock"));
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
    // In a folder that others may write to, another user could take the lock first or replace it.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!isPrivateFolder(folder)) {
        m_error = QStringLiteral("%1 is not a folder of this user's alone").arg(folder);
        return TResult::Failed;
    }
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
