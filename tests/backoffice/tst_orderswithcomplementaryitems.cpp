// The browser of orders with complimentary items on a few orders made by the engine: which orders it lists and in
// which order, the lines of the selected one with their shown names, and the details panel.
#include "ReportsFixture.h"
#include "backofficeforms/OrdersWithComplementaryItemsUnit.h"
#include "core/FormatSettingsUnit.h"
#include "support/ScriptedDialogs.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

using namespace OrderTestOutlet;

namespace {

// Most orders fall on Day; NextDay is two days later, so 11 May has no orders and serves as the
// empty range below.
const QDate Day(2024, 5, 10);
const QDate NextDay(2024, 5, 12);

} // namespace

// Seven orders are made once in initTestCase and shared by every test, so no test may change them.
class tst_OrdersWithComplementaryItems : public ReportsFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsOrdersWithAComplimentaryLine_data();
    void listsOrdersWithAComplimentaryLine();
    void linesOfTheSelectedOrder();
    void itemNameFull_data();
    void itemNameFull();
    void kindIcons();
    void formShowsTheSelectedOrder();
    void databaseErrorIsToldAndEmptiesTheList();
    void pictures();

private:
    // Gives options whose message port records each text in m_told rather than showing it, so a
    // test can require no message or exactly one.
    TOrdersWithComplementaryItemsOptions quietOptions();
    qint64 order(int kind, bool complimentary, const char *finish, const QDate &day = Day);

    // Texts passed to the message port; init empties it before each test.
    QStringList m_told;
    // The orders made, by name.
    QHash<QString, qint64> m_orders;
};

TOrdersWithComplementaryItemsOptions tst_OrdersWithComplementaryItems::quietOptions()
{
    TOrdersWithComplementaryItemsOptions options;
    options.ports.message = [this](const QString &text, TMessageKind) { m_told << text; };
    return options;
}

// An order of `kind` with a plain line and, when asked, a complimentary one; `finish` is "closed", "check",
// "open" or "forced".
qint64 tst_OrdersWithComplementaryItems::order(int kind, bool complimentary, const char *finish, const QDate &day)
{
    // The working date is set before the sale so the order is made on `day`, which lets the date
    // ranges below include or leave out the NextDay order.
    setWorkingDate(day);
    TSale sale;
    sale.kind = kind;
    sale.persons = 1;
    // The sale is left open so the lines below can still be added and the finish applied
    // afterwards.
    sale.close = false;
    // Only kind 3 gets a delivery charge; the form test later expects it to show as "1.500" for
    // the delivery order.
    sale.delivery = kind == 3 ? "1.500" : nullptr;
    const qint64 id = sell(sale);
    TOrderItemAddInfo added;
    // The complimentary line is added before the pizza, and the lines test expects it first with
    // its remarks.
    if (complimentary) {
        TOrderItemInput item;
        item.ItemID = 610;
        item.CategoryID = 22;
        item.NamePL = QStringLiteral("Lemonade");
        item.Quantity = 1;
        item.DisplayedPrice = item.SelectedPrice = item.BasePrice = m("1.250");
        item.Complimentary = true;
        item.Remarks = QStringLiteral("no ice");
        // A failed add stops the whole run, since every test relies on these orders.
        if (m_engine->AddItem(id, item, added).Code != QLatin1String("OK"))
            qFatal("complimentary line");
    }
    TOrderItemInput pizza;
    pizza.ItemID = 611;
    pizza.CategoryID = 21;
    pizza.NamePL = QStringLiteral("Pizza");
    pizza.Quantity = 2;
    pizza.DisplayedPrice = pizza.SelectedPrice = pizza.BasePrice = m("4.500");
    pizza.AddOnsNamesPL = QStringLiteral("Olives#Cheese");
    pizza.AddOnsIDs = QStringLiteral("11,12");
    if (m_engine->AddItem(id, pizza, added).Code != QLatin1String("OK"))
        qFatal("pizza");
    // Every order is sent to the kitchen before its finish is applied.
    TOrderKitchenSendInfo sent;
    m_engine->SendToKitchen(id, sent);
    const QString what = QString::fromLatin1(finish);
    // "open" matches none of these branches, so that order stays as sold.
    if (what == QLatin1String("closed")) {
        settle(id, sale, QStringLiteral("Cash"));
    } else if (what == QLatin1String("check")) {
        // The status is written straight to the table rather than through the engine.
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Check' WHERE Master_ID = %1").arg(id));
    } else if (what == QLatin1String("forced")) {
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Closed', Order_PayOption = 'Forced "
                                  "Closed' WHERE Master_ID = %1")
                       .arg(id));
    }
    return id;
}

