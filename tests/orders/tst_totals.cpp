/*
 * Drives the order engine's total calculations against an outlet database and checks the
 * OrdersMaster row it leaves behind, compared as text. Each test function starts from init(),
 * builds orders, lines and payments through helpers on m_db, calls one engine method, and compares
 * the outcome string with the stored figures. Calls such as RecalculateOrder, ApplyDiscount,
 * ApplyTips, ApplyExtraFees and LoadAutoAppliedFees are used. The totals() helper packs eleven
 * columns into one pipe-separated string, so a single comparison covers every figure. Refused
 * calls are checked against figures read before the call. Tests change m_context, the currency
 * decimals and roles, before calling the engine.
 */
#include "OrderResults.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QtTest>

using namespace OrderTestOutlet;
using Owner = TSharedOrderFunctionsHelper::TTransactionOwner;

using namespace OrderResults;

namespace {

// A ten per cent service charge that follows the outlet's VAT.
const QString ServiceFee = QString::fromUtf8(
    R"({"version":1,"fees":[{"feeId":3,"feeNamePL":"Service","feeNameSL":"","calculationMethod":"Percentage",)"
    R"("amount":0,"percentage":10,"priceIncludesVat":false,"taxCategory":"Standard Rated","taxRateSource":"Outlet",)"
    R"("resolvedTaxPercentage":15,"taxExemptionReasonCode":null,"taxExemptionReason":null,"accountId":4001,)"
    R"("uniquePerOrder":true,"qty":1,"amountExcludingVat":0,"vatAmount":0,"amountIncludingVat":0}]})");

} // namespace

// Test functions come in QtTest pairs: a _data slot fills rows and the slot of the same name runs
// once per row, with init() running before every row.
class tst_Totals : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void recalculation_data();
    void recalculation();
    void applyDiscount_data();
    void applyDiscount();
    void discountIsKept();
    void preservedDiscount_data();
    void preservedDiscount();
    void replacedDiscountAboveTheOrder();
    void replaceDiscount();
    void percentageFeeFollowsTheOrder();
    void lastLineVoided();
    void feePastTheRangeIsRefused();
    void tips_data();
    void tips();
    void checkOrderPayments();
    void extraFees_data();
    void extraFees();
    void autoAppliedFees();
    void discountTwin();

private:
    // Order_ItemsQty|Value_Grand|Value_With_Delivery_Charges|Discount|Value_After_Discount|Value_ExtraFees|
    // Tax_VAT|Value_Net|Value_Net_Without_VAT|Order_Selective_TAX|Tentative_Cost
    QString totals(qint64 masterId);
    // Reads one OrdersMaster column of an order as text, returning "<null>" for a NULL so that an
    // unset column differs from an empty one. The name is spliced into the SQL as given.
    QString column(qint64 masterId, const char *name);
};

