// The order dialogs against the sandbox back office and the engine: a delivery order for a new guest, a
// delivery-company order, a discount from the list and two fees, driven by synthetic taps; the engine's stored header
// equals what the dialogs showed. Also the delivery dialogs' own rules and their lifetime.
#include "OrdersScreenFixture.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UTouchCalcEdit.h"
#include "screenforms/DiscountUnit.h"
#include "screenforms/FeesIntakeUnit.h"
#include "screenforms/OrderDialogsWiring.h"
#include "screenforms/OrderKindDialogs.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// Drives the order-taking dialogs with synthetic clicks and key presses while a sandboxed back
// office answers their HTTP requests, then checks what each dialog hands back or what the order
// engine stored from it. ScriptedDialogs runs each queued answerNext callback against the next
// modal dialog that opens and keeps every message the dialogs show, so a test queues its answers
// before calling a static Execute, in the order the dialogs will open. initTestCase seeds the demo
// data and starts the sandbox once; init clears data, scripts and recorded requests before each
// test; cleanup waits for requests still in flight. QVERIFY_OK fails the test with the result's
// Desc text whenever an engine call does not return ok.
#define QVERIFY_OK(call)                                                                                               \
    do {                                                                                                               \
        const TOrderFunctionResult r_ = (call);                                                                        \
        QVERIFY2(r_.isOk(), qPrintable(r_.Desc));                                                                      \
    } while (false)

namespace {

// Turns a literal amount into TMoney by dereferencing what TMoney::parse returns, so callers pass
// only text that parses, as every call here does.
TMoney m(const QString &text)
{
    return *TMoney::parse(text);
}

// A dialog held to a screen of `screen` size, the terminal's 1024 x 768 unless told.
void savePicture(QWidget *widget, const QString &name, QSize screen = QSize(1024, 768))
{
    widget->show();
    // Lets the pending layout and paint events run, so the picture is taken of the laid-out dialog
    // rather than its first unpolished state.
    QCoreApplication::processEvents();
    // Under a right-to-left layout the name gains "-rtl", so the normal and mirrored pictures of
    // one dialog are kept under separate names.
    const QString rtl = QApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("-rtl") : QString();
    PELVORO_VERIFY_PICTURE(widget, QStringLiteral("screens"), name + rtl, nullptr, screen);
    widget->hide();
}

} // namespace

class tst_OrderDialogsFlow : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void orderKindAndTakeaway_data();
    void orderKindAndTakeaway();
    void addressSearchAndHistory();
    void addressEntryRefusesBlankPhone();
    void deliveryChargeRefusals();
    void companyRefusals_data();
    void companyRefusals();
    void driverListFailure();
    void lateCompletionAfterClose();
    void deliveryOrderForANewGuest();
    void deliveryCompanyOrder();
    void commandsReachEveryDialog();
    void pictures();