void tst_OrdersWithComplementaryItems::initTestCase()
{
    // When the reports database can't be opened, every test is skipped with the reason returned.
    if (const QString why = openReports(false); !why.isEmpty())
        QSKIP(qPrintable(why));
    // Only three of the Day orders should be listed: the one without a complimentary line, the
    // open one and the forced one are left out.
    m_orders.insert(QStringLiteral("takeaway closed"), order(2, true, "closed"));
    m_orders.insert(QStringLiteral("dine-in closed"), order(1, true, "closed"));
    m_orders.insert(QStringLiteral("delivery check"), order(3, true, "check"));
    m_orders.insert(QStringLiteral("takeaway without"), order(2, false, "closed"));
    m_orders.insert(QStringLiteral("takeaway open"), order(2, true, "open"));
    m_orders.insert(QStringLiteral("takeaway forced"), order(2, true, "forced"));
    m_orders.insert(QStringLiteral("takeaway next day"), order(2, true, "closed", NextDay));
    // Gives the dine-in order remarks, which the form shows in its remarks box; the delivery order
    // has none.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Master_Remarks = 'Birthday table' WHERE Master_ID = %1")
                   .arg(m_orders.value(QStringLiteral("dine-in closed"))));
}

void tst_OrdersWithComplementaryItems::init()
{
    m_told.clear();
    // Each test runs with scripted dialogs, and cleanup ends them.
    scriptDialogs();
}

void tst_OrdersWithComplementaryItems::cleanup()
{
    endDialogs();
}

void tst_OrdersWithComplementaryItems::listsOrdersWithAComplimentaryLine_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QStringList>("expected"); // by kind, then the order's lines and number
    // Kind 1 (dine-in) comes before kind 2 (takeaway), which comes before kind 3 (delivery).
    QTest::newRow("one day") << Day << Day << QStringList{"dine-in closed", "takeaway closed", "delivery check"};
    // Both takeaway orders have the same kind, so the earlier-made one is listed first.
    QTest::newRow("both days") << Day << NextDay
                               << QStringList{"dine-in closed", "takeaway closed", "takeaway next day",
                                              "delivery check"};
    QTest::newRow("the next day alone") << NextDay << NextDay << QStringList{"takeaway next day"};
    // An empty range gives no rows, no current order and a current row of -1.
    QTest::newRow("a day without orders") << QDate(2024, 5, 11) << QDate(2024, 5, 11) << QStringList();
}

void tst_OrdersWithComplementaryItems::listsOrdersWithAComplimentaryLine()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QStringList, expected);
    // The controller takes only the ports from the options; it shows nothing until GetResults is
    // called.
    TOrdersWithComplementaryItemsController controller(scope(), quietOptions().ports);
    QVERIFY(controller.GetResults(start, end));
    QList<qint64> listed;
    for (int row = 0; row < controller.orders().rowCount(); ++row)
        listed << controller.orders().value(row, QStringLiteral("Master_ID")).toLongLong();
    QList<qint64> want;
    for (const QString &name : expected)
        want << m_orders.value(name);
    QCOMPARE(listed, want);
    // A non-empty result selects its first row.
    QCOMPARE(controller.hasCurrentOrder(), !expected.isEmpty());
    QCOMPARE(controller.currentRow(), expected.isEmpty() ? -1 : 0);
    // A successful query tells nothing.
    QVERIFY(m_told.isEmpty());
}

void tst_OrdersWithComplementaryItems::linesOfTheSelectedOrder()
{
    TOrdersWithComplementaryItemsController controller(scope(), quietOptions().ports);
    QVERIFY(controller.GetResults(Day, Day));
    // These are the lines of the current order, which is the first row after GetResults.
    const TCapturedRecordset &lines = controller.lines();
    // The first order's lines, one a unit: the lemonade, the two mixed grills of the sale and the two pizzas, by
    // seat, print and name.
    QStringList names;
    for (int row = 0; row < lines.rowCount(); ++row)
        names << lines.value(row, QStringLiteral("Item_Name_Full")).toString();
    // Add-ons stored as "Olives#Cheese" are shown one per line under an "Add-Ons:" heading.
    const QString pizza = QStringLiteral("Pizza\nAdd-Ons:\nOlives\nCheese");
    // The complimentary name gets " - Comp*" and its remarks as notes; the two pizzas of one
    // quantity-2 line appear as two rows.
    QCOMPARE(names, (QStringList{QStringLiteral("Lemonade - Comp*\nNotes: no ice"), QStringLiteral("Mixed Grill"),
                                 QStringLiteral("Mixed Grill"), pizza, pizza}));
    // Each row of the split line counts one unit.
    QCOMPARE(lines.value(4, QStringLiteral("QTY")).toInt(), 1);
    // The row's Taxed_Price must equal the stored Item_TaxedPrice of its detail, and it must be
    // above zero.
    QCOMPARE(TMoney::fromVariant(lines.value(4, QStringLiteral("Taxed_Price"))),
             money(m_db, QStringLiteral("SELECT Item_TaxedPrice FROM OrdersDetails WHERE Detail_ID = %1")
                             .arg(lines.value(4, QStringLiteral("Detail_ID")).toLongLong())));
    QVERIFY(TMoney::fromVariant(lines.value(4, QStringLiteral("Taxed_Price"))) > TMoney());
    // Another order: its own lines; no order: none.
    controller.setCurrentRow(2);
    QCOMPARE(controller.currentValue(QStringLiteral("Master_ID")).toLongLong(),
             m_orders.value(QStringLiteral("delivery check")));
    QCOMPARE(controller.lines().rowCount(), 5);
    QCOMPARE(controller.lines().value(0, QStringLiteral("Item_Name_Full")).toString(),
             QStringLiteral("Lemonade - Comp*\nNotes: no ice"));
    // Row -1 means no order, so the lines are empty and current values are invalid.
    controller.setCurrentRow(-1);
    QCOMPARE(controller.lines().rowCount(), 0);
    QVERIFY(!controller.currentValue(QStringLiteral("Master_ID")).isValid());
}

