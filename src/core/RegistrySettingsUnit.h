// The station's settings tree (the INI file of keys and values).
#pragma once

#include "core/SettingKeys.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <functional>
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
//
// Every value is named by its declaration (TSetting, core/SettingKeys.h): the tree reads and writes nothing else,
// and a missing value reads as its declared default.
class TSettingsTree
{
public:
    static inline const QString Organisation = QStringLiteral("Kelvadre Solutions");
    static inline const QString Application = QStringLiteral("Corvane RMS");
    static inline const QString RootGroup = QStringLiteral("Vantrel Edition");

    // The user's settings file.
    TSettingsTree();
    // Another file in the same format (tests, tools preparing a station).
    explicit TSettingsTree(const QString &fileName);
    ~TSettingsTree();

    TSettingsTree(const TSettingsTree &) = delete;
    TSettingsTree &operator=(const TSettingsTree &) = delete;

    QString fileName() const;

    bool hasKey(TSettingGroup group) const;
    bool has(TSetting setting) const;
    // The stored text, or the declared default when the value is missing.
    QString text(TSetting setting) const;
    // On or off as the setting's type reads it: exactly "Yes" for a YesNo; a number other than 0, or "true", for a
    // Flag. A missing value reads as the default.
    bool isOn(TSetting setting) const;
    // The stored whole number, or the default when the value is missing; the default too, with `ok` false, when
    // the stored text is no whole number.
    int number(TSetting setting, bool *ok = nullptr) const;

    // Each write reaches the file before it returns; false (with `error` giving the file and the system's
    // reason) when it could not be written or made owner-only. A value that did not reach the file is
    // dropped: reads give what the file holds.
    bool set(TSetting setting, const QVariant &value, QString *error = nullptr);
    // Writes only when the value is missing; true when it was missing and is now written.
    bool setIfMissing(TSetting setting, const QVariant &value, QString *error = nullptr);
    bool remove(TSetting setting, QString *error = nullptr);

    // Told of every value read through any tree of the process (on the thread that reads it); empty: nobody.
    // Lets a test see which settings the terminal's readers take from the file.
    static void setReadObserver(std::function<void(TSetting)> observer);

private:
    bool prepareFile(QString *error);
    bool finishWrite(QString *error);
    void restore(const QString &path, const std::optional<QVariant> &before);
    // The value's path in the file, or empty (with a warning) for an id that is not declared.
    QString valuePath(TSetting setting, QString *error = nullptr) const;
    // The stored text (`present` set), or the declared default.
    QString storedText(TSetting setting, bool *present) const;
    static QString path(const QString &key, const QString &name = {});

    std::unique_ptr<QSettings> m_settings;
};
