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
// terminal asks the back office twice for one. A step is written as being sent (committed) before its request
// goes, its outcome after: a close cut off in between leaves it "Sending", which the next close treats as of
// unknown outcome.
const QString StepSending = QStringLiteral("Sending");
const QString StepDone = QStringLiteral("Done");
const QString StepRefused = QStringLiteral("Refused");
const QString StepUncertain = QStringLiteral("Uncertain");
const char *const StepOrderSql =
    "CASE Step_Name WHEN 'Revenue Voucher' THEN 1 WHEN 'Cost Voucher' THEN 2 WHEN 'Manager Report' THEN 3 ELSE 4 END";
// Steps not made yet, this working day's and the days' before.
const char *const OpenStepsSql =
    "SELECT Working_Date, Step_Name, Cashier_Name, COALESCE(Store_ID, 0) AS Store_ID, Step_State, Sent_At, "
    "Last_Error FROM EndOfDaySteps WHERE {TENANT} AND Completed_At IS NULL AND Working_Date <= :Working_Date "
    "ORDER BY Working_Date, %1";
const char *const DoneStepsSql = "SELECT Step_Name FROM EndOfDaySteps WHERE {TENANT} AND Working_Date = :Working_Date "
                                 "AND Completed_At IS NOT NULL";
// Nothing is written over a step made meanwhile: no row comes back then.
const char *const RecordSendingSql =
    "INSERT INTO EndOfDaySteps (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Step_Name, Cashier_Name, "
    "Store_ID, Attempts, Step_State, Sent_At) VALUES (:Customer_ID, :Restaurant_ID, :Outlet_ID, :Working_Date, "
    ":Step_Name, :Cashier_Name, :Store_ID, 1, :Step_State, :Sent_At) "
    "ON CONFLICT (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Step_Name) DO UPDATE SET "
    "Attempts = EndOfDaySteps.Attempts + 1, Step_State = EXCLUDED.Step_State, Sent_At = EXCLUDED.Sent_At "
    "WHERE EndOfDaySteps.Completed_At IS NULL RETURNING Attempts";
const char *const RecordOutcomeSql =
    "UPDATE EndOfDaySteps SET Step_State = :Step_State, Last_Error = :Last_Error, "
    "Completed_At = CASE WHEN :Done = 1 THEN LOCALTIMESTAMP(3) END "
    "WHERE {TENANT} AND Working_Date = :Working_Date AND Step_Name = :Step_Name AND Completed_At IS NULL";
constexpr int StepNameWidth = 50;
constexpr int StepCashierWidth = 255;
constexpr int StepErrorWidth = 1000;
constexpr int StepStateWidth = 20;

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

QString stepDoneText(const QString &step)
{
    return step == ReportStep ? QStringLiteral("Generated") : QStringLiteral("Created");
}

QString stepKey(const QDate &day, const QString &step)
{
    return day.toString(Qt::ISODate) + u'|' + step;
}

// Why a step's outcome is not known, from its row.
QString uncertainWhy(const QString &state, const QDateTime &sentAt, const QString &sentBy, const QString &lastError)
{
    const QString when = sentAt.isValid()
                             ? QStringLiteral(" at %1").arg(sentAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))
                             : QString();
    const QString who = sentBy.trimmed().isEmpty() ? QString() : QStringLiteral(" by %1").arg(sentBy.trimmed());
    if (state == StepSending)
        return QStringLiteral("It was sent%1%2, and the close stopped before the back office's answer was recorded.")
            .arg(when, who);
    if (state == StepUncertain)
        return QStringLiteral("It was sent%1%2, and the back office gave no clear answer: %3")
            .arg(when, who, lastError.trimmed().isEmpty() ? QStringLiteral("no answer") : lastError.trimmed());
    return QStringLiteral("An earlier version of the terminal left it unfinished%1.")
        .arg(lastError.trimmed().isEmpty() ? QString() : QStringLiteral(": ") + lastError.trimmed());
}

