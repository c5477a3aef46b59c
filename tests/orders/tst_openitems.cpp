/*
 * Tests an order engine's opening, item-adding, item-moving and order-editing operations against a
 * seeded outlet database, checking each outcome text and the rows the call leaves behind. Before
 * every data row, init resets the outlet. Inputs start from the dineIn, takeaway and burger
 * defaults, and a per-row lambda may alter them. Stored columns are compared as '|'-joined strings
 * built by values(). Refusals and failures are checked against footprint(), a snapshot of
 * counters, row counts and table 101's flag taken just before the call, so a refused call must
 * leave all of it as it was. The concurrency cases run terminals on their own connections in
 * QThreads, gated by semaphores, to check row locking, counter allocation and lock order.
 */
#include "OrderResults.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QtTest>
#include <functional>

using namespace OrderTestOutlet;

using namespace OrderResults;

namespace {

// Outcome text of the InTransaction variant, which leaves the commit to whoever began the
// transaction; openingTwin and the first terminal of sameTableFromTwoTerminals expect it.
const QString CallerOK =
    QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by the helper.");

// The columns of the first row `from` selects, "|"-separated, NULL shown as <null>.
QString values(QSqlDatabase db, const QString &from, const QString &columns)
{
    QStringList parts;
    // Each column name is trimmed, so the lists below may keep spaces after their commas; empty
    // pieces are skipped.
    for (const QString &c : columns.split(u',', Qt::SkipEmptyParts))
        parts << QStringLiteral("COALESCE(CAST(%1 AS TEXT), '<null>')").arg(c.trimmed());
    // `from` is pasted after FROM unchanged, so callers may append WHERE or ORDER BY to it, and
    // only the first row is read. Example: from "DinnerTables WHERE DT_ID=101" with columns
    // "isOccupied, Table_Session_Token" gives "1|s-1" after a dine-in opening. NULL shows as
    // <null>, while an empty string leaves nothing between two bars; that is how the expectations
    // tell the two apart.
    return scalar(db, QStringLiteral("SELECT concat_ws('|', %1) FROM %2").arg(parts.join(u','), from)).toString();
}

// The field order of every expected header string in openNewOrder_data follows this list, so
// adding or moving a name means editing each of those strings.
const QString HeaderColumns = QStringLiteral(
    "Master_ID, Order_Seq, Order_Kind, Order_Origin, Working_Date, Waiter_Name, Driver_Name, Address_ID, "
    "Company_ID, DT_ID, Financial_Status, Kitchen_Status, Order_PayOption, Order_Upper_Line, "
    "Order_Downer_Line, Master_Remarks, Order_Covers, DC_Customer_Name, DC_Customer_Mobile, "
    "Cashier_Name, Close_DateTime");
// Field order of the "amounts" expectations, including the noGoods row.
const QString AmountColumns = QStringLiteral(
    "Order_ItemsQty, Value_Grand, Delivery_Charges, Value_With_Delivery_Charges, Discount, Discount_Remarks, "
    "Value_After_Discount, Extra_Fees_Json, Value_ExtraFees, Tax_VAT, Value_Net, Value_Net_Without_VAT, Account_ID, "
    "Customer_Cash, Customer_Change, Order_Selective_TAX, Order_Tips, Tentative_Cost");
// Field order of the "row" expectations in addItem_data.
const QString ItemColumns = QStringLiteral(
    "Item_Name_PL, Item_Name_SL, Item_Cost, Item_Price, Item_Selective_Tax_Amount, Item_TaxedPrice, withRemarks, "
    "Remarks, AddOns_IDs, AddOns_Names_PL, AddOns_Names_SL, Seat_No, isComplementary, isCustody, Revenue_Account, "
    "Expenses_Account, Cost_Policy, Recipe_ID, RawItem_ID");

// Kind 1 with a table and persons. The section and table names land in Order_Upper_Line and
// Order_Downer_Line, as "Hall|T101" in the dine-in header row shows.
TOrderOpenInput dineIn(qint64 table = TableId, int persons = 4)
{
    TOrderOpenInput in;
    in.OrderKind = 1;
    in.TableID = table;
    in.PersonsCount = persons;
    in.TableSectionName = QStringLiteral("Hall");
    in.TableName = QStringLiteral("T101");
    return in;
}

// Kind 2. Name and mobile default to empty, and the "takeaway without a name" row shows that empty
// strings, not NULL, reach the header lines.
TOrderOpenInput takeaway(const QString &name = QString(), const QString &mobile = QString())
{
    TOrderOpenInput in;
    in.OrderKind = 2;
    in.CustomerName = name;
    in.CustomerMobile = mobile;
    return in;
}

// Default line: the three regular prices agree at 10, and the promotion price 8 counts only when a
// tweak sets ActivePromotion. The unit cost 3.5 feeds Tentative_Cost, so three units give 10.5 in
// threeUnits. The ids and accounts reappear as they are in the expected ItemColumns rows.
TOrderItemInput burger()
{
    TOrderItemInput i;
    i.ItemID = 501;
    i.CategoryID = 21;
    i.RecipeID = 61;
    i.RawItemID = 71;
    i.RevenueAccount = 4100;
    i.ExpensesAccount = 5100;
    i.CategoryKind = QStringLiteral("Food");
    i.NamePL = QStringLiteral("Burger");
    i.NameSL = QStringLiteral("برجر");
    i.CostPolicy = QStringLiteral("Average");
    i.Quantity = 1;
    i.DisplayedPrice = i.SelectedPrice = i.BasePrice = m("10");
    i.PromotionPrice = m("8");
    i.UnitCost = m("3.5");
    return i;
}

using ItemTweak = std::function<void(TOrderItemInput &)>;
using OpenTweak = std::function<void(TOrderOpenInput &)>;

} // namespace

// Registering these types lets QTest::addColumn and QFETCH carry the input struct and the per-row
// lambdas as test data.
Q_DECLARE_METATYPE(TOrderOpenInput)
Q_DECLARE_METATYPE(ItemTweak)
Q_DECLARE_METATYPE(OpenTweak)

class tst_OpenItems : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    // Each *_data slot feeds its same-named test one row at a time.
    void openNewOrder_data();
    void openNewOrder();
    void openingRefusals_data();
    void openingRefusals();
    void openingFailures_data();
    void openingFailures();
    void openingWithFees();
    void orderNumbersWrapAfter1000();
    void orderNumberBeyondInt();
    void openingTwin();
    void sameTableFromTwoTerminals();
    void countersDrawnByTwoTerminals();

    void addItem_data();
    void addItem();
    void addItemRow();
    void threeUnits();
    void addItemRefusals_data();
    void addItemRefusals();
    void addItemFailures_data();
    void addItemFailures();
    void addItemKeepsDiscount();
    void linePriceWithinTheCurrency_data();
    void linePriceWithinTheCurrency();

    void moveItem_data();
    void moveItem();
    void movesInOppositeDirections();

    void edits_data();
    void edits();

private:
    // Counter values, order rows, line rows and the first table's flag, to show that nothing changed.
    QString footprint();
};

