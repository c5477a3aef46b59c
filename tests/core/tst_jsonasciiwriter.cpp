/*
 * Tests the JsonAscii writer, which turns decimal text, strings, integers, booleans, doubles and
 * local date-times into ASCII-only JSON fragments, and an ordered object that joins them. Each
 * data-driven slot pairs a _data function that adds rows with a test function that reads them
 * through QFETCH. The date-time tests set TZ to POSIX zone strings and call tzset, so the C
 * library's local-time rules are fixed without zone files. cleanup puts back the TZ captured when
 * the object was built. Scoped TLocalOffsetsOnce batches must give the same text as calls made
 * with no batch alive.
 */
#include "core/JsonAsciiWriter.h"

#include <QtTest>
#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>

class tst_JsonAsciiWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decimal_data();
    void decimal();
    void string_data();
    void string();
    void numbers();
    void orderedObject();
    void localDateTimeText_data();
    void localDateTimeText();
    void localOffsetsOnce_data();
    void localOffsetsOnce();
    void offsetsNearAChange_data();
    void offsetsNearAChange();
    // QtTest calls this after each test function, so a TZ set by one test never reaches the next.
    void cleanup();

private:
    // The zone the program started with, put back after each test.
    const std::optional<QByteArray> m_zone =
        qEnvironmentVariableIsSet("TZ") ? std::optional<QByteArray>(qgetenv("TZ")) : std::nullopt;
};

void tst_JsonAsciiWriter::decimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json"); // empty: not a decimal
    QTest::newRow("three places kept") << "1234.500" << QByteArray("1234.500");
    QTest::newRow("negative") << "-0.250" << QByteArray("-0.250");
    QTest::newRow("plus sign") << "+3" << QByteArray("3");
    // JSON needs a digit before the point, so a missing whole part becomes 0.
    QTest::newRow("no whole part") << ".5" << QByteArray("0.5");
    // A point with no digits after it is dropped rather than kept as "7.".
    QTest::newRow("no fraction") << "7." << QByteArray("7");
    // Leading zeros are trimmed, but the fraction's trailing zero stays, so "007.10" gives "7.10"
    // and keeps the scale the text had.
    QTest::newRow("leading zeros") << "007.10" << QByteArray("7.10");
    QTest::newRow("zero") << "0" << QByteArray("0");
    QTest::newRow("blanks around") << "  12.5 " << QByteArray("12.5");
    // Far more digits than a double holds come back unchanged, so the conversion works on the text
    // and not through a floating value.
    QTest::newRow("many digits") << "123456789012345678901234567890.123456789"
                                 << QByteArray("123456789012345678901234567890.123456789");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("blank") << "   " << QByteArray();
    QTest::newRow("sign only") << "-" << QByteArray();
    QTest::newRow("point only") << "." << QByteArray();
    // Only a point separates the fraction; commas are rejected in any role.
    QTest::newRow("decimal comma") << "1,5" << QByteArray();
    QTest::newRow("grouping") << "1,234.5" << QByteArray();
    QTest::newRow("exponent") << "1e3" << QByteArray();
    QTest::newRow("not a number") << "NaN" << QByteArray();
    QTest::newRow("two points") << "1.2.3" << QByteArray();
    // Digits outside ASCII are rejected even though they are digits in Unicode.
    QTest::newRow("Arabic-Indic digits") << "١٢" << QByteArray();
}

void tst_JsonAsciiWriter::decimal()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    const std::optional<QByteArray> actual = JsonAscii::decimal(text);
    if (json.isEmpty()) {
        // On failure the message shows the text that was wrongly produced.
        QVERIFY2(!actual, actual ? actual->constData() : "");
    } else {
        QVERIFY(actual);
        QCOMPARE(*actual, json);
    }
    // The database's text read as bytes gives the same.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; })) {
        const QByteArray latin1 = text.toLatin1();
        // The optionals are compared as a whole, so a rejected text must also give nullopt here.
        QCOMPARE(JsonAscii::decimal(QLatin1StringView(latin1)), actual);
    }
}

