// The order browsers' screens offscreen: the filters reach the controller, the cards and details follow the current
// order, the switch screens' waiter lists, and pictures of every screen held to the fit rules.
#include "../printing/PrintingFixtures.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalConstants.h"
#include "screenforms/OrderBrowserForms.h"
#include "screenforms/OrderBrowserView.h"
#include "screenforms/SwitchOrderForms.h"
#include "support/OrderTestCase.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/TapDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

// Drives the reprint, reopen, force-close, customer-history and two switch screens offscreen
// against the outlet test database. It checks that filter changes reach the orders grid, that the
// order number, details and lines follow the current order, and that the switch screens load their
// waiter lists and save with them. It also takes pictures of every screen at two sizes and in both
// layout directions. Each test starts from resetOutlet with a single category and every section
// and table active, and scope() pins the working date the date filter opens on. waiters() supplies
// a loader that answers at once, while switchTableWaiterList holds its answer back to test the
// loading state.
class tst_OrderBrowserForms : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void reprintFiltersAndDetails();
    void reopenScreen();
    void switchTableWaiterList();
    void switchWaiterScreen();
    void pictures();

private:
    TTerminalScope scope() const;
    void demoOrders();
    // Returns a loader that calls done at once with "Waiter One" and "Waiter Two" and an empty
    // second argument.
    TPosUserCombo::TLoader waiters() const
    {
        return [](QObject *, TPosUserCombo::TDone done) {
            done(QStringList{QStringLiteral("Waiter One"), QStringLiteral("Waiter Two")}, QString());
        };
    }
};

void tst_OrderBrowserForms::initTestCase()
{
    // The whole test case is skipped, with the returned reason, when the outlet database cannot be
    // opened.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    FormatSettings::ApplyFormatSettings(3);
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_OrderBrowserForms::init()
{
    resetOutlet();
    // Only category 1 is left, and every section and table is made active.
    exec(m_db, QStringLiteral("DELETE FROM MenusCategories"));
    addCategory(m_db, 1, QStringLiteral("Grills"), QStringLiteral("المشويات"), 2);
    exec(m_db, QStringLiteral("UPDATE DinnerSections SET isActive=1"));
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isActive=1"));
}

TTerminalScope tst_OrderBrowserForms::scope() const
{
    TTerminalScope s = outletScope(m_db).Terminal;
    // The working date is fixed at midnight of the day the demo orders close on, and the browser's
    // date filter opens on it.
    s.WorkingDateReader = [] { return QDateTime(QDate(2024, 5, 1), QTime(0, 0)); };
    return s;
}

void tst_OrderBrowserForms::demoOrders()
{
    // Four orders, one of each kind. Order 3 has status "Check" and the rest "Closed".
    const struct {
        qint64 id;
        int kind;
        const char *status;
        const char *upper;
        const char *lower;
        const char *net;
    } orders[] = {
        {1, TOrderKind::Takeaway, "Closed", "Takeaway", "0555 123 456", "31.050"},
        {2, TOrderKind::DineIn, "Closed", "Hall", "T101", "58.650"},
        {3, TOrderKind::DirectDelivery, "Check", "Delivery", "0555 987 654", "44.850"},
        {4, TOrderKind::DeliveryCompany, "Closed", "Fast Eats", "FE-2231", "23.000"},
    };
    for (const auto &o : orders) {
        addOrder(m_db, o.id, o.kind, QLatin1String(o.status));
        // The net doubles as the grand total, and VAT is worked back as 15/115 of it: 31.050 gives
        // 4.050. Every order also gets a 1.5 tip, cash payment, one cashier, the same close time
        // and a remark.
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Upper_Line='%1', Order_Downer_Line='%2', "
                                  "Value_Grand=%3, Value_Net=%3, Tax_VAT=ROUND(%3 * 15 / 115, 3), Order_Tips=1.5, "
                                  "Order_PayOption='Cash', Cashier_Name='Cashier One', Close_DateTime='2024-05-01 "
                                  "21:30', Master_Remarks='Window table' WHERE Master_ID=%4")
                       .arg(QLatin1String(o.upper), QLatin1String(o.lower), QLatin1String(o.net))
                       .arg(o.id));
        // Line IDs are the order ID times 10 plus 1 to 4, so they never collide across orders.
        // Each order gets a Mixed Grill with two add-ons, two Hummus lines and a Service fee line.
        addLine(m_db, o.id, o.id * 10 + 1,
                TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي مشكلة"), 1, QStringLiteral("Food"),
                      QStringLiteral("24.500"), QStringLiteral("Garlic Sauce#Extra Bread#")});
        addLine(m_db, o.id, o.id * 10 + 2, TLine{QStringLiteral("Hummus"), QStringLiteral("حمص")});
        addLine(m_db, o.id, o.id * 10 + 3, TLine{QStringLiteral("Hummus"), QStringLiteral("حمص")});
        addLine(m_db, o.id, o.id * 10 + 4,
                TLine{QStringLiteral("Service"), QString(), 0, QStringLiteral("Fees"), QStringLiteral("2.000")});
    }
}