private:
    // Created once in initTestCase, only after the demo data seeds; init configures it and clears
    // its scripts and recorded requests before each test.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_OrderDialogsFlow::initTestCase()
{
    // Set before any dialog is built, so every dialog in these tests is laid out and pictured in
    // this style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    // The sandbox is started only once the demo data is in place.
    if (!seedDemo())
        return;
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_OrderDialogsFlow::init()
{
    resetDemo();
    m_sandbox->configureClients(5000);
    // Scripts left by an earlier test would otherwise answer this test's calls; clearing the
    // recorded requests lets a test assert that none was sent, as the blank-phone search does.
    m_sandbox->clearScripts();
    m_sandbox->clearRequests();
}

void tst_OrderDialogsFlow::cleanup()
{
    // Waits up to 20000 ms for every HTTP request still in flight and fails the test if any
    // remains, so a late reply cannot land while the next test runs; processEvents then delivers
    // the queued completions.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_OrderDialogsFlow::orderKindAndTakeaway_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("kind");
    // Each row names the button tapped and the kind Execute must hand back; the mobile-app button
    // yields DeliveryCompany, and the cancel row's 0 means Execute returns false and leaves chosen
    // at -1.
    QTest::newRow("dine in") << "btn_DineIn" << TOrderKind::DineIn;
    QTest::newRow("takeaway") << "btn_Takeaway" << TOrderKind::Takeaway;
    QTest::newRow("direct delivery") << "btn_DirectDelivery" << TOrderKind::DirectDelivery;
    QTest::newRow("mobile app") << "btn_MobileApp" << TOrderKind::DeliveryCompany;
    QTest::newRow("cancel") << "btn_Cancel" << 0;
}

void tst_OrderDialogsFlow::orderKindAndTakeaway()
{
    QFETCH(QString, button);
    QFETCH(int, kind);
    ScriptedDialogs dialogs;
    // The click accepts or rejects the dialog, and the callback returns whatever result that click
    // left on it, which Execute then reports.
    dialogs.answerNext([&](QDialog &d) {
        d.findChild<QPushButton *>(button)->click();
        return d.result();
    });
    // A sentinel the cancelled dialog must leave untouched, checked by the comparison two lines
    // below.
    int chosen = -1;
    QCOMPARE(TChooseOrderKindForm::Execute(chosen), kind != 0);
    QCOMPARE(chosen, kind != 0 ? kind : -1);

    // Enter in the mobile edit confirms; the texts come back trimmed, the name preset to "Guest".
    dialogs.answerNext([](QDialog &d) {
        // The cast holds only because the next dialog to open is the takeaway form; queuing the
        // answers in another order would make it misread the dialog.
        auto &form = static_cast<TTakeawayRemarksForm &>(d);
        // Rejecting when the preset name is missing makes Execute return false, so the QVERIFY
        // below fails instead of the test reading a wrong name.
        if (form.edt_Customer_Name->text() != QLatin1String("Guest"))
            return int(QDialog::Rejected);
        // The surrounding spaces are there to show the dialog trims the mobile before handing it
        // back.
        form.edt_Mobile_Number->setText(QStringLiteral(" 0551234567 "));
        QTest::keyClick(form.edt_Mobile_Number, Qt::Key_Return);
        return d.result();
    });
    QString name, mobile;
    QVERIFY(TTakeawayRemarksForm::Execute(name, mobile));
    QCOMPARE(name, QStringLiteral("Guest"));
    QCOMPARE(mobile, QStringLiteral("0551234567"));
}

void tst_OrderDialogsFlow::addressSearchAndHistory()
{
    ScriptedDialogs dialogs;
    // Built directly rather than through Execute, so the test can set edits and click buttons
    // between its checks.
    TChooseDeliveryAddressForm form(scope(), QStringLiteral("SAR"));
    form.show();
    // The grid shows its caption, not the column's name.
    QCOMPARE(
        form.grd_Addresses->model()->headerData(TDeliveryAddressesModel::colCustomer_Name, Qt::Horizontal).toString(),
        QStringLiteral("Customer Name"));
    // A blank phone searches nothing, and the dialog says what to type.
    QVERIFY(form.lbl_Hint->isHidden());
    form.edt_Phone->setText(QStringLiteral("   "));
    form.btn_Search->click();
    // No request was recorded, so the blank check runs before any HTTP call is made.
    QVERIFY(m_sandbox->requests().isEmpty());
    QVERIFY(dialogs.messages().isEmpty());
    QVERIFY(form.lbl_Hint->isVisible());
    QCOMPARE(form.lbl_Hint->text(), QStringLiteral("Type the guest's phone number, then press Search."));
    // Focus goes back to the phone edit, so the guest's number can be typed at once.
    QCOMPARE(form.focusWidget(), form.edt_Phone);
    form.edt_Phone->setText(QStringLiteral("0501234567"));
    // Editing the phone hides the hint again as soon as the text changes.
    QVERIFY(form.lbl_Hint->isHidden());
    form.btn_Search->click();
    QVERIFY(!form.btn_Search->isEnabled()); // one request at a time
    // QTRY polls until the reply has re-enabled Search, which is when the rows below are filled.
    QTRY_VERIFY(form.btn_Search->isEnabled());
    // The demo back office holds two addresses for this phone; the first row is selected and its
    // details shown.
    QCOMPARE(form.controller()->model()->rowCount(), 2);
    QCOMPARE(form.currentRow(), 0);
    QVERIFY(form.lbl_Details->text().contains(QStringLiteral("Al Olaya")));
    // The demo back office knows no orders of this guest.
    form.btn_History->click();
    QTRY_VERIFY(form.btn_History->isEnabled());
    // With no orders the date labels have nothing after them, and the Last Order label carries two
    // spaces before its value in every case below.
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Customer History\r\n----------------------\r\n"
                                                            "Orders Count: 0\r\nAvg. Check: 0.00\r\n"
                                                            "First Order: \r\nLast Order:  ")});
    // A scripted summary: the dates as dd/MM/yyyy, the average with two decimals.
    m_sandbox->script(QStringLiteral("DeliveryAddresses/GetDeliveryCustomerSummary"),
                      {200,
                       R"([{"Orders_Qty":3,"Orders_Total":3702.5,"First_Order_Date":"2025-01-05T00:00:00",)"
                       R"("Last_Order_Date":"2025-03-14T00:00:00","Avg_Order_Value":1234.1666}])",
                       QStringLiteral("application/json"), 0, false, 1});
    // An average of 1234.1666 is shown rounded to two decimals with a thousands separator as
    // 1,234.17, and the ISO timestamps become day/month/year.
    form.btn_History->click();
    QTRY_COMPARE(dialogs.messages().size(), 2);
    QCOMPARE(dialogs.messages().last(), QStringLiteral("Customer History\r\n----------------------\r\n"
                                                       "Orders Count: 3\r\nAvg. Check: 1,234.17\r\n"
                                                       "First Order: 05/01/2025\r\nLast Order:  14/03/2025"));
    // An average no amount holds is shown as it came, not thrown out of the reply.
    m_sandbox->script(
        QStringLiteral("DeliveryAddresses/GetDeliveryCustomerSummary"),
        {200, R"([{"Orders_Qty":1,"Avg_Order_Value":1e300}])", QStringLiteral("application/json"), 0, false, 1});
    form.btn_History->click();
    QTRY_COMPARE(dialogs.messages().size(), 3);
    QVERIFY2(dialogs.messages().last().contains(QStringLiteral("Avg. Check: 1.0000000000000001e+300\r\n")),
             qPrintable(dialogs.messages().last()));
    // A 500 reply with a message body shows as one line starting with "Error: " and ending in the
    // server's message text.
    m_sandbox->script(QStringLiteral("DeliveryAddresses/GetDeliveryCustomerSummary"), {500, R"({"message":"down"})"});
    form.btn_History->click();
    QTRY_COMPARE(dialogs.messages().size(), 4);
    QVERIFY(dialogs.messages().last().startsWith(QStringLiteral("Error: ")));
    QVERIFY(dialogs.messages().last().endsWith(QStringLiteral("down")));
    // No match.
    form.edt_Phone->setText(QStringLiteral("0000"));
    form.btn_Search->click();
    QTRY_COMPARE(dialogs.messages().size(), 5);
    QCOMPARE(dialogs.messages().last(), DeliveryMessages::NoMatch);
    QCOMPARE(form.controller()->model()->rowCount(), 0);
    // Confirm with no row selected shows SelectAddress and the dialog is not accepted.
    form.btn_Confirm->click();
    QCOMPARE(dialogs.messages().last(), DeliveryMessages::SelectAddress);
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void tst_OrderDialogsFlow::deliveryChargeRefusals()
{
    ScriptedDialogs dialogs;
    TChooseDeliveryAddressForm form(scope(), QStringLiteral("SAR"));
    form.edt_Phone->setText(QStringLiteral("0501234567"));
    form.btn_Search->click();
    // Confirm is disabled from the click until the reply arrives, so a row from the old list
    // cannot be confirmed meanwhile.
    QVERIFY(!form.btn_Confirm->isEnabled()); // the addresses are about to be replaced
    QTRY_VERIFY(form.btn_Confirm->isEnabled());
    QCOMPARE(form.currentRow(), 0);
    // -5 and 10.555 must each be refused with their own message and leave the dialog rejected;
    // 12.5 passes silently and accepts it.
    const QList<std::pair<const char *, QString>> charges = {
        {"-5", QStringLiteral("Delivery charges cannot be negative.")},
        {"10.555", QStringLiteral("Enter the amount with no more than 2 decimal places.")},
        {"12.5", QString()}};
    for (const auto &[charge, refusal] : charges) {
        // Only the messages added by this case's click are compared, so a refusal shown by an
        // earlier case cannot satisfy a later one.
        const qsizetype told = dialogs.messages().size();
        // SetExactValue puts the amount in as given, bypassing the keypad, so the form's own
        // checks on Confirm are what refuse it.
        form.edt_Delivery_Charges->SetExactValue(*TMoney::parse(QString::fromLatin1(charge)));
        form.btn_Confirm->click();
        QCOMPARE(dialogs.messages().mid(told), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(form.result(), int(refusal.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
    }
}

void tst_OrderDialogsFlow::addressEntryRefusesBlankPhone()
{
    ScriptedDialogs dialogs;
    TAddressDetForm form;
    form.edt_Phone->setText(QStringLiteral("   "));
    // A phone of only spaces counts as blank, so Save shows PhoneBlank and the dialog stays
    // rejected.
    form.btn_Save->click();
    QCOMPARE(dialogs.messages(), QStringList{DeliveryMessages::PhoneBlank});
    QCOMPARE(form.result(), int(QDialog::Rejected));
    // Digits only, at most 16.
    form.edt_Phone->clear();
    // Letters and the dash are dropped and input stops at 16 digits: the typed text holds twenty
    // digits, and only the first sixteen, 0551234567890123, remain.
    QTest::keyClicks(form.edt_Phone, QStringLiteral("05a5-12345678901234567"));
    QCOMPARE(form.edt_Phone->text(), QStringLiteral("0551234567890123"));
    QCOMPARE(form.edt_Customer_Name->maxLength(), 32);
    // setPlainText bypasses typing, yet 80 characters come back as 64, so the cap is enforced on
    // the text itself and not only on keystrokes.
    form.edt_Remarks->setPlainText(QString(80, u'x'));
    QCOMPARE(form.edt_Remarks->toPlainText().size(), 64);
}

void tst_OrderDialogsFlow::companyRefusals_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("message");
    // Rows: the prompt still chosen gives ChooseCompany; a company with a reference of only spaces
    // gives ReferenceMissing; a company with a padded reference is accepted with no message.
    QTest::newRow("no company") << "Choose Mobile App"
                                << "123" << DeliveryMessages::ChooseCompany;
    QTest::newRow("blank reference") << "QuickBite Delivery"
                                     << "   " << DeliveryMessages::ReferenceMissing;
    QTest::newRow("accepted, trimmed") << "Rapid Rider"
                                       << "  HS-77 "
                                       << "";
}

void tst_OrderDialogsFlow::companyRefusals()
{
    QFETCH(QString, company);
    QFETCH(QString, reference);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    // Built directly, so the combo and edits can be set before the confirm key is pressed.
    TChooseDeliveryCompanyForm form(scope());
    // Active companies only, after the prompt.
    QStringList items;
    for (int i = 0; i < form.cb_Companies->count(); ++i)
        items << form.cb_Companies->itemText(i);
    // The prompt sits at index 0, so index 2, used by the pictures test, is the second listed
    // company.
    QCOMPARE(items, (QStringList{"Choose Mobile App", "QuickBite Delivery", "Rapid Rider"}));
    form.cb_Companies->setCurrentIndex(form.cb_Companies->findText(company));
    form.edt_Order_Number->setText(reference);
    // Return in the customer-name edit runs the same checks as Confirm and, when they pass,
    // accepts the dialog.
    QTest::keyClick(form.edt_DC_Customer_Name, Qt::Key_Return);
    QCOMPARE(dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(form.result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // The reference is trimmed into its edit once a company is chosen.
    QCOMPARE(form.edt_Order_Number->text(),
             message == DeliveryMessages::ChooseCompany ? reference : reference.trimmed());
}

void tst_OrderDialogsFlow::driverListFailure()
{
    ScriptedDialogs dialogs;
    // Scripted before the form is built, because the form asks for its drivers as it is
    // constructed.
    m_sandbox->script(QStringLiteral("DeliveryAddresses/GetActiveDrivers"), {500, R"({"message":"No drivers today"})"});
    TDriverOrderAssignmentForm form(scope());
    // While the request is pending the combo shows "Loading..." and Confirm is disabled, so no
    // driver can be confirmed from an empty list.
    QCOMPARE(form.cb_Drivers->currentText(), QStringLiteral("Loading..."));
    QVERIFY(!form.btn_Confirm->isEnabled());
    // After the failure the combo shows DriversError, one message carries the server's text, and
    // Confirm stays disabled.
    QTRY_COMPARE(form.cb_Drivers->currentText(), DeliveryMessages::DriversError);
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY2(dialogs.messages().first().contains(QStringLiteral("No drivers today")),
             qPrintable(dialogs.messages().first()));
    QVERIFY(!form.btn_Confirm->isEnabled());
}

void tst_OrderDialogsFlow::lateCompletionAfterClose()
{
    ScriptedDialogs dialogs;
    m_sandbox->script(QStringLiteral("DeliveryAddresses/GetDeliveryAddressesOfPhoneNumber"),
                      {200, R"([{"Address_ID":9,"Customer_Name":"Late"}])", {}, 300});
    m_sandbox->script(QStringLiteral("DeliveryAddresses/GetActiveDrivers"),
                      {200, R"([{"Driver_ID":4,"Displayed_Name":"Late"}])", {}, 300});
    {
        // Held in unique_ptr so the form can be rejected and later freed while its request is
        // still running.
        auto form = std::make_unique<TChooseDeliveryAddressForm>(scope(), QStringLiteral("SAR"));
        form->edt_Phone->setText(QStringLiteral("0501234567"));
        form->btn_Search->click();
        auto drivers = std::make_unique<TDriverOrderAssignmentForm>(scope());
        drivers->reject();
        // The driver controller's entry count is checked again after every request has finished,
        // to show the reply arriving after reject leaves it as it was.
        QCOMPARE(drivers->controller()->Entries().size(), 1);
        form->reject(); // closed while the search runs
        // Rejecting releases the busy guard at once, even though the search request has not yet
        // answered.
        QVERIFY(!form->controller()->guard()->isBusy());
        QVERIFY(TApiHttp::WaitForPendingRequests(5000));
        QCoreApplication::processEvents();
        // The reply that arrives after the close fills nothing: the model stays empty.
        QCOMPARE(form->controller()->model()->rowCount(), 0);
        QCOMPARE(drivers->controller()->Entries().size(), 1);
        // Freed while a request runs: the answer finds nobody.
        auto again = std::make_unique<TChooseDeliveryAddressForm>(scope(), QStringLiteral("SAR"));
        again->edt_Phone->setText(QStringLiteral("0501234567"));
        again->btn_Search->click();
        // Freed with its search still pending; the wait below lets that reply arrive with its form
        // gone.
        again.reset();
    }
    QVERIFY(TApiHttp::WaitForPendingRequests(5000));
    QCoreApplication::processEvents();
    // Neither late reply showed any message, so replies to closed or freed dialogs are dropped
    // without a word.
    QCOMPARE(dialogs.messages(), QStringList());
}

void tst_OrderDialogsFlow::deliveryOrderForANewGuest()
{
    // A second fee for every kind, beside the demo's packaging.
    OrderTestOutlet::exec(
        m_db,
        QStringLiteral("INSERT INTO RestaurantFees (Customer_ID, Restaurant_ID, Fee_ID, Fee_Name_PL, Fee_Name_SL, "
                       "Calculation_Method, Amount, Percentage, Price_Includes_VAT, Tax_Category, "
                       "Tax_Rate_Source, Tax_Percentage, Account_ID, Unique_Per_Order, Apply_On_Order_Types, "
                       "Apply_On_Outlets, Auto_Apply, Display_Order, isActive) VALUES (%1, %2, 90, 'Insulated Bag', "
                       "'حقيبة', 'Fixed', 1.5, 0, 0, 'Standard Rated', 'Outlet', 0, 40201090, 0, '', '', 0, 9, 1) "
                       "ON CONFLICT DO NOTHING")
            .arg(m_demo.customerId)
            .arg(m_demo.restaurantId));
    ScriptedDialogs dialogs;
    const QString phone = QStringLiteral("0559990001");

    // The address: search (no match), a new address with only a phone and a name, the automatic search lists it.
    dialogs.answerNext([&](QDialog &d) {
        auto &form = static_cast<TChooseDeliveryAddressForm &>(d);
        form.edt_Phone->setText(phone);
        form.btn_Search->click();
        // qWaitFor polls for up to 5 seconds; on timeout the dialog is rejected, so Execute
        // returns false and the test fails instead of hanging.
        if (!QTest::qWaitFor([&] { return form.btn_Search->isEnabled(); }, 5000))
            return int(QDialog::Rejected);
        form.btn_New->click(); // answered by the entry dialog below
        // After the entry dialog saves, the form searches again by itself and lists the one new
        // address.
        if (!QTest::qWaitFor([&] { return form.controller()->model()->rowCount() == 1; }, 5000))
            return int(QDialog::Rejected);
        // The 10 given to Execute is replaced by 12.5 before confirming, and 12.5 is what comes
        // back in the result.
        form.edt_Delivery_Charges->SetExactValue(m("12.5"));
        form.btn_Confirm->click();
        return d.result();
    });
    dialogs.answerNext([&](QDialog &d) {
        auto &entry = static_cast<TAddressDetForm &>(d);
        // The entry dialog opens with the searched phone already filled; anything else rejects it.
        if (entry.edt_Phone->text() != phone)
            return int(QDialog::Rejected);
        entry.edt_Customer_Name->setText(QStringLiteral("Hala Saeed"));
        entry.btn_Save->click();
        return d.result();
    });
    TChosenDeliveryAddress address;
    QVERIFY(TChooseDeliveryAddressForm::Execute(scope(), QStringLiteral("SAR"), m("10"), address));
    // The only message is NoMatch from the first search; the automatic search after saving found
    // the new address silently.
    QCOMPARE(dialogs.messages(), QStringList{DeliveryMessages::NoMatch});
    QVERIFY(address.SelectedAddress > 0);
    QCOMPARE(address.Customer_Name, QStringLiteral("Hala Saeed"));
    QCOMPARE(address.Customer_Phone, phone);
    QCOMPARE(address.Delivery_Charges, m("12.5"));
    const auto added = m_sandbox->lastRequest(QStringLiteral("DeliveryAddresses/AddDeliveryAddress"));
    QVERIFY(added);
    // Only a phone and a name were typed, so the recorded AddDeliveryAddress request carries an
    // empty City.
    QCOMPARE(added->field(QStringLiteral("City")), QString());

    // The driver.
    dialogs.answerNext([](QDialog &d) {
        auto &form = static_cast<TDriverOrderAssignmentForm &>(d);
        if (!QTest::qWaitFor([&] { return form.btn_Confirm->isEnabled(); }, 5000))
            return int(QDialog::Rejected);
        form.btn_Confirm->click(); // "Choose Driver" is not a driver
        // The driver is chosen by its shown text; the demo gives it Driver_ID 2, checked below.
        form.cb_Drivers->setCurrentIndex(form.cb_Drivers->findText(QStringLiteral("Majed (Car 2)")));
        form.btn_Confirm->click();
        return d.result();
    });
    qint64 driverId = 0;
    QString driverName;
    QVERIFY(TDriverOrderAssignmentForm::Execute(scope(), driverId, driverName));
    // The first Confirm, made while the prompt was still chosen, left ChooseDriver as the last
    // message; the second one accepted.
    QCOMPARE(dialogs.messages().last(), DeliveryMessages::ChooseDriver);
    QCOMPARE(driverId, qint64(2));
    QCOMPARE(driverName, QStringLiteral("Majed (Car 2)"));

    // The order is opened from the address dialog's results alone, so the header checks below
    // prove they reached the engine.
    TOrderOpenInput open;
    open.OrderKind = TOrderKind::DirectDelivery;
    open.AddressID = address.SelectedAddress;
    open.CustomerName = address.Customer_Name;
    open.CustomerMobile = address.Customer_Phone;
    open.DeliveryCharges = address.Delivery_Charges;
    TOrderOpenInfo info;
    QVERIFY_OK(m_engine->OpenNewOrder(open, info));
    // The driver is assigned by the name the dialog handed back, not by its ID.
    QVERIFY_OK(m_engine->AssignDriver(info.MasterID, driverName));
    TOrderItemInput cola;
    cola.ItemID = 1303;
    cola.CategoryID = 104;
    cola.NamePL = QStringLiteral("Cola");
    // Four colas at 5 each, with no recipe, raw item or cost policy, give the order a value before
    // the discount.
    cola.Quantity = 4;
    cola.DisplayedPrice = cola.SelectedPrice = cola.BasePrice = m("5");
    cola.RecipeIDIsNull = cola.RawItemIDIsNull = cola.CostPolicyIsNull = true;
    TOrderItemAddInfo itemAdded;
    QVERIFY_OK(m_engine->AddItem(info.MasterID, cola, itemAdded));

    // A discount from the list on the order's value with its delivery charges.
    const auto header = [&](const QString &column) {
        return scalar(
            QStringLiteral("SELECT %1 FROM OrdersMaster WHERE Master_ID = %2").arg(column).arg(info.MasterID));
    };
    // The discount's base is the order's value including its delivery charges.
    const TMoney subTotal = TMoney::fromVariant(header(QStringLiteral("Value_With_Delivery_Charges")));
    dialogs.answerNext([](QDialog &d) {
        auto &form = static_cast<TDiscountForm &>(d);
        const int index = form.cb_Discounts->findText(QStringLiteral("Staff Meal (50%)"));
        form.cb_Discounts->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice,
        // so the test emits it to make the form react as to a tap.
        emit form.cb_Discounts->activated(index);
        form.edt_Discount_Remarks->setText(QStringLiteral("driver's family"));
        form.btn_Save->click();
        return d.result();
    });
    TDiscountResult discount;
    QVERIFY(TDiscountForm::Execute(scope(), QStringLiteral("SAR"), subTotal, discount));
    // The 50% entry gives half of the base, rounded down to two decimals by
    // RoundPercentageDiscount.
    QCOMPARE(discount.Discount, RoundPercentageDiscount(subTotal, TPercentage::fromUnits(50), u"Round Down", 2));
    QVERIFY_OK(m_engine->ApplyDiscount(info.MasterID, discount.Discount, discount.DiscountRemarks()));

    // Two fees: the packaging applied at opening gets a second unit, and the insulated bag is added.
    const QString storedFees = header(QStringLiteral("Extra_Fees_Json")).toString();
    dialogs.answerNext([](QDialog &d) {
        auto &form = static_cast<TFeesIntakeForm &>(d);
        form.cb_Fees->setCurrentIndex(form.cb_Fees->findText(QStringLiteral("Packaging (1.00)")));
        // One more unit of packaging, then two units of the new fee; each Add Fee takes the fee
        // and quantity set just before it.
        form.edt_Input->setText(QStringLiteral("1"));
        form.btn_AddFee->click();
        form.cb_Fees->setCurrentIndex(form.cb_Fees->findText(QStringLiteral("Insulated Bag (1.50)")));
        form.edt_Input->setText(QStringLiteral("2"));
        form.btn_AddFee->click();
        form.btn_Confirm->click();
        return d.result();
    });
    TFeesIntakeResult fees;
    QVERIFY(TFeesIntakeForm::Execute(scope(), TOrderKind::DirectDelivery,
                                     TMoney::fromVariant(header(QStringLiteral("Value_Grand"))),
                                     TMoney::fromVariant(header(QStringLiteral("Discount"))), storedFees, fees));
    const QList<TAppliedFeeEntry> entries = ReadExtraFeesJson(fees.ResultExtraFeesJson);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).Def.FeeNamePL, QStringLiteral("Packaging"));
    // Packaging ends with 2 units when opening already stored it (1 plus the 1 added) and with 1
    // when the stored JSON was empty.
    QCOMPARE(entries.at(0).Qty, storedFees.isEmpty() ? 1 : 2);
    QCOMPARE(entries.at(1).Qty, 2);
    QVERIFY_OK(m_engine->ApplyExtraFees(info.MasterID, fees.ResultExtraFeesJson, fees.ResultValueExtraFees));

    // The header holds what the dialogs showed.
    QCOMPARE(header(QStringLiteral("Order_Kind")).toInt(), TOrderKind::DirectDelivery);
    QCOMPARE(header(QStringLiteral("Address_ID")).toLongLong(), address.SelectedAddress);
    QCOMPARE(TMoney::fromVariant(header(QStringLiteral("Delivery_Charges"))), m("12.5"));
    QCOMPARE(header(QStringLiteral("Driver_Name")).toString(), driverName);
    QCOMPARE(TMoney::fromVariant(header(QStringLiteral("Discount"))), discount.Discount);
    // The stored remarks join the list entry's name and the typed remarks with " - ".
    QCOMPARE(header(QStringLiteral("Discount_Remarks")).toString(),
             QStringLiteral("Staff Meal (50%) - driver's family"));
    // The engine writes the amounts of each fee last; the fees and their amounts are those the dialog showed.
    const QList<TAppliedFeeEntry> stored = ReadExtraFeesJson(header(QStringLiteral("Extra_Fees_Json")).toString());
    QCOMPARE(stored.size(), entries.size());
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored.at(i).Def.FeeID, entries.at(i).Def.FeeID);
        QCOMPARE(stored.at(i).Qty, entries.at(i).Qty);
        QCOMPARE(stored.at(i).Def.TaxPercentage, entries.at(i).Def.TaxPercentage);
    }
    QCOMPARE(TMoney::fromVariant(header(QStringLiteral("Value_ExtraFees"))), fees.ResultValueExtraFees);
    // Any one of three columns carrying the guest's phone or name passes; which header line shows
    // them is left open.
    QVERIFY(header(QStringLiteral("Order_Downer_Line")).toString().contains(phone) ||
            header(QStringLiteral("Order_Upper_Line")).toString().contains(QStringLiteral("Hala Saeed")) ||
            header(QStringLiteral("DC_Customer_Mobile")).toString() == phone);
}