void tst_Totals::initTestCase()
{
    // A database that cannot be opened skips the whole test case with the reason returned, instead
    // of failing every test function.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_Totals::init()
{
    // Runs before every test function and every data row, so no row starts from figures another
    // row left behind.
    resetOutlet();
}

QString tst_Totals::totals(qint64 masterId)
{
    // concat_ws skips NULL arguments, so a NULL column would leave no empty field but shift every
    // later figure one place left. An eleven-field expected string therefore also asserts that
    // none of the columns is NULL.
    return scalar(m_db,
                  QStringLiteral("SELECT concat_ws('|', Order_ItemsQty, Value_Grand, Value_With_Delivery_Charges, "
                                 "Discount, Value_After_Discount, Value_ExtraFees, Tax_VAT, Value_Net, "
                                 "Value_Net_Without_VAT, Order_Selective_TAX, Tentative_Cost) "
                                 "FROM OrdersMaster WHERE Master_ID=%1")
                      .arg(masterId))
        .toString();
}

QString tst_Totals::column(qint64 masterId, const char *name)
{
    const QVariant v = scalar(
        m_db, QStringLiteral("SELECT %1 FROM OrdersMaster WHERE Master_ID=%2").arg(QLatin1String(name)).arg(masterId));
    // The marker keeps a NULL apart from an empty text, which toString would otherwise give for
    // both.
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

void tst_Totals::recalculation_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("summary");
    QTest::newRow("3 decimals") << 3 << "2|15.000|17.000|0.000|17.000|0.000|2.217|17.000|14.783|0.600|4.500"
                                << QString::fromUtf8(
                                       R"({"version":1,"total_net_inclusive":17.000,"total_vat_exclusive":14.783,)"
                                       R"("total_vated_inclusive":17.000,"vat_tax":2.217,"breakdown":[{"taxCategory":)"
                                       R"("Standard Rated","taxRate":15.000,"taxExemptionReasonCode":null,)"
                                       R"("taxExemptionReason":null,"taxableAmount":14.783,"vatAmount":2.217,)"
                                       R"("grossAmount":17.000}]})");
    // At two decimals the same split rounds to 14.78 and 2.22. The columns still show three
    // places, but the summary JSON writes numbers with two.
    QTest::newRow("2 decimals") << 2 << "2|15.000|17.000|0.000|17.000|0.000|2.220|17.000|14.780|0.600|4.500"
                                << QString::fromUtf8(
                                       R"({"version":1,"total_net_inclusive":17.00,"total_vat_exclusive":14.78,)"
                                       R"("total_vated_inclusive":17.00,"vat_tax":2.22,"breakdown":[{"taxCategory":)"
                                       R"("Standard Rated","taxRate":15.000,"taxExemptionReasonCode":null,)"
                                       R"("taxExemptionReason":null,"taxableAmount":14.78,"vatAmount":2.22,)"
                                       R"("grossAmount":17.00}]})");
    // With no decimals 14.78 rounds to 15, leaving 2 of VAT, and the JSON numbers lose their
    // decimal point.
    QTest::newRow("0 decimals") << 0 << "2|15.000|17.000|0.000|17.000|0.000|2.000|17.000|15.000|0.600|4.500"
                                << QString::fromUtf8(
                                       R"({"version":1,"total_net_inclusive":17,"total_vat_exclusive":15,)"
                                       R"("total_vated_inclusive":17,"vat_tax":2,"breakdown":[{"taxCategory":)"
                                       R"("Standard Rated","taxRate":15.000,"taxExemptionReasonCode":null,)"
                                       R"("taxExemptionReason":null,"taxableAmount":15,"vatAmount":2,)"
                                       R"("grossAmount":17}]})");
}

void tst_Totals::recalculation()
{
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QFETCH(QString, summary);
    // Set before any engine call, since the recalculation rounds every figure of this order to
    // these places.
    m_context.Currency_Decimals = decimals;
    addOrder(m_db, 1, 3, QStringLiteral("Open"), m("2"));
    addLine(m_db, 1, 1, m("10"), m("0.6"), m("3"));
    addLine(m_db, 1, 2, m("5"), TMoney(), m("1.5"));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    QCOMPARE(totals(1), expected);
    QCOMPARE(column(1, "Tax_Summary_Json"), summary);
    // With no fees on the order, recalculation leaves Extra_Fees_Json NULL instead of writing an
    // empty document.
    QCOMPARE(column(1, "Extra_Fees_Json"), QStringLiteral("<null>"));
}

void tst_Totals::applyDiscount_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("totalsAfter");
    const QString untouched = QStringLiteral("2|15.000|17.000|0.000|17.000|0.000|2.217|17.000|14.783|0.000|0.000");
    // A discount equal to the whole 17, delivery included, takes every later figure to zero.
    QTest::newRow("the whole value") << "" << qint64(1) << "17"
                                     << "Manager" << OK
                                     << "2|15.000|17.000|17.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000";
    // 17 - 5.5 = 11.5 after discount, and 11.5 / 1.15 = 10 exactly, so VAT is 1.5.
    QTest::newRow("part of it") << "" << qint64(1) << "5.5"
                                << "Regular guest" << OK
                                << "2|15.000|17.000|5.500|11.500|0.000|1.500|11.500|10.000|0.000|0.000";
    QTest::newRow("finer than the currency's three decimals")
        << "" << qint64(1) << "5.0005"
        << "Regular guest"
        << "Invalid | Enter the amount with no more than 3 decimal places." << untouched;
    // The refused 0.4 leaves the zero-decimal split of 17 into 15 and 2 from the recalculation.
    QTest::newRow("a fraction with no decimals in the currency")
        << "0 decimals" << qint64(1) << "0.4"
        << "Regular guest"
        << "Invalid | Enter a whole amount: this currency has no decimal places."
        << "2|15.000|17.000|0.000|17.000|0.000|2.000|17.000|15.000|0.000|0.000";
    // 17 - 4 = 13, and 13 / 1.15 = 11.304 rounds to 11 with no decimals, leaving VAT 2.
    QTest::newRow("whole units with no decimals in the currency")
        << "0 decimals" << qint64(1) << "4"
        << "Regular guest" << OK << "2|15.000|17.000|4.000|13.000|0.000|2.000|13.000|11.000|0.000|0.000";
    // 17.001 is just above the 17 the order holds with its delivery charge.
    QTest::newRow("above the value") << "" << qint64(1) << "17.001"
                                     << "Manager"
                                     << "Invalid | The discount exceeds the current order value." << untouched;
    QTest::newRow("blank remarks") << "" << qint64(1) << "5"
                                   << "   "
                                   << "Invalid | Provide discount remarks." << untouched;
    // 256 characters, one past the 255 the remarks column takes. The message names the column.
    QTest::newRow("remarks too long") << "" << qint64(1) << "5" << QString(256, QLatin1Char('r'))
                                      << "Invalid | The value for \"Discount_Remarks\" exceeds its 255-character "
                                         "capacity."
                                      << untouched;
    QTest::newRow("negative") << "" << qint64(1) << "-1"
                              << "Surcharge"
                              << "Invalid | The discount cannot be negative." << untouched;
    // With no lines only the delivery charge of 2 remains: 2 / 1.15 = 1.739 and VAT 0.261, yet a
    // discount is still refused.
    QTest::newRow("no items") << "no items" << qint64(1) << "1"
                              << "Manager"
                              << "Invalid | The order has no items to discount."
                              << "0|0.000|2.000|0.000|2.000|0.000|0.261|2.000|1.739|0.000|0.000";
    QTest::newRow("not open") << "check" << qint64(1) << "1"
                              << "Manager"
                              << "Invalid | The order is no longer Open." << untouched;
    QTest::newRow("paid") << "paid" << qint64(1) << "1"
                          << "Manager"
                          << "Invalid | This order has financial records. Refresh the screen and try again."
                          << untouched;
    // Order 2 does not exist, and totals(1) shows that order 1 is left alone.
    QTest::newRow("unknown order") << "" << qint64(2) << "1"
                                   << "Manager"
                                   << "Invalid | The order does not exist in this outlet." << untouched;
    QTest::newRow("order id 0") << "" << qint64(0) << "1"
                                << "Manager"
                                << "Invalid | Order ID must be greater than zero." << untouched;
}

