/*
 * Pins down the fee arithmetic of the orders code with Qt Test data-driven slots: each *_data slot
 * adds named rows, and its partner fetches them with QFETCH and compares. The rows fix how a fee's
 * VAT rate is resolved from its category and source. They fix how CalculateFee turns an order
 * value, a discount, the outlet VAT and the currency decimals into three rounded amounts, and how
 * a quantity scales them. They also fix how FeeAppliesTo reads a list of ids, and how
 * BuildExtraFeesJson and RecalculateFeesJson write and rewrite the stored fee document. The slots
 * share no state, only the file-local helpers pct and rule.
 */
#include "orders/FeeCalculatorHelperUnit.h"
#include "orders/OrderJson.h"
#include "support/OrderTestOutlet.h"

#include <QtTest>

using OrderTestOutlet::m;

namespace {

// Parses Latin-1 text as a percentage and dereferences the parse result, so callers pass only text
// that parses, such as "15" or "-10".
TPercentage pct(const char *text)
{
    return *TPercentage::parse(QString::fromLatin1(text));
}

// Builds a fee rule from literals so that each data row stays short. Amounts go through m and
// percentages through pct. configuredTax defaults to "0"; the resolve rows show it is read for
// source "Fee" and ignored for "Outlet".
TFeeRule rule(const QString &method, const char *amount, const char *percentage, bool includesVat,
              const QString &category, const QString &source, const char *configuredTax = "0")
{
    TFeeRule r;
    r.CalculationMethod = method;
    r.ConfiguredAmount = m(amount);
    r.Percentage = pct(percentage);
    r.PriceIncludesVAT = includesVat;
    r.TaxCategory = category;
    r.TaxRateSource = source;
    r.ConfiguredTaxPercentage = pct(configuredTax);
    return r;
}

} // namespace

// Registers TFeeRule with Qt's meta-type system so that addColumn<TFeeRule> and QFETCH can carry
// whole rules through the test data table.
Q_DECLARE_METATYPE(TFeeRule)

class tst_FeeCalculation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resolveTaxPercentage_data();
    void resolveTaxPercentage();
    void calculateFee_data();
    void calculateFee();
    void quantity_data();
    void quantity();
    void feeAppliesTo_data();
    void feeAppliesTo();
    void buildDocument();
    void recalculateDocument();
    void recalculateFollowsOutletVat();
    void recalculateLeavesOtherTextAlone_data();
    void recalculateLeavesOtherTextAlone();
    void recalculateQuantityMember_data();
    void recalculateQuantityMember();
};

// Every row resolves against an outlet rate of 15. Source "Outlet" yields 15 whatever the
// configured percent is, and source "Fee" yields the configured percent. Category and source match
// after trimming and ignoring case, as the " standard rated " / " OUTLET " row shows. A negative
// configured percent gives 0, and Zero Rated or Exempt gives 0 even when the source is the outlet.
void tst_FeeCalculation::resolveTaxPercentage_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("expected");
    QTest::newRow("standard, outlet") << "Standard Rated"
                                      << "Outlet"
                                      << "5"
                                      << "15";
    QTest::newRow("standard, any case and blanks") << " standard rated "
                                                   << " OUTLET "
                                                   << "5"
                                                   << "15";
    QTest::newRow("standard, configured") << "Standard Rated"
                                          << "Fee"
                                          << "5"
                                          << "5";
    QTest::newRow("standard, negative configured") << "Standard Rated"
                                                   << "Fee"
                                                   << "-5"
                                                   << "0";
    QTest::newRow("zero rated ignores the percent") << "Zero Rated"
                                                    << "Fee"
                                                    << "5"
                                                    << "0";
    QTest::newRow("exempt ignores the outlet") << "Exempt"
                                               << "Outlet"
                                               << "5"
                                               << "0";
}

