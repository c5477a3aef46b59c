/*
 * Checks the customer receipt module against a fresh test outlet: init resets the database, leaves
 * a single Grills category, and gives each test a new recording printer and a new module that
 * reads m_scope on every call. Each test writes its orders straight into the tables through the
 * fixture helpers, sets fields of m_scope, and calls PrintCustomerReceipt through print. Results
 * are read back in four places: the "Code | Desc" text from outcome, the order's status and
 * cashier from status, the calls and texts the sink recorded, and the connection's transaction
 * state. The cases cover purposes and statuses, template folders and broken templates, another
 * terminal holding or taking the closing lock, the guards, printer failures, and the printed item
 * rows, address and discount.
 */
#include "PrintingFixtures.h"
#include "core/FormatSettingsUnit.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "printing/ReceiptQueries.h"
#include "support/OrderTestCase.h"
#include "support/SandboxBackOffice.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

namespace {

// Joins code and description so one comparison checks both, e.g. "OK | Everything is OK".
QString outcome(const TReceiptResult &r)
{
    return r.Code + QStringLiteral(" | ") + r.Desc;
}

const QString CheckTitle = QStringLiteral("Pro-Forma Check");
// Ends with a space because the printer's reason follows it directly; a first check that saved its
// status and then failed starts its Desc with this text.
const QString StatusSaved = QStringLiteral("The order status was saved as Check, but receipt printing failed. ");

} // namespace

class tst_ReceiptPrinting : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void customerReceipt_data();
    void customerReceipt();
    void secondCheckPrintsReprintedWithoutUpdate();
    void unknownOrders_data();
    void unknownOrders();
    void languageFolders_data();
    void kindAndTenderInTheReceiptLanguage_data();
    void kindAndTenderInTheReceiptLanguage();
    void languageFolders();
    void missingTemplateNamesItsPath();
    void brokenTemplates_data();
    void brokenTemplates();
    void checkRacingAClosingLock();
    void checkWaitsForAClosingLockBeingTaken();
    void guards();
    void reentrantCallRefused();
    void outputFailures_data();
    void outputFailures();
    void cashAndChangeViews_data();
    void cashAndChangeViews();
    void outsideTextPrintedAsItIs();
    void itemAggregate();
    void itemAggregateOnTheInvoice();
    void deliveryAddress_data();
    void deliveryAddress();
    void discountOnTheCheck_data();
    void discountOnTheCheck();

private:
    TReceiptResult print(qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose)
    {
        return m_module->PrintCustomerReceipt(id, paper, purpose);
    }
    // Gives "status/cashier" for one order with '-' for a null cashier, e.g. "Check/Cashier One",
    // so one comparison shows both whether the status moved and who stamped it.
    QString status(qint64 id)
    {
        return scalar(m_db, QStringLiteral("SELECT Financial_Status || '/' || COALESCE(Cashier_Name, '-') FROM "
                                           "OrdersMaster WHERE Master_ID=%1")
                                .arg(id))
            .toString();
    }
    // Order `id` (dine-in) with two lines sent to the kitchen.
    void order(qint64 id, const QString &financialStatus, int kind = TOrderKind::DineIn)
    {
        // Every order starts with the cashier "Earlier Cashier" and a net of 3.250: a status that
        // still shows that cashier proves the row was not rewritten, while "Cashier One" appears
        // when a first check stamps the current user.
        addOrder(m_db, id, kind, financialStatus);
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Cashier_Name='Earlier Cashier', Value_Grand=3.250, "
                                  "Value_Net=3.250, Close_DateTime='2024-05-01 21:30' WHERE Master_ID=%1")
                       .arg(id));
        addLine(m_db, id, id * 10 + 1, TLine{QStringLiteral("Hummus"), QStringLiteral("حمص")});
        // The grill line costs 2.250; with the hummus line at its default price of 1.000 the lines
        // add up to the 3.250 written above.
        addLine(m_db, id, id * 10 + 2,
                TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي مشكلة"), 1, QStringLiteral("Food"),
                      QStringLiteral("2.250")});
    }

    std::unique_ptr<TRecordingPrinting> m_printing;
    // Points into m_printing's sink and is replaced together with it in init.
    TRecordingSink *m_sink = nullptr;
    TPrintingScope m_scope;
    std::unique_ptr<TReceiptPrintingDataModule> m_module;
};

// Skips the case when no database opens; three decimals make money print as "3.000" or "0.500" in
// every expectation below.
void tst_ReceiptPrinting::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    FormatSettings::ApplyFormatSettings(3);
}

// Runs before every slot and every data row, so each row starts from an empty outlet.
void tst_ReceiptPrinting::init()
{
    resetOutlet();
    // Only Grills remains, at display position 2, so tests that add Starters at 1 and Drinks at 3
    // can check the order of category headings.
    exec(m_db, QStringLiteral("DELETE FROM MenusCategories"));
    addCategory(m_db, 1, QStringLiteral("Grills"), QStringLiteral("المشويات"), 2);
    // A new recorder per test keeps sink calls, told messages and spooled papers from carrying
    // over between rows.
    m_printing = std::make_unique<TRecordingPrinting>();
    m_sink = m_printing->sink.get();
    m_scope = outletScope(m_db);
    m_scope.Spooler = &m_printing->spooler;
    // The lambda reads m_scope at each call, so tests may change scope fields after the module
    // exists; m_engine comes from OrderTestCase.
    m_module = std::make_unique<TReceiptPrintingDataModule>([this] { return m_scope; }, m_engine.get());
}

// ---------------------------------------------------------------------------------------------------
// Purpose x status x payments x unsent lines

