/*
 * Checks TMoney, a fixed-point amount held as an int64 count of ten-thousandths ("7" parses to raw
 * 70000), and TPercentage, together with the free rounding, percentage and formatting functions
 * built on them. Each data-driven slot pairs a _data function with a test that fetches its
 * columns. The std::function columns let one row hold a computation that either yields a value or
 * must throw EMoneyRange. RoundDecimalText, the text rounder, is cross-checked against RoundMoney
 * wherever TMoney can hold the input exactly, and no state passes between test functions.
 */
#include "core/Money.h"

#include <QtTest>
#include <cmath>
#include <functional>
#include <limits>

using TMoneyOp = std::function<TMoney()>;
using TPercentageOp = std::function<TPercentage()>;
// Registering the function types lets QTest store them as data columns, so each row carries its
// own computation, run only inside the test.
Q_DECLARE_METATYPE(TMoneyOp)
Q_DECLARE_METATYPE(TPercentageOp)

class tst_Money : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void roundMoney_data();
    void roundMoney();
    void roundDecimalText_data();
    void roundDecimalText();
    void fromDatabaseText();
    void arithmeticNeverWraps_data();
    void arithmeticNeverWraps();
    void percentageNeverWraps_data();
    void percentageNeverWraps();
    void extremesFormat();
    void typedAmountDecimals_data();
    void typedAmountDecimals();
};

void tst_Money::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qlonglong>("raw");
    QTest::newRow("integer") << "7" << true << 70000LL;
    QTest::newRow("three decimals") << "12.345" << true << 123450LL;
    QTest::newRow("leading point") << ".5" << true << 5000LL;
    QTest::newRow("negative") << "-0.001" << true << -10LL;
    QTest::newRow("plus sign") << "+3.1" << true << 31000LL;
    // Parsing keeps four decimals and rounds the fifth half away from zero: 1.00005 is 10000.5
    // ten-thousandths and becomes 10001, and -1.00005 becomes -10001.
    QTest::newRow("fifth decimal rounds up") << "1.00005" << true << 10001LL;
    QTest::newRow("fifth decimal rounds away from zero") << "-1.00005" << true << -10001LL;
    QTest::newRow("fifth decimal below half") << "1.00004" << true << 10000LL;
    QTest::newRow("blanks around") << "  2.5 " << true << 25000LL;
    // Rows with ok false expect no value, and their raw column is never read.
    QTest::newRow("empty") << "" << false << 0LL;
    QTest::newRow("only sign") << "-" << false << 0LL;
    QTest::newRow("two points") << "1.2.3" << false << 0LL;
    // Only a point separates the decimals; a comma makes the text invalid.
    QTest::newRow("comma") << "1,5" << false << 0LL;
    // Exponent notation is refused even though 1e3 is valid double text.
    QTest::newRow("letters") << "1e3" << false << 0LL;
    // Nineteen nines scaled by 10000 is far past the int64 range, so parse must refuse the text
    // rather than wrap.
    QTest::newRow("too large") << "9999999999999999999" << false << 0LL;
}

void tst_Money::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qlonglong, raw);
    const auto m = TMoney::parse(text);
    QCOMPARE(m.has_value(), ok);
    // raw is compared only when a value is expected, since dereferencing an empty optional is
    // undefined.
    if (ok)
        QCOMPARE(m->raw(), raw);
}

void tst_Money::roundMoney_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    // RoundMoney keeps the four-decimal scale, so toDbText shows four places even after rounding
    // to fewer: 2.345 at 2 decimals becomes 2.3500.
    QTest::newRow("half up at 2") << "2.345" << 2 << "2.3500";
    QTest::newRow("half away from zero, negative") << "-2.345" << 2 << "-2.3500";
    QTest::newRow("below half") << "2.3449" << 2 << "2.3400";
    QTest::newRow("whole units") << "2.5" << 0 << "3.0000";
    QTest::newRow("whole units negative") << "-2.5" << 0 << "-3.0000";
    QTest::newRow("three decimals") << "1.0005" << 3 << "1.0010";
    // The data shows decimals clamped to 0..3: rounding to 7 gives the same 1.0010 as rounding to
    // 3, not the unchanged 1.0005.
    QTest::newRow("decimals above 3 clamp to 3") << "1.0005" << 7 << "1.0010";
    QTest::newRow("negative decimals clamp to 0") << "1.5" << -1 << "2.0000";
}

void tst_Money::roundMoney()
{
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    // The value column must parse, because the optional is dereferenced unchecked.
    QCOMPARE(RoundMoney(*TMoney::parse(value), decimals).toDbText(), expected);
}