void tst_FeeCalculation::resolveTaxPercentage()
{
    QFETCH(QString, category);
    QFETCH(QString, source);
    QFETCH(QString, configured);
    QFETCH(QString, expected);
    TFeeRule r;
    r.TaxCategory = category;
    r.TaxRateSource = source;
    r.ConfiguredTaxPercentage = *TPercentage::parse(configured);
    // Compares the shortest text form, so 15 reads "15" and needs no fixed number of decimals.
    QCOMPARE(ResolveFeeTaxPercentage(r, pct("15")).toShortestString(), expected);
}

// The order value is treated as including the outlet's 15 % VAT. So a 10 % fee on 115 works on 115
// / 1.15 = 100 and gives 10, even for the Zero Rated rule. When the rule's price excludes VAT, the
// fee's own rate is added on top: 10 + 1.5 = 11.5. When the price includes VAT, the figure is the
// gross and is split instead.
void tst_FeeCalculation::calculateFee_data()
{
    QTest::addColumn<TFeeRule>("feeRule");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("excluding");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("including");

    const TFeeRule service = rule("Percentage", "0", "10", false, "Standard Rated", "Outlet");
    QTest::newRow("10% service on 115, 3 decimals") << service << "115"
                                                    << "0" << 3 << "10.000"
                                                    << "1.500"
                                                    << "11.500";
    QTest::newRow("10% service on 115, 2 decimals") << service << "115"
                                                    << "0" << 2 << "10.00"
                                                    << "1.50"
                                                    << "11.50";
    // At 0 decimals the VAT of 1.5 rounds up to 2, and the gross is the sum, 10 + 2 = 12, not the
    // rounded 11.5.
    QTest::newRow("10% service on 115, 0 decimals") << service << "115"
                                                    << "0" << 0 << "10"
                                                    << "2"
                                                    << "12";
    // The discount comes off before the VAT is taken out: (115 − 15) / 1.15 × 10 % = 8.696. Its 15
    // % VAT of 1.304 brings the gross to exactly 10.000.
    QTest::newRow("10% service after a discount of 15") << service << "115"
                                                        << "15" << 3 << "8.696"
                                                        << "1.304"
                                                        << "10.000";
    // A discount of −15 is treated as 0, so the fee matches the undiscounted row.
    QTest::newRow("negative discount counts as none") << service << "115"
                                                      << "-15" << 3 << "10.000"
                                                      << "1.500"
                                                      << "11.500";

    // The lower-case "percentage" still selects the percentage method. Zero Rated keeps the net of
    // 10 but adds no VAT, so net and gross are equal.
    const TFeeRule zeroRated = rule("percentage", "0", "10", false, "Zero Rated", "Outlet");
    QTest::newRow("zero rated, 3 decimals") << zeroRated << "115"
                                            << "0" << 3 << "10.000"
                                            << "0.000"
                                            << "10.000";
    QTest::newRow("zero rated, 0 decimals") << zeroRated << "115"
                                            << "0" << 0 << "10"
                                            << "0"
                                            << "10";

    // With the fee's price including VAT, the 10 is the gross: 10 / 1.15 = 8.696 net and 1.304
    // VAT. At 0 decimals the gross stays 10 and the net rounds to 9, leaving VAT as the 1 that
    // closes the gap.
    const TFeeRule included = rule("Percentage", "0", "10", true, "Standard Rated", "Outlet");
    QTest::newRow("price includes VAT, 3 decimals") << included << "115"
                                                    << "0" << 3 << "8.696"
                                                    << "1.304"
                                                    << "10.000";
    QTest::newRow("price includes VAT, 2 decimals") << included << "115"
                                                    << "0" << 2 << "8.70"
                                                    << "1.30"
                                                    << "10.00";
    QTest::newRow("price includes VAT, 0 decimals") << included << "115"
                                                    << "0" << 0 << "9"
                                                    << "1"
                                                    << "10";

    // Fixed Amount ignores the order value (0 here) and treats the configured 5 as a VAT-inclusive
    // gross: 5 / 1.15 = 4.348 net and 0.652 VAT. At 0 decimals this becomes 4 and 1.
    const TFeeRule fixed = rule("Fixed Amount", "5", "0", true, "Standard Rated", "Outlet");
    QTest::newRow("fixed 5 with VAT, 3 decimals") << fixed << "0"
                                                  << "0" << 3 << "4.348"
                                                  << "0.652"
                                                  << "5.000";
    QTest::newRow("fixed 5 with VAT, 2 decimals") << fixed << "0"
                                                  << "0" << 2 << "4.35"
                                                  << "0.65"
                                                  << "5.00";
    QTest::newRow("fixed 5 with VAT, 0 decimals") << fixed << "0"
                                                  << "0" << 0 << "4"
                                                  << "1"
                                                  << "5";

    // External Amount with source Fee and a configured 5 % treats the amount 2 as net and adds 2 ×
    // 5 % = 0.1. At 0 decimals that VAT rounds down to 0 and the gross stays 2.
    const TFeeRule ownRate = rule("External Amount", "2", "0", false, "Standard Rated", "Fee", "5");
    QTest::newRow("own rate of 5%, 3 decimals") << ownRate << "115"
                                                << "0" << 3 << "2.000"
                                                << "0.100"
                                                << "2.100";
    QTest::newRow("own rate of 5%, 0 decimals") << ownRate << "115"
                                                << "0" << 0 << "2"
                                                << "0"
                                                << "2";

    // A negative configured amount or percentage counts as 0. A percentage fee on an order worth 0
    // is also 0. Each case gives three zero amounts.
    QTest::newRow("negative configured amount counts as 0")
        << rule("Fixed Amount", "-5", "0", false, "Standard Rated", "Outlet") << "0"
        << "0" << 3 << "0.000"
        << "0.000"
        << "0.000";
    QTest::newRow("negative percentage counts as 0")
        << rule("Percentage", "0", "-10", false, "Standard Rated", "Outlet") << "115"
        << "0" << 3 << "0.000"
        << "0.000"
        << "0.000";
    QTest::newRow("percentage of a new order is 0") << service << "0"
                                                    << "0" << 3 << "0.000"
                                                    << "0.000"
                                                    << "0.000";
}