void tst_Totals::applyDiscount()
{
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, discount);
    QFETCH(QString, remarks);
    QFETCH(QString, expected);
    QFETCH(QString, totalsAfter);
    // Decimals are set before the order is built and recalculated, so zero-decimal rows start from
    // rounded figures.
    if (setup == QLatin1String("0 decimals"))
        m_context.Currency_Decimals = 0;
    addOrder(m_db, 1, 3, QStringLiteral("Open"), m("2"));
    if (setup != QLatin1String("no items")) {
        addLine(m_db, 1, 1, m("10"));
        addLine(m_db, 1, 2, m("5"));
    }
    // Recalculation runs before the setup changes below, so "check" and "paid" alter an order that
    // already holds the untouched figures.
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    if (setup == QLatin1String("check"))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Check'"));
    if (setup == QLatin1String("paid"))
        addPayment(m_db, 1, 1, m("1"));
    if (setup == QLatin1String("no role"))
        m_context.MyRoles = {QStringLiteral("Cashier_CanCloseOrder"), QStringLiteral("supervisor_givediscount")};

    // Every discount text in the data parses into a TMoney, including -1 and 5.0005, so the sign
    // and precision rules are exercised in the engine.
    const TOrderFunctionResult r = m_engine->ApplyDiscount(masterId, *TMoney::parse(discount), remarks);
    QCOMPARE(outcome(r), expected);
    QCOMPARE(totals(1), totalsAfter);
    // Remarks are stored only on success; a refused call leaves the column empty whatever remarks
    // were given.
    QCOMPARE(column(1, "Discount_Remarks"), r.isOk() ? remarks : QString());
}

void tst_Totals::discountIsKept()
{
    addOrder(m_db, 1, 1);
    addLine(m_db, 1, 1, m("10"));
    QCOMPARE(outcome(m_engine->ApplyDiscount(1, m("4"), QStringLiteral("Amount Discount - regular"))), OK);
    // A line inserted directly after the discount counts only once RecalculateOrder runs.
    addLine(m_db, 1, 2, m("5"));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    // The stored 4 is applied again to the new 15: 15 - 4 = 11, 11 / 1.15 = 9.565, VAT 1.435.
    // Without a delivery charge, Value_With_Delivery_Charges equals Value_Grand.
    QCOMPARE(totals(1), QStringLiteral("2|15.000|15.000|4.000|11.000|0.000|1.435|11.000|9.565|0.000|0.000"));
    QCOMPARE(column(1, "Discount_Remarks"), QStringLiteral("Amount Discount - regular"));
}

void tst_Totals::preservedDiscount_data()
{
    // What happens to an order of two lines of 10 with a discount of 15, step by step: "void" voids line 2, "add"
    // adds a line of 10, "move out" and "move back" move line 2 to order 2 and back, "void all" voids every line.
    QTest::addColumn<QString>("delivery");
    // Steps run in the listed order, and each one must succeed.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected"); // the order's totals after the last step
    // The stored 15 exceeds the 10 left. Value_After_Discount stops at 0 instead of going
    // negative, while Discount keeps 15.
    QTest::newRow("one line voided: the discount stays, the figures stop at nothing")
        << "0" << QStringList{"void"} << "1|10.000|10.000|15.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000";
    // 20 - 15 = 5, 5 / 1.15 = 4.348, VAT 0.652.
    QTest::newRow("a line added again: the whole discount applies")
        << "0" << QStringList{"void", "add"} << "2|20.000|20.000|15.000|5.000|0.000|0.652|5.000|4.348|0.000|0.000";
    QTest::newRow("one line moved away") << "0" << QStringList{"move out"}
                                         << "1|10.000|10.000|15.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000";
    QTest::newRow("the line moved back") << "0" << QStringList{"move out", "move back"}
                                         << "2|20.000|20.000|15.000|5.000|0.000|0.652|5.000|4.348|0.000|0.000";
    // With a delivery charge of 2 the base is 12, still below 15.
    QTest::newRow("with delivery: the charge is discounted too")
        << "2" << QStringList{"void"} << "1|10.000|12.000|15.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000";
    // 22 - 15 = 7, 7 / 1.15 = 6.087, VAT 0.913.
    QTest::newRow("with delivery, a line added again")
        << "2" << QStringList{"void", "add"} << "2|20.000|22.000|15.000|7.000|0.000|0.913|7.000|6.087|0.000|0.000";
    // Unlike the one-line cases, the discount itself is cleared to 0 once no line is left.
    QTest::newRow("every line voided: the discount goes")
        << "0" << QStringList{"void all"} << "0|0.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000";
}

void tst_Totals::preservedDiscount()
{
    QFETCH(QString, delivery);
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    addOrder(m_db, 1, 1, QStringLiteral("Open"), *TMoney::parse(delivery));
    addOrder(m_db, 2);
    addLine(m_db, 1, 1, m("10"));
    addLine(m_db, 1, 2, m("10"));
    exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value=10 WHERE Counter_Kind='OrdersDetail_ID'"));
    QCOMPARE(outcome(m_engine->ApplyDiscount(1, m("15"), QStringLiteral("Manager"))), OK);
    for (const QString &step : std::as_const(steps)) {
        TOrderVoidInfo voided;
        TOrderItemAddInfo added;
        // The item is rebuilt on every step but only "add" uses it. Its price of 10 matches the
        // voided line, so "void" then "add" returns to 20.
        TOrderItemInput item;
        item.ItemID = 501;
        item.CategoryID = 21;
        item.RecipeID = 61;
        item.RawItemID = 71;
        item.RevenueAccount = 4100;
        item.ExpensesAccount = 5100;
        item.CategoryKind = QStringLiteral("Food");
        item.NamePL = QStringLiteral("Burger");
        item.CostPolicy = QStringLiteral("Average");
        item.Quantity = 1;
        item.DisplayedPrice = item.SelectedPrice = item.BasePrice = m("10");
        const TOrderFunctionResult r = step == QLatin1String("void")       ? m_engine->VoidItem(1, 2, {}, {}, voided)
                                       : step == QLatin1String("void all") ? m_engine->VoidAllItems(1, {}, {}, voided)
                                       : step == QLatin1String("add")      ? m_engine->AddItem(1, item, added)
                                       : step == QLatin1String("move out") ? m_engine->MoveItem(1, 2, 2)
                                                                           : m_engine->MoveItem(2, 1, 2);
        QCOMPARE(outcome(r), OK);
    }
    QCOMPARE(totals(1), expected);
    // Remarks follow the discount: kept after voids and moves, and empty once every line is
    // voided.
    QCOMPARE(column(1, "Discount_Remarks"), steps.contains(QStringLiteral("void all")) ? QString() : "Manager");
}