void tst_ReceiptPrinting::customerReceipt_data()
{
    // Each row sets up order 10 with a purpose, paper and status, and expects the outcome, the
    // status afterwards, the sink calls joined by ';' (empty when nothing prints) and the reprint
    // mark.
    QTest::addColumn<int>("purpose");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("financialStatus");
    QTest::addColumn<QString>("payOption");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<bool>("unsentLine");
    QTest::addColumn<bool>("training");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("mark"); // the text of mem_Reprinted

    const QString ok = QStringLiteral("OK | Everything is OK");
    const QString notSettled = QStringLiteral("Invalid | The order is not settled yet.");
    const QString financial =
        QStringLiteral("Invalid | The order is already closed or has financial records. Refresh your orders.");
    // The sink's record of a silent print on the station printer; a preview reads "preview"
    // instead, and the A4 reprint ends in "dialog".
    const QString printed = QStringLiteral("print Receipt_80 silent");
    const QString reprinted = QStringLiteral("Re-Printed");

    // A first check moves the order from Open to Check and stamps the current cashier.
    QTest::newRow("first check: Check, the cashier, no mark")
        << int(rpCustomerCheck) << int(rpsThermal) << "Open"
        << "Pending" << false << false << false << ok << "Check/Cashier One" << printed << "";
    // A check of an order already in Check prints with the reprint mark and leaves the row as it
    // was.
    QTest::newRow("check of a check: no update, marked")
        << int(rpCustomerCheck) << int(rpsThermal) << "Check"
        << "Pending" << false << false << false << ok << "Check/Earlier Cashier" << printed << reprinted;
    // Refused while any line is unsent, and the status stays Open.
    QTest::newRow("check with an unsent line")
        << int(rpCustomerCheck) << int(rpsThermal) << "Open"
        << "Pending" << false << true << false << "Invalid | There are items not sent to the kitchen yet."
        << "Open/Earlier Cashier"
        << ""
        << "";
    // A payment on an open order counts as a financial record, so no check is printed.
    QTest::newRow("check with a payment") << int(rpCustomerCheck) << int(rpsThermal) << "Open"
                                          << "Pending" << true << false << false << financial << "Open/Earlier Cashier"
                                          << ""
                                          << "";
    QTest::newRow("check of a closed order")
        << int(rpCustomerCheck) << int(rpsThermal) << "Closed"
        << "Cash" << false << false << false << financial << "Closed/Earlier Cashier"
        << ""
        << "";
    // Both closing states are refused with the status named in the message.
    QTest::newRow("check of an order locked for closing")
        << int(rpCustomerCheck) << int(rpsThermal) << "Locked for Closing"
        << "Pending" << false << false << false
        << "Invalid | This order is already closed or being closed (Locked for Closing). Refresh your orders."
        << "Locked for Closing/Earlier Cashier"
        << ""
        << "";
    QTest::newRow("check of an order before its close")
        << int(rpCustomerCheck) << int(rpsThermal) << "BeforeClose"
        << "Cash" << false << false << false
        << "Invalid | This order is already closed or being closed (BeforeClose). Refresh your orders."
        << "BeforeClose/Earlier Cashier"
        << ""
        << "";
    // Training mode changes only the output, a preview instead of a print; the status is still
    // saved.
    QTest::newRow("check in training mode: previewed")
        << int(rpCustomerCheck) << int(rpsThermal) << "Open"
        << "Pending" << false << false << true << ok << "Check/Cashier One"
        << "preview Receipt_80 silent"
        << "";
    QTest::newRow("tax invoice") << int(rpTaxInvoice) << int(rpsThermal) << "Closed"
                                 << "Cash" << true << false << false << ok << "Closed/Earlier Cashier" << printed << "";
    // Only a settled order gets a tax invoice: Open, Check, and a Closed order whose pay option is
    // "Forced Closed" are all refused with the same text.
    QTest::newRow("tax invoice of an open order")
        << int(rpTaxInvoice) << int(rpsThermal) << "Open"
        << "Pending" << false << false << false << notSettled << "Open/Earlier Cashier"
        << ""
        << "";
    QTest::newRow("tax invoice of a check")
        << int(rpTaxInvoice) << int(rpsThermal) << "Check"
        << "Pending" << false << false << false << notSettled << "Check/Earlier Cashier"
        << ""
        << "";
    QTest::newRow("tax invoice of a force-closed order")
        << int(rpTaxInvoice) << int(rpsThermal) << "Closed"
        << "Forced Closed" << false << false << false << notSettled << "Closed/Earlier Cashier"
        << ""
        << "";
    // A lower-case "closed" is accepted, and an unsent line does not stop an invoice.
    QTest::newRow("tax invoice with an unsent line")
        << int(rpTaxInvoice) << int(rpsThermal) << "closed"
        << "Cash" << true << true << false << ok << "closed/Earlier Cashier" << printed << "";
    // The reprint mark appears on the roll but not on A4, which goes to a preview with the print
    // dialog.
    QTest::newRow("reprint on the roll: marked")
        << int(rpReprint) << int(rpsThermal) << "Closed"
        << "Cash" << true << false << false << ok << "Closed/Earlier Cashier" << printed << reprinted;
    QTest::newRow("reprint on A4: preview with the print dialog, no mark")
        << int(rpReprint) << int(rpsA4) << "Closed"
        << "Cash" << true << false << false << ok << "Closed/Earlier Cashier"
        << "preview Receipt_80 dialog"
        << "";
    QTest::newRow("reprint of a force-closed order")
        << int(rpReprint) << int(rpsThermal) << "Closed"
        << "Forced Closed" << false << false << false << notSettled << "Closed/Earlier Cashier"
        << ""
        << "";
    // The kitchen copy of a closed order prints without the mark, with its own title and picture.
    QTest::newRow("kitchen copy") << int(rpKitchenCopy) << int(rpsThermal) << "Closed"
                                  << "Cash" << true << false << false << ok << "Closed/Earlier Cashier" << printed
                                  << "";
}

void tst_ReceiptPrinting::customerReceipt()
{
    QFETCH(int, purpose);
    QFETCH(int, paper);
    QFETCH(QString, financialStatus);
    QFETCH(QString, payOption);
    QFETCH(bool, paid);
    QFETCH(bool, unsentLine);
    QFETCH(bool, training);
    QFETCH(QString, result);
    QFETCH(QString, statusAfter);
    QFETCH(QString, output);
    QFETCH(QString, mark);

    // order() must run first: the row's Order_PayOption then overwrites what addOrder wrote.
    order(10, financialStatus);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption='%1' WHERE Master_ID=10").arg(payOption));
    // The payment equals the order's net of 3.250.
    if (paid)
        addPayment(m_db, 10, 1, m("3.25"));
    if (unsentLine)
        exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=0, isPrinted=0 WHERE Detail_ID=102"));
    m_scope.Training_Mode = training;

    QCOMPARE(outcome(print(10, TReceiptPaperSize(paper), TReceiptPurpose(purpose))), result);
    QCOMPARE(status(10), statusAfter);
    QCOMPARE(m_sink->calls.join(u';'), output);
    // No path, refused or printed, may leave a transaction open on the shared connection.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    // A refusal prints nothing, so there are no texts to check.
    if (output.isEmpty())
        return;
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("mem_Reprinted")).join(QString()), mark);
    QVERIFY(m_sink->lastTexts().contains(QStringLiteral("Test Restaurant")));
    QVERIFY(m_sink->lastTexts().contains(QStringLiteral("See you soon")));
    // The logo, or the kitchen-copy picture on the kitchen copy.
    const QList<const TPreparedItem *> logo = m_sink->documents.last().pages.first().itemsNamed(u"img_Logo");
    QCOMPARE(logo.size(), 1);
    // The kitchen copy carries a 30 by 30 picture where the other documents carry the 40 by 20
    // logo, in the same img_Logo slot.
    QCOMPARE(logo.first()->image.size(), purpose == rpKitchenCopy ? QSize(30, 30) : QSize(40, 20));
    const QString title = m_sink->documents.last().title;
    QCOMPARE(title, purpose == rpCustomerCheck ? CheckTitle
                    : purpose == rpKitchenCopy ? QStringLiteral("Kitchen Copy")
                                               : QStringLiteral("Tax Invoice"));
}

