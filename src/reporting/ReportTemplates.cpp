/*
 * Finds template files: a process-wide folder override guarded by a mutex wins, then the
 * environment variable, then "Reports" beside the executable; language settings are narrowed to
 * "en", "ar" or "mix" before a path is joined.
 */
#include "reporting/ReportTemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

namespace {

QMutex &folderLock()
{
    static QMutex lock;
    return lock;
}

QString &folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

namespace ReportTemplates {

QString Folder()
{
    {
        // The lock covers only the override read; the environment and the executable folder are
        // read after it is released.
        QMutexLocker locker(&folderLock());
        if (!folderOverride().isEmpty())
            return folderOverride();
    }
    const QString fromEnvironment = qEnvironmentVariable(FolderVariable);
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Reports"));
}

void SetFolder(const QString &folder)
{
    QMutexLocker locker(&folderLock());
    folderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString LanguageFolder(const QString &language, const QString &fallback)
{
    const QString folder = language.trimmed().toLower();
    if (folder == QLatin1String("en") || folder == QLatin1String("ar") || folder == QLatin1String("mix"))
        return folder;
    return fallback;
}

QString TemplatePath(const QString &language, const QString &fileName)
{
    // An unknown setting such as " FR " falls back to "mix".
    const QString folder = LanguageFolder(language, QStringLiteral("mix"));
    return QDir(Folder()).filePath(folder + QLatin1Char('/') + fileName);
}

} // namespace ReportTemplates