void tst_OrdersWithComplementaryItems::itemNameFull_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("addOns");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Pizza"
                           << ""
                           << ""
                           << "Pizza";
    // Whitespace-only remarks and add-ons add nothing to the name.
    QTest::newRow("blank remarks and add-ons") << "Pizza"
                                               << "  "
                                               << " "
                                               << "Pizza";
    // Remarks are trimmed before being shown after "Notes: ".
    QTest::newRow("remarks") << "Pizza"
                             << " extra hot "
                             << ""
                             << "Pizza\nNotes: extra hot";
    QTest::newRow("add-ons") << "Pizza"
                             << ""
                             << "Olives#Cheese"
                             << "Pizza\nAdd-Ons:\nOlives\nCheese";
    // When both are present, the notes come before the add-ons.
    QTest::newRow("both") << "Pizza"
                          << "extra hot"
                          << "Olives#Cheese"
                          << "Pizza\nNotes: extra hot\nAdd-Ons:\nOlives\nCheese";
}

void tst_OrdersWithComplementaryItems::itemNameFull()
{
    QFETCH(QString, name);
    QFETCH(QString, remarks);
    QFETCH(QString, addOns);
    QFETCH(QString, expected);
    QCOMPARE(TOrdersWithComplementaryItemsController::OrderDetailedQCalcFields(name, remarks, addOns), expected);
}

void tst_OrdersWithComplementaryItems::kindIcons()
{
    using C = TOrdersWithComplementaryItemsController;
    // Kinds 1, 2, 3 and 6 map to icons 0 to 3; kinds 5 and 0 get -1, meaning no icon.
    QCOMPARE((QList<int>{C::OrderKindIconIndex(1), C::OrderKindIconIndex(2), C::OrderKindIconIndex(3),
                         C::OrderKindIconIndex(6), C::OrderKindIconIndex(5), C::OrderKindIconIndex(0)}),
             (QList<int>{0, 1, 2, 3, -1, -1}));
    // A tip gets thousands grouping and at least two decimals: "1234.5" becomes "1,234.50", while
    // "0.125" keeps all three decimals.
    QCOMPARE(C::OrderTipGetText(QVariant(QStringLiteral("1234.5"))), QStringLiteral("1,234.50"));
    QCOMPARE(C::OrderTipGetText(QVariant(QStringLiteral("0.125"))), QStringLiteral("0.125"));
}