void tst_ReceiptPrinting::secondCheckPrintsReprintedWithoutUpdate()
{
    order(10, QStringLiteral("Open"));
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)), QStringLiteral("OK | Everything is OK"));
    // The first print switches the order to Check and records the current user.
    QCOMPARE(status(10), QStringLiteral("Check/Cashier One"));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("mem_Reprinted")).join(QString()), QString());

    // Another user prints it again: nothing in the database changes.
    m_scope.Terminal.LoggedIn_Waiter_Name = QStringLiteral("Someone Else");
    // Snapshots the whole OrdersMaster table as JSON text, so any changed column, the cashier
    // included, would show.
    const QString before = scalar(m_db, QStringLiteral("SELECT row_to_json(o)::text FROM OrdersMaster o")).toString();
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT row_to_json(o)::text FROM OrdersMaster o")).toString(), before);
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("mem_Reprinted")), QStringList{QStringLiteral("Re-Printed")});
    // Both prints reached the sink.
    QCOMPARE(m_sink->calls.size(), 2);
}

void tst_ReceiptPrinting::unknownOrders_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("purpose");
    QTest::addColumn<QString>("result");

    // Ids of zero and below are refused like ids that do not exist.
    QTest::newRow("id 0") << qint64(0) << int(rpCustomerCheck) << "Invalid | The order does not exist.";
    QTest::newRow("negative id") << qint64(-4) << int(rpTaxInvoice) << "Invalid | The order does not exist.";
    // Order 99 is never written, so it stands for an order outside this outlet.
    QTest::newRow("not in this outlet: check")
        << qint64(99) << int(rpCustomerCheck) << "Invalid | The order does not exist.";
    QTest::newRow("not in this outlet: invoice")
        << qint64(99) << int(rpTaxInvoice) << "Invalid | The order does not exist.";
    // Order 20 exists with no lines, so the refusal comes from the line count.
    QTest::newRow("no lines: check") << qint64(20) << int(rpCustomerCheck) << "Invalid | The order has no items.";
    QTest::newRow("no lines: invoice") << qint64(20) << int(rpTaxInvoice) << "Invalid | The order has no items.";
}

void tst_ReceiptPrinting::unknownOrders()
{
    QFETCH(qint64, id);
    QFETCH(int, purpose);
    QFETCH(QString, result);
    // Order 20 becomes Closed only for invoice rows: the appended condition is "false" for checks,
    // leaving it Open, so each purpose passes its status rule and reaches the line check.
    addOrder(m_db, 20, 1, QStringLiteral("Open"));
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Closed' WHERE Master_ID=20 AND %1")
                   .arg(purpose == rpCustomerCheck ? "false" : "true"));
    QCOMPARE(outcome(print(id, rpsThermal, TReceiptPurpose(purpose))), result);
    // None of these refusals reaches the printer or leaves a transaction behind.
    QVERIFY(m_sink->calls.isEmpty());
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
}

// ---------------------------------------------------------------------------------------------------
// Templates

void tst_ReceiptPrinting::languageFolders_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("titleText");

    // The language is trimmed and lower-cased to pick a folder: " AR " gives ar and "Mix" gives
    // mix; "fr", an empty value and a path such as "../en" all fall back to mix.
    QTest::newRow("en") << "en"
                        << "en"
                        << "Pro-Forma Check";
    QTest::newRow(" AR ") << " AR "
                          << "ar"
                          << "فاتورة مبدئية";
    // This row and the "fr" row both read the mix template yet look for different titles, so that
    // template prints both.
    QTest::newRow("Mix") << "Mix"
                         << "mix"
                         << "فاتورة مبدئية";
    QTest::newRow("fr: both languages") << "fr"
                                        << "mix"
                                        << "Pro-Forma Check";
    QTest::newRow("empty: both languages") << ""
                                           << "mix"
                                           << "Pro-Forma Check";
    QTest::newRow("a path is no folder") << "../en"
                                         << "mix"
                                         << "Pro-Forma Check";
}

void tst_ReceiptPrinting::languageFolders()
{
    QFETCH(QString, language);
    QFETCH(QString, folder);
    QFETCH(QString, titleText);
    m_scope.Receipt_Language = language;
    order(10, QStringLiteral("Open"));
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)), QStringLiteral("OK | Everything is OK"));
    QVERIFY2(m_sink->lastTexts().contains(titleText), qPrintable(m_sink->lastTexts().join(u'|')));
    // The module keeps the template it loaded, whose path is the template folder, the chosen
    // language folder and the check's file name.
    QCOMPARE(m_module->rep_Check().reportTemplate().path(),
             QDir(ReportTemplates::Folder()).filePath(folder + QStringLiteral("/rep_ProFormaCheck.fr3")));
}

void tst_ReceiptPrinting::kindAndTenderInTheReceiptLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QStringList>("present"); // texts printed whole
    QTest::addColumn<QStringList>("absent");

    // The Arabic names of the outlet's reference data; a tender without a payment method keeps its own name.
    const QStringList english = {"Dine-In", "Cash"};
    const QStringList arabic = {"محلي", "نقدي"};
    QTest::newRow("ar roll") << "ar" << int(rpsThermal) << (arabic + QStringList{"Voucher"}) << english;
    QTest::newRow("ar A4") << "ar" << int(rpsA4) << (arabic + QStringList{"Voucher"}) << english;
    // On the roll in mix the kind's two names print as separate texts while the tender's print as
    // one text with two spaces; on A4 both are joined that way.
    QTest::newRow("mix roll") << "mix" << int(rpsThermal) << QStringList{"Dine-In", "محلي", "Cash  نقدي"}
                              << QStringList{};
    QTest::newRow("mix A4") << "mix" << int(rpsA4) << QStringList{"Dine-In  محلي", "Cash  نقدي"} << QStringList{};
    QTest::newRow("en roll") << "en" << int(rpsThermal) << (english + QStringList{"Voucher"}) << arabic;
}

