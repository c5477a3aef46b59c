/*
 * Edits the database connection settings: testing a login, searching the LAN for the SQL server,
 * and saving and applying. The constructor takes its initial values from the stored settings key
 * when it exists, otherwise from the data module's current values, and remembers the host and
 * password they came with. Effective then supplies that stored password whenever the password
 * field was not typed and the host matches, or the host is one a search verified with it.
 * AutoDiscover runs the blocking search as a background job and posts progress and result to the
 * main thread; while it runs, testing, searching, saving and closing are all refused.
 * DataModuleDatabasePorts builds the ports from a data module and checks in each port that the
 * module still exists.
 */
#include "settings/DatabaseConnectionController.h"

#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "settings/StationDiscovery.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <exception>

TDatabaseConnectionController::TDatabaseConnectionController(TDatabaseConnectionPorts ports, TControllerPorts messages,
                                                             QObject *parent)
    : QObject(parent), m_ports(std::move(ports)), m_messages(std::move(messages))
{
    // Defaults come first, with an empty password, and are kept for anything the sources below do
    // not supply.
    m_initial.Source = DefaultHost;
    m_initial.Catalog = DefaultCatalog;
    m_initial.UserName = DefaultUser;
    m_initial.Password.clear();
    // Without a readStored port, the stored settings are an empty result.
    const TStoredDatabaseSettings stored = m_ports.readStored ? m_ports.readStored() : TStoredDatabaseSettings();
    QString password;
    // When the key exists, each absent value keeps its default individually, and an absent
    // password becomes empty.
    if (stored.KeyExists) {
        m_initial.Source = stored.Source.value_or(m_initial.Source);
        m_initial.Catalog = stored.Catalog.value_or(m_initial.Catalog);
        m_initial.UserName = stored.UserName.value_or(m_initial.UserName);
        password = stored.Password.value_or(QString());
    } else if (m_ports.dataModuleValues) {
        const TDatabaseConnectionValues copies = m_ports.dataModuleValues();
        const auto take = [](QString &field, const QString &copy) {
            if (!copy.isEmpty())
                field = copy;
        };
        take(m_initial.Source, copies.Source);
        take(m_initial.Catalog, copies.Catalog);
        take(m_initial.UserName, copies.UserName);
        password = copies.Password;
    }
    // The host is kept trimmed for isStoredHost; the password is kept exactly as stored.
    m_storedSource = m_initial.Source.trimmed();
    m_storedPassword = password;
    // Untyped, so Effective uses the stored password until the user types one.
    m_initial.PasswordTyped = false;
}

bool TDatabaseConnectionController::isStoredHost(const QString &source) const
{
    // Trimmed and case-insensitive: a stored "SRV01" matches a typed " srv01 ". It also matches
    // any host a search verified with the stored password.
    return source.trimmed().compare(m_storedSource, Qt::CaseInsensitive) == 0 ||
           m_storedPasswordHosts.contains(source.trimmed(), Qt::CaseInsensitive);
}

TDatabaseConnectionValues TDatabaseConnectionController::Effective(const TDatabaseConnectionValues &values) const
{
    TDatabaseConnectionValues effective;
    effective.Source = values.Source.trimmed();
    effective.Catalog = values.Catalog.trimmed();
    effective.UserName = values.UserName.trimmed();
    // Never trimmed: a password may begin or end with blanks.
    if (values.PasswordTyped)
        effective.Password = values.Password;
    else if (isStoredHost(values.Source))
        effective.Password = m_storedPassword;
    // Marked typed, so passing the result through Effective again keeps its password. An untyped
    // password for a host that does not match stays empty.
    effective.PasswordTyped = true;
    return effective;
}

void TDatabaseConnectionController::wait(bool waiting)
{
    if (m_ports.waitCursor)
        m_ports.waitCursor(waiting);
}

bool TDatabaseConnectionController::login(const TDatabaseConnectionValues &values, QString *error)
{
    // Restores the cursor on every exit from login, including an exception thrown by testLogin.
    struct TWait {
        TDatabaseConnectionController *c;
        ~TWait() { c->wait(false); }
    };
    wait(true);
    const TWait restore{this};
    // Without a testLogin port the login counts as failed and `error` is left empty.
    return m_ports.testLogin && m_ports.testLogin(values, LoginTimeoutSeconds, error);
}

