/*
 * Tests the order tax calculator. CalculateOrderTax takes a TOrderTaxContext (goods, delivery,
 * discount, outlet VAT rate, currency decimals) plus a list of fee inputs and returns totals, a
 * per-category/rate breakdown of buckets and a JSON summary. BuildTaxSummaryJson renders a summary
 * again, AddToTaxBucket merges one amount into a bucket list, and ParseFeeTaxInputs reads fee
 * inputs from a JSON document. Each data-driven slot reads, with QFETCH, the columns its matching
 * _data slot declares, in the same order. describe flattens a breakdown to one string so a whole
 * bucket list compares in a single QCOMPARE.
 */
#include "orders/TaxCalculatorHelperUnit.h"
#include "support/OrderTestOutlet.h"

#include <QtTest>

using OrderTestOutlet::m;

namespace {

// Dereferences the parse result without a check, so every text passed here must be one
// TPercentage::parse accepts.
TPercentage pct(const char *text)
{
    return *TPercentage::parse(QString::fromLatin1(text));
}

// The parameter order (amounts first, exemption code and reason last with empty defaults) differs
// from the brace order of TTaxFeeInput, which puts the rate, code and reason before the excluding,
// VAT and including amounts.
TTaxFeeInput fee(const char *category, const char *rate, const char *excluding, const char *vat, const char *including,
                 const char *exemptionCode = "", const char *exemptionReason = "")
{
    return TTaxFeeInput{QString::fromUtf8(category),
                        pct(rate),
                        QString::fromUtf8(exemptionCode),
                        QString::fromUtf8(exemptionReason),
                        m(excluding),
                        m(vat),
                        m(including)};
}

// A compact description of the buckets: "category|rate|code|reason|taxable|vat|gross;..."
QString describe(const QList<TTaxBucket> &buckets, int decimals)
{
    // An empty bucket list yields an empty string.
    QStringList parts;
    for (const TTaxBucket &b : buckets) {
        // toShortestString prints a rate without trailing zeros, so 15 shows as "15" and 15.0002
        // stays distinct, while money prints at the currency's decimals.
        parts << QStringList{b.TaxCategory,
                             b.TaxRate.toShortestString(),
                             b.TaxExemptionReasonCode,
                             b.TaxExemptionReason,
                             b.TaxableAmount.toString(decimals),
                             b.VATAmount.toString(decimals),
                             b.GrossAmount.toString(decimals)}
                     .join(u'|');
    }
    return parts.join(u';');
}

} // namespace

using FeeInputs = QList<TTaxFeeInput>;
// Registers the list type so QTest::addColumn and QFETCH can carry it through the data table.
Q_DECLARE_METATYPE(FeeInputs)

class tst_TaxCalculation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void orderTax_data();
    void orderTax();
    void summaryDocument_data();
    void summaryDocument();
    void buckets_data();
    void buckets();
    void parseFeeInputs();
};

