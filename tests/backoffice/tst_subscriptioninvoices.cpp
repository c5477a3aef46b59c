/*
 * Tests the three subscription invoice list forms (unpaid bills, all bills, all payments) against
 * a sandboxed back office that answers each route with its demo data unless a test scripts another
 * answer. A test builds a form for the sandbox's customer and calls FillTable, or shows the form.
 * It then waits with QTRY for the asynchronous request and checks the table model, the progress
 * bar, the messages caught by ScriptedDialogs and the requests the sandbox recorded. init resets
 * the sandbox before each test, and cleanup waits out running requests so no answer reaches the
 * next test.
 */
#include "api/ApiHttp.h"
#include "backofficeforms/SubscriptionInvoicesUnit.h"
#include "controls/StyleManagerUnit.h"
#include "core/FormatSettingsUnit.h"
#include "core/RecordsetTableModel.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The routes the forms call; tests script answers on them and read back the requests sent to them.
const QString UnPaidRoute = QStringLiteral("Invoicing/GetUnPaidInvoices");
const QString AllRoute = QStringLiteral("Invoicing/GetAllInvoices");
const QString PaymentsRoute = QStringLiteral("Invoicing/GetAllPayments");
} // namespace

// Lets QTest data columns and QFETCH carry a TInvoiceList.
Q_DECLARE_METATYPE(TInvoiceList)

// The subscription invoices: the three lists, their errors, the invoice pages opened in the browser and the export.
class tst_SubscriptionInvoices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsFromTheDemo_data();
    void listsFromTheDemo();
    void rowsReadFromTheAnswer();
    void emptyListSaysNothing();
    void failureIsTold();
    void amountsInTheirOwnMask();
    void amountThatIsNoNumber_data();
    void amountThatIsNoNumber();
    void invoicePages_data();
    void invoicePages();
    void invoicePagesNotSet();
    void loadsOnFirstShowAndOnRefreshOnly();
    void exportsTheList();
    void lateAnswerAfterCloseDoesNothing();
    void pictures();