void TDatabaseConnectionController::setStatus(const QString &text, TStatusTone tone)
{
    Q_EMIT statusChanged(text, tone);
}

void TDatabaseConnectionController::TestConnection(const TDatabaseConnectionValues &values)
{
    // Does nothing while a scan runs.
    if (m_scanning)
        return;
    setStatus(QStringLiteral("Testing connection..."), TStatusTone::Working);
    // An exception from the login is reported as an exception status; the cursor was already
    // restored by TWait.
    try {
        QString error;
        const bool ok = login(Effective(values), &error);
        if (ok) {
            setStatus(QStringLiteral("Connection test succeeded!"), TStatusTone::Success);
            m_messages.tell(QStringLiteral("Database connection test succeeded!"));
        } else {
            setStatus(QStringLiteral("Connection test failed: ") + error, TStatusTone::Failure);
            m_messages.tell(QStringLiteral("Database connection test failed:\n") + error, TMessageKind::Error);
        }
    } catch (const std::exception &e) {
        const QString what = QString::fromLocal8Bit(e.what());
        setStatus(QStringLiteral("Connection test exception: ") + what, TStatusTone::Failure);
        m_messages.tell(QStringLiteral("Error during database connection test:\n") + what, TMessageKind::Error);
    }
}

void TDatabaseConnectionController::AutoDiscover(const TDatabaseConnectionValues &values)
{
    if (m_scanning)
        return;
    const TDatabaseConnectionValues effective = Effective(values);
    // Only the search gets the fallbacks; the fields stay as typed.
    const QString catalog = effective.Catalog.isEmpty() ? DefaultCatalog : effective.Catalog;
    const QString user = effective.UserName.isEmpty() ? DefaultUser : effective.UserName;
    const QString host = effective.Source;
    const int port = TSqlAutoDiscovery::ExtractPort(host);

    // Records whether this search uses the stored password, so that a host it verifies can later
    // be given that password.
    m_searchWithStoredPassword = !values.PasswordTyped && isStoredHost(values.Source);
    m_scanning = true;
    Q_EMIT scanningChanged(true);
    setStatus(QStringLiteral("Scanning local subnets on TCP Port %1 for SQL Server...").arg(port),
              TStatusTone::Working);

    const QPointer<TDatabaseConnectionController> self(this);
    // Copied, so the job reads no controller member off the main thread.
    const auto discover = m_ports.discover;
    const TDiscoveryProgressProc progress = [self](int scanned, int total, const QString &address) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, scanned, total, address] {
                if (self)
                    self->discoveryProgress(scanned, total, address);
            },
            Qt::QueuedConnection);
    };
    // Every input, the password included, is captured by value.
    auto job = [self, discover, host, catalog, user, password = effective.Password, progress] {
        TAutoDiscoveryResult result;
        // An exception becomes a default result, keeping only a std::exception's text as the
        // message.
        try {
            if (discover)
                result = discover(host, catalog, user, password, progress);
        } catch (const std::exception &e) {
            result = TAutoDiscoveryResult();
            result.Message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            result = TAutoDiscoveryResult();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (self)
                    self->discoveryFinished(result);
            },
            Qt::QueuedConnection);
    };
    if (m_ports.runInBackground)
        m_ports.runInBackground(std::move(job));
    else
        QThreadPool::globalInstance()->start(std::move(job));
}

void TDatabaseConnectionController::discoveryProgress(int scanned, int total, const QString &address)
{
    // Progress that arrives after the scan ended, or while the screen is hidden, is ignored.
    if (!m_scanning || !m_showing)
        return;
    setStatus(QStringLiteral("Scanning subnet (%1/%2): %3").arg(scanned).arg(total).arg(address), TStatusTone::Working);
}

