/*
 * Runs the order engine's kitchen send and void operations against an outlet database and checks
 * their outcomes, the rows they change and the info structures they fill. Each test starts from
 * resetOutlet() with the menu categories emptied, builds orders with addOrder and addLine, calls
 * m_engine, then compares outcome strings and aggregated SQL text. footprint() captures counters,
 * line flags, the print queue, the audit table and order totals before a call, so refusals and
 * failures can be shown to change nothing. The InTransaction variants run inside a transaction the
 * test opens and later commits or rolls back itself.
 */
#include "OrderResults.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "orders/VoidHelper.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QtTest>

using namespace OrderTestOutlet;

using namespace OrderResults;

namespace {

// Returns the first value of the query as text; an aggregate over no rows yields NULL, which reads
// as an empty string, so a '' expectation means an empty table.
QString rows(QSqlDatabase db, const QString &sql)
{
    return scalar(db, sql).toString();
}

// Detail_ID:isSent:isPrinted:Sent_By of every line.
const QString LinesSql = QStringLiteral("SELECT string_agg(concat_ws(':', Detail_ID, isSent, isPrinted, "
                                        "COALESCE(Sent_By, '-')), ',' ORDER BY Detail_ID) FROM OrdersDetails");
// Each queued print row as RTP_ID@Master_ID, in id order.
const QString QueueSql =
    QStringLiteral("SELECT string_agg(RTP_ID || '@' || Master_ID, ',' ORDER BY RTP_ID) FROM ReadyToPrint");
// One audit row per ' // '-separated entry, fields joined by '|'; concat_ws skips NULLs, so
// Remarks is coalesced to '<null>' to keep its field and to tell it apart from an empty remark.
const QString AuditColumnsSql = QStringLiteral(
    "SELECT string_agg(concat_ws('|', AKV_ID, Void_WorkingDate, Void_By, Void_Reason, Master_Seq, Master_ID, Item_ID, "
    "Item_Name, Item_Price, isPrinted, isServed, withRemarks, COALESCE(Remarks, '<null>'), isNoted), ' // ' ORDER BY "
    "AKV_ID) FROM AfterKitchenVoids");

// Flattens a captured recordset for comparison: cells joined by '/', rows by ' ; ', and NULL cells
// written as '<null>'.
QString capturedRows(const TCapturedRecordset &set, const QStringList &columns)
{
    QStringList out;
    for (int row = 0; row < set.rowCount(); ++row) {
        QStringList cells;
        for (const QString &c : columns) {
            const QVariant v = set.value(row, c);
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        out << cells.join(u'/');
    }
    return out.join(QStringLiteral(" ; "));
}

} // namespace

class tst_VoidsKitchen : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void sendToKitchen_data();
    void sendToKitchen();
    void receiptPrinterSnapshots();
    void eachQueuedSendGetsItsOwnRow();
    void lineInsertedWithoutSentFlag();
    void sendRefusals_data();
    void sendRefusals();
    void sendFailures_data();
    void sendFailures();
    void sendTwin();

    void voidRequirements_data();
    void voidRequirements();
    void voidItem_data();
    void voidItem();
    void voidAllAuditsEveryLineSent_data();
    void voidAllAuditsEveryLineSent();
    void voidAllOfUnsentLines();
    void singleVoidKeepsTheDiscount();
    void voidFailures_data();
    void voidFailures();
    void voidTwin();

private:
    // Order 10 (dine-in, number 10) with line 1 sent and printed earlier and lines 2 and 3 new.
    void orderWithThreeLines();
    QString footprint();
};

void tst_VoidsKitchen::initTestCase()
{
    // The whole test case is skipped, with the reason given, when no outlet database can be
    // opened.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_VoidsKitchen::init()
{
    resetOutlet();
    // Categories are emptied so category names in the items snapshot come out NULL unless a test
    // inserts its own.
    exec(m_db, QStringLiteral("DELETE FROM MenusCategories"));
}

void tst_VoidsKitchen::orderWithThreeLines()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 1, m("10"));
    addLine(m_db, 10, 2, m("6.5"));
    addLine(m_db, 10, 3, m("4"));
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1, isPrinted=1, Sent_By='Earlier', "
                              "Sent_DateTime='2024-05-01 12:00:00' WHERE Detail_ID=1"));
}

QString tst_VoidsKitchen::footprint()
{
    // Joins the counters, each line's flags and send time, the queue and audit row counts and each
    // order's quantity, grand value and discount into one string; equal strings before and after a
    // call show the call wrote nothing to those tables.
    return rows(m_db, QStringLiteral("SELECT (SELECT string_agg(Counter_Kind || '=' || Counter_Value, ',' ORDER BY "
                                     "Counter_Kind) FROM OutletsCounters) || ' ' || (SELECT COALESCE(string_agg("
                                     "concat_ws(':', Detail_ID, isSent, isPrinted, Sent_DateTime), ',' ORDER BY "
                                     "Detail_ID), '-') FROM OrdersDetails) || ' queue:' || (SELECT COUNT(*) FROM "
                                     "ReadyToPrint) || ' audit:' || (SELECT COUNT(*) FROM AfterKitchenVoids) || "
                                     "' ' || (SELECT string_agg(concat_ws(':', Master_ID, Order_ItemsQty, Value_Grand, "
                                     "Discount), ',') FROM OrdersMaster)"));
}

