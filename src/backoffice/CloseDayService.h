// The day-close service: order upload, end-of-day requests and the working-date advance.
#pragma once

#include "backoffice/OrderJsonHelper.h"
#include "core/SqlStatement.h"
#include "core/TerminalScope.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

class TCloseDayEndOfDaySteps;
class TCloseDayUploadMarker;
struct TCloseDayStepsReport;

// A check of the day close refused a step (the order or the working day changed meanwhile); nothing of the
// step was stored. Caught before the database's own failures, which it derives from.
class ECloseDayRefused : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The outlet and the people a day close works for.
struct TCloseDayScope {
    QSqlDatabase Connection;
    qint64 CustomerID = 0;
    qint64 RestaurantID = 0;
    qint64 OutletID = 0;
    // The outlet id as the station's settings hold it: what the back office is sent.
    QString Outlet_ID;
    QString CashierName;
    qint64 Default_Store_ID = 0;
    // The working day being closed, read once when the close starts (invalid while the database could not
    // be reached); the reader reads it again for a close that started without it.
    QDateTime WorkingDate;
    std::function<QDateTime()> WorkingDateReader;

    // The connection, tenant, logged-in user and store of the terminal scope, and its working date read
    // now (ids that are not numbers are 0).
    static TCloseDayScope fromScope(const TTerminalScope &scope);
};

// An end-of-day step whose outcome is not known: it was sent, and no answer of the back office was recorded (the
// close was cut off while it waited, the back office did not answer, or answered with a server error), so it may or
// may not have been made. It is not sent again unless a person, having looked in the back office, says so.
struct TUncertainStep {
    QDate WorkingDate;
    QString StepName; // "Revenue Voucher", "Cost Voucher", "Manager Report"
    QDateTime SentAt; // when it was last sent; invalid when not known
    QString SentBy;   // the cashier of that close
    QString LastError;
    QString IdempotencyKey;
    // For the manager: why its outcome is unknown, where to look for it; the question, and the details under it
    // (why, where to look and what each answer does).
    QString Why;
    QString WhatToCheck;
    QString Question;
    QString Details;
};

enum class TUncertainStepAnswer {
    SendAgain,    // not in the back office: sent once more, with the same key
    AlreadyThere, // found in the back office: recorded as made, not sent
    NotNow,       // left as it is; the next close asks again
};

struct TCloseDayOptions {
    // The terminal's present time (the 2-hour rule, the closing time written at the flip).
    std::function<QDateTime()> clock;
    // The order snapshot to upload, built one order at a time; when empty, OrderJsonHelper::BuildOrderJsons
    // builds a whole batch of them from one set of statements.
    std::function<OrderJsonHelper::TOrderJsonResult(const QSqlDatabase &, int64_t, int64_t, int64_t, int64_t)> snapshot;
    // Asked about each end-of-day step whose outcome is not known, before the upload; without it such a step is
    // left as it is (never sent again blindly).
    std::function<TUncertainStepAnswer(const TUncertainStep &)> askUncertainStep;
};

enum class TCloseDayOutcome {
    Completed,           // every order uploaded, the three end-of-day requests taken, the working date advanced
    Refused,             // nothing was attempted (another terminal, a changed day, open orders, a database error)
    UploadErrors,        // some orders were not uploaded; the day stays open
    EndOfDayStepsFailed, // the sales are uploaded and the working date advanced, but a voucher or the manager
                         // report failed: it stays pending and the next close sends it first (or, when the back
                         // office may have made it, asks before sending it again)
    FlipFailed,          // every order was uploaded but the working date could not be advanced
};

struct TCloseDayRunResult {
    TCloseDayOutcome Outcome = TCloseDayOutcome::Refused;
    QString Message; // for the user; empty when the log says it all
    QString Details; // what follows the message
};

// The day close of one outlet: the checks before it, the upload of the working day's orders, the
// end-of-day requests and the advance of the working date. Runs on the thread of its connection (the
// main thread with the shared connection in the terminal) and blocks while a request runs; progress
// arrives through the signals, each of which may process window events.
class TCloseDayService : public QObject
{
    Q_OBJECT
public:
    explicit TCloseDayService(TCloseDayScope scope, TCloseDayOptions options = {}, QObject *parent = nullptr);
    ~TCloseDayService() override;

    const TCloseDayScope &scope() const { return m_scope; }
    QDateTime now() const;

    // Counters of the last preparation and the current run.
    int FTotal = 0;
    int FProcessed = 0;
    int FSuccess = 0;
    int FSkipped = 0;
    int FFailed = 0;
    // End-of-day steps done in this run (0..4).
    int FEodSteps = 0;
    // The working day the service closes; the next day after a successful close.
    QDateTime FWorkingDate;

