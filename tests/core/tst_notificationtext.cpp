// The text of a manager notification: the header, the sender's lines, the date and the twelve-hour time, CR LF
// between the lines, whatever the desktop's language.

#include "core/NotificationText.h"

#include <QLocale>
#include <QtTest>

class tst_NotificationText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void workingDateText();
    void timeOfDay_data();
    void timeOfDay();
    void linesAfterTheTime();
    void eventTimeAndComputerClock();
    void sameUnderAnotherLanguage();
};

void tst_NotificationText::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void tst_NotificationText::workingDateText()
{
    // The working-date notification as the managers read it, stamped by an injected clock.
    const TNotificationText text(QStringLiteral("Olive & Ember Grill - Marina Walk"),
                                 [] { return QDateTime(QDate(2024, 3, 6), QTime(21, 15, 42)); });
    const QString built = TNotificationText(text)
                              .line(QStringLiteral("Working Date has been changed:"))
                              .line(QStringLiteral("From: ") + TNotificationText::DayText(QDate(2024, 3, 5)))
                              .line(QStringLiteral("To: ") + TNotificationText::DayText(QDate(2024, 3, 6)))
                              .line(QStringLiteral("By: Alice."))
                              .text();
    QCOMPARE(built, QStringLiteral("Olive & Ember Grill - Marina Walk\r\n"
                                   "Working Date has been changed:\r\n"
                                   "From: 05/03/2024\r\n"
                                   "To: 06/03/2024\r\n"
                                   "By: Alice.\r\n"
                                   "Date: 2024-03-06\r\n"
                                   "Time: 09:15 PM"));
}

void tst_NotificationText::timeOfDay_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("just after midnight") << QTime(0, 5) << "12:05 AM";
    QTest::newRow("morning") << QTime(9, 7, 59) << "09:07 AM";
    QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
    QTest::newRow("evening") << QTime(21, 15) << "09:15 PM";
    QTest::newRow("last minute") << QTime(23, 59, 59, 999) << "11:59 PM";
}

void tst_NotificationText::timeOfDay()
{
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QCOMPARE(TNotificationText::TimeText(QDateTime(QDate(2024, 1, 31), time)), expected);
}

void tst_NotificationText::linesAfterTheTime()
{
    // A reopen: the reason follows the time.
    const QString built = TNotificationText(QStringLiteral("Header"))
                              .line(QStringLiteral("Order No. 12 was re-opened by Rana."))
                              .after(QStringLiteral("Reason: Wrong table"))
                              .textAt(QDateTime(QDate(2025, 12, 31), QTime(23, 30)));
    QCOMPARE(built.split(QStringLiteral("\r\n")),
             QStringList({"Header", "Order No. 12 was re-opened by Rana.", "Date: 2025-12-31", "Time: 11:30 PM",
                          "Reason: Wrong table"}));
    // Nothing but CR LF breaks the lines.
    QVERIFY(!built.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
}

void tst_NotificationText::eventTimeAndComputerClock()
{
    int asked = 0;
    const TNotificationText text(QStringLiteral("H"), [&] {
        ++asked;
        return QDateTime(QDate(2024, 5, 1), QTime(8, 0));
    });
    // An event's own time is used as given; the clock is not asked.
    QVERIFY(text.textAt(QDateTime(QDate(2023, 2, 3), QTime(13, 4))).endsWith(QStringLiteral("Time: 01:04 PM")));
    QCOMPARE(asked, 0);
    QVERIFY(text.text().endsWith(QStringLiteral("Date: 2024-05-01\r\nTime: 08:00 AM")));
    QCOMPARE(asked, 1);

    // Without a clock: the computer's, to the minute.
    const QDateTime before = QDateTime::currentDateTime();
    const QString now = TNotificationText(QStringLiteral("H")).text();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(now.contains(TNotificationText::DateText(before)) || now.contains(TNotificationText::DateText(after)));
    QVERIFY(now.contains(TNotificationText::TimeText(before)) || now.contains(TNotificationText::TimeText(after)));
}

void tst_NotificationText::sameUnderAnotherLanguage()
{
    // An Arabic desktop would write its own digits and its own AM/PM; the managers get Latin ones.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    const QDateTime moment(QDate(2024, 3, 6), QTime(21, 15));
    QCOMPARE(TNotificationText::DateText(moment), QStringLiteral("2024-03-06"));
    QCOMPARE(TNotificationText::TimeText(moment), QStringLiteral("09:15 PM"));
    QCOMPARE(TNotificationText::DayText(moment.date()), QStringLiteral("06/03/2024"));
}

QTEST_GUILESS_MAIN(tst_NotificationText)
#include "tst_notificationtext.moc"
