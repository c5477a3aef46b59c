/*
 * Tests the report text parser and the value formatter. `parse` splits a memo's text into literal
 * and bracketed reference segments; each is turned by `describe` into a compact string and
 * compared with the expected list, then the text is parsed again from its written-back source.
 * `parseErrors` checks rejected texts by a fragment of the error message. `formatValue` checks
 * `FormatValue` against masks for numbers, dates, text, flags and null.
 * `currencyFollowsTheRestaurant` shows the "currency" mask taking its decimals from
 * `FormatSettings`, which is process-wide state set by `ApplyFormatSettings`.
 */
#include "core/FormatSettingsUnit.h"
#include "reporting/ReportText.h"

#include <QtTest>

class tst_ReportFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest pairs each `_data` slot with the slot of the same name: the rows built there are read
    // back with QFETCH, one run per row.
    void parse_data();
    void parse();
    void parseErrors_data();
    void parseErrors();
    void formatValue_data();
    void formatValue();
    void currencyFollowsTheRestaurant();
};

void tst_ReportFormat::parse_data()
{
    QTest::addColumn<QString>("source");
    // Each segment: a literal as "text", a reference as "{kind alias field |format}".
    QTest::addColumn<QStringList>("segments");

    QTest::newRow("literal only") << "Thank you" << QStringList{"Thank you"};
    QTest::newRow("field") << "Net: [repDS_OrdersMaster.Value_Net]"
                           << QStringList{"Net: ", "{field repDS_OrdersMaster Value_Net}"};
    // The mask after the bar belongs to the reference, so it shows up inside the braces rather
    // than as a literal.
    QTest::newRow("field with its own mask")
        << "[ds.Close_DateTime|dd/MM/yyyy HH:mm]" << QStringList{"{field ds Close_DateTime |dd/MM/yyyy HH:mm}"};
    QTest::newRow("spaces inside the brackets") << "[ ds . Amount ]" << QStringList{"{field ds Amount}"};
    // Only an opening bracket is escaped by doubling. A lone closing bracket, as in the next row,
    // needs no escape.
    QTest::newRow("doubled bracket is the character") << "[[not a reference]" << QStringList{"[not a reference]"};
    QTest::newRow("closing bracket alone is literal") << "a ] b" << QStringList{"a ] b"};
    // Function names match in any letter case: SUM in capitals and count in lower case both parse.
    QTest::newRow("sum and count") << "[SUM(ds.Price)|#,##0.000] in [count(ds)]"
                                   << QStringList{"{sum ds Price |#,##0.000}", " in ", "{count ds}"};
    QTest::newRow("page variables") << "Page [Page] of [TotalPages]"
                                    << QStringList{"Page ", "{page}", " of ", "{totalpages}"};
    QTest::newRow("line and now") << "[Line]. [Now|HH:mm]" << QStringList{"{line}", ". ", "{now |HH:mm}"};
}

namespace {

// Page, total-pages, line and now references carry no alias or field, so only their kind is
// written for them.
QString describe(const TReportText::TSegment &segment)
{
    if (!segment.isReference)
        return segment.literal;
    const TReportReference &r = segment.reference;
    QString kind;
    switch (r.kind) {
    case TReportReference::Kind::Field:
        kind = QStringLiteral("field %1 %2").arg(r.alias, r.field);
        break;
    case TReportReference::Kind::Sum:
        kind = QStringLiteral("sum %1 %2").arg(r.alias, r.field);
        break;
    case TReportReference::Kind::Count:
        // The space after the alias is removed by the trimmed() call below when no format follows,
        // giving "{count ds}".
        kind = QStringLiteral("count %1 ").arg(r.alias);
        break;
    case TReportReference::Kind::Page:
        kind = QStringLiteral("page");
        break;
    case TReportReference::Kind::TotalPages:
        kind = QStringLiteral("totalpages");
        break;
    case TReportReference::Kind::Line:
        kind = QStringLiteral("line");
        break;
    case TReportReference::Kind::Now:
        kind = QStringLiteral("now");
        break;
    }
    if (r.hasFormat)
        kind += QStringLiteral(" |") + r.format;
    // trimmed() drops only outer spaces, so a format's own inner spaces stay as written.
    return u'{' + kind.trimmed() + u'}';
}

} // namespace

void tst_ReportFormat::parse()
{
    QFETCH(QString, source);
    QFETCH(QStringList, segments);
    TReportText text;
    QString error;
    // On failure the parser's error text is printed with the test failure.
    QVERIFY2(TReportText::parse(source, text, error), qPrintable(error));
    QStringList described;
    for (const TReportText::TSegment &segment : text.segments())
        described << describe(segment);
    QCOMPARE(described, segments);
    // Written back and read again, a text means the same.
    TReportText again;
    QVERIFY(TReportText::parse(text.source(), again, error));
    QCOMPARE(again.source(), text.source());
}

void tst_ReportFormat::parseErrors_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unclosed") << "Total [ds.Amount"
                              << "is not closed";
    // A bare name with no "alias." part is rejected, and the message repeats the bracketed text.
    QTest::newRow("no field") << "[Value_Net]"
                              << "unknown reference [Value_Net]";
    QTest::newRow("expression") << "[ds.Amount * 2]"
                                << "unknown reference";
    QTest::newRow("unknown function") << "[FORMAT(ds.Amount)]"
                                      << "unknown function";
    QTest::newRow("sum of nothing") << "[SUM(ds)]"
                                    << "SUM needs alias.Field";
    QTest::newRow("script-like") << "[IIF(<ds.\"Amount\"> > 0, 'a', 'b')]"
                                 << "unknown";
}