void tst_Totals::replacedDiscountAboveTheOrder()
{
    // A replaced discount is stored as given; the figures of the order take what the order can carry.
    addOrder(m_db, 1, 1);
    addLine(m_db, 1, 1, m("10"));
    // Unlike ApplyDiscount, which refuses an amount above the order value, this call takes 50 on
    // an order of 10.
    QCOMPARE(outcome(m_engine->RecalculateOrderWithDiscount(1, m("50"), QStringLiteral("Too much"))), OK);
    QCOMPARE(totals(1), QStringLiteral("1|10.000|10.000|50.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000"));
    addLine(m_db, 1, 2, m("60"));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    // The stored 50 now fits: 70 - 50 = 20, 20 / 1.15 = 17.391, VAT 2.609.
    QCOMPARE(totals(1), QStringLiteral("2|70.000|70.000|50.000|20.000|0.000|2.609|20.000|17.391|0.000|0.000"));
}

void tst_Totals::replaceDiscount()
{
    addOrder(m_db, 1, 1);
    addLine(m_db, 1, 1, m("10"));
    QCOMPARE(outcome(m_engine->ApplyDiscount(1, m("4"), QStringLiteral("Manager"))), OK);
    // A default TMoney with empty remarks removes both the discount and its remarks: 10 / 1.15 =
    // 8.696, VAT 1.304.
    QCOMPARE(outcome(m_engine->RecalculateOrderWithDiscount(1, TMoney(), QString())), OK);
    QCOMPARE(totals(1), QStringLiteral("1|10.000|10.000|0.000|10.000|0.000|1.304|10.000|8.696|0.000|0.000"));
    QCOMPARE(column(1, "Discount_Remarks"), QString());
    // The sign rule holds for this entry point too.
    QCOMPARE(outcome(m_engine->RecalculateOrderWithDiscount(1, m("-2"), QStringLiteral("Surcharge"))),
             QStringLiteral("Invalid | The discount cannot be negative."));
}

void tst_Totals::percentageFeeFollowsTheOrder()
{
    addOrder(m_db, 1, 1);
    // The fee document is written into the order before any line exists; its zero amounts are
    // filled in by recalculation.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Extra_Fees_Json='%1'").arg(ServiceFee));
    addLine(m_db, 1, 1, m("115"));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    // 115 is 100 before VAT. 10 per cent of 100 is 10, and with 15 per cent VAT it is 11.5, so VAT
    // totals 15 + 1.5 = 16.5 and the net is 126.5.
    QCOMPARE(totals(1), QStringLiteral("1|115.000|115.000|0.000|115.000|11.500|16.500|126.500|110.000|0.000|0.000"));
    const QString fees = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":3,"feeNamePL":"Service","feeNameSL":"","calculationMethod":"Percentage",)"
        R"("amount":0,"percentage":10,"priceIncludesVat":false,"taxCategory":"Standard Rated","taxRateSource":"Outlet",)"
        R"("taxExemptionReasonCode":null,"taxExemptionReason":null,"accountId":4001,"uniquePerOrder":true,"qty":1,)"
        R"("resolvedTaxPercentage":15,"amountExcludingVat":10,"vatAmount":1.5,"amountIncludingVat":11.5}]})");
    // Compared as text, so the member order of the rewritten document matters too:
    // resolvedTaxPercentage now comes after qty.
    QCOMPARE(column(1, "Extra_Fees_Json"), fees);

    // A discount lowers the fee.
    QCOMPARE(outcome(m_engine->ApplyDiscount(1, m("15"), QStringLiteral("Manager"))), OK);
    // After discount the order holds 100, whose VAT-exclusive part is 86.957. 10 per cent of that
    // is 8.696 plus 1.304 VAT, a fee of 10. The net without VAT is 86.957 + 8.696 = 95.653, and
    // VAT is 13.043 + 1.304 = 14.347.
    QCOMPARE(totals(1), QStringLiteral("1|115.000|115.000|15.000|100.000|10.000|14.347|110.000|95.653|0.000|0.000"));
}

void tst_Totals::lastLineVoided()
{
    // A fixed fee of 2 with VAT included and a zero-rated category, so it adds no VAT.
    const QString fixedFee = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":5,"calculationMethod":"Fixed","amount":2,"priceIncludesVat":true,)"
        R"("taxCategory":"Zero Rated","taxRateSource":"Fee","qty":1}]})");
    addOrder(m_db, 1, 3, QStringLiteral("Open"), m("2"));
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Extra_Fees_Json='%1'").arg(fixedFee));
    addLine(m_db, 1, 1, m("8"));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    // Deleting every detail row directly leaves the second recalculation an order with no lines.
    exec(m_db, QStringLiteral("DELETE FROM OrdersDetails"));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    // Only the delivery charge carries VAT, 2 - 1.739 = 0.261. The fixed fee is still charged with
    // no lines, so Value_Net is 2 + 2 = 4 and the net without VAT is 1.739 + 2 = 3.739.
    QCOMPARE(totals(1), QStringLiteral("0|0.000|2.000|0.000|2.000|2.000|0.261|4.000|3.739|0.000|0.000"));
}

