/*
 * Checks the shared format settings through data-driven rows. The first group covers how a
 * requested count of currency decimals is clamped and turned into a grouping pattern. The second
 * covers how money is rounded and grouped, both for the applied count and for an explicit one. The
 * last covers that applying the settings also fixes the default QLocale's separators and a
 * dd/MM/yyyy date. ApplyFormatSettings replaces the settings of any earlier call. Each test
 * therefore applies its own count before it reads Current or formats anything.
 */
#include "core/FormatSettingsUnit.h"

#include <QLocale>
#include <QtTest>

class tst_FormatSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void currencyFormat_data();
    void currencyFormat();
    void money_data();
    void money();
    void processWide();
    void dates();
};

void tst_FormatSettings::currencyFormat_data()
{
    // Each row gives the count asked for, the count the unit settles on, and the pattern that
    // count must produce.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("used");
    QTest::addColumn<QString>("format");
    QTest::newRow("0") << 0 << 0 << "#,##0";
    QTest::newRow("1") << 1 << 1 << "#,##0.0";
    QTest::newRow("2") << 2 << 2 << "#,##0.00";
    QTest::newRow("3") << 3 << 3 << "#,##0.000";
    // Out-of-range requests are clamped: -1 falls back to 2 decimals and 4 is capped at 3.
    QTest::newRow("negative means 2") << -1 << 2 << "#,##0.00";
    QTest::newRow("above 3 is 3") << 4 << 3 << "#,##0.000";
}

void tst_FormatSettings::currencyFormat()
{
    QFETCH(int, decimals);
    QFETCH(int, used);
    QFETCH(QString, format);
    // The normalizer, the pattern builder and ApplyFormatSettings must agree. For example, -1
    // becomes 2 everywhere and gives "#,##0.00".
    QCOMPARE(FormatSettings::NormalizeCurrencyDecimals(decimals), used);
    QCOMPARE(FormatSettings::CurrencyFormatFor(decimals), format);
    // ApplyFormatSettings returns the settings it has just made current, so they can be checked
    // without calling Current.
    const TFormatSettings applied = FormatSettings::ApplyFormatSettings(decimals);
    QCOMPARE(applied.CurrencyDecimals, used);
    QCOMPARE(applied.CurrencyFormat, format);
}

void tst_FormatSettings::money_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("0 decimals") << 0 << "1234.4"
                                << "1,234";
    // Halves round away from zero in both directions: 1234.5 gives 1,235 and -1234.5 gives -1,235.
    QTest::newRow("0 decimals, half away from zero") << 0 << "1234.5"
                                                     << "1,235";
    QTest::newRow("0 decimals, negative") << 0 << "-1234.5"
                                          << "-1,235";
    QTest::newRow("2 decimals") << 2 << "1234.5"
                                << "1,234.50";
    QTest::newRow("2 decimals, millions") << 2 << "1234567.891"
                                          << "1,234,567.89";
    QTest::newRow("2 decimals, negative") << 2 << "-1234.5"
                                          << "-1,234.50";
    QTest::newRow("2 decimals, zero") << 2 << "0"
                                      << "0.00";
    // Rounding happens before grouping: 999.995 becomes 1000.00 and so gains a thousands
    // separator.
    QTest::newRow("2 decimals, below a thousand") << 2 << "999.995"
                                                  << "1,000.00";
    QTest::newRow("3 decimals") << 3 << "12.5"
                                << "12.500";
    QTest::newRow("3 decimals, negative") << 3 << "-1234567.8915"
                                          << "-1,234,567.892";
    // -0.0004 rounds to zero and is shown without a minus sign, while -0.0005 rounds away from
    // zero to -0.001.
    QTest::newRow("3 decimals, negative rounding to zero") << 3 << "-0.0004"
                                                           << "0.000";
    QTest::newRow("3 decimals, small negative") << 3 << "-0.0005"
                                                << "-0.001";
}

void tst_FormatSettings::money()
{
    QFETCH(int, decimals);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // Every row's value string is expected to parse, since the result is dereferenced without a
    // check.
    const TMoney amount = *TMoney::parse(value);
    FormatSettings::ApplyFormatSettings(decimals);
    QCOMPARE(FormatSettings::FormatMoney(amount), shown);
    // With the formats of another currency in force, the explicit form is unaffected.
    FormatSettings::ApplyFormatSettings(decimals == 3 ? 0 : 3);
    QCOMPARE(FormatSettings::FormatMoney(amount, decimals), shown);
}

void tst_FormatSettings::processWide()
{
    FormatSettings::ApplyFormatSettings(3);
    QCOMPARE(FormatSettings::Current().CurrencyFormat, QStringLiteral("#,##0.000"));
    // Widgets and other code that format through QLocale see the same separators and Western digits.
    const QLocale locale;
    QCOMPARE(locale.decimalPoint(), QStringLiteral("."));
    QCOMPARE(locale.groupSeparator(), QStringLiteral(","));
    QCOMPARE(locale.toString(1234567.25, 'f', 2), QStringLiteral("1,234,567.25"));

    // Applied again with other decimals, everything follows.
    FormatSettings::ApplyFormatSettings(0);
    QCOMPARE(FormatSettings::Current().CurrencyDecimals, 0);
    // With 0 decimals, 2500.4 rounds down to 2500 and is grouped as 2,500.
    QCOMPARE(FormatSettings::FormatMoney(*TMoney::parse(u"2500.4")), QStringLiteral("2,500"));
    const TFormatSettings current = FormatSettings::Current();
    QCOMPARE(current.DecimalSeparator, QLatin1Char('.'));
    QCOMPARE(current.ThousandSeparator, QLatin1Char(','));
    QCOMPARE(current.ShortDateFormat, QStringLiteral("dd/MM/yyyy"));
}

void tst_FormatSettings::dates()
{
    // A locale with other conventions is made the default first, so the checks below show that the
    // applied settings win over it.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
    FormatSettings::ApplyFormatSettings(2);
    QCOMPARE(FormatSettings::FormatDate(QDate(2024, 1, 5)), QStringLiteral("05/01/2024"));
    QCOMPARE(FormatSettings::FormatDate(QDateTime(QDate(2023, 12, 31), QTime(23, 59))), QStringLiteral("31/12/2023"));
    // An invalid date formats as an empty string rather than as a placeholder.
    QCOMPARE(FormatSettings::FormatDate(QDate()), QString());
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));
}

// A GUI-less main runs the tests without a display.
QTEST_GUILESS_MAIN(tst_FormatSettings)
#include "tst_formatsettings.moc"
