/*
 * Runs the manual reference download on a worker thread owned by the controller. The controller
 * moves a parentless worker onto its QThread, and Connect and Download queue the worker's slots
 * onto that thread. The worker opens a database connection under a name of its own, checks for
 * unclosed orders, then syncs each manual-download table. It reports through logLine, progress,
 * connected and done, which the controller relays. A busy flag keeps requests from overlapping: it
 * is set before each queued call and cleared by the connected or done signal. The destructor sets
 * the cancel flag, quits the thread and waits for it; the thread's finished signal deletes the
 * worker.
 */
#include "settings/SyncAssetsController.h"

#include "api/ReferenceTableSync.h"
#include "core/DbConnection.h"
#include "core/SqlStatement.h"
#include "core/TerminalConstants.h"

#include <QAtomicInteger>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QTimeZone>
#include <atomic>

Q_LOGGING_CATEGORY(lcSyncAssets, "pelvoro.settings.assets")

namespace {

// Only the existence of one unclosed order of the tenant matters, hence LIMIT 1; the Closed status
// is embedded as a literal, and {TENANT} is filled in by TenantFilter::Sql.
const QString NotClosedOrderSql =
    QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE {TENANT} AND Financial_Status <> %1 LIMIT 1")
        .arg(SqlLiteral::text(TFinancialStatus::Closed));

QString uniqueConnectionName()
{
    // Connection names are process-wide, so each worker takes the next counter value
    // ("SyncAssets-0", "SyncAssets-1", …); two controllers then never share a connection.
    static QAtomicInteger<quint64> next;
    return QStringLiteral("SyncAssets-%1").arg(next.fetchAndAddRelaxed(1));
}

} // namespace

// Lives on the controller's thread: the connection is opened, used and closed there only.
class TSyncAssetsWorker : public QObject
{
    Q_OBJECT
public:
    TSyncAssetsWorker(TSyncAssetsDatabase database, TTenant tenant, std::optional<int> currencyDecimals)
        : m_database(std::move(database)), m_tenant(std::move(tenant)), m_currencyDecimals(currencyDecimals),
          m_connectionName(uniqueConnectionName())
    {}
    ~TSyncAssetsWorker() override
    {
        // The handle is released first so that no copy of the connection remains when it is closed
        // by name.
        m_db = QSqlDatabase();
        DbConnection::close(m_connectionName);
    }

    // Written by the controller's destructor on another thread and read by the download loop
    // between tables, hence atomic.
    std::atomic<bool> cancelled{false};

    // Always ends with connected(ok): a source that cannot be parsed is told as missing when
    // blank, else as refused, and an open failure carries DbConnection's error text.
    void connectToServer()
    {
        TDbConnectionParams params;
        QString error;
        if (!DbConnection::parseSource(m_database.Source, &params)) {
            error = m_database.Source.trimmed().isEmpty()
                        ? QStringLiteral("No database server is set for this terminal.")
                        : DbConnection::sourceRefusedText(m_database.Source);
        } else {
            params.database = m_database.Catalog.trimmed();
            params.user = m_database.UserName.trimmed();
            params.password = m_database.Password;
            // Each statement may run up to 120000 ms (two minutes) before the server stops it.
            params.statementTimeoutMs = 120000;
            params.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
            params.applicationName = QSysInfo::machineHostName() + QStringLiteral(" - Pelvoro assets");
            // Connect may run again after a failure under the same name, so any earlier connection
            // is dropped and closed before opening.
            m_db = QSqlDatabase();
            DbConnection::close(m_connectionName);
            m_db = DbConnection::open(m_connectionName, params, &error);
        }
        const bool ok = m_db.isOpen();
        if (ok) {
            Q_EMIT logLine(false, TSyncAssetsController::ConnectionStatusText + QStringLiteral("Connected"));
            Q_EMIT logLine(false, QStringLiteral("You can download assets now"));
        } else {
            Q_EMIT logLine(true, TSyncAssetsController::ConnectionStatusText + error);
        }
        Q_EMIT connected(ok);
    }

