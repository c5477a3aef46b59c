/*
 * Checks the exact fixed-point money and percentage helpers. They parse percentages into a raw
 * integer, take a percentage of an amount and back out of it, round doubles to money, round
 * percentage discounts by a mode named in text, format with a number mask and print the shortest
 * text. Each data row pairs inputs with the expected decimal text, mostly toDbText's four-decimal
 * form, so a result off in the last place fails. The rows serve as worked examples of each
 * rounding rule.
 */
#include "core/Money.h"

#include <QtTest>

// Percentages and discount rounding on exact fixed point.
class tst_Percentages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void percentageText_data();
    void percentageText();
    void percentOf_data();
    void percentOf();
    void roundMoneyFromDouble_data();
    void roundMoneyFromDouble();
    void percentageDiscount_data();
    void percentageDiscount();
    void moneyMask_data();
    void moneyMask();
    void shortestText();
};

void tst_Percentages::percentageText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("raw");
    QTest::addColumn<QString>("shortest");
    // The rows put raw at one million per percent: 15 becomes 15000000, so six decimals are kept.
    QTest::newRow("whole") << "15" << 15000000LL << "15";
    QTest::newRow("half") << "12.5" << 12500000LL << "12.5";
    QTest::newRow("fine") << "7.75" << 7750000LL << "7.75";
    // 0.0000005 is half of the smallest step; it rounds up to raw 1, printed as 0.000001.
    QTest::newRow("seventh decimal rounds") << "0.0000005" << 1LL << "0.000001";
    QTest::newRow("negative") << "-3" << -3000000LL << "-3";
}

void tst_Percentages::percentageText()
{
    QFETCH(QString, text);
    QFETCH(qlonglong, raw);
    QFETCH(QString, shortest);
    const auto p = TPercentage::parse(text);
    // parse's result is checked for presence before it is used.
    QVERIFY(p);
    QCOMPARE(p->raw(), raw);
    QCOMPARE(p->toShortestString(), shortest);
    // Parsing text, converting a double and converting a text QVariant must all land on the same
    // raw value.
    QCOMPARE(TPercentage::fromDouble(text.toDouble()).raw(), raw);
    QCOMPARE(TPercentage::fromVariant(QVariant(text)).raw(), raw);
}

void tst_Percentages::percentOf_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("of");
    QTest::addColumn<QString>("before");
    // `before` takes the percentage back out: amount / (1 + percent / 100).
    QTest::newRow("vat of 10 at 3") << "10"
                                    << "15" << 3 << "1.5000"
                                    << "8.6960";
    // 15 % of 17 is 2.55, kept at 3 and 2 decimals and rounded to 3 at 0. 17 / 1.15 = 14.7826…,
    // which gives 14.783, 14.78 and 15 at those settings.
    QTest::newRow("vat out of 17 at 3") << "17"
                                        << "15" << 3 << "2.5500"
                                        << "14.7830";
    QTest::newRow("vat out of 17 at 2") << "17"
                                        << "15" << 2 << "2.5500"
                                        << "14.7800";
    QTest::newRow("vat out of 17 at 0") << "17"
                                        << "15" << 0 << "3.0000"
                                        << "15.0000";
    // 5 % of 0.1 is exactly 0.005; 0.1 / 1.05 = 0.095238… gives 0.095 at 3 decimals.
    QTest::newRow("half away from zero") << "0.1"
                                         << "5" << 3 << "0.0050"
                                         << "0.0950";
    // At 2 decimals −0.005 rounds away from zero to −0.01, and −0.095238… becomes −0.10.
    QTest::newRow("negative amount") << "-0.1"
                                     << "5" << 2 << "-0.0100"
                                     << "-0.1000";
    // 12.5 % of 1 is 0.125, and 1 / 1.125 = 0.8888… rounds to 0.8889 at four decimals.
    QTest::newRow("keep four decimals") << "1"
                                        << "12.5" << 4 << "0.1250"
                                        << "0.8889";
    // Binary floating point makes 7 % of 100 slightly more than 7; exact arithmetic does not.
    QTest::newRow("seven percent") << "100"
                                   << "7" << 0 << "7.0000"
                                   << "93.0000";
}