void tst_OpenItems::initTestCase()
{
    // A non-empty reason means the outlet database is not available, so the whole case is skipped
    // instead of failing.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_OpenItems::init()
{
    // init runs before every data row, so each row starts from the seeded outlet and not from the
    // previous row's writes.
    resetOutlet();
    // Custody lines book revenue to this account; the "custody" addItem row expects 2900 in
    // Revenue_Account.
    m_context.Payable_Custody_Account = 2900;
}

QString tst_OpenItems::footprint()
{
    // Counter pairs are ordered by kind so the text is stable. With PostgreSQL's ||, one NULL
    // part, such as a missing table 101, turns the whole result NULL.
    return scalar(m_db, QStringLiteral("SELECT (SELECT string_agg(Counter_Kind || '=' || Counter_Value, ',' ORDER BY "
                                       "Counter_Kind) FROM OutletsCounters) || ' orders:' || (SELECT COUNT(*) FROM "
                                       "OrdersMaster) || ' lines:' || (SELECT COUNT(*) FROM OrdersDetails) || "
                                       "' table:' || (SELECT isOccupied FROM DinnerTables WHERE DT_ID=101)"))
        .toString();
}

// ---------------------------------------------------------------------------------------------------
// Opening

void tst_OpenItems::openNewOrder_data()
{
    // decimals sets Currency_Decimals for the row, and table is the expected isOccupied of table
    // 101.
    QTest::addColumn<TOrderOpenInput>("input");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("amounts");
    QTest::addColumn<QString>("table");

    // Amounts of an order with no goods and no charge: every money column is 0.000, and
    // Discount_Remarks and Extra_Fees_Json are NULL.
    const QString noGoods = QStringLiteral("0|0.000|0.000|0.000|0.000|<null>|0.000|<null>|0.000|0.000|0.000|0.000|0|"
                                           "0.000|0.000|0.000|0.000|0.000");
    // Dine-in stores table 101, takes its 4 persons as Order_Covers and marks the table occupied
    // ("1").
    QTest::newRow("dine-in") << dineIn() << 3
                             << "1|1|1|1|2024-05-01 00:00:00|Cashier One|<null>|0|0|101|Open|Pending|Pending|Hall|T101|"
                                "<null>|4|||<null>|<null>"
                             << noGoods << "1";

    // Spaces around the takeaway name and mobile are trimmed in the header ("Guest|0500"). The
    // persons, table and delivery charge set here are dropped: covers 1, DT_ID 0, every amount 0.
    TOrderOpenInput t = takeaway(QStringLiteral("  Guest  "), QStringLiteral(" 0500 "));
    t.PersonsCount = 6;
    t.TableID = SecondTableId;
    t.DeliveryCharges = m("3");
    QTest::newRow("takeaway ignores the other kinds' fields")
        << t << 3
        << "1|1|2|1|2024-05-01 00:00:00|Cashier One|<null>|0|0|0|Open|Pending|Pending|Guest|0500|<null>|1|||<null>|"
           "<null>"
        << noGoods << "0";
    // With no name or mobile, both header lines are empty strings.
    QTest::newRow("takeaway without a name") << takeaway() << 3
                                             << "1|1|2|1|2024-05-01 00:00:00|Cashier One|<null>|0|0|0|Open|Pending|"
                                                "Pending|||<null>|1|||<null>|<null>"
                                             << noGoods << "0";

    // Kind 3 keeps the address and the delivery charge. The customer name's trailing space is kept
    // in Order_Upper_Line, unlike in the takeaway row.
    TOrderOpenInput d;
    d.OrderKind = 3;
    d.AddressID = 77;
    d.CustomerName = QStringLiteral("Sara ");
    d.CustomerMobile = QStringLiteral("0555");
    d.DeliveryCharges = m("2.5");
    // The net 2.500 is split into 2.174 without VAT and 0.326 VAT; the two add back to the charge.
    QTest::newRow("direct delivery")
        << d << 3
        << "1|1|3|1|2024-05-01 00:00:00|Cashier One|<null>|77|0|0|Open|Pending|Pending|Sara |0555|<null>|1|||<null>|"
           "<null>"
        << "0|0.000|2.500|2.500|0.000|<null>|2.500|<null>|0.000|0.326|2.500|2.174|0|0.000|0.000|0.000|0.000|0.000"
        << "0";
    // With no decimals in the currency a whole charge opens the order; VAT rounds to whole units.
    d.DeliveryCharges = m("3");
    // The same order with a whole charge of 3 and no currency decimals: the VAT share rounds to 0,
    // so the net without VAT is the full 3.000.
    QTest::newRow("direct delivery, no decimals")
        << d << 0
        << "1|1|3|1|2024-05-01 00:00:00|Cashier One|<null>|77|0|0|Open|Pending|Pending|Sara |0555|<null>|1|||<null>|"
           "<null>"
        << "0|0.000|3.000|3.000|0.000|<null>|3.000|<null>|0.000|0.000|3.000|3.000|0|0.000|0.000|0.000|0.000|0.000"
        << "0";

    // Kind 6 stores the company id, puts its name and reference in the upper and lower lines, and
    // puts the guest's name and mobile in the DC_ columns. Its delivery charge does not reach the
    // amounts, which stay noGoods.
    TOrderOpenInput c;
    c.OrderKind = 6;
    c.CompanyID = 12;
    c.CompanyName = QStringLiteral("Fast Bites");
    c.CompanyOrderReference = QStringLiteral("FB-9912");
    c.CustomerName = QStringLiteral("Omar");
    c.CustomerMobile = QStringLiteral("0599");
    c.DeliveryCharges = m("4");
    QTest::newRow("delivery company") << c << 3
                                      << "1|1|6|1|2024-05-01 00:00:00|Cashier One|<null>|0|12|0|Open|Pending|Pending|"
                                         "Fast Bites|FB-9912|<null>|1|Omar|0599|<null>|<null>"
                                      << noGoods << "0";
}

void tst_OpenItems::openNewOrder()
{
    QFETCH(TOrderOpenInput, input);
    QFETCH(int, decimals);
    QFETCH(QString, header);
    QFETCH(QString, amounts);
    QFETCH(QString, table);
    m_context.Currency_Decimals = decimals;
    // Every table gets a session token first, so the check below can show that opening leaves the
    // token as it was.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET Table_Session_Token='s-1'"));
    TOrderOpenInfo info;
    QCOMPARE(outcome(m_engine->OpenNewOrder(input, info)), OK);
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster"), HeaderColumns), header);
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster"), AmountColumns), amounts);
    QCOMPARE(
        values(m_db, QStringLiteral("DinnerTables WHERE DT_ID=101"), QStringLiteral("isOccupied, Table_Session_Token")),
        table + QStringLiteral("|s-1"));
    // Table 102 stays free in every row.
    QCOMPARE(values(m_db, QStringLiteral("DinnerTables WHERE DT_ID=102"), QStringLiteral("isOccupied")),
             QStringLiteral("0"));
    // The first order in a reset outlet draws id 1 and number 1.
    QCOMPARE(info.MasterID, 1);
    QCOMPARE(info.OrderSequence, 1);
    QCOMPARE(info.OrderKind, input.OrderKind);
    QCOMPARE(info.WorkingDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    QCOMPARE(info.WaiterName, QStringLiteral("Cashier One"));
    QVERIFY(info.EventTime.isValid());
    // The event time reported back is the one stored as Open_DateTime.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Open_DateTime FROM OrdersMaster")).toDateTime(), info.EventTime);
    // A tax summary is written even for an order with no goods.
    QVERIFY(!scalar(m_db, QStringLiteral("SELECT Tax_Summary_Json FROM OrdersMaster")).toString().isEmpty());
    // The pattern matches both OrdersMaster counters; values reports the first row returned, which
    // must read 1.
    QCOMPARE(values(m_db, QStringLiteral("OutletsCounters WHERE Counter_Kind LIKE 'OrdersMaster%'"),
                    QStringLiteral("Counter_Value")),
             QStringLiteral("1"));
}

void tst_OpenItems::openingRefusals_data()
{
    QTest::addColumn<OpenTweak>("tweak");
    QTest::addColumn<QString>("expected");
    // Builds a tweak that only swaps the kind. Kinds 0, 4 and 5 are refused, while 1, 2, 3 and 6
    // open in openNewOrder_data.
    auto kind = [](int k) { return OpenTweak([k](TOrderOpenInput &in) { in.OrderKind = k; }); };
    QTest::newRow("kind 0") << kind(0) << "Invalid | Choose a supported order kind.";
    QTest::newRow("kind 4") << kind(4) << "Invalid | Choose a supported order kind.";
    QTest::newRow("kind 5") << kind(5) << "Invalid | Choose a supported order kind.";
    // A zero TableID and a zero PersonsCount share one message.
    QTest::newRow("no table") << OpenTweak([](TOrderOpenInput &in) { in.TableID = 0; })
                              << "Invalid | Choose a dining table and at least one person.";
    QTest::newRow("no persons") << OpenTweak([](TOrderOpenInput &in) { in.PersonsCount = 0; })
                                << "Invalid | Choose a dining table and at least one person.";
    // 999 is not a table of the seeded outlet.
    QTest::newRow("unknown table") << OpenTweak([](TOrderOpenInput &in) { in.TableID = 999; })
                                   << "Invalid | The dining table no longer exists in this outlet.";
    // openingRefusals marks table 102 taken before each row, so this opening meets an occupied
    // table.
    QTest::newRow("occupied table") << OpenTweak([](TOrderOpenInput &in) { in.TableID = SecondTableId; })
                                    << "Invalid | Table is already occupied! Cannot open a new order.";
    // 51 characters are one past the 50 that Order_Upper_Line holds; the message names the column,
    // not the input field.
    QTest::newRow("section name too long")
        << OpenTweak([](TOrderOpenInput &in) { in.TableSectionName = QString(51, u'S'); })
        << "Invalid | The value for \"Order_Upper_Line\" exceeds its 50-character capacity.";
    // Kind 3 on the dine-in defaults has no AddressID, so the address check fires.
    QTest::newRow("no address") << OpenTweak([](TOrderOpenInput &in) { in.OrderKind = 3; })
                                << "Invalid | Choose a delivery address.";
    // Negative charges are refused even with a valid address.
    QTest::newRow("negative delivery charge") << OpenTweak([](TOrderOpenInput &in) {
        in.OrderKind = 3;
        in.AddressID = 5;
        in.DeliveryCharges = m("-0.5");
    }) << "Invalid | Delivery charges cannot be negative.";
    // A charge finer than the currency is refused, not rounded or kept finer than the currency holds.
    QTest::newRow("delivery charge finer than the currency") << OpenTweak([](TOrderOpenInput &in) {
        in.OrderKind = 3;
        in.AddressID = 5;
        in.DeliveryCharges = m("1.0005");
    }) << "Invalid | Enter the amount with no more than 3 decimal places.";
    // 1000000000 is reported as an invalid numeric value, not as a negative or too-precise one.
    QTest::newRow("delivery charge beyond any amount") << OpenTweak([](TOrderOpenInput &in) {
        in.OrderKind = 3;
        in.AddressID = 5;
        in.DeliveryCharges = m("1000000000");
    }) << "Invalid | Delivery charges contain an invalid numeric value.";
    // A reference alone is not enough without a CompanyID.
    QTest::newRow("no company") << OpenTweak([](TOrderOpenInput &in) {
        in.OrderKind = 6;
        in.CompanyOrderReference = QStringLiteral("R-1");
    }) << "Invalid | Choose a delivery company and provide its order reference.";
    // A reference made only of spaces counts as blank.
    QTest::newRow("blank company reference") << OpenTweak([](TOrderOpenInput &in) {
        in.OrderKind = 6;
        in.CompanyID = 3;
        in.CompanyOrderReference = QStringLiteral("   ");
    }) << "Invalid | Choose a delivery company and provide its order reference.";
    // 51 characters exceed DC_Customer_Name's 50.
    QTest::newRow("company guest name too long") << OpenTweak([](TOrderOpenInput &in) {
        in.OrderKind = 6;
        in.CompanyID = 3;
        in.CompanyOrderReference = QStringLiteral("R-1");
        in.CustomerName = QString(51, u'n');
    }) << "Invalid | The value for \"DC_Customer_Name\" exceeds its 50-character capacity.";
    // This row's tweak changes nothing; openingRefusals sets a 51-character waiter name when it
    // meets this tag.
    QTest::newRow("waiter name too long") << OpenTweak([](TOrderOpenInput &) {})
                                          << "Invalid | The value for \"Waiter_Name\" exceeds its 50-character "
                                             "capacity.";
}

void tst_OpenItems::openingRefusals()
{
    QFETCH(OpenTweak, tweak);
    QFETCH(QString, expected);
    // This runs before the snapshot, so the occupied flag of table 102 is part of "before" and not
    // counted as a change.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1 WHERE DT_ID=102"));
    // The waiter name comes from the engine context, not from the input, so a tweak cannot set it.
    if (QByteArray(QTest::currentDataTag()) == "waiter name too long")
        m_context.LoggedIn_Waiter_Name = QString(51, u'w');
    const QString before = footprint();
    TOrderOpenInput input = dineIn();
    tweak(input);
    TOrderOpenInfo info;
    // Set beforehand so the check below shows that a refusal clears the id to 0 instead of leaving
    // what was passed in.
    info.MasterID = 99;
    QCOMPARE(outcome(m_engine->OpenNewOrder(input, info)), expected);
    QCOMPARE(info.MasterID, 0);
    // Nothing may change: counters, order and line counts, and table 101's flag.
    QCOMPARE(footprint(), before);
}

void tst_OpenItems::openingFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no order id counter")
        << "DELETE FROM OutletsCounters WHERE Counter_Kind='OrdersMaster_ID'"
        << "Error | Opening new order failed: Outlet counter \"OrdersMaster_ID\" is not configured.";
    QTest::newRow("no order number counter")
        << "DELETE FROM OutletsCounters WHERE Counter_Kind='OrdersMaster_Seq'"
        << "Error | Opening new order failed: Outlet counter \"OrdersMaster_Seq\" is not configured.";
    // Deleting the settings row leaves no working date.
    QTest::newRow("no working date") << "DELETE FROM POSGeneralSettings"
                                     << "Error | Opening new order failed: The outlet working date is not configured.";
    // The id drawn is already taken: the insert fails after both counters moved and the table was read.
    QTest::newRow("insert fails") << "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                     "Order_Seq, Order_Kind, Working_Date) VALUES (7, 8, 9, 1, 1, 2, '2024-05-01')"
                                  << "Error | Opening new order failed: ";
}