void tst_Money::roundDecimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected"); // empty: not a number
    QTest::newRow("half at 2") << "1.005" << 2 << "1.01";
    QTest::newRow("below half at 2") << "1.0049" << 2 << "1.00";
    QTest::newRow("half at 3") << "1.0005" << 3 << "1.001";
    // 1.00049 at 3 gives 1.000 because the text is rounded once from all its digits; rounding
    // first to four places (1.0005) and then to three would give 1.001.
    QTest::newRow("never rounded twice") << "1.00049" << 3 << "1.000";
    QTest::newRow("negative away from zero") << "-2.345" << 2 << "-2.35";
    QTest::newRow("carry into the units") << "9.995" << 2 << "10.00";
    // The carry ripples only through the run of nines: 99.9996 becomes 99.999 plus one thousandth,
    // which is 100.000.
    QTest::newRow("carry from nines only") << "99.9996" << 3 << "100.000";
    QTest::newRow("whole units") << "2.5" << 0 << "3";
    // A fraction already shorter than the target is returned as written, not padded, while 1.0049
    // at 2 is padded out to 1.00.
    QTest::newRow("fine enough stays as written") << "2.5" << 2 << "2.5";
    QTest::newRow("no fraction") << "17" << 2 << "17";
    QTest::newRow("no units") << ".125" << 2 << "0.13";
    // A negative amount that rounds to zero loses its sign.
    QTest::newRow("negative to zero") << "-0.004" << 2 << "0.00";
    // Working on digits, the text rounder has no int64 limit; TMoney::parse fails on this text, so
    // the cross-check below skips it.
    QTest::newRow("beyond TMoney's range") << "123456789012345678.12345" << 3 << "123456789012345678.123";
    QTest::newRow("leading zeros") << "007.125" << 2 << "7.13";
    QTest::newRow("plus sign") << "+1.005" << 2 << "1.01";
    // For text that is not a number RoundDecimalText returns empty, including a point with no
    // digits after it.
    QTest::newRow("not a number") << "1.2.3" << 2 << "";
    QTest::newRow("letters") << "12a" << 2 << "";
    QTest::newRow("empty") << "" << 2 << "";
    QTest::newRow("point alone") << "5." << 2 << "";
}

// The text rounding is the system's one rule: where TMoney holds the value, both give the same amount.
void tst_Money::roundDecimalText()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    const QString rounded = RoundDecimalText(text, decimals);
    QCOMPARE(rounded, expected);
    // Count the fraction digits; TMoney::parse would already round a text with more than
    // TMoney::MaxDecimals of them, so comparing it would test double rounding rather than
    // agreement.
    const qsizetype point = text.indexOf(u'.');
    const bool fitsTMoney = point < 0 || text.size() - point - 1 <= TMoney::MaxDecimals;
    // The cross-check runs only when the text parses, fits TMoney's decimals and is a number; then
    // parsing the rounded text must equal RoundMoney of the exact value.
    if (const std::optional<TMoney> exact = TMoney::parse(text); exact && fitsTMoney && !expected.isEmpty())
        QCOMPARE(*TMoney::parse(rounded), RoundMoney(*exact, decimals));
}

void tst_Money::fromDatabaseText()
{
    // Three texts from the database sum to exactly 0.6, with none of the binary error that 0.1 +
    // 0.2 + 0.3 has in doubles.
    QCOMPARE(TMoney::fromVariant(QVariant(QStringLiteral("0.100"))) +
                 TMoney::fromVariant(QVariant(QStringLiteral("0.200"))) +
                 TMoney::fromVariant(QVariant(QStringLiteral("0.300"))),
             *TMoney::parse(u"0.6"));
    // A null variant reads as a default-constructed TMoney.
    QCOMPARE(TMoney::fromVariant(QVariant()), TMoney());
    // An integer variant counts whole units, not raw ten-thousandths: 12 prints as 12.00.
    QCOMPARE(TMoney::fromVariant(QVariant(qlonglong(12))).toString(2), QStringLiteral("12.00"));
    // toString rounds half away from zero: raw -5 is -0.0005 and shows as -0.001, while raw -4
    // rounds to zero and prints with no minus sign.
    QCOMPARE(TMoney::fromRaw(-5).toString(3), QStringLiteral("-0.001"));
    QCOMPARE(TMoney::fromRaw(-4).toString(3), QStringLiteral("0.000"));
}

