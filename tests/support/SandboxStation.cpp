/*
 * Opens a test station one step at a time: a temporary folder for the settings file, a sandbox
 * back office, and then a data module built on a settings file written for the given database.
 * Each step returns a message if it fails and an empty string once the station is ready.
 * closeStation drains HTTP requests, thread pool work and queued events before it frees the data
 * module, the sandbox and the folder, in that order.
 */
#include "support/SandboxStation.h"

#include "api/ApiHttp.h"
#include "core/RegistrySettingsUnit.h"
#include "support/StationSettings.h"

#include <QCoreApplication>
#include <QThreadPool>

QString SandboxStation::openStation(const TDbConnectionParams &database)
{
    m_stationDir = std::make_unique<QTemporaryDir>();
    if (!m_stationDir->isValid())
        return QStringLiteral("no temporary folder: %1").arg(m_stationDir->errorString());
    m_settingsFile = m_stationDir->filePath(QStringLiteral("Corvane RMS.ini"));
    m_sandbox = std::make_unique<SandboxBackOffice>();
    if (!m_sandbox->isRunning())
        return QStringLiteral("the sandbox back office did not start: %1").arg(m_sandbox->errorString());
    return makeDataModule(database);
}

QString SandboxStation::makeDataModule(const TDbConnectionParams &database)
{
    // The previous data module is dropped before the settings file is rewritten and a new module
    // is made from it.
    m_dm.reset();
    {
        // The tree lives in its own scope, so it is destroyed before the new data module reads the
        // same file.
        TSettingsTree tree(m_settingsFile);
        StationSettings::write(tree, database, *m_sandbox);
    }
    TDataModuleOptions options;
    options.settingsFileName = m_settingsFile;
    // By default the silent sync does nothing and the internet probe always answers true;
    // m_adjustDataModule runs after these defaults, so a test can replace either one.
    options.silentSyncRunner = [](const TSilentSyncJob &) {};
    options.internetProbe = [] { return true; };
    if (m_adjustDataModule)
        m_adjustDataModule(options);
    m_dm = std::make_unique<TDataModule1>(options);
    // A named database means a real connect; without one the module only loads its registry
    // settings and builds its API clients.
    if (!database.database.isEmpty()) {
        if (!m_dm->Connect())
            return QStringLiteral("the data module did not connect: %1").arg(m_dm->LastConnectError());
        return {};
    }
    m_dm->LoadRegistrySettings();
    if (!m_dm->ConfigureApiClients())
        return QStringLiteral("the data module could not set up its API clients");
    return {};
}

void SandboxStation::closeStation()
{
    // Outstanding API requests, pool tasks and queued events are all drained first, so their
    // callbacks run while the data module still exists.
    TApiHttp::WaitForPendingRequests();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_dm.reset();
    m_sandbox.reset();
    m_stationDir.reset();
}