void tst_TaxCalculation::orderTax_data()
{
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<FeeInputs>("fees");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("withoutVat");
    QTest::addColumn<QString>("buckets");

    // The arrays are indexed by the decimal count itself, so entry 1 is never read. Goods 15 plus
    // delivery 2 gives 17 gross at 15 %: VAT = 17 × 15 / 115 = 2.217…, hence 2.217/14.783 at 3
    // decimals, 2.22/14.78 at 2 and 2/15 at 0.
    for (int d : {3, 2, 0}) {
        const QByteArray suffix = " at " + QByteArray::number(d);
        const char *net17[] = {"17", "", "17.00", "17.000"};
        const char *tax17[] = {"2", "", "2.22", "2.217"};
        const char *ex17[] = {"15", "", "14.78", "14.783"};
        QTest::newRow("goods and delivery" + suffix)
            << "15"
            << "2"
            << "0"
            << "15" << d << FeeInputs() << net17[d] << tax17[d] << ex17[d]
            << QStringLiteral("Standard Rated|15|||%1|%2|%3")
                   .arg(QLatin1String(ex17[d]), QLatin1String(tax17[d]), QLatin1String(net17[d]));
        // Goods 115 less discount 15 leaves 100 gross, so VAT = 100 × 15 / 115 = 13.043 and 86.957
        // without it.
        const char *net100[] = {"100", "", "100.00", "100.000"};
        const char *tax100[] = {"13", "", "13.04", "13.043"};
        const char *ex100[] = {"87", "", "86.96", "86.957"};
        QTest::newRow("discount of 15 on 115" + suffix)
            << "115"
            << "0"
            << "15"
            << "15" << d << FeeInputs() << net100[d] << tax100[d] << ex100[d]
            << QStringLiteral("Standard Rated|15|||%1|%2|%3")
                   .arg(QLatin1String(ex100[d]), QLatin1String(tax100[d]), QLatin1String(net100[d]));
    }
    // A fee with the same category and rate joins the goods bucket: 100 + 10 taxable, 15 + 1.5
    // VAT, 115 + 11.5 gross.
    QTest::newRow("service fee merges with the goods")
        << "115"
        << "0"
        << "0"
        << "15" << 3 << FeeInputs{fee("Standard Rated", "15", "10", "1.5", "11.5")} << "126.500"
        << "16.500"
        << "110.000"
        << "Standard Rated|15|||110.000|16.500|126.500";
    // Rate 5 differs from 15, so the fee keeps its own bucket, and the totals still add: 115 + 2.1
    // = 117.1 net, 15 + 0.1 = 15.1 tax.
    QTest::newRow("fee at its own rate gets its own bucket")
        << "115"
        << "0"
        << "0"
        << "15" << 3 << FeeInputs{fee("Standard Rated", "5", "2", "0.1", "2.1")} << "117.100"
        << "15.100"
        << "102.000"
        << "Standard Rated|15|||100.000|15.000|115.000;Standard Rated|5|||2.000|0.100|2.100";
    // The two zero-rated fees stay apart, since their exemption codes differ, and each is added to
    // the net total (115 + 3 + 1 = 119) but not to the tax.
    QTest::newRow("exempt fee gets its own bucket")
        << "115"
        << "0"
        << "0"
        << "15" << 3
        << FeeInputs{fee("Zero Rated", "0", "3", "0", "3", "VATEX-EG", "Exported"),
                     fee("zero rated", "0", "1", "0", "1")}
        << "119.000"
        << "15.000"
        << "104.000"
        << "Standard Rated|15|||100.000|15.000|115.000;Zero Rated|0|VATEX-EG|Exported|3.000|0.000|3.000;"
           "zero rated|0|||1.000|0.000|1.000";
    // At 2 decimals the fee's excluding 1.004 becomes 1.00 and its including 1.005 becomes 1.01.
    // The bucket's taxable amount sums the rounded excluding amounts (10 + 1.00), while the total
    // without VAT is net minus tax (11.01 − 0.00).
    QTest::newRow("fee amounts rounded to the currency")
        << "10"
        << "0"
        << "0"
        << "0" << 2 << FeeInputs{fee("Zero Rated", "0", "1.004", "0", "1.005")} << "11.01"
        << "0.00"
        << "11.01"
        << "Zero Rated|0|||11.00|0.00|11.01";
    // With a zero outlet rate and no amounts the breakdown is never empty: one Zero Rated bucket
    // of zeros remains.
    QTest::newRow("no VAT and nothing: one zero bucket") << "0"
                                                         << "0"
                                                         << "0"
                                                         << "0" << 3 << FeeInputs() << "0.000"
                                                         << "0.000"
                                                         << "0.000"
                                                         << "Zero Rated|0|||0.000|0.000|0.000";
    // Here the empty goods bucket is dropped and only the fee's bucket appears.
    QTest::newRow("no VAT, nothing but a fee: only the fee")
        << "0"
        << "0"
        << "0"
        << "0" << 3 << FeeInputs{fee("Zero Rated", "0", "2", "0", "2", "VATEX-1")} << "2.000"
        << "0.000"
        << "2.000"
        << "Zero Rated|0|VATEX-1||2.000|0.000|2.000";
    // With a non-zero outlet rate the goods bucket stays first even at zero, ahead of the fee's
    // bucket.
    QTest::newRow("with VAT an empty order still has its bucket")
        << "0"
        << "0"
        << "0"
        << "15" << 3 << FeeInputs{fee("Zero Rated", "0", "2", "0", "2")} << "2.000"
        << "0.000"
        << "2.000"
        << "Standard Rated|15|||0.000|0.000|0.000;Zero Rated|0|||2.000|0.000|2.000";
    // A discount of 12 on 10 clamps the order to zero rather than going negative.
    QTest::newRow("discount above the order leaves nothing") << "10"
                                                             << "0"
                                                             << "12"
                                                             << "15" << 3 << FeeInputs() << "0.000"
                                                             << "0.000"
                                                             << "0.000"
                                                             << "Standard Rated|15|||0.000|0.000|0.000";
    // A discount of −5 is ignored: 10 at 15 % gives VAT 10 × 15 / 115 = 1.304, shown as 1.30, and
    // 8.70 without it.
    QTest::newRow("negative discount counts as none") << "10"
                                                      << "0"
                                                      << "-5"
                                                      << "15" << 2 << FeeInputs() << "10.00"
                                                      << "1.30"
                                                      << "8.70"
                                                      << "Standard Rated|15|||8.70|1.30|10.00";
}