void tst_Percentages::percentOf()
{
    QFETCH(QString, amount);
    QFETCH(QString, percent);
    QFETCH(int, decimals);
    QFETCH(QString, of);
    QFETCH(QString, before);
    // parse is dereferenced unchecked, so every data row must hold valid text.
    const TMoney a = *TMoney::parse(amount);
    const TPercentage p = *TPercentage::parse(percent);
    QCOMPARE(PercentOf(a, p, decimals).toDbText(), of);
    QCOMPARE(AmountBeforePercent(a, p, decimals).toDbText(), before);
}

void tst_Percentages::roundMoneyFromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.345 at 2") << 2.345 << 2 << "2.3500";
    QTest::newRow("-2.345 at 2") << -2.345 << 2 << "-2.3500";
    QTest::newRow("2.3449999 at 2") << 2.3449999 << 2 << "2.3400";
    // The double 1.005 lies just below 1.005, yet the expected 1.01 shows rounding follows the
    // decimal value.
    QTest::newRow("1.005 at 2") << 1.005 << 2 << "1.0100";
    // Decimals above 3 are clamped to 3: 1.23456 becomes 1.235.
    QTest::newRow("decimals 5 act as 3") << 1.23456 << 5 << "1.2350";
    // Decimals below 0 are clamped to 0, and 2.5 rounds away from zero to 3.
    QTest::newRow("decimals -1 act as 0") << 2.5 << -1 << "3.0000";
}

void tst_Percentages::roundMoneyFromDouble()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(RoundMoney(value, decimals).toDbText(), expected);
}

void tst_Percentages::percentageDiscount_data()
{
    QTest::addColumn<QString>("subTotal");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("rounding");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("discount");
    // 15 % of 47.50 is 7.125. With 2 decimals the discount is rounded to whole units: up gives 8,
    // down 7, fair 7.
    QTest::newRow("15% of 47.50 up, 2 decimals") << "47.50"
                                                 << "15"
                                                 << "Round Up" << 2 << "8.0000";
    QTest::newRow("15% of 47.50 down, 2 decimals") << "47.50"
                                                   << "15"
                                                   << "Round Down" << 2 << "7.0000";
    QTest::newRow("15% of 47.50 fair, 2 decimals") << "47.50"
                                                   << "15"
                                                   << "Fiar Round" << 2 << "7.0000";
    // With 3 decimals the step is a tenth: 7.125 goes to 7.2 up, 7.1 down and 7.1 fair.
    QTest::newRow("15% of 47.500 up, 3 decimals") << "47.500"
                                                  << "15"
                                                  << "Round Up" << 3 << "7.2000";
    QTest::newRow("15% of 47.500 down, 3 decimals") << "47.500"
                                                    << "15"
                                                    << "Round Down" << 3 << "7.1000";
    QTest::newRow("15% of 47.500 fair, 3 decimals") << "47.500"
                                                    << "15"
                                                    << "Fiar Round" << 3 << "7.1000";
    // 15 % of 47 is 7.05; at 0 decimals it goes up to 8 or down to 7.
    QTest::newRow("15% of 47 up, 0 decimals") << "47"
                                              << "15"
                                              << "Round Up" << 0 << "8.0000";
    QTest::newRow("15% of 47 down, 0 decimals") << "47"
                                                << "15"
                                                << "Round Down" << 0 << "7.0000";
    // The text "Fiar Round" rounds halves to even: 2.5 gives 2, while the row for 7 turns 3.5 into
    // 4.
    QTest::newRow("50% of 5 fair: ties to even") << "5"
                                                 << "50"
                                                 << "Fiar Round" << 2 << "2.0000";
    QTest::newRow("50% of 5 up") << "5"
                                 << "50"
                                 << "Round Up" << 2 << "3.0000";
    QTest::newRow("50% of 7 fair: ties to even") << "7"
                                                 << "50"
                                                 << "Fiar Round" << 0 << "4.0000";
    // At 3 decimals the tie sits on tenths: 0.25 gives 0.2 and 0.35 gives 0.4.
    QTest::newRow("50% of 0.5 fair at 3: 0.25 tenths") << "0.5"
                                                       << "50"
                                                       << "Fiar Round" << 3 << "0.2000";
    QTest::newRow("50% of 0.7 fair at 3: 0.35 tenths") << "0.7"
                                                       << "50"
                                                       << "Fiar Round" << 3 << "0.4000";
    // An exact 7 is not pushed up a step, at any of the three decimal settings.
    QTest::newRow("7% of 100 up stays 7") << "100"
                                          << "7"
                                          << "Round Up" << 2 << "7.0000";
    QTest::newRow("7% of 100 up stays 7, 3 decimals") << "100"
                                                      << "7"
                                                      << "Round Up" << 3 << "7.0000";
    QTest::newRow("7% of 100 up stays 7, 0 decimals") << "100"
                                                      << "7"
                                                      << "Round Up" << 0 << "7.0000";
    // The mode text is matched without regard to case.
    QTest::newRow("lower-case round up") << "47.50"
                                         << "15"
                                         << "round up" << 2 << "8.0000";
    // An unknown mode rounds to nearest: 7.125 gives 7.
    QTest::newRow("any other text rounds to nearest") << "47.50"
                                                      << "15"
                                                      << "Nearest" << 2 << "7.0000";
    // There is no cap at 100 %: 150 % of 10 is a discount of 15.
    QTest::newRow("above 100 %") << "10"
                                 << "150"
                                 << "Round Down" << 2 << "15.0000";
}

