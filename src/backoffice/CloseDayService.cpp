/*
 * Closes one outlet's working day in two calls. Prepare checks under the settings row's lock and
 * counts the pending orders. UploadAndClose takes a database advisory lock shared by every
 * terminal of the outlet, checks again, uploads the pending orders through TCloseDayOrderUpload,
 * runs the end-of-day steps and advances the working date in one transaction. Progress reaches the
 * window only through the logLine, countersChanged and workingDateChanged signals. FWorkingDate is
 * the day the statements filter on; it changes only when reconnect reads it afresh or the flip
 * commits.
 */
#include "backoffice/CloseDayService.h"

#include "backoffice/CloseDayEndOfDaySteps.h"
#include "backoffice/CloseDayOrderUpload.h"
#include "backoffice/CloseDaySql.h"
#include "backoffice/CloseDayUploadMarker.h"
#include "core/DbTransaction.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QLocale>
#include <memory>
#include <utility>

namespace {

using P = TDatabaseParameter;
using CloseDaySql::run;
using CloseDaySql::tenant;

// The refusal texts are shared by Prepare, checkBeforeRun and the flip, so each path reports the
// same case in the same words.
const QString OpenOrdersText = QStringLiteral("CRITICAL: Open orders found. Close them first.");
const QString NotConfiguredText = QStringLiteral("The outlet working date is not configured.");
const QString AnotherTerminalText =
    QStringLiteral("Another terminal is closing this working day. Wait until it has finished, then prepare again.");
const QString ClosedElsewhereText = QStringLiteral("The working day was already closed on another terminal.");
const QString FlipFailedText = QStringLiteral("Working Date: FAILED to update local DB");

// Locks the outlet's settings row until the transaction ends, so the checks and flips of two
// terminals cannot interleave. A null Last_Closed_Day reads as one day before now, which passes
// the two-hour check. Same_Day is 1 only while the stored date still equals the one this service
// holds.
const char *const SettingsForUpdateSql =
    "SELECT Working_Date, COALESCE(Last_Closed_Day, LOCALTIMESTAMP(3) - INTERVAL '1 day') AS Last_Closed_DateTime, "
    "CASE WHEN Working_Date = :Working_Date THEN 1 ELSE 0 END AS Same_Day "
    "FROM POSGeneralSettings WHERE {TENANT} FOR UPDATE";
// Statuses compared as the engine compares them: another channel may write "closed" or " Closed ".
const QString ClosedLower = SqlLiteral::text(TFinancialStatus::Closed.toLower());
// Finds any order of the tenant, of whatever working day, whose status is not closed after
// trimming and lowering. LIMIT 1 is enough because the callers only ask whether one exists.
const QString NotClosedMastersSql =
    QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE {TENANT} AND lower(btrim(Financial_Status)) <> %1 LIMIT 1")
        .arg(ClosedLower);
// A null isUploaded counts as not uploaded. Force-closed orders are counted too, because the
// upload reports each of them as skipped.
const char *const PendingCountSql = "SELECT COUNT(1) AS Cnt FROM OrdersMaster WHERE {TENANT} "
                                    "AND Working_Date = :Working_Date AND COALESCE(isUploaded, 0) = 0";
// Ordered by Master_ID, so the upload sends and reports the orders in the same order on every run.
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
// Only counters flagged with Reset_At_Close_Day go back to zero; the others keep counting across
// days.
const char *const ResetCountersSql =
    "UPDATE OutletsCounters SET Counter_Value = 0 WHERE {TENANT} AND Reset_At_Close_Day = 1";
// Filtered by tenant alone, so every detail line already sent is set served, whatever order or day
// it belongs to.
const char *const MarkServedSql =
    "UPDATE OrdersDetails SET isServed = 1 WHERE {TENANT} AND isServed = 0 AND isSent = 1";
// Likewise, every unnoted after-kitchen void of the tenant is set noted, with no day filter.
const char *const MarkNotedSql = "UPDATE AfterKitchenVoids SET isNoted = 1 WHERE {TENANT} AND isNoted = 0";

// The C locale keeps the weekday abbreviation the same whatever the station's language.
QString dayText(const QDateTime &day)
{
    return QLocale::c().toString(day, QStringLiteral("ddd dd/MM/yyyy"));
}

QString dayChangedText(const QDateTime &currentDay)
{
    return QStringLiteral("The working day was changed on another terminal to %1. Close this window and open it again.")
        .arg(dayText(currentDay));
}

// What the checks before a close found under the lock of the outlet's settings row.
struct TPreparation {
    // The first check that fails decides, in this order: no settings row, an open order, a close
    // within two hours, a changed day. Only Ready carries a pending count.
    enum class TVerdict { Ready, NotConfigured, OpenOrders, ClosedRecently, DayChanged, DatabaseError };
    TVerdict verdict = TVerdict::Ready;
    QDateTime lastClosed;
    QDateTime currentDay;
    int pending = 0;
    QString databaseError;
};

// The checks in one short transaction that only reads under its lock; nothing is logged while the row is held.
TPreparation checkUnderSettingsLock(TCloseDayService &service)
{
    using TVerdict = TPreparation::TVerdict;
    const TCloseDayScope &scope = service.scope();
    TPreparation found;
    TDbTransaction tx(scope.Connection);
    try {
        tx.begin();
        // The row lock taken here lasts until the commit below, across the open-order check and
        // the count.
        auto settings = run(scope.Connection, SettingsForUpdateSql,
                            tenant(scope, {P::DateTime(QStringLiteral("Working_Date"), service.FWorkingDate)}));
        if (!settings->next()) {
            found.verdict = TVerdict::NotConfigured;
        } else if (service.HasOpenOrders()) {
            found.verdict = TVerdict::OpenOrders;
        } else {
            found.lastClosed = settings->dateTime(QStringLiteral("Last_Closed_DateTime"));
            found.currentDay = settings->dateTime(QStringLiteral("Working_Date"));
            // A close less than two hours ago is refused. Last closed at 21:00 with now 22:30
            // gives a limit of 20:30; 21:00 is later, so the verdict is ClosedRecently.
            if (found.lastClosed > service.now().addSecs(-120 * 60))
                found.verdict = TVerdict::ClosedRecently;
            else if (settings->integer(QStringLiteral("Same_Day")) != 1)
                found.verdict = TVerdict::DayChanged;
            else
                found.pending = service.CountPendingOrders();
        }
        // Ends the read-only transaction and so releases the settings row's lock before anything
        // is logged.
        tx.commitWithoutFlush();
    } catch (const EDatabaseError &e) {
        found.verdict = TVerdict::DatabaseError;
        found.databaseError = e.message();
    }
    return found;
}

} // namespace