void tst_JsonAsciiWriter::string_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("plain") << "Cash Box / 2" << QByteArray("\"Cash Box / 2\"");
    QTest::newRow("quote and backslash") << "a\"b\\c" << QByteArray("\"a\\\"b\\\\c\"");
    // The explicit length of 6 keeps the leading NUL, which would otherwise end the literal.
    QTest::newRow("controls") << QStringView(u"\0\x01\n\r\t\x1F", 6).toString()
                              << QByteArray("\"\\u0000\\u0001\\u000A\\u000D\\u0009\\u001F\"");
    // 0x7F is written raw, while 0x80 and above are escaped, so the output stays within ASCII.
    QTest::newRow("DEL stays, 128 escaped") << QStringView(u"\x7F\x80", 2).toString() << QByteArray("\"\x7F\\u0080\"");
    QTest::newRow("Arabic") << "شاي" << QByteArray("\"\\u0634\\u0627\\u064A\"");
    // U+1F600 lies above the BMP and is written as its UTF-16 surrogate pair, D83D then DE00.
    QTest::newRow("beyond the BMP") << "😀" << QByteArray("\"\\uD83D\\uDE00\"");
    QTest::newRow("empty") << "" << QByteArray("\"\"");
}

void tst_JsonAsciiWriter::string()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    QCOMPARE(JsonAscii::string(text), json);
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; })) {
        const QByteArray latin1 = text.toLatin1();
        QCOMPARE(JsonAscii::string(QLatin1StringView(latin1)), json);
    }
}

void tst_JsonAsciiWriter::numbers()
{
    // The int64 minimum is the one value whose negation overflows.
    QCOMPARE(JsonAscii::integer(std::numeric_limits<int64_t>::min()), QByteArray("-9223372036854775808"));
    QCOMPARE(JsonAscii::unsignedInteger(18446744073709551615ULL), QByteArray("18446744073709551615"));
    QCOMPARE(JsonAscii::boolean(true), QByteArray("true"));
    QCOMPARE(JsonAscii::floating(0.1), QByteArray("0.1"));
    QCOMPARE(JsonAscii::floating(-2.5), QByteArray("-2.5"));
    // The text is parsed back and compared as a double, so any spelling that reads back as 1e21
    // passes.
    QCOMPARE(JsonAscii::floating(1e21).toDouble(), 1e21);
    // JSON has no literal for NaN or infinity, so both become null.
    QCOMPARE(JsonAscii::floating(std::numeric_limits<double>::quiet_NaN()), QByteArray("null"));
    QCOMPARE(JsonAscii::floating(std::numeric_limits<double>::infinity()), QByteArray("null"));
    // An invalid date gives null even when the time is valid.
    QCOMPARE(JsonAscii::localDateTime(QDate(), QTime(1, 2)), QByteArray("null"));
}

void tst_JsonAsciiWriter::orderedObject()
{
    // Trace: b=1, then a=null; set on b replaces its value in place, set on c appends it, and
    // setIgnoringCase on "A" matches "a", keeping the second slot but taking the new key spelling.
    JsonAscii::TObject o;
    o.append(QStringLiteral("b"), JsonAscii::integer(1));
    o.append(QStringLiteral("a"), JsonAscii::null());
    o.set(QStringLiteral("b"), JsonAscii::integer(2));
    o.set(QStringLiteral("c"), JsonAscii::array({}));
    o.setIgnoringCase(QStringLiteral("A"), JsonAscii::array({JsonAscii::boolean(false), JsonAscii::string(u"x")}));
    QCOMPARE(o.toJson(), QByteArray("{\"b\":2,\"A\":[false,\"x\"],\"c\":[]}"));
    // An object with no members still writes its braces.
    QCOMPARE(JsonAscii::TObject().toJson(), QByteArray("{}"));
}