private:
    // Started once in initTestCase and shared by every test; init resets its requests and scripts.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_SubscriptionInvoices::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // If the sandbox did not start, the whole case stops with the sandbox's own error text.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_SubscriptionInvoices::init()
{
    m_sandbox->configureClients(5000);
    // Each test starts with no recorded requests and no scripts, so lastRequest and requestsTo see
    // only its own calls, and unscripted routes give the demo lists.
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_SubscriptionInvoices::cleanup()
{
    // Waits up to 20000 ms for requests still running, then delivers their finished events, so a
    // late answer cannot land in the next test after init cleared the sandbox.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_SubscriptionInvoices::listsFromTheDemo_data()
{
    QTest::addColumn<TInvoiceList>("list");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("caption");
    QTest::newRow("unpaid") << TInvoiceList::UnPaidBills << UnPaidRoute << 2 << "Unpaid Bills Form";
    QTest::newRow("all bills") << TInvoiceList::AllBills << AllRoute << 3 << "All Bills Form";
    QTest::newRow("all payments") << TInvoiceList::AllPayments << PaymentsRoute << 2 << "All Payments Form";
}

void tst_SubscriptionInvoices::listsFromTheDemo()
{
    QFETCH(TInvoiceList, list);
    QFETCH(QString, route);
    QFETCH(int, rows);
    QFETCH(QString, caption);
    ScriptedDialogs dialogs;
    TInvoicesListForm form(list, m_sandbox->customerId());
    QCOMPARE(form.windowTitle(), caption);
    // Pay only on the unpaid list, print on both bill lists, export on the two lists other than
    // unpaid.
    QCOMPARE(form.btn_PayBill != nullptr, list == TInvoiceList::UnPaidBills);
    QCOMPARE(form.btn_PrintBill != nullptr, list != TInvoiceList::AllPayments);
    QCOMPARE(form.btn_Export != nullptr, list != TInvoiceList::UnPaidBills);
    form.FillTable();
    QCOMPARE(form.pb_Details->maximum(), 0); // turning while the request runs
    QTRY_COMPARE(form.tbl_Data()->rowCount(), rows);
    // Once the answer is in, maximum and value both equal the row count, e.g. 3 and 3 for all
    // bills.
    QCOMPARE(form.pb_Details->maximum(), rows);
    QCOMPARE(form.pb_Details->value(), rows);
    QCOMPARE(dialogs.messages(), QStringList());
    const SandboxRequest req = *m_sandbox->lastRequest(route);
    // The customer is the only query parameter sent.
    QCOMPARE(req.query, (QList<QPair<QString, QString>>{{"Customer_ID", m_sandbox->customerId()}}));
}

void tst_SubscriptionInvoices::rowsReadFromTheAnswer()
{
    // The array has three entries, but the bare 7 is not an object and yields no row, so two rows
    // come out.
    const TJson array = *CorvaneJsonSafe::ParseJson(QStringLiteral(R"([
        {"Reference_ID":"INV-1","Invoice_Date":"2025-01-01T00:00:00","Due_Date":1735689600,"Invoice_Total":"1,150.50",
         "Invoice_Net":1035.125,"Currency_Abbreviations_PL":"SAR","Balance":" ","Print_Link":"p&1"},
        7,
        {"Reference_ID":12,"Invoice_Date":"01/02/2025","Due_Date":"2025-02-15"}])"));
    const TCapturedRecordset rows = TSubscriptionInvoicesController::RowsFromJson(TInvoiceList::AllBills, array);
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, "Invoice_Date").toDateTime(), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    QVERIFY(rows.value(0, "Due_Date").isNull()); // Unix time is no ISO date
    // The thousands separator is dropped: "1,150.50" is kept as the text "1150.50", and 1035.125
    // keeps its third decimal.
    QCOMPARE(rows.value(0, "Invoice_Total").toString(), QStringLiteral("1150.50"));
    QCOMPARE(rows.value(0, "Invoice_Net").toString(), QStringLiteral("1035.125"));
    QVERIFY(rows.value(0, "Balance").isNull());     // blank
    QVERIFY(rows.value(0, "Paid_Amount").isNull()); // missing
    // Currency_Abbreviations_PL from the answer is stored as Currency_PL.
    QCOMPARE(rows.value(0, "Currency_PL").toString(), QStringLiteral("SAR"));
    // A numeric id becomes text; "01/02/2025" is not ISO and stays null, while a date alone such
    // as "2025-02-15" is read.
    QCOMPARE(rows.value(1, "Reference_ID").toString(), QStringLiteral("12"));
    QVERIFY(rows.value(1, "Invoice_Date").isNull());
    QCOMPARE(rows.value(1, "Due_Date").toDateTime().date(), QDate(2025, 2, 15));

    const TCapturedRecordset payments = TSubscriptionInvoicesController::RowsFromJson(
        TInvoiceList::AllPayments,
        *CorvaneJsonSafe::ParseJson(QStringLiteral(R"([{"Payment_ID":9007199254740993,"Payment_Referance":"T-1"}])")));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly; the id must come through
    // as a 64-bit integer without rounding.
    QCOMPARE(payments.value(0, "Payment_ID").toLongLong(), Q_INT64_C(9007199254740993));
    QCOMPARE(payments.value(0, "Payment_Referance").toString(), QStringLiteral("T-1"));
}

void tst_SubscriptionInvoices::emptyListSaysNothing()
{
    ScriptedDialogs dialogs;
    m_sandbox->script(UnPaidRoute, {200, "[]"});
    TUnPaidBillsForm form(m_sandbox->customerId());
    form.FillTable();
    // The row count is 0 from the start, so the test waits for the guard to finish instead.
    QTRY_VERIFY(!form.controller()->guard()->isBusy());
    QCOMPARE(form.tbl_Data()->rowCount(), 0);
    QCOMPARE(dialogs.messages(), QStringList());
}

void tst_SubscriptionInvoices::failureIsTold()
{
    ScriptedDialogs dialogs;
    m_sandbox->script(PaymentsRoute, {500, R"({"detail":"Billing down"})"});
    TAllPaymentsForm form(m_sandbox->customerId());
    form.FillTable();
    // The message joins the list's heading with the server's "detail" text.
    QTRY_COMPARE(dialogs.messages(), QStringList{"We Could Not Check Your Payments\nServer Error: Billing down"});
    QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
    QCOMPARE(form.tbl_Data()->rowCount(), 0);
    // After a failure the bar stops turning and shows empty: maximum 1, value 0.
    QCOMPARE(form.pb_Details->maximum(), 1);
    QCOMPARE(form.pb_Details->value(), 0);
}

// The invoices are billed in the subscription's currency, not the restaurant's: their amounts show in the fixed
// mask "#,##0.00#" whatever decimals the restaurant's currency has.
void tst_SubscriptionInvoices::amountsInTheirOwnMask()
{
    // The restaurant's currency is set to 0 decimals; the scope guard restores the previous
    // setting even when a check returns early.
    const TFormatSettings before = FormatSettings::Current();
    const auto restore = qScopeGuard([&] { FormatSettings::ApplyFormatSettings(before.CurrencyDecimals); });
    FormatSettings::ApplyFormatSettings(0);
    m_sandbox->script(AllRoute, {200, R"([{"Reference_ID":"INV-9","Invoice_Total":"115.50","Invoice_Discount":0,
        "Invoice_Net":"1234.5","Paid_Amount":"0.125","Balance":"1000000"}])"});
    ScriptedDialogs dialogs;
    TAllBillsForm form(m_sandbox->customerId());
    form.FillTable();
    QTRY_COMPARE(form.tbl_Data()->rowCount(), 1);
    QStringList shown;
    // Columns are found by their header caption, line break included, so the check does not depend
    // on column order.
    for (const char *caption : {"Invoice\nTotal", "Discount", "Invoice\nNet", "Paid\nAmount", "Balance"}) {
        for (int column = 0; column < form.tbl_Data()->columnCount(); ++column) {
            if (form.tbl_Data()->headerData(column, Qt::Horizontal).toString() == QLatin1String(caption))
                shown << form.tbl_Data()->index(0, column).data().toString();
        }
    }
    // With 0 restaurant decimals the mask still gives two: "1234.5" shows as "1,234.50", 0 as
    // "0.00", and "0.125" keeps its third decimal through the optional "#".
    QCOMPARE(shown, (QStringList{"115.50", "0.00", "1,234.50", "0.125", "1,000,000.00"}));
}

