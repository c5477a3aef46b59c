// The database connection settings controller: test, search and apply the outlet database's connection, without
// widgets.
#pragma once

#include "api/AutoDiscoveryHelper.h"
#include "core/ControllerPorts.h"
#include "settings/StatusTone.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The four values of the form.
struct TDatabaseConnectionValues {
    QString Source; // "host" or "host,port"
    QString Catalog;
    QString UserName;
    QString Password;
    // Whether the password was typed in the form. One that was not stands for the stored password, and that
    // goes only to the host it is stored for: a newly typed host gets the password typed for it, or none.
    bool PasswordTyped = true;
};

// "Database Local" as the settings file holds it: each value only when it is there.
struct TStoredDatabaseSettings {
    bool KeyExists = false;
    std::optional<QString> Source, Catalog, UserName, Password;
};

// What the controller reaches outside itself; the form fills them from the data module, tests with fakes.
struct TDatabaseConnectionPorts {
    std::function<TStoredDatabaseSettings()> readStored;
    // The data module's copies of the four values.
    std::function<TDatabaseConnectionValues()> dataModuleValues;
    // A login with these values within the time-out; false with the server's words.
    std::function<bool(const TDatabaseConnectionValues &values, int timeoutSeconds, QString *error)> testLogin;
    // Connects the terminal's shared connection with these values and stores them once it is connected; false
    // with the reason, the previous settings kept. With `storeAnyway` (the user chose to save after a failed test)
    // the values are stored first and stay stored when the connection fails; the connection the terminal had, if
    // any, is kept meanwhile. `storeError`: the values could not be stored.
    std::function<bool(const TDatabaseConnectionValues &values, bool storeAnyway, QString *error, QString *storeError)>
        apply;
    // The network search (blocks; runs off the main thread).
    std::function<TAutoDiscoveryResult(const QString &host, const QString &catalog, const QString &user,
                                       const QString &password, const TDiscoveryProgressProc &progress)>
        discover;
    // Runs a job off the main thread; empty: the global thread pool.
    std::function<void(std::function<void()> job)> runInBackground;
    // Whether the main window is showing: only then is a restart offered.
    std::function<bool()> mainWindowShowing;
    // The hourglass while a login blocks the main thread.
    std::function<void(bool waiting)> waitCursor;
};

class TDataModule1;

// The ports of the terminal's data module: the "Database Local" values of its settings file and its copies of them,
// a login test, connecting and storing through the data module, and the network search over `discovery` (unset: the
// station's, StationDiscoveryEnvironment). Without a data module nothing is read or applied. Whether the main window
// shows and the hourglass are the form's to add.
TDatabaseConnectionPorts DataModuleDatabasePorts(TDataModule1 *dataModule,
                                                 std::optional<TDiscoveryEnvironment> discovery = std::nullopt);

// Test Connection, Auto Discover and Save && Apply of the database connection settings. Test and save block the
// main thread for up to the 4-second login; the search runs off it, and its progress and end come back queued,
// acting only while the form shows. Settings reach the file only once the terminal has connected with them.
class TDatabaseConnectionController : public QObject
{
    Q_OBJECT
public:
    static constexpr int LoginTimeoutSeconds = 4;
    static inline const QString DefaultHost = QStringLiteral("127.0.0.1");
    // The database that outlet-db-setup makes on the outlet's server.
    static inline const QString DefaultCatalog = QStringLiteral("corvane_outlet");
    // The terminal's own login role (a PostgreSQL server has no "sa").
    static inline const QString DefaultUser = QStringLiteral("corvane");

    TDatabaseConnectionController(TDatabaseConnectionPorts ports, TControllerPorts messages, QObject *parent = nullptr);

    // What the fields start with: the defaults, replaced by each stored value (or, without the key, by each
    // non-empty copy of the data module). The password is not among them: it is never shown.
    TDatabaseConnectionValues InitialValues() const { return m_initial; }
    // Whether a password is stored for the initial host.
    bool HasStoredPassword() const { return !m_storedPassword.isEmpty(); }

    bool isScanning() const { return m_scanning; }
    // The form shows (queued search results act only then).
    void setShowing(bool showing) { m_showing = showing; }
    // The user chose to restart after saving.
    bool RestartChosen() const { return m_restartChosen; }

    // The values a login uses: trimmed, and the password as the rule above gives it.
    TDatabaseConnectionValues Effective(const TDatabaseConnectionValues &values) const;

    void TestConnection(const TDatabaseConnectionValues &values);
    void AutoDiscover(const TDatabaseConnectionValues &values);
    void SaveAndApply(const TDatabaseConnectionValues &values);
    // False (after saying why) while a search runs.
    bool RequestClose();

Q_SIGNALS:
    void statusChanged(const QString &text, TStatusTone tone);
    void scanningChanged(bool scanning);
    // The search found a server: the host field takes `source`. `verified`: the search logged in there with the
    // password it was given, which therefore stays with the found host.
    void sourceDiscovered(const QString &source, bool verified);
    // Saved and connected: the form closes with OK.
    void closeWithOk();

private:
    void setStatus(const QString &text, TStatusTone tone);
    void discoveryProgress(int scanned, int total, const QString &address);
    void discoveryFinished(const TAutoDiscoveryResult &result);
    bool isStoredHost(const QString &source) const;
    bool login(const TDatabaseConnectionValues &values, QString *error);
    void wait(bool waiting);

    TDatabaseConnectionPorts m_ports;
    TControllerPorts m_messages;
    TDatabaseConnectionValues m_initial;
    QString m_storedSource;
    QString m_storedPassword;
    // Hosts besides the stored one that the stored password may go to: a search logged in there with it.
    QStringList m_storedPasswordHosts;
    // The running search was given the stored password (none was typed).
    bool m_searchWithStoredPassword = false;
    bool m_scanning = false;
    bool m_showing = true;
    bool m_restartChosen = false;
};
