// A station of the tests: its settings file pointing at a sandbox back office of its own, and the data module on it.
#pragma once

#include "core/DbConnection.h"
#include "data/DataUnit1.h"
#include "support/SandboxBackOffice.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// What the login, settings and main-window tests stand on: a folder of its own with the station's settings file
// (StationSettings: the sandbox's tenant, both API addresses at the sandbox, "Database Local" at the database given),
// a sandbox back office, and a data module on them with the internet there and the silent reference sync doing
// nothing. Without a database the data module reads its settings and sets up its API clients as a connect would;
// with one it connects. A test derives from it, opens the station in init() and closes it in cleanup().
class SandboxStation
{
protected:
    // The folder, the sandbox and the data module; empty when ready, else why not.
    QString openStation(const TDbConnectionParams &database = {});
    // The data module made again on a settings file written anew for `database`; empty when ready, else why not.
    QString makeDataModule(const TDbConnectionParams &database = {});
    // Waits for the requests still running, then frees the data module, the sandbox and the folder, in that order.
    void closeStation();

    // Changes the data module's options before it is made (the internet probe, the second screen, ...).
    std::function<void(TDataModuleOptions &options)> m_adjustDataModule;

    std::unique_ptr<QTemporaryDir> m_stationDir;
    QString m_settingsFile;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    std::unique_ptr<TDataModule1> m_dm;
};