// Where the manager looks for it.
QString uncertainCheck(const QString &step, const QString &outlet, const QDate &day, qint64 storeId)
{
    const QString date = day.toString(QStringLiteral("dd/MM/yyyy"));
    if (step == RevenueStep)
        return QStringLiteral("Check the back office's vouchers of outlet %1 for a revenue voucher of %2.")
            .arg(outlet, date);
    if (step == CostStep)
        return QStringLiteral("Check the back office's vouchers of outlet %1 for a cost voucher of %2 (store %3).")
            .arg(outlet, date)
            .arg(storeId);
    return QStringLiteral("Check the back office's manager reports of outlet %1 for the report of %2.")
        .arg(outlet, date);
}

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
    // Steps an earlier close could not finish: named now, so that the back office can be looked at before the
    // upload asks about them.
    try {
        for (const TUncertainStep &step : UncertainSteps()) {
            log(stepLabel(step.WorkingDate, step.StepName) + QStringLiteral(": OUTCOME NOT KNOWN - ") + step.Why, true);
            log(step.WhatToCheck + QStringLiteral(" The upload asks before it is sent again."));
        }
    } catch (const EDatabaseError &) {
        // The upload reads them again, and says what is wrong with the database.
    }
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

QString TCloseDayService::stepLabel(const QDate &day, const QString &step) const
{
    return day == FWorkingDate.date()
               ? step
               : QStringLiteral("%1 of %2").arg(step, day.toString(QStringLiteral("yyyy-MM-dd")));
}

QList<TUncertainStep> TCloseDayService::UncertainSteps()
{
    QList<TUncertainStep> steps;
    auto rows = run(m_scope.Connection, QString::fromLatin1(OpenStepsSql).arg(QLatin1String(StepOrderSql)),
                    tenantParameters(m_scope, {P::Date(QStringLiteral("Working_Date"), FWorkingDate.date())}));
    while (rows->next()) {
        const QString state = rows->text(QStringLiteral("Step_State"));
        if (state == StepRefused)
            continue;
        TUncertainStep step;
        step.WorkingDate = rows->value(QStringLiteral("Working_Date")).toDate();
        step.StepName = rows->text(QStringLiteral("Step_Name"));
        step.SentAt = rows->dateTime(QStringLiteral("Sent_At"));
        step.SentBy = rows->text(QStringLiteral("Cashier_Name"));
        step.LastError = rows->text(QStringLiteral("Last_Error"));
        step.IdempotencyKey = CloseDayService::IdempotencyKey(m_scope.Outlet_ID, step.WorkingDate, step.StepName);
        const QString day = QLocale::c().toString(step.WorkingDate, QStringLiteral("ddd dd/MM/yyyy"));
        step.Why = uncertainWhy(state, step.SentAt, step.SentBy, step.LastError);
        step.WhatToCheck = uncertainCheck(step.StepName, m_scope.Outlet_ID, step.WorkingDate,
                                          rows->value(QStringLiteral("Store_ID")).toLongLong());
        step.Question = QStringLiteral("The %1 of %2 may already be in the back office.").arg(step.StepName, day);
        step.Details =
            step.Why + QStringLiteral("\n\n") + step.WhatToCheck +
            QStringLiteral("\n\nSend Again: it goes to the back office once more, with the same key (%1), by which the "
                           "back office can drop a repeat.\nIt Is There: it is recorded as made and not sent.\nNot "
                           "Now: it stays as it is, and the next close asks again.")
                .arg(step.IdempotencyKey);
        steps << step;
    }
    return steps;
}

