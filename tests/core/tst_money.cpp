#include "core/Money.h"

#include <QtTest>

class tst_Money : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void roundMoney_data();
    void roundMoney();
    void fromDatabaseText();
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
    QTest::newRow("fifth decimal rounds up") << "1.00005" << true << 10001LL;
    QTest::newRow("fifth decimal rounds away from zero") << "-1.00005" << true << -10001LL;
    QTest::newRow("fifth decimal below half") << "1.00004" << true << 10000LL;
    QTest::newRow("blanks around") << "  2.5 " << true << 25000LL;
    QTest::newRow("empty") << "" << false << 0LL;
    QTest::newRow("only sign") << "-" << false << 0LL;
    QTest::newRow("two points") << "1.2.3" << false << 0LL;
    QTest::newRow("comma") << "1,5" << false << 0LL;
    QTest::newRow("letters") << "1e3" << false << 0LL;
    QTest::newRow("too large") << "9999999999999999999" << false << 0LL;
}

void tst_Money::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qlonglong, raw);
    const auto m = TMoney::parse(text);
    QCOMPARE(m.has_value(), ok);
    if (ok)
        QCOMPARE(m->raw(), raw);
}

void tst_Money::roundMoney_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half up at 2") << "2.345" << 2 << "2.3500";
    QTest::newRow("half away from zero, negative") << "-2.345" << 2 << "-2.3500";
    QTest::newRow("below half") << "2.3449" << 2 << "2.3400";
    QTest::newRow("whole units") << "2.5" << 0 << "3.0000";
    QTest::newRow("whole units negative") << "-2.5" << 0 << "-3.0000";
    QTest::newRow("three decimals") << "1.0005" << 3 << "1.0010";
    QTest::newRow("decimals above 3 clamp to 3") << "1.0005" << 7 << "1.0010";
    QTest::newRow("negative decimals clamp to 0") << "1.5" << -1 << "2.0000";
}

void tst_Money::roundMoney()
{
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(RoundMoney(*TMoney::parse(value), decimals).toDbText(), expected);
}

void tst_Money::fromDatabaseText()
{
    QCOMPARE(TMoney::fromVariant(QVariant(QStringLiteral("0.100"))) + TMoney::fromVariant(QVariant(QStringLiteral("0.200")))
                 + TMoney::fromVariant(QVariant(QStringLiteral("0.300"))),
             *TMoney::parse(u"0.6"));
    QCOMPARE(TMoney::fromVariant(QVariant()), TMoney());
    QCOMPARE(TMoney::fromVariant(QVariant(qlonglong(12))).toString(2), QStringLiteral("12.00"));
    QCOMPARE(TMoney::fromRaw(-5).toString(3), QStringLiteral("-0.001"));
    QCOMPARE(TMoney::fromRaw(-4).toString(3), QStringLiteral("0.000"));
}

QTEST_APPLESS_MAIN(tst_Money)
#include "tst_money.moc"