void tst_ReceiptPrinting::kindAndTenderInTheReceiptLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, paper);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // The reference tables are emptied before and after the test; the scope guard also runs when a
    // check returns early.
    exec(m_db, QStringLiteral("DELETE FROM OrdersKinds"));
    exec(m_db, QStringLiteral("DELETE FROM PaymentMethods"));
    const auto clean = qScopeGuard([this] {
        exec(m_db, QStringLiteral("DELETE FROM OrdersKinds"));
        exec(m_db, QStringLiteral("DELETE FROM PaymentMethods"));
    });
    // Kind 1 carries both names; order() makes a dine-in order, which prints under them.
    exec(m_db, QStringLiteral("INSERT INTO OrdersKinds (Order_Kind, Kind_Name_PL, Kind_Name_SL, isActive) VALUES "
                              "(1, 'Dine-In', 'محلي', 1), (2, 'Takeaway', 'سفري', 1)"));
    // The payments store the tender's name as the cashier's screen had it: letter case and spaces may differ.
    exec(m_db,
         QStringLiteral("INSERT INTO PaymentMethods (Payment_Method_ID, Payment_Method, Payment_Method_SL, "
                        "Display_Order, isActive) VALUES (1, ' CASH ', 'نقدي', 1, 1), (2, 'Card', 'بطاقة', 2, 1)"));
    m_scope.Receipt_Language = language;
    order(10, QStringLiteral("Closed"));
    // Cash of 3.00 plus the voucher below of 0.250 makes the order's 3.250 net.
    addPayment(m_db, 10, 1, m("3.00"));
    // The voucher copies the first payment's tenant, date and cashier; "Voucher" matches no
    // payment method, so it prints under its own name in every language.
    exec(m_db,
         QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, "
                        "Working_Date, Order_PayOption, Account_ID, Account_Name, Amount, Cashier_Name) "
                        "SELECT Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, 2, Working_Date, 'Voucher', 9, "
                        "'Vouchers', 0.250, Cashier_Name FROM OrdersPayments WHERE Payment_ID = 1"));
    QCOMPARE(outcome(print(10, TReceiptPaperSize(paper), rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
    const QStringList texts = m_sink->lastTexts();
    // Each expected text must be one printed text whole, not part of one.
    for (const QString &text : present)
        QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in: ") + texts.join(u'|')));
    for (const QString &text : absent)
        QVERIFY2(!texts.contains(text), qPrintable(text + QStringLiteral(" in: ") + texts.join(u'|')));
}

void tst_ReceiptPrinting::missingTemplateNamesItsPath()
{
    // Works on a copy of the template folder; the scoped folder makes the module read that copy
    // until the test ends.
    TTemplateCopy copy;
    QVERIFY(copy.remove(QStringLiteral("ar/rep_TaxInvoice_A4.fr3")));
    TScopedTemplateFolder folder(copy.folder());
    // The padded upper-case value still selects the ar folder, so the missing file is the one
    // asked for.
    m_scope.Receipt_Language = QStringLiteral(" AR ");
    order(10, QStringLiteral("Closed"));
    // The error gives the full path inside the copy, and nothing reaches the sink.
    QCOMPARE(outcome(print(10, rpsA4, rpTaxInvoice)), QStringLiteral("Error | Receipt template not found: ") +
                                                          copy.path(QStringLiteral("ar/rep_TaxInvoice_A4.fr3")));
    QVERIFY(m_sink->calls.isEmpty());
}

void tst_ReceiptPrinting::brokenTemplates_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");

    // Each row replaces one text in the English check template and expects the error to name what
    // the template then lacks.
    QTest::newRow("no mem_Reprinted") << R"(name="mem_Reprinted")"
                                      << R"(name="mem_Other")"
                                      << R"(Receipt template requires memo "mem_Reprinted".)";
    QTest::newRow("no Mem_RestName_en") << R"(name="Mem_RestName_en")"
                                        << R"(name="Mem_Restaurant")"
                                        << R"(Receipt template requires memo "Mem_RestName_en".)";
    QTest::newRow("no img_Logo") << R"(<picture name="img_Logo")"
                                 << R"(<picture name="img_Other")"
                                 << R"(Receipt template requires picture "img_Logo".)";
    // A field reference under an alias the module does not supply is refused by name.
    QTest::newRow("an alias it does not own") << R"([repDS_OrdersMaster.Order_Seq])"
                                              << R"([repDS_Orders.Order_Seq])"
                                              << R"(Unexpected receipt dataset alias "repDS_Orders".)";
    // An unbalanced reference makes the template load fail; the message only has to contain the
    // file's name.
    QTest::newRow("a reference the report cannot fill") << R"([repDS_OrdersMaster.Order_Seq])"
                                                        << R"([SUM(repDS_OrdersMaster.Order_Seq|0.00])"
                                                        << "rep_ProFormaCheck.fr3"; // the load fails and says where
}

void tst_ReceiptPrinting::brokenTemplates()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    TTemplateCopy copy;
    // The edit goes into the en folder, the one the default scope reads, and fails the test if the
    // text to replace is not found.
    QVERIFY(copy.edit(QStringLiteral("en/rep_ProFormaCheck.fr3"), from, to));
    TScopedTemplateFolder folder(copy.folder());
    order(10, QStringLiteral("Open"));

    // The first check commits "Check" before the template is read: the message says so.
    TReceiptResult r = print(10, rpsThermal, rpCustomerCheck);
    // The first check saves Check before the template is loaded, so the message starts with
    // StatusSaved and the status stays Check with the current cashier.
    QCOMPARE(r.Code, QStringLiteral("Error"));
    QVERIFY2(r.Desc.startsWith(StatusSaved), qPrintable(r.Desc));
    QVERIFY2(r.Desc.contains(error), qPrintable(r.Desc));
    QCOMPARE(status(10), QStringLiteral("Check/Cashier One"));

    // The second one changes nothing in the database, and says nothing of it.
    r = print(10, rpsThermal, rpCustomerCheck);
    // The order is already a check, so nothing is saved and the prefix is absent; neither print
    // reached the sink.
    QCOMPARE(r.Code, QStringLiteral("Error"));
    QVERIFY2(!r.Desc.startsWith(StatusSaved) && r.Desc.contains(error), qPrintable(r.Desc));
    QVERIFY(m_sink->calls.isEmpty());
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
}

