/*
 * Keeps each working day's three end-of-day steps in the EndOfDaySteps table and drives them
 * against the back office. run() reads the open and the done steps, sends open steps of earlier
 * days first, then today's three in fixed order through send(), which records a step as Sending
 * before calling the service and records its outcome after. askAbout(), called before run(), asks
 * a person about steps of unknown outcome and fills m_sendAgain, which run() consults. run() turns
 * the database errors it catches into report lines.
 */
#include "backoffice/CloseDayEndOfDaySteps.h"

#include "backoffice/CloseDayRequests.h"
#include "backoffice/CloseDaySql.h"
#include "core/SqlStatement.h"

#include <QHash>
#include <QLocale>

namespace {

using P = TDatabaseParameter;
using CloseDaySql::tenant;

// A close cut off between a step's two writes leaves it "Sending", which the next close treats as of unknown
// outcome.
const QString StepSending = QStringLiteral("Sending");
// The only state written with Completed_At set: the back office made the step, or a person found
// it there.
const QString StepDone = QStringLiteral("Done");
// A refused step stays open and is sent again by the next run without a question; uncertain()
// skips it.
const QString StepRefused = QStringLiteral("Refused");
// The service answered with an unknown outcome; like Sending, such a step waits until a person
// answers for it.
const QString StepUncertain = QStringLiteral("Uncertain");
// Orders one day's steps revenue, cost, report; any other step name sorts last.
const char *const StepOrderSql =
    "CASE Step_Name WHEN 'Revenue Voucher' THEN 1 WHEN 'Cost Voucher' THEN 2 WHEN 'Manager Report' THEN 3 ELSE 4 END";
// Steps not made yet, this working day's and the days' before.
const char *const OpenStepsSql =
    "SELECT Working_Date, Step_Name, Cashier_Name, COALESCE(Store_ID, 0) AS Store_ID, Step_State, Sent_At, "
    "Last_Error FROM EndOfDaySteps WHERE {TENANT} AND Completed_At IS NULL AND Working_Date <= :Working_Date "
    "ORDER BY Working_Date, %1";
// Only this working day's completed steps are read; completed steps of earlier days are already
// excluded from the open-steps query.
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
// Done = 1 stamps Completed_At; every other state leaves it null, so the step stays open. The
// Completed_At IS NULL condition keeps a completed step from being overwritten.
const char *const RecordOutcomeSql =
    "UPDATE EndOfDaySteps SET Step_State = :Step_State, Last_Error = :Last_Error, "
    "Completed_At = CASE WHEN :Done = 1 THEN LOCALTIMESTAMP(3) END "
    "WHERE {TENANT} AND Working_Date = :Working_Date AND Step_Name = :Step_Name AND Completed_At IS NULL";
// Cashier name and note are cut to their widths with left() before binding; step names and states
// are bound as they are.
constexpr int StepNameWidth = 50;
constexpr int StepCashierWidth = 255;
constexpr int StepErrorWidth = 1000;
constexpr int StepStateWidth = 20;

// These names must match the literals in StepOrderSql, or their rows sort last among the open
// steps.
const QString RevenueStep = QStringLiteral("Revenue Voucher");
const QString CostStep = QStringLiteral("Cost Voucher");
const QString ReportStep = QStringLiteral("Manager Report");

QString openStepsSql()
{
    // The %1 in the query becomes the CASE expression, so rows come by working day, then by step
    // order.
    return QString::fromLatin1(OpenStepsSql).arg(QLatin1String(StepOrderSql));
}

QString stepDoneText(const QString &step)
{
    // Only the manager report is "Generated"; both vouchers are "Created".
    return step == ReportStep ? QStringLiteral("Generated") : QStringLiteral("Created");
}

QString stepKey(const QDate &day, const QString &step)
{
    // The ISO day and step name joined by '|'; askAbout() stores keys built this way and run()
    // looks them up, so both must build them through this function.
    return day.toString(Qt::ISODate) + u'|' + step;
}

// Why a step's outcome is not known, from its row.
QString uncertainWhy(const QString &state, const QDateTime &sentAt, const QString &sentBy, const QString &lastError)
{
    // Both parts are empty when absent, so the sentence then reads just "It was sent, and ...".
    const QString when = sentAt.isValid()
                             ? QStringLiteral(" at %1").arg(sentAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))
                             : QString();
    const QString who = sentBy.trimmed().isEmpty() ? QString() : QStringLiteral(" by %1").arg(sentBy.trimmed());
    // Refused rows never reach this function; any state other than Sending or Uncertain gets the
    // last text.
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
    // Only the cost voucher's text names a store, since it is the only step whose request carries
    // one.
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

TCloseDayEndOfDaySteps::TCloseDayEndOfDaySteps(const TCloseDayScope &scope, std::function<QDateTime()> clock, TLog log)
    : m_scope(scope), m_clock(std::move(clock)), m_log(std::move(log))
{}

QString TCloseDayEndOfDaySteps::label(const QDate &workingDay, const QDate &day, const QString &step)
{
    // A step of an earlier day is labelled with that day as yyyy-MM-dd after "of".
    return day == workingDay ? step : QStringLiteral("%1 of %2").arg(step, day.toString(QStringLiteral("yyyy-MM-dd")));
}

void TCloseDayEndOfDaySteps::fail(TCloseDayStepsReport *report, const QString &line)
{
    // Each failure is both collected for the user and logged as an error.
    report->failures.append(line);
    m_log(line, true);
}

QList<TUncertainStep> TCloseDayEndOfDaySteps::uncertain(const QDate &workingDay) const
{
    QList<TUncertainStep> steps;
    // Uses the same open-steps query as run(), so the questions come in the order in which run()
    // meets the steps.
    auto rows = CloseDaySql::run(m_scope.Connection, openStepsSql(),
                                 tenant(m_scope, {P::Date(QStringLiteral("Working_Date"), workingDay)}));
    while (rows->next()) {
        const QString state = rows->text(QStringLiteral("Step_State"));
        // Refused steps are sent again without a question, so they are not uncertain.
        if (state == StepRefused)
            continue;
        TUncertainStep step;
        step.WorkingDate = rows->value(QStringLiteral("Working_Date")).toDate();
        step.StepName = rows->text(QStringLiteral("Step_Name"));
        step.SentAt = rows->dateTime(QStringLiteral("Sent_At"));
        step.SentBy = rows->text(QStringLiteral("Cashier_Name"));
        step.LastError = rows->text(QStringLiteral("Last_Error"));
        // The key depends only on outlet, day and step, so every sending of a step carries the
        // same one.
        step.IdempotencyKey = CloseDayService::IdempotencyKey(m_scope.Outlet_ID, step.WorkingDate, step.StepName);
        // QLocale::c() keeps the weekday name independent of the system locale.
        const QString day = QLocale::c().toString(step.WorkingDate, QStringLiteral("ddd dd/MM/yyyy"));
        step.Why = uncertainWhy(state, step.SentAt, step.SentBy, step.LastError);
        // Store_ID comes through COALESCE, so a step without a store shows store 0.
        step.WhatToCheck = uncertainCheck(step.StepName, m_scope.Outlet_ID, step.WorkingDate,
                                          rows->value(QStringLiteral("Store_ID")).toLongLong());
        step.Question = QStringLiteral("The %1 of %2 may already be in the back office.").arg(step.StepName, day);
        // Details joins why, where to look and the meaning of each of the three answers, naming
        // the key the resend will carry.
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

void TCloseDayEndOfDaySteps::askAbout(const QDate &workingDay, const TAsk &ask)
{
    // Cleared first, so answers from an earlier call never carry over, even when no ask is given.
    m_sendAgain.clear();
    // Without ask nothing is queued, so run() leaves every step of unknown outcome unsent.
    if (!ask)
        return;
    QList<TUncertainStep> steps;
    try {
        steps = uncertain(workingDay);
    } catch (const EDatabaseError &) {
        return; // the steps' own statements say what is wrong with the database
    }
    for (const TUncertainStep &step : std::as_const(steps)) {
        const QString stepLabel = label(workingDay, step.WorkingDate, step.StepName);
        switch (ask(step)) {
        case TUncertainStepAnswer::SendAgain:
            // Only queued here; run() does the sending when it meets this key.
            m_sendAgain.insert(stepKey(step.WorkingDate, step.StepName));
            m_log(stepLabel + QStringLiteral(": to be sent again, as %1 confirmed it is not in the back office")
                                  .arg(m_scope.CashierName),
                  false);
            break;
        case TUncertainStepAnswer::AlreadyThere:
            try {
                // Recording it Done sets Completed_At, which removes it from the open steps, so
                // run() does not send it.
                recordOutcome(step.WorkingDate, step.StepName, StepDone,
                              QStringLiteral("Found in the back office by %1").arg(m_scope.CashierName));
                m_log(stepLabel + QStringLiteral(": recorded as made, as %1 found it in the back office")
                                      .arg(m_scope.CashierName),
                      false);
            } catch (const EDatabaseError &e) {
                // A failed write is only logged; the step stays open and the next close asks about
                // it again.
                m_log(stepLabel + QStringLiteral(": could not be recorded as made: ") + e.message(), true);
            }
            break;
        case TUncertainStepAnswer::NotNow:
            // Nothing is written, so the step's row stays as it was.
            m_log(stepLabel + QStringLiteral(": left as it is; the next close asks again"), false);
            break;
        }
    }
}

void TCloseDayEndOfDaySteps::recordOutcome(const QDate &day, const QString &step, const QString &state,
                                           const QString &note)
{
    // An empty note binds Last_Error as null, a longer note is cut to StepErrorWidth; only a row
    // still open is updated, so no match changes nothing.
    CloseDaySql::run(m_scope.Connection, RecordOutcomeSql,
                     tenant(m_scope, {P::Date(QStringLiteral("Working_Date"), day),
                                      P::WideString(QStringLiteral("Step_Name"), step, StepNameWidth),
                                      P::WideString(QStringLiteral("Step_State"), state, StepStateWidth),
                                      P::Flag(QStringLiteral("Done"), state == StepDone),
                                      note.isEmpty() ? P::Null(QStringLiteral("Last_Error"), TFieldType::ftWideString,
                                                               StepErrorWidth)
                                                     : P::WideString(QStringLiteral("Last_Error"),
                                                                     note.left(StepErrorWidth), StepErrorWidth)}));
}

bool TCloseDayEndOfDaySteps::send(const QDate &day, const QString &step, const QString &cashier, qint64 storeId,
                                  const QString &label, TCloseDayStepsReport *report)
{
    const QString outlet = m_scope.Outlet_ID;
    // Written down before the request goes: a close cut off while it waits leaves a step the next one asks about
    // instead of sending it again.
    try {
        // Inserts the step as Sending with one attempt, or on an open row adds an attempt and
        // resets state and sent time; a completed row makes the upsert return no row.
        auto written = CloseDaySql::run(
            m_scope.Connection, RecordSendingSql,
            tenant(m_scope,
                   {P::Date(QStringLiteral("Working_Date"), day),
                    P::WideString(QStringLiteral("Step_Name"), step, StepNameWidth),
                    P::WideString(QStringLiteral("Cashier_Name"), cashier.left(StepCashierWidth), StepCashierWidth),
                    P::LargeInt(QStringLiteral("Store_ID"), storeId),
                    P::WideString(QStringLiteral("Step_State"), StepSending, StepStateWidth),
                    P::DateTime(QStringLiteral("Sent_At"), m_clock())}));
        // No row back means the step was completed meanwhile, so it counts as taken and nothing is
        // sent.
        if (!written->next()) {
            m_log(label + QStringLiteral(": ") + stepDoneText(step) + QStringLiteral(" earlier"), false);
            return true;
        }
    } catch (const EDatabaseError &e) {
        fail(report,
             label + QStringLiteral(": NOT SENT - it could not be recorded as being sent (%1)").arg(e.message()));
        // recorded = false tells the caller that this step was not sent at all.
        report->recorded = false;
        return false;
    }

    const QString key = CloseDayService::IdempotencyKey(outlet, day, step);
    TCloseDayResult result;
    // The store id is passed only to the cost voucher, as its decimal text.
    if (step == RevenueStep)
        result = CloseDayService::GenerateRevenueVoucher(outlet, cashier, day, key);
    else if (step == CostStep)
        result = CloseDayService::GenerateCostVoucher(outlet, QString::number(storeId), cashier, day, key);
    else
        result = CloseDayService::GenerateManagerReport(outlet, day, key);

    using TOutcome = TCloseDayResult::TOutcome;
    // Stays Done only on success; a failure picks Uncertain or Refused below.
    QString state = StepDone;
    if (result.Success) {
        m_log(label + QStringLiteral(": ") + stepDoneText(step), false);
    } else {
        fail(report, label + QStringLiteral(": FAILED - ") + result.Message);
        // An Unknown outcome must not be sent again unasked, so it is stored Uncertain; every
        // other failure is stored Refused and sent again by the next close.
        if (result.Outcome == TOutcome::Unknown) {
            state = StepUncertain;
            report->uncertain = true;
            m_log(QStringLiteral("The back office may have made it: it is not sent again before someone has looked "
                                 "for it there; the next close asks."),
                  true);
        } else {
            state = StepRefused;
            report->refused = true;
        }
    }
    try {
        // Success clears Last_Error to null; a failure stores the back office's message.
        recordOutcome(day, step, state, result.Success ? QString() : result.Message);
    } catch (const EDatabaseError &e) {
        // Left as being sent: the next close asks whether it was made rather than sending it again.
        fail(report, label + QStringLiteral(": its outcome could not be recorded (%1); the next close asks "
                                            "whether it was made.")
                                 .arg(e.message()));
        report->uncertain = true;
        // Returns false even when the back office took the step, because that is not recorded.
        return false;
    }
    return result.Success;
}

TCloseDayStepsReport TCloseDayEndOfDaySteps::run(const QDate &workingDay, const std::function<void()> &stepDone)
{
    TCloseDayStepsReport report;
    const QDate day = workingDay;

    // Steps of earlier working days left open go first, then this day's three in their order.
    TCapturedRecordset open;
    QStringList done;
    try {
        // Captured so that sendOpen can read any row by index.
        open = CloseDaySql::run(m_scope.Connection, openStepsSql(),
                                tenant(m_scope, {P::Date(QStringLiteral("Working_Date"), day)}))
                   ->capture();
        auto doneRows = CloseDaySql::run(m_scope.Connection, DoneStepsSql,
                                         tenant(m_scope, {P::Date(QStringLiteral("Working_Date"), day)}));
        // Names of this day's completed steps; run() checks them before sending anything for
        // today.
        while (doneRows->next())
            done << doneRows->text(QStringLiteral("Step_Name"));
    } catch (const EDatabaseError &e) {
        fail(&report, QStringLiteral("The end-of-day steps could not be read: ") + e.message());
        report.recorded = false;
        return report;
    }
    // A step left open is sent again when it was refused, or when a person said so; otherwise it waits.
    const auto sendOpen = [&](int row) {
        const QDate stepDay = open.value(row, QStringLiteral("Working_Date")).toDate();
        const QString step = open.value(row, QStringLiteral("Step_Name")).toString();
        const QString stepLabel = label(day, stepDay, step);
        // Refused rows and rows queued by askAbout() are sent; every other open row is reported
        // and left untouched.
        if (open.value(row, QStringLiteral("Step_State")).toString() == StepRefused ||
            m_sendAgain.contains(stepKey(stepDay, step))) {
            send(stepDay, step, open.value(row, QStringLiteral("Cashier_Name")).toString(),
                 open.value(row, QStringLiteral("Store_ID")).toLongLong(), stepLabel, &report);
            return;
        }
        fail(&report, stepLabel + QStringLiteral(": NOT SENT - its outcome is not known; it is sent again only "
                                                 "once someone has found it is not in the back office."));
        report.uncertain = true;
    };
    // Today's open rows by step name, held back so they are handled in the fixed step order below.
    QHash<QString, int> openToday;
    for (int row = 0; row < open.rowCount(); ++row) {
        // Earlier days' rows go out at once, in query order: by day, then step order.
        if (open.value(row, QStringLiteral("Working_Date")).toDate() < day)
            sendOpen(row);
        else
            openToday.insert(open.value(row, QStringLiteral("Step_Name")).toString(), row);
    }

    // Each of today's steps is logged as made earlier, handled as an open row, or sent fresh with
    // this close's cashier and default store; stepDone follows each of the three, whatever
    // happened.
    for (const QString &step : {RevenueStep, CostStep, ReportStep}) {
        if (done.contains(step))
            m_log(step + QStringLiteral(": ") + stepDoneText(step) + QStringLiteral(" earlier for this working day"),
                  false);
        else if (openToday.contains(step))
            sendOpen(openToday.value(step));
        else
            send(day, step, m_scope.CashierName, m_scope.Default_Store_ID, step, &report);
        stepDone();
    }
    // The flags sum up every step handled in this run, earlier days' included.
    return report;
}
