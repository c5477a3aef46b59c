#include "backoffice/CloseDayService.h"

#include "api/CorvaneJsonSafe.h"
#include "core/DbCallDeadline.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <utility>

namespace CloseDayService {

namespace {

TCloseDayResult post(const QString &path, const TNameValuePairs &fields, TApiHttpSession *session = nullptr)
{
    THttpResult result;
    try {
        result = TApiHttp::Shared()->PostMultipartSync(path, fields, session);
    } catch (const EApiHttpError &e) {
        result = e.ToResult();
    } catch (const std::exception &e) {
        result.StatusCode = 0;
        result.Body = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    }
    return CheckCloseDayResult(result);
}

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TCloseDayResult CheckCloseDayResult(const THttpResult &HttpResult)
{
    if (HttpResult.StatusCode == 0)
        return {false, QStringLiteral("Network Error: ") + HttpResult.Body};
    if (!HttpResult.Ok()) {
        QString message = ExtractApiErrorMessage(HttpResult.Body).trimmed();
        // An empty refusal would leave the log line saying nothing.
        if (message.isEmpty())
            message = QStringLiteral("HTTP %1").arg(HttpResult.StatusCode);
        return {false, message};
    }
    const std::optional<TJson> body = CorvaneJsonSafe::ParseJson(HttpResult.Body);
    if (!body || !body->is_object())
        return {true, QStringLiteral("OK")};
    QString message = CorvaneJsonSafe::GetStr(*body, "Message");
    if (message.isEmpty())
        message = CorvaneJsonSafe::GetStr(*body, "Status");
    if (message.isEmpty())
        message = QStringLiteral("OK");
    return {true, message};
}

TCloseDayResult UploadFullOrder(const QString &Json, TApiHttpSession *Session)
{
    return post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{QStringLiteral("OrderJson"), Json}}, Session);
}

TCloseDayResult GenerateRevenueVoucher(const QString &OutletID, const QString &CashierName, const QDate &WorkingDate)
{
    return post(QStringLiteral("CloseDay/GenerateRevenueVoucher"),
                {{QStringLiteral("Outlet_ID"), OutletID},
                 {QStringLiteral("Working_Date"), dayText(WorkingDate)},
                 {QStringLiteral("Cashier_Name"), CashierName}});
}

TCloseDayResult GenerateCostVoucher(const QString &OutletID, const QString &StoreID, const QString &CashierName,
                                    const QDate &WorkingDate)
{
    return post(QStringLiteral("CloseDay/GenerateCostVoucher"), {{QStringLiteral("Outlet_ID"), OutletID},
                                                                 {QStringLiteral("Store_ID"), StoreID},
                                                                 {QStringLiteral("Working_Date"), dayText(WorkingDate)},
                                                                 {QStringLiteral("Cashier_Name"), CashierName}});
}

TCloseDayResult GenerateManagerReport(const QString &OutletID, const QDate &WorkingDate)
{
    return post(QStringLiteral("ManagerReports/GenerateManagerReport"),
                {{QStringLiteral("Outlet_ID"), OutletID}, {QStringLiteral("Working_Date"), dayText(WorkingDate)}});
}

} // namespace CloseDayService

