// The schema check: the outlet database brought to the program's version at every connect.
#pragma once

#include "core/SqlParameter.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class TSqlStatement;

Q_DECLARE_LOGGING_CATEGORY(lcDatabaseVersion)

// What one schema check did. Only CheckFailed ends the connect: the check's own statements failed
// (no right to create the version tables, connection lost, the schema lock not obtained in time).
// A failed upgrade is logged and the terminal goes on with the old schema; the next connect tries again.
struct TSchemaCheckResult {
    enum class Outcome {
        UpToDate,      // the version row reads the expected version
        BatchRecorded, // the batch row exists although the version differs: left as it is
        Upgraded,      // the upgrade ran and was recorded
        UpgradeFailed, // the upgrade failed and was rolled back
        CheckFailed,   // the check itself failed; `error` says why
    };
    Outcome outcome = Outcome::CheckFailed;
    QString versionFound; // the version row before the check ("" when there was none)
    QString error;

    bool connectMayContinue() const { return outcome != Outcome::CheckFailed; }
};

// The schema version check and upgrade that runs at every connect of the shared connection.
//
// The upgrade script ships inside the program and runs through the connection itself, in one
// transaction together with the batch row and the version update, under an advisory lock so that
// terminals connecting at the same moment apply it once, and within a time limit. A database that
// holds none of the terminal's tables gets the baseline schema first, in the same transaction. Tables
// the terminal keeps for itself (the end-of-day steps, the add-on prices of order lines, the kitchen chits not
// printed yet) are created under the same lock when missing, without touching the version rows.
class TDatabaseVersionChecker
{
public:
    static inline const QString ExpectedVersion = QStringLiteral("5.0.0");
    static inline const QString BatchId = QStringLiteral("Batch_From_4.5.0_To_5.0.0");
    static inline const QString BatchDescription =
        QStringLiteral("This DB batch will upgrade the database to version 5.0.0");
    static inline const QString ScriptName = QStringLiteral("Upgrade_From_450_To_500.sql");
    static inline const QString BaselineScriptName = QStringLiteral("baseline.sql");
    // Tables of the terminal's own that every database gets at connect, whatever its version.
    static inline const QString SupplementScriptName = QStringLiteral("EndOfDaySteps.sql");
    // The add-on prices of order lines and the view of sold modifiers that reads them, added to every database
    // that lacks the column, whatever its version.
    static inline const QString AddOnPricesScriptName = QStringLiteral("AddOnPrices.sql");
    // The kitchen and void chits kept until the printer has taken them, added to every database that lacks them.
    static inline const QString KitchenChitsScriptName = QStringLiteral("KitchenChits.sql");
    // Room on the order lines' pages for their updates, given to every database whose lines' table has no fillfactor.
    static inline const QString LinesFillFactorScriptName = QStringLiteral("OrdersDetailsFillFactor.sql");
    // The version row a database gets when the check has to create the version table.
    static inline const QString InitialVersion = QStringLiteral("V 3.8.0");
    static constexpr std::chrono::milliseconds DefaultTimeLimit{std::chrono::minutes(5)};

    using TScriptSource = std::function<QString(const QString &scriptName)>;

    // `db` must be open; it is used on the calling thread only.
    explicit TDatabaseVersionChecker(QSqlDatabase db);

    // Where script texts come from; by default the scripts compiled into the program. An empty
    // text counts as a missing script.
    void setScriptSource(TScriptSource source);
    // Bounds every statement of the locked transaction and the wait for the lock.
    void setTimeLimit(std::chrono::milliseconds limit);
    // Runs after every check that did not fail itself (the data module starts the silent
    // reference-data download here).
    void setAfterCheck(std::function<void()> afterCheck);

    TSchemaCheckResult CheckDatabaseVersion();

private:
    TSchemaCheckResult CheckDatabaseBatches(const QString &versionFound);
    bool ExecuteSQLScript(QString *error);
    bool UpdateVersionsAndBatch(QString *error);
    bool EnsureSupplementaryTables(QString *error);
    bool EnsureAddOnPrices(QString *error);
    bool EnsureKitchenChits(QString *error);
    bool EnsureLinesFillFactor(QString *error);
    // Runs a supplement script once the terminal's tables exist and `present` finds its change missing.
    bool ensureSupplement(const QString &scriptName, const QString &doneText,
                          const std::function<bool(bool *present, QString *error)> &present, QString *error);
    // Runs `scriptName` under the schema lock; the version rows stay as they are.
    bool runSupplement(const QString &scriptName, QString *error);
    // The indexes that the order reads go by (an order's lines and payments, a day's lines, payments, voids
    // and reopens, the orders not settled yet), added to a database made before the schema had them; the
    // version rows stay as they are.
    bool EnsureReadIndexes(QString *error);

    // Every call waits at most the time limit and a grace, however silent the link.
    int callBoundMs() const;
    // The statement run within that bound; null, with the reason in `*error`, when it failed.
    std::unique_ptr<TSqlStatement> run(const QString &sql, QString *error, const TDatabaseParameters &parameters = {});
    // A transaction holding the schema lock, with the time limit on its statements and the lock wait.
    bool beginLocked(QString *error);
    bool commit(QString *error);
    void rollback();
    bool exec(const QString &sql, QString *error);
    bool tableExists(const QString &lowerName, bool *exists, QString *error);
    bool columnExists(const QString &lowerTable, const QString &lowerColumn, bool *exists, QString *error);
    bool readVersions(QStringList *versions, QString *error);
    bool hasNoBusinessTables(bool *empty, QString *error);

    QSqlDatabase m_db;
    TScriptSource m_scriptSource;
    std::chrono::milliseconds m_timeLimit = DefaultTimeLimit;
    std::function<void()> m_afterCheck;
};