// Besides the three texts, checks that the gross has no digits beyond the currency's decimals. It
// also checks that net plus VAT equals the gross exactly, for every row.
void tst_FeeCalculation::calculateFee()
{
    QFETCH(TFeeRule, feeRule);
    QFETCH(QString, value);
    QFETCH(QString, discount);
    QFETCH(int, decimals);
    QFETCH(QString, excluding);
    QFETCH(QString, vat);
    QFETCH(QString, including);
    // Brace-initialised in field order: order value, discount, outlet VAT of 15 % and currency
    // decimals. Value and discount are parsed from the row text.
    const TFeeCalcContext context{*TMoney::parse(value), *TMoney::parse(discount), pct("15"), decimals};
    const TFeeCalcResult r = CalculateFee(feeRule, context);
    QCOMPARE(r.AmountExcludingVAT.toString(decimals), excluding);
    QCOMPARE(r.VATAmount.toString(decimals), vat);
    QCOMPARE(r.AmountIncludingVAT.toString(decimals), including);
    // The amounts are whole in the currency's decimals: nothing hides behind the shown text.
    QCOMPARE(r.AmountIncludingVAT, RoundMoney(r.AmountIncludingVAT, decimals));
    QCOMPARE(r.AmountExcludingVAT + r.VATAmount, r.AmountIncludingVAT);
}

// A fixed 5 including 15 % VAT, priced for several units. Each amount is the rounded single-unit
// figure times the quantity: 4.348 × 3 = 13.044 and 0.652 × 3 = 1.956. A quantity of 0 or below is
// treated as 1.
void tst_FeeCalculation::quantity_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("excluding");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("including");
    QTest::newRow("one") << 1 << "4.348"
                         << "0.652"
                         << "5.000";
    QTest::newRow("three triples every amount") << 3 << "13.044"
                                                << "1.956"
                                                << "15.000";
    QTest::newRow("zero counts as one") << 0 << "4.348"
                                        << "0.652"
                                        << "5.000";
    QTest::newRow("negative counts as one") << -2 << "4.348"
                                            << "0.652"
                                            << "5.000";
}

