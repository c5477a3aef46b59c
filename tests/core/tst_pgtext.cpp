/*
 * Checks that PgText::fromText, which turns a PostgreSQL cell's text and type OID into a QVariant,
 * gives the same date-time whether or not it is passed the number of the result the cell belongs
 * to. Each row is a sequence of reads. Before a read the TZ environment variable may be changed
 * and tzset called, so the local zone shifts between reads. The zone in force at start is captured
 * by the test object and restored in cleanup after each row.
 */
#include "core/PgText.h"

#include <QDateTime>
#include <QtTest>
#include <ctime>
#include <optional>

namespace {

// One cell read: of which result, its type and text, and the zone set just before it (none: left as it is).
struct TRead {
    // A number from PgText::newResultNumber; reads that share it belong to the same result.
    quint64 result = 0;
    // Rows with TimestampTzOid carry an explicit offset in their text.
    unsigned int type = PgText::TimestampOid;
    QByteArray text;
    QByteArray zone;
};

// A POSIX TZ rule with summer time, so rows can land in the spring hour that is skipped and the
// autumn hour that repeats.
const QByteArray Paris = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace

// Registers the list type so it can be a QTest column.
Q_DECLARE_METATYPE(QList<TRead>)

class tst_PgText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dateTimesReadAgain_data();
    void dateTimesReadAgain();
    void cleanup();

private:
    // The zone the program started with, put back after each test.
    const std::optional<QByteArray> m_zone =
        qEnvironmentVariableIsSet("TZ") ? std::optional<QByteArray>(qgetenv("TZ")) : std::nullopt;
};

void tst_PgText::dateTimesReadAgain_data()
{
    // Two distinct nonzero numbers let rows interleave reads of two results.
    const quint64 first = PgText::newResultNumber();
    const quint64 second = PgText::newResultNumber();
    QVERIFY(first != 0 && second != 0 && first != second);
    const unsigned int tz = PgText::TimestampTzOid;
    QTest::addColumn<QList<TRead>>("reads");
    QTest::newRow("a day's rows, then the next day and the first again")
        << QList<TRead>{{first, PgText::TimestampOid, "2024-05-02 00:00:00", Paris},
                        {first, PgText::TimestampOid, "2024-05-02 00:00:00", {}},
                        {first, PgText::TimestampOid, "2024-05-03 00:00:00", {}},
                        {first, PgText::TimestampOid, "2024-05-02 00:00:00", {}}};
    QTest::newRow("texts of one length differing in their last digit")
        << QList<TRead>{{first, PgText::TimestampOid, "2024-05-02 10:15:30.125", Paris},
                        {first, PgText::TimestampOid, "2024-05-02 10:15:30.126", {}},
                        {first, PgText::TimestampOid, "2024-05-02 10:15:30.125", {}}};
    // Under this rule 02:30 on 2024-03-31 falls in the skipped hour, so both reads must agree on
    // it, validity included.
    QTest::newRow("around the change to summer time")
        << QList<TRead>{{first, PgText::TimestampOid, "2024-03-31 01:59:59", Paris},
                        {first, PgText::TimestampOid, "2024-03-31 02:30:00", {}},
                        {first, PgText::TimestampOid, "2024-03-31 02:30:00", {}},
                        {first, PgText::TimestampOid, "2024-03-31 03:00:00", {}},
                        {first, PgText::TimestampOid, "2024-03-31 02:30:00", {}}};
    // 02:30 on 2024-10-27 occurs twice under this rule, so the offset chosen must match a fresh
    // read.
    QTest::newRow("the hour that comes twice in autumn")
        << QList<TRead>{{first, PgText::TimestampOid, "2024-10-27 02:30:00", Paris},
                        {first, PgText::TimestampOid, "2024-10-27 01:30:00", {}},
                        {first, PgText::TimestampOid, "2024-10-27 02:30:00", {}},
                        {first, PgText::TimestampOid, "2024-10-27 03:30:00", {}}};
    // The zone changes before every read, including fixed-offset zones, so the result-numbered
    // read must follow the zone in force now, not the one in force at an earlier read of the same
    // text.
    QTest::newRow("the same text in another result after the zone changed")
        << QList<TRead>{{first, PgText::TimestampOid, "2024-03-31 02:30:00", "UTC0"},
                        {second, PgText::TimestampOid, "2024-03-31 02:30:00", Paris},
                        {first, PgText::TimestampOid, "2024-07-01 12:00:00", "<+03>-3"},
                        {second, PgText::TimestampOid, "2024-07-01 12:00:00", "<-0430>4:30"}};
    QTest::newRow("with a zone's offset, then without")
        << QList<TRead>{{first, tz, "2024-10-27 00:30:00+00", Paris},
                        {first, tz, "2024-10-27 00:30:00+00", {}},
                        {first, tz, "2024-10-27 01:30:00+00", {}},
                        {first, PgText::TimestampOid, "2024-10-27 01:30:00", {}},
                        {first, tz, "2024-10-27 01:30:00+05:30", {}}};
}

// A date-time read again is the one the text gives in the zone of the moment: the same moment, the same local date
// and time, the same offset; and as invalid where the zone skips that time.
void tst_PgText::dateTimesReadAgain()
{
    QFETCH(QList<TRead>, reads);
    for (const TRead &read : reads) {
        if (!read.zone.isEmpty()) {
            qputenv("TZ", read.zone);
            // tzset makes the C library reread TZ; setting the variable alone does not change the
            // local zone it uses.
            tzset();
        }
        const QVariant kept = PgText::fromText(read.text.constData(), int(read.text.size()), read.type, read.result);
        // fresh is read without a result number and is the reference for every field.
        const QVariant fresh = PgText::fromText(read.text.constData(), int(read.text.size()), read.type);
        QCOMPARE(kept.typeId(), QMetaType::QDateTime);
        const QDateTime a = kept.toDateTime();
        const QDateTime b = fresh.toDateTime();
        // QDateTime equality compares only the instant, so validity, local fields, epoch
        // milliseconds, offset and the daylight flag are each compared on their own.
        QCOMPARE(a.isValid(), b.isValid());
        QCOMPARE(a.date(), b.date());
        QCOMPARE(a.time(), b.time());
        QCOMPARE(a.toMSecsSinceEpoch(), b.toMSecsSinceEpoch());
        QCOMPARE(a.offsetFromUtc(), b.offsetFromUtc());
        QCOMPARE(a.isDaylightTime(), b.isDaylightTime());
        QCOMPARE(a.toString(Qt::ISODateWithMs), b.toString(Qt::ISODateWithMs));
    }
}

void tst_PgText::cleanup()
{
    // Restores TZ as it was when the test object was built, or unsets it if it was unset, so one
    // row's zone does not leak into the next.
    if (m_zone)
        qputenv("TZ", *m_zone);
    else
        qunsetenv("TZ");
    tzset();
}

QTEST_APPLESS_MAIN(tst_PgText)
#include "tst_pgtext.moc"