void TDatabaseConnectionController::discoveryFinished(const TAutoDiscoveryResult &result)
{
    // The flag and signal are cleared before the showing check, so a hidden screen is unblocked
    // even though it shows no result.
    m_scanning = false;
    Q_EMIT scanningChanged(false);
    if (!m_showing)
        return;
    if (result.Found) {
        // Only a host verified with the stored password joins the list isStoredHost consults; a
        // repeated host is appended again, which contains() tolerates.
        if (result.Verified && m_searchWithStoredPassword)
            m_storedPasswordHosts << result.Source().trimmed();
        // The field takes the found source, with whether a login on it succeeded.
        Q_EMIT sourceDiscovered(result.Source(), result.Verified);
        if (result.Verified) {
            setStatus(QStringLiteral("Discovered and verified: ") + result.DiscoveredIp, TStatusTone::Success);
        } else {
            setStatus(QStringLiteral("Discovered (not verified yet): ") + result.DiscoveredIp, TStatusTone::Working);
        }
        m_messages.tell(result.Message);
        return;
    }
    // Not found: the message names the port the search reported.
    setStatus(QStringLiteral("Auto-Discovery complete: SQL Server not found on local subnets."), TStatusTone::Failure);
    m_messages.tell(QStringLiteral("Auto-Discovery failed: Could not locate SQL Server on local subnets.\n"
                                   "Please verify that SQL Server Browser/Port %1 is open and reachable.")
                        .arg(result.Port),
                    TMessageKind::Error);
}