namespace {

using P = TDatabaseParameter;

const QString OpenOrdersText = QStringLiteral("CRITICAL: Open orders found. Close them first.");
const QString NotConfiguredText = QStringLiteral("The outlet working date is not configured.");
const QString AnotherTerminalText =
    QStringLiteral("Another terminal is closing this working day. Wait until it has finished, then prepare again.");

const char *const SettingsForUpdateSql =
    "SELECT Working_Date, COALESCE(Last_Closed_Day, LOCALTIMESTAMP(3) - INTERVAL '1 day') AS Last_Closed_DateTime, "
    "CASE WHEN Working_Date = :Working_Date THEN 1 ELSE 0 END AS Same_Day "
    "FROM POSGeneralSettings WHERE {TENANT} FOR UPDATE";
// Statuses compared as the engine compares them: another channel may write "closed" or " Closed ".
const QString ClosedLower = SqlLiteral::text(TFinancialStatus::Closed.toLower());
const QString NotClosedMastersSql =
    QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE {TENANT} AND lower(btrim(Financial_Status)) <> %1 LIMIT 1")
        .arg(ClosedLower);
const char *const PendingCountSql = "SELECT COUNT(1) AS Cnt FROM OrdersMaster WHERE {TENANT} "
                                    "AND Working_Date = :Working_Date AND COALESCE(isUploaded, 0) = 0";
const char *const PendingListSql =
    "SELECT Master_ID, Order_PayOption FROM OrdersMaster WHERE {TENANT} "
    "AND Working_Date = :Working_Date AND COALESCE(isUploaded, 0) = 0 ORDER BY Master_ID";
// Orders that the flip would leave behind: closed on another terminal after the list was read.
const QString LeftBehindSql = QStringLiteral("SELECT COUNT(1) AS Cnt FROM OrdersMaster WHERE {TENANT} "
                                             "AND Working_Date = :Working_Date AND COALESCE(isUploaded, 0) = 0 "
                                             "AND upper(btrim(Order_PayOption)) <> %1")
                                  .arg(SqlLiteral::text(TPayOption::ForcedClosed.toUpper()));
// The order, its voids and its reopen records marked in one statement (one round trip, atomic on its
// own). With :Check_Changes = 1 an order that is no longer closed, or whose reopen records are not the
// ones its snapshot held, is left alone: a reopen changes the status under the order row's lock, so a
// reopen committed while this waited for that lock is seen in the row it then reads.
const QString MarkUploadedSql =
    QStringLiteral(
        "WITH Marked AS (UPDATE OrdersMaster SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID=:Master_ID AND (:Check_Changes = 0 OR (lower(btrim(Financial_Status)) = %1 "
        "AND (SELECT COUNT(1) FROM ReOpenedOrders r WHERE {TENANT:r} AND r.Master_ID=:Master_ID) = :Expected_Reopens)) "
        "RETURNING Master_ID), "
        "Voids AS (UPDATE AfterKitchenVoids SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked) RETURNING 1), "
        "Reopens AS (UPDATE ReOpenedOrders SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked) RETURNING 1) "
        "SELECT (SELECT COUNT(1) FROM Marked) AS Marked, (SELECT COUNT(1) FROM Voids) AS Voids, "
        "(SELECT COUNT(1) FROM Reopens) AS Reopens")
        .arg(ClosedLower);
// The same for a batch of orders the back office took, in one statement: each order is marked with its
// voids and reopen records or not at all, under the same checks (an expected count below 0 checks nothing).
// Returns the orders it marked.
const QString MarkBatchUploadedSql =
    QStringLiteral(
        "WITH Wanted AS (SELECT w.Master_ID, w.Expected_Reopens FROM unnest(CAST(:Order_IDs AS BIGINT[]), "
        "CAST(:Expected_Reopens AS INTEGER[])) AS w(Master_ID, Expected_Reopens)), "
        "Marked AS (UPDATE OrdersMaster m SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) FROM Wanted w "
        "WHERE {TENANT:m} AND m.Master_ID=w.Master_ID AND (w.Expected_Reopens < 0 OR "
        "(lower(btrim(m.Financial_Status)) = %1 AND (SELECT COUNT(1) FROM ReOpenedOrders r WHERE {TENANT:r} "
        "AND r.Master_ID=m.Master_ID) = w.Expected_Reopens)) RETURNING m.Master_ID), "
        "Voids AS (UPDATE AfterKitchenVoids SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked)), "
        "Reopens AS (UPDATE ReOpenedOrders SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked)) "
        "SELECT Master_ID FROM Marked")
        .arg(ClosedLower);
const char *const OrderExistsSql = "SELECT 1 FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID";
// The day arithmetic stays on the wall clock of the stored value, whatever the station's time zone does.
const char *const WorkingDateUpdateTodayIsSql =
    "UPDATE POSGeneralSettings SET Working_Date = Working_Date + INTERVAL '1 day', Last_Closed_Day = :Last_Closed_Day "
    "WHERE {TENANT} AND Working_Date = :Working_Date RETURNING Working_Date";
const char *const ResetCountersSql =
    "UPDATE OutletsCounters SET Counter_Value = 0 WHERE {TENANT} AND Reset_At_Close_Day = 1";
const char *const MarkServedSql =
    "UPDATE OrdersDetails SET isServed = 1 WHERE {TENANT} AND isServed = 0 AND isSent = 1";
const char *const MarkNotedSql = "UPDATE AfterKitchenVoids SET isNoted = 1 WHERE {TENANT} AND isNoted = 0";

// The end-of-day steps, kept per working day in the outlet database so that no restart and no other
// terminal asks the back office twice for one.
const char *const StepOrderSql =
    "CASE Step_Name WHEN 'Revenue Voucher' THEN 1 WHEN 'Cost Voucher' THEN 2 WHEN 'Manager Report' THEN 3 ELSE 4 END";
const char *const PendingEarlierStepsSql =
    "SELECT Working_Date, Step_Name, Cashier_Name, COALESCE(Store_ID, 0) AS Store_ID FROM EndOfDaySteps "
    "WHERE {TENANT} AND Completed_At IS NULL AND Working_Date < :Working_Date ORDER BY Working_Date, %1";
const char *const DoneStepsSql = "SELECT Step_Name FROM EndOfDaySteps WHERE {TENANT} AND Working_Date = :Working_Date "
                                 "AND Completed_At IS NOT NULL";
const char *const RecordStepSql =
    "INSERT INTO EndOfDaySteps (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Step_Name, Cashier_Name, "
    "Store_ID, Completed_At, Attempts, Last_Error) VALUES (:Customer_ID, :Restaurant_ID, :Outlet_ID, :Working_Date, "
    ":Step_Name, :Cashier_Name, :Store_ID, CASE WHEN :Done = 1 THEN LOCALTIMESTAMP(3) END, 1, :Last_Error) "
    "ON CONFLICT (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Step_Name) DO UPDATE SET "
    "Completed_At = COALESCE(EndOfDaySteps.Completed_At, EXCLUDED.Completed_At), "
    "Attempts = EndOfDaySteps.Attempts + 1, Last_Error = EXCLUDED.Last_Error";
constexpr int StepNameWidth = 50;
constexpr int StepCashierWidth = 255;
constexpr int StepErrorWidth = 1000;

bool isForcedClosed(const QString &payOption)
{
    return payOption.trimmed().compare(TPayOption::ForcedClosed, Qt::CaseInsensitive) == 0;
}

QString dayText(const QDateTime &day)
{
    return QLocale::c().toString(day, QStringLiteral("ddd dd/MM/yyyy"));
}

// A transaction of the service's connection, rolled back unless committed.
class TTransaction
{
public:
    explicit TTransaction(const QSqlDatabase &db) : m_db(db) {}
    ~TTransaction()
    {
        if (m_open)
            rollback();
    }
    QString begin(const char *sql = nullptr)
    {
        QString error;
        if (sql) {
            try {
                TSqlStatement(m_db, QString::fromLatin1(sql), {}).exec();
            } catch (const EDatabaseError &e) {
                error = e.message();
            }
        } else {
            error = DbBeginTransaction(m_db);
        }
        m_open = error.isEmpty();
        return error;
    }
    // For a transaction that only reads under its locks: its commit has nothing to lose in a crash, so it
    // need not wait for the disk.
    void commitWithoutFlush()
    {
        try {
            TSqlStatement(m_db, QStringLiteral("SET LOCAL synchronous_commit TO off")).exec();
        } catch (const EDatabaseError &) {
            // The commit below reports the transaction's state.
        }
        commit();
    }
    void commit()
    {
        const QString error = DbCommitTransaction(m_db);
        m_open = DbTransactionState(m_db) == TDbTransactionState::Active ||
                 DbTransactionState(m_db) == TDbTransactionState::Aborted;
        if (!error.isEmpty())
            throw EDatabaseError(error);
    }
    void rollback()
    {
        if (DbTransactionState(m_db) == TDbTransactionState::Active ||
            DbTransactionState(m_db) == TDbTransactionState::Aborted)
            DbRollbackTransaction(m_db);
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// While it lives, the session's commits return without waiting for the server to flush them to disk
// (synchronous_commit off), and the setting it found is put back afterwards. Used for the marking of
// uploaded orders: each mark is still one atomic statement, visible to every terminal at once and holding
// its row locks no longer than before; only a crash of the database server itself could lose the marks
// of its last moments, and those orders would be sent again by the next run, which the back office takes
// as a repeat. The flip commits in full and so writes every mark before it to disk: a closed day never
// depends on a lost mark. Best effort: where the setting cannot be changed, marks commit as before.
class TDeferredFlush
{
public:
    explicit TDeferredFlush(const QSqlDatabase &db) : m_db(db)
    {
        try {
            TSqlStatement before(m_db, QStringLiteral("SELECT current_setting('synchronous_commit') AS Setting"));
            before.exec();
            if (!before.next())
                return;
            m_before = before.text(QStringLiteral("Setting"));
            TSqlStatement(m_db, QStringLiteral("SELECT set_config('synchronous_commit', 'off', false)")).exec();
        } catch (const EDatabaseError &) {
            m_before.clear();
        }
    }
    ~TDeferredFlush()
    {
        if (m_before.isEmpty() || DbTransactionState(m_db) != TDbTransactionState::Idle)
            return;
        try {
            TSqlStatement(m_db, QStringLiteral("SELECT set_config('synchronous_commit', :Setting, false)"),
                          {TDatabaseParameter::WideString(QStringLiteral("Setting"), m_before, 64)})
                .exec();
        } catch (const EDatabaseError &) {
            // A connection the server dropped meanwhile is opened afresh with the server's own setting.
        }
    }
    TDeferredFlush(const TDeferredFlush &) = delete;
    TDeferredFlush &operator=(const TDeferredFlush &) = delete;

private:
    QSqlDatabase m_db;
    QString m_before;
};

// The snapshots of the batches after the first, read ahead of the upload on a connection and a thread of
// their own: while an order travels to the back office and is marked, the documents of the next orders are
// read. Each batch is read in one repeatable-read transaction, as on the service's own connection, and at
// most two batches wait, so memory stays bounded by the batch, not by the day. Whatever it cannot read
// (no connection of its own, a connection lost) the service reads itself, and so is a batch the service
// needs while this reader's connection is still being opened: the uploads never wait for a connection.
class TSnapshotReader
{
public:
    using TBatch = QList<OrderJsonHelper::TOrderJsonResult>;

    TSnapshotReader(const QSqlDatabase &connection, qint64 customerId, qint64 restaurantId, qint64 outletId,
                    QList<QList<qint64>> batches)
        : m_sourceName(connection.connectionName()), m_customerId(customerId), m_restaurantId(restaurantId),
          m_outletId(outletId), m_batches(std::move(batches))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~TSnapshotReader()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    TSnapshotReader(const TSnapshotReader &) = delete;
    TSnapshotReader &operator=(const TSnapshotReader &) = delete;

    // The documents of the batch after the one asked for last, in the order of its ids; none when the
    // service is to read it itself: this reader could not read it, or had not begun to when asked.
    std::optional<TBatch> next()
    {
        std::unique_lock lock(m_lock);
        const size_t index = m_asked++;
        while (true) {
            if (const auto ready = m_ready.find(index); ready != m_ready.end()) {
                std::optional<TBatch> batch = std::move(ready->second);
                m_ready.erase(ready);
                m_changed.notify_all();
                return batch;
            }
            // Not begun: while the connection is being opened, or after the reader gave up.
            if (index >= m_claimed && (!m_opened || m_done)) {
                m_claimed = index + 1;
                return std::nullopt;
            }
            m_changed.wait(lock);
        }
    }

private:
    static constexpr size_t Ahead = 2;

    void run()
    {
        const QString name = QStringLiteral("pelvoro-day-close-snapshots-%1").arg(quintptr(this), 0, 16);
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(m_sourceName, name);
            // The day close's own statements: the long bound, as on the terminal's connection during the close.
            DbCallBounds::set(name, DbCallBounds::of(m_sourceName).withLongStatements());
            bool usable = db.open();
            {
                std::lock_guard guard(m_lock);
                m_opened = true;
            }
            m_changed.notify_all();
            while (usable) {
                size_t index = 0;
                {
                    std::unique_lock lock(m_lock);
                    m_changed.wait(lock, [this] { return m_stop || m_ready.size() < Ahead; });
                    if (m_stop || m_claimed >= size_t(m_batches.size()))
                        break;
                    index = m_claimed++;
                }
                std::optional<TBatch> batch = read(db, m_batches[index]);
                usable = batch.has_value();
                {
                    std::lock_guard guard(m_lock);
                    m_ready.emplace(index, std::move(batch));
                }
                m_changed.notify_all();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        DbCallBounds::forget(name);
        {
            std::lock_guard guard(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
    }

    std::optional<TBatch> read(const QSqlDatabase &db, const QList<qint64> &ids) const
    {
        try {
            TSqlStatement(db, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")).exec();
        } catch (const EDatabaseError &) {
            return std::nullopt;
        }
        const QList<int64_t> keys(ids.cbegin(), ids.cend());
        TBatch batch = OrderJsonHelper::BuildOrderJsons(db, m_customerId, m_restaurantId, m_outletId, keys);
        const TDbTransactionState state = DbTransactionState(db);
        const bool lost = state == TDbTransactionState::Closed || state == TDbTransactionState::Idle;
        DbRollbackTransaction(db);
        // A connection lost on the way reads nothing more: the service reads this batch itself.
        if (lost)
            return std::nullopt;
        return batch;
    }

    const QString m_sourceName;
    const qint64 m_customerId, m_restaurantId, m_outletId;
    const QList<QList<qint64>> m_batches;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Read batches by their index, until the service takes them.
    std::map<size_t, std::optional<TBatch>> m_ready;
    // The batches begun, by this reader or by the service, and the batches the service asked for.
    size_t m_claimed = 0;
    size_t m_asked = 0;
    bool m_opened = false;
    bool m_stop = false;
    bool m_done = false;
};

const QString RevenueStep = QStringLiteral("Revenue Voucher");
const QString CostStep = QStringLiteral("Cost Voucher");
const QString ReportStep = QStringLiteral("Manager Report");

} // namespace

TCloseDayScope TCloseDayScope::fromScope(const TTerminalScope &scope)
{
    TCloseDayScope s;
    s.Connection = scope.Connection;
    s.CustomerID = scope.Tenant.CustomerId;
    s.RestaurantID = scope.Tenant.RestaurantId;
    s.OutletID = scope.Tenant.OutletId;
    s.Outlet_ID = scope.Tenant.Outlet_ID;
    s.CashierName = scope.LoggedIn_Waiter_Name;
    s.Default_Store_ID = scope.Default_Store_ID;
    s.WorkingDate = scope.WorkingDate();
    s.WorkingDateReader = scope.WorkingDateReader;
    return s;
}

TCloseDayService::TCloseDayService(TCloseDayScope scope, TCloseDayOptions options, QObject *parent)
    : QObject(parent), FWorkingDate(scope.WorkingDate), m_scope(std::move(scope)), m_options(std::move(options))
{}

TCloseDayService::~TCloseDayService()
{
    releaseRunLock();
}

QDateTime TCloseDayService::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

void TCloseDayService::log(const QString &text, bool isError)
{
    Q_EMIT logLine(text, isError);
}

void TCloseDayService::ResetCounters()
{
    FTotal = FProcessed = FSuccess = FSkipped = FFailed = FEodSteps = 0;
    Q_EMIT countersChanged();
}

namespace {

TDatabaseParameters tenantParameters(const TCloseDayScope &scope, TDatabaseParameters extra = {})
{
    return TenantFilter::Parameters(TTenant::fromIds(scope.CustomerID, scope.RestaurantID, scope.OutletID),
                                    std::move(extra));
}

std::unique_ptr<TSqlStatement> run(const QSqlDatabase &db, const QString &sql, const TDatabaseParameters &parameters)
{
    auto statement = std::make_unique<TSqlStatement>(db, TenantFilter::Sql(sql), parameters);
    statement->exec();
    return statement;
}

std::unique_ptr<TSqlStatement> run(const QSqlDatabase &db, const char *sql, const TDatabaseParameters &parameters)
{
    return run(db, QString::fromLatin1(sql), parameters);
}

// Why an order was not marked uploaded: ECloseDayRefused when it is gone or changed since its snapshot
// (`expectedReopens` >= 0), else EDatabaseError.
[[noreturn]] void refuseMark(const QSqlDatabase &db, const TDatabaseParameters &tenant, qint64 masterId,
                             int expectedReopens)
{
    TDatabaseParameters keys = tenant;
    keys.append(P::LargeInt(QStringLiteral("Master_ID"), masterId));
    if (!run(db, OrderExistsSql, keys)->next())
        throw ECloseDayRefused(QStringLiteral("The order no longer exists in this outlet."));
    if (expectedReopens >= 0) {
        throw ECloseDayRefused(QStringLiteral("The order was reopened on another terminal while it was being "
                                              "uploaded; it is uploaded again by the next run."));
    }
    throw EDatabaseError(QStringLiteral("The order could not be marked uploaded."));
}

// The marks of the orders the back office took, written on a connection and a thread of their own, so that
// an order's mark is written while the next orders travel. Whatever waits when a mark is due goes in one
// statement (at most a batch), each order marked whole or not at all, committed without waiting for the disk
// flush, as the marks on the service's connection. A mark is due once `Together` orders wait, once the
// oldest of them has waited `Longest`, or once the service waits for outcomes: one statement and one wake-up
// of this thread for many orders instead of one for each, while the back office answers quickly; one order
// at a time while it answers slowly. A database failure marks nothing of its batch nor anything after it:
// those orders are sent again by the next run, which the back office takes as repeats.
class TUploadMarker
{
public:
    // NotWritten: its connection could not be opened; the service marks the order itself.
    enum class TKind { Marked, Refused, Failed, NotWritten };
    struct TOutcome {
        qint64 masterId = 0;
        TKind kind = TKind::Marked;
        QString message;
        int expectedReopens = -1;
    };

    TUploadMarker(const QSqlDatabase &connection, TDatabaseParameters tenant)
        : m_sourceName(connection.connectionName()), m_tenant(std::move(tenant))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~TUploadMarker()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    TUploadMarker(const TUploadMarker &) = delete;
    TUploadMarker &operator=(const TUploadMarker &) = delete;

    void add(qint64 masterId, int expectedReopens)
    {
        bool due = false;
        {
            std::lock_guard guard(m_lock);
            m_waiting.push_back({masterId, expectedReopens, TClock::now()});
            ++m_unsettled;
            due = m_waiting.size() >= Together;
        }
        // Otherwise the thread wakes by itself when the oldest has waited long enough.
        if (due)
            m_changed.notify_all();
    }
    // Orders added and not yet taken back with their outcome.
    int unsettled() const
    {
        std::lock_guard guard(m_lock);
        return m_unsettled;
    }
    // The outcomes written so far, in the order the orders were added; waits (letting the window paint)
    // until at most `leaveUnsettled` orders are without one. While this marker's connection is still being
    // opened, the orders waiting are marked on `here` (the service's connection) instead of waited for.
    QList<TOutcome> take(int leaveUnsettled, const QSqlDatabase &here)
    {
        std::unique_lock lock(m_lock);
        QList<TOutcome> outcomes;
        if (m_unsettled - int(m_done.size()) > leaveUnsettled && !m_opened && !m_waiting.empty()) {
            const std::vector<TWanted> wanted(m_waiting.cbegin(), m_waiting.cend());
            m_waiting.clear();
            lock.unlock();
            QString failure;
            for (const TOutcome &outcome : mark(here, wanted, &failure))
                outcomes << outcome;
            lock.lock();
            m_unsettled -= int(wanted.size());
        }
        if (m_unsettled - int(m_done.size()) > leaveUnsettled) {
            // The marks are due now.
            ++m_hurried;
            m_changed.notify_all();
            TMainThreadWait wait;
            while (m_unsettled - int(m_done.size()) > leaveUnsettled) {
                if (wait.sliceMs() < 0) {
                    m_changed.wait(lock);
                } else {
                    m_changed.wait_for(lock, std::chrono::milliseconds(wait.sliceMs()));
                    lock.unlock();
                    wait.idle();
                    lock.lock();
                }
            }
            --m_hurried;
        }
        outcomes.append(QList<TOutcome>(m_done.cbegin(), m_done.cend()));
        m_unsettled -= int(m_done.size());
        m_done.clear();
        return outcomes;
    }

private:
    using TClock = std::chrono::steady_clock;
    static constexpr size_t Batch = 64;
    static constexpr size_t Together = 16;
    static constexpr auto Longest = std::chrono::milliseconds(10);
    struct TWanted {
        qint64 masterId;
        int expectedReopens;
        TClock::time_point since; // when the back office took it
    };

    void run()
    {
        const QString name = QStringLiteral("pelvoro-day-close-marks-%1").arg(quintptr(this), 0, 16);
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(m_sourceName, name);
            DbCallBounds::set(name, DbCallBounds::of(m_sourceName).withLongStatements());
            const bool opened = db.open();
            if (opened) {
                try {
                    // As on the service's connection: the flip's full commit writes every mark to disk.
                    TSqlStatement(db, QStringLiteral("SELECT set_config('synchronous_commit', 'off', false)")).exec();
                } catch (const EDatabaseError &) {
                    // Marks then wait for the flush; slower, no less safe.
                }
            }
            {
                std::lock_guard guard(m_lock);
                m_opened = true;
            }
            QString failure;
            while (true) {
                std::vector<TWanted> wanted;
                {
                    std::unique_lock lock(m_lock);
                    // With nothing waiting only the end is due: a service waiting for outcomes gets
                    // them from the batch being marked, and orders may still come after it.
                    const auto due = [this] {
                        if (m_waiting.empty())
                            return m_stop;
                        return m_stop || m_hurried > 0 || m_waiting.size() >= Together ||
                               TClock::now() - m_waiting.front().since >= Longest;
                    };
                    while (!due()) {
                        if (m_waiting.empty())
                            m_changed.wait(lock);
                        else
                            m_changed.wait_until(lock, m_waiting.front().since + Longest);
                    }
                    if (m_waiting.empty())
                        break;
                    while (!m_waiting.empty() && wanted.size() < Batch) {
                        wanted.push_back(m_waiting.front());
                        m_waiting.pop_front();
                    }
                }
                std::vector<TOutcome> outcomes;
                if (!opened)
                    for (const TWanted &order : wanted)
                        outcomes.push_back({order.masterId, TKind::NotWritten, QString(), order.expectedReopens});
                else if (failure.isEmpty())
                    outcomes = mark(db, wanted, &failure);
                else
                    for (const TWanted &order : wanted)
                        outcomes.push_back({order.masterId, TKind::Failed, failure});
                {
                    std::lock_guard guard(m_lock);
                    m_done.insert(m_done.end(), outcomes.begin(), outcomes.end());
                }
                m_changed.notify_all();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        DbCallBounds::forget(name);
    }

    std::vector<TOutcome> mark(const QSqlDatabase &db, const std::vector<TWanted> &wanted, QString *failure) const
    {
        QStringList ids, reopens;
        for (const TWanted &order : wanted) {
            ids << QString::number(order.masterId);
            reopens << QString::number(order.expectedReopens);
        }
        std::vector<TOutcome> outcomes;
        QSet<qint64> marked;
        try {
            TDatabaseParameters parameters = m_tenant;
            parameters << P::WideMemo(QStringLiteral("Order_IDs"), u'{' + ids.join(u',') + u'}')
                       << P::WideMemo(QStringLiteral("Expected_Reopens"), u'{' + reopens.join(u',') + u'}');
            auto rows = ::run(db, MarkBatchUploadedSql, parameters);
            while (rows->next())
                marked.insert(rows->largeInt(QStringLiteral("Master_ID")));
        } catch (const EDatabaseError &e) {
            *failure = e.message();
            for (const TWanted &order : wanted)
                outcomes.push_back({order.masterId, TKind::Failed, *failure});
            return outcomes;
        }
        for (const TWanted &order : wanted) {
            if (marked.contains(order.masterId)) {
                outcomes.push_back({order.masterId, TKind::Marked, QString()});
                continue;
            }
            try {
                refuseMark(db, m_tenant, order.masterId, order.expectedReopens);
            } catch (const ECloseDayRefused &e) {
                outcomes.push_back({order.masterId, TKind::Refused, e.message()});
            } catch (const EDatabaseError &e) {
                // Nothing after it is marked: the close stops at this order.
                if (failure->isEmpty())
                    *failure = e.message();
                outcomes.push_back({order.masterId, TKind::Failed, e.message()});
            }
        }
        return outcomes;
    }

    const QString m_sourceName;
    const TDatabaseParameters m_tenant;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<TWanted> m_waiting;
    std::deque<TOutcome> m_done;
    int m_unsettled = 0;
    // The service waits for outcomes.
    int m_hurried = 0;
    // Whether the attempt to open the connection is over.
    bool m_opened = false;
    bool m_stop = false;
};

} // namespace

bool TCloseDayService::HasOpenOrders()
{
    return run(m_scope.Connection, NotClosedMastersSql, tenantParameters(m_scope))->next();
}

int TCloseDayService::CountPendingOrders()
{
    auto q = run(m_scope.Connection, PendingCountSql,
                 tenantParameters(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
    return q->next() ? q->integer(QStringLiteral("Cnt")) : 0;
}

bool TCloseDayService::reconnect()
{
    if (const QString lost = DbReopenIfLost(m_scope.Connection); !lost.isEmpty()) {
        log(QStringLiteral("Database Error: ") + lost, true);
        return false;
    }
    // The database was away when the close was opened: its working day is read now.
    if (!FWorkingDate.isValid() && m_scope.WorkingDateReader) {
        const QDateTime day = m_scope.WorkingDateReader();
        if (!day.isValid()) {
            log(QStringLiteral("Database Error: the working date could not be read."), true);
            return false;
        }
        FWorkingDate = m_scope.WorkingDate = day;
        Q_EMIT workingDateChanged(FWorkingDate);
    }
    return true;
}

bool TCloseDayService::Prepare()
{
    // The day close waits for the database and the back office as long as they may take.
    const TLongCallScope longCalls(m_scope.Connection);
    ResetCounters();
    log(QStringLiteral("Preparing EOD..."));
    if (!reconnect())
        return false;

    // Read under the settings row's lock, logged after it is released: the log lets window events run.
    enum class Verdict { Ready, NotConfigured, OpenOrders, ClosedRecently, DayChanged, DatabaseError };
    Verdict verdict = Verdict::Ready;
    QDateTime lastClosed;
    QDateTime currentDay;
    int pending = 0;
    QString databaseError;
    {
        TTransaction tx(m_scope.Connection);
        try {
            const QString error = tx.begin();
            if (!error.isEmpty())
                throw EDatabaseError(error);
            auto settings = run(m_scope.Connection, SettingsForUpdateSql,
                                tenantParameters(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
            if (!settings->next()) {
                verdict = Verdict::NotConfigured;
            } else if (HasOpenOrders()) {
                verdict = Verdict::OpenOrders;
            } else {
                lastClosed = settings->dateTime(QStringLiteral("Last_Closed_DateTime"));
                currentDay = settings->dateTime(QStringLiteral("Working_Date"));
                if (lastClosed > now().addSecs(-120 * 60))
                    verdict = Verdict::ClosedRecently;
                else if (settings->integer(QStringLiteral("Same_Day")) != 1)
                    verdict = Verdict::DayChanged;
                else
                    pending = CountPendingOrders();
            }
            tx.commitWithoutFlush();
        } catch (const EDatabaseError &e) {
            verdict = Verdict::DatabaseError;
            databaseError = e.message();
        }
    }

    switch (verdict) {
    case Verdict::NotConfigured:
        log(NotConfiguredText, true);
        return false;
    case Verdict::OpenOrders:
        log(OpenOrdersText, true);
        return false;
    case Verdict::DatabaseError:
        log(QStringLiteral("Database Error: ") + databaseError, true);
        return false;
    case Verdict::ClosedRecently:
    case Verdict::DayChanged:
    case Verdict::Ready:
        break;
    }

    log(QStringLiteral("Checking last closing date/time..."));
    if (verdict == Verdict::ClosedRecently) {
        log(QString());
        log(QStringLiteral("Working day was last closed at ") +
                lastClosed.toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QStringLiteral("."),
            true);
        log(QStringLiteral("Closing the working day more than once within 2 hours is not allowed."), true);
        log(QString());
        return false;
    }
    if (verdict == Verdict::DayChanged) {
        log(QStringLiteral("The working day was changed on another terminal to %1. Close this window and open it "
                           "again.")
                .arg(dayText(currentDay)),
            true);
        return false;
    }

    FTotal = pending;
    Q_EMIT countersChanged();
    if (FTotal == 0)
        log(QStringLiteral("No pending orders. Ready to close."));
    else
        log(QStringLiteral("Found %1 pending orders.").arg(FTotal));
    return true;
}

qint64 TCloseDayService::runLockKey() const
{
    // FNV-1a: the same key on every terminal of the outlet.
    const QByteArray text = QStringLiteral("pelvoro-day-close/%1/%2/%3")
                                .arg(m_scope.CustomerID)
                                .arg(m_scope.RestaurantID)
                                .arg(m_scope.OutletID)
                                .toLatin1();
    quint64 hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= quint8(c);
        hash *= 1099511628211ull;
    }
    return qint64(hash);
}

bool TCloseDayService::takeRunLock(QString *error)
{
    try {
        auto q = std::make_unique<TSqlStatement>(
            m_scope.Connection, QStringLiteral("SELECT pg_try_advisory_lock(:Lock_Key) AS Taken"),
            TDatabaseParameters{P::LargeInt(QStringLiteral("Lock_Key"), runLockKey())});
        q->exec();
        m_holdsRunLock = q->next() && q->value(QStringLiteral("Taken")).toBool();
        if (!m_holdsRunLock)
            *error = AnotherTerminalText;
    } catch (const EDatabaseError &e) {
        *error = QStringLiteral("Database Error: ") + e.message();
        m_holdsRunLock = false;
    }
    return m_holdsRunLock;
}

void TCloseDayService::releaseRunLock()
{
    if (!m_holdsRunLock)
        return;
    m_holdsRunLock = false;
    try {
        TSqlStatement(m_scope.Connection, QStringLiteral("SELECT pg_advisory_unlock(:Lock_Key)"),
                      {P::LargeInt(QStringLiteral("Lock_Key"), runLockKey())})
            .exec();
    } catch (const EDatabaseError &) {
        // A lost connection has released it already.
    }
}

bool TCloseDayService::checkBeforeRun(QString *refusal)
{
    TTransaction tx(m_scope.Connection);
    try {
        const QString error = tx.begin();
        if (!error.isEmpty())
            throw EDatabaseError(error);
        auto settings = run(m_scope.Connection, SettingsForUpdateSql,
                            tenantParameters(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
        if (!settings->next())
            *refusal = NotConfiguredText;
        else if (settings->integer(QStringLiteral("Same_Day")) != 1)
            *refusal = QStringLiteral("The working day was changed on another terminal to %1. Close this window and "
                                      "open it again.")
                           .arg(dayText(settings->dateTime(QStringLiteral("Working_Date"))));
        else if (HasOpenOrders())
            *refusal = OpenOrdersText;
        tx.commitWithoutFlush();
    } catch (const EDatabaseError &e) {
        *refusal = QStringLiteral("Database Error: ") + e.message();
    }
    return refusal->isEmpty();
}

TCloseDayService::TSnapshot TCloseDayService::snapshotOf(const OrderJsonHelper::TOrderJsonResult &built)
{
    TSnapshot snapshot;
    snapshot.ok = built.ok;
    snapshot.json = built.json;
    snapshot.error = built.error;
    if (built.ok && built.reopenCount >= 0) {
        snapshot.reopenCount = built.reopenCount;
    } else if (built.ok) {
        const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(built.json.toStdString(), nullptr, false);
        if (doc.is_object() && doc.contains("ReOpenedOrders") && doc["ReOpenedOrders"].is_array())
            snapshot.reopenCount = int(doc["ReOpenedOrders"].size());
    }
    return snapshot;
}

QList<TCloseDayService::TSnapshot> TCloseDayService::buildSnapshots(const QList<qint64> &masterIds)
{
    QList<TSnapshot> snapshots;
    if (masterIds.isEmpty())
        return snapshots;
    snapshots.reserve(masterIds.size());
    // One database snapshot for a batch of documents, so that each one's header, lines and reopen records
    // agree even while another terminal changes the order; the marking checks again that nothing changed.
    TTransaction tx(m_scope.Connection);
    const QString beginError = tx.begin("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    if (!beginError.isEmpty()) {
        TSnapshot failed;
        failed.error = beginError;
        return QList<TSnapshot>(masterIds.size(), failed);
    }
    const auto take = [&snapshots](const OrderJsonHelper::TOrderJsonResult &built) { snapshots << snapshotOf(built); };
    if (!m_options.snapshot) {
        // The whole batch from one set of statements.
        const QList<int64_t> ids(masterIds.cbegin(), masterIds.cend());
        for (const OrderJsonHelper::TOrderJsonResult &built : OrderJsonHelper::BuildOrderJsons(
                 m_scope.Connection, m_scope.CustomerID, m_scope.RestaurantID, m_scope.OutletID, ids))
            take(built);
    } else {
        for (const qint64 masterId : masterIds) {
            // A failed statement ends what the transaction can read: the rest start another one.
            if (DbTransactionState(m_scope.Connection) != TDbTransactionState::Active) {
                tx.rollback();
                const QString error = tx.begin("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
                if (!error.isEmpty()) {
                    TSnapshot failed;
                    failed.error = error;
                    snapshots << failed;
                    continue;
                }
            }
            take(m_options.snapshot(m_scope.Connection, m_scope.CustomerID, m_scope.RestaurantID, m_scope.OutletID,
                                    masterId));
        }
    }
    tx.rollback();
    return snapshots;
}

void TCloseDayService::MarkOrderUploaded(qint64 MasterID, int expectedReopenCount)
{
    auto marked = run(
        m_scope.Connection, MarkUploadedSql,
        tenantParameters(m_scope, {P::LargeInt(QStringLiteral("Master_ID"), MasterID),
                                   P::Flag(QStringLiteral("Check_Changes"), expectedReopenCount >= 0),
                                   P::Integer(QStringLiteral("Expected_Reopens"), std::max(expectedReopenCount, 0))}));
    if (marked->next() && marked->integer(QStringLiteral("Marked")) == 1)
        return;
    refuseMark(m_scope.Connection, tenantParameters(m_scope), MasterID, expectedReopenCount);
}

void TCloseDayService::recordStep(const QDate &day, const QString &step, const QString &cashier, qint64 storeId,
                                  const QString &error)
{
    const bool done = error.isEmpty();
    run(m_scope.Connection, RecordStepSql,
        tenantParameters(
            m_scope, {P::Date(QStringLiteral("Working_Date"), day),
                      P::WideString(QStringLiteral("Step_Name"), step, StepNameWidth),
                      P::WideString(QStringLiteral("Cashier_Name"), cashier.left(StepCashierWidth), StepCashierWidth),
                      P::LargeInt(QStringLiteral("Store_ID"), storeId), P::Flag(QStringLiteral("Done"), done),
                      done ? P::Null(QStringLiteral("Last_Error"), TFieldType::ftWideString, StepErrorWidth)
                           : P::WideString(QStringLiteral("Last_Error"), error.left(StepErrorWidth), StepErrorWidth)}));
}

bool TCloseDayService::sendStep(const QDate &day, const QString &step, const QString &cashier, qint64 storeId,
                                const QString &label, QStringList *failures, bool *recorded)
{
    const QString outlet = m_scope.Outlet_ID;
    TCloseDayResult result;
    if (step == RevenueStep)
        result = CloseDayService::GenerateRevenueVoucher(outlet, cashier, day);
    else if (step == CostStep)
        result = CloseDayService::GenerateCostVoucher(outlet, QString::number(storeId), cashier, day);
    else
        result = CloseDayService::GenerateManagerReport(outlet, day);
    const QString doneText = step == ReportStep ? QStringLiteral("Generated") : QStringLiteral("Created");
    if (result.Success)
        log(label + QStringLiteral(": ") + doneText);
    else
        failures->append(label + QStringLiteral(": FAILED - ") + result.Message);
    if (!result.Success)
        log(failures->constLast(), true);
    try {
        recordStep(day, step, cashier, storeId, result.Success ? QString() : result.Message);
    } catch (const EDatabaseError &e) {
        // Taken but not written down: the next close asks again, which is the lesser harm than saying
        // nothing. The user is told which step it was.
        failures->append(
            label + QStringLiteral(": ") + doneText +
            QStringLiteral(", but it could not be recorded (%1); the next close sends it again.").arg(e.message()));
        log(failures->constLast(), true);
        *recorded = false;
        return false;
    }
    return result.Success;
}

bool TCloseDayService::runEndOfDaySteps(QStringList *failures, bool *recorded)
{
    const QDate day = FWorkingDate.date();

    // Steps of earlier working days that the back office refused at their close go first, once each.
    TCapturedRecordset earlier;
    QStringList done;
    try {
        earlier = run(m_scope.Connection, QString::fromLatin1(PendingEarlierStepsSql).arg(QLatin1String(StepOrderSql)),
                      tenantParameters(m_scope, {P::Date(QStringLiteral("Working_Date"), day)}))
                      ->capture();
        auto doneRows = run(m_scope.Connection, DoneStepsSql,
                            tenantParameters(m_scope, {P::Date(QStringLiteral("Working_Date"), day)}));
        while (doneRows->next())
            done << doneRows->text(QStringLiteral("Step_Name"));
    } catch (const EDatabaseError &e) {
        failures->append(QStringLiteral("The end-of-day steps could not be read: ") + e.message());
        log(failures->constLast(), true);
        *recorded = false;
        return false;
    }
    for (int row = 0; row < earlier.rowCount(); ++row) {
        const QDate pendingDay = earlier.value(row, QStringLiteral("Working_Date")).toDate();
        const QString step = earlier.value(row, QStringLiteral("Step_Name")).toString();
        const QString label = QStringLiteral("%1 of %2").arg(step, pendingDay.toString(QStringLiteral("yyyy-MM-dd")));
        sendStep(pendingDay, step, earlier.value(row, QStringLiteral("Cashier_Name")).toString(),
                 earlier.value(row, QStringLiteral("Store_ID")).toLongLong(), label, failures, recorded);
    }

    for (const QString &step : {RevenueStep, CostStep, ReportStep}) {
        if (done.contains(step)) {
            log(step + QStringLiteral(": ") +
                (step == ReportStep ? QStringLiteral("Generated") : QStringLiteral("Created")) +
                QStringLiteral(" earlier for this working day"));
        } else {
            sendStep(day, step, m_scope.CashierName, m_scope.Default_Store_ID, step, failures, recorded);
        }
        ++FEodSteps;
        Q_EMIT countersChanged();
    }
    return failures->isEmpty();
}

TCloseDayRunResult TCloseDayService::UploadAndClose()
{
    const TLongCallScope longCalls(m_scope.Connection);
    TCloseDayRunResult result;
    log(QStringLiteral("=== STARTING UPLOAD ==="));

    if (!reconnect()) {
        result.Outcome = TCloseDayOutcome::Refused;
        return result;
    }
    // The marks go on a connection of their own while the next orders travel; it opens meanwhile.
    std::optional<TUploadMarker> marker(std::in_place, m_scope.Connection, tenantParameters(m_scope));
    QString refusal;
    if (!takeRunLock(&refusal) || !checkBeforeRun(&refusal)) {
        log(refusal, true);
        releaseRunLock();
        result.Outcome = TCloseDayOutcome::Refused;
        return result;
    }
    struct TRunLockRelease {
        TCloseDayService *service;
        ~TRunLockRelease() { service->releaseRunLock(); }
    } release{this};

    TCapturedRecordset pending;
    try {
        pending = run(m_scope.Connection, PendingListSql,
                      tenantParameters(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}))
                      ->capture();
    } catch (const EDatabaseError &e) {
        log(QStringLiteral("Database Error: ") + e.message(), true);
        result.Outcome = TCloseDayOutcome::Refused;
        return result;
    }
    // Orders closed since the preparation are part of the day as well.
    if (pending.rowCount() != FTotal) {
        FTotal = pending.rowCount();
        Q_EMIT countersChanged();
    }

    QString markingError;
    // Restored before the end-of-day steps and the flip, which commit in full.
    std::optional<TDeferredFlush> deferredFlush(std::in_place, m_scope.Connection);
    // The orders go one after another over one kept connection.
    TApiHttpSession connections;
    // Snapshots are built a batch at a time: one transaction for many documents, and memory bounded by
    // the batch, not by the day. The first batch is small, since the first upload waits for it.
    constexpr int SnapshotBatch = 64;
    constexpr int FirstSnapshotBatch = 8;
    QList<QList<qint64>> batchIds;
    QList<int> batchEnds;
    for (int start = 0; start < pending.rowCount(); start = batchEnds.constLast()) {
        const int end = std::min(pending.rowCount(), start + (start == 0 ? FirstSnapshotBatch : SnapshotBatch));
        QList<qint64> ids;
        for (int r = start; r < end; ++r) {
            if (!isForcedClosed(pending.value(r, QStringLiteral("Order_PayOption")).toString()))
                ids << pending.value(r, QStringLiteral("Master_ID")).toLongLong();
        }
        batchIds << ids;
        batchEnds << end;
    }
    // The first batch is read here at once; the later ones ahead of the upload, on a connection of their
    // own. A snapshot builder of the options runs on the service's connection alone.
    std::unique_ptr<TSnapshotReader> reader;
    if (!m_options.snapshot && batchIds.size() > 1)
        reader = std::make_unique<TSnapshotReader>(m_scope.Connection, m_scope.CustomerID, m_scope.RestaurantID,
                                                   m_scope.OutletID, batchIds.mid(1));
    // Orders the back office took whose marks are still being written, at most this many: the repeats a
    // crash can leave to the next run stay few.
    constexpr int MarksAhead = 32;
    // Each order's outcome, logged in the order of the orders once it is known: an order the back office took
    // says "OK" only once its mark is written.
    struct TOutcomeLine {
        qint64 masterId = 0;
        bool settled = false;
        enum { Success, Skipped, Failed } kind = Success;
        QString text;
    };
    std::deque<TOutcomeLine> outcomes;
    const auto logSettled = [&] {
        while (!outcomes.empty() && outcomes.front().settled) {
            const TOutcomeLine line = std::move(outcomes.front());
            outcomes.pop_front();
            if (line.kind == TOutcomeLine::Success)
                ++FSuccess;
            else if (line.kind == TOutcomeLine::Skipped)
                ++FSkipped;
            else
                ++FFailed;
            // The order's line comes before it is counted as processed, as the progress shows it.
            log(line.text, line.kind == TOutcomeLine::Failed);
            ++FProcessed;
            Q_EMIT countersChanged();
        }
    };
    // Where the marks' connection could not be opened, the marks are written on the service's connection.
    bool marksHere = false;
    const auto markHere = [&](TOutcomeLine &line, int expectedReopens) {
        line.settled = true;
        try {
            MarkOrderUploaded(line.masterId, expectedReopens);
            line.text = QStringLiteral("Order %1: OK").arg(line.masterId);
        } catch (const ECloseDayRefused &e) {
            line.kind = TOutcomeLine::Failed;
            line.text = QStringLiteral("Order %1: FAILED - %2").arg(line.masterId).arg(e.message());
        } catch (const EDatabaseError &e) {
            line.kind = TOutcomeLine::Failed;
            line.text = QStringLiteral("Order %1: FAILED - %2").arg(line.masterId).arg(e.message());
            // The database failed under us: stop here; the order is sent again next time.
            if (markingError.isEmpty()) {
                markingError =
                    QStringLiteral("Order %1 was taken by the back office but could not be marked uploaded: %2")
                        .arg(line.masterId)
                        .arg(e.message());
            }
        }
    };
    const auto settle = [&](const QList<TUploadMarker::TOutcome> &marks) {
        for (const TUploadMarker::TOutcome &mark : marks) {
            const auto line = std::find_if(outcomes.begin(), outcomes.end(), [&mark](const TOutcomeLine &l) {
                return !l.settled && l.masterId == mark.masterId;
            });
            if (line == outcomes.end())
                continue;
            if (mark.kind == TUploadMarker::TKind::NotWritten) {
                // Its connection could not be opened: marked here, as the orders after it will be.
                marksHere = true;
                if (markingError.isEmpty())
                    markHere(*line, mark.expectedReopens);
                else
                    *line = {line->masterId, true, TOutcomeLine::Failed,
                             QStringLiteral("Order %1: FAILED - the close stopped before it was marked uploaded")
                                 .arg(line->masterId)};
                continue;
            }
            line->settled = true;
            if (mark.kind == TUploadMarker::TKind::Marked) {
                line->text = QStringLiteral("Order %1: OK").arg(mark.masterId);
                continue;
            }
            line->kind = TOutcomeLine::Failed;
            line->text = QStringLiteral("Order %1: FAILED - %2").arg(mark.masterId).arg(mark.message);
            // The database failed under us: stop here; the orders taken and not marked are sent again next time.
            if (mark.kind == TUploadMarker::TKind::Failed && markingError.isEmpty()) {
                markingError =
                    QStringLiteral("Order %1 was taken by the back office but could not be marked uploaded: %2")
                        .arg(mark.masterId)
                        .arg(mark.message);
            }
        }
        logSettled();
    };
    const auto settled = [&outcomes](qint64 masterId, decltype(TOutcomeLine::kind) kind, const QString &text) {
        outcomes.push_back({masterId, true, kind, text});
    };

    QList<TSnapshot> batch;
    int batchStart = 0;
    int index = -1;
    for (int row = 0; row < pending.rowCount(); ++row) {
        const qint64 masterId = pending.value(row, QStringLiteral("Master_ID")).toLongLong();
        const QString payOption = pending.value(row, QStringLiteral("Order_PayOption")).toString();
        if (row == batchStart + batch.size()) {
            batchStart = row;
            ++index;
            QList<TSnapshot> built;
            std::optional<TSnapshotReader::TBatch> ahead;
            if (index > 0 && reader)
                ahead = reader->next();
            if (ahead) {
                for (const OrderJsonHelper::TOrderJsonResult &result : std::as_const(*ahead))
                    built << snapshotOf(result);
            } else {
                built = buildSnapshots(batchIds[index]);
            }
            batch.clear();
            for (int r = row, next = 0; r < batchEnds[index]; ++r) {
                batch << (isForcedClosed(pending.value(r, QStringLiteral("Order_PayOption")).toString())
                              ? TSnapshot()
                              : built.value(next++));
            }
        }
        if (isForcedClosed(payOption)) {
            settled(masterId, TOutcomeLine::Skipped,
                    QStringLiteral("Order %1: Skipped as it is closed forcefully").arg(masterId));
        } else {
            const TSnapshot snapshot = std::exchange(batch[row - batchStart], TSnapshot());
            if (!snapshot.ok) {
                settled(masterId, TOutcomeLine::Failed,
                        QStringLiteral("Order %1 JSON Error: %2").arg(masterId).arg(snapshot.error));
            } else {
                const TCloseDayResult sent = CloseDayService::UploadFullOrder(snapshot.json, &connections);
                if (!sent.Success) {
                    settled(masterId, TOutcomeLine::Failed,
                            QStringLiteral("Order %1: FAILED - %2").arg(masterId).arg(sent.Message));
                } else {
                    outcomes.push_back({masterId, false, TOutcomeLine::Success, QString()});
                    if (marksHere)
                        markHere(outcomes.back(), snapshot.reopenCount);
                    else
                        marker->add(masterId, snapshot.reopenCount);
                }
            }
        }
        settle(marker->take(MarksAhead, m_scope.Connection));
        logSettled();
        if (!markingError.isEmpty())
            break;
    }
    settle(marker->take(0, m_scope.Connection));
    marker.reset();

    reader.reset();
    deferredFlush.reset();

    if (FFailed > 0) {
        log(QStringLiteral("Upload finished with errors. Cannot proceed to EOD."), true);
        log(QStringLiteral("The working day was not closed."), true);
        result.Outcome = TCloseDayOutcome::UploadErrors;
        result.Message = QStringLiteral("Upload Errors Detected. Please retry.");
        result.Details = markingError.isEmpty()
                             ? QStringLiteral("%1 of %2 orders could not be uploaded. The working day was not closed; "
                                              "orders already uploaded are not sent again.")
                                   .arg(FFailed)
                                   .arg(FTotal)
                             : markingError + QStringLiteral("\nThe working day was not closed.");
        return result;
    }

    log(QStringLiteral("=== END OF DAY PROCEDURES ==="));
    QStringList failures;
    bool recorded = true;
    const bool stepsDone = runEndOfDaySteps(&failures, &recorded);
    if (!recorded) {
        // A step whose outcome is not written down would be lost with the day: the day stays open.
        log(QStringLiteral("Working Date: NOT CHANGED - the end-of-day steps could not be recorded"), true);
        ++FEodSteps;
        Q_EMIT countersChanged();
        result.Outcome = TCloseDayOutcome::FlipFailed;
        result.Message = QStringLiteral("Working Date: FAILED to update local DB");
        result.Details = failures.join(u'\n') +
                         QStringLiteral("\n\nThe sales were uploaded, but the working date was not changed. Prepare "
                                        "and upload again to finish the close; steps the back office took are "
                                        "not asked for again once they are recorded.");
        return result;
    }

    // Every order is uploaded: the day closes whatever the back office said to the steps, and the steps it
    // refused stay pending for the next close.
    const bool flipped = FlipWorkingDate();
    ++FEodSteps;
    Q_EMIT countersChanged();
    const QString pendingNote =
        QStringLiteral("They are kept as pending and sent again, before anything else, by the next close.");
    if (!flipped) {
        log(QStringLiteral("Working Date: FAILED to update local DB"), true);
        result.Outcome = TCloseDayOutcome::FlipFailed;
        result.Message = QStringLiteral("Working Date: FAILED to update local DB");
        result.Details = QStringLiteral("The sales were uploaded, but the working date was not changed. Prepare and "
                                        "upload again to finish the close.");
        if (!stepsDone)
            result.Details += QStringLiteral("\n\nThese end-of-day steps failed:\n") + failures.join(u'\n');
        return result;
    }
    log(QStringLiteral("Working Date: FLIPPED SUCCESSFULY"));
    if (!stepsDone) {
        result.Outcome = TCloseDayOutcome::EndOfDayStepsFailed;
        result.Message = QStringLiteral("The working date was advanced, but some end-of-day steps failed.");
        result.Details = failures.join(u'\n') + QStringLiteral("\n\n") + pendingNote;
        return result;
    }
    result.Outcome = TCloseDayOutcome::Completed;
    result.Message = QStringLiteral("End of Day Complete. System Date Updated.");
    return result;
}

bool TCloseDayService::FlipWorkingDate()
{
    TTransaction tx(m_scope.Connection);
    const QString beginError = tx.begin();
    if (!beginError.isEmpty()) {
        log(QStringLiteral("Fatal DB Error during Flip: ") + beginError, true);
        return false;
    }
    const QDateTime closedAt = now();
    QDateTime newDay;
    try {
        const TDatabaseParameters day =
            tenantParameters(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)});
        auto settings = run(m_scope.Connection, SettingsForUpdateSql, day);
        if (!settings->next())
            throw ECloseDayRefused(NotConfiguredText);
        if (settings->integer(QStringLiteral("Same_Day")) != 1)
            throw ECloseDayRefused(QStringLiteral("The working day was already closed on another terminal."));
        if (HasOpenOrders())
            throw ECloseDayRefused(QStringLiteral("Orders were opened on another terminal during the close. Close "
                                                  "them, then prepare and upload again."));
        auto leftBehind = run(m_scope.Connection, LeftBehindSql, day);
        if (leftBehind->next() && leftBehind->integer(QStringLiteral("Cnt")) > 0)
            throw ECloseDayRefused(QStringLiteral("%1 orders of this working day were closed during the close and "
                                                  "are not uploaded yet. Prepare and upload again.")
                                       .arg(leftBehind->integer(QStringLiteral("Cnt"))));
        auto updated = run(m_scope.Connection, WorkingDateUpdateTodayIsSql,
                           tenantParameters(m_scope, {P::DateTime(QStringLiteral("Last_Closed_Day"), closedAt),
                                                      P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
        if (updated->rowCount() != 1 || !updated->next())
            throw ECloseDayRefused(QStringLiteral("The working day was already closed on another terminal."));
        newDay = updated->dateTime(QStringLiteral("Working_Date"));
        run(m_scope.Connection, ResetCountersSql, tenantParameters(m_scope));
        run(m_scope.Connection, MarkServedSql, tenantParameters(m_scope));
        run(m_scope.Connection, MarkNotedSql, tenantParameters(m_scope));
        tx.commit();
    } catch (const EDatabaseError &e) {
        tx.rollback();
        log(QStringLiteral("Flip Date Logic Error: ") + e.message(), true);
        return false;
    }
    FWorkingDate = newDay;
    Q_EMIT workingDateChanged(FWorkingDate);
    return true;
}