namespace {

// Dereferences the parse result unchecked, so it serves only texts that parse.
TMoney money(const char *text)
{
    return *TMoney::parse(QString::fromLatin1(text));
}

} // namespace

// Each row computes one value; "refused" rows must raise EMoneyRange with a text that names the
// operation, never come back wrapped.
void tst_Money::arithmeticNeverWraps_data()
{
    using Op = TMoneyOp;
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::addColumn<QString>("named");    // part of the refusal's text

    // 900000000000000 units is raw 9e18, just under the int64 maximum of about 9.22e18, so
    // doubling it overflows.
    const TMoney big = money("900000000000000");
    // The raw int64 extremes print as 922337203685477.5807 and -922337203685477.5808.
    const TMoney largest = TMoney::fromRaw(std::numeric_limits<int64_t>::max());
    const TMoney smallest = TMoney::fromRaw(std::numeric_limits<int64_t>::min());
    QTest::newRow("9e14 + 9e14") << Op([=] { return big + big; }) << ""
                                 << "900000000000000 + 900000000000000";
    QTest::newRow("-9e14 - 9e14") << Op([=] { return -big - big; }) << ""
                                  << "-900000000000000 - 900000000000000";
    QTest::newRow("+= past the range") << Op([=] {
        TMoney m = big;
        m += big;
        return m;
    }) << ""
                                       << "+";
    QTest::newRow("-= past the range") << Op([=] {
        TMoney m = -big;
        m -= big;
        return m;
    }) << ""
                                       << "-";
    // 1000000 x 1e9 is 1e15 units, raw 1e19, past the int64 maximum; 1 x 1e9 is raw 1e13 and fits.
    QTest::newRow("fee of 1,000,000 x quantity 1e9") << Op([] { return money("1000000") * 1000000000; }) << ""
                                                     << "1000000 x 1000000000";
    QTest::newRow("fee of 1 x quantity 1e9 fits") << Op([] { return money("1") * 1000000000; }) << "1000000000.0000"
                                                  << "";
    // The smallest int64 has no positive counterpart, so negating it must be refused.
    QTest::newRow("negating the smallest") << Op([=] { return -smallest; }) << ""
                                           << "-(";
    QTest::newRow("largest + smallest unit") << Op([=] { return largest + TMoney::fromRaw(1); }) << ""
                                             << "+";
    QTest::newRow("largest - 1 unit fits") << Op([=] { return largest - TMoney::fromRaw(1); }) << "922337203685477.5806"
                                           << "";
    // fromUnits scales by 10000, so 1e15 units would be raw 1e19 and is refused, while 9e14 gives
    // raw 9e18 and fits.
    QTest::newRow("fromUnits 1e15") << Op([] { return TMoney::fromUnits(1000000000000000LL); }) << ""
                                    << "1000000000000000";
    QTest::newRow("fromUnits -1e15") << Op([] { return TMoney::fromUnits(-1000000000000000LL); }) << ""
                                     << "-1000000000000000";
    QTest::newRow("fromUnits 9e14 fits") << Op([] { return TMoney::fromUnits(900000000000000LL); })
                                         << "900000000000000.0000"
                                         << "";
    QTest::newRow("database integer 1e16") << Op([] { return TMoney::fromVariant(QVariant(qlonglong(1e16))); }) << ""
                                           << "10000000000000000";
    // Rounding 922337203685477.5807 to whole units goes up to 922337203685478, which no longer
    // fits.
    QTest::newRow("rounding the largest up") << Op([=] { return RoundMoney(largest, 0); }) << ""
                                             << "rounded from 922337203685477.5807";
    QTest::newRow("percent of the largest")
        << Op([=] { return PercentOf(largest, TPercentage::fromUnits(200), 2); }) << ""
        << "922337203685477.5807";
    // At six decimals TPercentage raw -99999999 is -99.999999 %, so the divisor 100 + p is
    // 0.000001 and 9e14 taken back grows far past the range.
    QTest::newRow("VAT taken out of 9e14")
        << Op([=] { return AmountBeforePercent(big, TPercentage::fromRaw(-99999999), 3); }) << ""
        << "900000000000000";
    QTest::newRow("discount on the largest")
        << Op([=] { return RoundPercentageDiscount(largest, TPercentage::fromUnits(150), u"Round Up", 3); }) << ""
        << "discount";
    QTest::newRow("percent of 9e14 fits")
        << Op([=] { return PercentOf(big, TPercentage::fromUnits(100), 3); }) << "900000000000000.0000"
        << "";
    // At six decimals the largest TPercentage is 9223372036854.775807 %, and the refusal names the
    // sum 100 + that percentage.
    const TPercentage largestPercent = TPercentage::fromRaw(std::numeric_limits<int64_t>::max());
    QTest::newRow("VAT taken out with a percentage at the limit")
        << Op([=] { return AmountBeforePercent(money("10"), largestPercent, 2); }) << ""
        << "percentage 100 + 9223372036854.775807";
    // Taking 15 % out of 115 gives 115 x 100 / 115 = 100.
    QTest::newRow("VAT taken out with 15 % fits")
        << Op([] { return AmountBeforePercent(money("115"), TPercentage::fromUnits(15), 2); }) << "100.0000"
        << "";
    QTest::newRow("discount of a percentage at the limit")
        << Op([=] { return RoundPercentageDiscount(largest, largestPercent, u"Round Up", 3); }) << ""
        << "discount on the amount";
    // Doubles beyond the range, infinities and NaN are refused, and the refusal text prints the
    // double as the named column shows.
    QTest::newRow("double 1e300") << Op([] { return TMoney::fromDouble(1e300); }) << ""
                                  << "amount 1.0000000000000001e+300";
    QTest::newRow("double -1e300") << Op([] { return TMoney::fromDouble(-1e300); }) << ""
                                   << "amount -1.0000000000000001e+300";
    QTest::newRow("double infinity") << Op([] { return TMoney::fromDouble(std::numeric_limits<double>::infinity()); })
                                     << ""
                                     << "amount inf";
    QTest::newRow("double NaN") << Op([] { return TMoney::fromDouble(std::numeric_limits<double>::quiet_NaN()); }) << ""
                                << "amount nan";
    QTest::newRow("double 9e14 fits") << Op([] { return TMoney::fromDouble(9e14); }) << "900000000000000.0000"
                                      << "";
    // 0.1 + 0.2 is 0.30000000000000004 as a double; converting rounds it to four decimals, giving
    // exactly 0.3000.
    QTest::newRow("double 0.1 + 0.2 is 0.3") << Op([] { return TMoney::fromDouble(0.1 + 0.2); }) << "0.3000"
                                             << "";
    QTest::newRow("database double 1e300") << Op([] { return TMoney::fromVariant(QVariant(1e300)); }) << ""
                                           << "amount 1.0000000000000001e+300";
}