// ---------------------------------------------------------------------------------------------------
// The kitchen send

void tst_VoidsKitchen::sendToKitchen_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("queueId");
    QTest::addColumn<bool>("snapshots");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("queue");
    const QString queued = QStringLiteral("1:1:1:Earlier,2:1:0:Cashier One,3:1:0:Cashier One");
    // Only the receipt printer marks the new lines printed and captures snapshots, and it queues
    // nothing, so its queue id is 0.
    QTest::newRow("receipt printer") << "Receipt Printer" << OK << qint64(0) << true
                                     << "1:1:1:Earlier,2:1:1:Cashier One,3:1:1:Cashier One"
                                     << "";
    QTest::newRow("kitchen printers") << "Kitchen Printers" << OK << qint64(1) << false << queued << "1@10";
    QTest::newRow("mixed") << "Mix Mode (Kitchen Printers and Tablets)" << OK << qint64(1) << false << queued << "1@10";
    // The tablets option is matched as this exact string; it sends but queues nothing.
    QTest::newRow("tablets") << "Kichen Tablets or KDS" << OK << qint64(0) << false << queued << "";
    // Option names are compared exactly: an empty value, another spelling, another letter case or
    // a trailing blank is refused, and the message names the value given.
    const QString unknown = QStringLiteral("Invalid | The outlet's printing option \"%1\" is not recognised. Nothing "
                                           "was sent to the kitchen; choose a printing option in the outlet settings.");
    const QString untouched = QStringLiteral("1:1:1:Earlier,2:0:0:-,3:0:0:-");
    QTest::newRow("no option") << "" << unknown.arg(QString()) << qint64(0) << false << untouched << "";
    QTest::newRow("tablets spelt right") << "Kitchen Tablets or KDS" << unknown.arg("Kitchen Tablets or KDS")
                                         << qint64(0) << false << untouched << "";
    QTest::newRow("another letter case") << "receipt printer" << unknown.arg("receipt printer") << qint64(0) << false
                                         << untouched << "";
    QTest::newRow("trailing blank") << "Kitchen Printers " << unknown.arg("Kitchen Printers ") << qint64(0) << false
                                    << untouched << "";
}

void tst_VoidsKitchen::sendToKitchen()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    QFETCH(qint64, queueId);
    QFETCH(bool, snapshots);
    QFETCH(QString, lines);
    QFETCH(QString, queue);
    orderWithThreeLines();
    m_context.PrintingOptions = option;
    const QString before = footprint();
    TOrderKitchenSendInfo info;
    // Seeded with 7 so a refusal has to reset the count to 0.
    info.SentCount = 7;
    QCOMPARE(outcome(m_engine->SendToKitchen(10, info)), expected);
    QCOMPARE(rows(m_db, LinesSql), lines);
    QCOMPARE(rows(m_db, QueueSql), queue);
    // A refused send leaves the footprint unchanged, a count of 0 and no snapshot set.
    if (expected != OK) {
        QCOMPARE(footprint(), before);
        QCOMPARE(info.SentCount, 0);
        QVERIFY(!info.MasterSnapshot && !info.ItemsSnapshot);
        return;
    }
    QCOMPARE(info.MasterID, 10);
    QCOMPARE(info.QueueID, queueId);
    QCOMPARE(info.SentCount, 2);
    QCOMPARE(info.SentBy, QStringLiteral("Cashier One"));
    QCOMPARE(info.PrintingMode, option);
    QCOMPARE(info.PrintReceipt, snapshots);
    QCOMPARE(bool(info.MasterSnapshot), snapshots);
    QCOMPARE(bool(info.ItemsSnapshot), snapshots);
    QVERIFY(info.EventTime.isValid());
    // MIN and MAX both matching EventTime shows the two lines share one send time.
    QCOMPARE(
        scalar(m_db, QStringLiteral("SELECT MIN(Sent_DateTime) FROM OrdersDetails WHERE Detail_ID>1")).toDateTime(),
        info.EventTime);
    QCOMPARE(
        scalar(m_db, QStringLiteral("SELECT MAX(Sent_DateTime) FROM OrdersDetails WHERE Detail_ID>1")).toDateTime(),
        info.EventTime);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Sent_DateTime FROM OrdersDetails WHERE Detail_ID=1")).toDateTime(),
             QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    // The queue counter ends at the id handed out, so options that queue nothing leave it at 0.
    QCOMPARE(rows(m_db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind='RTP_ID'")),
             QString::number(queueId));
}

