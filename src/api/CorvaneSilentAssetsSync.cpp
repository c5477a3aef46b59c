/*
 * Runs the silent download: each worker gets its own database connection name, and Execute opens
 * that connection, syncs every table from silentDownloadTables() into it in turn, and logs each
 * outcome through the caller's logger. The ConnectionGuard is created before the connection is
 * opened, so DbConnection::close runs for this name on every way out of Execute, including the
 * early return when opening fails. A table that fails is logged and the loop moves on to the next
 * one.
 */
#include "api/CorvaneSilentAssetsSync.h"

#include "api/ReferenceTableSync.h"

#include <QAtomicInteger>

namespace {

// A process-wide atomic counter gives each worker a distinct name ("CorvaneSilentAssetsSync-0",
// then "-1", and so on), so two workers running at once never share a named connection.
QString uniqueConnectionName()
{
    static QAtomicInteger<quint64> next;
    return QStringLiteral("CorvaneSilentAssetsSync-%1").arg(next.fetchAndAddRelaxed(1));
}

// Closes and forgets the connection however Execute leaves.
class ConnectionGuard
{
public:
    explicit ConnectionGuard(const QString &name) : m_name(name) {}
    ~ConnectionGuard() { DbConnection::close(m_name); }
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

private:
    QString m_name;
};

} // namespace

TAssetsSyncWorker::TAssetsSyncWorker(const TDbConnectionParams &db, TSyncLoggerProc logger)
    : m_db(db), m_logger(std::move(logger)), m_connectionName(uniqueConnectionName())
{}

TAssetsSyncWorker::~TAssetsSyncWorker() = default;

void TAssetsSyncWorker::log(bool isError, const QString &text) const
{
    if (m_logger)
        m_logger(isError, text);
}

void TAssetsSyncWorker::Execute(const QString &CustID, const QString &RestID, const QString &OutletID)
{
    using namespace ReferenceTableSync;
    ConnectionGuard guard(m_connectionName);
    QString error;
    QSqlDatabase db = DbConnection::open(m_connectionName, m_db, &error);
    if (!db.isOpen()) {
        log(true, QStringLiteral("DB Connection Failed: ") + error);
        return;
    }
    log(false, QStringLiteral("Local DB Connected."));

    QString unknownDecimals;
    // When the decimals are unknown, withCurrencyDecimals may fill unknownDecimals with a text
    // that is then logged as an error.
    const TTenantScope scope = withCurrencyDecimals({CustID, RestID, OutletID, m_currencyDecimals}, &unknownDecimals);
    if (!unknownDecimals.isEmpty())
        log(true, unknownDecimals);
    for (const TReferenceTable &table : silentDownloadTables()) {
        const TTableSyncResult result = syncTable(db, table, scope);
        log(result.isError(), result.logText());
        // The rounding report is asked for only when the scope ends up with known decimals.
        if (scope.CurrencyDecimals) {
            if (const QString rounded = result.roundingText(*scope.CurrencyDecimals); !rounded.isEmpty())
                log(false, rounded);
        }
    }
    log(false, QStringLiteral("Sync Complete."));
}