void tst_Totals::feePastTheRangeIsRefused()
{
    // 1,000,000 a time, a billion times: beyond what an amount can hold.
    const QString hugeFee = QString::fromUtf8(
        R"({"version":1,"fees":[{"feeId":5,"calculationMethod":"Fixed","amount":1000000,"priceIncludesVat":true,)"
        R"("taxCategory":"Zero Rated","taxRateSource":"Fee","qty":1000000000}]})");
    addOrder(m_db, 1, 1);
    addLine(m_db, 1, 1, m("8"));
    // A first recalculation without the fee gives before valid figures to be compared later.
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    const QString before = totals(1);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Extra_Fees_Json='%1'").arg(hugeFee));
    // An overflowing fee product is reported as an Error rather than Invalid, and the message
    // names both factors.
    const QString refused = outcome(m_engine->RecalculateOrder(1));
    QVERIFY2(refused.startsWith(QLatin1String("Error | ")), qPrintable(refused));
    QVERIFY2(refused.contains(QLatin1String("1000000 x 1000000000 is out of range")), qPrintable(refused));
    // The refused recalculation writes no figures, so the earlier totals stand although
    // Extra_Fees_Json now holds the huge fee.
    QCOMPARE(totals(1), before);
}

void tst_Totals::tips_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("tips");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("stored");
    QTest::newRow("three decimals") << "" << qint64(1) << "12.345" << OK << "12.345";
    // "tipped" stores a tip of 4 first, so clearing shows as 0.000 rather than NULL.
    QTest::newRow("zero clears") << "tipped" << qint64(1) << "0" << OK << "0.000";
    // The status is written as "CHECK", so the check on the status ignores letter case.
    QTest::newRow("on a check, any letter case") << "check" << qint64(1) << "3" << OK << "3.000";
    QTest::newRow("order id 0") << "" << qint64(0) << "1"
                                << "Invalid | Choose a valid order."
                                << "<null>";
    // One message serves sign, precision and size: -0.001, 0.0005 and 1000000000 all get it. A
    // currency with fewer decimals gets its own message.
    const QString badTip = QStringLiteral("Invalid | Enter a non-negative tip with up to three decimal places.");
    QTest::newRow("negative") << "" << qint64(1) << "-0.001" << badTip << "<null>";
    QTest::newRow("four decimals") << "" << qint64(1) << "0.0005" << badTip << "<null>";
    QTest::newRow("finer than the currency") << "2 decimals" << qint64(1) << "12.345"
                                             << "Invalid | Enter the amount with no more than 2 decimal places."
                                             << "<null>";
    QTest::newRow("a fraction with no decimals in the currency")
        << "0 decimals" << qint64(1) << "0.5"
        << "Invalid | Enter a whole amount: this currency has no decimal places."
        << "<null>";
    QTest::newRow("too large") << "" << qint64(1) << "1000000000" << badTip << "<null>";
    QTest::newRow("without the closing role") << "no role" << qint64(1) << "1"
                                              << "Invalid | No Privilege!"
                                              << "<null>";
    QTest::newRow("unknown order") << "" << qint64(2) << "1"
                                   << "Invalid | The order does not exist in this outlet."
                                   << "<null>";
    // "origin 3" passes 3 instead of 1 as the last addOrder argument.
    QTest::newRow("online channel") << "origin 3" << qint64(1) << "1"
                                    << "Invalid | Register tips for this order in its originating app."
                                    << "<null>";
    QTest::newRow("closed") << "closed" << qint64(1) << "1"
                            << "Invalid | Tips can only be registered on an Open order or a prepared check."
                            << "<null>";
    QTest::newRow("paid") << "paid" << qint64(1) << "1"
                          << "Invalid | This order has financial records. Refresh the screen and try again."
                          << "<null>";
}

void tst_Totals::tips()
{
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, tips);
    QFETCH(QString, expected);
    QFETCH(QString, stored);
    if (setup.endsWith(QLatin1String(" decimals")))
        m_context.Currency_Decimals = setup.left(1).toInt();
    addOrder(m_db, 1, 1, QStringLiteral("Open"), TMoney(), setup == QLatin1String("origin 3") ? 3 : 1);
    addLine(m_db, 1, 1, m("10"));
    // Totals are read before any setup change, so before holds the figures of the untipped order.
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    const QString before = totals(1);
    if (setup == QLatin1String("tipped"))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Tips=4"));
    if (setup == QLatin1String("check"))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='CHECK'"));
    if (setup == QLatin1String("closed"))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Closed'"));
    if (setup == QLatin1String("paid"))
        addPayment(m_db, 1, 1, m("10"));
    // With no roles left, ApplyTips answers "No Privilege!".
    if (setup == QLatin1String("no role"))
        m_context.MyRoles.clear();
    QCOMPARE(outcome(m_engine->ApplyTips(masterId, *TMoney::parse(tips))), expected);
    // A refused call leaves Order_Tips NULL, as addOrder created it.
    QCOMPARE(column(1, "Order_Tips"), stored);
    QCOMPARE(totals(1), before); // tips stay beside the totals
}

