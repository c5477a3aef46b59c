#pragma once
// Updates for the update helper's tests and a station to install them on: a throwaway signing key of the vendor and
// one of a stranger (gpg), packages named like the terminal's with the control fields a case needs, signed by either
// key (debsigs), unsigned or changed after they were signed, and runs of a command as root on a station of the
// test's own (tests/package/station-sandbox), where an update is installed for real and this computer stays as it
// was.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct TStationRun {
    int exitCode = -1;
    QString output;
    // "PACKAGE VERSION" of each corvane-pelvoro* package installed on the station once the command ended.
    QStringList installed;
    // Each read of a package by the update helper's checks: "TOOL FOLDER-MODE FOLDER-OWNER FILE-MODE FILE-OWNER".
    QStringList reads;
    // What the helper left in its temporary folder.
    QStringList leftBehind;
};

class TUpdateStation
{
public:
    enum class TSigner { Vendor, Stranger };

    TUpdateStation();
    ~TUpdateStation();
    TUpdateStation(const TUpdateStation &) = delete;
    TUpdateStation &operator=(const TUpdateStation &) = delete;

    // Why the keys could not be made, or empty.
    QString error() const { return m_error; }
    // Why no station can be made on this computer (not root, no private namespaces), or empty.
    static QString unavailable();
    QString vendorFingerprint() const { return m_fingerprint[0]; }

    // A package with the given control fields ("Field: value" lines over the defaults: corvane-pelvoro 9.9.9 for
    // every architecture), holding no files, written to `deb`.
    bool build(const QString &deb, const QString &fields = QString());
    bool sign(const QString &deb, TSigner signer = TSigner::Vendor);
    // Another control part under the signature that `deb` carries (a maintainer script added).
    bool changeAfterSigning(const QString &deb);

    // A new station folder for station-sandbox: the vendor's key trusted, the `installed` packages installed, the
    // `offered` ones in its only package source (made once for each list). `temporary` is the folder the helper is
    // to use (TMPDIR).
    QString station(const QStringList &installed, const QStringList &offered, QString *temporary);
    // Runs `command` (with `environment`, "NAME=value" entries) as root on the station.
    TStationRun run(const QString &station, const QStringList &environment, const QStringList &command);
    // What the station holds after a command that station-sandbox ran.
    static TStationRun after(const QString &station);
    static QString sandboxProgram();
    // The station's till user, a member of the group "corvane-pelvoro": known on the station only, under an id no
    // user or group of this computer has.
    static QString tillUser() { return QStringLiteral("pelvoro-test-till"); }
    static int tillUserId();

private:
    bool gpg(const QStringList &arguments, QByteArray *output = nullptr);

    QTemporaryDir m_dir;
    QString m_error;
    QByteArray m_keyring;                   // the vendor's public key
    QHash<QString, QString> m_repositories; // by the offered packages' paths
    QHash<QString, QByteArray> m_controls;  // by package path
    QString m_fingerprint[2];
    int m_stations = 0;
};