void tst_Money::arithmeticNeverWraps()
{
    using Op = TMoneyOp;
    QFETCH(Op, op);
    QFETCH(QString, expected);
    QFETCH(QString, named);
    // A row with an expected value must not throw, and its result is compared as database text.
    if (!expected.isEmpty()) {
        QCOMPARE(op().toDbText(), expected);
        return;
    }
    // A refused row must throw; if it returns instead, the failure message shows the wrapped
    // value.
    try {
        const TMoney wrapped = op();
        QFAIL(qPrintable(QStringLiteral("not refused: %1").arg(wrapped.toDbText())));
    } catch (const EMoneyRange &e) {
        const QString text = QString::fromUtf8(e.what());
        // Every refusal shares the phrase "is out of range" and must also contain the row's named
        // text.
        QVERIFY2(text.contains(QLatin1String("is out of range")), qPrintable(text));
        QVERIFY2(text.contains(named), qPrintable(text));
    }
}

void tst_Money::percentageNeverWraps_data()
{
    using Op = TPercentageOp;
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("expected"); // empty: refused
    // TPercentage keeps six decimals, so fromUnits(1e13) is raw 1e19 and overflows like the amount
    // rows.
    const TPercentage largest = TPercentage::fromRaw(std::numeric_limits<int64_t>::max());
    QTest::newRow("fromUnits 1e13") << Op([] { return TPercentage::fromUnits(10000000000000LL); }) << "";
    QTest::newRow("largest + 1") << Op([=] { return largest + TPercentage::fromRaw(1); }) << "";
    QTest::newRow("-largest - 2") << Op([=] { return -largest - TPercentage::fromRaw(2); }) << "";
    QTest::newRow("negating the smallest")
        << Op([] { return -TPercentage::fromRaw(std::numeric_limits<int64_t>::min()); }) << "";
    // The parse result is dereferenced unchecked, so 12.5 must parse.
    QTest::newRow("15 + 12.5") << Op([] { return TPercentage::fromUnits(15) + *TPercentage::parse(u"12.5"); })
                               << "27.5";
    QTest::newRow("double 1e300") << Op([] { return TPercentage::fromDouble(1e300); }) << "";
    QTest::newRow("double NaN") << Op([] { return TPercentage::fromDouble(std::nan("")); }) << "";
    // fromVariant with a huge double is refused in the same way as fromDouble.
    QTest::newRow("JSON double 1e300") << Op([] { return TPercentage::fromVariant(QVariant(-1e300)); }) << "";
    QTest::newRow("double 12.5") << Op([] { return TPercentage::fromDouble(12.5); }) << "12.5";
}

