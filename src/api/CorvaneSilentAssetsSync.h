// The silent reference-data download: the outlet's reference tables replaced from the local API.
#pragma once

#include "core/DbConnection.h"

#include <QString>
#include <functional>
#include <optional>

// Receives the download's log lines; isError marks the failures. Called on the thread that runs Execute.
using TSyncLoggerProc = std::function<void(bool isError, const QString &text)>;

// The background refresh of the reference tables after a connect: downloads each table from the cloud
// back office and replaces the station's scope of the local copy, one transaction per table. It uses a
// database connection of its own, opened and closed by Execute on the calling thread, so any thread may
// run it and two runs may overlap.
class TAssetsSyncWorker
{
public:
    TAssetsSyncWorker(const TDbConnectionParams &db, TSyncLoggerProc logger);
    ~TAssetsSyncWorker();
    TAssetsSyncWorker(const TAssetsSyncWorker &) = delete;
    TAssetsSyncWorker &operator=(const TAssetsSyncWorker &) = delete;

    // The decimals of the restaurant's currency, when the terminal knows them; the amounts of the download are
    // rounded to them. Unknown: Execute asks the back office first.
    void SetCurrencyDecimals(std::optional<int> decimals) { m_currencyDecimals = decimals; }

    // The whole download, synchronously. Failures are only logged: a table that fails keeps its rows, a
    // connection that fails ends the run.
    void Execute(const QString &CustID, const QString &RestID, const QString &OutletID);

private:
    void log(bool isError, const QString &text) const;

    TDbConnectionParams m_db;
    TSyncLoggerProc m_logger;
    QString m_connectionName;
    std::optional<int> m_currencyDecimals;
};