void tst_SubscriptionInvoices::amountThatIsNoNumber_data()
{
    // Put into the answer as it stands, so "true" is a JSON boolean and the object a JSON object.
    QTest::addColumn<QString>("value"); // as JSON
    QTest::addColumn<QString>("shown");
    QTest::newRow("a word") << R"("n/a")"
                            << "n/a";
    QTest::newRow("true") << "true"
                          << "true";
    QTest::newRow("an object") << R"({"amount":5})"
                               << R"({"amount":5})";
}

void tst_SubscriptionInvoices::amountThatIsNoNumber()
{
    // The second invoice's balance is no number: the message says so, and the invoice read before it stays.
    QFETCH(QString, value);
    QFETCH(QString, shown);
    m_sandbox->script(UnPaidRoute, {200, QStringLiteral(R"([{"Reference_ID":"INV-1","Balance":"10.50"},
                                                            {"Reference_ID":"INV-2","Balance":%1},
                                                            {"Reference_ID":"INV-3","Balance":"2"}])")
                                             .arg(value)
                                             .toUtf8()});
    ScriptedDialogs dialogs;
    TUnPaidBillsForm form(m_sandbox->customerId());
    form.FillTable();
    // Only one message: reading stops at INV-2, so INV-3 is never read.
    QTRY_COMPARE(dialogs.messages().size(), 1);
    QCOMPARE(
        dialogs.messages().first(),
        QStringLiteral("Something Went Wrong!\nPlease Retry or Call System Administrator\n\nError Message:\n\"%1\" "
                       "is not a valid amount for Balance.")
            .arg(shown));
    QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
    QCOMPARE(form.tbl_Data()->rowCount(), 1);
    // The invoice read before the bad one keeps its amount in the controller's rows.
    QCOMPARE(form.controller()->Rows().value(0, "Balance").toString(), QStringLiteral("10.50"));
}

