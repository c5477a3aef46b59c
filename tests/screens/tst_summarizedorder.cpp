// The order summary on the demo outlet: the order read by the outlet and its id, the items grouped for reading,
// and the delivery address shown, or its failure told, from the back office.
#include "OrdersScreenFixture.h"
#include "controls/StyleManagerUnit.h"
#include "screenforms/OrderSummaryPanel.h"
#include "screenforms/SummarizedOrderUnit.h"
#include "screens/SummarizedOrderController.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <stdexcept>

// Each case works on freshly reset demo data and reads one order through the summary controller or
// form.
class tst_SummarizedOrder : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
        seedDemo();
    }
    // Each case starts from the demo data alone, so its order ids are free.
    void init() { resetDemo(); }

    void readsTheOrderOfThisOutletOnly();
    void itemsGroupedForReading();
    void address_data();
    void address();
    void addressLookupThatThrows();
    void pictures_data();
    void pictures();

private:
    // An order with the same Master_ID in the next outlet of the restaurant, with a line of its own.
    void addTwinInAnotherOutlet(qint64 masterId);
    QStringList m_messages;
};

// Same customer and restaurant, outlet id plus one, so only Outlet_ID tells these rows apart from
// ours; the detail row reuses masterId as its Detail_ID.
void tst_SummarizedOrder::addTwinInAnotherOutlet(qint64 masterId)
{
    OrderTestOutlet::exec(
        m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                             "Order_Kind, Working_Date, Financial_Status, Order_Upper_Line, Value_Grand, Value_Net) "
                             "VALUES (%1, %2, %3, %4, 99, 2, '2025-03-14', 'Open', 'Other outlet', 50, 50)")
                  .arg(m_demo.customerId)
                  .arg(m_demo.restaurantId)
                  .arg(m_demo.outletId + 1)
                  .arg(masterId));
    OrderTestOutlet::exec(
        m_db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                             "Working_Date, Item_ID, Category_ID, Item_Name_PL, Item_TaxedPrice) VALUES (%1, %2, %3, "
                             "%4, %4, '2025-03-14', 1001, 101, 'Not ours', 50)")
                  .arg(m_demo.customerId)
                  .arg(m_demo.restaurantId)
                  .arg(m_demo.outletId + 1)
                  .arg(masterId));
}

void tst_SummarizedOrder::readsTheOrderOfThisOutletOnly()
{
    addDemoOrder(601, TOrderKind::Takeaway, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"),
                 QStringLiteral("3.5"), QStringLiteral("Takeaway 1"));
    addDemoLine(601, 1, 1201, 103, QStringLiteral("Classic Beef Burger"), QStringLiteral("3.500"));
    // Without the outlet filter, order 601 would read two master rows and two items.
    addTwinInAnotherOutlet(601);
    addTwinInAnotherOutlet(602); // only in the other outlet

    // Takes the fixture's scope, which carries this outlet; Selected_Master_ID must be set before
    // each Load.
    TSummarizedOrderController c(scope(), {});
    c.Selected_Master_ID = 601;
    c.Load();
    QVERIFY(c.hasOrder());
    // One row: the twin in the other outlet is left out.
    QCOMPARE(c.order().rowCount(), 1);
    QCOMPARE(c.orderValue(QStringLiteral("Order_Upper_Line")).toString(), QStringLiteral("Takeaway 1"));
    QCOMPARE(c.items().rowCount(), 1);
    // The item's name is its category name, a newline, then the item name.
    QCOMPARE(c.items().value(0, QStringLiteral("Item_Name")).toString(),
             QStringLiteral("Burgers & Sandwiches\nClassic Beef Burger"));

    // Loading again with an id that exists only in the other outlet leaves no order, no items and
    // no address.
    c.Selected_Master_ID = 602;
    c.Load();
    QVERIFY(!c.hasOrder());
    QCOMPARE(c.items().rowCount(), 0);
    QVERIFY(!c.addressVisible());
}