void tst_ReportFormat::parseErrors()
{
    QFETCH(QString, source);
    QFETCH(QString, reason);
    TReportText text;
    QString error;
    QVERIFY(!TReportText::parse(source, text, error));
    // Only a substring is matched, so a row's reason may give just part of the message.
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_ReportFormat::formatValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("shown");

    const QDateTime evening(QDate(2025, 3, 14), QTime(20, 38, 5));
    // "#,##0.00#" keeps two decimals and allows a third. So 1234.5 gives 1,234.50, 1234.567 keeps
    // its third decimal, and 12.3455 is rounded at the third to 12.346.
    QTest::newRow("NUMERIC text, 2 to 3 decimals") << QVariant("1234.5") << "#,##0.00#"
                                                   << "1,234.50";
    QTest::newRow("third decimal kept") << QVariant("1234.567") << "#,##0.00#"
                                        << "1,234.567";
    QTest::newRow("fourth decimal rounded half away") << QVariant("12.3455") << "#,##0.00#"
                                                      << "12.346";
    QTest::newRow("negative amount") << QVariant("-0.5") << "#,##0.00"
                                     << "-0.50";
    QTest::newRow("integer") << QVariant(3) << "0.00"
                             << "3.00";
    QTest::newRow("64-bit integer") << QVariant(qint64(4300000456000057)) << "0"
                                    << "4300000456000057";
    QTest::newRow("double from JSON") << QVariant(40.212) << "#,##0.000"
                                      << "40.212";
    // A "#" decimal is shown only when it is not zero, so 15.0 under "0.##" gives "15".
    QTest::newRow("rate without zeros") << QVariant(15.0) << "0.##"
                                        << "15";
    // Text that is not a number passes through under a numeric mask unchanged, and a null value
    // gives an empty string.
    QTest::newRow("not a number is shown as it is") << QVariant("n/a") << "#,##0.00"
                                                    << "n/a";
    QTest::newRow("null is empty") << QVariant() << "#,##0.00"
                                   << "";
    QTest::newRow("date and time") << QVariant(evening) << "dd/MM/yyyy HH:mm"
                                   << "14/03/2025 20:38";
    // A date mask also reads text in ISO form with a "T", or in database form with a space, as a
    // date and time.
    QTest::newRow("ISO text read as a date") << QVariant("2025-03-14T20:38:05") << "dd/MM/yyyy"
                                             << "14/03/2025";
    QTest::newRow("database text read as a date") << QVariant("2025-03-14 20:38:05") << "yyyy-MM-dd HH:mm:ss"
                                                  << "2025-03-14 20:38:05";
    // "hh" with AM/PM gives a twelve-hour clock: 20:38 is shown as 08:38 PM.
    QTest::newRow("AM/PM") << QVariant(evening) << "hh:mm AM/PM"
                           << "08:38 PM";
    QTest::newRow("date mask on text that is no date") << QVariant("Table 7") << "dd/MM/yyyy"
                                                       << "Table 7";
    // With no mask, bracketed text comes back as it is: FormatValue does not resolve references.
    QTest::newRow("no mask: text") << QVariant("[repDS_OrdersMaster.Value_Net]") << ""
                                   << "[repDS_OrdersMaster.Value_Net]";
    QTest::newRow("no mask: double") << QVariant(12.5) << ""
                                     << "12.5";
    QTest::newRow("no mask: date") << QVariant(QDate(2025, 3, 14)) << ""
                                   << "14/03/2025";
    QTest::newRow("no mask: date and time") << QVariant(evening) << ""
                                            << "14/03/2025 20:38:05";
    // With no mask, a date and time at exactly 00:00 is shown as a date alone. Any other time is
    // shown with seconds.
    QTest::newRow("no mask: midnight is a date") << QVariant(QDateTime(QDate(2025, 3, 14), QTime(0, 0))) << ""
                                                 << "14/03/2025";
    QTest::newRow("no mask: flag") << QVariant(true) << ""
                                   << "True";
}

void tst_ReportFormat::formatValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, mask);
    QFETCH(QString, shown);
    QCOMPARE(ReportFormat::FormatValue(value, mask), shown);
}

void tst_ReportFormat::currencyFollowsTheRestaurant()
{
    // The digit count applied here sets the decimals of the "currency" mask: 3 gives 1,234.500.
    FormatSettings::ApplyFormatSettings(3);
    QCOMPARE(ReportFormat::FormatValue(QVariant("1234.5"), QStringLiteral("currency")), QStringLiteral("1,234.500"));
    FormatSettings::ApplyFormatSettings(2);
    // The mask name matches in any letter case. The process is left with 2 decimals applied after
    // this test.
    QCOMPARE(ReportFormat::FormatValue(QVariant("1234.5"), QStringLiteral("Currency")), QStringLiteral("1,234.50"));
}

QTEST_GUILESS_MAIN(tst_ReportFormat)
#include "tst_reportformat.moc"