void tst_VoidsKitchen::receiptPrinterSnapshots()
{
    // Categories 1 and 2 belong to this restaurant with display orders 2 and 1; category 3 belongs
    // to another restaurant, so its names must not be picked up.
    exec(m_db, QStringLiteral("INSERT INTO MenusCategories (Customer_ID, Restaurant_ID, Category_ID, Category_Name_PL, "
                              "Category_Name_SL, Display_Order) VALUES (%1, %2, 1, 'Drinks', 'مشروبات', 2), "
                              "(%1, %2, 2, 'Burgers', 'برجر', 1), (%1, %2 + 1, 3, 'Elsewhere', '', 0)")
                   .arg(CustomerId)
                   .arg(RestaurantId));
    addOrder(m_db, 10);
    for (int d = 1; d <= 5; ++d)
        addLine(m_db, 10, d, m("5"));
    // Two identical burgers, a burger with a note, a cola, and a dish of a category this restaurant lacks.
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Category_ID=2, Item_Name_PL=' Burger ', Item_Name_SL='برجر', "
                              "AddOns_Names_PL='Cheese#Onion', AddOns_Names_SL='جبن' WHERE Detail_ID IN (1, 3, 4)"));
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Remarks='well done' WHERE Detail_ID=4"));
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Category_ID=1, Item_Name_PL='Cola', Item_Name_SL='كولا' "
                              "WHERE Detail_ID=2"));
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Category_ID=3, Item_Name_PL='Special', Item_Name_SL='' "
                              "WHERE Detail_ID=5"));
    TOrderKitchenSendInfo info;
    QCOMPARE(outcome(m_engine->SendToKitchen(10, info)), OK);
    QVERIFY(info.PrintReceipt);
    QCOMPARE(info.SentCount, 5);
    const QStringList columns = {QStringLiteral("Displayed_Name_PL"),
                                 QStringLiteral("Displayed_Name_SL"),
                                 QStringLiteral("Remarks"),
                                 QStringLiteral("Category_ID"),
                                 QStringLiteral("QTY"),
                                 QStringLiteral("Category_Name_PL"),
                                 QStringLiteral("Category_Name_SL")};
    QCOMPARE(capturedRows(*info.ItemsSnapshot, columns),
             QStringLiteral("Special//<null>/3/1/<null>/<null> ; "
                            "Burger\nCheese\nOnion/برجر\nجبن/<null>/2/2/Burgers/برجر ; "
                            "Burger\nCheese\nOnion/برجر\nجبن/well done/2/1/Burgers/برجر ; "
                            "Cola/كولا/<null>/1/1/Drinks/مشروبات"));
    // The master snapshot holds the single order row, its kind and payment status as text.
    QCOMPARE(info.MasterSnapshot->rowCount(), 1);
    QCOMPARE(info.MasterSnapshot->value(0, QStringLiteral("Master_ID")).toLongLong(), 10);
    QCOMPARE(info.MasterSnapshot->value(0, QStringLiteral("Order_Kind_Desc")).toString(), QStringLiteral("Dine-In"));
    QCOMPARE(info.MasterSnapshot->value(0, QStringLiteral("Payments_Status")).toString(), QStringLiteral("Not Paid"));

    // A second send after one more dish captures only that dish, and every line ends printed.
    addLine(m_db, 10, 6, m("3"));
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Category_ID=1, Item_Name_PL='Water', Item_Name_SL='ماء' "
                              "WHERE Detail_ID=6"));
    // Reusing info shows that each send replaces the previous count and snapshot.
    QCOMPARE(outcome(m_engine->SendToKitchen(10, info)), OK);
    QCOMPARE(info.SentCount, 1);
    QCOMPARE(capturedRows(*info.ItemsSnapshot, columns), QStringLiteral("Water/ماء/<null>/1/1/Drinks/مشروبات"));
    QCOMPARE(rows(m_db, QStringLiteral("SELECT string_agg(concat_ws(':', Detail_ID, isSent, isPrinted), ',' ORDER BY "
                                       "Detail_ID) FROM OrdersDetails")),
             QStringLiteral("1:1:1,2:1:1,3:1:1,4:1:1,5:1:1,6:1:1"));
}

void tst_VoidsKitchen::eachQueuedSendGetsItsOwnRow()
{
    // Queue ids come from one outlet-wide counter: sends for order 10, again for 10, then for 20
    // get 1, 2 and 3.
    m_context.PrintingOptions = QStringLiteral("Kitchen Printers");
    addOrder(m_db, 10);
    addOrder(m_db, 20);
    addLine(m_db, 10, 1, m("5"));
    addLine(m_db, 20, 2, m("5"));
    TOrderKitchenSendInfo info;
    QCOMPARE(outcome(m_engine->SendToKitchen(10, info)), OK);
    QCOMPARE(info.QueueID, 1);
    addLine(m_db, 10, 3, m("5"));
    QCOMPARE(outcome(m_engine->SendToKitchen(10, info)), OK);
    QCOMPARE(info.QueueID, 2);
    QCOMPARE(outcome(m_engine->SendToKitchen(20, info)), OK);
    QCOMPARE(info.QueueID, 3);
    QCOMPARE(rows(m_db, QueueSql), QStringLiteral("1@10,2@10,3@20"));
}