    // Emits progress(0, n) first, so the bar has its range even when the download is refused;
    // done() is emitted on every path.
    void download()
    {
        using namespace ReferenceTableSync;
        const QList<TReferenceTable> &tables = manualDownloadTables();
        const int maximum = int(tables.size());
        Q_EMIT progress(0, maximum);
        QString error;
        if (hasOrdersNotClosed(&error)) {
            // An empty error means an unclosed order was actually found; otherwise the check
            // itself failed and its reason is shown instead.
            Q_EMIT logLine(true, error.isEmpty() ? TSyncAssetsController::OpenOrdersText : error);
            Q_EMIT done();
            return;
        }
        QString unknownDecimals;
        // The decimals passed in, or those the helper resolves, go into the scope; a non-empty
        // unknownDecimals text is logged as an error, but the download goes on.
        const TTenantScope scope = withCurrencyDecimals(
            {m_tenant.Customer_ID, m_tenant.Restaurant_ID, m_tenant.Outlet_ID, m_currencyDecimals}, &unknownDecimals);
        if (!unknownDecimals.isEmpty())
            Q_EMIT logLine(true, unknownDecimals);
        int position = 0;
        for (const TReferenceTable &table : tables) {
            // Once started, every table is replaced: a half-replaced set of reference tables would not fit together.
            // An order opened meanwhile keeps its dining table, whose occupancy the replacement keeps.
            if (cancelled.load())
                break;
            const TTableSyncResult result = syncTable(m_db, table, scope);
            Q_EMIT logLine(result.isError(), result.logText());
            // The rounding note is only possible when the currency decimals are known.
            if (scope.CurrencyDecimals) {
                if (const QString rounded = result.roundingText(*scope.CurrencyDecimals); !rounded.isEmpty())
                    Q_EMIT logLine(false, rounded);
            }
            // Progress advances after every table, whether its sync failed or not.
            Q_EMIT progress(++position, maximum);
        }
        Q_EMIT logLine(false, QStringLiteral("\r\nSync Complete.\r\n") + QString(40, QLatin1Char('-')));
        Q_EMIT done();
    }

Q_SIGNALS:
    void logLine(bool isError, const QString &text);
    void progress(int position, int maximum);
    void connected(bool ok);
    void done();

private:
    // True when an order of the outlet is not closed; a failed check counts as true, with its reason.
    bool hasOrdersNotClosed(QString *error)
    {
        // Cleared first so that the caller can tell a found order (empty error) from a failed
        // check.
        error->clear();
        try {
            TSqlStatement q(m_db, TenantFilter::Sql(NotClosedOrderSql), TenantFilter::Parameters(m_tenant));
            q.exec();
            return q.next();
        } catch (const EDatabaseError &e) {
            *error = QStringLiteral("Download refused: the open orders could not be checked: ") + e.message();
            return true;
        }
    }

    TSyncAssetsDatabase m_database;
    TTenant m_tenant;
    std::optional<int> m_currencyDecimals;
    QString m_connectionName;
    QSqlDatabase m_db;
};

TSyncAssetsController::TSyncAssetsController(const TSyncAssetsDatabase &database, const TTenant &tenant,
                                             std::optional<int> currencyDecimals, QObject *parent)
    : QObject(parent), m_database(database), m_tenant(tenant)
{
    m_thread.setObjectName(QStringLiteral("SyncAssets"));
    // Created without a parent: an object with a parent cannot be moved to another thread.
    m_worker = new TSyncAssetsWorker(m_database, m_tenant, currencyDecimals);
    m_worker->moveToThread(&m_thread);
    // Deleting through the thread's finished signal destroys the worker, and with it its
    // connection, after the thread's event loop has stopped.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &TSyncAssetsWorker::logLine, this, &TSyncAssetsController::logLine);
    connect(m_worker, &TSyncAssetsWorker::progress, this, &TSyncAssetsController::progress);
    // These lambdas run on the controller's thread, so m_connected and m_busy are only touched
    // there.
    connect(m_worker, &TSyncAssetsWorker::connected, this, [this](bool ok) {
        m_connected = ok;
        setBusy(false);
        Q_EMIT connectedChanged(ok);
    });
    connect(m_worker, &TSyncAssetsWorker::done, this, [this] {
        setBusy(false);
        Q_EMIT finished();
    });
    m_thread.start();
}

TSyncAssetsController::~TSyncAssetsController()
{
    // Set before quit so that a running download stops after its current table; wait blocks until
    // the queued slot returns.
    m_worker->cancelled.store(true);
    m_thread.quit();
    m_thread.wait();
}

int TSyncAssetsController::TableCount()
{
    // The same list the worker downloads, so callers can size the progress bar in advance.
    return int(ReferenceTableSync::manualDownloadTables().size());
}

void TSyncAssetsController::setBusy(bool busy)
{
    // busyChanged fires only on an actual change.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void TSyncAssetsController::Begin()
{
    Q_EMIT logLine(false, PleaseConnectText);
}

void TSyncAssetsController::Connect()
{
    // Ignored while a request is queued or running, and once connected.
    if (m_busy || m_connected)
        return;
    setBusy(true);
    QMetaObject::invokeMethod(m_worker, &TSyncAssetsWorker::connectToServer, Qt::QueuedConnection);
}

void TSyncAssetsController::Download()
{
    // A download needs an open connection; busy is cleared by the done signal, which also comes
    // after a refusal.
    if (m_busy || !m_connected)
        return;
    setBusy(true);
    qCInfo(lcSyncAssets) << "the reference tables are downloaded by hand";
    QMetaObject::invokeMethod(m_worker, &TSyncAssetsWorker::download, Qt::QueuedConnection);
}

#include "SyncAssetsController.moc"