void tst_OpenItems::openingFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    // Setup runs before the snapshot, so its own change is part of "before" and only the engine's
    // writes would show.
    exec(m_db, setup);
    const QString before = footprint();
    TOrderOpenInfo info;
    const TOrderFunctionResult r = m_engine->OpenNewOrder(dineIn(), info);
    // startsWith lets the insert row match whatever database text follows the prefix; on a
    // mismatch the full text is printed.
    QVERIFY2(outcome(r).startsWith(expected), qPrintable(outcome(r)));
    QCOMPARE(r.Code, QStringLiteral("Error"));
    QCOMPARE(info.MasterID, 0);
    QCOMPARE(footprint(), before);
    // The engine's own transaction must have ended, not stayed open on the shared connection.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
}

void tst_OpenItems::openingWithFees()
{
    // Adds an auto-applied fixed fee of 5 with Apply_On_Order_Types '[3]'; the direct delivery
    // below gets it and the takeaway does not.
    exec(m_db, QStringLiteral(
                   "INSERT INTO RestaurantFees (Customer_ID, Restaurant_ID, Fee_ID, Fee_Name_PL, Fee_Name_SL, "
                   "Calculation_Method, Amount, Percentage, Price_Includes_VAT, Tax_Category, Tax_Rate_Source, "
                   "Tax_Percentage, Account_ID, Unique_Per_Order, Apply_On_Order_Types, Apply_On_Outlets, isActive, "
                   "Auto_Apply, Display_Order) VALUES (%1, %2, 4, 'Packing', '', 'Fixed Amount', 5, 0, 1, "
                   "'Standard Rated', 'Outlet', 0, 4002, 1, '[3]', NULL, 1, 1, 1)")
                   .arg(CustomerId)
                   .arg(RestaurantId));
    TOrderOpenInput d;
    d.OrderKind = 3;
    d.AddressID = 77;
    d.DeliveryCharges = m("2.5");
    TOrderOpenInfo info;
    QCOMPARE(outcome(m_engine->OpenNewOrder(d, info)), OK);
    // The fee adds to the delivery charge: 2.500 + 5.000 = 7.500 net, split into 6.522 without VAT
    // and 0.978 VAT. Value_Grand stays 0 because there are no items.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster"),
                    QStringLiteral("Value_Grand, Delivery_Charges, Value_After_Discount, Value_ExtraFees, Tax_VAT, "
                                   "Value_Net, Value_Net_Without_VAT")),
             QStringLiteral("0.000|2.500|2.500|5.000|0.978|7.500|6.522"));
    // The applied fee is recorded in Extra_Fees_Json under its feeId.
    const QString fees = scalar(m_db, QStringLiteral("SELECT Extra_Fees_Json FROM OrdersMaster")).toString();
    QVERIFY2(fees.contains(QStringLiteral("\"feeId\":4")), qPrintable(fees));
    // A takeaway gets no delivery fee.
    QCOMPARE(outcome(m_engine->OpenNewOrder(takeaway(), info)), OK);
    // The takeaway becomes order 2; its fee JSON is NULL rather than an empty list, and its net is
    // 0.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster WHERE Master_ID=2"),
                    QStringLiteral("Extra_Fees_Json, Value_ExtraFees, Value_Net")),
             QStringLiteral("<null>|0.000|0.000"));
}

void tst_OpenItems::orderNumbersWrapAfter1000()
{
    // The counter is set just below the wrap point so three openings cross it.
    exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value=998 WHERE Counter_Kind='OrdersMaster_Seq'"));
    QList<int> numbers;
    for (int i = 0; i < 3; ++i) {
        TOrderOpenInfo info;
        QCOMPARE(outcome(m_engine->OpenNewOrder(takeaway(), info)), OK);
        numbers << info.OrderSequence;
    }
    // 998 + 1 = 999, then 1000, then back to 1 instead of 1001.
    QCOMPARE(numbers, QList<int>({999, 1000, 1}));
    // Sorting by Master_ID descending reads the newest order, which carries number 1.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster ORDER BY Master_ID DESC"), QStringLiteral("Order_Seq")),
             QStringLiteral("1"));
    QCOMPARE(
        scalar(m_db, QStringLiteral("SELECT string_agg(Order_Seq::text, ',' ORDER BY Master_ID) FROM OrdersMaster"))
            .toString(),
        QStringLiteral("999,1000,1"));
    // The counter itself holds 1 after the wrap, not 1001.
    QCOMPARE(values(m_db, QStringLiteral("OutletsCounters WHERE Counter_Kind='OrdersMaster_Seq'"),
                    QStringLiteral("Counter_Value")),
             QStringLiteral("1"));
}

void tst_OpenItems::orderNumberBeyondInt()
{
    // The counter is at the largest 32-bit signed value, so the next number cannot fit an INT
    // column.
    exec(m_db,
         QStringLiteral("UPDATE OutletsCounters SET Counter_Value=2147483647 WHERE Counter_Kind='OrdersMaster_Seq'"));
    const QString before = footprint();
    TOrderOpenInfo info;
    QCOMPARE(outcome(m_engine->OpenNewOrder(takeaway(), info)),
             QStringLiteral("Error | Opening new order failed: The allocated order sequence exceeds the existing INT "
                            "capacity."));
    // The failed draw leaves the counter and every row unchanged.
    QCOMPARE(footprint(), before);
}

void tst_OpenItems::openingTwin()
{
    TOrderOpenInfo info;
    // A transaction is opened on the test connection so that the self-committing OpenNewOrder
    // meets an active one.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    // It refuses instead of joining the caller's transaction.
    QCOMPARE(outcome(m_engine->OpenNewOrder(dineIn(), info)),
             QStringLiteral("Error | Opening new order failed: This operation owns its transaction; an active "
                            "transaction already exists."));
    // The InTransaction variant writes inside the caller's transaction and does not commit.
    QCOMPARE(outcome(m_engine->OpenNewOrderInTransaction(m_db, dineIn(), info)), CallerOK);
    QCOMPARE(info.MasterID, 1);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), 1);
    // Rolling back removes the order and frees table 101 again, showing that nothing was committed
    // behind the caller.
    QVERIFY(DbRollbackTransaction(m_db).isEmpty());
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), 0);
    QCOMPARE(values(m_db, QStringLiteral("DinnerTables WHERE DT_ID=101"), QStringLiteral("isOccupied")),
             QStringLiteral("0"));
}