void tst_FeeCalculation::quantity()
{
    QFETCH(int, quantity);
    QFETCH(QString, excluding);
    QFETCH(QString, vat);
    QFETCH(QString, including);
    const TFeeCalcContext context{TMoney(), TMoney(), pct("15"), 3};
    // Uses the method text "Fixed", which gives the same single-unit figures as the "Fixed Amount"
    // rows above.
    const TFeeCalcResult r =
        CalculateFeeForQuantity(rule("Fixed", "5", "0", true, "Standard Rated", "Outlet"), context, quantity);
    QCOMPARE(r.AmountExcludingVAT.toString(3), excluding);
    QCOMPARE(r.VATAmount.toString(3), vat);
    QCOMPARE(r.AmountIncludingVAT.toString(3), including);
}

// Asks whether a fee applies to item 6. Text that is empty, blank, not JSON, not an array, or an
// empty array means the fee applies to every item. A real array applies only if some element
// equals 6. The number 6, the float 6.0 and the text "6" all match; text that is no number never
// does.
void tst_FeeCalculation::feeAppliesTo_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<bool>("applies");
    QTest::newRow("empty text") << "" << true;
    QTest::newRow("blanks") << "   " << true;
    QTest::newRow("empty array") << "[]" << true;
    QTest::newRow("not JSON") << "six" << true;
    QTest::newRow("not an array") << "{\"id\":1}" << true;
    QTest::newRow("number 1 and text 6") << "[1,\"6\"]" << true;
    QTest::newRow("numbers 1 and 2") << "[1,2]" << false;
    QTest::newRow("number 6") << "[6]" << true;
    QTest::newRow("whole float 6.0") << "[6.0]" << true;
    QTest::newRow("text that is no number") << "[\"six\"]" << false;
}

void tst_FeeCalculation::feeAppliesTo()
{
    QFETCH(QString, ids);
    QFETCH(bool, applies);
    QCOMPARE(FeeAppliesTo(ids, 6), applies);
}

void tst_FeeCalculation::buildDocument()
{
    TExtraFeeEntry service;
    service.FeeId = 3;
    service.FeeNamePL = QStringLiteral("Service \"10%\"\n");
    service.FeeNameSL = QStringLiteral("خدمة");
    service.CalculationMethod = QStringLiteral("Percentage");
    service.Percentage = pct("10");
    service.TaxCategory = QStringLiteral("Standard Rated");
    service.TaxRateSource = QStringLiteral("Outlet");
    service.ResolvedTaxPercentage = pct("15");
    service.TaxExemptionReasonCode = QStringLiteral("  ");
    service.AccountId = 4001;
    service.UniquePerOrder = true;
    TExtraFeeEntry packing;
    packing.FeeId = 4;
    packing.FeeNamePL = QStringLiteral("Packing");
    packing.CalculationMethod = QStringLiteral("Fixed Amount");
    packing.Amount = m("1.5");
    packing.PriceIncludesVat = true;
    packing.TaxCategory = QStringLiteral("Zero Rated");
    packing.TaxRateSource = QStringLiteral("Fee");
    packing.TaxExemptionReasonCode = QStringLiteral("VATEX-EG");
    packing.TaxExemptionReason = QStringLiteral("Exported");
    packing.AccountId = 4002;
    packing.Qty = 2;
    packing.AmountExcludingVat = m("3");
    packing.AmountIncludingVat = m("3");

    // An empty list gives no text at all, not a document with an empty fees array.
    QCOMPARE(BuildExtraFeesJson({}), QString());
    const QString expected = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":3,"feeNamePL":"Service \"10%\"\u000A","feeNameSL":"\u062E\u062F\u0645\u0629",)"
        R"("calculationMethod":"Percentage","amount":0,"percentage":10,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","resolvedTaxPercentage":15,)"
        R"("taxExemptionReasonCode":null,"taxExemptionReason":null,"accountId":4001,"uniquePerOrder":true,)"
        R"("qty":1,"amountExcludingVat":0,"vatAmount":0,"amountIncludingVat":0},)"
        R"({"feeId":4,"feeNamePL":"Packing","feeNameSL":"","calculationMethod":"Fixed Amount","amount":1.5,)"
        R"("percentage":0,"priceIncludesVat":true,"taxCategory":"Zero Rated","taxRateSource":"Fee",)"
        R"("resolvedTaxPercentage":0,"taxExemptionReasonCode":"VATEX-EG","taxExemptionReason":"Exported",)"
        R"("accountId":4002,"uniquePerOrder":false,"qty":2,"amountExcludingVat":3,"vatAmount":0,)"
        R"("amountIncludingVat":3}]})");
    QCOMPARE(BuildExtraFeesJson({service, packing}), expected);
}