void tst_SummarizedOrder::itemsGroupedForReading()
{
    addDemoOrder(610, TOrderKind::DineIn);
    // Two like burgers with the same add-ons and note form one group; a third at another price its own.
    for (qint64 detail : {1, 2})
        addDemoLine(610, detail, 1201, 103, QStringLiteral("Classic Beef Burger"), QStringLiteral("3.500"), QString(),
                    QStringLiteral("Medium#Extra Cheese#"), QStringLiteral("no onions"));
    // Same item at 3.250 rather than 3.500 and with no add-ons, so it forms a group of its own.
    addDemoLine(610, 3, 1201, 103, QStringLiteral("Classic Beef Burger"), QStringLiteral("3.250"));
    addDemoLine(610, 4, 1301, 104, QStringLiteral("Fresh Orange Juice"), QStringLiteral("1.500"));
    addDemoLine(610, 5, 1301, 104, QStringLiteral("Fresh Orange Juice"), QStringLiteral("1.500"));
    // A fee line sorts last whatever its category; its kind is matched without regard to case or spaces.
    addDemoLine(610, 6, 0, 101, QStringLiteral("Service Charge"), QStringLiteral("0.700"), QStringLiteral(" fees "));
    // A line whose category kind is missing still counts as an item.
    addDemoLine(610, 7, 1001, 101, QStringLiteral("Hummus"), QStringLiteral("1.200"));

    // Static: reads straight from the database by tenant and order id, with no controller or form.
    const TCapturedRecordset items = TSummarizedOrderController::ItemsAggregate(m_db, m_tenant, 610);
    QStringList rows;
    for (int row = 0; row < items.rowCount(); ++row) {
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(items.value(row, QStringLiteral("Serial_Number")).toString(),
                         items.value(row, QStringLiteral("Item_Name")).toString().replace(u'\n', u'/'),
                         items.value(row, QStringLiteral("Unit_Price")).toString(),
                         items.value(row, QStringLiteral("QTY")).toString(),
                         items.value(row, QStringLiteral("Total_Price")).toString());
    }
    // Serial numbers run from 1 in output order. The Hummus line has category 101 like the fee,
    // yet reads Appetizers, while the fee reads Fees and sorts last. The burgers come 3.250 first,
    // then the 3.500 group. In that group, "Medium#Extra Cheese#" is split on '#' into lines after
    // "Add-Ons:", then the note, and the total is 3.500 × 2 = 7.000.
    QCOMPARE(rows, QStringList({
                       QStringLiteral("1|Appetizers/Hummus|1.200|1|1.200"),
                       QStringLiteral("2|Burgers & Sandwiches/Classic Beef Burger|3.250|1|3.250"),
                       QStringLiteral("3|Burgers & Sandwiches/Classic Beef Burger/Add-Ons:/Medium/Extra Cheese/no "
                                      "onions|3.500|2|7.000"),
                       QStringLiteral("4|Beverages/Fresh Orange Juice|1.500|2|3.000"),
                       QStringLiteral("5|Fees/Service Charge|0.700|1|0.700"),
                   }));
}

void tst_SummarizedOrder::address_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("addressId");
    QTest::addColumn<int>("status"); // 0: the demo answer
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message"); // empty: no "Address" button
    QTest::addColumn<int>("requests");

    // The one message told for every failed answer, whether an HTTP error or a body that is no
    // JSON object.
    const QString failed = QStringLiteral("The delivery address could not be loaded.");
    // Status 0 leaves the route unscripted, so the sandbox gives its demo answer, and the form
    // shows that address in a message.
    QTest::newRow("direct delivery") << int(TOrderKind::DirectDelivery) << qint64(1) << 0 << QByteArray()
                                     << "Riyadh, Al Olaya, King Fahd Road, Building 12, Floor 3, Flat 7, Ring twice"
                                     << 1;
    QTest::newRow("the back office fails")
        << int(TOrderKind::DirectDelivery) << qint64(1) << 500 << QByteArray("{}") << failed << 1;
    // Status 200, but the body is a JSON array, so it fails like a server error.
    QTest::newRow("an answer that is no object")
        << int(TOrderKind::DirectDelivery) << qint64(1) << 200 << QByteArray("[1, 2]") << failed << 1;
    // Address_ID 0: the form says so without asking the back office.
    QTest::newRow("no address on the order") << int(TOrderKind::DirectDelivery) << qint64(0) << 0 << QByteArray()
                                             << "This order has no delivery address." << 0;
    // A takeaway hides the Address button, so nothing is asked and nothing is said.
    QTest::newRow("takeaway: no button") << int(TOrderKind::Takeaway) << qint64(1) << 0 << QByteArray() << QString()
                                         << 0;
}

void tst_SummarizedOrder::address()
{
    QFETCH(int, kind);
    QFETCH(qint64, addressId);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, requests);
    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    const QString route = QStringLiteral("DeliveryAddresses/GetAddressDetailsString");
    // Only nonzero statuses are scripted; 0 keeps the sandbox's demo answer.
    if (status)
        sandbox.script(route, {status, body});
    addDemoOrder(620, kind);
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Address_ID = %1").arg(addressId));

    ScriptedDialogs dialogs;
    TSummarizedOrderForm form(scope(), 620);
    QVERIFY(form.Load());
    // The button shows exactly when a message is expected.
    QCOMPARE(!form.btn_Address->isHidden(), !message.isEmpty());
    if (!form.btn_Address->isHidden())
        form.btn_Address->click();
    QCOMPARE(dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    // How many times the back office was asked: once, or not at all when there is no address or no
    // button.
    QCOMPARE(sandbox.requestsTo(route).size(), requests);
    // The order's Address_ID goes out as the query value.
    if (requests)
        QCOMPARE(sandbox.lastRequest(route)->queryValue(QStringLiteral("Address_ID")), QStringLiteral("1"));
}