void tst_TaxCalculation::orderTax()
{
    QFETCH(QString, goods);
    QFETCH(QString, delivery);
    QFETCH(QString, discount);
    QFETCH(QString, vat);
    QFETCH(int, decimals);
    QFETCH(FeeInputs, fees);
    QFETCH(QString, net);
    QFETCH(QString, tax);
    QFETCH(QString, withoutVat);
    QFETCH(QString, buckets);
    TOrderTaxContext context;
    // Each parse result is dereferenced unchecked, so the data rows must hold parseable numbers.
    context.ValueGrand = *TMoney::parse(goods);
    context.DeliveryCharges = *TMoney::parse(delivery);
    context.Discount = *TMoney::parse(discount);
    context.OutletVATPercentage = *TPercentage::parse(vat);
    context.CurrencyDecimals = decimals;
    const TOrderTaxSummary s = CalculateOrderTax(context, fees);
    QCOMPARE(s.TotalNetInclusive.toString(decimals), net);
    QCOMPARE(s.VATTax.toString(decimals), tax);
    QCOMPARE(s.TotalVATExclusive.toString(decimals), withoutVat);
    QCOMPARE(describe(s.Breakdown, decimals), buckets);
    // Checks that the stored net total holds no precision beyond the currency's decimals, not just
    // that it prints that way.
    QCOMPARE(s.TotalNetInclusive, RoundMoney(s.TotalNetInclusive, decimals));
}

void tst_TaxCalculation::summaryDocument_data()
{
    // Goods of 15 with delivery 2 at 15 %, and an exempt fee of 3: the fee counts in the net total but
    // not in the VAT-ed one.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("document");
    QTest::newRow("3 decimals")
        << 3
        << QString::fromUtf8(R"({"version":1,"total_net_inclusive":20.000,"total_vat_exclusive":17.783,)"
                             R"("total_vated_inclusive":17.000,"vat_tax":2.217,"breakdown":[)"
                             R"({"taxCategory":"Standard Rated","taxRate":15.000,"taxExemptionReasonCode":null,)"
                             R"("taxExemptionReason":null,"taxableAmount":14.783,"vatAmount":2.217,)"
                             R"("grossAmount":17.000},{"taxCategory":"Zero Rated","taxRate":0.000,)"
                             R"("taxExemptionReasonCode":"VATEX-EG","taxExemptionReason":"Export \u00E9",)"
                             R"("taxableAmount":3.000,"vatAmount":0.000,"grossAmount":3.000}]})");
    QTest::newRow("2 decimals")
        << 2
        << QString::fromUtf8(R"({"version":1,"total_net_inclusive":20.00,"total_vat_exclusive":17.78,)"
                             R"("total_vated_inclusive":17.00,"vat_tax":2.22,"breakdown":[)"
                             R"({"taxCategory":"Standard Rated","taxRate":15.000,"taxExemptionReasonCode":null,)"
                             R"("taxExemptionReason":null,"taxableAmount":14.78,"vatAmount":2.22,)"
                             R"("grossAmount":17.00},{"taxCategory":"Zero Rated","taxRate":0.000,)"
                             R"("taxExemptionReasonCode":"VATEX-EG","taxExemptionReason":"Export \u00E9",)"
                             R"("taxableAmount":3.00,"vatAmount":0.00,"grossAmount":3.00}]})");
    QTest::newRow("0 decimals")
        << 0
        << QString::fromUtf8(R"({"version":1,"total_net_inclusive":20,"total_vat_exclusive":18,)"
                             R"("total_vated_inclusive":17,"vat_tax":2,"breakdown":[)"
                             R"({"taxCategory":"Standard Rated","taxRate":15.000,"taxExemptionReasonCode":null,)"
                             R"("taxExemptionReason":null,"taxableAmount":15,"vatAmount":2,)"
                             R"("grossAmount":17},{"taxCategory":"Zero Rated","taxRate":0.000,)"
                             R"("taxExemptionReasonCode":"VATEX-EG","taxExemptionReason":"Export \u00E9",)"
                             R"("taxableAmount":3,"vatAmount":0,"grossAmount":3}]})");
}

void tst_TaxCalculation::summaryDocument()
{
    QFETCH(int, decimals);
    QFETCH(QString, document);
    TOrderTaxContext context;
    context.ValueGrand = m("15");
    context.DeliveryCharges = m("2");
    context.OutletVATPercentage = pct("15");
    context.CurrencyDecimals = decimals;
    const TOrderTaxSummary s =
        CalculateOrderTax(context, {fee("Zero Rated", "0", "3", "0", "3", "VATEX-EG", "Export \u00e9")});
    // Both the JSON stored on the summary and one built afresh from it must match, so the two
    // renderings stay the same.
    QCOMPARE(s.TaxSummaryJson, document);
    QCOMPARE(BuildTaxSummaryJson(s, decimals), document);
}

