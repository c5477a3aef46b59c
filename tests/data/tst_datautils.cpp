/*
 * Exercises two text helpers through Qt's table-driven tests: PrepareForJson, which rewrites text
 * before it goes into JSON, and TryParseIso8601ToDateTime, which turns ISO 8601 strings into local
 * date-times. Each *_data slot adds rows that its paired slot reads back with QFETCH, so column
 * names and types must match exactly. initTestCase must pin the process time zone first, because
 * every expected value in iso8601_data is a wall-clock time at a fixed +3 hour offset.
 */
#include "data/DataUtilsUnit.h"

#include <QtTest>
#include <ctime>

class tst_DataUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void prepareForJson_data();
    void prepareForJson();
    void iso8601_data();
    void iso8601();
    void iso8601FailureLeavesValue();
};

void tst_DataUtils::initTestCase()
{
    // A fixed local zone three hours east of UTC, with no daylight saving, so the expected local times hold.
    qputenv("TZ", "<+03>-3");
    // Makes the C library reread TZ now; otherwise the zone loaded at process start would stay in
    // effect.
    tzset();
    // In POSIX TZ syntax the sign is inverted, so -3 means three hours east. If the platform
    // ignores the string, the suite fails here rather than in every iso8601 row.
    QCOMPARE(QDateTime(QDate(2024, 5, 1), QTime(12, 0)).offsetFromUtc(), 3 * 3600);
}

void tst_DataUtils::prepareForJson_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Input is a, backslash, b, CR, LF, c. The backslash is doubled and the CR LF pair becomes one
    // space.
    QTest::newRow("backslash and line break") << "a\\b\r\nc"
                                              << "a\\\\b c";
    QTest::newRow("two backslashes") << "\\\\"
                                     << "\\\\\\\\";
    // Only CR directly followed by LF counts as a pair; a lone LF, a lone CR and LF CR all pass
    // through unchanged.
    QTest::newRow("lone LF kept") << "a\nb"
                                  << "a\nb";
    QTest::newRow("lone CR kept") << "a\rb"
                                  << "a\rb";
    QTest::newRow("LF CR is not a pair") << "a\n\rb"
                                         << "a\n\rb";
    // Two pairs give two blanks, so pairs are replaced one for one and never merged.
    QTest::newRow("each pair one blank") << "1\r\n\r\n2"
                                         << "1  2";
    // Only backslashes and CR LF pairs change; double quotes are left unescaped.
    QTest::newRow("quotes untouched") << "say \"hi\""
                                      << "say \"hi\"";
    QTest::newRow("Arabic untouched") << QStringLiteral("خصم ١٠٪\r\nمدير") << QStringLiteral("خصم ١٠٪ مدير");
    QTest::newRow("empty") << ""
                           << "";
}

void tst_DataUtils::prepareForJson()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(PrepareForJson(input), expected);
}

