// The move-item dialog on the demo outlet: which orders it offers, the refusal without a choice, and its choice
// handed to the engine's move, which tells both orders' viewers.
#include "OrdersScreenFixture.h"
#include "controls/StyleManagerUnit.h"
#include "screenforms/MoveItemToTableUnit.h"
#include "screens/MoveItemToTableController.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

class tst_MoveItemToTable : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The style is set once, before any form is built, so every picture uses it.
        TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
        seedDemo();
    }
    void init();

    void listsTheOtherOpenDineInOrders();
    void confirmNeedsARow();
    void chosenOrderTakesTheItem();
    void pictures_data();
    void pictures();

private:
    // Texts reported through the controller's message port; the list test expects none.
    QStringList m_messages;
};

// Orders 501 to 503 are open dine-in orders; 504 is takeaway, and 505 and 506 are dine-in at Check
// and Closed. Seen from 501, only 502 and 503 qualify.
void tst_MoveItemToTable::init()
{
    resetDemo();
    m_messages.clear();
    addDemoOrder(501, TOrderKind::DineIn, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), QStringLiteral("0"),
                 QStringLiteral("Hall B"));
    addDemoOrder(502, TOrderKind::DineIn, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), QStringLiteral("0"),
                 QStringLiteral("Hall B"));
    addDemoOrder(503, TOrderKind::DineIn, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), QStringLiteral("0"),
                 QStringLiteral("Hall A"));
    addDemoOrder(504, TOrderKind::Takeaway);
    addDemoOrder(505, TOrderKind::DineIn, QStringLiteral("Check"));
    addDemoOrder(506, TOrderKind::DineIn, QStringLiteral("Closed"));
    // The same kind of order in another outlet of the restaurant is never offered.
    OrderTestOutlet::exec(m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, "
                                               "Master_ID, Order_Seq, Order_Kind, Working_Date, Financial_Status, "
                                               "Order_Upper_Line) VALUES (%1, %2, %3, 507, 7, 1, '2025-03-14', "
                                               "'Open', 'Elsewhere')")
                                    .arg(m_demo.customerId)
                                    .arg(m_demo.restaurantId)
                                    .arg(m_demo.outletId + 1));
}

void tst_MoveItemToTable::listsTheOtherOpenDineInOrders()
{
    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    TMoveItemToTableController c(scope(), ports);
    c.Current_Master_ID = 501;
    // Load fills candidates from the outlet's open dine-in orders other than Current_Master_ID.
    c.Load();
    QStringList listed;
    for (int row = 0; row < c.candidates().rowCount(); ++row)
        listed << QStringLiteral("%1 %2 %3")
                      .arg(c.candidates().value(row, QStringLiteral("Master_ID")).toString(),
                           c.candidates().value(row, QStringLiteral("Order_Upper_Line")).toString(),
                           c.candidates().value(row, QStringLiteral("Order_Seq")).toString());
    // 503 in Hall A is listed before 502 in Hall B, so Confirm(1) picks 502.
    QCOMPARE(listed, QStringList({QStringLiteral("503 Hall A 503"), QStringLiteral("502 Hall B 502")}));
    QVERIFY(c.Confirm(1));
    QCOMPARE(c.New_Master_ID, 502);
    QVERIFY(m_messages.isEmpty());
}

void tst_MoveItemToTable::confirmNeedsARow()
{
    // The scripted dialogs record message boxes, so the refusal text can be read back below.
    ScriptedDialogs dialogs;
    TMoveItemToTableForm form(scope(), 501);
    QVERIFY(form.Load());
    QCOMPARE(form.grd_Orders->model()->rowCount(), 2);
    // Confirm with no row selected shows the refusal, leaves the dialog rejected and keeps
    // New_Master_ID at 0.
    form.btn_Confirm->click();
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Please Choose The New Dining Table !")});
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(form.New_Master_ID(), 0);

    // With no other open dine-in order there is nothing to choose either.
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Check' "
                                               "WHERE Master_ID IN (502, 503)"));
    // Built with empty ports, since no message is expected here.
    TMoveItemToTableController alone(scope(), {});
    alone.Current_Master_ID = 501;
    alone.Load();
    QCOMPARE(alone.candidates().rowCount(), 0);
    // Confirm refuses row 0 when there are no rows.
    QVERIFY(!alone.Confirm(0));
}