void TCloseDayService::askAboutUncertainSteps()
{
    m_sendAgain.clear();
    if (!m_options.askUncertainStep)
        return;
    QList<TUncertainStep> steps;
    try {
        steps = UncertainSteps();
    } catch (const EDatabaseError &) {
        return; // the steps' own statements say what is wrong with the database
    }
    for (const TUncertainStep &step : std::as_const(steps)) {
        const QString label = stepLabel(step.WorkingDate, step.StepName);
        switch (m_options.askUncertainStep(step)) {
        case TUncertainStepAnswer::SendAgain:
            m_sendAgain.insert(stepKey(step.WorkingDate, step.StepName));
            log(label + QStringLiteral(": to be sent again, as %1 confirmed it is not in the back office")
                            .arg(m_scope.CashierName));
            break;
        case TUncertainStepAnswer::AlreadyThere:
            try {
                recordStepOutcome(step.WorkingDate, step.StepName, StepDone,
                                  QStringLiteral("Found in the back office by %1").arg(m_scope.CashierName));
                log(label +
                    QStringLiteral(": recorded as made, as %1 found it in the back office").arg(m_scope.CashierName));
            } catch (const EDatabaseError &e) {
                log(label + QStringLiteral(": could not be recorded as made: ") + e.message(), true);
            }
            break;
        case TUncertainStepAnswer::NotNow:
            log(label + QStringLiteral(": left as it is; the next close asks again"));
            break;
        }
    }
}

void TCloseDayService::recordStepOutcome(const QDate &day, const QString &step, const QString &state,
                                         const QString &note)
{
    run(m_scope.Connection, RecordOutcomeSql,
        tenantParameters(
            m_scope,
            {P::Date(QStringLiteral("Working_Date"), day),
             P::WideString(QStringLiteral("Step_Name"), step, StepNameWidth),
             P::WideString(QStringLiteral("Step_State"), state, StepStateWidth),
             P::Flag(QStringLiteral("Done"), state == StepDone),
             note.isEmpty() ? P::Null(QStringLiteral("Last_Error"), TFieldType::ftWideString, StepErrorWidth)
                            : P::WideString(QStringLiteral("Last_Error"), note.left(StepErrorWidth), StepErrorWidth)}));
}

bool TCloseDayService::sendStep(const QDate &day, const QString &step, const QString &cashier, qint64 storeId,
                                const QString &label, TStepsReport *report)
{
    const QString outlet = m_scope.Outlet_ID;
    // Written down before the request goes: a close cut off while it waits leaves a step the next one asks about
    // instead of sending it again.
    try {
        auto written =
            run(m_scope.Connection, RecordSendingSql,
                tenantParameters(m_scope, {P::Date(QStringLiteral("Working_Date"), day),
                                           P::WideString(QStringLiteral("Step_Name"), step, StepNameWidth),
                                           P::WideString(QStringLiteral("Cashier_Name"), cashier.left(StepCashierWidth),
                                                         StepCashierWidth),
                                           P::LargeInt(QStringLiteral("Store_ID"), storeId),
                                           P::WideString(QStringLiteral("Step_State"), StepSending, StepStateWidth),
                                           P::DateTime(QStringLiteral("Sent_At"), now())}));
        if (!written->next()) {
            log(label + QStringLiteral(": ") + stepDoneText(step) + QStringLiteral(" earlier"));
            return true;
        }
    } catch (const EDatabaseError &e) {
        report->failures.append(
            label + QStringLiteral(": NOT SENT - it could not be recorded as being sent (%1)").arg(e.message()));
        log(report->failures.constLast(), true);
        report->recorded = false;
        return false;
    }

    const QString key = CloseDayService::IdempotencyKey(outlet, day, step);
    TCloseDayResult result;
    if (step == RevenueStep)
        result = CloseDayService::GenerateRevenueVoucher(outlet, cashier, day, key);
    else if (step == CostStep)
        result = CloseDayService::GenerateCostVoucher(outlet, QString::number(storeId), cashier, day, key);
    else
        result = CloseDayService::GenerateManagerReport(outlet, day, key);

    using TOutcome = TCloseDayResult::TOutcome;
    QString state = StepDone;
    if (result.Success) {
        log(label + QStringLiteral(": ") + stepDoneText(step));
    } else {
        report->failures.append(label + QStringLiteral(": FAILED - ") + result.Message);
        log(report->failures.constLast(), true);
        if (result.Outcome == TOutcome::Unknown) {
            state = StepUncertain;
            report->uncertain = true;
            log(QStringLiteral("The back office may have made it: it is not sent again before someone has looked for "
                               "it there; the next close asks."),
                true);
        } else {
            state = StepRefused;
            report->refused = true;
        }
    }
    try {
        recordStepOutcome(day, step, state, result.Success ? QString() : result.Message);
    } catch (const EDatabaseError &e) {
        // Left as being sent: the next close asks whether it was made rather than sending it again.
        report->failures.append(label + QStringLiteral(": its outcome could not be recorded (%1); the next close asks "
                                                       "whether it was made.")
                                            .arg(e.message()));
        log(report->failures.constLast(), true);
        report->uncertain = true;
        return false;
    }
    return result.Success;
}