    void ResetCounters();

    // The checks before a close, under the lock of the outlet's settings row: no open order anywhere in
    // the outlet, no close in the last 2 hours, the working day still the one this close started with;
    // then the count of orders to upload. True when the upload may run.
    bool Prepare();
    // Asks about the end-of-day steps whose outcome is not known (askUncertainStep), then uploads every pending
    // order; only when all were taken: the end-of-day steps that earlier closes left pending, then this day's
    // vouchers and manager report, then the advance of the working date, whatever the back office said to the
    // steps. Each step is recorded as being sent (committed) before its request goes, and its outcome after;
    // a step the back office took is never asked for again, one it refused is sent again by the next close,
    // and one whose outcome is not known only when a person confirms. Every sending of a step carries the same
    // idempotency key.
    TCloseDayRunResult UploadAndClose();

    // The end-of-day steps of this working day and the days before whose outcome is not known. Raises
    // EDatabaseError.
    QList<TUncertainStep> UncertainSteps();

    // Any order of the outlet, of any working date, that is not closed. Raises EDatabaseError.
    bool HasOpenOrders();
    // Orders of the working day not uploaded yet, force-closed ones included. Raises EDatabaseError.
    int CountPendingOrders();
    // Marks the order and its voids and reopen records uploaded, in one statement. With
    // `expectedReopenCount` >= 0 it refuses an order that is no longer closed or was reopened since its
    // snapshot was taken (it is sent again by the next run): ECloseDayRefused. A database failure raises
    // EDatabaseError. Nothing is marked then.
    void MarkOrderUploaded(qint64 MasterID, int expectedReopenCount = -1);
    // The advance of the working date with the counters reset, sent lines served and voids noted, in one
    // transaction that holds the settings row and checks again that no order is open or left to upload.
    bool FlipWorkingDate();

Q_SIGNALS:
    // One line for the log; an empty text is an empty line.
    void logLine(const QString &text, bool isError);
    void countersChanged();
    void workingDateChanged(const QDateTime &workingDate);

private:
    void log(const QString &text, bool isError = false);
    // The connection opened again when the database dropped it, and the working day read when it could
    // not be at the start; false (logged) while the database is away.
    bool reconnect();

    // The steps of UploadAndClose, in their order.
    // The run's lock (one close of the outlet at a time), then the checks under the settings row's lock; false
    // (logged, nothing held) when the close may not run.
    bool beginRun();
    // The working day's orders not uploaded yet; false (logged) when they could not be read.
    bool readPendingOrders(TCapturedRecordset *pending);
    // Uploads them and counts each; what the database said to a mark that failed, else empty.
    QString uploadOrders(const TCapturedRecordset &pending, std::unique_ptr<TCloseDayUploadMarker> marker);
    TCloseDayRunResult uploadFailed(const QString &markingError);
    // Why the uploaded orders are not the whole day any more (ordersLeftBehind, a database failure worded), else
    // empty; and the close stopped for it before the end-of-day steps are asked for.
    QString leftBehindByTheUpload();
    TCloseDayRunResult stoppedBeforeTheSteps(const QString &leftBehind);
    TCloseDayStepsReport runEndOfDaySteps();
    // The day stays open: a step could not be written down, and would be lost with the day.
    TCloseDayRunResult stepsNotRecorded(const TCloseDayStepsReport &steps);
    // The flip, whatever the back office said to the steps; the result tells both.
    TCloseDayRunResult flipAfterSteps(const TCloseDayStepsReport &steps);
    void releaseRunLock();

    bool takeRunLock(QString *error);
    bool checkBeforeRun(QString *refusal);
    qint64 runLockKey() const;
    // FlipWorkingDate's parts, inside its transaction; a refusal raises ECloseDayRefused, a database failure
    // EDatabaseError. The day is still the one this close started with (its settings row locked till the end);
    void checkFlipAllowed();
    // no order of the outlet is open and no order of the day that is not force-closed is left to upload;
    void checkNothingLeftBehind();
    // Why the day cannot be closed with what was uploaded: an order open again, or one of the day closed on
    // another terminal after the list was read. Empty when it can; raises EDatabaseError.
    QString ordersLeftBehind();
    // the working date one day on and the closing time written (the new working date returned);
    QDateTime advanceWorkingDate(const QDateTime &closedAt);
    // the day's counters reset, its sent lines served and its voids noted.
    void resetForTheNextDay();

    TCloseDayScope m_scope;
    TCloseDayOptions m_options;
    bool m_holdsRunLock = false;
    std::unique_ptr<TCloseDayEndOfDaySteps> m_steps;
};
