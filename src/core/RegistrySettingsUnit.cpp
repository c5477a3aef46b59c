#include "core/RegistrySettingsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Why the file cannot be written, in the system's words: Qt's settings say only that it failed, so the
// writer they use tries again with the file's own content (which leaves the file as it is).
QString writeProblem(const QString &name)
{
    QSaveFile probe(name);
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    QFile current(name);
    if (current.open(QIODevice::ReadOnly))
        probe.write(current.readAll());
    if (!probe.commit())
        return probe.errorString();
    return QStringLiteral("the file could not be replaced");
}

} // namespace

TSettingsTree::TSettingsTree()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, Organisation, Application))
{}

TSettingsTree::TSettingsTree(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{}

TSettingsTree::~TSettingsTree() = default;

QString TSettingsTree::fileName() const
{
    return m_settings->fileName();
}

QString TSettingsTree::path(const QString &key, const QString &name)
{
    QString p = RootGroup;
    if (!key.isEmpty())
        p += QLatin1Char('/') + key;
    if (!name.isEmpty())
        p += QLatin1Char('/') + name;
    return p;
}

bool TSettingsTree::hasKey(const QString &key) const
{
    m_settings->beginGroup(path(key));
    const bool has = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    return has;
}

bool TSettingsTree::hasValue(const QString &key, const QString &name) const
{
    return m_settings->contains(path(key, name));
}

QVariant TSettingsTree::value(const QString &key, const QString &name, const QVariant &defaultValue) const
{
    return m_settings->value(path(key, name), defaultValue);
}

QString TSettingsTree::stringValue(const QString &key, const QString &name, const QString &defaultValue) const
{
    const QVariant v = value(key, name, defaultValue);
    // An unquoted text with commas in a hand-edited file ("host,port") reads as a list.
    if (v.metaType() == QMetaType::fromType<QStringList>())
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QStringList TSettingsTree::valueNames(const QString &key) const
{
    m_settings->beginGroup(path(key));
    const QStringList names = m_settings->childKeys();
    m_settings->endGroup();
    return names;
}

bool TSettingsTree::setValue(const QString &key, const QString &name, const QVariant &value, QString *error)
{
    if (!prepareFile(error))
        return false;
    const QString p = path(key, name);
    const std::optional<QVariant> before = m_settings->contains(p) ? std::optional(m_settings->value(p)) : std::nullopt;
    m_settings->setValue(p, value);
    if (finishWrite(error))
        return true;
    restore(p, before);
    return false;
}

bool TSettingsTree::setValueIfMissing(const QString &key, const QString &name, const QVariant &value, QString *error)
{
    if (hasValue(key, name))
        return false;
    return setValue(key, name, value, error);
}

bool TSettingsTree::remove(const QString &key, const QString &name, QString *error)
{
    if (!prepareFile(error))
        return false;
    const QString p = path(key, name);
    const std::optional<QVariant> before = m_settings->contains(p) ? std::optional(m_settings->value(p)) : std::nullopt;
    m_settings->remove(p);
    if (finishWrite(error))
        return true;
    restore(p, before);
    return false;
}

// What did not reach the file must not be read back as if it had, here or by any other reader of the same
// file in this process (they share what Qt holds in memory).
void TSettingsTree::restore(const QString &p, const std::optional<QVariant> &before)
{
    if (before)
        m_settings->setValue(p, *before);
    else
        m_settings->remove(p);
}

// The file exists with owner-only rights before anything is written into it; the writer replaces
// the file by a new one that keeps those rights.
bool TSettingsTree::prepareFile(QString *error)
{
    const QString name = m_settings->fileName();
    // Qt keeps the error of a failed access and would report every later write as failed too: the next
    // write starts afresh.
    if (m_settings->status() != QSettings::NoError)
        m_settings = std::make_unique<QSettings>(name, QSettings::IniFormat);
    if (QFileInfo::exists(name)) {
        if (QFile::setPermissions(name, OwnerOnly))
            return true;
        if (error)
            *error = QStringLiteral("cannot protect %1").arg(name);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(name).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(name);
        return false;
    }
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly) && !QFileInfo::exists(name)) {
        if (error)
            *error = QStringLiteral("cannot create %1: %2").arg(name, f.errorString());
        return false;
    }
    return true;
}

bool TSettingsTree::finishWrite(QString *error)
{
    m_settings->sync();
    const QString name = m_settings->fileName();
    if (m_settings->status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(name, writeProblem(name));
        return false;
    }
    if (!QFile::setPermissions(name, OwnerOnly)) {
        if (error)
            *error = QStringLiteral("cannot protect %1").arg(name);
        return false;
    }
    return true;
}