void tst_MoveItemToTable::chosenOrderTakesTheItem()
{
    addDemoLine(501, 9001, 1201, 103, QStringLiteral("Classic Beef Burger"), QStringLiteral("3.500"));
    addDemoLine(501, 9002, 1301, 104, QStringLiteral("Fresh Orange Juice"), QStringLiteral("1.500"));
    ScriptedDialogs dialogs;
    // The scripted answer selects row 1, order 502 as in the list test, confirms, and returns the
    // dialog's result.
    dialogs.answerNext([](QDialog &d) {
        auto *grid = d.findChild<QTableView *>(QStringLiteral("grd_Orders"));
        grid->selectRow(1); // Hall B
        d.findChild<QPushButton *>(QStringLiteral("btn_Confirm"))->click();
        return d.result();
    });
    qint64 destination = 0;
    // On acceptance Execute writes the chosen Master_ID into destination.
    QVERIFY(TMoveItemToTableForm::Execute(scope(), 501, destination));
    QCOMPARE(dialogs.log(), QStringList{QStringLiteral("TMoveItemToTableForm Move Item To Table Form")});
    QCOMPARE(destination, 502);

    // The spy starts after the dialog, so it counts only the signals from MoveItem.
    QSignalSpy changed(m_engine->events(), &TOrderEvents::orderChanged);
    const TOrderFunctionResult result = m_engine->MoveItem(501, destination, 9001);
    QVERIFY2(result.isOk(), qPrintable(result.Desc));
    QCOMPARE(scalar(QStringLiteral("SELECT Master_ID FROM OrdersDetails WHERE Detail_ID = 9001")).toLongLong(), 502);
    QList<qint64> told;
    for (const QList<QVariant> &call : changed)
        told << call.at(0).toLongLong();
    // Sorted because the order of the two orderChanged signals is not checked.
    std::sort(told.begin(), told.end());
    QCOMPARE(told, (QList<qint64>{501, 502}));
    // Both orders were recalculated with the line where it now is.
    QCOMPARE(scalar(QStringLiteral("SELECT Value_Grand FROM OrdersMaster WHERE Master_ID = 502")).toString(),
             QStringLiteral("3.500"));
    QCOMPARE(scalar(QStringLiteral("SELECT Value_Grand FROM OrdersMaster WHERE Master_ID = 501")).toString(),
             QStringLiteral("1.500"));

    // Cancel leaves the destination untouched.
    dialogs.answerNext([](QDialog &) { return int(QDialog::Rejected); });
    qint64 untouched = 0;
    QVERIFY(!TMoveItemToTableForm::Execute(scope(), 501, untouched));
    QCOMPARE(untouched, 0);
}

void tst_MoveItemToTable::pictures_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void tst_MoveItemToTable::pictures()
{
    QFETCH(QSize, size);
    // The form sits centred as a child of a screen-sized backdrop, so the picture shows it at that
    // resolution.
    QWidget screen;
    screen.resize(size);
    QPalette backdrop = screen.palette();
    backdrop.setColor(QPalette::Window, QColor(0x56, 0x60, 0x6b));
    screen.setPalette(backdrop);
    screen.setAutoFillBackground(true);
    TMoveItemToTableForm form(scope(), 501, &screen);
    // Qt::Widget makes the form a child widget instead of its own dialog window.
    form.setWindowFlags(Qt::Widget);
    QVERIFY(form.Load());
    form.grd_Orders->selectRow(0);
    form.adjustSize();
    // The form must fit on the screen at both sizes.
    QVERIFY(form.width() <= size.width() && form.height() <= size.height());
    form.move((size.width() - form.width()) / 2, (size.height() - form.height()) / 2);
    screen.show();
    form.show();
    // Lets layouts settle before sizes are measured.
    QCoreApplication::processEvents();
    for (QPushButton *b : {form.btn_Confirm, form.btn_Cancel})
        QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->objectName()));
    QVERIFY(form.grd_Orders->rowHeight(0) >= 48);
    // The picture name carries the size, such as move-item-1024x768.
    PELVORO_VERIFY_PICTURE(&screen, QStringLiteral("screens"),
                           QStringLiteral("move-item-%1x%2").arg(size.width()).arg(size.height()));
}

QTEST_MAIN(tst_MoveItemToTable)
#include "tst_moveitemtotable.moc"