void tst_DataUtils::iso8601_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("local");

    // Parts left out default to zero, giving midnight on a plain date.
    const auto at = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    };
    QTest::newRow("date") << "2024-05-01" << true << at(2024, 5, 1);
    QTest::newRow("date basic") << "20240501" << true << at(2024, 5, 1);
    QTest::newRow("date-time without offset is local") << "2024-05-01T10:15:30" << true << at(2024, 5, 1, 10, 15, 30);
    QTest::newRow("minutes only") << "2024-05-01T10:15" << true << at(2024, 5, 1, 10, 15);
    // Z is UTC: 10:00 UTC is 13:00 in the +3 zone.
    QTest::newRow("Z") << "2024-05-01T10:00:00Z" << true << at(2024, 5, 1, 13);
    // 10:00 at +05:00 is 05:00 UTC, which is 08:00 local.
    QTest::newRow("positive offset") << "2024-05-01T10:00:00+05:00" << true << at(2024, 5, 1, 8);
    // +0530 makes 10:00 equal to 04:30 UTC, which is 07:30 local.
    QTest::newRow("offset without colon") << "2024-05-01T10:00:00+0530" << true << at(2024, 5, 1, 7, 30);
    // 10:00 at -02 is 12:00 UTC, which is 15:00 local.
    QTest::newRow("offset hours only") << "2024-05-01T10:00:00-02" << true << at(2024, 5, 1, 15);
    // 23:30 at -01:00 is 00:30 UTC on 1 January, which is 03:30 local in the next year.
    QTest::newRow("negative offset crosses the year") << "2024-12-31T23:30:00-01:00" << true << at(2025, 1, 1, 3, 30);
    QTest::newRow("fraction") << "2024-05-01T10:00:00.5Z" << true << at(2024, 5, 1, 13, 0, 0, 500);
    // The fraction is cut, not rounded: .1239999 gives 123 ms, not 124.
    QTest::newRow("long fraction cut to ms") << "2024-05-01T10:00:00.1239999Z" << true << at(2024, 5, 1, 13, 0, 0, 123);
    // A comma works as the decimal separator. With no zone given, the value stays local.
    QTest::newRow("comma fraction") << "2024-05-01T10:00:00,25" << true << at(2024, 5, 1, 10, 0, 0, 250);
    QTest::newRow("basic date-time") << "20240501T100000Z" << true << at(2024, 5, 1, 13);
    // 24:00 is the end of 1 May, so it is 2 May 00:00 UTC, which is 03:00 local.
    QTest::newRow("end of day") << "2024-05-01T24:00:00Z" << true << at(2024, 5, 2, 3);
    QTest::newRow("leap day") << "2024-02-29" << true << at(2024, 2, 29);

    // Failing rows carry a null value that is never read, because iso8601 returns early when ok is
    // false.
    const QDateTime none;
    QTest::newRow("empty") << "" << false << none;
    // Blanks are not trimmed and the T separator is required.
    QTest::newRow("leading blank") << " 2024-05-01" << false << none;
    QTest::newRow("trailing blank") << "2024-05-01 " << false << none;
    QTest::newRow("blank instead of T") << "2024-05-01 10:00:00" << false << none;
    QTest::newRow("Unix time") << "1714557600" << false << none;
    QTest::newRow("day first") << "01/05/2024" << false << none;
    QTest::newRow("no leap day") << "2023-02-29" << false << none;
    QTest::newRow("month 13") << "2024-13-01" << false << none;
    QTest::newRow("hour 25") << "2024-05-01T25:00" << false << none;
    // Hour 24 is accepted only with zero minutes and seconds.
    QTest::newRow("24 with minutes") << "2024-05-01T24:30" << false << none;
    QTest::newRow("second 60") << "2024-05-01T10:00:60" << false << none;
    // A time needs at least hours and minutes.
    QTest::newRow("hour only") << "2024-05-01T10" << false << none;
    // A zone designator is accepted only after a time.
    QTest::newRow("zone on a date") << "2024-05-01Z" << false << none;
    QTest::newRow("offset out of range") << "2024-05-01T10:00:00+25:00" << false << none;
    QTest::newRow("two-digit year") << "24-05-01" << false << none;
    // Only ASCII digits are accepted.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("٢٠٢٤-٠٥-٠١") << false << none;
    QTest::newRow("text") << "tomorrow" << false << none;
}

void tst_DataUtils::iso8601()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QDateTime, local);
    QDateTime dt;
    QCOMPARE(TryParseIso8601ToDateTime(text, dt), ok);
    if (!ok)
        return;
    // The parse result is always in local time, even when the input carried an offset. Date and
    // time are compared separately to check the wall-clock value, because QDateTime equality
    // compares instants.
    QCOMPARE(dt.timeSpec(), Qt::LocalTime);
    QCOMPARE(dt.date(), local.date());
    QCOMPARE(dt.time(), local.time());
}

void tst_DataUtils::iso8601FailureLeavesValue()
{
    const QDateTime before(QDate(2020, 1, 2), QTime(3, 4));
    QDateTime dt = before;
    // 30 February does not exist, so the parse must fail, and dt must keep the value it held
    // before the call.
    QVERIFY(!TryParseIso8601ToDateTime(QStringLiteral("2024-02-30"), dt));
    QCOMPARE(dt, before);
}

QTEST_GUILESS_MAIN(tst_DataUtils)
#include "tst_datautils.moc"
