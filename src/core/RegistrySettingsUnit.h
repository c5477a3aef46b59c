// The station's settings tree (the INI file of keys and values).
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// The station's settings tree: the keys and values that the terminal keeps per user, in an INI file
// read and written through QSettings. ROOT is the group "Vantrel Edition" of the file of organisation
// "Kelvadre Solutions", application "Corvane RMS" (~/.config/Kelvadre Solutions/Corvane RMS.ini);
// every other key is a group below ROOT. The file holds the database password and the station's
// credentials, so it is made readable by its owner only whenever it is written.
//
// A key exists when it holds at least one value or subkey; readers tell a missing key (whose fields
// stay as they were) from a missing value in an existing key (which takes its default).
class TSettingsTree
{
public:
    static inline const QString Organisation = QStringLiteral("Kelvadre Solutions");
    static inline const QString Application = QStringLiteral("Corvane RMS");
    static inline const QString RootGroup = QStringLiteral("Vantrel Edition");

    // Keys below ROOT; ROOT itself is the empty key.
    static inline const QString Root;
    static inline const QString Api = QStringLiteral("Api");
    static inline const QString ApiLocal = QStringLiteral("Api Local");
    static inline const QString DatabaseLocal = QStringLiteral("Database Local");
    static inline const QString LocalPrinter = QStringLiteral("Local Printer");
    static inline const QString TwoLinesDisplay = QStringLiteral("Two Lines Display");
    static inline const QString ImagesDisplay = QStringLiteral("Images Display");
    static inline const QString RemoteApprovals = QStringLiteral("Remote Approvals");

    // The user's settings file.
    TSettingsTree();
    // Another file in the same format (tests, tools preparing a station).
    explicit TSettingsTree(const QString &fileName);
    ~TSettingsTree();

    TSettingsTree(const TSettingsTree &) = delete;
    TSettingsTree &operator=(const TSettingsTree &) = delete;

    QString fileName() const;

    bool hasKey(const QString &key) const;
    bool hasValue(const QString &key, const QString &name) const;
    // The stored value, or `defaultValue` when the value (or its key) is missing.
    QVariant value(const QString &key, const QString &name, const QVariant &defaultValue = {}) const;
    QString stringValue(const QString &key, const QString &name, const QString &defaultValue = {}) const;
    QStringList valueNames(const QString &key) const;

    // Each write reaches the file before it returns; false (with `error` giving the file and the system's
    // reason) when it could not be written or made owner-only. A value that did not reach the file is
    // dropped: reads give what the file holds.
    bool setValue(const QString &key, const QString &name, const QVariant &value, QString *error = nullptr);
    // Writes only when the value is missing; true when it was missing and is now written.
    bool setValueIfMissing(const QString &key, const QString &name, const QVariant &value, QString *error = nullptr);
    bool remove(const QString &key, const QString &name, QString *error = nullptr);

private:
    bool prepareFile(QString *error);
    bool finishWrite(QString *error);
    void restore(const QString &path, const std::optional<QVariant> &before);
    static QString path(const QString &key, const QString &name = {});

    std::unique_ptr<QSettings> m_settings;
};