void tst_SubscriptionInvoices::invoicePages_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "INV-2025-0012"
                           << "https://billing.corvane.example/Invoicing/PayInvoice.aspx?ID=INV-2025-0012";
    QTest::newRow("quote ampersand space") << "A&B \"C\"+D#E=F"
                                           << "https://billing.corvane.example/Invoicing/PayInvoice.aspx"
                                              "?ID=A%26B%20%22C%22%2BD%23E%3DF";
    QTest::newRow("path and scheme") << "../x?y=javascript:1"
                                     << "https://billing.corvane.example/Invoicing/PayInvoice.aspx"
                                        "?ID=..%2Fx%3Fy%3Djavascript%3A1";
    QTest::newRow("arabic") << QString::fromUtf8("فاتورة")
                            << "https://billing.corvane.example/Invoicing/PayInvoice.aspx"
                               "?ID=%D9%81%D8%A7%D8%AA%D9%88%D8%B1%D8%A9";
}

void tst_SubscriptionInvoices::invoicePages()
{
    QFETCH(QString, id);
    QFETCH(QString, url);
    // dump() turns the id into a quoted, escaped JSON string, so ids with quotes or Arabic letters
    // still make valid JSON for both fields.
    const QString body = QStringLiteral(R"([{"Reference_ID":%1,"Print_Link":%1}])")
                             .arg(QString::fromStdString(TJson(id.toStdString()).dump()));
    m_sandbox->script(UnPaidRoute, {200, body.toUtf8()});
    ScriptedDialogs dialogs;
    // The callback stands in for the browser: it records each address and reports it opened. The
    // station setting passed below has spaces around it, which the form drops.
    QList<QUrl> opened;
    // The station's setting, written without its last "/".
    TUnPaidBillsForm form(
        m_sandbox->customerId(), nullptr,
        [&](const QUrl &u) {
            opened << u;
            return true;
        },
        QStringLiteral(" https://billing.corvane.example/Invoicing "));
    // No row chosen: nothing opens.
    form.btn_PayBillClick();
    QVERIFY(opened.isEmpty());
    form.FillTable();
    QTRY_COMPARE(form.tbl_Data()->rowCount(), 1);
    // After loading, the first row is chosen.
    QCOMPARE(form.SelectedRow(), 0);
    QTest::mouseClick(form.btn_PayBill, Qt::LeftButton);
    QTest::mouseClick(form.btn_PrintBill, Qt::LeftButton);
    QCOMPARE(opened.size(), 2);
    // Pay opens PayInvoice.aspx and print opens PrintInvoice.aspx. The id is percent-encoded, so
    // "&", "#", "=", "/" and "?" cannot start another parameter or change the path.
    QCOMPARE(opened.at(0).toString(QUrl::FullyEncoded), url);
    QCOMPARE(opened.at(1).toString(QUrl::FullyEncoded), QString(url).replace("PayInvoice", "PrintInvoice"));
    // Decoding the ID parameter gives back the id exactly, and the host stays the configured one.
    QCOMPARE(QUrlQuery(opened.at(0)).queryItemValue("ID", QUrl::FullyDecoded), id);
    QCOMPARE(opened.at(0).host(), QStringLiteral("billing.corvane.example"));
}

void tst_SubscriptionInvoices::invoicePagesNotSet()
{
    // No address of the invoice pages at this station: each command says so, and no made-up page opens.
    m_sandbox->script(UnPaidRoute, {200, R"([{"Reference_ID":"INV-1","Print_Link":"P-1"}])"});
    ScriptedDialogs dialogs;
    QList<QUrl> opened;
    TUnPaidBillsForm form(m_sandbox->customerId(), nullptr, [&](const QUrl &u) {
        opened << u;
        return true;
    });
    form.FillTable();
    QTRY_COMPARE(form.tbl_Data()->rowCount(), 1);
    QTest::mouseClick(form.btn_PayBill, Qt::LeftButton);
    QTest::mouseClick(form.btn_PrintBill, Qt::LeftButton);
    QVERIFY(opened.isEmpty());
    // Each of the two clicks shows the same message.
    QCOMPARE(dialogs.messages(), QStringList(2, SubscriptionInvoicesTexts::NoPagesText));
    QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>(2, QMessageBox::Critical));
}