void tst_OrdersWithComplementaryItems::formShowsTheSelectedOrder()
{
    TTerminalScope s = scope();
    // Fixing the working date at Day makes both date pickers open on Day.
    s.WorkingDateReader = [] { return QDateTime(Day, QTime(0, 0)); };
    TOrdersWithComplementaryItemsForm form(s, quietOptions());
    QCOMPARE(form.windowTitle(), QStringLiteral("Orders With Complimentary Items"));
    QCOMPARE(form.dtp_Start_Date->date(), Day);
    QCOMPARE(form.dtp_End_Date->date(), Day);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Nothing until "Show Orders".
    QCOMPARE(form.grid_DineInOrders->model()->rowCount(), 0);
    QCOMPARE(form.Button1->text(), QStringLiteral("Show Orders"));
    form.Button1->click();
    // The button runs the same query as the one-day case, so it lists three orders and selects the
    // first, the dine-in one.
    QCOMPARE(form.grid_DineInOrders->model()->rowCount(), 3);
    QCOMPARE(form.grid_DineInOrders->currentIndex().row(), 0);
    const qint64 dineIn = m_orders.value(QStringLiteral("dine-in closed"));
    QCOMPARE(form.detailValue(QStringLiteral("Master_ID"))->text(), QString::number(dineIn));
    QCOMPARE(form.detailValue(QStringLiteral("Financial_Status"))->text(), QStringLiteral("Closed"));
    QCOMPARE(form.detailValue(QStringLiteral("Order_PayOption"))->text(), QStringLiteral("Cash"));
    // Value_Net is shown with the money format of FormatSettings.
    QCOMPARE(form.detailValue(QStringLiteral("Value_Net"))->text(),
             FormatSettings::FormatMoney(
                 money(m_db, QStringLiteral("SELECT Value_Net FROM OrdersMaster WHERE Master_ID = %1").arg(dineIn))));
    QCOMPARE(form.mem_Master_Remarks->toPlainText(), QStringLiteral("Birthday table"));
    // The delivery charge row is hidden for an order that isn't a delivery.
    QVERIFY(!form.detailRowShown(QStringLiteral("Delivery_Charges")));
    QCOMPARE(form.grid_OrderDetails->model()->rowCount(), 5);
    // Picking the delivery order's panel shows its charge row and its lines.
    const QModelIndex delivery = form.grid_DineInOrders->model()->index(2, 0);
    // A real click on row 2 must move the controller's current row and refresh the panel and the
    // lines.
    QTest::mouseClick(form.grid_DineInOrders->viewport(), Qt::LeftButton, {},
                      form.grid_DineInOrders->visualRect(delivery).center());
    QCOMPARE(form.controller()->currentRow(), 2);
    QCOMPARE(form.detailValue(QStringLiteral("Master_ID"))->text(),
             QString::number(m_orders.value(QStringLiteral("delivery check"))));
    QCOMPARE(form.detailValue(QStringLiteral("Financial_Status"))->text(), QStringLiteral("Check"));
    QVERIFY(form.detailRowShown(QStringLiteral("Delivery_Charges")));
    QCOMPARE(form.detailValue(QStringLiteral("Delivery_Charges"))->text(), QStringLiteral("1.500"));
    // The delivery order has no remarks, so the remarks box from the previous order is cleared.
    QVERIFY(form.mem_Master_Remarks->toPlainText().isEmpty());
    // An empty range clears the panels and the details.
    form.dtp_Start_Date->setDate(QDate(2024, 5, 11));
    form.dtp_End_Date->setDate(QDate(2024, 5, 11));
    form.Button1->click();
    QCOMPARE(form.grid_DineInOrders->model()->rowCount(), 0);
    QVERIFY(form.detailValue(QStringLiteral("Master_ID"))->text().isEmpty());
    QCOMPARE(form.grid_OrderDetails->model()->rowCount(), 0);
    QVERIFY(m_told.isEmpty());
}

void tst_OrdersWithComplementaryItems::databaseErrorIsToldAndEmptiesTheList()
{
    TTerminalScope s = scope();
    // This controller runs on the working connection and must succeed.
    TOrdersWithComplementaryItemsController controller(s, quietOptions().ports);
    QVERIFY(controller.GetResults(Day, Day));
    // A default QSqlDatabase has no open connection, so the query fails.
    s.Connection = QSqlDatabase(); // no connection: the statement fails
    TOrdersWithComplementaryItemsController broken(s, quietOptions().ports);
    // On failure GetResults returns false, reports exactly one message, and leaves no rows and no
    // current order.
    QVERIFY(!broken.GetResults(Day, Day));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(broken.orders().rowCount(), 0);
    QVERIFY(!broken.hasCurrentOrder());
}

// The screen with its orders and a selected one, left to right and right to left, at both sizes.
void tst_OrdersWithComplementaryItems::pictures()
{
    TTerminalScope s = scope();
    s.WorkingDateReader = [] { return QDateTime(Day, QTime(0, 0)); };
    // Each direction gets its own form, so the first form's direction does not affect the second.
    for (const bool rightToLeft : {false, true}) {
        TOrdersWithComplementaryItemsForm form(s, quietOptions());
        if (rightToLeft)
            form.setLayoutDirection(Qt::RightToLeft);
        // With the end date on NextDay, four orders are listed, and row 3 is the delivery order,
        // so the pictures include its charge row.
        form.dtp_End_Date->setDate(NextDay);
        verifyPictures(
            form,
            QStringLiteral("TOrdersWithComplementaryItemsForm%1").arg(rightToLeft ? QStringLiteral("-rtl") : QString()),
            [&form] {
                // Fills the screen before the pictures are taken: it lists the orders, then
                // selects the delivery order.
                form.Button1->click();
                form.controller()->setCurrentRow(3);
            });
    }
}

QTEST_MAIN(tst_OrdersWithComplementaryItems)
#include "tst_orderswithcomplementaryitems.moc"