void tst_SummarizedOrder::addressLookupThatThrows()
{
    addDemoOrder(630, TOrderKind::DirectDelivery);
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Address_ID = 4"));
    ScriptedDialogs dialogs;
    qint64 asked = 0;
    // The fourth argument replaces the address lookup; this one records the id it was given, then
    // throws.
    TSummarizedOrderForm form(scope(), 630, nullptr, [&](const TTenant &, qint64 Address_ID) -> QString {
        asked = Address_ID;
        throw std::runtime_error("invalid cast");
    });
    QVERIFY(form.Load());
    form.btn_Address->click(); // an exception escaping the click would end the program
    QCOMPARE(asked, 4);
    // The failure message, a newline, then the exception's own text.
    QCOMPARE(dialogs.messages(),
             QStringList{QStringLiteral("The delivery address could not be loaded.\ninvalid cast")});
    // Shown as an error, not as information.
    QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
}

void tst_SummarizedOrder::pictures_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// Lays out the summary of a delivery order centred on a backdrop the size of the screen, checks
// the driver and persons rows and the finger-sized buttons, and compares a picture per size.
void tst_SummarizedOrder::pictures()
{
    QFETCH(QSize, size);
    addDemoOrder(640, TOrderKind::DirectDelivery, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"),
                 QStringLiteral("13.2"), QStringLiteral("Ahmad Saleh 0501234567"));
    // Gives the order an address, delivery charges and remarks, so those parts of the summary have
    // something to show.
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Address_ID = 1, Delivery_Charges = 10, "
                                               "Master_Remarks = 'Ring twice, leave at the door' WHERE Master_ID = "
                                               "640"));
    for (qint64 detail : {1, 2})
        addDemoLine(640, detail, 1201, 103, QStringLiteral("Classic Beef Burger"), QStringLiteral("3.500"), QString(),
                    QStringLiteral("Medium#Extra Cheese#"), QStringLiteral("no onions"));
    addDemoLine(640, 3, 1301, 104, QStringLiteral("Fresh Orange Juice"), QStringLiteral("1.500"));
    addDemoLine(640, 4, 0, 101, QStringLiteral("Service Charge"), QStringLiteral("0.700"), QStringLiteral("Fees"));

    // A backdrop widget the size of the screen with a fixed window colour, so the picture shows
    // the form's edges against it.
    QWidget screen;
    screen.resize(size);
    QPalette backdrop = screen.palette();
    backdrop.setColor(QPalette::Window, QColor(0x56, 0x60, 0x6b));
    screen.setPalette(backdrop);
    screen.setAutoFillBackground(true);
    TSummarizedOrderForm form(scope(), 640, &screen);
    form.setWindowFlags(Qt::Widget);
    QVERIFY(form.Load());
    // The form takes its natural size, which must fit inside the screen at both sizes.
    form.adjustSize();
    QVERIFY2(form.width() <= size.width() && form.height() <= size.height(),
             qPrintable(QStringLiteral("%1x%2").arg(form.width()).arg(form.height())));
    // Centres the form: a form 800 wide on a 1024 screen sits at x = (1024 − 800) / 2 = 112.
    form.move((size.width() - form.width()) / 2, (size.height() - form.height()) / 2);
    screen.show();
    form.show();
    QCoreApplication::processEvents();
    QCOMPARE(form.pnl_Summary->detailValue(QStringLiteral("Driver"))->text(), QStringLiteral("Unassigned"));
    QVERIFY(form.pnl_Summary->detailValue(QStringLiteral("Driver"))->isVisible());
    // The Persons row stays hidden for this delivery order, while Driver shows "Unassigned".
    QVERIFY(!form.pnl_Summary->detailValue(QStringLiteral("Persons"))->isVisible());
    // Every visible button is at least 48 × 48, a finger's target.
    for (QPushButton *b : form.findChildren<QPushButton *>()) {
        if (b->isVisible())
            QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->objectName()));
    }
    // The picture is taken of the backdrop, so it includes the form's placement on it.
    PELVORO_VERIFY_PICTURE(&screen, QStringLiteral("screens"),
                           QStringLiteral("order-summary-%1x%2").arg(size.width()).arg(size.height()));
}

QTEST_MAIN(tst_SummarizedOrder)
#include "tst_summarizedorder.moc"