void tst_OpenItems::sameTableFromTwoTerminals()
{
    // The first terminal has opened the table in its transaction and not committed yet; the second one
    // waits for the table row, then finds the table taken.
    QSemaphore firstOpened;
    // firstOpened is released by the first terminal once its order is written but not committed;
    // releaseFirst holds that terminal there until the main thread has seen the second one
    // waiting.
    QSemaphore releaseFirst;
    TOrderFunctionResult firstResult;
    TOrderFunctionResult secondResult;
    // Each thread opens its own named connection from these parameters, since a Qt SQL connection
    // is used from the thread that created it.
    const TDbConnectionParams params = m_tdb->params();
    // The context is copied before the threads start, so they never read m_context while the main
    // thread runs.
    const TOrderEngineContext ctx = m_context;
    std::unique_ptr<QThread> first(QThread::create([&] {
        {
            // The inner block ends db and the engine before DbConnection::close is called for the
            // name.
            QSqlDatabase db = DbConnection::open(QStringLiteral("first terminal"), params);
            TSharedOrderFunctionsHelper engine;
            engine.setConnection(db);
            engine.setContext(ctx);
            // The first terminal owns the transaction, so its table update stays uncommitted until
            // releaseFirst is released.
            DbBeginTransaction(db);
            TOrderOpenInfo info;
            firstResult = engine.OpenNewOrderInTransaction(db, dineIn(), info);
            // Signals the main thread only after the order has been written.
            firstOpened.release();
            releaseFirst.acquire();
            DbCommitTransaction(db);
        }
        DbConnection::close(QStringLiteral("first terminal"));
    }));
    std::unique_ptr<QThread> second(QThread::create([&] {
        {
            QSqlDatabase db = DbConnection::open(QStringLiteral("second terminal"), params);
            TSharedOrderFunctionsHelper engine;
            engine.setConnection(db);
            // A different waiter and 2 persons, so the final row shows whose order was kept.
            TOrderEngineContext other = ctx;
            other.LoggedIn_Waiter_Name = QStringLiteral("Waiter Two");
            engine.setContext(other);
            TOrderOpenInfo info;
            // Self-committing variant; it waits on table 101's row until the first terminal
            // commits.
            secondResult = engine.OpenNewOrder(dineIn(TableId, 2), info);
        }
        DbConnection::close(QStringLiteral("second terminal"));
    }));
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        // A second release does no harm after the normal path released once. Without it, a failed
        // QVERIFY would leave the first terminal waiting for ever and the joins would hang.
        releaseFirst.release();
        first->wait();
        second->wait();
    });
    first->start();
    // Allows up to 20 s for the first terminal to write; otherwise QVERIFY returns and the guard
    // releases and joins both threads.
    QVERIFY(firstOpened.tryAcquire(1, 20000));
    second->start();
    bool secondWaited = false;
    // Polls pg_stat_activity up to 400 times, 25 ms apart (about 10 s), for exactly one session of
    // this database waiting on a lock, which is the second terminal.
    for (int i = 0; i < 400 && !secondWaited; ++i) {
        secondWaited = scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                   "datname=current_database() AND wait_event_type='Lock'"))
                           .toInt() == 1;
        if (!secondWaited)
            QThread::msleep(25);
    }
    // The second terminal must still be running, so it really is blocked and has not finished on
    // its own.
    QVERIFY(!second->isFinished());
    releaseFirst.release();
    QVERIFY(first->wait(20000));
    QVERIFY(second->wait(20000));
    QVERIFY(secondWaited);
    QCOMPARE(outcome(firstResult), CallerOK);
    // After the first terminal commits, the second finds table 101 occupied and is refused.
    QCOMPARE(outcome(secondResult), QStringLiteral("Invalid | Table is already occupied! Cannot open a new order."));
    // Only the first terminal's order exists: one waiter name and 4 covers are its values, not the
    // second terminal's.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster"), QStringLiteral("Master_ID, Waiter_Name, Order_Covers")),
             QStringLiteral("1|Cashier One|4"));
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), 1);
    // One id and one number were drawn; the refused opening left every other counter at 0.
    QCOMPARE(footprint(), QStringLiteral("AKV_ID=0,OrdersDetail_ID=0,OrdersMaster_ID=1,OrdersMaster_Seq=1,Payment_ID=0,"
                                         "ROO_ID=0,RTP_ID=0 orders:1 lines:0 table:1"));
}

void tst_OpenItems::countersDrawnByTwoTerminals()
{
    // Two terminals open orders and add items as fast as they can: no id or number is handed out twice.
    constexpr int Rounds = 15;
    // Both terminals block on it after connecting, so they start drawing at nearly the same
    // moment.
    QSemaphore go;
    const TDbConnectionParams params = m_tdb->params();
    const TOrderEngineContext ctx = m_context;
    // Per-terminal results. Each thread writes only its own element, and the main thread reads
    // both only after the joins.
    struct Drawn {
        QList<qint64> masters;
        QList<int> numbers;
        QList<qint64> details;
        QStringList failures;
    };
    Drawn drawn[2];
    // Each round opens a takeaway and adds two units to it on the terminal's own connection.
    auto terminal = [&](int n) {
        const QString name = QStringLiteral("terminal %1").arg(n);
        {
            QSqlDatabase db = DbConnection::open(name, params);
            TSharedOrderFunctionsHelper engine;
            engine.setConnection(db);
            engine.setContext(ctx);
            go.acquire();
            for (int i = 0; i < Rounds; ++i) {
                TOrderOpenInfo opened;
                TOrderFunctionResult r = engine.OpenNewOrder(takeaway(), opened);
                // A failed opening is recorded and the round skipped; the failure list then fails
                // the case.
                if (!r.isOk()) {
                    drawn[n].failures << r.Desc;
                    continue;
                }
                drawn[n].masters << opened.MasterID;
                drawn[n].numbers << opened.OrderSequence;
                TOrderItemInput item = burger();
                item.Quantity = 2;
                TOrderItemAddInfo added;
                // Two units per order, so each round should draw two line ids.
                r = engine.AddItem(opened.MasterID, item, added);
                if (!r.isOk())
                    drawn[n].failures << r.Desc;
                drawn[n].details << added.DetailIDs;
            }
        }
        DbConnection::close(name);
    };
    std::unique_ptr<QThread> a(QThread::create([&] { terminal(0); }));
    std::unique_ptr<QThread> b(QThread::create([&] { terminal(1); }));
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        a->wait();
        b->wait();
    });
    a->start();
    b->start();
    // Lets both terminals go at once.
    go.release(2);
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    // Any failure text shows up in the comparison output.
    QCOMPARE(drawn[0].failures + drawn[1].failures, QStringList());
    // Duplicates collapse in the sets, so a size below the number drawn means an id was handed out
    // twice.
    QSet<qint64> masters(drawn[0].masters.begin(), drawn[0].masters.end());
    masters.unite(QSet<qint64>(drawn[1].masters.begin(), drawn[1].masters.end()));
    QSet<int> numbers(drawn[0].numbers.begin(), drawn[0].numbers.end());
    numbers.unite(QSet<int>(drawn[1].numbers.begin(), drawn[1].numbers.end()));
    QSet<qint64> details(drawn[0].details.begin(), drawn[0].details.end());
    details.unite(QSet<qint64>(drawn[1].details.begin(), drawn[1].details.end()));
    // 15 rounds × 2 terminals = 30 orders, and 30 × 2 units = 60 lines.
    QCOMPARE(masters.size(), 2 * Rounds);
    QCOMPARE(numbers.size(), 2 * Rounds);
    QCOMPARE(details.size(), 4 * Rounds);
    // 30 distinct positive ids with a maximum of 30 means the ids run 1 to 30 with no gaps; the
    // same holds for the 60 line ids.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT MAX(Master_ID) FROM OrdersMaster")).toInt(), 2 * Rounds);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(DISTINCT Detail_ID) FROM OrdersDetails")).toInt(), 4 * Rounds);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT MAX(Detail_ID) FROM OrdersDetails")).toInt(), 4 * Rounds);
}

// ---------------------------------------------------------------------------------------------------
// Adding items