void tst_Totals::checkOrderPayments()
{
    addOrder(m_db, 1, 1);
    addOrder(m_db, 2, 2);
    addPayment(m_db, 2, 1, m("3"));
    // has starts true so the refusal below is seen to reset it to false.
    bool has = true;
    QCOMPARE(outcome(m_engine->CheckOrderPayments(0, has)),
             QStringLiteral("Invalid | Order ID must be greater than zero."));
    QVERIFY(!has);
    QCOMPARE(outcome(m_engine->CheckOrderPayments(1, has)), OK);
    QVERIFY(!has);
    QCOMPARE(outcome(m_engine->CheckOrderPayments(2, has)), OK);
    QVERIFY(has);

    // Inside a transaction opened on m_db, the standalone check refuses and clears has.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    QCOMPARE(outcome(m_engine->CheckOrderPayments(2, has)),
             QStringLiteral("Error | Checking order payments failed: Standalone payment checks must run before the "
                            "transaction. Use the InTransaction method for an active caller transaction."));
    QVERIFY(!has);
    // The InTransaction variant reports success without committing; the rollback below ends the
    // transaction it joined.
    QCOMPARE(outcome(m_engine->CheckOrderPaymentsInTransaction(m_db, 2, has)),
             QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by the "
                            "helper."));
    QVERIFY(has);
    QVERIFY(DbRollbackTransaction(m_db).isEmpty());
}

void tst_Totals::extraFees_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("totalsAfter");
    // One line of 115 and no fees: 115 / 1.15 = 100, VAT 15.
    const QString untouched =
        QStringLiteral("1|115.000|115.000|0.000|115.000|0.000|15.000|115.000|100.000|0.000|0.000");
    // The same service fee of 11.5 on 115 as in the percentage fee test.
    QTest::newRow("service fee") << "" << qint64(1) << ServiceFee << OK
                                 << "1|115.000|115.000|0.000|115.000|11.500|16.500|126.500|110.000|0.000|0.000";
    // "fees" stores the service fee first; an empty document removes it and returns the order to
    // the untouched figures.
    QTest::newRow("no fees") << "fees" << qint64(1) << "" << OK << untouched;
    // A JSON array is not accepted as a fee document.
    QTest::newRow("not a fee document") << "" << qint64(1) << "[1,2]"
                                        << "Invalid | The extra fees document is not valid." << untouched;
    QTest::newRow("not open") << "check" << qint64(1) << ServiceFee
                              << "Invalid | Extra fees can only be modified while the order is Open." << untouched;
    QTest::newRow("paid") << "paid" << qint64(1) << ServiceFee
                          << "Invalid | This order has financial records. Refresh the screen and try again."
                          << untouched;
    QTest::newRow("unknown order") << "" << qint64(2) << ServiceFee
                                   << "Invalid | The order does not exist in this outlet." << untouched;
    // What the calculator would quietly make 0 or 1 is refused before anything is stored.
    auto fee = [](const char *members) {
        // Wraps the given members into a one-fee document named Packing, so each row varies only
        // the amount and quantity.
        return QStringLiteral(R"({"version":1,"fees":[{"feeId":9,"feeNamePL":"Packing",)"
                              R"("calculationMethod":"External Amount",%1}]})")
            .arg(QLatin1String(members));
    };
    QTest::newRow("negative amount") << "" << qint64(1) << fee(R"("amount":-50,"qty":1)")
                                     << "Invalid | The fee \"Packing\" has a negative amount." << untouched;
    // An amount given as text is read as a number too, so "-50" is refused like -50.
    QTest::newRow("negative amount as text") << "" << qint64(1) << fee(R"("amount":"-50","qty":1)")
                                             << "Invalid | The fee \"Packing\" has a negative amount." << untouched;
    QTest::newRow("negative quantity") << "" << qint64(1) << fee(R"("amount":5,"qty":-3)")
                                       << "Invalid | The fee \"Packing\": Quantity must be between 1 and 999."
                                       << untouched;
    // Quantities run from 1 to 999 in whole units; 1000, -3 and the text 2.5 all fall outside.
    QTest::newRow("quantity 1000") << "" << qint64(1) << fee(R"("amount":5,"qty":1000)")
                                   << "Invalid | The fee \"Packing\": Quantity must be between 1 and 999." << untouched;
    QTest::newRow("half a unit") << "" << qint64(1) << fee(R"("amount":5,"qty":"2.5")")
                                 << "Invalid | The fee \"Packing\": Quantity must be between 1 and 999." << untouched;
    QTest::newRow("negative percentage")
        << "" << qint64(1)
        << QStringLiteral(R"({"version":1,"fees":[{"feeNamePL":"Service","calculationMethod":"Percentage",)"
                          R"("percentage":-10}]})")
        << "Invalid | The fee \"Service\" has a negative percentage." << untouched;
    // 1e300 is a valid double but too large for an order amount, and gets its own message apart
    // from the not-a-number cases.
    QTest::newRow("amount beyond the range") << "" << qint64(1) << fee(R"("amount":1e300,"qty":1)")
                                             << "Invalid | The fee \"Packing\" has an amount beyond what an order "
                                                "holds."
                                             << untouched;
    // An amount that is no number would be charged as 0 without a word: refused, naming the fee.
    const struct {
        // name is the row name, member the amount as written in the JSON, and shown the text the
        // message quotes back.
        const char *name;
        const char *member;
        const char *shown;
    } notNumbers[] = {{"letters after digits", R"("amount":"5abc")", R"("5abc")"},
                      {"a decimal comma", R"("amount":"1,5")", R"("1,5")"},
                      {"NaN", R"("amount":"NaN")", R"("NaN")"},
                      {"an empty text", R"("amount":"")", R"("")"},
                      {"null", R"("amount":null)", "null"},
                      {"beyond a double", R"("amount":"1e400")", R"("1e400")"}};
    // Each entry becomes a row whose message quotes the amount as written: text amounts keep their
    // quotes, null has none.
    for (const auto &n : notNumbers) {
        QTest::newRow(n.name) << "" << qint64(1) << fee(n.member)
                              << QStringLiteral("Invalid | The fee \"Packing\" has an amount that is not a number: "
                                                "%1.")
                                     .arg(QLatin1String(n.shown))
                              << untouched;
    }
    // A percentage that is no number is refused and quoted the same way.
    QTest::newRow("percentage that is no number")
        << "" << qint64(1)
        << QStringLiteral(R"({"version":1,"fees":[{"feeNamePL":"Service","calculationMethod":"Percentage",)"
                          R"("percentage":"ten"}]})")
        << R"(Invalid | The fee "Service" has a percentage that is not a number: "ten".)" << untouched;
}