void tst_VoidsKitchen::lineInsertedWithoutSentFlag()
{
    addOrder(m_db, 10);
    // The insert names no isSent, so the column default must leave the line sendable.
    exec(m_db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                              "Working_Date) VALUES (%1, %2, %3, 10, 1, '2024-05-01')")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(OutletId));
    QCOMPARE(rows(m_db, QStringLiteral("SELECT isSent FROM OrdersDetails")), QStringLiteral("0"));
    TOrderKitchenSendInfo info;
    QCOMPARE(outcome(m_engine->SendToKitchen(10, info)), OK);
    QCOMPARE(info.SentCount, 1);
    // Once sent, the same line cannot be sent again.
    QCOMPARE(outcome(m_engine->SendToKitchen(10, info)), QStringLiteral("Invalid | Nothing To Send To Kitchen!"));
}

void tst_VoidsKitchen::sendRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("everything sent") << "sent" << qint64(10) << "Invalid | Nothing To Send To Kitchen!";
    QTest::newRow("no lines") << "empty" << qint64(10) << "Invalid | Nothing To Send To Kitchen!";
    // A status other than Open refuses the send.
    QTest::newRow("check printed") << "Check" << qint64(10) << "Invalid | The order is no longer Open.";
    // A payment on the order refuses the send even though its lines are new.
    QTest::newRow("paid") << "paid" << qint64(10)
                          << "Invalid | This order has financial records. Refresh the screen and try again.";
    QTest::newRow("unknown order") << "" << qint64(11) << "Invalid | The order does not exist in this outlet.";
    QTest::newRow("order id 0") << "" << qint64(0) << "Invalid | Order ID must be greater than zero.";
    // A sender name of 256 characters is refused before anything is written, since Sent_By holds
    // 255.
    QTest::newRow("user name too long") << "long user" << qint64(10)
                                        << "Invalid | The value for \"Sent_By\" exceeds its 255-character capacity.";
}

void tst_VoidsKitchen::sendRefusals()
{
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, expected);
    // Queuing shows that nothing was drawn or queued either.
    m_context.PrintingOptions = QStringLiteral("Mix Mode (Kitchen Printers and Tablets)");
    addOrder(m_db, 10, 1, setup == QLatin1String("Check") ? QStringLiteral("Check") : QStringLiteral("Open"));
    if (setup != QLatin1String("empty")) {
        addLine(m_db, 10, 1, m("5"));
        addLine(m_db, 10, 2, m("5"));
    }
    if (setup == QLatin1String("sent"))
        exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1"));
    if (setup == QLatin1String("paid"))
        addPayment(m_db, 10, 1, m("10"));
    // Only the logged-in waiter name changes; the order itself is sendable.
    if (setup == QLatin1String("long user"))
        m_context.LoggedIn_Waiter_Name = QString(256, u'u');
    const QString before = footprint();
    TOrderKitchenSendInfo info;
    QCOMPARE(outcome(m_engine->SendToKitchen(masterId, info)), expected);
    // Every refusal leaves the footprint as it was and MasterID at 0.
    QCOMPARE(footprint(), before);
    QCOMPARE(info.MasterID, 0);
}

void tst_VoidsKitchen::sendFailures_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    // Without the RTP_ID counter a queuing option cannot number its print row.
    QTest::newRow("no queue counter")
        << "Kitchen Printers"
        << "DELETE FROM OutletsCounters WHERE Counter_Kind='RTP_ID'"
        << "Error | Sending order to kitchen failed: Outlet counter \"RTP_ID\" is not configured.";
    // RTP_ID 1 is already taken by another order's row, so inserting the queue row hits a
    // duplicate key.
    QTest::newRow("queue row taken") << "Mix Mode (Kitchen Printers and Tablets)"
                                     << "INSERT INTO ReadyToPrint (Customer_ID, Restaurant_ID, Outlet_ID, RTP_ID, "
                                        "Master_ID) VALUES (7, 8, 9, 1, 99)"
                                     << "Error | Sending order to kitchen failed: duplicate key";
    // Header captured, then the view of the lines cannot be read.
    QTest::newRow("items snapshot fails")
        << "Receipt Printer"
        << "ALTER TABLE MenusCategories RENAME TO MenusCategoriesAway"
        << "Error | Sending order to kitchen failed: relation \"menuscategories\" does not exist";
}