void tst_OpenItems::addItem_data()
{
    // row follows ItemColumns; valueGrand is the order's Value_Grand after the single line.
    QTest::addColumn<ItemTweak>("tweak");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("valueGrand");

    // burger() unchanged: price 10, no selective tax, neither complimentary nor custody, and the
    // references as given.
    QTest::newRow("regular price") << ItemTweak([](TOrderItemInput &) {})
                                   << "Burger|برجر|3.500|10.000|0.000|10.000|0|||||0|0|0|4100|5100|Average|61|71"
                                   << "10.000";
    // Active promotion: 8 plus add-ons 1.5 gives 9.500.
    QTest::newRow("promotion") << ItemTweak([](TOrderItemInput &i) {
        i.ActivePromotion = true;
        i.AddOnsPrice = m("1.5");
    }) << "Burger|برجر|3.500|9.500|0.000|9.500|0|||||0|0|0|4100|5100|Average|61|71"
                               << "9.500";
    // Promotion inactive: the promotion price 8 is ignored, and BasePrice 11 is stored although
    // the displayed and selected prices stay 10.
    QTest::newRow("promotion not active") << ItemTweak([](TOrderItemInput &i) { i.BasePrice = m("11"); })
                                          << "Burger|برجر|3.500|11.000|0.000|11.000|0|||||0|0|0|4100|5100|Average|61|71"
                                          << "11.000";
    // A selected price of 12 differs from the base 10, so 12 + add-ons 1 = 13.000 is charged
    // instead of the promotion's 8 + 1.
    QTest::newRow("open price beats the promotion") << ItemTweak([](TOrderItemInput &i) {
        i.ActivePromotion = true;
        i.SelectedPrice = m("12");
        i.AddOnsPrice = m("1");
    }) << "Burger|برجر|3.500|13.000|0.000|13.000|0|||||0|0|0|4100|5100|Average|61|71"
                                                    << "13.000";
    // 5 + add-ons 1 = 6.000, the 10 % selective tax is 0.600 and the taxed price 6.600; the
    // trailing separator is dropped from each add-on list.
    QTest::newRow("selective tax") << ItemTweak([](TOrderItemInput &i) {
        i.DisplayedPrice = i.SelectedPrice = i.BasePrice = m("5");
        i.AddOnsPrice = m("1");
        i.SelectiveTaxPercentage = TPercentage::fromUnits(10);
        i.AddOnsIDs = QStringLiteral("3,7,");
        i.AddOnsNamesPL = QStringLiteral("Cheese#Onion#");
        i.AddOnsNamesSL = QStringLiteral("جبن#بصل#");
    }) << "Burger|برجر|3.500|6.000|0.600|6.600|0||3,7|Cheese#Onion|جبن#بصل|0|0|0|4100|5100|Average|61|71"
                                   << "6.600";
    // 1.039 × 12.5 % = 0.129875 rounds to 0.130 and the taxed price to 1.169; the cost 0.0005
    // rounds up to 0.001.
    QTest::newRow("fourth decimal rounds half away from zero") << ItemTweak([](TOrderItemInput &i) {
        i.DisplayedPrice = i.SelectedPrice = i.BasePrice = m("1.039");
        i.SelectiveTaxPercentage = TPercentage::fromRaw(12500000); // 12.5 %: 1.168875
        i.UnitCost = m("0.0005");
    }) << "Burger|برجر|0.001|1.039|0.130|1.169|0|||||0|0|0|4100|5100|Average|61|71"
                                                               << "1.169";
    // Complimentary: both names gain their suffix, price and tax are 0 despite add-ons 2 and a 10
    // % tax, and isComplementary is 1.
    QTest::newRow("complimentary") << ItemTweak([](TOrderItemInput &i) {
        i.Complimentary = true;
        i.AddOnsPrice = m("2");
        i.SelectiveTaxPercentage = TPercentage::fromUnits(10);
    }) << "Burger - Comp*|برجر - تقدمة*|3.500|0.000|0.000|0.000|0|||||0|1|0|4100|5100|Average|61|71"
                                   << "0.000";
    // Custody sets isCustody and swaps the revenue account for the context's
    // Payable_Custody_Account, which is 2900 from init.
    QTest::newRow("custody") << ItemTweak([](TOrderItemInput &i) { i.Custody = true; })
                             << "Burger|برجر|3.500|10.000|0.000|10.000|0|||||0|0|1|2900|5100|Average|61|71"
                             << "10.000";
    // Remarks are trimmed and set withRemarks, and the three IsNull flags store NULL. Only one
    // trailing separator is removed, so "4,," becomes "4," and "Extra##" becomes "Extra#". Seat 3
    // is kept.
    QTest::newRow("remarks, seat and NULL references") << ItemTweak([](TOrderItemInput &i) {
        i.Remarks = QStringLiteral("  no onion \n");
        i.SeatNumber = 3;
        i.RecipeIDIsNull = true;
        i.RawItemIDIsNull = true;
        i.CostPolicyIsNull = true;
        i.AddOnsIDs = QStringLiteral("4,,");
        i.AddOnsNamesPL = QStringLiteral("Extra##");
    }) << "Burger|برجر|3.500|10.000|0.000|10.000|1|no onion|4,|Extra#||3|0|0|4100|5100|<null>|<null>|<null>"
                                                       << "10.000";
    // Remarks made only of spaces count as none: withRemarks 0 and an empty string rather than
    // NULL.
    QTest::newRow("blank remarks") << ItemTweak([](TOrderItemInput &i) { i.Remarks = QStringLiteral("   "); })
                                   << "Burger|برجر|3.500|10.000|0.000|10.000|0|||||0|0|0|4100|5100|Average|61|71"
                                   << "10.000";
}

void tst_OpenItems::addItem()
{
    QFETCH(ItemTweak, tweak);
    QFETCH(QString, row);
    QFETCH(QString, valueGrand);
    // Seeds order 40 for the line to join.
    addOrder(m_db, 40);
    TOrderItemInput item = burger();
    tweak(item);
    TOrderItemAddInfo info;
    QCOMPARE(outcome(m_engine->AddItem(40, item, info)), OK);
    QCOMPARE(values(m_db, QStringLiteral("OrdersDetails"), ItemColumns), row);
    // One unit per row, so Order_ItemsQty is 1 and Value_Grand equals the line's taxed price.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster"), QStringLiteral("Order_ItemsQty, Value_Grand")),
             QStringLiteral("1|") + valueGrand);
    // The sums of both stored prices always agree with the taxed price.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Item_Price + Item_Selective_Tax_Amount = Item_TaxedPrice FROM "
                                         "OrdersDetails"))
                 .toBool(),
             true);
}

void tst_OpenItems::addItemRow()
{
    addOrder(m_db, 40);
    TOrderItemAddInfo info;
    QCOMPARE(outcome(m_engine->AddItem(40, burger(), info)), OK);
    // The bookkeeping columns: the line joins order 40 as Detail_ID 1, added by the logged-in
    // waiter, and is unsent, unprinted, unserved and not voided.
    QCOMPARE(values(m_db, QStringLiteral("OrdersDetails"),
                    QStringLiteral("Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, Working_Date, "
                                   "Added_By, Sent_DateTime, Sent_By, Category_Kind, Category_ID, Item_ID, Item_Qty, "
                                   "isPrinted, isServed, isVoided, Voided_By, isSent")),
             QStringLiteral("7|8|9|40|1|2024-05-01 00:00:00|Cashier One|<null>|<null>|Food|21|501|1|0|0|0|<null>|0"));
    // Added_DateTime is the event time reported back.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Added_DateTime FROM OrdersDetails")).toDateTime(), info.EventTime);
    QCOMPARE(info.MasterID, 40);
    QCOMPARE(info.OrderSequence, 40);
    QCOMPARE(info.Quantity, 1);
    // A reset outlet's line counter hands out 1.
    QCOMPARE(info.DetailIDs, QList<qint64>({1}));
    QCOMPARE(info.AddedBy, QStringLiteral("Cashier One"));
    QCOMPARE(info.WorkingDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
}

void tst_OpenItems::threeUnits()
{
    addOrder(m_db, 40);
    // With the counter at 16, the three units take 17, 18 and 19.
    exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value=16 WHERE Counter_Kind='OrdersDetail_ID'"));
    TOrderItemInput item = burger();
    item.Quantity = 3;
    item.SelectiveTaxPercentage = TPercentage::fromUnits(10);
    TOrderItemAddInfo info;
    QCOMPARE(outcome(m_engine->AddItem(40, item, info)), OK);
    QCOMPARE(info.DetailIDs, QList<qint64>({17, 18, 19}));
    QCOMPARE(info.Quantity, 3);
    // Three units become three rows of quantity 1, each 10.000 taxed to 11.000 at 10 %.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(concat_ws(':', Detail_ID, Item_Qty, Item_Price, "
                                         "Item_TaxedPrice), ',' ORDER BY Detail_ID) FROM OrdersDetails"))
                 .toString(),
             QStringLiteral("17:1:10.000:11.000,18:1:10.000:11.000,19:1:10.000:11.000"));
    // Grand value 3 × 11 = 33.000, selective tax 3 × 1 = 3.000 and cost 3 × 3.5 = 10.500.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster"),
                    QStringLiteral("Order_ItemsQty, Value_Grand, Order_Selective_TAX, Tentative_Cost")),
             QStringLiteral("3|33.000|3.000|10.500"));
}

