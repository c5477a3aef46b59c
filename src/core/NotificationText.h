// The notification text: the restaurant's header, the sender's lines, then the date and the time of the message.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// The terminal's clock for a message's date and time; tests hand in a fixed one.
using TNotificationClock = std::function<QDateTime()>;

// The text of a manager notification as the back office shows it to the managers: the header
// (Report_Header), the sender's own lines, "Date: yyyy-MM-dd" and "Time: hh:mm AM", and lines that
// follow the time ("Reason: ..."), joined by CR LF. The date and the time read the same whatever the
// desktop's language: Latin digits and "AM"/"PM".
//
//     TNotificationText(scope.Report_Header, clock)
//         .line(QStringLiteral("Working Date has been changed:"))
//         .line(QStringLiteral("By: ") + scope.LoggedIn_Waiter_Name + QStringLiteral("."))
//         .text();
class TNotificationText
{
public:
    static inline const QString LineBreak = QStringLiteral("\r\n");

    // No clock: the computer's.
    explicit TNotificationText(QString Report_Header, TNotificationClock clock = {});

    // A line between the header and the date.
    TNotificationText &line(const QString &text);
    // A line after the time.
    TNotificationText &after(const QString &text);

    // The whole text, dated now by the clock.
    QString text() const;
    // The whole text dated `moment` (an event's own time, such as the database's clock at a reopen).
    QString textAt(const QDateTime &moment) const;

    // "yyyy-MM-dd".
    static QString DateText(const QDateTime &moment);
    // "hh:mm AM" / "hh:mm PM", twelve-hour: 21:15 is "09:15 PM", 00:05 "12:05 AM".
    static QString TimeText(const QDateTime &moment);
    // "dd/MM/yyyy", the way these texts show a working date.
    static QString DayText(const QDate &day);

private:
    QString m_header;
    TNotificationClock m_clock;
    QStringList m_lines;
    QStringList m_after;
};