void tst_VoidsKitchen::sendFailures()
{
    QFETCH(QString, option);
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    m_context.PrintingOptions = option;
    orderWithThreeLines();
    exec(m_db, setup);
    // Puts the renamed table back on every exit from the test function, a failed check included,
    // so later tests find it.
    const auto restore = qScopeGuard([&] {
        if (setup.startsWith(QLatin1String("ALTER")))
            exec(m_db, QStringLiteral("ALTER TABLE MenusCategoriesAway RENAME TO MenusCategories"));
    });
    const QString before = footprint();
    TOrderKitchenSendInfo info;
    const TOrderFunctionResult r = m_engine->SendToKitchen(10, info);
    // Only the start is compared, since the database's own error text follows it.
    QVERIFY2(outcome(r).startsWith(expected), qPrintable(outcome(r)));
    // Line flags written before the failure are rolled back, and no master snapshot survives even
    // where it was captured before the failure.
    QCOMPARE(footprint(), before);
    QCOMPARE(rows(m_db, LinesSql), QStringLiteral("1:1:1:Earlier,2:0:0:-,3:0:0:-"));
    QVERIFY(!info.MasterSnapshot);
}

void tst_VoidsKitchen::sendTwin()
{
    orderWithThreeLines();
    TOrderKitchenSendInfo info;
    // The test owns the transaction; the InTransaction call neither commits nor rolls it back.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    QCOMPARE(outcome(m_engine->SendToKitchenInTransaction(m_db, 10, info)),
             QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by the "
                            "helper."));
    QCOMPARE(info.SentCount, 2);
    // The snapshot stays readable after the caller's transaction is gone.
    QVERIFY(DbRollbackTransaction(m_db).isEmpty());
    QCOMPARE(capturedRows(*info.ItemsSnapshot, {QStringLiteral("Displayed_Name_PL"), QStringLiteral("QTY")}),
             QStringLiteral("Item 2/1 ; Item 3/1"));
    QCOMPARE(rows(m_db, LinesSql), QStringLiteral("1:1:1:Earlier,2:0:0:-,3:0:0:-"));
}

// ---------------------------------------------------------------------------------------------------
// Voids

void tst_VoidsKitchen::voidRequirements_data()
{
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<qint64>("detailId");
    QTest::addColumn<bool>("allItems");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("requiresApproval");
    // A line marked sent but not printed still needs approval; only a line never sent does not.
    QTest::newRow("sent line") << qint64(10) << qint64(1) << false << OK << true;
    QTest::newRow("line only queued for the kitchen") << qint64(10) << qint64(2) << false << OK << true;
    QTest::newRow("new line") << qint64(10) << qint64(3) << false << OK << false;
    QTest::newRow("all lines") << qint64(10) << qint64(0) << true << OK << true;
    // Order 20 holds only unsent lines, so voiding all of it needs no approval.
    QTest::newRow("all new lines") << qint64(20) << qint64(0) << true << OK << false;
    QTest::newRow("line of another order")
        << qint64(20) << qint64(1) << false
        << "Invalid | There are no matching items in this order. Refresh the screen." << false;
    // Detail 0 is only valid when all items are voided.
    QTest::newRow("no line id") << qint64(10) << qint64(0) << false
                                << "Invalid | A valid order/item identity is required." << false;
    QTest::newRow("no order id") << qint64(0) << qint64(1) << false << "Invalid | Order ID must be greater than zero."
                                 << false;
    QTest::newRow("closed order") << qint64(30) << qint64(5) << false << "Invalid | The order is no longer Open."
                                  << false;
}

void tst_VoidsKitchen::voidRequirements()
{
    QFETCH(qint64, masterId);
    QFETCH(qint64, detailId);
    QFETCH(bool, allItems);
    QFETCH(QString, expected);
    QFETCH(bool, requiresApproval);
    orderWithThreeLines();
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Detail_ID=2"));
    addOrder(m_db, 20);
    addLine(m_db, 20, 4, m("1"));
    addOrder(m_db, 30, 1, QStringLiteral("Closed"));
    addLine(m_db, 30, 5, m("1"));
    const QString before = footprint();
    // Seeded with the opposite value so the call must write it; on a refusal it is expected false.
    bool approval = !requiresApproval;
    QCOMPARE(outcome(m_engine->GetVoidRequirements(masterId, detailId, allItems, approval)), expected);
    QCOMPARE(approval, requiresApproval);
    // Working out the requirements writes nothing.
    QCOMPARE(footprint(), before);
}