void TCloseDayService::runEndOfDaySteps(TStepsReport *report)
{
    const QDate day = FWorkingDate.date();

    // Steps of earlier working days left open go first, then this day's three in their order.
    TCapturedRecordset open;
    QStringList done;
    try {
        open = run(m_scope.Connection, QString::fromLatin1(OpenStepsSql).arg(QLatin1String(StepOrderSql)),
                   tenantParameters(m_scope, {P::Date(QStringLiteral("Working_Date"), day)}))
                   ->capture();
        auto doneRows = run(m_scope.Connection, DoneStepsSql,
                            tenantParameters(m_scope, {P::Date(QStringLiteral("Working_Date"), day)}));
        while (doneRows->next())
            done << doneRows->text(QStringLiteral("Step_Name"));
    } catch (const EDatabaseError &e) {
        report->failures.append(QStringLiteral("The end-of-day steps could not be read: ") + e.message());
        log(report->failures.constLast(), true);
        report->recorded = false;
        return;
    }
    // A step left open is sent again when it was refused, or when a person said so; otherwise it waits.
    const auto sendOpen = [&](int row) {
        const QDate stepDay = open.value(row, QStringLiteral("Working_Date")).toDate();
        const QString step = open.value(row, QStringLiteral("Step_Name")).toString();
        const QString label = stepLabel(stepDay, step);
        if (open.value(row, QStringLiteral("Step_State")).toString() == StepRefused ||
            m_sendAgain.contains(stepKey(stepDay, step))) {
            sendStep(stepDay, step, open.value(row, QStringLiteral("Cashier_Name")).toString(),
                     open.value(row, QStringLiteral("Store_ID")).toLongLong(), label, report);
            return;
        }
        report->failures.append(label + QStringLiteral(": NOT SENT - its outcome is not known; it is sent again only "
                                                       "once someone has found it is not in the back office."));
        log(report->failures.constLast(), true);
        report->uncertain = true;
    };
    QHash<QString, int> openToday;
    for (int row = 0; row < open.rowCount(); ++row) {
        if (open.value(row, QStringLiteral("Working_Date")).toDate() < day)
            sendOpen(row);
        else
            openToday.insert(open.value(row, QStringLiteral("Step_Name")).toString(), row);
    }

    for (const QString &step : {RevenueStep, CostStep, ReportStep}) {
        if (done.contains(step))
            log(step + QStringLiteral(": ") + stepDoneText(step) + QStringLiteral(" earlier for this working day"));
        else if (openToday.contains(step))
            sendOpen(openToday.value(step));
        else
            sendStep(day, step, m_scope.CashierName, m_scope.Default_Store_ID, step, report);
        ++FEodSteps;
        Q_EMIT countersChanged();
    }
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
    // Before anything travels: a person decides about the steps an earlier close could not finish.
    askAboutUncertainSteps();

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
    // Each order's cells are read by their column's place, looked up once.
    const int idColumn = pending.columnIndex(QStringLiteral("Master_ID"));
    const int payOptionColumn = pending.columnIndex(QStringLiteral("Order_PayOption"));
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
            if (!isForcedClosed(pending.value(r, payOptionColumn).toString()))
                ids << pending.value(r, idColumn).toLongLong();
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
        const qint64 masterId = pending.value(row, idColumn).toLongLong();
        const QString payOption = pending.value(row, payOptionColumn).toString();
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
                batch << (isForcedClosed(pending.value(r, payOptionColumn).toString()) ? TSnapshot()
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

    // The vouchers count the day's sales once: no order may be left out of them. An order of the day closed or
    // opened on another terminal since the list was read stops the close before they are asked for, so that the
    // next run uploads it and then asks for them.
    QString leftBehind;
    try {
        leftBehind = ordersLeftBehind();
    } catch (const EDatabaseError &e) {
        leftBehind = QStringLiteral("Database Error: ") + e.message();
    }
    if (!leftBehind.isEmpty()) {
        log(leftBehind, true);
        log(QStringLiteral("The end-of-day steps were not sent and the working day was not closed."), true);
        result.Outcome = TCloseDayOutcome::UploadErrors;
        result.Message = QStringLiteral("The working day was not closed.");
        result.Details = leftBehind + QStringLiteral("\nThe end-of-day steps were not sent; orders already uploaded "
                                                     "are not sent again.");
        return result;
    }

    log(QStringLiteral("=== END OF DAY PROCEDURES ==="));
    TStepsReport steps;
    runEndOfDaySteps(&steps);
    const QString failures = steps.failures.join(u'\n');
    if (!steps.recorded) {
        // A step that could not be written down would be lost with the day: the day stays open.
        log(QStringLiteral("Working Date: NOT CHANGED - the end-of-day steps could not be recorded"), true);
        ++FEodSteps;
        Q_EMIT countersChanged();
        result.Outcome = TCloseDayOutcome::FlipFailed;
        result.Message =
            QStringLiteral("The end-of-day steps could not be recorded; the working date was not changed.");
        result.Details =
            failures + QStringLiteral("\n\nThe sales were uploaded, but the working date was not changed. Prepare "
                                      "and upload again to finish the close; steps the back office took are "
                                      "not asked for again once they are recorded.");
        return result;
    }

    // Every order is uploaded: the day closes whatever the back office said to the steps, and the steps it
    // did not take stay open for the next close.
    const bool flipped = FlipWorkingDate();
    ++FEodSteps;
    Q_EMIT countersChanged();
    QStringList notes;
    if (steps.refused)
        notes << QStringLiteral("They are kept as pending and sent again, before anything else, by the next close.");
    if (steps.uncertain)
        notes << QStringLiteral("A step the back office may have made is not sent again before someone has looked "
                                "for it there: the next close names it and asks.");
    const QString pendingNote = notes.join(u' ');
    const bool stepsDone = steps.failures.isEmpty();
    if (!flipped) {
        log(QStringLiteral("Working Date: FAILED to update local DB"), true);
        result.Outcome = TCloseDayOutcome::FlipFailed;
        result.Message = QStringLiteral("Working Date: FAILED to update local DB");
        result.Details = QStringLiteral("The sales were uploaded, but the working date was not changed. Prepare and "
                                        "upload again to finish the close.");
        if (!stepsDone)
            result.Details += QStringLiteral("\n\nThese end-of-day steps failed:\n") + failures;
        return result;
    }
    log(QStringLiteral("Working Date: FLIPPED SUCCESSFULY"));
    if (!stepsDone) {
        result.Outcome = TCloseDayOutcome::EndOfDayStepsFailed;
        result.Message = QStringLiteral("The working date was advanced, but some end-of-day steps failed.");
        result.Details = failures + (pendingNote.isEmpty() ? QString() : QStringLiteral("\n\n") + pendingNote);
        return result;
    }
    result.Outcome = TCloseDayOutcome::Completed;
    result.Message = QStringLiteral("End of Day Complete. System Date Updated.");
    return result;
}

QString TCloseDayService::ordersLeftBehind()
{
    if (HasOpenOrders())
        return QStringLiteral("Orders were opened on another terminal during the close. Close them, then prepare and "
                              "upload again.");
    auto leftBehind = run(m_scope.Connection, LeftBehindSql,
                          tenantParameters(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
    if (leftBehind->next() && leftBehind->integer(QStringLiteral("Cnt")) > 0)
        return QStringLiteral("%1 orders of this working day were closed during the close and are not uploaded yet. "
                              "Prepare and upload again.")
            .arg(leftBehind->integer(QStringLiteral("Cnt")));
    return QString();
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
        if (const QString refusal = ordersLeftBehind(); !refusal.isEmpty())
            throw ECloseDayRefused(refusal);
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