void tst_JsonAsciiWriter::localDateTimeText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("expected");
    // Milliseconds are padded to three digits, so 60 gives ".060".
    QTest::newRow("afternoon") << QDate(2024, 5, 1) << QTime(13, 4, 5, 60)
                               << QByteArray("\"2024-05-01T13:04:05.060+03:00\"");
    QTest::newRow("midnight") << QDate(2024, 12, 31) << QTime(0, 0) << QByteArray("\"2024-12-31T00:00:00.000+03:00\"");
    QTest::newRow("last millisecond") << QDate(1999, 1, 9) << QTime(23, 59, 59, 999)
                                      << QByteArray("\"1999-01-09T23:59:59.999+03:00\"");
    QTest::newRow("day zero of peers' date-times")
        << QDate(1899, 12, 30) << QTime(7, 30, 0, 5) << QByteArray("\"1899-12-30T07:30:00.005+03:00\"");
    // An expected text with no closing quote is only a prefix; here the year is padded to four
    // digits, 999 giving "0999".
    QTest::newRow("a year of three digits")
        << QDate(999, 7, 4) << QTime(1, 2, 3) << QByteArray("\"0999-07-04T01:02:03.000");
    QTest::newRow("the last four-digit year")
        << QDate(9999, 12, 31) << QTime(12, 0) << QByteArray("\"9999-12-31T12:00:00.000");
    // Beyond four digits, as the date's own text has it.
    QTest::newRow("a fifth digit") << QDate(10000, 1, 1) << QTime(12, 0) << QByteArray("\"10000-01-01T12:00:00.000");
    // A negative year keeps its sign and is padded, -44 giving "-0044".
    QTest::newRow("before the common era")
        << QDate(-44, 3, 15) << QTime(12, 0) << QByteArray("\"-0044-03-15T12:00:00.000");
}

void tst_JsonAsciiWriter::localDateTimeText()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QByteArray, expected);
    // Three hours east, no daylight saving; far from our era only the wall-clock part is compared.
    qputenv("TZ", "<+03>-3");
    // tzset makes the C library read TZ again; without it the old zone could stay in use.
    tzset();
    const QByteArray text = JsonAscii::localDateTime(date, time);
    // A closing quote marks a full expected text; anything else is checked as a prefix.
    if (expected.endsWith('"'))
        QCOMPARE(text, expected);
    else
        QVERIFY2(text.startsWith(expected), text.constData());
}

void tst_JsonAsciiWriter::localOffsetsOnce_data()
{
    // A zone with daylight saving (Central European rules) written in POSIX form, so no zone files are needed.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QList<QTime>>("times");
    // POSIX form: one hour east; summer time begins on the last Sunday of March at the default
    // 02:00 and ends on the last Sunday of October at 03:00.
    const QByteArray europe = "CET-1CEST,M3.5.0,M10.5.0/3";
    QTest::newRow("winter") << europe << QDate(2024, 1, 15) << QList<QTime>{QTime(12, 0), QTime(12, 0, 59, 999)};
    QTest::newRow("the minutes around the spring gap")
        << europe << QDate(2024, 3, 31)
        << QList<QTime>{QTime(1, 59, 59, 999), QTime(2, 0), QTime(2, 30, 10), QTime(3, 0), QTime(1, 59, 1)};
    QTest::newRow("around and in the repeated autumn hour")
        << europe << QDate(2024, 10, 27)
        << QList<QTime>{QTime(1, 59, 59, 999), QTime(0, 30), QTime(3, 0), QTime(2, 30), QTime(3, 0, 1), QTime(1, 0)};
    // Half an hour forward at 02:15: both offsets within one wall-clock hour.
    QTest::newRow("a change inside the hour")
        << QByteArray("<+01>-1<+0130>-1:30,M3.5.0/2:15,M10.5.0/3") << QDate(2024, 3, 31)
        << QList<QTime>{QTime(2, 10), QTime(2, 50), QTime(2, 14, 59, 999), QTime(2, 45), QTime(1, 0)};
    // An offset with minutes checks that the minute part of the offset is written.
    QTest::newRow("a zone off the hour") << QByteArray("<+0530>-5:30") << QDate(2024, 5, 1)
                                         << QList<QTime>{QTime(0, 0), QTime(23, 59, 59, 999)};
}

void tst_JsonAsciiWriter::localOffsetsOnce()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QList<QTime>, times);
    qputenv("TZ", zone);
    tzset();
    // Each of these is produced with no batch alive and is the reference for the batched results.
    QList<QByteArray> asked;
    for (const QTime &time : times)
        asked << JsonAscii::localDateTime(date, time);
    QList<QByteArray> once;
    {
        // The outer batch lives for the whole loop; each inner one is created and destroyed inside
        // it.
        const JsonAscii::TLocalOffsetsOnce outer;
        for (const QTime &time : times) {
            // An inner one uses the outer one's answers and leaves them to it.
            const JsonAscii::TLocalOffsetsOnce inner;
            once << JsonAscii::localDateTime(date, time);
        }
        // After every inner batch is gone, the outer one must still give the unbatched answer.
        QCOMPARE(JsonAscii::localDateTime(date, times.first()), asked.first());
    }
    QCOMPARE(once, asked);

    // The zone changes between two batches: the next one reads it afresh.
    qputenv("TZ", "<-0430>4:30");
    tzset();
    // This batch starts after the zone change, so a reused answer from the earlier zone would end
    // in another offset.
    const JsonAscii::TLocalOffsetsOnce next;
    // POSIX writes west as positive, so "4:30" is four and a half hours behind UTC.
    QVERIFY2(JsonAscii::localDateTime(date, times.first()).endsWith("-04:30\""),
             JsonAscii::localDateTime(date, times.first()).constData());
}