// Recalculates for an order of 115 with no discount at 15 % outlet VAT. The element "not a fee"
// and the unknown member "note" pass through. The second fee shows loose input being accepted:
// priceIncludesVat given as the text "TRUE" counts as true, and qty 3 triples the fixed 5 to a
// gross of 15. ValueExtraFees sums the gross amounts: 11.5 + 15 = 26.5.
void tst_FeeCalculation::recalculateDocument()
{
    const QString stored = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":3,"feeNamePL":"Service","feeNameSL":"\u062E\u062F\u0645\u0629",)"
        R"("calculationMethod":"Percentage","amount":0,"percentage":10,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","resolvedTaxPercentage":15,)"
        R"("taxExemptionReasonCode":null,"taxExemptionReason":null,"accountId":4001,"uniquePerOrder":true,)"
        R"("qty":1,"amountExcludingVat":0,"vatAmount":0,"amountIncludingVat":0},)"
        R"("not a fee",{"feeId":4,"calculationMethod":"Fixed","amount":5,"priceIncludesVat":"TRUE",)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","qty":3,"note":"kept"}]})");
    const TRecalculatedFees r = RecalculateFeesJson(stored, m("115"), TMoney(), pct("15"), 3);
    // The four amounts move to the end of each fee; every other member and element stays as it was.
    const QString expected = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":3,"feeNamePL":"Service","feeNameSL":"\u062E\u062F\u0645\u0629",)"
        R"("calculationMethod":"Percentage","amount":0,"percentage":10,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","taxExemptionReasonCode":null,)"
        R"("taxExemptionReason":null,"accountId":4001,"uniquePerOrder":true,"qty":1,)"
        R"("resolvedTaxPercentage":15,"amountExcludingVat":10,"vatAmount":1.5,"amountIncludingVat":11.5},)"
        R"("not a fee",{"feeId":4,"calculationMethod":"Fixed","amount":5,"priceIncludesVat":"TRUE",)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","qty":3,"note":"kept",)"
        R"("resolvedTaxPercentage":15,"amountExcludingVat":13.044,"vatAmount":1.956,)"
        R"("amountIncludingVat":15}]})");
    QCOMPARE(r.ExtraFeesJson, expected);
    QCOMPARE(r.ValueExtraFees, m("26.5"));

    // A discount lowers the percentage fee.
    const TRecalculatedFees discounted = RecalculateFeesJson(stored, m("115"), m("15"), pct("15"), 3);
    // With 15 off, the service fee's gross falls from 11.5 to 10, so the total is 10 + 15 = 25.
    QCOMPARE(discounted.ValueExtraFees, m("25"));
    const QString lowered =
        QString::fromUtf8(R"("amountExcludingVat":8.696,"vatAmount":1.304,"amountIncludingVat":10})");
    QVERIFY(discounted.ExtraFeesJson.contains(lowered));
}