void tst_OrderDialogsFlow::deliveryCompanyOrder()
{
    ScriptedDialogs dialogs;
    dialogs.answerNext([](QDialog &d) {
        auto &form = static_cast<TChooseDeliveryCompanyForm &>(d);
        // The company is chosen by its shown text; its Company_ID is 1 in the demo, checked below.
        form.cb_Companies->setCurrentIndex(form.cb_Companies->findText(QStringLiteral("QuickBite Delivery")));
        form.edt_Order_Number->setText(QStringLiteral("  J-4471 "));
        form.edt_DC_Customer_Name->setText(QStringLiteral("Omar"));
        form.edt_DC_Customer_Mobile->setText(QStringLiteral("0554443322"));
        form.btn_Confirm->click();
        return d.result();
    });
    TChosenDeliveryCompany company;
    QVERIFY(TChooseDeliveryCompanyForm::Execute(scope(), company));
    QCOMPARE(company.Company_ID, qint64(1));
    // The padded reference comes back trimmed in the result.
    QCOMPARE(company.Order_Number, QStringLiteral("J-4471"));

    TOrderOpenInput open;
    open.OrderKind = TOrderKind::DeliveryCompany;
    open.CompanyID = company.Company_ID;
    open.CompanyName = company.Company_Name;
    open.CompanyOrderReference = company.Order_Number;
    open.CustomerName = company.Customer_Name;
    open.CustomerMobile = company.Customer_Mobile;
    TOrderOpenInfo info;
    QVERIFY_OK(m_engine->OpenNewOrder(open, info));
    const auto header = [&](const QString &column) {
        return scalar(
            QStringLiteral("SELECT %1 FROM OrdersMaster WHERE Master_ID = %2").arg(column).arg(info.MasterID));
    };
    // The header keeps the company ID and the company customer's name and mobile as the dialog
    // handed them back.
    QCOMPARE(header(QStringLiteral("Company_ID")).toLongLong(), qint64(1));
    QCOMPARE(header(QStringLiteral("DC_Customer_Name")).toString(), QStringLiteral("Omar"));
    QCOMPARE(header(QStringLiteral("DC_Customer_Mobile")).toString(), QStringLiteral("0554443322"));
}