// The reprint screen lists 3 of the 4 demo orders on the working date. The order shown is 4, with
// tip 1.50, net 23.00, total with tips 24.50 (23.00 + 1.50) and three lines. Searching the field
// at index 3 for "123" leaves only order 1, whose lower line holds "123", and leaves the phrase
// selected. Moving the date back one day empties the grid and clears the order number.
void tst_OrderBrowserForms::reprintFiltersAndDetails()
{
    demoOrders();
    ScriptedDialogs dialogs;
    TRePrintReceipetForm form(scope(), {});
    TOrderBrowserView *view = form.view();
    QCOMPARE(form.windowTitle(), QStringLiteral("Re-Print Receipet"));
    QCOMPARE(view->dt_Order_Date->date(), QDate(2024, 5, 1));
    QCOMPARE(view->grid_DineInOrders->model()->rowCount(), 3);
    QCOMPARE(view->lbl_OrderNo->text(), QStringLiteral("4"));
    QCOMPARE(view->detailValue(QStringLiteral("Registered Tip"))->text(), QStringLiteral("1.50"));
    QCOMPARE(view->detailValue(QStringLiteral("Net"))->text(), QStringLiteral("23.00"));
    QCOMPARE(view->lbl_TotalWithTips->text(), QStringLiteral("24.50"));
    QCOMPARE(view->linesModel()->rowCount(), 3);
    view->cb_Search_By->setCurrentIndex(3);
    view->edt_Search_Phrase->setText(QStringLiteral("123"));
    QTest::keyClick(view->edt_Search_Phrase, Qt::Key_Return);
    QCOMPARE(view->grid_DineInOrders->model()->rowCount(), 1);
    QCOMPARE(view->lbl_OrderNo->text(), QStringLiteral("1"));
    QCOMPARE(view->edt_Search_Phrase->selectedText(), QStringLiteral("123"));
    view->dt_Order_Date->setDate(QDate(2024, 4, 30));
    QCOMPARE(view->grid_DineInOrders->model()->rowCount(), 0);
    QCOMPARE(view->lbl_OrderNo->text(), QString());
    QVERIFY(dialogs.messages().isEmpty());
}

// The reopen screen lists all four orders and shows the close-time row. Button1, with an approval
// port that returns a default answer, shows no message and stays enabled.
void tst_OrderBrowserForms::reopenScreen()
{
    demoOrders();
    ScriptedDialogs dialogs;
    TOrderBrowserPorts ports;
    ports.ports.approve = [](const QString &, const QString &) { return TApprovalAnswer(); };
    TReOpenOrderForm form(scope(), m_engine.get(), ports);
    QCOMPARE(form.view()->grid_DineInOrders->model()->rowCount(), 4);
    // The close time's row is there for a closed order.
    QVERIFY(!form.view()->detailValue(QStringLiteral("Closed"))->isHidden());
    form.Button1->click();
    QVERIFY(dialogs.messages().isEmpty());
    QVERIFY(form.Button1->isEnabled());

    // An order's sequence typed on the on-screen keyboard, which opens on its numbers and is titled after the
    // field's label: "Go" searches for what was typed.
    const std::unique_ptr<TTouchKeyboard> keyboard = CreateTouchKeyboard1();
    TOrderBrowserView *view = form.view();
    QCOMPARE(view->cb_Search_By->currentText(), QStringLiteral("Order Seq."));
    QVERIFY(TapDriver::tap(view->edt_Search_Phrase));
    QVERIFY(keyboard->IsOpen());
    QCOMPARE(keyboard->Popup()->Mode(), kmNumeric);
    QCOMPARE(keyboard->Popup()->Title(), QStringLiteral("Search Phrase"));
    keyboard->Close();
    QVERIFY(TapDriver::typeOnKeyboard(view->edt_Search_Phrase, QStringLiteral("3")));
    QVERIFY(TapDriver::tap(view->btn_ApplyFilters));
    QCOMPARE(view->grid_DineInOrders->model()->rowCount(), 1);
    QCOMPARE(view->lbl_OrderNo->text(), QStringLiteral("3"));
}