// Fee 1, sourced from the outlet, takes the new 5 %: 10 + 0.5 = 10.5. Fee 2 has no configured
// percent member, so its 15 comes from the stored resolvedTaxPercentage: 10 + 1.5 = 11.5. The
// total is 22.
void tst_FeeCalculation::recalculateFollowsOutletVat()
{
    const QString stored = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":1,"calculationMethod":"Fixed","amount":10,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","resolvedTaxPercentage":15},)"
        R"({"feeId":2,"calculationMethod":"Fixed","amount":10,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Fee","resolvedTaxPercentage":15}]})");
    // The outlet's VAT went from 15 % to 5 %: only the fee that follows the outlet changes its rate.
    const TRecalculatedFees r = RecalculateFeesJson(stored, TMoney(), TMoney(), pct("5"), 3);
    const QString expected = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":1,"calculationMethod":"Fixed","amount":10,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","resolvedTaxPercentage":5,)"
        R"("amountExcludingVat":10,"vatAmount":0.5,"amountIncludingVat":10.5},)"
        R"({"feeId":2,"calculationMethod":"Fixed","amount":10,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Fee","resolvedTaxPercentage":15,)"
        R"("amountExcludingVat":10,"vatAmount":1.5,"amountIncludingVat":11.5}]})");
    QCOMPARE(r.ExtraFeesJson, expected);
    QCOMPARE(r.ValueExtraFees, m("22"));
}

// Anything that is not an object with a fees array comes back unchanged with a total of 0. The
// exception is blank text, which comes back empty.
void tst_FeeCalculation::recalculateLeavesOtherTextAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks") << "  "
                            << "";
    QTest::newRow("not JSON") << "fees: none"
                              << "fees: none";
    QTest::newRow("an array") << "[1,2]"
                              << "[1,2]";
    QTest::newRow("no fees member") << R"({"version":1})"
                                    << R"({"version":1})";
    QTest::newRow("fees not an array") << R"({"fees":{}})"
                                       << R"({"fees":{}})";
}

void tst_FeeCalculation::recalculateLeavesOtherTextAlone()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const TRecalculatedFees r = RecalculateFeesJson(text, m("100"), TMoney(), pct("15"), 3);
    QCOMPARE(r.ExtraFeesJson, expected);
    QCOMPARE(r.ValueExtraFees, TMoney());
}

// One Zero Rated fixed fee of 5 with a qty member spliced in, so the total is 5 × the effective
// quantity. A missing, zero, negative or non-numeric qty counts as 1, and the text "2" counts as
// 2. 2.7 is cut to 2, giving 10 rather than 15.
void tst_FeeCalculation::recalculateQuantityMember_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("total");
    QTest::newRow("missing") << ""
                             << "5";
    QTest::newRow("zero") << R"(,"qty":0)"
                          << "5";
    QTest::newRow("negative") << R"(,"qty":-4)"
                              << "5";
    QTest::newRow("not a number") << R"(,"qty":"x")"
                                  << "5";
    QTest::newRow("numeric text") << R"(,"qty":"2")"
                                  << "10";
    QTest::newRow("three") << R"(,"qty":3)"
                           << "15";
    QTest::newRow("fraction cut off") << R"(,"qty":2.7)"
                                      << "10";
}

void tst_FeeCalculation::recalculateQuantityMember()
{
    QFETCH(QString, qty);
    QFETCH(QString, total);
    const QString doc =
        QString::fromUtf8(R"({"fees":[{"calculationMethod":"Fixed","amount":5,"taxCategory":"Zero Rated")") + qty +
        QStringLiteral("}]}");
    QCOMPARE(RecalculateFeesJson(doc, TMoney(), TMoney(), pct("15"), 3).ValueExtraFees, *TMoney::parse(total));
}

// Runs the slots without creating any Qt application object; these tests only call plain
// functions.
QTEST_APPLESS_MAIN(tst_FeeCalculation)
#include "tst_feecalculation.moc"