void tst_OrderDialogsFlow::pictures()
{
    // Left to right, then mirrored for the Arabic side ("-rtl").
    const auto restoreDirection = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    for (const bool rtl : {false, true}) {
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // Every dialog is built anew inside the loop, so each picture is of a dialog created under
        // the direction just set.
        TChooseOrderKindForm kind;
        savePicture(&kind, QStringLiteral("order-kind"));
        TTakeawayRemarksForm takeaway;
        takeaway.edt_Customer_Name->setText(QStringLiteral("Guest"));
        savePicture(&takeaway, QStringLiteral("takeaway-remarks"));
        TChooseDeliveryAddressForm address(scope(), QStringLiteral("SAR"));
        address.edt_Delivery_Charges->SetExactValue(m("10"));
        address.edt_Phone->setText(QStringLiteral("0501234567"));
        // The search is finished before the picture, so the grid holds the demo addresses rather
        // than an empty list.
        address.btn_Search->click();
        QTRY_VERIFY(address.btn_Search->isEnabled());
        savePicture(&address, QStringLiteral("delivery-address"));
        // On the screens of a till, with nothing typed yet and Search pressed.
        for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
            TChooseDeliveryAddressForm empty(scope(), QStringLiteral("SAR"));
            // Sized to the till's screen and searched with an empty phone, so the picture shows
            // the hint; savePicture is given the same size.
            empty.resize(size);
            empty.show();
            empty.btn_Search->click();
            savePicture(&empty,
                        QStringLiteral("delivery-address-empty-search-%1x%2").arg(size.width()).arg(size.height()),
                        size);
        }
        TAddressDetForm entry;
        entry.edt_Phone->setText(QStringLiteral("0559990001"));
        entry.edt_Customer_Name->setText(QStringLiteral("هالة سعيد"));
        savePicture(&entry, QStringLiteral("address-detail"));
        TChooseDeliveryCompanyForm company(scope());
        company.cb_Companies->setCurrentIndex(2);
        company.edt_Order_Number->setText(QStringLiteral("J-4471"));
        savePicture(&company, QStringLiteral("delivery-company"));
        TDriverOrderAssignmentForm driver(scope());
        // Waits for the drivers to load, so the picture shows the list rather than "Loading...".
        QTRY_VERIFY(driver.btn_Confirm->isEnabled());
        savePicture(&driver, QStringLiteral("driver"));
    }
}