void tst_VoidsKitchen::voidItem_data()
{
    QTest::addColumn<qint64>("detailId");
    QTest::addColumn<QString>("authorizedBy");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("audit");
    QTest::addColumn<QString>("linesLeft");

    const QString approval =
        QStringLiteral("Invalid | Items were sent to the kitchen. Supervisor approval is required; retry the void.");
    const QString capacity =
        QStringLiteral("Invalid | The authorizing user or reason exceeds its 255-character capacity.");
    // The audit row keeps the approver with its padding, Master_Seq and Master_ID (both 10), the
    // line id, the bilingual name built from the add-ons, the price, isPrinted 1, isServed 0, the
    // remark flag and text, and isNoted 0.
    QTest::newRow("sent and printed line")
        << qint64(1) << " Manager Mona "
        << "Guest changed mind" << OK
        << "1|2024-05-01 00:00:00| Manager Mona |Guest changed mind|10|10|1|Burger\nCheese\nOnion\n\nبرجر\nجبن|"
           "10.000|1|0|1|no salt|0"
        << "2,3";
    // A line only marked sent is audited too, with isPrinted 0 and a NULL remark.
    QTest::newRow("line sent, not printed") << qint64(2) << "Manager"
                                            << "Wrong item" << OK
                                            << "1|2024-05-01 00:00:00|Manager|Wrong item|10|10|1|Item 2|6.500|0|0|0|"
                                               "<null>|0"
                                            << "1,3";
    // A line never sent is deleted with no audit row and needs no approver or reason.
    QTest::newRow("new line needs nobody") << qint64(3) << ""
                                           << "" << OK << ""
                                           << "1,2";
    // An approver of spaces counts as none.
    QTest::newRow("sent line without approver") << qint64(1) << "  "
                                                << "Guest changed mind" << approval << ""
                                                << "1,2,3";
    QTest::newRow("sent line without reason") << qint64(1) << "Manager"
                                              << "" << approval << ""
                                              << "1,2,3";
    // Either text over 255 characters is refused before anything is written.
    QTest::newRow("reason of 256 characters") << qint64(1) << "Manager" << QString(256, u'r') << capacity << ""
                                              << "1,2,3";
    QTest::newRow("approver of 256 characters") << qint64(1) << QString(256, u'a') << "Reason" << capacity << ""
                                                << "1,2,3";
    // Approver and reason are not checked at all for a never-sent line, even at 300 characters.
    QTest::newRow("a new line ignores approver and reason") << qint64(3) << "" << QString(300, u'r') << OK << ""
                                                            << "1,2";
    QTest::newRow("line gone") << qint64(9) << "Manager"
                               << "Reason"
                               << "Invalid | There are no matching items in this order. Refresh the screen."
                               << ""
                               << "1,2,3";
}

void tst_VoidsKitchen::voidItem()
{
    QFETCH(qint64, detailId);
    QFETCH(QString, authorizedBy);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    QFETCH(QString, audit);
    QFETCH(QString, linesLeft);
    orderWithThreeLines();
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Item_Name_PL='Burger', Item_Name_SL='برجر', "
                              "AddOns_Names_PL='Cheese#Onion#', AddOns_Names_SL='جبن#', Remarks='no salt', "
                              "withRemarks=1 WHERE Detail_ID=1"));
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Detail_ID=2"));
    // Totals are recalculated first so the footprint holds totals that match the three lines.
    QCOMPARE(outcome(m_engine->RecalculateOrder(10)), OK);
    const QString before = footprint();
    TOrderVoidInfo info;
    // Seeded with 9 so a refusal has to reset it to 0.
    info.AffectedCount = 9;
    const TOrderFunctionResult r = m_engine->VoidItem(10, detailId, authorizedBy, reason, info);
    QCOMPARE(outcome(r), expected);
    QCOMPARE(rows(m_db, AuditColumnsSql), audit);
    QCOMPARE(rows(m_db, QStringLiteral("SELECT string_agg(Detail_ID::text, ',' ORDER BY Detail_ID) FROM "
                                       "OrdersDetails")),
             linesLeft);
    if (!r.isOk()) {
        QCOMPARE(footprint(), before);
        QCOMPARE(info.AffectedCount, 0);
        return;
    }
    QCOMPARE(info.AffectedCount, 1);
    QVERIFY(!info.AllItems);
    // HasKitchenItems is true exactly when an audit row was written.
    QCOMPARE(info.HasKitchenItems, !audit.isEmpty());
    // Three lines less the voided one leave an item quantity of 2.
    QCOMPARE(rows(m_db, QStringLiteral("SELECT Order_ItemsQty FROM OrdersMaster")), QStringLiteral("2"));
    if (!info.HasKitchenItems) {
        QCOMPARE(info.Items.size(), 0);
        // With no kitchen items the void context stays empty, Master_ID 0.
        QCOMPARE(info.Context.Master_ID, 0);
        return;
    }
    QCOMPARE(info.Items.size(), 1);
    QCOMPARE(info.Items[0].AKV_ID, 1);
    QCOMPARE(info.Items[0].Detail_ID, detailId);
    const TVoidContext &c = info.Context;
    // The context carries the outlet's ids, the order's id and sequence, the working date, the
    // restaurant header, and the approver and reason exactly as passed, padding included.
    QCOMPARE(QStringList({QString::number(c.Customer_ID), QString::number(c.Restaurant_ID),
                          QString::number(c.Outlet_ID), QString::number(c.Master_ID), QString::number(c.Master_Seq),
                          c.WorkingDate.toString(Qt::ISODate), c.RestaurantHeader, c.AuthorizedBy, c.Reason}),
             QStringList({"7", "8", "9", "10", "10", "2024-05-01T00:00:00", "Test Restaurant - Test Outlet",
                          authorizedBy, reason}));
    // The context's void time is the one stored in the audit row.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Void_DateTime FROM AfterKitchenVoids")).toDateTime(), c.VoidDateTime);
}