void tst_SubscriptionInvoices::loadsOnFirstShowAndOnRefreshOnly()
{
    // Offline: every load fails with a message box, which must not start the next load.
    m_sandbox->script(AllRoute, {503, ""});
    ScriptedDialogs dialogs;
    TAllBillsForm form(m_sandbox->customerId());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().at(0).startsWith(QStringLiteral("We Could Not Check Your Bills\n")));
    // Activating, hiding and showing the form again must not load again; only the first show and
    // Refresh load.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&form, &activate);
    form.hide();
    form.show();
    // Gives events that arrive late 300 ms to be handled before counting.
    letLateEventsArrive(300);
    QCOMPARE(m_sandbox->requestsTo(AllRoute).size(), 1);
    QCOMPARE(dialogs.messages().size(), 1);

    // With the script gone, Refresh gets the demo's three bills.
    m_sandbox->clearScripts();
    QTest::mouseClick(form.btn_Refresh, Qt::LeftButton);
    QTRY_COMPARE(form.tbl_Data()->rowCount(), 3);
    QCOMPARE(m_sandbox->requestsTo(AllRoute).size(), 2);
}

void tst_SubscriptionInvoices::exportsTheList()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    TAllPaymentsForm form(m_sandbox->customerId());
    QStringList suggested;
    // Replaces the save dialog: records the suggested name and returns a path in the temporary
    // folder.
    form.ExcelHooks.askFileName = [&](const QString &name) {
        suggested << name;
        return dir.filePath(QStringLiteral("payments.xlsx"));
    };
    form.btn_ExportClick(); // nothing yet: nothing happens
    QVERIFY(suggested.isEmpty());
    form.FillTable();
    QTRY_COMPARE(form.tbl_Data()->rowCount(), 2);
    form.btn_ExportClick();
    // The payments list suggests "All My Payments.xlsx".
    QCOMPARE(suggested, QStringList{"All My Payments.xlsx"});
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("payments.xlsx"))));
    QCOMPARE(dialogs.messages(), QStringList());
}

void tst_SubscriptionInvoices::lateAnswerAfterCloseDoesNothing()
{
    ScriptedDialogs dialogs;
    // A 500 answer held back 300 ms, so the form is closed with reject before it arrives.
    SandboxAnswer slow{500, ""};
    slow.delayMs = 300;
    m_sandbox->script(UnPaidRoute, slow);
    auto form = std::make_unique<TUnPaidBillsForm>(m_sandbox->customerId());
    form->FillTable();
    form->reject();
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    letLateEventsArrive(100);
    // The late failure shows no message for the closed form.
    QCOMPARE(dialogs.messages(), QStringList());
}

// The demo's bills on the terminal's screen and a large one, their amounts in their own mask.
void tst_SubscriptionInvoices::pictures()
{
    // A fixed style keeps the pictures comparable.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    ScriptedDialogs dialogs;
    // The terminal's 1024x768 screen and a large 1920x1080 one.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        TAllBillsForm form(m_sandbox->customerId());
        form.resize(size);
        form.show(); // loads the list
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(form.tbl_Data()->rowCount(), 3);
        // Each picture is named from its size, e.g. "all-bills-1024x768", in the "bills" group.
        PELVORO_VERIFY_PICTURE(&form, QStringLiteral("bills"),
                               QStringLiteral("all-bills-%1x%2").arg(size.width()).arg(size.height()), nullptr, size);
    }
    QCOMPARE(dialogs.messages(), QStringList());
}

// Creates the application and runs each slot; the moc include supplies the Q_OBJECT code declared
// in this file.
QTEST_MAIN(tst_SubscriptionInvoices)
#include "tst_subscriptioninvoices.moc"