// One rule for every amount a user types: no more decimals than the currency has.
void tst_Money::typedAmountDecimals_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("currencyDecimals");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("refusal");
    const QString whole = QStringLiteral("Enter a whole amount: this currency has no decimal places.");
    // With no currency decimals, any fraction is refused with the whole-amount message, whether it
    // would round down (0.4) or up (0.5).
    QTest::newRow("0.4 with none") << "0.4" << 0 << 1 << whole;
    QTest::newRow("0.5 with none") << "0.5" << 0 << 1 << whole;
    QTest::newRow("10 with none") << "10" << 0 << 0 << "";
    // DecimalPlaces counts only the decimals an amount really uses, so trailing zeros count for
    // nothing: 10.000 has 0.
    QTest::newRow("trailing zeros are no decimals") << "10.000" << 0 << 0 << "";
    // The message says "place" for one decimal and "places" otherwise.
    QTest::newRow("0.05 with one") << "0.05" << 1 << 2 << "Enter the amount with no more than 1 decimal place.";
    QTest::newRow("12.345 with two") << "12.345" << 2 << 3 << "Enter the amount with no more than 2 decimal places.";
    QTest::newRow("12.34 with two") << "12.34" << 2 << 2 << "";
    QTest::newRow("0.0005 with three") << "0.0005" << 3 << 4 << "Enter the amount with no more than 3 decimal places.";
    QTest::newRow("12.345 with three") << "12.345" << 3 << 3 << "";
    QTest::newRow("negative amounts alike")
        << "-0.001" << 2 << 3 << "Enter the amount with no more than 2 decimal places.";
    QTest::newRow("four decimals with four") << "1.2345" << 4 << 4 << "";
    // Currency decimals above four accept every amount: 1.2345 at 7 is accepted.
    QTest::newRow("decimals above four hold all") << "1.2345" << 7 << 4 << "";
    // Negative currency decimals count as none.
    QTest::newRow("negative decimals are none") << "0.5" << -1 << 1 << whole;
}

void tst_Money::typedAmountDecimals()
{
    QFETCH(QString, amount);
    QFETCH(int, currencyDecimals);
    QFETCH(int, places);
    QFETCH(QString, refusal);
    const TMoney typed = *TMoney::parse(amount);
    QCOMPARE(DecimalPlaces(typed), places);
    // An empty refusal means the typed amount is accepted.
    QCOMPARE(MoneyDecimalsRefusal(typed, currencyDecimals), refusal);
}

void tst_Money::percentageNeverWraps()
{
    using Op = TPercentageOp;
    QFETCH(Op, op);
    QFETCH(QString, expected);
    if (!expected.isEmpty()) {
        // A percentage result is compared by its shortest text, 27.5 rather than a padded form.
        QCOMPARE(op().toShortestString(), expected);
        return;
    }
    // Every other row must throw EMoneyRange; unlike the amount test, the exception's text is not
    // checked here.
    QVERIFY_THROWS_EXCEPTION(EMoneyRange, op());
}

void tst_Money::extremesFormat()
{
    // The ends of the range still print as what they are.
    QCOMPARE(TMoney::fromRaw(std::numeric_limits<int64_t>::min()).toDbText(), QStringLiteral("-922337203685477.5808"));
    // At two places the largest raw value's last digits 5807 round down to .58.
    QCOMPARE(TMoney::fromRaw(std::numeric_limits<int64_t>::max()).toString(2), QStringLiteral("922337203685477.58"));
    // Dividing the smallest int64 by -2 gives exactly 2^62; dividing by -1 gives 2^63, which int64
    // cannot hold, so it must be refused.
    QCOMPARE(divideRoundHalfAwayFromZero(std::numeric_limits<int64_t>::min(), -2), qint64(4611686018427387904LL));
    QVERIFY_THROWS_EXCEPTION(EMoneyRange, divideRoundHalfAwayFromZero(std::numeric_limits<int64_t>::min(), -1));
}

// No application object is created; these tests need no event loop.
QTEST_APPLESS_MAIN(tst_Money)
#include "tst_money.moc"