void tst_OpenItems::addItemRefusals_data()
{
    // setup: empty for an open dine-in, "takeaway" for kind 2, "check" for status Check, and
    // "paid" or "paid takeaway" to add a payment.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<ItemTweak>("tweak");
    QTest::addColumn<QString>("expected");
    const QString ids = QStringLiteral("Invalid | Order, item and category IDs must be greater than zero.");
    const QString negative = QStringLiteral("Invalid | Item pricing cannot be negative.");
    const QString huge = QStringLiteral("Invalid | Item pricing contains an invalid numeric value.");
    auto none = ItemTweak([](TOrderItemInput &) {});
    // Order id 0 shares its message with a zero item id or category id.
    QTest::newRow("order id 0") << "" << qint64(0) << none << ids;
    QTest::newRow("item id 0") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.ItemID = 0; }) << ids;
    QTest::newRow("category id 0") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.CategoryID = 0; })
                                   << ids;
    QTest::newRow("quantity 0") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.Quantity = 0; })
                                << "Invalid | Item quantity must be at least one.";
    // 999 is the highest quantity accepted.
    QTest::newRow("quantity 1000") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.Quantity = 1000; })
                                   << "Invalid | Quantity must be between 1 and 999.";
    QTest::newRow("seat -1") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.SeatNumber = -1; })
                             << "Invalid | Seat number cannot be negative.";
    QTest::newRow("negative open price") << "" << qint64(40)
                                         << ItemTweak([](TOrderItemInput &i) { i.SelectedPrice = m("-10"); })
                                         << negative;
    // A negative base price is refused even on a complimentary line, which is charged 0.
    QTest::newRow("negative base price") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) {
        i.BasePrice = m("-0.001");
        i.Complimentary = true;
    }) << negative;
    QTest::newRow("negative promotion price")
        << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.PromotionPrice = m("-1"); }) << negative;
    // A negative add-ons price is refused.
    QTest::newRow("negative add-ons") << "" << qint64(40)
                                      << ItemTweak([](TOrderItemInput &i) { i.AddOnsPrice = m("-11"); }) << negative;
    QTest::newRow("negative cost") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.UnitCost = m("-1"); })
                                   << negative;
    QTest::newRow("negative selective tax")
        << "" << qint64(40)
        << ItemTweak([](TOrderItemInput &i) { i.SelectiveTaxPercentage = TPercentage::fromUnits(-5); }) << negative;
    // 1000000000 is reported as an invalid numeric value, not as a negative one.
    QTest::newRow("price beyond any amount")
        << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.DisplayedPrice = m("1000000000"); }) << huge;
    // DineInOnly items are refused on a takeaway order.
    QTest::newRow("dine-in only on a takeaway")
        << "takeaway" << qint64(40) << ItemTweak([](TOrderItemInput &i) { i.DineInOnly = true; })
        << "Invalid | Item is Dine-in Only!";
    QTest::newRow("order not open") << "check" << qint64(40) << none << "Invalid | The order is no longer Open.";
    // A payment on the order blocks adding, for dine-in and takeaway alike.
    QTest::newRow("order with a payment")
        << "paid" << qint64(40) << none
        << "Invalid | This order has financial records. Refresh the screen and try again.";
    QTest::newRow("takeaway with a payment")
        << "paid takeaway" << qint64(40) << none
        << "Invalid | This order has financial records. Refresh the screen and try again.";
    // Order 41 is never seeded.
    QTest::newRow("unknown order") << "" << qint64(41) << none << "Invalid | The order does not exist in this outlet.";
    // 250 characters plus the " - Comp*" suffix make 258, past Item_Name_PL's 255, so the length
    // check runs on the name as it would be stored.
    QTest::newRow("complimentary name too long") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) {
        i.NamePL = QString(250, u'b');
        i.Complimentary = true;
    }) << "Invalid | The value for \"Item_Name_PL\" exceeds its 255-character capacity.";
    // Three units with a too-long Category_Kind are refused before any row is written, as the
    // unchanged footprint shows.
    QTest::newRow("category kind too long") << "" << qint64(40) << ItemTweak([](TOrderItemInput &i) {
        i.Quantity = 3;
        i.CategoryKind = QString(51, u'k');
    }) << "Invalid | The value for \"Category_Kind\" exceeds its 50-character capacity.";
}

void tst_OpenItems::addItemRefusals()
{
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(ItemTweak, tweak);
    QFETCH(QString, expected);
    // Kind 2 for the takeaway setups and 1 otherwise; status Check only for "check".
    addOrder(m_db, 40, setup.contains(QLatin1String("takeaway")) ? 2 : 1,
             setup == QLatin1String("check") ? QStringLiteral("Check") : QStringLiteral("Open"));
    // Both "paid" setups add one payment of 5 to order 40.
    if (setup.startsWith(QLatin1String("paid")))
        addPayment(m_db, 40, 1, m("5"));
    const QString before = footprint();
    TOrderItemInput item = burger();
    tweak(item);
    TOrderItemAddInfo info;
    // Set beforehand so the test sees the refusal reset it to 0.
    info.MasterID = 5;
    QCOMPARE(outcome(m_engine->AddItem(masterId, item, info)), expected);
    QCOMPARE(info.MasterID, 0);
    QCOMPARE(info.DetailIDs, QList<qint64>());
    QCOMPARE(footprint(), before);
}

void tst_OpenItems::addItemFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    // Without the line counter no line id can be drawn.
    QTest::newRow("no line counter")
        << "DELETE FROM OutletsCounters WHERE Counter_Kind='OrdersDetail_ID'"
        << "Error | Adding item to order failed: Outlet counter \"OrdersDetail_ID\" is not configured.";
    // Line 3 exists already: the third unit's insert fails after two were written.
    QTest::newRow("third unit fails")
        << "INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, Working_Date) "
           "VALUES (7, 8, 9, 41, 3, '2024-05-01')"
        << "Error | Adding item to order failed: ";
}

void tst_OpenItems::addItemFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    // Order 41 exists so that the blocking line in the second row has an order to belong to.
    addOrder(m_db, 40);
    addOrder(m_db, 41);
    TOrderItemInput item = burger();
    // Three units, so with the counter starting at 0 the collision comes on the third insert.
    item.Quantity = 3;
    exec(m_db, setup);
    const QString before = footprint();
    TOrderItemAddInfo info;
    const TOrderFunctionResult r = m_engine->AddItem(40, item, info);
    QVERIFY2(outcome(r).startsWith(expected), qPrintable(outcome(r)));
    QCOMPARE(r.Code, QStringLiteral("Error"));
    // The snapshot includes the blocking line, so any unit of order 40 left behind, or any moved
    // counter, would show.
    QCOMPARE(footprint(), before);
    // The order's quantity was not raised for the units written before the failure.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster WHERE Master_ID=40"), QStringLiteral("Order_ItemsQty")),
             QStringLiteral("0"));
}

void tst_OpenItems::addItemKeepsDiscount()
{
    addOrder(m_db, 40);
    TOrderItemAddInfo info;
    QCOMPARE(outcome(m_engine->AddItem(40, burger(), info)), OK);
    // A discount of 2 with a remark, applied to a 10.000 order.
    QCOMPARE(outcome(m_engine->ApplyDiscount(40, m("2"), QStringLiteral("Regular guest"))), OK);
    QCOMPARE(outcome(m_engine->AddItem(40, burger(), info)), OK);
    // The second line raises the grand value to 20.000 while the 2.000 discount and its remark
    // stay, giving a net of 18.000.
    QCOMPARE(values(m_db, QStringLiteral("OrdersMaster"),
                    QStringLiteral("Order_ItemsQty, Value_Grand, Discount, Discount_Remarks, Value_Net")),
             QStringLiteral("2|20.000|2.000|Regular guest|18.000"));
}

void tst_OpenItems::linePriceWithinTheCurrency_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<ItemTweak>("tweak");
    QTest::addColumn<QString>("expected"); // the outcome; on OK the line, the grand value and the net after two units
    // Sets all three regular prices to the given text.
    const auto price = [](const char *p) {
        return ItemTweak([p](TOrderItemInput &i) { i.DisplayedPrice = i.SelectedPrice = i.BasePrice = m(p); });
    };
    // The refusal names the offending price and the currency's decimals.
    const auto refused = [](const char *p, int d) {
        return QStringLiteral("Invalid | The price of this item (%1) has more decimal places than the currency (%2). "
                              "Download the assets again, then add the item.")
            .arg(QLatin1String(p))
            .arg(d);
    };
    // 1.005 has three decimals against a 2-decimal currency.
    QTest::newRow("2 decimals, 1.005") << 2 << price("1.005") << refused("1.005", 2);
    // 1.01 × 2 units = 2.020 for both grand value and net.
    QTest::newRow("2 decimals, 1.01") << 2 << price("1.01") << "OK 1.010|2.020|2.020";
    // The promotion price is checked too when it is the one charged.
    QTest::newRow("2 decimals, promotion 7.995") << 2 << ItemTweak([](TOrderItemInput &i) {
        i.ActivePromotion = true;
        i.PromotionPrice = m("7.995");
    }) << refused("7.995", 2);
    // Base 10 plus add-ons 0.005 is checked as the line price 10.005.
    QTest::newRow("2 decimals, add-ons 0.005")
        << 2 << ItemTweak([](TOrderItemInput &i) { i.AddOnsPrice = m("0.005"); }) << refused("10.005", 2);
    QTest::newRow("3 decimals, 1.0005") << 3 << price("1.0005") << refused("1.0005", 3);
    QTest::newRow("3 decimals, 1.005") << 3 << price("1.005") << "OK 1.005|2.010|2.010";
    // With no decimals even 10.5 is refused; 11 passes.
    QTest::newRow("no decimals, 10.5") << 0 << price("10.5") << refused("10.5", 0);
    QTest::newRow("no decimals, 11") << 0 << price("11") << "OK 11.000|22.000|22.000";
    // What the guest is not charged is not checked.
    QTest::newRow("2 decimals, complimentary 1.005") << 2 << ItemTweak([](TOrderItemInput &i) {
        i.DisplayedPrice = i.SelectedPrice = i.BasePrice = m("1.005");
        i.Complimentary = true;
    }) << "OK 0.000|0.000|0.000";
}

// A line price finer than the currency is refused like a typed one: an order's lines, its grand value and its net
// never disagree.
void tst_OpenItems::linePriceWithinTheCurrency()
{
    QFETCH(int, decimals);
    QFETCH(ItemTweak, tweak);
    QFETCH(QString, expected);
    // The whole row runs under this row's currency decimals.
    m_context.Currency_Decimals = decimals;
    addOrder(m_db, 40);
    const QString before = footprint();
    TOrderItemInput item = burger();
    tweak(item);
    // Set after the tweak so every row adds two units.
    item.Quantity = 2;
    TOrderItemAddInfo info;
    const QString result = outcome(m_engine->AddItem(40, item, info));
    // Rows not starting with "OK " are refusals: only the text is compared, and nothing may have
    // been written.
    if (!expected.startsWith(QLatin1String("OK "))) {
        QCOMPARE(result, expected);
        QCOMPARE(footprint(), before);
        return;
    }
    QCOMPARE(result, OK);
    // Compares the first unit's taxed price, then the order's grand value and net, with the text
    // after "OK ".
    QCOMPARE(values(m_db, QStringLiteral("OrdersDetails WHERE Detail_ID=%1").arg(info.DetailIDs.value(0)),
                    QStringLiteral("Item_TaxedPrice")) +
                 u'|' + values(m_db, QStringLiteral("OrdersMaster"), QStringLiteral("Value_Grand, Value_Net")),
             expected.mid(3));
}

