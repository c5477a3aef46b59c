// The working-date controller: moves the outlet's working date and last closing date, without widgets.
#pragma once

#include "core/ControllerPorts.h"
#include "core/NotificationText.h"
#include "core/TerminalScope.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

// Reads the outlet's working date and last closing date, and on Confirm writes the chosen ones as dates
// without a time of day. The change is refused while any order of the outlet is not closed, and a working
// date before the stored one is refused. The check and the update run in one transaction that holds the
// outlet's settings row, so a terminal that opens an order meanwhile (it reads the working date under a
// share lock of the same row) either finishes first and is seen, or waits and takes the new date. After the
// commit the managers get a "ChangeWorkingDay" notification; its answer is told when it arrives, also when
// the form has closed by then.
class TWorkingDateController : public QObject
{
    Q_OBJECT
public:
    enum class TOutcome {
        Saved,   // written and committed; the notification is on its way
        Refused, // open orders or a date backwards: nothing written
        Failed,  // a database error: rolled back, nothing written
    };

    static inline const QString OpenOrdersText =
        QStringLiteral("There Are Open Orders In The Current Date\r\nPlease Close All Orders First");
    static inline const QString BackwardText = QStringLiteral("You can not change the working date backword!");
    static inline const QString NotificationSentText = QStringLiteral("Notification Sent Successfully!");

    // No clock: the computer's (the notification's date and time).
    TWorkingDateController(const TTerminalScope &scope, TControllerPorts ports, TNotificationClock clock = {},
                           QObject *parent = nullptr);

    // Reads the outlet's row; false, with the failure told, when there is none or it cannot be read.
    bool Load();
    // As read by Load: the working date, and the last closing date with its time (invalid when the outlet
    // has none).
    QDateTime StoredWorkingDate() const { return m_workingDate; }
    QDateTime StoredLastClosedDay() const { return m_lastClosedDay; }

    // Writes the chosen dates (the refusals and failures are told).
    TOutcome Confirm(const QDate &Working_Date, const QDate &Last_Closed_Day);

    // The notification of a change from `oldDate` to `newDate`, dated by the clock.
    QString NotificationMessage(const QDate &oldDate, const QDate &newDate) const;
    // "Sometiong Went Wrong!" with the database's message, the lines broken as LF CR.
    static QString DatabaseErrorText(const QString &message);
    // What the notification's answer shows: "Notification Sent Successfully!" or "Failed (code): description".
    static QString NotificationAnswerText(const QString &Code, const QString &Description);

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TNotificationClock m_clock;
    QDateTime m_workingDate;
    QDateTime m_lastClosedDay;
};
