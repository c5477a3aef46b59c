// The day close's end-of-day steps: the vouchers and the manager report of each working day, recorded as they go.
#pragma once

#include "backoffice/CloseDayService.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// What the end-of-day steps of a run came to.
struct TCloseDayStepsReport {
    QStringList failures;   // one line per step not taken, for the user
    bool refused = false;   // a step was refused: the next close sends it again
    bool uncertain = false; // a step's outcome is not known: the next close asks
    bool recorded = true;   // false: a step could not be recorded as sent, and was not sent
};

// The revenue voucher, the cost voucher and the manager report of a working day, kept per working day in the outlet
// database so that no restart and no other terminal asks the back office twice for one. A step is written as being
// sent (committed) before its request goes and its outcome after it; a close cut off in between leaves it of
// unknown outcome, which is sent again only when a person says so. Every sending of a step carries the same
// idempotency key. Runs on the thread of the scope's connection.
class TCloseDayEndOfDaySteps
{
public:
    using TLog = std::function<void(const QString &text, bool isError)>;
    using TAsk = std::function<TUncertainStepAnswer(const TUncertainStep &)>;

    // `scope` outlives the steps; `clock` gives the time a step is sent, `log` takes its lines.
    TCloseDayEndOfDaySteps(const TCloseDayScope &scope, std::function<QDateTime()> clock, TLog log);

    // The steps of `workingDay` and the days before whose outcome is not known. Raises EDatabaseError.
    QList<TUncertainStep> uncertain(const QDate &workingDay) const;
    // Before the upload: asks `ask` about each step of unknown outcome and does what the answer says (a step found
    // in the back office is recorded as made; one to send again is sent by the next run()). Without `ask` none is
    // sent again.
    void askAbout(const QDate &workingDay, const TAsk &ask);
    // The steps earlier working days left open, then the three of `workingDay` in their order, `stepDone` told after
    // each of the three. A step the back office took is never sent again, one it refused is, one of unknown outcome
    // only when askAbout() was told so.
    TCloseDayStepsReport run(const QDate &workingDay, const std::function<void()> &stepDone);

    // The step's name, with its working day when that is not `workingDay`.
    static QString label(const QDate &workingDay, const QDate &day, const QString &step);

private:
    // Records the step as being sent, sends it and records its outcome; logs it. True when the back office took it.
    bool send(const QDate &day, const QString &step, const QString &cashier, qint64 storeId, const QString &label,
              TCloseDayStepsReport *report);
    // Writes a step's outcome; `state` one of the step states, `note` the back office's words or a person's.
    void recordOutcome(const QDate &day, const QString &step, const QString &state, const QString &note);
    void fail(TCloseDayStepsReport *report, const QString &line);

    const TCloseDayScope &m_scope;
    std::function<QDateTime()> m_clock;
    TLog m_log;
    // Steps of unknown outcome that a person said to send again in this run ("yyyy-MM-dd|Step_Name").
    QSet<QString> m_sendAgain;
};