// ---------------------------------------------------------------------------------------------------
// Another terminal taking payment

void tst_ReceiptPrinting::checkRacingAClosingLock()
{
    order(10, QStringLiteral("Open"));
    // The other terminal took the closing lock first.
    QSqlDatabase otherDb = connectAs(QStringLiteral("cashier terminal"));
    // A second engine on its own connection acts as the cashier's terminal, with the same context
    // as the test's engine.
    TSharedOrderFunctionsHelper other;
    other.setConnection(otherDb);
    other.setContext(m_context);
    QString previous;
    // `previous` keeps the status the lock replaced, Open here, so the other terminal can put it
    // back.
    QCOMPARE(other.AcquireClosingLock(10, previous).Code, QStringLiteral("OK"));
    // The lock's status, holder and time, read before the check and compared after it.
    const QString lock =
        scalar(m_db, QStringLiteral("SELECT Financial_Status || '/' || Closing_Locked_By || '/' || Closing_Locked_At "
                                    "FROM OrdersMaster WHERE Master_ID=10"))
            .toString();

    // Refused with the lock's status named, and nothing printed.
    const TReceiptResult r = print(10, rpsThermal, rpCustomerCheck);
    QCOMPARE(r.Code, QStringLiteral("Invalid"));
    QCOMPARE(r.Desc, QStringLiteral("This order is already closed or being closed (Locked for Closing). Refresh "
                                    "your orders."));
    QVERIFY(m_sink->calls.isEmpty());
    // The lock survives: the other terminal still closes the order and gives the lock back itself.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status || '/' || Closing_Locked_By || '/' || "
                                         "Closing_Locked_At FROM OrdersMaster WHERE Master_ID=10"))
                 .toString(),
             lock);
    QVERIFY(other.hasClosingLockClaim(10));
    // Giving the lock back restores the earlier status and cashier.
    QCOMPARE(other.ReleaseClosingLock(10, previous).Code, QStringLiteral("OK"));
    QCOMPARE(status(10), QStringLiteral("Open/Earlier Cashier"));
}

void tst_ReceiptPrinting::checkWaitsForAClosingLockBeingTaken()
{
    order(10, QStringLiteral("Open"));
    // Another terminal is inside the transaction that takes the lock when the check starts: the check waits for
    // it and then sees the lock, instead of printing from the row as it was.
    std::atomic<bool> locked = false;
    // `locked` tells the main thread the other transaction holds the row; `release` lets that
    // thread commit.
    std::atomic<bool> release = false;
    QString otherError;
    const TDbConnectionParams params = m_tdb->params();
    // The racing terminal opens its own connection in this thread, updates the order inside an
    // open transaction and holds it until release is set.
    std::thread other([&] {
        QString error;
        {
            QSqlDatabase db = DbConnection::open(QStringLiteral("racing terminal"), params, &error);
            QSqlQuery q(db);
            // A failure to open, begin or update is kept in otherError and reported after the
            // join; locked is set anyway so the main thread does not wait forever.
            if (!db.isOpen() || !q.exec(QStringLiteral("BEGIN")) ||
                !q.exec(QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Locked for Closing', "
                                       "Closing_Locked_By='Cashier Two', Closing_Locked_At=LOCALTIMESTAMP "
                                       "WHERE Master_ID=10")))
                otherError = error + q.lastError().text();
            locked = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The commit ends the row lock the check is blocked on.
            q.exec(QStringLiteral("COMMIT"));
        }
        // A connection is closed and forgotten by the thread that made it.
        DbConnection::close(QStringLiteral("racing terminal"));
    });
    // The check must start only after the other transaction has taken the row.
    QTRY_VERIFY(locked.load());
    // The check blocks on the row lock; a helper thread lets the other terminal commit once the server shows the
    // check waiting for that lock (and never otherwise: then the check did not wait, and the test says so).
    std::atomic<bool> sawWait = false;
    // The watcher polls pg_stat_activity for any session of this database waiting on a lock other
    // than the racing terminal, which can only be the check; it stops at the first sighting or
    // after 30 seconds.
    std::thread releaser([&] {
        QString error;
        {
            QSqlDatabase db = DbConnection::open(QStringLiteral("lock watcher"), params, &error);
            QSqlQuery q(db);
            const QDeadlineTimer until(30000);
            while (db.isOpen() && !until.hasExpired() && !sawWait) {
                if (q.exec(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND "
                                          "wait_event_type = 'Lock' AND application_name <> 'racing terminal'")) &&
                    q.next())
                    sawWait = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        DbConnection::close(QStringLiteral("lock watcher"));
        // Set in every case, also after a timeout, so the racing thread always commits and both
        // joins return.
        release = true;
    });
    // Blocks on the row until the racing terminal commits, then reads the locked row.
    const TReceiptResult r = print(10, rpsThermal, rpCustomerCheck);
    releaser.join();
    other.join();
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    // Without a seen wait the check never blocked, and the test fails here.
    QVERIFY(sawWait.load());
    QCOMPARE(outcome(r), QStringLiteral("Invalid | This order is already closed or being closed (Locked for "
                                        "Closing). Refresh your orders."));
    QCOMPARE(status(10), QStringLiteral("Locked for Closing/Earlier Cashier"));
    // Only order 10 exists, so the unfiltered query reads its row.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Closing_Locked_By FROM OrdersMaster")).toString(),
             QStringLiteral("Cashier Two"));
}

// ---------------------------------------------------------------------------------------------------
// Guards