// A plain copy of the terminal's scope with the tenant's ids spread out; the working date is taken
// once, here.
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

// The end-of-day steps get the service's clock and log through lambdas that capture this; the
// service owns those steps in m_steps.
TCloseDayService::TCloseDayService(TCloseDayScope scope, TCloseDayOptions options, QObject *parent)
    : QObject(parent), FWorkingDate(scope.WorkingDate), m_scope(std::move(scope)), m_options(std::move(options)),
      m_steps(std::make_unique<TCloseDayEndOfDaySteps>(
          m_scope, [this] { return now(); }, [this](const QString &text, bool isError) { log(text, isError); }))
{}

TCloseDayService::~TCloseDayService()
{
    // Releases the outlet's run lock if this service still holds it; otherwise nothing happens.
    releaseRunLock();
}

QDateTime TCloseDayService::now() const
{
    // An injected clock, when the options give one, replaces system time both for the two-hour
    // check and for Last_Closed_Day.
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

bool TCloseDayService::HasOpenOrders()
{
    return run(m_scope.Connection, NotClosedMastersSql, tenant(m_scope))->next();
}

int TCloseDayService::CountPendingOrders()
{
    auto q = run(m_scope.Connection, PendingCountSql,
                 tenant(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
    // No row reads as zero pending orders.
    return q->next() ? q->integer(QStringLiteral("Cnt")) : 0;
}

void TCloseDayService::MarkOrderUploaded(qint64 MasterID, int expectedReopenCount)
{
    TCloseDayUploadMarker::MarkOne(m_scope.Connection, tenant(m_scope), MasterID, expectedReopenCount);
}

QList<TUncertainStep> TCloseDayService::UncertainSteps()
{
    return m_steps->uncertain(FWorkingDate.date());
}

bool TCloseDayService::reconnect()
{
    // An empty text means the connection is usable, whether or not it had to be reopened;
    // otherwise the text is logged and the caller stops.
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
        // The scope's copy changes as well, so code that reads m_scope sees the same day as
        // FWorkingDate.
        FWorkingDate = m_scope.WorkingDate = day;
        Q_EMIT workingDateChanged(FWorkingDate);
    }
    return true;
}

// ---- Preparation ------------------------------------------------------------------------------------

bool TCloseDayService::Prepare()
{
    using TVerdict = TPreparation::TVerdict;
    // The day close waits for the database and the back office as long as they may take.
    const TLongCallScope longCalls(m_scope.Connection);
    ResetCounters();
    log(QStringLiteral("Preparing EOD..."));
    if (!reconnect())
        return false;

    // Read under the settings row's lock, logged after it is released: the log lets window events run.
    const TPreparation found = checkUnderSettingsLock(*this);
    // The three verdicts that end preparation at once. ClosedRecently and DayChanged are reported
    // below, after the checking line.
    switch (found.verdict) {
    case TVerdict::NotConfigured:
        log(NotConfiguredText, true);
        return false;
    case TVerdict::OpenOrders:
        log(OpenOrdersText, true);
        return false;
    case TVerdict::DatabaseError:
        log(QStringLiteral("Database Error: ") + found.databaseError, true);
        return false;
    case TVerdict::ClosedRecently:
    case TVerdict::DayChanged:
    case TVerdict::Ready:
        break;
    }

    log(QStringLiteral("Checking last closing date/time..."));
    if (found.verdict == TVerdict::ClosedRecently) {
        log(QString());
        log(QStringLiteral("Working day was last closed at ") +
                found.lastClosed.toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QStringLiteral("."),
            true);
        log(QStringLiteral("Closing the working day more than once within 2 hours is not allowed."), true);
        log(QString());
        return false;
    }
    if (found.verdict == TVerdict::DayChanged) {
        log(dayChangedText(found.currentDay), true);
        return false;
    }

    FTotal = found.pending;
    Q_EMIT countersChanged();
    if (FTotal == 0)
        log(QStringLiteral("No pending orders. Ready to close."));
    else
        log(QStringLiteral("Found %1 pending orders.").arg(FTotal));
    // Steps an earlier close could not finish: named now, so that the back office can be looked at before the
    // upload asks about them.
    try {
        // Reading the uncertain steps can throw a database error. It is dropped, so preparation
        // still succeeds.
        for (const TUncertainStep &step : UncertainSteps()) {
            log(TCloseDayEndOfDaySteps::label(FWorkingDate.date(), step.WorkingDate, step.StepName) +
                    QStringLiteral(": OUTCOME NOT KNOWN - ") + step.Why,
                true);
            log(step.WhatToCheck + QStringLiteral(" The upload asks before it is sent again."));
        }
    } catch (const EDatabaseError &) {
        // The upload reads them again, and says what is wrong with the database.
    }
    return true;
}

// ---- Upload and close -------------------------------------------------------------------------------

TCloseDayRunResult TCloseDayService::UploadAndClose()
{
    const TLongCallScope longCalls(m_scope.Connection);
    TCloseDayRunResult refused;
    refused.Outcome = TCloseDayOutcome::Refused;
    log(QStringLiteral("=== STARTING UPLOAD ==="));

    if (!reconnect())
        return refused;
    // The marks go on a connection of their own while the next orders travel; it opens meanwhile.
    auto marker = std::make_unique<TCloseDayUploadMarker>(m_scope.Connection, tenant(m_scope));
    // When beginRun refuses, the marker made above is destroyed by this return, before any order
    // travels.
    if (!beginRun())
        return refused;
    // Whatever path leaves this method after the lock was taken, this guard's destructor releases
    // the lock, exceptions included.
    struct TRunLockRelease {
        TCloseDayService *service;
        ~TRunLockRelease() { service->releaseRunLock(); }
    } release{this};
    // Before anything travels: a person decides about the steps an earlier close could not finish.
    m_steps->askAbout(FWorkingDate.date(), m_options.askUncertainStep);

    TCapturedRecordset pending;
    // The list is read after the lock and the checks, so it includes orders closed since Prepare;
    // uploadOrders adjusts the total to match it.
    if (!readPendingOrders(&pending))
        return refused;
    const QString markingError = uploadOrders(pending, std::move(marker));
    // One failed order stops the close before any end-of-day step. markingError, when set, names
    // an order that was taken but whose mark failed on the database.
    if (FFailed > 0)
        return uploadFailed(markingError);
    // Checked outside a transaction; the flip checks the same thing again under the settings row's
    // lock.
    if (const QString leftBehind = leftBehindByTheUpload(); !leftBehind.isEmpty())
        return stoppedBeforeTheSteps(leftBehind);

    log(QStringLiteral("=== END OF DAY PROCEDURES ==="));
    const TCloseDayStepsReport steps = runEndOfDaySteps();
    if (!steps.recorded)
        return stepsNotRecorded(steps);
    // Every order is uploaded: the day closes whatever the back office said to the steps, and the steps it
    // did not take stay open for the next close.
    return flipAfterSteps(steps);
}

bool TCloseDayService::beginRun()
{
    QString refusal;
    // The lock is taken first, so the checks run only on the one terminal that holds it. A refused
    // check releases the lock again, so another terminal may start.
    if (takeRunLock(&refusal) && checkBeforeRun(&refusal))
        return true;
    log(refusal, true);
    releaseRunLock();
    return false;
}

qint64 TCloseDayService::runLockKey() const
{
    // FNV-1a: the same key on every terminal of the outlet.
    const QByteArray text = QStringLiteral("pelvoro-day-close/%1/%2/%3")
                                .arg(m_scope.CustomerID)
                                .arg(m_scope.RestaurantID)
                                .arg(m_scope.OutletID)
                                .toLatin1();
    // Each Latin-1 byte of the text is XORed in and the hash is then multiplied, in 64-bit
    // unsigned arithmetic that wraps. The result is reinterpreted as signed for the lock key
    // parameter.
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
        // pg_try_advisory_lock returns at once: true when this session got the lock, false when
        // another session holds it. The lock belongs to the session, not to a transaction, so it
        // survives the commits that follow.
        auto q = std::make_unique<TSqlStatement>(
            m_scope.Connection, QStringLiteral("SELECT pg_try_advisory_lock(:Lock_Key) AS Taken"),
            TDatabaseParameters{P::LargeInt(QStringLiteral("Lock_Key"), runLockKey())});
        q->exec();
        // No row and a false value both count as not taken.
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
    // Cleared before the unlock, so a failing unlock is not tried again later by the destructor.
    m_holdsRunLock = false;
    try {
        TSqlStatement(m_scope.Connection, QStringLiteral("SELECT pg_advisory_unlock(:Lock_Key)"),
                      {P::LargeInt(QStringLiteral("Lock_Key"), runLockKey())})
            .exec();
    } catch (const EDatabaseError &) {
        // A lost connection has released it already.
    }
}

// Takes the same settings-row lock as Prepare, checked again now that the run lock is held, since
// the day may have changed or an order been opened since. The two-hour check is not repeated here.
bool TCloseDayService::checkBeforeRun(QString *refusal)
{
    TDbTransaction tx(m_scope.Connection);
    try {
        tx.begin();
        auto settings = run(m_scope.Connection, SettingsForUpdateSql,
                            tenant(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
        if (!settings->next())
            *refusal = NotConfiguredText;
        else if (settings->integer(QStringLiteral("Same_Day")) != 1)
            *refusal = dayChangedText(settings->dateTime(QStringLiteral("Working_Date")));
        else if (HasOpenOrders())
            *refusal = OpenOrdersText;
        tx.commitWithoutFlush();
    } catch (const EDatabaseError &e) {
        *refusal = QStringLiteral("Database Error: ") + e.message();
    }
    return refusal->isEmpty();
}

// A database error is logged and becomes false, and the caller refuses the run.
bool TCloseDayService::readPendingOrders(TCapturedRecordset *pending)
{
    try {
        *pending = run(m_scope.Connection, PendingListSql,
                       tenant(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}))
                       ->capture();
        return true;
    } catch (const EDatabaseError &e) {
        log(QStringLiteral("Database Error: ") + e.message(), true);
        return false;
    }
}

QString TCloseDayService::uploadOrders(const TCapturedRecordset &pending, std::unique_ptr<TCloseDayUploadMarker> marker)
{
    // Orders closed since the preparation are part of the day as well.
    if (pending.rowCount() != FTotal) {
        FTotal = pending.rowCount();
        Q_EMIT countersChanged();
    }
    using TKind = TCloseDayOrderUpload::TKind;
    // Each settled order adds to one counter by its kind, so skipped orders count as processed but
    // not as failures.
    TCloseDayOrderUpload upload(m_scope, m_options.snapshot, [this](TKind kind, const QString &line) {
        if (kind == TKind::Success)
            ++FSuccess;
        else if (kind == TKind::Skipped)
            ++FSkipped;
        else
            ++FFailed;
        // The order's line comes before it is counted as processed, as the progress shows it.
        log(line, kind == TKind::Failed);
        ++FProcessed;
        Q_EMIT countersChanged();
    });
    return upload.run(pending, std::move(marker));
}

TCloseDayRunResult TCloseDayService::uploadFailed(const QString &markingError)
{
    log(QStringLiteral("Upload finished with errors. Cannot proceed to EOD."), true);
    log(QStringLiteral("The working day was not closed."), true);
    TCloseDayRunResult result;
    result.Outcome = TCloseDayOutcome::UploadErrors;
    result.Message = QStringLiteral("Upload Errors Detected. Please retry.");
    // Without a marking error, the details count the failed orders against the total. With one,
    // its text names the order that was taken but not marked.
    result.Details = markingError.isEmpty()
                         ? QStringLiteral("%1 of %2 orders could not be uploaded. The working day was not closed; "
                                          "orders already uploaded are not sent again.")
                               .arg(FFailed)
                               .arg(FTotal)
                         : markingError + QStringLiteral("\nThe working day was not closed.");
    return result;
}

// The vouchers count the day's sales once: no order may be left out of them. An order of the day closed or opened on
// another terminal since the list was read stops the close before they are asked for, so that the next run uploads
// it and then asks for them.
QString TCloseDayService::leftBehindByTheUpload()
{
    // A database error during this check also stops the close, with its text as the reason.
    try {
        return ordersLeftBehind();
    } catch (const EDatabaseError &e) {
        return QStringLiteral("Database Error: ") + e.message();
    }
}

TCloseDayRunResult TCloseDayService::stoppedBeforeTheSteps(const QString &leftBehind)
{
    log(leftBehind, true);
    log(QStringLiteral("The end-of-day steps were not sent and the working day was not closed."), true);
    TCloseDayRunResult result;
    result.Outcome = TCloseDayOutcome::UploadErrors;
    result.Message = QStringLiteral("The working day was not closed.");
    result.Details = leftBehind + QStringLiteral("\nThe end-of-day steps were not sent; orders already uploaded "
                                                 "are not sent again.");
    return result;
}

TCloseDayStepsReport TCloseDayService::runEndOfDaySteps()
{
    // The callback counts each step as it finishes and signals the change.
    return m_steps->run(FWorkingDate.date(), [this] {
        ++FEodSteps;
        Q_EMIT countersChanged();
    });
}

TCloseDayRunResult TCloseDayService::stepsNotRecorded(const TCloseDayStepsReport &steps)
{
    // A step that could not be written down would be lost with the day: the day stays open.
    log(QStringLiteral("Working Date: NOT CHANGED - the end-of-day steps could not be recorded"), true);
    // Counts the flip's step here just as flipAfterSteps does, even though the date is not
    // changed.
    ++FEodSteps;
    Q_EMIT countersChanged();
    TCloseDayRunResult result;
    result.Outcome = TCloseDayOutcome::FlipFailed;
    result.Message = QStringLiteral("The end-of-day steps could not be recorded; the working date was not changed.");
    result.Details = steps.failures.join(u'\n') +
                     QStringLiteral("\n\nThe sales were uploaded, but the working date was not changed. Prepare "
                                    "and upload again to finish the close; steps the back office took are "
                                    "not asked for again once they are recorded.");
    return result;
}

TCloseDayRunResult TCloseDayService::flipAfterSteps(const TCloseDayStepsReport &steps)
{
    // The flip runs even when some steps failed; only steps that could not be recorded stop it,
    // which is handled above.
    const bool flipped = FlipWorkingDate();
    ++FEodSteps;
    Q_EMIT countersChanged();
    const QString failures = steps.failures.join(u'\n');
    const bool stepsDone = steps.failures.isEmpty();
    TCloseDayRunResult result;
    if (!flipped) {
        log(FlipFailedText, true);
        result.Outcome = TCloseDayOutcome::FlipFailed;
        result.Message = FlipFailedText;
        result.Details = QStringLiteral("The sales were uploaded, but the working date was not changed. Prepare and "
                                        "upload again to finish the close.");
        if (!stepsDone)
            result.Details += QStringLiteral("\n\nThese end-of-day steps failed:\n") + failures;
        return result;
    }
    log(QStringLiteral("Working Date: FLIPPED SUCCESSFULY"));
    if (!stepsDone) {
        QStringList notes;
        // refused and uncertain can both be set, and then both notes appear, joined with a space.
        if (steps.refused)
            notes << QStringLiteral("They are kept as pending and sent again, before anything else, by the next "
                                    "close.");
        if (steps.uncertain)
            notes << QStringLiteral("A step the back office may have made is not sent again before someone has "
                                    "looked for it there: the next close names it and asks.");
        const QString pendingNote = notes.join(u' ');
        result.Outcome = TCloseDayOutcome::EndOfDayStepsFailed;
        result.Message = QStringLiteral("The working date was advanced, but some end-of-day steps failed.");
        result.Details = failures + (pendingNote.isEmpty() ? QString() : QStringLiteral("\n\n") + pendingNote);
        return result;
    }
    result.Outcome = TCloseDayOutcome::Completed;
    result.Message = QStringLiteral("End of Day Complete. System Date Updated.");
    return result;
}

// ---- The flip of the working date -------------------------------------------------------------------

bool TCloseDayService::FlipWorkingDate()
{
    // One transaction covers the checks, the new date and the resets, so nothing is committed
    // unless each step returns normally.
    TDbTransaction tx(m_scope.Connection);
    const QString beginError = tx.tryBegin();
    if (!beginError.isEmpty()) {
        log(QStringLiteral("Fatal DB Error during Flip: ") + beginError, true);
        return false;
    }
    const QDateTime closedAt = now();
    QDateTime newDay;
    try {
        // The row lock taken first makes a second terminal's flip wait here until this one commits
        // or rolls back; it then finds Same_Day 0.
        checkFlipAllowed();
        checkNothingLeftBehind();
        newDay = advanceWorkingDate(closedAt);
        resetForTheNextDay();
        tx.commit();
    } catch (const EDatabaseError &e) {
        tx.rollback();
        log(QStringLiteral("Flip Date Logic Error: ") + e.message(), true);
        return false;
    }
    // The service takes the new day only after the commit, so a rolled-back flip leaves
    // FWorkingDate unchanged.
    FWorkingDate = newDay;
    Q_EMIT workingDateChanged(FWorkingDate);
    return true;
}

void TCloseDayService::checkFlipAllowed()
{
    auto settings = run(m_scope.Connection, SettingsForUpdateSql,
                        tenant(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
    if (!settings->next())
        throw ECloseDayRefused(NotConfiguredText);
    // The stored date no longer matches the one this service holds: another terminal has advanced
    // it.
    if (settings->integer(QStringLiteral("Same_Day")) != 1)
        throw ECloseDayRefused(ClosedElsewhereText);
}

QString TCloseDayService::ordersLeftBehind()
{
    // Open orders are checked first, because their text asks for a different action. The count
    // below leaves out force-closed orders, which the upload skips and never marks uploaded.
    if (HasOpenOrders())
        return QStringLiteral("Orders were opened on another terminal during the close. Close them, then prepare and "
                              "upload again.");
    auto leftBehind = run(m_scope.Connection, LeftBehindSql,
                          tenant(m_scope, {P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
    // Only a positive count refuses; no row reads as nothing left behind.
    if (leftBehind->next() && leftBehind->integer(QStringLiteral("Cnt")) > 0)
        return QStringLiteral("%1 orders of this working day were closed during the close and are not uploaded yet. "
                              "Prepare and upload again.")
            .arg(leftBehind->integer(QStringLiteral("Cnt")));
    return QString();
}

void TCloseDayService::checkNothingLeftBehind()
{
    if (const QString refusal = ordersLeftBehind(); !refusal.isEmpty())
        throw ECloseDayRefused(refusal);
}

// The WHERE on the old date makes the update a compare-and-set: if another terminal advanced the
// date first, no row changes and the flip is refused. RETURNING hands back the stored date after
// one day was added.
QDateTime TCloseDayService::advanceWorkingDate(const QDateTime &closedAt)
{
    auto updated = run(m_scope.Connection, WorkingDateUpdateTodayIsSql,
                       tenant(m_scope, {P::DateTime(QStringLiteral("Last_Closed_Day"), closedAt),
                                        P::DateTime(QStringLiteral("Working_Date"), FWorkingDate)}));
    if (updated->rowCount() != 1 || !updated->next())
        throw ECloseDayRefused(ClosedElsewhereText);
    return updated->dateTime(QStringLiteral("Working_Date"));
}

void TCloseDayService::resetForTheNextDay()
{
    // Runs inside the flip's transaction, so these resets commit or roll back together with the
    // new working date.
    run(m_scope.Connection, ResetCountersSql, tenant(m_scope));
    run(m_scope.Connection, MarkServedSql, tenant(m_scope));
    run(m_scope.Connection, MarkNotedSql, tenant(m_scope));
}