void tst_Percentages::percentageDiscount()
{
    QFETCH(QString, subTotal);
    QFETCH(QString, percent);
    QFETCH(QString, rounding);
    QFETCH(int, decimals);
    QFETCH(QString, discount);
    QCOMPARE(
        RoundPercentageDiscount(*TMoney::parse(subTotal), *TPercentage::parse(percent), rounding, decimals).toDbText(),
        discount);
}

void tst_Percentages::moneyMask_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    // The # after 0.00 is an optional third decimal, shown when nonzero and dropped otherwise.
    QTest::newRow("optional third decimal absent") << "1234.5"
                                                   << "#,##0.00#"
                                                   << "1,234.50";
    QTest::newRow("optional third decimal shown") << "11.505"
                                                  << "#,##0.00#"
                                                  << "11.505";
    // 11.5055 is rounded to the mask's three decimals, the half going up to 11.506.
    QTest::newRow("rounded to three") << "11.5055"
                                      << "#,##0.00#"
                                      << "11.506";
    QTest::newRow("millions") << "1234567.891"
                              << "#,##0.000"
                              << "1,234,567.891";
    QTest::newRow("zero") << "0"
                          << "#,##0.00#"
                          << "0.00";
    QTest::newRow("negative") << "-1234.5"
                              << "#,##0.00"
                              << "-1,234.50";
    // −0.001 rounds to zero and prints without a minus sign.
    QTest::newRow("negative rounding to zero") << "-0.001"
                                               << "#,##0.00"
                                               << "0.00";
    // A mask with no decimals rounds 1234.5 up to 1,235.
    QTest::newRow("whole units") << "1234.5"
                                 << "#,##0"
                                 << "1,235";
    QTest::newRow("no grouping") << "1234.5"
                                 << "0.000"
                                 << "1234.500";
}

void tst_Percentages::moneyMask()
{
    QFETCH(QString, value);
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QCOMPARE(FormatMoneyMask(*TMoney::parse(value), mask), text);
}

void tst_Percentages::shortestText()
{
    // Whole units print with no decimal point.
    QCOMPARE(TMoney::fromUnits(2).toShortestString(), QStringLiteral("2"));
    QCOMPARE(TMoney::parse(u"1.5")->toShortestString(), QStringLiteral("1.5"));
    // −0.0005 keeps all four decimals it needs.
    QCOMPARE(TMoney::parse(u"-0.0005")->toShortestString(), QStringLiteral("-0.0005"));
    // A default TMoney is zero and prints 0.
    QCOMPARE(TMoney().toShortestString(), QStringLiteral("0"));
    // A QVariant holding a TMoney converts back to the same value.
    QCOMPARE(TMoney::fromVariant(QVariant::fromValue(TMoney::fromUnits(3))), TMoney::fromUnits(3));
}

// No application object is created, since these tests need none.
QTEST_APPLESS_MAIN(tst_Percentages)
#include "tst_percentages.moc"