void tst_VoidsKitchen::voidAllAuditsEveryLineSent_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("receipt printer") << "Receipt Printer";
    QTest::newRow("kitchen printers") << "Kitchen Printers";
    QTest::newRow("mixed") << "Mix Mode (Kitchen Printers and Tablets)";
    QTest::newRow("tablets") << "Kichen Tablets or KDS";
}

void tst_VoidsKitchen::voidAllAuditsEveryLineSent()
{
    // Lines 2 and 3 go out under the option; under the kitchen-printer and tablet options nothing is
    // marked printed, and their void must still leave an audit row for each of them.
    QFETCH(QString, option);
    m_context.PrintingOptions = option;
    addOrder(m_db, 10);
    addLine(m_db, 10, 2, m("10"));
    addLine(m_db, 10, 3, m("6.5"));
    TOrderKitchenSendInfo sent;
    QCOMPARE(outcome(m_engine->SendToKitchen(10, sent)), OK);
    addLine(m_db, 10, 4, m("4"));
    QCOMPARE(outcome(m_engine->ApplyDiscount(10, m("5"), QStringLiteral("Manager"))), OK);

    TOrderVoidInfo info;
    QCOMPARE(outcome(m_engine->VoidAllItems(10, QStringLiteral("Manager"), QStringLiteral("Kitchen closed"), info)),
             OK);
    // Audit rows copy each line's printed flag, which only the receipt printer sets.
    const QString printed = option == QLatin1String("Receipt Printer") ? QStringLiteral("1") : QStringLiteral("0");
    QCOMPARE(rows(m_db, QStringLiteral("SELECT string_agg(concat_ws(':', AKV_ID, Item_Name, Item_Price, isPrinted), "
                                       "',' ORDER BY AKV_ID) FROM AfterKitchenVoids")),
             QStringLiteral("1:Item 2:10.000:%1,2:Item 3:6.500:%1").arg(printed));
    QVERIFY(info.AllItems);
    QVERIFY(info.HasKitchenItems);
    QCOMPARE(info.AffectedCount, 3);
    QCOMPARE(info.Items.size(), 3);
    QCOMPARE(QList<qint64>({info.Items[0].AKV_ID, info.Items[1].AKV_ID, info.Items[2].AKV_ID}),
             QList<qint64>({1, 2, 0}));
    QCOMPARE(QList<qint64>({info.Items[0].Detail_ID, info.Items[1].Detail_ID, info.Items[2].Detail_ID}),
             QList<qint64>({2, 3, 4}));
    QCOMPARE(rows(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")), QStringLiteral("0"));
    // Voiding everything zeroes the totals and clears the discount, with its remarks ending as an
    // empty string rather than NULL.
    QCOMPARE(rows(m_db, QStringLiteral("SELECT concat_ws('|', Order_ItemsQty, Value_Grand, Discount, "
                                       "COALESCE(Discount_Remarks, '<null>'), Value_Net) FROM OrdersMaster")),
             QStringLiteral("0|0.000|0.000||0.000"));
}

void tst_VoidsKitchen::voidAllOfUnsentLines()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 1, m("10"));
    addLine(m_db, 10, 2, m("6.5"));
    TOrderVoidInfo info;
    // With no line sent, an empty approver and reason are accepted.
    QCOMPARE(outcome(m_engine->VoidAllItems(10, QString(), QString(), info)), OK);
    QVERIFY(info.AllItems);
    QVERIFY(!info.HasKitchenItems);
    QCOMPARE(info.AffectedCount, 2);
    QVERIFY(info.Items.isEmpty());
    QCOMPARE(info.Context.Master_ID, 0);
    QCOMPARE(rows(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")), QStringLiteral("0"));
    QCOMPARE(rows(m_db, QStringLiteral("SELECT COUNT(*) FROM AfterKitchenVoids")), QStringLiteral("0"));
    // No audit row is written, so the void counter is not advanced.
    QCOMPARE(rows(m_db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind='AKV_ID'")),
             QStringLiteral("0"));
    // Once the lines are gone, another void-all finds nothing to void.
    QCOMPARE(outcome(m_engine->VoidAllItems(10, QString(), QString(), info)),
             QStringLiteral("Invalid | There are no matching items in this order. Refresh the screen."));
}

void tst_VoidsKitchen::singleVoidKeepsTheDiscount()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 1, m("10"));
    addLine(m_db, 10, 2, m("10"));
    QCOMPARE(outcome(m_engine->ApplyDiscount(10, m("4"), QStringLiteral("Regular guest"))), OK);
    TOrderVoidInfo info;
    QCOMPARE(outcome(m_engine->VoidItem(10, 2, QString(), QString(), info)), OK);
    // A single-line void recomputes the totals but keeps the discount: grand 10 less discount 4
    // gives net 6, and the remarks remain.
    QCOMPARE(rows(m_db, QStringLiteral("SELECT concat_ws('|', Order_ItemsQty, Value_Grand, Discount, Discount_Remarks, "
                                       "Value_Net) FROM OrdersMaster")),
             QStringLiteral("1|10.000|4.000|Regular guest|6.000"));
}

void tst_VoidsKitchen::voidFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("allItems");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name too long for the audit row")
        << "UPDATE OrdersDetails SET AddOns_Names_PL=repeat('Extra cheese#', 80) WHERE Detail_ID=1" << false
        << "Error | Voiding order items failed: The bilingual void item name and add-ons exceed 1024 characters. "
           "Nothing has been voided.";
    // Six hundred one-character add-ons on the second-language side, each on its own line, also
    // pass 1024, and the whole-order void fails for this one line.
    QTest::newRow("name too long, whole order")
        << "UPDATE OrdersDetails SET AddOns_Names_SL=repeat('x#', 600) WHERE Detail_ID=1" << true
        << "Error | Voiding order items failed: The bilingual void item name and add-ons exceed 1024 characters. "
           "Nothing has been voided.";
    QTest::newRow("no void counter") << "DELETE FROM OutletsCounters WHERE Counter_Kind='AKV_ID'" << true
                                     << "Error | Voiding order items failed: Void counter not found.";
    // The second audit row finds its id taken after the first one was written.
    QTest::newRow("second audit row fails")
        << "INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, Void_WorkingDate, "
           "Master_ID) VALUES (7, 8, 9, 2, '2024-05-01', 99)"
        << true << "Error | Voiding order items failed: duplicate key";
    QTest::newRow("no working date") << "DELETE FROM POSGeneralSettings" << false
                                     << "Error | Voiding order items failed: The outlet working date is not "
                                        "configured.";
}