// The loader keeps done in pending instead of answering, so the combo shows the loading text and
// Save refuses with "Please select a waiter". Calling pending afterwards fills the list and
// selects "Waiter One", though it was passed second, and Save then succeeds.
void tst_OrderBrowserForms::switchTableWaiterList()
{
    addOrder(m_db, 1, TOrderKind::DineIn, TFinancialStatus::Open);
    // The order's table is marked occupied, so the screen has a table to switch from.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1 WHERE DT_ID=%1").arg(TableId));
    ScriptedDialogs dialogs;
    TPosUserCombo::TDone pending;
    TSwitchOrderChangeTableForm form(scope(), m_engine.get(),
                                     [&pending](QObject *, TPosUserCombo::TDone done) { pending = std::move(done); });
    QCOMPARE(form.cb_NewWaiter->currentText(), TPosUserCombo::LoadingText);
    form.btn_Save->click();
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Please select a waiter")});
    pending(QStringList{QStringLiteral("Waiter Two"), QStringLiteral("Waiter One")}, QString());
    QCOMPARE(form.cb_NewWaiter->selectedName(), QStringLiteral("Waiter One"));
    form.btn_Save->click();
    QCOMPARE(dialogs.messages().last(), QStringLiteral("Switching Done Successfully!"));
}

// With the loader answering at once, LoadWaiters fills the lists and enables Save. From starts on
// Waiter One. Setting To to index 1 and saving moves order 1 to Waiter Two in OrdersMaster and
// accepts the dialog.
void tst_OrderBrowserForms::switchWaiterScreen()
{
    addOrder(m_db, 1, TOrderKind::Takeaway, TFinancialStatus::Open);
    ScriptedDialogs dialogs;
    TSwitchOrderChangeWaiterForm form(scope(), m_engine.get(), waiters());
    form.LoadWaiters();
    QVERIFY(form.btn_Save->isEnabled());
    QCOMPARE(form.cb_From->selectedName(), QStringLiteral("Waiter One"));
    form.cb_To->setCurrentIndex(1);
    form.btn_Save->click();
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Switching Done Successfully!")});
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Waiter_Name FROM OrdersMaster WHERE Master_ID=1")).toString(),
             QStringLiteral("Waiter Two"));
}

// Adds an open dine-in order 5 on the occupied table beside the demo orders. It then pictures each
// of the six screens left to right at both sizes and right to left at 1024x768, building each
// screen fresh inside its own block.
void tst_OrderBrowserForms::pictures()
{
    demoOrders();
    addOrder(m_db, 5, TOrderKind::DineIn, TFinancialStatus::Open);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Upper_Line='Hall', Order_Downer_Line='T101' WHERE "
                              "Master_ID=5"));
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1 WHERE DT_ID=%1").arg(TableId));
    ScriptedDialogs dialogs;
    // Left to right at both sizes, then right to left at 1024 x 768 ("-rtl").
    bool rtl = false;
    // rtl is captured by reference, so each call follows the direction the loop last set. For each
    // size it resizes, shows, lets events run and checks the picture, then hides the widget once
    // every size is done.
    auto shoot = [&rtl](QWidget &w, const QString &name) {
        const QList<QSize> sizes = rtl ? QList<QSize>{QSize(1024, 768)} : QList<QSize>{{1024, 768}, {1920, 1080}};
        for (const QSize size : sizes) {
            w.resize(size);
            w.show();
            QCoreApplication::processEvents();
            PELVORO_VERIFY_PICTURE(&w, QStringLiteral("screens"),
                                   QStringLiteral("%1%2-%3x%4")
                                       .arg(name, rtl ? QStringLiteral("-rtl") : QString())
                                       .arg(size.width())
                                       .arg(size.height()));
        }
        w.hide();
    };
    // Restores left-to-right when the test leaves, even when a picture check fails and returns
    // early, so the application is not left right to left.
    const auto restoreDirection = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    for (const bool rightToLeft : {false, true}) {
        rtl = rightToLeft;
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        {
            TRePrintReceipetForm form(scope(), {});
            shoot(form, QStringLiteral("reprint"));
        }
        {
            TReOpenOrderForm form(scope(), m_engine.get(), {});
            shoot(form, QStringLiteral("reopen-order"));
        }
        {
            TForceCloseOrderForm form(scope(), m_engine.get(), {});
            shoot(form, QStringLiteral("force-close"));
        }
        {
            TCustomerHistoryForm form(scope(), {});
            // "0555" matches the lower line of orders 1 and 3, so the history picture has rows to
            // show.
            form.view()->edt_Search_Phrase->setText(QStringLiteral("0555"));
            form.view()->ApplyFilters();
            shoot(form, QStringLiteral("customer-history"));
        }
        {
            TSwitchOrderChangeTableForm form(scope(), m_engine.get(), waiters());
            shoot(form, QStringLiteral("switch-table"));
        }
        {
            TSwitchOrderChangeWaiterForm form(scope(), m_engine.get(), waiters());
            shoot(form, QStringLiteral("switch-waiter"));
        }
    }
}

QTEST_MAIN(tst_OrderBrowserForms)
#include "tst_orderbrowserforms.moc"