// Each row adds one bucket of taxable 1, VAT 0 and gross 1, with reason " why ", after a first "
// Standard Rated " bucket at 15 % of taxable 10, VAT 1.5 and gross 11.5. A merged row shows
// 11/1.5/12.5 and carries the trimmed reason "why" that the first bucket lacked.
void tst_TaxCalculation::buckets_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // Category matching ignores case and surrounding spaces, and the merged bucket keeps the first
    // spelling.
    QTest::newRow("same category in other case merges") << "standard rated"
                                                        << "15"
                                                        << ""
                                                        << "Standard Rated|15||why|11.000|1.500|12.500";
    // A blank category with a non-zero rate is treated as Standard Rated and merges.
    QTest::newRow("empty category with a rate is standard") << "  "
                                                            << "15"
                                                            << ""
                                                            << "Standard Rated|15||why|11.000|1.500|12.500";
    // Rates within 0.0001 count as equal, and the merged bucket keeps the first bucket's rate of
    // 15.
    QTest::newRow("rate within 0.0001 merges") << "Standard Rated"
                                               << "15.00005"
                                               << ""
                                               << "Standard Rated|15||why|11.000|1.500|12.500";
    QTest::newRow("rate 0.0002 apart does not")
        << "Standard Rated"
        << "15.0002"
        << ""
        << "Standard Rated|15|||10.000|1.500|11.500;Standard Rated|15.0002||why|1.000|0.000|1.000";
    QTest::newRow("exemption code apart does not")
        << "Standard Rated"
        << "15"
        << "X1"
        << "Standard Rated|15|||10.000|1.500|11.500;Standard Rated|15|X1|why|1.000|0.000|1.000";
    // A blank category at rate 0 becomes Zero Rated, so it cannot merge with the 15 % bucket.
    QTest::newRow("empty category without a rate is zero rated")
        << ""
        << "0"
        << ""
        << "Standard Rated|15|||10.000|1.500|11.500;Zero Rated|0||why|1.000|0.000|1.000";
}

void tst_TaxCalculation::buckets()
{
    QFETCH(QString, category);
    QFETCH(QString, rate);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QList<TTaxBucket> buckets;
    // Arguments after the code run gross, VAT and taxable, then the reason and the rate.
    AddToTaxBucket(buckets, QStringLiteral(" Standard Rated "), QString(), m("11.5"), m("1.5"), m("10"), QString(),
                   pct("15"));
    AddToTaxBucket(buckets, category, code, m("1"), TMoney(), m("1"), QStringLiteral(" why "),
                   *TPercentage::parse(rate));
    QCOMPARE(describe(buckets, 3), expected);
}

void tst_TaxCalculation::parseFeeInputs()
{
    const QString doc = QString::fromUtf8(
        R"({"version":1,"fees":[{"taxCategory":"Standard Rated","resolvedTaxPercentage":15,"taxExemptionReasonCode":null,)"
        R"("amountExcludingVat":8.69565,"vatAmount":"1.304","amountIncludingVat":10},7,)"
        R"({"taxCategory":"Zero Rated","taxExemptionReasonCode":"VATEX","taxExemptionReason":"Exported","vatAmount":true}]})");
    // The bare number 7 in the fees array is skipped, so three entries yield two inputs.
    const QList<TTaxFeeInput> inputs = ParseFeeTaxInputs(doc);
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs[0].TaxCategory, QStringLiteral("Standard Rated"));
    QCOMPARE(inputs[0].ResolvedTaxPercentage, pct("15"));
    QCOMPARE(inputs[0].TaxExemptionReasonCode, QString());
    QCOMPARE(inputs[0].AmountExcludingVAT, m("8.6957")); // four decimals, rounded to nearest
    // A numeric string for an amount is read as a number.
    QCOMPARE(inputs[0].VATAmount, m("1.304"));
    QCOMPARE(inputs[0].AmountIncludingVAT, m("10"));
    QCOMPARE(inputs[1].TaxExemptionReasonCode, QStringLiteral("VATEX"));
    QCOMPARE(inputs[1].TaxExemptionReason, QStringLiteral("Exported"));
    // A boolean amount yields an empty TMoney, and an absent rate a default TPercentage.
    QCOMPARE(inputs[1].VATAmount, TMoney());
    QCOMPARE(inputs[1].ResolvedTaxPercentage, TPercentage());

    // Empty text, text that is not JSON and a document without a fees array all give an empty list
    // rather than an error.
    QVERIFY(ParseFeeTaxInputs(QString()).isEmpty());
    QVERIFY(ParseFeeTaxInputs(QStringLiteral("not json")).isEmpty());
    QVERIFY(ParseFeeTaxInputs(QStringLiteral(R"({"version":1})")).isEmpty());
}

QTEST_APPLESS_MAIN(tst_TaxCalculation)
#include "tst_taxcalculation.moc"
