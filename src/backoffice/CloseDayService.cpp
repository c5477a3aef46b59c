#include "backoffice/CloseDayService.h"

#include "backoffice/CloseDayRequests.h"
#include "backoffice/CloseDaySnapshotReader.h"
#include "backoffice/CloseDayUploadMarker.h"
#include "core/DbCallDeadline.h"
#include "core/DbTransaction.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QLocale>
#include <algorithm>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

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
        TDbTransaction tx(m_scope.Connection);
        try {
            tx.begin();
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
    TDbTransaction tx(m_scope.Connection);
    try {
        tx.begin();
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
    TDbTransaction tx(m_scope.Connection);
    const QString beginError = tx.tryBegin("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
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
                const QString error = tx.tryBegin("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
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
    TCloseDayUploadMarker::MarkOne(m_scope.Connection, tenantParameters(m_scope), MasterID, expectedReopenCount);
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
    std::optional<TCloseDayUploadMarker> marker(std::in_place, m_scope.Connection, tenantParameters(m_scope));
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
    std::unique_ptr<TCloseDaySnapshotReader> reader;
    if (!m_options.snapshot && batchIds.size() > 1)
        reader = std::make_unique<TCloseDaySnapshotReader>(m_scope.Connection, m_scope.CustomerID, m_scope.RestaurantID,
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
    const auto settle = [&](const QList<TCloseDayUploadMarker::TOutcome> &marks) {
        for (const TCloseDayUploadMarker::TOutcome &mark : marks) {
            const auto line = std::find_if(outcomes.begin(), outcomes.end(), [&mark](const TOutcomeLine &l) {
                return !l.settled && l.masterId == mark.masterId;
            });
            if (line == outcomes.end())
                continue;
            if (mark.kind == TCloseDayUploadMarker::TKind::NotWritten) {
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
            if (mark.kind == TCloseDayUploadMarker::TKind::Marked) {
                line->text = QStringLiteral("Order %1: OK").arg(mark.masterId);
                continue;
            }
            line->kind = TOutcomeLine::Failed;
            line->text = QStringLiteral("Order %1: FAILED - %2").arg(mark.masterId).arg(mark.message);
            // The database failed under us: stop here; the orders taken and not marked are sent again next time.
            if (mark.kind == TCloseDayUploadMarker::TKind::Failed && markingError.isEmpty()) {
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
            std::optional<TCloseDaySnapshotReader::TBatch> ahead;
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
    TDbTransaction tx(m_scope.Connection);
    const QString beginError = tx.tryBegin();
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