void tst_VoidsKitchen::voidFailures()
{
    QFETCH(QString, setup);
    QFETCH(bool, allItems);
    QFETCH(QString, expected);
    orderWithThreeLines();
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Detail_ID=2"));
    exec(m_db, setup);
    const QString before = footprint();
    // Read after setup, so it includes any row the setup inserted.
    const QString audit = rows(m_db, AuditColumnsSql);
    TOrderVoidInfo info;
    const TOrderFunctionResult r =
        allItems ? m_engine->VoidAllItems(10, QStringLiteral("Manager"), QStringLiteral("Reason"), info)
                 : m_engine->VoidItem(10, 1, QStringLiteral("Manager"), QStringLiteral("Reason"), info);
    QVERIFY2(outcome(r).startsWith(expected), qPrintable(outcome(r)));
    QCOMPARE(footprint(), before);
    QCOMPARE(rows(m_db, AuditColumnsSql), audit);
    QCOMPARE(info.AffectedCount, 0);
}

void tst_VoidsKitchen::voidTwin()
{
    orderWithThreeLines();
    TOrderVoidInfo info;
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    // Inside a caller's transaction, a refusal adds a line telling the caller to roll back the
    // transaction it owns.
    QCOMPARE(outcome(m_engine->VoidItemInTransaction(m_db, 10, 1, QString(), QString(), info)),
             QStringLiteral("Invalid | Items were sent to the kitchen. Supervisor approval is required; retry the "
                            "void.\nStop this workflow and roll back the caller-owned transaction."));
    QVERIFY(DbRollbackTransaction(m_db).isEmpty());
    // A fresh transaction is needed because the previous one was rolled back after the refusal.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    bool approval = false;
    // Order 10 includes a sent line, so voiding all of it requires approval.
    QCOMPARE(outcome(m_engine->GetVoidRequirementsInTransaction(m_db, 10, 0, true, approval)),
             QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by the "
                            "helper."));
    QVERIFY(approval);
    QCOMPARE(outcome(m_engine->VoidAllItemsInTransaction(m_db, 10, QStringLiteral("Manager"), QStringLiteral("Reason"),
                                                         info)),
             QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by the "
                            "helper."));
    QCOMPARE(info.AffectedCount, 3);
    // Committing makes the void visible: one audit row for the only sent line, and all three lines
    // gone.
    QVERIFY(DbCommitTransaction(m_db).isEmpty());
    QCOMPARE(rows(m_db, QStringLiteral("SELECT COUNT(*) FROM AfterKitchenVoids")), QStringLiteral("1"));
    QCOMPARE(rows(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")), QStringLiteral("0"));
}

QTEST_MAIN(tst_VoidsKitchen)
#include "tst_voidskitchen.moc"