// ---------------------------------------------------------------------------------------------------
// Moving items

void tst_OpenItems::moveItem_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("source");
    QTest::addColumn<qint64>("destination");
    QTest::addColumn<qint64>("detail");
    QTest::addColumn<QString>("expected");
    QTest::newRow("to a higher order") << "" << qint64(10) << qint64(20) << qint64(1) << OK;
    QTest::newRow("to a lower order") << "" << qint64(20) << qint64(10) << qint64(3) << OK;
    // A line already printed and sent still moves.
    QTest::newRow("a line already printed") << "printed" << qint64(10) << qint64(20) << qint64(1) << OK;
    QTest::newRow("same order") << "" << qint64(10) << qint64(10) << qint64(1)
                                << "Invalid | Choose a different destination order.";
    QTest::newRow("no source") << "" << qint64(0) << qint64(20) << qint64(1)
                               << "Invalid | Choose valid source and destination orders.";
    // -1 counts as no destination, like 0.
    QTest::newRow("no destination") << "" << qint64(10) << qint64(-1) << qint64(1)
                                    << "Invalid | Choose valid source and destination orders.";
    // The destination is made a takeaway.
    QTest::newRow("to a takeaway") << "takeaway" << qint64(10) << qint64(20) << qint64(1)
                                   << "Invalid | This action is not available for this order kind.";
    QTest::newRow("destination closed") << "closed" << qint64(10) << qint64(20) << qint64(1)
                                        << "Invalid | The order is no longer Open.";
    QTest::newRow("destination paid")
        << "paid" << qint64(10) << qint64(20) << qint64(1)
        << "Invalid | This order has financial records. Refresh the screen and try again.";
    // Order 30 is never seeded.
    QTest::newRow("unknown destination") << "" << qint64(10) << qint64(30) << qint64(1)
                                         << "Invalid | The order does not exist in this outlet.";
    QTest::newRow("line of the other order")
        << "" << qint64(10) << qint64(20) << qint64(3) << "Invalid | The item no longer belongs to this order.";
    QTest::newRow("no line") << "" << qint64(10) << qint64(20) << qint64(0)
                             << "Invalid | Item detail ID must be greater than zero.";
}

void tst_OpenItems::moveItem()
{
    QFETCH(QString, setup);
    QFETCH(qint64, source);
    QFETCH(qint64, destination);
    QFETCH(qint64, detail);
    QFETCH(QString, expected);
    // Order 20's kind is 2 for "takeaway", and its status is Closed for "closed".
    addOrder(m_db, 10);
    addOrder(m_db, 20, setup == QLatin1String("takeaway") ? 2 : 1,
             setup == QLatin1String("closed") ? QStringLiteral("Closed") : QStringLiteral("Open"));
    if (setup == QLatin1String("paid"))
        addPayment(m_db, 20, 1, m("1"));
    addLine(m_db, 10, 1, m("10"));
    addLine(m_db, 10, 2, m("5"));
    addLine(m_db, 20, 3, m("7"));
    if (setup == QLatin1String("printed"))
        exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isPrinted=1, isSent=1 WHERE Detail_ID=1"));
    // Recalculation fills in the quantities and grand values, so the state text starts from totals
    // that match the lines.
    QCOMPARE(outcome(m_engine->RecalculateOrder(10)), OK);
    // Order 20 is recalculated only for the setups that leave it an open, unpaid dine-in, "" and
    // "printed".
    if (setup.isEmpty() || setup == QLatin1String("printed"))
        QCOMPARE(outcome(m_engine->RecalculateOrder(20)), OK);
    // One string with "id:qty:grand" per order and "line@order" per line.
    auto state = [&] {
        return scalar(m_db, QStringLiteral("SELECT string_agg(Master_ID || ':' || Order_ItemsQty || ':' || "
                                           "Value_Grand, ',' ORDER BY Master_ID) FROM OrdersMaster"))
                   .toString() +
               QStringLiteral(" / ") +
               scalar(m_db, QStringLiteral("SELECT string_agg(Detail_ID || '@' || Master_ID, ',' ORDER BY Detail_ID) "
                                           "FROM OrdersDetails"))
                   .toString();
    };
    // A refused move is compared against this snapshot.
    const QString before = state() + footprint();

    QCOMPARE(outcome(m_engine->MoveItem(source, destination, detail)), expected);
    if (expected != OK)
        QCOMPARE(state() + footprint(), before);
    else if (source == 10)
        QCOMPARE(state(), QStringLiteral("10:1:5.000,20:2:17.000 / 1@20,2@10,3@20"));
    else
        QCOMPARE(state(), QStringLiteral("10:3:22.000,20:0:0.000 / 1@10,2@10,3@10"));
}

void tst_OpenItems::movesInOppositeDirections()
{
    // Two terminals keep moving a line each way between the same two orders: both always lock the lower
    // order first, so neither ever meets a deadlock.
    addOrder(m_db, 10);
    addOrder(m_db, 20);
    addLine(m_db, 10, 1, m("10"));
    addLine(m_db, 20, 2, m("5"));
    constexpr int Rounds = 20;
    const TDbConnectionParams params = m_tdb->params();
    const TOrderEngineContext ctx = m_context;
    QSemaphore go;
    QStringList failures[2];
    // Each round moves the terminal's line away and then back, so both lines end at home.
    auto terminal = [&](int n, qint64 from, qint64 to, qint64 line) {
        const QString name = QStringLiteral("mover %1").arg(n);
        {
            QSqlDatabase db = DbConnection::open(name, params);
            TSharedOrderFunctionsHelper engine;
            engine.setConnection(db);
            engine.setContext(ctx);
            go.acquire();
            for (int i = 0; i < Rounds; ++i) {
                // First (from, to), then (to, from).
                for (const auto &[a, b] : {std::pair(from, to), std::pair(to, from)}) {
                    const TOrderFunctionResult r = engine.MoveItem(a, b, line);
                    if (!r.isOk())
                        failures[n] << r.Desc;
                }
            }
        }
        DbConnection::close(name);
    };
    // Terminal 0 starts by moving 10→20 and terminal 1 by moving 20→10, so the two lock in
    // opposite order unless the engine fixes the order.
    std::unique_ptr<QThread> a(QThread::create([&] { terminal(0, 10, 20, 1); }));
    std::unique_ptr<QThread> b(QThread::create([&] { terminal(1, 20, 10, 2); }));
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        a->wait();
        b->wait();
    });
    a->start();
    b->start();
    go.release(2);
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    // A refusal or a deadlock error from either terminal would appear here.
    QCOMPARE(failures[0] + failures[1], QStringList());
    // After 20 rounds of two moves each, both orders are back to one line each with their original
    // totals.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(Master_ID || ':' || Order_ItemsQty || ':' || Value_Grand, "
                                         "',' ORDER BY Master_ID) FROM OrdersMaster"))
                 .toString(),
             QStringLiteral("10:1:10.000,20:1:5.000"));
}

// ---------------------------------------------------------------------------------------------------
// Edits