// The orders screen's commands reach each dialog through the one port: every member the terminal fills opens its
// own dialog, a cancelled dialog is a cancelled command, and a stand-in already in place stays.
void tst_OrderDialogsFlow::commandsReachEveryDialog()
{
    TOrderCommandDialogs dialogs;
    bool standInAsked = false;
    // notes is set before filling; after FillOrderDialogs it must still reach this lambda, and the
    // last two checks confirm it.
    dialogs.notes = [&standInAsked](const QString &) -> std::optional<QString> {
        standInAsked = true;
        return QStringLiteral("kept");
    };
    TOrderDialogsContext context;
    context.Scope = scope();
    context.CurrencySymbol = QStringLiteral("SAR");
    FillOrderDialogs(dialogs, context, nullptr);

    struct TCase {
        const char *form;
        // Each case calls one member with the least input it accepts and turns its false into
        // true.
        std::function<bool()> cancelled; // runs the member; true when it answered "cancelled"
    };
    const TMoney ten = TMoney::fromUnits(10);
    TAddItemChoice added;
    const QList<TCase> cases = {
        {"TNeoQtyForm", [&] { return !dialogs.addItem(TMenuItem(), added); }},
        {"TChooseTableFromMapForm", [&] { return !dialogs.chooseTable(); }},
        {"TChangeItemSeatForm", [&] { return !dialogs.itemSeat(); }},
        {"TChangePersonsCountForm", [&] { return !dialogs.personsCount(2); }},
        {"TChooseOrderKindForm", [&] { return !dialogs.chooseOrderKind(); }},
        {"TTakeawayRemarksForm", [&] { return !dialogs.takeawayGuest({}); }},
        {"TChooseDeliveryAddressForm", [&] { return !dialogs.deliveryAddress(ten); }},
        {"TChooseDeliveryCompanyForm", [&] { return !dialogs.deliveryCompany(); }},
        {"TDriverOrderAssignmentForm", [&] { return !dialogs.driver(); }},
        {"TMoveItemToTableForm", [&] { return !dialogs.moveItem(1); }},
        {"TFeesIntakeForm",
         [&] {
             return !dialogs.extraFees({TOrderKind::Takeaway, QString(), TMoney(), ten});
         }},
        {"TRegisterTipsForm", [&] { return !dialogs.tips(TMoney()); }},
        {"TDiscountForm",
         [&] {
             return !dialogs.discount({ten, ten});
         }},
        {"TPaymentTypeForm", [&] { return !dialogs.paymentType(); }},
        {"TCloseTableForm",
         [&] {
             return !dialogs.closeSingle({ten, TMoney()});
         }},
        {"TSplitPaymentForm",
         [&] {
             return !dialogs.splitPayment({0, ten, TMoney()});
         }},
    };
    for (const TCase &c : cases) {
        // A fresh ScriptedDialogs for each case, so its log holds only the dialogs this one member
        // opened.
        ScriptedDialogs scripted; // answers every dialog with "Cancel"
        QVERIFY2(c.cancelled(), c.form);
        // The first logged entry must start with the expected class name and a space, so the first
        // dialog opened is the one this member is meant to open.
        QVERIFY2(!scripted.log().isEmpty() && scripted.log().constFirst().startsWith(QLatin1String(c.form) + u' '),
                 qPrintable(QLatin1String(c.form) + QStringLiteral(": ") + scripted.log().join(u'|')));
    }
    {
        ScriptedDialogs scripted;
        // Its return is not checked; only which dialog opened first is.
        dialogs.orderSummary(1);
        QVERIFY2(!scripted.log().isEmpty() && scripted.log().constFirst().startsWith(u"TSummarizedOrderForm "),
                 qPrintable(scripted.log().join(u'|')));
    }
    QCOMPARE(dialogs.notes(QString()), std::optional<QString>(QStringLiteral("kept")));
    QVERIFY(standInAsked);
}

QTEST_MAIN(tst_OrderDialogsFlow)
#include "tst_orderdialogsflow.moc"