void tst_JsonAsciiWriter::offsetsNearAChange_data()
{
    // Central European rules: on 31 March 2024 the clocks go from 02:00 to 03:00, on 27 October from 03:00 back to
    // 02:00. A time the clocks skip or show twice is read with the smaller offset, as PostgreSQL reads it: the
    // skipped 02:30 is 03:30 summer time, the repeated 02:30 the second of its two instants.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("expected");
    const QDate spring(2024, 3, 31), autumn(2024, 10, 27);
    QTest::newRow("before the gap") << spring << QTime(1, 59, 59, 999)
                                    << QByteArray("\"2024-03-31T01:59:59.999+01:00\"");
    QTest::newRow("the gap's first minute") << spring << QTime(2, 0) << QByteArray("\"2024-03-31T02:00:00.000+01:00\"");
    // 02:30+01:00 is the same instant as 03:30 summer time, the reading the comment above gives.
    QTest::newRow("inside the gap") << spring << QTime(2, 30, 10) << QByteArray("\"2024-03-31T02:30:10.000+01:00\"");
    QTest::newRow("after the gap") << spring << QTime(3, 0) << QByteArray("\"2024-03-31T03:00:00.000+02:00\"");
    QTest::newRow("before the repeated hour")
        << autumn << QTime(1, 59, 59, 999) << QByteArray("\"2024-10-27T01:59:59.999+02:00\"");
    // Both instants of the repeated 02:00 exist; the +01:00 one is the later.
    QTest::newRow("the repeated hour's start")
        << autumn << QTime(2, 0) << QByteArray("\"2024-10-27T02:00:00.000+01:00\"");
    QTest::newRow("inside the repeated hour")
        << autumn << QTime(2, 30) << QByteArray("\"2024-10-27T02:30:00.000+01:00\"");
    QTest::newRow("the repeated hour's end")
        << autumn << QTime(2, 59, 59, 999) << QByteArray("\"2024-10-27T02:59:59.999+01:00\"");
    QTest::newRow("after the repeated hour")
        << autumn << QTime(3, 0) << QByteArray("\"2024-10-27T03:00:00.000+01:00\"");
}

void tst_JsonAsciiWriter::offsetsNearAChange()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QByteArray, expected);
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // The same text whatever the C library was asked just before: a summer and a winter time first, and alone or
    // inside a batch.
    for (const QDateTime &asked :
         {QDateTime(QDate(2024, 7, 1), QTime(12, 0)), QDateTime(QDate(2024, 1, 1), QTime(12, 0))}) {
        // The result is discarded; the call is made only for its effect on the C library.
        JsonAscii::localDateTime(asked.date(), asked.time());
        QCOMPARE(JsonAscii::localDateTime(date, time), expected);
        // From here to the end of the iteration the same calls run inside a batch.
        const JsonAscii::TLocalOffsetsOnce batch;
        JsonAscii::localDateTime(asked.date(), asked.time());
        QCOMPARE(JsonAscii::localDateTime(date, time), expected);
    }
}

void tst_JsonAsciiWriter::cleanup()
{
    // Set or unset to match the start, so an unset TZ is not left set.
    if (m_zone)
        qputenv("TZ", *m_zone);
    else
        qunsetenv("TZ");
    // Without tzset the C library would keep the zone the last test chose.
    tzset();
}

// Builds main without an application object, and the .moc include supplies the meta-object code
// for the Q_OBJECT class defined in this file.
QTEST_APPLESS_MAIN(tst_JsonAsciiWriter)
#include "tst_jsonasciiwriter.moc"