void TDatabaseConnectionController::SaveAndApply(const TDatabaseConnectionValues &values)
{
    if (m_scanning)
        return;
    const TDatabaseConnectionValues effective = Effective(values);

    QString error;
    bool tested = false;
    try {
        // The test runs first; an exception's text becomes the failure reason.
        tested = login(effective, &error);
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // After a failed test the user chooses; "No" returns with nothing stored or applied.
    if (!tested && !m_messages.ask(QStringLiteral("Connection test failed:\n") + error +
                                   QStringLiteral("\n\nDo you still want to save these settings?")))
        return;

    // The host is compared with the data module's current one. An empty current host counts as no
    // change, so no restart is offered.
    const QString storedHost = m_ports.dataModuleValues ? m_ports.dataModuleValues().Source.trimmed() : QString();
    const bool hostChanged = !storedHost.isEmpty() && effective.Source.compare(storedHost, Qt::CaseInsensitive) != 0;

    // After a failed test the user's Yes means: keep these values whatever the connection does now (a server
    // that is down at start-up is configured so, and the next start connects with them).
    const bool storeAnyway = !tested;
    QString storeError;
    error.clear();
    // The wait cursor is set and cleared by hand around apply.
    wait(true);
    const bool applied = m_ports.apply && m_ports.apply(effective, storeAnyway, &error, &storeError);
    wait(false);
    // Three outcomes: without storeAnyway nothing was saved. A store error means nothing was kept.
    // Otherwise the values were stored for the next start, so they become the stored host and
    // password here.
    if (!applied) {
        setStatus(QStringLiteral("Error connecting to database: ") + error, TStatusTone::Failure);
        QString saved;
        if (!storeAnyway) {
            saved = QStringLiteral("The settings were not saved; the previous ones are kept.");
        } else if (!storeError.isEmpty()) {
            saved = QStringLiteral("The settings could not be saved either: ") + storeError;
        } else {
            m_storedSource = effective.Source;
            m_storedPassword = effective.Password;
            saved = QStringLiteral("The settings were saved: the next start connects with them. Until then the "
                                   "terminal keeps the connection it had, if any.");
        }
        m_messages.tell(QStringLiteral("Failed to establish database connection with new settings:\n") + error +
                            QStringLiteral("\n\n") + saved,
                        TMessageKind::Error);
        return;
    }
    // Applied: the new host and password are remembered even when storing them failed, because the
    // terminal is now connected with them.
    m_storedSource = effective.Source;
    m_storedPassword = effective.Password;
    if (!storeError.isEmpty()) {
        setStatus(QStringLiteral("Connected, but the settings could not be saved: ") + storeError,
                  TStatusTone::Failure);
        m_messages.tell(QStringLiteral("The database is connected with the new settings, but they could not be "
                                       "saved:\n") +
                            storeError + QStringLiteral("\n\nThe next start uses the previous settings."),
                        TMessageKind::Error);
        return;
    }

    setStatus(QStringLiteral("Settings saved and database connected successfully."), TStatusTone::Success);
    // The restart question comes only with the main window showing and a changed host. The answer
    // is kept in m_restartChosen, and the dialog closes with OK in every successful case.
    if (m_ports.mainWindowShowing && m_ports.mainWindowShowing() && hostChanged) {
        m_restartChosen = m_messages.ask(
            QStringLiteral("Database connection settings saved and reconnected to ") + effective.Source +
            QStringLiteral(".\nTo ensure all active POS modules and caches reload cleanly, restarting Pelvoro is "
                           "recommended.\n\nDo you want to restart Pelvoro now?"));
    } else {
        m_messages.tell(QStringLiteral("Database connection settings saved successfully."));
    }
    Q_EMIT closeWithOk();
}

bool TDatabaseConnectionController::RequestClose()
{
    // Only a running scan blocks closing.
    if (!m_scanning)
        return true;
    m_messages.tell(QStringLiteral("A network scan is currently running. Please wait for it to finish."));
    return false;
}

TDatabaseConnectionPorts DataModuleDatabasePorts(TDataModule1 *dataModule,
                                                 std::optional<TDiscoveryEnvironment> discovery)
{
    TDatabaseConnectionPorts ports;
    // Each port checks this pointer, so a data module destroyed later makes the ports return empty
    // values or fail.
    const QPointer<TDataModule1> dm(dataModule);
    ports.readStored = [dm] {
        TStoredDatabaseSettings stored;
        if (!dm)
            return stored;
        const TSettingsTree &tree = dm->SettingsTree();
        // Each value is nullopt when absent, so the constructor can tell an absent setting from an
        // empty one.
        stored.KeyExists = tree.hasKey(TSettingGroup::DatabaseLocal);
        const auto read = [&tree](TSetting setting) -> std::optional<QString> {
            if (!tree.has(setting))
                return std::nullopt;
            return tree.text(setting);
        };
        stored.Source = read(TSetting::Database_Source);
        stored.Catalog = read(TSetting::Database_Catalog);
        stored.UserName = read(TSetting::Database_UserName);
        stored.Password = read(TSetting::Database_Password);
        return stored;
    };
    ports.dataModuleValues = [dm] {
        TDatabaseConnectionValues v;
        if (dm) {
            v.Source = dm->SQL_Source_Local;
            v.Catalog = dm->SQL_Catalog_Local;
            v.UserName = dm->SQL_UserName_Local;
            v.Password = dm->SQL_Password_Local;
        }
        return v;
    };
    // The login test does not use the data module.
    ports.testLogin = [](const TDatabaseConnectionValues &v, int timeoutSeconds, QString *error) {
        QString why;
        const bool ok =
            TSqlAutoDiscovery::TestSqlLogin(v.Source, v.Catalog, v.UserName, v.Password, timeoutSeconds, why);
        if (error)
            *error = why;
        return ok;
    };
    // A missing data module is reported as a failed apply with its own error text.
    ports.apply = [dm](const TDatabaseConnectionValues &v, bool storeAnyway, QString *error, QString *storeError) {
        if (!dm) {
            if (error)
                *error = QStringLiteral("The terminal's data module is not there.");
            return false;
        }
        return dm->ApplyDatabaseSettings(v.Source, v.Catalog, v.UserName, v.Password, error, storeError, storeAnyway);
    };
    // The discovery environment is chosen once, when the ports are built: the one given, or one
    // derived from the data module. It is captured by value.
    ports.discover = [env = discovery ? *discovery : StationDiscoveryEnvironment(dataModule)](
                         const QString &host, const QString &catalog, const QString &user, const QString &password,
                         const TDiscoveryProgressProc &progress) {
        return TSqlAutoDiscovery::DiscoverSqlServer(host, catalog, user, password, progress, env);
    };
    return ports;
}