void tst_ReceiptPrinting::guards()
{
    order(10, QStringLiteral("Open"));

    // A transaction open on the shared connection.
    QCOMPARE(DbBeginTransaction(m_db), QString());
    // An open transaction on the shared connection is refused; the module neither commits nor
    // rolls it back.
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)),
             QStringLiteral("Error | Finish the current POS transaction before printing a customer check."));
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Active); // not the module's to end
    // The test ends the transaction itself before the next guard.
    QCOMPARE(DbRollbackTransaction(m_db), QString());

    // No connection at all.
    m_scope.Terminal.Connection = QSqlDatabase();
    // A default-constructed connection is refused before any query.
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)),
             QStringLiteral("Error | The shared POS data module is not available."));
    // A connection that is closed.
    QSqlDatabase closed = connectAs(QStringLiteral("closed terminal"));
    closed.close();
    m_scope.Terminal.Connection = closed;
    // A connection that exists but is closed gets its own message.
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)),
             QStringLiteral("Error | The POS database connection is not open."));
    // The working connection goes back so that only the thread guard applies next.
    m_scope.Terminal.Connection = m_db;

    // Another thread.
    const TReceiptResult fromWorker =
        QtConcurrent::run([this] { return m_module->PrintCustomerReceipt(10, rpsThermal, rpCustomerCheck); }).result();
    // Called from a pool thread through QtConcurrent; the module refuses to run off the main
    // thread.
    QCOMPARE(outcome(fromWorker), QStringLiteral("Error | Receipt printing requires the main thread."));
    QVERIFY(m_sink->calls.isEmpty());
    // No guard printed anything or changed the order.
    QCOMPARE(status(10), QStringLiteral("Open/Earlier Cashier"));
}

