#include "core/RegistrySettingsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <mutex>

Q_LOGGING_CATEGORY(lcSettingsTree, "pelvoro.core.settings")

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

std::mutex &observerLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(TSetting)> &readObserver()
{
    static std::function<void(TSetting)> observer;
    return observer;
}

// A flag kept as an integer (or as true/false in a hand-written file); anything else is off.
bool flagText(const QString &value)
{
    const QString text = value.trimmed();
    bool isNumber = false;
    const qint64 n = text.toLongLong(&isNumber);
    if (isNumber)
        return n != 0;
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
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

QString TSettingsTree::valuePath(TSetting setting, QString *error) const
{
    const TSettingKey *key = SettingKeys::find(setting);
    if (!key) {
        // Only a number cast to a TSetting gets here: nothing undeclared is read or written.
        const QString why = QStringLiteral("the setting %1 is not declared").arg(static_cast<int>(setting));
        qCWarning(lcSettingsTree).noquote() << why;
        if (error)
            *error = why;
        return {};
    }
    return path(SettingKeys::groupName(key->Group), QString::fromLatin1(key->Name));
}

bool TSettingsTree::hasKey(TSettingGroup group) const
{
    m_settings->beginGroup(path(SettingKeys::groupName(group)));
    const bool has = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    return has;
}

bool TSettingsTree::has(TSetting setting) const
{
    const QString p = valuePath(setting);
    return !p.isEmpty() && m_settings->contains(p);
}

QString TSettingsTree::storedText(TSetting setting, bool *present) const
{
    *present = false;
    const QString p = valuePath(setting);
    if (p.isEmpty())
        return {};
    {
        const std::lock_guard lock(observerLock());
        if (readObserver())
            readObserver()(setting);
    }
    if (!m_settings->contains(p))
        return SettingKeys::defaultValue(setting);
    *present = true;
    const QVariant v = m_settings->value(p);
    // An unquoted text with commas in a hand-edited file ("host,port") reads as a list.
    if (v.metaType() == QMetaType::fromType<QStringList>())
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString TSettingsTree::text(TSetting setting) const
{
    bool present = false;
    return storedText(setting, &present);
}

bool TSettingsTree::isOn(TSetting setting) const
{
    const TSettingKey *key = SettingKeys::find(setting);
    const QString value = text(setting);
    if (key && key->Type == TSettingType::YesNo)
        return value == QLatin1String("Yes");
    return flagText(value);
}

int TSettingsTree::number(TSetting setting, bool *ok) const
{
    bool present = false;
    const QString value = storedText(setting, &present);
    bool isNumber = false;
    const int n = value.trimmed().toInt(&isNumber);
    if (ok)
        *ok = isNumber || !present;
    return isNumber ? n : SettingKeys::defaultValue(setting).toInt();
}

bool TSettingsTree::set(TSetting setting, const QVariant &value, QString *error)
{
    const QString p = valuePath(setting, error);
    if (p.isEmpty() || !prepareFile(error))
        return false;
    const std::optional<QVariant> before = m_settings->contains(p) ? std::optional(m_settings->value(p)) : std::nullopt;
    m_settings->setValue(p, value);
    if (finishWrite(error))
        return true;
    restore(p, before);
    return false;
}

bool TSettingsTree::setIfMissing(TSetting setting, const QVariant &value, QString *error)
{
    if (has(setting))
        return false;
    return set(setting, value, error);
}

bool TSettingsTree::remove(TSetting setting, QString *error)
{
    const QString p = valuePath(setting, error);
    if (p.isEmpty() || !prepareFile(error))
        return false;
    const std::optional<QVariant> before = m_settings->contains(p) ? std::optional(m_settings->value(p)) : std::nullopt;
    m_settings->remove(p);
    if (finishWrite(error))
        return true;
    restore(p, before);
    return false;
}

void TSettingsTree::setReadObserver(std::function<void(TSetting)> observer)
{
    const std::lock_guard lock(observerLock());
    readObserver() = std::move(observer);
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