void tst_Totals::extraFees()
{
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, document);
    QFETCH(QString, expected);
    QFETCH(QString, totalsAfter);
    addOrder(m_db, 1, 1);
    addLine(m_db, 1, 1, m("115"));
    // The fee is stored before the recalculation, so the "fees" row starts from figures that
    // already include it.
    if (setup == QLatin1String("fees"))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Extra_Fees_Json='%1'").arg(ServiceFee));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    if (setup == QLatin1String("check"))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Check'"));
    if (setup == QLatin1String("paid"))
        addPayment(m_db, 1, 1, m("1"));
    // The given total is only a first figure: the stored fees are evaluated again.
    const QString before = totals(1);
    const TOrderFunctionResult r = m_engine->ApplyExtraFees(masterId, document, m("999"));
    QCOMPARE(outcome(r), expected);
    // A refused call must leave the totals as read before it.
    QCOMPARE(totals(1), r.isOk() ? totalsAfter : before);
    if (r.isOk())
        QCOMPARE(column(1, "Extra_Fees_Json") == QLatin1String("<null>"), document.isEmpty());
}

void tst_Totals::autoAppliedFees()
{
    const QString insert = QStringLiteral(
        "INSERT INTO RestaurantFees (Customer_ID, Restaurant_ID, Fee_ID, Fee_Name_PL, Fee_Name_SL, Calculation_Method, "
        "Amount, Percentage, Price_Includes_VAT, Tax_Category, Tax_Rate_Source, Tax_Percentage, "
        "Tax_Exemption_Reason_Code, Tax_Exemption_Reason, Account_ID, Unique_Per_Order, Apply_On_Order_Types, "
        "Apply_On_Outlets, isActive, Auto_Apply, Display_Order) VALUES ");
    // Fee 3 applies to order kinds 1 and 3 with an empty outlet list. Its exemption code is a
    // single blank.
    exec(m_db, insert + QStringLiteral("(%1, %2, 3, 'Service', 'خدمة', 'Percentage', 0, 12.5, 0, 'Standard Rated', "
                                       "'Outlet', 0, ' ', NULL, 4001, 1, '[1,3]', '', 1, 1, 2)")
                            .arg(CustomerId)
                            .arg(RestaurantId));
    // Fee 4 includes VAT and applies to order kind 2, with NULL outlets.
    exec(m_db, insert + QStringLiteral("(%1, %2, 4, 'Packing', '', 'Fixed Amount', 2.5, 0, 1, 'Standard Rated', "
                                       "'Outlet', 0, NULL, NULL, 4002, 0, '[2]', NULL, 1, 1, 3)")
                            .arg(CustomerId)
                            .arg(RestaurantId));
    // Fee 5 has an empty kind list and is limited to this outlet. It is zero-rated though its row
    // holds a Tax_Percentage of 5.
    exec(m_db, insert + QStringLiteral("(%1, %2, 5, 'Delivery \"fast\"', '', 'Fixed Amount', 5, 0, 0, 'Zero Rated', "
                                       "'Fee', 5, 'VATEX-1', 'Outside scope', 4003, 1, '', '[%3]', 1, 1, 1)")
                            .arg(CustomerId)
                            .arg(RestaurantId)
                            .arg(OutletId));
    // Not for this order: inactive, not automatic, another outlet, another restaurant.
    exec(m_db, insert + QStringLiteral("(%1, %2, 6, 'Old', '', 'Fixed Amount', 1, 0, 0, '', '', 0, NULL, NULL, 0, 0, "
                                       "NULL, NULL, 0, 1, 0)")
                            .arg(CustomerId)
                            .arg(RestaurantId));
    exec(m_db, insert + QStringLiteral("(%1, %2, 7, 'Manual', '', 'Fixed Amount', 1, 0, 0, '', '', 0, NULL, NULL, 0, "
                                       "0, NULL, NULL, 1, 0, 0)")
                            .arg(CustomerId)
                            .arg(RestaurantId));
    exec(m_db, insert + QStringLiteral("(%1, %2, 8, 'Elsewhere', '', 'Fixed Amount', 1, 0, 0, '', '', 0, NULL, NULL, "
                                       "0, 0, NULL, '[%3]', 1, 1, 0)")
                            .arg(CustomerId)
                            .arg(RestaurantId)
                            .arg(OutletId + 1));
    exec(m_db, insert + QStringLiteral("(%1, %2, 9, 'Other', '', 'Fixed Amount', 1, 0, 0, '', '', 0, NULL, NULL, 0, 0, "
                                       "NULL, NULL, 1, 1, 0)")
                            .arg(CustomerId)
                            .arg(RestaurantId + 1));

    // Results keyed by order kind.
    QHash<int, TSharedOrderFunctionsHelper::TAutoAppliedFees> loaded;
    // LoadAutoAppliedFees is called inside an operation that ExecuteOrderOperation runs in
    // read-only ownership with a default database handle. The lambda sets result itself.
    const TOrderFunctionResult r = m_engine->ExecuteOrderOperation(
        QSqlDatabase(), Owner::toReadOnly,
        [&](TOrderFunctionResult &result) {
            // Kind 6 is loaded here as well but is only checked after the change below.
            for (int kind : {1, 2, 6})
                loaded[kind] = m_engine->LoadAutoAppliedFees(kind);
            result = TOrderFunctionResult::Success();
        },
        QStringLiteral("Loading fees"));
    QCOMPARE(outcome(r), OK);
    // Zero-rated, so resolvedTaxPercentage is 0 although the row holds 5.
    const QString delivery = QString::fromUtf8(
        R"({"feeId":5,"feeNamePL":"Delivery \"fast\"","feeNameSL":"","calculationMethod":"Fixed Amount","amount":5,)"
        R"("percentage":0,"priceIncludesVat":false,"taxCategory":"Zero Rated","taxRateSource":"Fee",)"
        R"("resolvedTaxPercentage":0,"taxExemptionReasonCode":"VATEX-1","taxExemptionReason":"Outside scope",)"
        R"("accountId":4003,"uniquePerOrder":true,"qty":1,"amountExcludingVat":5,"vatAmount":0,"amountIncludingVat":5})");
    const QString service = QString::fromUtf8(
        R"({"feeId":3,"feeNamePL":"Service","feeNameSL":"\u062E\u062F\u0645\u0629","calculationMethod":"Percentage",)"
        R"("amount":0,"percentage":12.5,"priceIncludesVat":false,"taxCategory":"Standard Rated",)"
        R"("taxRateSource":"Outlet","resolvedTaxPercentage":15,"taxExemptionReasonCode":null,)"
        R"("taxExemptionReason":null,"accountId":4001,"uniquePerOrder":true,"qty":1,"amountExcludingVat":0,)"
        R"("vatAmount":0,"amountIncludingVat":0})");
    // 2.5 including 15 per cent VAT splits into 2.174 and 0.326.
    const QString packing = QString::fromUtf8(
        R"({"feeId":4,"feeNamePL":"Packing","feeNameSL":"","calculationMethod":"Fixed Amount","amount":2.5,)"
        R"("percentage":0,"priceIncludesVat":true,"taxCategory":"Standard Rated","taxRateSource":"Outlet",)"
        R"("resolvedTaxPercentage":15,"taxExemptionReasonCode":null,"taxExemptionReason":null,"accountId":4002,)"
        R"("uniquePerOrder":false,"qty":1,"amountExcludingVat":2.174,"vatAmount":0.326,"amountIncludingVat":2.5})");
    // Fees come in Display_Order: delivery at 1 before service at 2.
    QCOMPARE(loaded[1].ExtraFeesJson,
             QStringLiteral(R"({"version":1,"fees":[)") + delivery + u',' + service + QStringLiteral("]}"));
    // Only fee 5 counts, since the service percentage fee carries amounts of 0 in the document.
    QCOMPARE(loaded[1].ValueExtraFees, m("5"));
    QCOMPARE(loaded[2].ExtraFeesJson,
             QStringLiteral(R"({"version":1,"fees":[)") + delivery + u',' + packing + QStringLiteral("]}"));
    // 5 + 2.5 = 7.5.
    QCOMPARE(loaded[2].ValueExtraFees, m("7.5"));

    // Restricting fee 5 to kind 1 leaves kind 6 with no fee at all.
    exec(m_db, QStringLiteral("UPDATE RestaurantFees SET Apply_On_Order_Types='[1]' WHERE Fee_ID=5"));
    const TOrderFunctionResult none = m_engine->ExecuteOrderOperation(
        QSqlDatabase(), Owner::toReadOnly,
        [&](TOrderFunctionResult &result) {
            loaded[6] = m_engine->LoadAutoAppliedFees(6);
            result = TOrderFunctionResult::Success();
        },
        QStringLiteral("Loading fees"));
    QCOMPARE(outcome(none), OK);
    // No matching fee gives an empty text and a default TMoney rather than an empty fee list.
    QCOMPARE(loaded[6].ExtraFeesJson, QString());
    QCOMPARE(loaded[6].ValueExtraFees, TMoney());
}

void tst_Totals::discountTwin()
{
    addOrder(m_db, 1, 1);
    addLine(m_db, 1, 1, m("10"));
    QCOMPARE(outcome(m_engine->RecalculateOrder(1)), OK);
    const QString before = totals(1);
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    // Applies 2 within the caller's transaction on m_db.
    QCOMPARE(outcome(m_engine->ApplyDiscountInTransaction(m_db, 1, m("2"), QStringLiteral("Manager"))),
             QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by the "
                            "helper."));
    // The change is visible on the same connection before any commit: 10 - 2 = 8, 8 / 1.15 =
    // 6.957, VAT 1.043.
    QCOMPARE(totals(1), QStringLiteral("1|10.000|10.000|2.000|8.000|0.000|1.043|8.000|6.957|0.000|0.000"));
    QVERIFY(DbRollbackTransaction(m_db).isEmpty());
    // Rolling back restores the earlier figures, since the helper did not commit.
    QCOMPARE(totals(1), before);
}

QTEST_MAIN(tst_Totals)
#include "tst_totals.moc"