void tst_ReceiptPrinting::reentrantCallRefused()
{
    order(10, QStringLiteral("Closed"));
    // A second press while the first document's preview is open.
    TReceiptResult inner;
    // Training mode sends the document to a preview, and the sink's answer callback runs inside
    // that output step while the first print is still under way.
    m_scope.Training_Mode = true;
    m_sink->answer = [&](const TPreparedReport &) {
        inner = print(10, rpsThermal, rpReprint);
        return TReportOutputResult::Done();
    };
    QCOMPARE(outcome(print(10, rpsThermal, rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(outcome(inner), QStringLiteral("Error | Another receipt operation is already in progress."));
    // Only the outer invoice reached the sink, and the module is free again afterwards.
    QCOMPARE(m_sink->calls.size(), 1);
    QVERIFY(!m_module->isBusy());
}

void tst_ReceiptPrinting::outputFailures_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("knownFailing");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("statusSaved");

    // A check that cannot print is found before the order turns to "Check": no printer chosen, or one whose last
    // paper failed (known without asking it).
    QTest::newRow("no printer chosen") << "" << false << "No printer is chosen for this station." << false;
    QTest::newRow("printer known to fail")
        << "Receipt_80" << true << "The printer \"Receipt_80\" is out of paper." << false;
    // One that takes the check and then fails it: the status stays saved, and the cashier is told so first.
    QTest::newRow("the printer refuses") << "Receipt_80" << false << "The printer \"Receipt_80\" is out of paper."
                                         << true;
}

void tst_ReceiptPrinting::outputFailures()
{
    QFETCH(QString, printer);
    QFETCH(bool, knownFailing);
    QFETCH(QString, reason);
    QFETCH(bool, statusSaved);
    m_scope.Terminal.ThisStationPrinter = printer;
    // With a printer chosen, every document the sink gets fails with the row's reason.
    if (!printer.isEmpty())
        m_sink->answer = [&](const TPreparedReport &) { return TReportOutputResult::Failed(reason); };
    // Prints an invoice on order 9 first: the call itself reports OK, the failure arrives
    // afterwards through told, and from then on the module knows that printer fails.
    if (knownFailing) {
        order(9, QStringLiteral("Closed"));
        QCOMPARE(outcome(print(9, rpsThermal, rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
        QCOMPARE(m_printing->told, QStringList{reason});
        // Cleared so that only messages about the check are counted below.
        m_printing->told.clear();
    }
    order(10, QStringLiteral("Open"));
    // With no printer or a printer known to fail, the check is refused before the status changes;
    // otherwise it is handed over, saved as Check, and the printer's failure comes back through
    // told.
    const TReceiptResult check = print(10, rpsThermal, rpCustomerCheck);
    if (statusSaved) {
        // On its way: the printer's answer comes back to the cashier, saying the status was saved.
        QCOMPARE(outcome(check), QStringLiteral("OK | Everything is OK"));
        QCOMPARE(m_printing->told, QStringList{StatusSaved + reason});
    } else {
        QCOMPARE(outcome(check), QStringLiteral("Error | ") + reason);
        QVERIFY(m_printing->told.isEmpty());
    }
    QCOMPARE(status(10), statusSaved ? QStringLiteral("Check/Cashier One") : QStringLiteral("Open/Earlier Cashier"));

    // Printed again once the printer is mended, it is the same check: a check that never came out is no reprint.
    m_scope.Terminal.ThisStationPrinter = QStringLiteral("Receipt_80");
    // An empty answer lets every document print.
    m_sink->answer = {};
    if (statusSaved) {
        // The cashier's Retry prints the paper that failed.
        const QList<TPaperStatus> papers = m_printing->spooler.papers();
        QCOMPARE(papers.size(), 1);
        m_printing->spooler.retry(papers.first().Id);
        QVERIFY(m_printing->spooler.papers().isEmpty());
    } else {
        if (knownFailing) // the printer is known to be well again once a paper has printed there
            QCOMPARE(outcome(print(9, rpsThermal, rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
        // The check was never saved, so this is its first print.
        QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)), QStringLiteral("OK | Everything is OK"));
    }
    QCOMPARE(status(10), QStringLiteral("Check/Cashier One"));
    // A check that never came out counts as not printed: this print carries no mark.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("mem_Reprinted")).join(QString()), QString());
    // The next print is the second check and is marked.
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("mem_Reprinted")), QStringList{QStringLiteral("Re-Printed")});
    // Only the printer-refusal row ever told the cashier anything.
    QCOMPARE(m_printing->told.size(), statusSaved ? 1 : 0);
}

void tst_ReceiptPrinting::cashAndChangeViews_data()
{
    QTest::addColumn<QString>("payOption");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("cash");
    QTest::addColumn<bool>("changeShown");

    // Multi with 0.500 change shows cash and change; " cash " with no change still counts as cash
    // despite its spaces and case; Visa shows neither.
    QTest::newRow("change given") << "Multi"
                                  << "0.500" << true << true;
    QTest::newRow("cash without change") << " cash "
                                         << "0.000" << true << false;
    QTest::newRow("card") << "Visa"
                          << "0.000" << false << false;
}

void tst_ReceiptPrinting::cashAndChangeViews()
{
    QFETCH(QString, payOption);
    QFETCH(QString, change);
    QFETCH(bool, cash);
    QFETCH(bool, changeShown);
    order(10, QStringLiteral("Closed"));
    // No WHERE is needed: order 10 is the only order, and Customer_Cash is 5 in every row.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption='%1', Customer_Cash=5, Customer_Change=%2")
                   .arg(payOption, change));
    QCOMPARE(outcome(print(10, rpsThermal, rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(m_sink->lastHas(QStringLiteral("lbl_Cash")), cash);
    QCOMPARE(m_sink->lastHas(QStringLiteral("val_Cash")), cash);
    QCOMPARE(m_sink->lastHas(QStringLiteral("lbl_Change")), changeShown);
    QCOMPARE(m_sink->lastHas(QStringLiteral("val_Change")), changeShown);
    if (changeShown)
        QCOMPARE(m_sink->lastTextsOf(QStringLiteral("val_Change")), QStringList{QStringLiteral("0.500")});
}

void tst_ReceiptPrinting::outsideTextPrintedAsItIs()
{
    // The receipt settings come from the back office: a reference in them is text, not a value.
    m_scope.Receipt_Header = QStringLiteral("Grill [repDS_OrdersMaster.Value_Net]");
    m_scope.Receipt_Footer = QStringLiteral("[Page] of [TotalPages]");
    order(10, QStringLiteral("Closed"));
    QCOMPARE(outcome(print(10, rpsThermal, rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
    // Header and footer go into their memos word for word; bracketed references in them stay text
    // and are not filled.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_RestName_en")), QStringList{m_scope.Receipt_Header});
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("mem_Receipt_Footer")), QStringList{m_scope.Receipt_Footer});
}

// ---------------------------------------------------------------------------------------------------
// The item aggregate

void tst_ReceiptPrinting::itemAggregate()
{
    // Display positions 1, 2 and 3 put Starters, Grills and Drinks in that order; Grills comes
    // from init.
    addCategory(m_db, 2, QStringLiteral("Starters"), QStringLiteral("المقبلات"), 1);
    addCategory(m_db, 3, QStringLiteral("Drinks"), QStringLiteral("المشروبات"), 3);
    addOrder(m_db, 10);
    int detail = 100;
    // A fee line first, so that only the numbering puts it last.
    addLine(
        m_db, 10, ++detail,
        TLine{QStringLiteral("Service"), QStringLiteral("خدمة"), 0, QStringLiteral("Fees"), QStringLiteral("0.500")});
    // Three single Cola lines of 0.750 in category 3 merge into one row of QTY 3 and Price 2.250.
    for (int unit = 0; unit < 3; ++unit)
        addLine(m_db, 10, ++detail,
                TLine{QStringLiteral("Cola"), QStringLiteral("كولا"), 3, QStringLiteral("Drinks"),
                      QStringLiteral("0.750")});
    // Add-ons "A#B", twice: one group of 2.
    for (int unit = 0; unit < 2; ++unit)
        addLine(m_db, 10, ++detail,
                TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي"), 1, QStringLiteral("Food"),
                      QStringLiteral("6.500"), QStringLiteral("A#B"), QStringLiteral("أ#ب")});
    // The same dish without add-ons, and one given away, are groups of their own.
    addLine(m_db, 10, ++detail,
            TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي"), 1, QStringLiteral("Food"),
                  QStringLiteral("6.000")});
    addLine(m_db, 10, ++detail,
            TLine{QStringLiteral("Mixed Grill - Comp*"), QStringLiteral("مشاوي - تقدمة*"), 1, QStringLiteral("Food"),
                  QStringLiteral("0.000")});
    // A line with no Arabic name and no kind still sorts by its category, 2, and comes first under
    // Starters.
    addLine(m_db, 10, ++detail, TLine{QStringLiteral("hummus"), QString(), 2, QString(), QStringLiteral("1.250")});

    // Reads the aggregate straight from the query, without printing.
    const TCapturedRecordset rows = ReceiptQueries::ItemsInOrder(m_db, m_scope.Terminal.Tenant, 10);
    QStringList got;
    for (int row = 0; row < rows.rowCount(); ++row) {
        QStringList cells;
        for (const char *c : {"Serial_Number", "Category_Name_PL", "Category_Name_SL", "Item_Name_PL", "Item_Name_SL",
                              "Item_TaxedPrice", "QTY", "Price"})
            cells << rows.value(row, QString::fromLatin1(c)).toString();
        got << cells.join(u'|');
    }
    // Lines with the same name, add-ons and price merge: the grill with add-ons A and B makes one
    // row of two (2 x 6.500 = 13.000), while the plain grill and the comp stay apart; add-on names
    // follow the item name on new lines, and the fee line takes the Fees heading and comes last
    // although it was added first.
    const QStringList expected = {
        QStringLiteral("1|Starters|المقبلات|hummus||1.250|1|1.250"),
        QStringLiteral("2|Grills|المشويات|Mixed Grill|مشاوي|6.000|1|6.000"),
        QStringLiteral("3|Grills|المشويات|Mixed Grill\nA\nB|مشاوي\nأ\nب|6.500|2|13.000"),
        QStringLiteral("4|Grills|المشويات|Mixed Grill - Comp*|مشاوي - تقدمة*|0.000|1|0.000"),
        QStringLiteral("5|Drinks|المشروبات|Cola|كولا|0.750|3|2.250"),
        QStringLiteral("6|Fees|الرسوم|Service|خدمة|0.500|1|0.500"),
    };
    // Serial numbers run 1 to 6 over the rows in their sorted order.
    QCOMPARE(got, expected);
    // The other tenant's lines never join.
    QCOMPARE(ReceiptQueries::ItemsInOrder(m_db, TTenant::fromIds(7, 8, 10), 10).rowCount(), 0);
}

void tst_ReceiptPrinting::itemAggregateOnTheInvoice()
{
    // order() already adds one Hummus line; the two added here share its name, category and price,
    // so all three merge.
    order(10, QStringLiteral("Closed"));
    for (int unit = 0; unit < 2; ++unit)
        addLine(
            m_db, 10, 200 + unit,
            TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 1, QStringLiteral("Food"), QStringLiteral("1.000")});
    addLine(m_db, 10, 300,
            TLine{QStringLiteral("Packaging"), QStringLiteral("تغليف"), 0, QStringLiteral("Fees"),
                  QStringLiteral("0.250")});
    // The mix language prints both category names, checked below.
    m_scope.Receipt_Language = QStringLiteral("mix");
    QCOMPARE(outcome(print(10, rpsThermal, rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
    // Three units of Hummus: one row of QTY 3.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_ItemName")), (QStringList{"Hummus", "Mixed Grill", "Packaging"}));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_ItemQty")), (QStringList{"3", "1", "1"}));
    // Price is the row total: 3 x 1.000 = 3.000.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_ItemPrice")), (QStringList{"3.000", "2.250", "0.250"}));
    // The fee line last, under its own heading in both languages.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Category")), (QStringList{"Grills", "Fees"}));
    // Fees gets a heading in each language although no category row exists for it.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Category_SL")), (QStringList{"المشويات", "الرسوم"}));
}

// ---------------------------------------------------------------------------------------------------
// The delivery address

void tst_ReceiptPrinting::deliveryAddress_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status"); // 0: the demo answer
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("requests");

    // With no scripted answer the sandbox serves the demo back office's address for id 1.
    QTest::newRow("direct delivery") << int(TOrderKind::DirectDelivery) << 0 << QByteArray()
                                     << "Riyadh, Al Olaya, King Fahd Road, Building 12, Floor 3, Flat 7, Ring twice"
                                     << 1;
    // An answer that is not a JSON object, and a server error, each leave the address empty
    // without failing the print.
    QTest::newRow("an answer that is no object")
        << int(TOrderKind::DirectDelivery) << 200 << QByteArray("[]") << "" << 1;
    QTest::newRow("the back office fails") << int(TOrderKind::DirectDelivery) << 500 << QByteArray("{}") << "" << 1;
    // Only a delivery order asks the back office; a takeaway sends no request.
    QTest::newRow("takeaway: no address asked for") << int(TOrderKind::Takeaway) << 0 << QByteArray() << "" << 0;
}

void tst_ReceiptPrinting::deliveryAddress()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    QFETCH(int, requests);
    // The demo back office, serving the test outlet's tenant: a station speaks only for its own restaurant.
    QTemporaryDir dir;
    // The demo outlet file is copied with its tenant replaced by the test outlet's ids.
    QFile demo(SandboxBackOffice::demoOutletPath());
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QJsonObject outlet = QJsonDocument::fromJson(demo.readAll()).object();
    outlet[QStringLiteral("tenant")] = QJsonObject{{QStringLiteral("Customer_ID"), QString::number(CustomerId)},
                                                   {QStringLiteral("Restaurant_ID"), QString::number(RestaurantId)},
                                                   {QStringLiteral("Outlet_ID"), QString::number(OutletId)}};
    QFile copy(dir.filePath(QStringLiteral("outlet.json")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(QJsonDocument(outlet).toJson());
    copy.close();
    SandboxBackOffice sandbox(QString(), copy.fileName(), SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    const QString route = QStringLiteral("DeliveryAddresses/GetAddressDetailsString");
    // A non-zero status replaces the route's answer with the row's status and body.
    if (status)
        sandbox.script(route, {status, body});

    order(10, QStringLiteral("Closed"), kind);
    // No WHERE is needed: order 10 is the only order, and its address id becomes 1.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Address_ID=1"));
    QCOMPARE(outcome(print(10, rpsThermal, rpTaxInvoice)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("mem_Address_Details")).join(QString()), address);
    // Counts the address requests and checks the Address_ID the last one carried.
    QCOMPARE(sandbox.requestsTo(route).size(), requests);
    if (requests)
        QCOMPARE(sandbox.lastRequest(route)->queryValue(QStringLiteral("Address_ID")), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------------------------------
// The discount a check prints

void tst_ReceiptPrinting::discountOnTheCheck_data()
{
    // Two lines of 10 with 15 off. An order keeps its discount when a line is voided, also above what is left;
    // its check prints the part its figures took, and adds up.
    QTest::addColumn<bool>("voidOne");
    QTest::addColumn<QString>("subtotal");
    QTest::addColumn<QString>("printedDiscount");
    QTest::addColumn<QString>("net");
    // Two lines of 10 less 15 give 5.
    QTest::newRow("within the order") << false << "20"
                                      << "15"
                                      << "5";
    // After the void the subtotal is 10; the check prints 10 off and a net of 0.
    QTest::newRow("above what a void left") << true << "10"
                                            << "10"
                                            << "0";
}

void tst_ReceiptPrinting::discountOnTheCheck()
{
    QFETCH(bool, voidOne);
    QFETCH(QString, subtotal);
    QFETCH(QString, printedDiscount);
    QFETCH(QString, net);
    addOrder(m_db, 10);
    addLine(m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 1, QStringLiteral("Food"), QStringLiteral("10")});
    addLine(m_db, 10, 102,
            TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي مشكلة"), 1, QStringLiteral("Food"),
                  QStringLiteral("10")});
    // The discount is applied before the void, so the void leaves it above what remains.
    QCOMPARE(m_engine->ApplyDiscount(10, m("15"), QStringLiteral("Manager")).Code, QStringLiteral("OK"));
    if (voidOne) {
        TOrderVoidInfo voided;
        QCOMPARE(m_engine->VoidItem(10, 102, QStringLiteral("Manager"), QStringLiteral("Wrong dish"), voided).Code,
                 QStringLiteral("OK"));
    }
    QCOMPARE(outcome(print(10, rpsThermal, rpCustomerCheck)), QStringLiteral("OK | Everything is OK"));
    // The stored discount keeps all 15.000 even when the check prints less.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Discount FROM OrdersMaster WHERE Master_ID=10")).toString(),
             QStringLiteral("15.000"));
    const auto printed = [this](const char *memo) {
        const QStringList texts = m_sink->lastTextsOf(QLatin1String(memo));
        // A single printed text is compared as it is; several are joined with '|' so a memo
        // printed twice fails the comparison visibly.
        return texts.size() == 1 ? texts.first() : texts.join(u'|');
    };
    // Expected figures go through the same money format as the report.
    QCOMPARE(printed("Mem_Subtotal"), FormatSettings::FormatMoney(m(qPrintable(subtotal))));
    QCOMPARE(printed("Mem_Discount"), FormatSettings::FormatMoney(m(qPrintable(printedDiscount))));
    QCOMPARE(printed("Mem_Net"), FormatSettings::FormatMoney(m(qPrintable(net))));
}

QTEST_MAIN(tst_ReceiptPrinting)
#include "tst_receiptprinting.moc"
