// The connect sequence: how the data module opens its connection to the outlet's database, and the steps that run
// in order after every open.
#pragma once

#include "core/DbConnection.h"
#include "data/StationSettingsLoader.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

class TDataModule1;

// Runs on the data module and its one connection: reads the station's settings, sets the connection up from them and
// opens it, then configures the API clients, hands the pole display its port, creates the tables of an empty
// database, reads the outlet's settings row and the item search list, checks the schema (which starts the
// reference download) and reads the back office's settings. The first step that fails ends the sequence, with
// LastError() saying why. Main thread only.
class TConnectSequence
{
public:
    // How far a run got: the back office's settings were not reached when a step after the open failed.
    enum class TOutcome { Completed, NotOpened, StepFailed };

    TConnectSequence(TDataModule1 &dataModule, QSqlDatabase &connection);

    // The whole sequence, at start-up and at every reconnect.
    TOutcome Run();
    // The data module's connect with these "Database Local" values instead of the stored ones, which are written only
    // once it has succeeded; when it fails, the stored values (and the connection, when there was one) come back.
    // `storeAnyway`: the values are written before the connect is tried and stay written when it fails; the
    // connection the terminal had comes back with the values it had, and without one the module holds the new ones.
    bool ApplyDatabaseSettings(const TStationDatabase &values, QString *error, QString *storeError,
                               bool storeAnyway = false);
    QString LastError() const { return m_lastError; }

    // The parameters of the connection from the data module's "Database Local" values: the server's bound on a
    // statement, the cashier's deadline, this computer's zone and name. `error` says what is wrong with the values.
    TDbConnectionParams ConnectionParams(QString *error) const;

    // The steps, each usable on its own.
    bool InitializeLocalDatabase(QString *error);
    bool ReadOutletGeneralSettings();
    bool Fill_Search_By_Name();
    bool CreateSchemaOfEmptyDatabase();
    bool CheckDatabaseVersion();

private:
    bool open();
    bool runSteps();
    bool failStep(const QString &step, const QString &error);
    void began(const QString &step);

    TDataModule1 &m_dm;
    QSqlDatabase &m_db;
    QString m_lastError;
    // Values a settings form is trying, in force of the stored ones until it is done.
    std::optional<TStationDatabase> m_trying;
};