void tst_OpenItems::edits_data()
{
    QTest::addColumn<QString>("setup"); // order 10: kind/status[/paid]; line 1 [printed]
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("column"); // what the operation writes, read back after it
    QTest::addColumn<QString>("after");

    // Each column entry is "from-clause|columns"; edits() splits it and passes both parts to
    // values().
    const QString remarks = QStringLiteral("OrdersMaster WHERE Master_ID=10|Master_Remarks");
    // Remarks are stored as given, spaces included.
    QTest::newRow("order remarks") << "1/Open"
                                   << "orderRemarks"
                                   << "  Birthday, bring the cake  " << OK << remarks << "  Birthday, bring the cake  ";
    // "noted" seeds an old remark, which an empty argument replaces with an empty string.
    QTest::newRow("order remarks cleared") << "1/Open/noted"
                                           << "orderRemarks"
                                           << "" << OK << remarks << "";
    // Order remarks may still be edited on a paid order, here a takeaway.
    QTest::newRow("order remarks on a paid takeaway") << "2/Open/paid"
                                                      << "orderRemarks"
                                                      << "Pick up at 8" << OK << remarks << "Pick up at 8";
    // A Check order and an order that does not exist share one message.
    QTest::newRow("order remarks, not open")
        << "1/Check"
        << "orderRemarks"
        << "x"
        << "Invalid | The order does not exist in this outlet or is no longer Open." << remarks << "<null>";
    // "/other" targets order 11, which is never seeded.
    QTest::newRow("order remarks, unknown order")
        << "1/Open/other"
        << "orderRemarks"
        << "x"
        << "Invalid | The order does not exist in this outlet or is no longer Open." << remarks << "<null>";

    const QString covers = QStringLiteral("OrdersMaster WHERE Master_ID=10|Order_Covers");
    // One message covers every refusal except a count below one.
    const QString coversRefused =
        QStringLiteral("Invalid | The order must exist in this outlet, be Open and Dine In, and have no payments.");
    QTest::newRow("persons") << "1/Open"
                             << "persons"
                             << "6" << OK << covers << "6";
    // The read-back shows the seeded count 1 untouched.
    QTest::newRow("persons 0") << "1/Open"
                               << "persons"
                               << "0"
                               << "Invalid | Persons count must be at least one." << covers << "1";
    QTest::newRow("persons on a takeaway") << "2/Open"
                                           << "persons"
                                           << "3" << coversRefused << covers << "1";
    QTest::newRow("persons on a paid order") << "1/Open/paid"
                                             << "persons"
                                             << "3" << coversRefused << covers << "1";
    QTest::newRow("persons on a check") << "1/Check"
                                        << "persons"
                                        << "3" << coversRefused << covers << "1";
    QTest::newRow("persons, unknown order") << "1/Open/other"
                                            << "persons"
                                            << "3" << coversRefused << covers << "1";

    const QString note = QStringLiteral("OrdersDetails WHERE Detail_ID=1|withRemarks, Remarks");
    // A note sets withRemarks and keeps its text untrimmed.
    QTest::newRow("item note") << "1/Open"
                               << "itemRemarks"
                               << " no ice " << OK << note << "1| no ice ";
    // An empty note still sets withRemarks and stores an empty string.
    QTest::newRow("empty item note") << "1/Open"
                                     << "itemRemarks"
                                     << "" << OK << note << "1|";
    // A paid takeaway accepts a note, while the paid dine-in below is refused.
    QTest::newRow("item note on a paid takeaway") << "2/Open/paid"
                                                  << "itemRemarks"
                                                  << "extra sauce" << OK << note << "1|extra sauce";
    QTest::newRow("item note on a paid dine-in")
        << "1/Open/paid"
        << "itemRemarks"
        << "x"
        << "Invalid | This order has financial records. Refresh the screen and try again." << note << "0|<null>";
    // A line already printed for the kitchen cannot take a note.
    QTest::newRow("item note on a printed line")
        << "1/Open/printed"
        << "itemRemarks"
        << "x"
        << "Invalid | The item has already been printed for the kitchen." << note << "0|<null>";
    QTest::newRow("item note, not open") << "2/Check"
                                         << "itemRemarks"
                                         << "x"
                                         << "Invalid | The order is no longer Open." << note << "0|<null>";
    QTest::newRow("item note, line gone") << "1/Open/noline"
                                          << "itemRemarks"
                                          << "x"
                                          << "Invalid | The item no longer belongs to this order." << note << "";

    const QString seat = QStringLiteral("OrdersDetails WHERE Detail_ID=1|Seat_No");
    QTest::newRow("seat") << "1/Open"
                          << "seat"
                          << "68" << OK << seat << "68";
    // A printed line may still change seat.
    QTest::newRow("seat of a printed line") << "1/Open/printed"
                                            << "seat"
                                            << "2" << OK << seat << "2";
    // -1 is refused, and the read-back shows the seeded seat 0.
    QTest::newRow("seat -1") << "1/Open"
                             << "seat"
                             << "-1"
                             << "Invalid | Choose a seat number or the no-seat option." << seat << "0";
    QTest::newRow("seat on a takeaway") << "2/Open"
                                        << "seat"
                                        << "2"
                                        << "Invalid | This action is not available for this order kind." << seat << "0";
    QTest::newRow("seat on a paid order")
        << "1/Open/paid"
        << "seat"
        << "2"
        << "Invalid | This order has financial records. Refresh the screen and try again." << seat << "0";

    const QString driver = QStringLiteral("OrdersMaster WHERE Master_ID=10|Driver_Name");
    // The driver name is stored untrimmed.
    QTest::newRow("driver") << "3/Open"
                            << "driver"
                            << " Khalid " << OK << driver << " Khalid ";
    // A driver may still be assigned after the check and on a closed order.
    QTest::newRow("driver after the check") << "3/Check"
                                            << "driver"
                                            << "Khalid" << OK << driver << "Khalid";
    QTest::newRow("driver of a closed order") << "3/Closed"
                                              << "driver"
                                              << "Khalid" << OK << driver << "Khalid";
    // Spaces count as no driver.
    QTest::newRow("blank driver") << "3/Open"
                                  << "driver"
                                  << "  "
                                  << "Invalid | Choose a driver." << driver << "<null>";
    // 51 characters exceed Driver_Name's 50.
    QTest::newRow("driver name too long")
        << "3/Open"
        << "driver" << QString(51, u'd') << "Invalid | The value for \"Driver_Name\" exceeds its 50-character capacity."
        << driver << "<null>";
    // Kind 1 takes no driver.
    QTest::newRow("driver on a dine-in") << "1/Open"
                                         << "driver"
                                         << "Khalid"
                                         << "Invalid | This action is not available for this order kind." << driver
                                         << "<null>";
    QTest::newRow("driver on a paid order")
        << "3/Open/paid"
        << "driver"
        << "Khalid"
        << "Invalid | This order has financial records. Refresh the screen and try again." << driver << "<null>";

    // Read in the same order as the "|"-separated argument: id, name, reference, guest name,
    // mobile.
    const QString company = QStringLiteral("OrdersMaster WHERE Master_ID=10|Company_ID, Order_Upper_Line, "
                                           "Order_Downer_Line, DC_Customer_Name, DC_Customer_Mobile");
    QTest::newRow("company") << "6/Open"
                             << "company"
                             << "12|Fast Bites|FB-1|Omar|0599" << OK << company << "12|Fast Bites|FB-1|Omar|0599";
    // A zero id and a blank name share "Choose a delivery company."
    QTest::newRow("company id 0") << "6/Open"
                                  << "company"
                                  << "0|Fast Bites|FB-1|Omar|0599"
                                  << "Invalid | Choose a delivery company." << company
                                  << "0|<null>|<null>|<null>|<null>";
    QTest::newRow("blank company name") << "6/Open"
                                        << "company"
                                        << "12| |FB-1|Omar|0599"
                                        << "Invalid | Choose a delivery company." << company
                                        << "0|<null>|<null>|<null>|<null>";
    QTest::newRow("blank reference") << "6/Open"
                                     << "company"
                                     << "12|Fast Bites| |Omar|0599"
                                     << "Invalid | Provide the company order reference." << company
                                     << "0|<null>|<null>|<null>|<null>";
    // The company name lands in Order_Upper_Line, which holds 50 characters.
    QTest::newRow("company name too long")
        << "6/Open"
        << "company" << QStringLiteral("12|%1|FB-1|Omar|0599").arg(QString(51, u'c'))
        << "Invalid | The value for \"Order_Upper_Line\" exceeds its 50-character capacity." << company
        << "0|<null>|<null>|<null>|<null>";
    QTest::newRow("company on a takeaway")
        << "2/Open"
        << "company"
        << "12|Fast Bites|FB-1|Omar|0599"
        << "Invalid | This action is not available for this order kind." << company << "0|<null>|<null>|<null>|<null>";
    QTest::newRow("company, not open") << "6/Check"
                                       << "company"
                                       << "12|Fast Bites|FB-1|Omar|0599"
                                       << "Invalid | The order is no longer Open." << company
                                       << "0|<null>|<null>|<null>|<null>";
}

void tst_OpenItems::edits()
{
    QFETCH(QString, setup);
    QFETCH(QString, operation);
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QFETCH(QString, column);
    QFETCH(QString, after);
    // s[0] is the kind and s[1] the status; a third part is matched with endsWith below.
    const QStringList s = setup.split(u'/');
    addOrder(m_db, 10, s[0].toInt(), s[1]);
    if (!setup.endsWith(QLatin1String("/noline")))
        addLine(m_db, 10, 1, m("10"));
    // One payment of 5 makes the order "paid".
    if (setup.endsWith(QLatin1String("/paid")))
        addPayment(m_db, 10, 1, m("5"));
    // The line counts as printed and sent.
    if (setup.endsWith(QLatin1String("/printed")))
        exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isPrinted=1, isSent=1"));
    // An existing remark lets the clearing row show a real change.
    if (setup.endsWith(QLatin1String("/noted")))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Master_Remarks='old note'"));
    // Order 11 does not exist; it serves the unknown-order rows.
    const qint64 masterId = setup.endsWith(QLatin1String("/other")) ? 11 : 10;
    // Taken after setup: edits must never move counters, add rows or touch table 101's flag, even
    // when they succeed.
    const QString before = footprint();

    TOrderFunctionResult r;
    if (operation == QLatin1String("orderRemarks")) {
        r = m_engine->UpdateOrderRemarks(masterId, argument);
    } else if (operation == QLatin1String("persons")) {
        r = m_engine->UpdatePersonsCount(masterId, argument.toInt());
    } else if (operation == QLatin1String("itemRemarks")) {
        r = m_engine->UpdateItemRemarks(masterId, 1, argument);
    } else if (operation == QLatin1String("seat")) {
        r = m_engine->ChangeItemSeat(masterId, 1, argument.toInt());
    } else if (operation == QLatin1String("driver")) {
        r = m_engine->AssignDriver(masterId, argument);
    } else {
        // f holds id, company name, reference, guest name and mobile, given to
        // TOrderCompanyDetails in that brace order.
        const QStringList f = argument.split(u'|');
        TOrderCompanyDetails company{f[0].toLongLong(), f[1], f[2], f[3], f[4]};
        r = m_engine->ChangeDeliveryCompany(masterId, company);
    }
    QCOMPARE(outcome(r), expected);
    const QStringList c = column.split(u'|');
    // Reads the written column back; for refusals this shows the seeded value stayed.
    QCOMPARE(values(m_db, c[0], c[1]), after);
    QCOMPARE(footprint(), before);
}

// Generates main(), which runs the slots above in declaration order.
QTEST_MAIN(tst_OpenItems)
#include "tst_openitems.moc"
