/*
 * Drives the credit customer reports (statement of account, the payments list with its details,
 * modify and delete, and the outstanding balances) against a sandbox back office and a test
 * database, checking the requests sent, the messages shown and the papers printed. initTestCase
 * points the report templates at the source tree and opens the database once. init starts a fresh
 * sandbox for each test and reseeds the receiving accounts in CustomersCOA, and cleanup waits for
 * pending HTTP requests before dropping that sandbox. scope() builds the context every controller
 * or form gets and routes it through the recording printer when a test has set m_printing. ports()
 * collects every message in m_messages and answers confirmations from m_answers in order. The
 * anonymous-namespace helpers build payment tables and JSON lists, and flatten totals into
 * comparable strings.
 */
#include "BackOfficeFixture.h"
#include "backofficeforms/CreditCustomersManagementUnit.h"
#include "backofficeforms/CreditCustomersReportsUnit.h"
#include "controls/UTouchCalcEdit.h"
#include "core/FormatSettingsUnit.h"
#include "core/RecordsetTableModel.h"
#include "reporting/ReportTemplates.h"
#include "support/OrderTestOutlet.h"
#include "support/ScriptedDialogs.h"
#include "support/SourceTree.h"
#include "support/TestDatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Sandbox route names: tests script answers on them and then read back the requests that arrived
// there.
const QString PaymentsRoute = QStringLiteral("CreditCustomers/GetCreditCustomerPaymentsForOutlet");
const QString BalancesRoute = QStringLiteral("CreditCustomers/GetCreditCustomersWithBalance");
// Route a modified payment is sent to; new payments from the customer list go to ReceiveRoute
// instead.
const QString UpdateRoute = QStringLiteral("CreditCustomers/DropAndCreateCreditCustomerPayment");
const QString ReceiveRoute = QStringLiteral("CreditCustomers/AddCreditCustomerPayment");
const QString CustomersRoute = QStringLiteral("CreditCustomers/GetCreditCustomers");
const QString DeleteRoute = QStringLiteral("CreditCustomers/DeleteCreditCustomerPayment");
const QString StatementRoute = QStringLiteral("Reports/GetStatementOfAccount");

// Payments by method, receiving account and amount.
using TPaymentRows = QList<std::tuple<QString, QString, QString>>;

// Builds a payments table with the service's own column layout, filling only method, receiving
// account and amount from each tuple and leaving every other column a null QVariant, so the totals
// code gets rows shaped like real ones.
TCapturedRecordset paymentsOf(const TPaymentRows &rows)
{
    // Starting from NewCreditPaymentsTable keeps the column set and order in step with the
    // service; an empty rows list returns this table with no rows.
    TCapturedRecordset table = TCreditCustomerService::NewCreditPaymentsTable();
    for (const auto &[method, account, amount] : rows) {
        QVariantList row;
        // Values are matched to columns by name rather than position, so a reordered or wider
        // layout still puts each value where it belongs.
        for (int c = 0; c < table.columnCount(); ++c) {
            const QString name = table.columnName(c);
            row << (name == "Payment_Method"           ? QVariant(method)
                    : name == "Receiving_Account_Name" ? QVariant(account)
                    : name == "Payment_Amount"         ? QVariant(amount)
                                                       : QVariant());
        }
        table.appendRow(row);
    }
    return table;
}

// Payment 11 (Faisal Omar, 50.00) listed before payment 10 (Al Noor Trading, 999.00); the same two the other way
// round, as a list loaded again may hold them; and the list once payment 11 has been deleted on another terminal.
QByteArray paymentJson(int id, int customer, const char *name, const char *amount)
{
    // The ids derive from the arguments: JVs_Master_ID is 5000 + id and the customer account is
    // 10390000 + customer, so payment 11 of customer 2 carries 5011 and 10390002, the values the
    // modify and delete tests check. The amount is pasted in as bare JSON, so "50" arrives as a
    // number, not a string.
    return QStringLiteral(R"({"Payment_ID":%1,"Payment_Date":"2025-03-10","CreditCustomer_ID":%2,"JVs_Master_ID":%3,
        "CreditCustomer_Name":"%4","CreditCustomers_Account_ID":%5,"Payment_Kind":"Against Balance",
        "Payment_Amount":%6,"Payment_Method":"Cash Payment","Receiving_Outlet_ID":1,
        "Receiving_Account_ID":10102001,"Receiving_Account_Name":"Cash Box 1"})")
        .arg(id)
        .arg(customer)
        .arg(5000 + id)
        .arg(QLatin1String(name))
        .arg(10390000 + customer)
        .arg(QLatin1String(amount))
        .toUtf8();
}
const QByteArray Payment11 = paymentJson(11, 2, "Faisal Omar", "50");
const QByteArray Payment10 = paymentJson(10, 1, "Al Noor Trading", "999");
// The arrays are joined by hand from complete objects, so the order written here is the order the
// list receives.
const QByteArray ElevenThenTen = '[' + Payment11 + ',' + Payment10 + ']';
const QByteArray TenThenEleven = '[' + Payment10 + ',' + Payment11 + ']';
const QByteArray TenOnly = '[' + Payment10 + ']';

// Wraps a body as a 200 answer with delayMs set; tests use it to keep a load busy while they act
// on the window.
SandboxAnswer late(const QByteArray &body, int delayMs)
{
    SandboxAnswer a{200, body};
    a.delayMs = delayMs;
    return a;
}

// Flattens each totals row to "method|account|amount", reading columns 0, 1 and 2 by position and
// writing the amount through TMoney in its shortest form, so a row Cash Payment, Cash Box 2, 15
// becomes "Cash Payment|Cash Box 2|15".
QStringList totalsOf(const TCapturedRecordset &totals)
{
    QStringList lines;
    for (int r = 0; r < totals.rowCount(); ++r)
        lines << totals.value(r, 0).toString() + u'|' + totals.value(r, 1).toString() + u'|' +
                     TMoney::fromVariant(totals.value(r, 2)).toShortestString();
    return lines;
}
} // namespace

// The statement of account, the payments list with its changes and the balances, with their prints, through the
// sandbox back office.
class tst_CreditCustomerReports : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests; the database made here serves every test.
    void initTestCase();
    void init();
    void cleanup();

    // Each *_data slot feeds its rows, through QFETCH, to the slot of the same name.
    void totalsPerMethodAndAccount_data();
    void totalsPerMethodAndAccount();
    void statementPaymentsAndBalancesAgree();
    void paymentChangesNeedTheRole();
    void deleteAsksFirst();
    void modifyGoesThroughTheCheckedDialog();
    void errorsHaveTheirPrefixes_data();
    void errorsHaveTheirPrefixes();
    void paymentWritesKeepTheirOwnRequestAndWords_data();
    void paymentWritesKeepTheirOwnRequestAndWords();
    void emptyListsPrintAndExportNothing();
    void theSixTemplatesPrint();
    void statementPdfNeverOverwrites();
    void balancesExportToExcel();
    void deleteActsOnThePaymentChosen_data();
    void deleteActsOnThePaymentChosen();
    void modifyActsOnThePaymentChosen_data();
    void modifyActsOnThePaymentChosen();
    void changesWaitForGenerate();
    void papersWaitForTheirLoad();

private:
    // The payments window listing payment 11 then payment 10, with payment 11 current; the next list is `reloaded`,
    // `delayMs` late.
    void listElevenFirst(TCreditCustomersPaymentsForm &form, const QByteArray &reloaded, int delayMs);
    // Starts a reload of the form and reports whether its load guard cleared within ten seconds.
    static bool reloadLands(TCreditCustomersPaymentsForm &form);
    // Defaults to the role that allows changing payments; tests pass other roles to see the change
    // commands refused.
    TBackOfficeScope scope(const QStringList &roles = {TRoleIds::Cashier_ModifyCreditCustomersPayments});
    TControllerPorts ports();
    // QVERIFY inside a helper only returns from the helper, so a timeout records the failure while
    // the calling test goes on.
    template <class C> void waitIdle(C &c)
    {
        QVERIFY(QTest::qWaitFor([&] { return !c.guard()->isBusy(); }, 10000));
    }

    // Recreated in init and destroyed in cleanup, so no script set by one test reaches the next.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Where the papers of the scope() go while a test prints.
    BackOfficeFixture::TRecordingPrinting *m_printing = nullptr;
    // Shared by all tests; it stays null, and the test case is skipped, when no test database can
    // be made.
    std::unique_ptr<TestDatabase> m_tdb;
    // Handed to every scope() as the terminal connection, so forms and controllers read the seeded
    // CustomersCOA rows.
    QSqlDatabase m_db;
    // Every text passed to the message or confirm port, in order; cleared in init.
    QStringList m_messages;
    // Answers the confirm port hands out from the front; once the list is empty the port answers
    // no.
    QList<bool> m_answers;
};

void tst_CreditCustomerReports::initTestCase()
{
    // Templates come from the source tree's Reports folder, so the prints use the layouts kept
    // with the code.
    ReportTemplates::SetFolder(SourceTreePath(QStringLiteral("Reports")));
    QString why;
    m_tdb = TestDatabase::create(&why);
    // QSKIP in initTestCase skips the whole test case and reports why the database could not be
    // made.
    if (!m_tdb)
        QSKIP(qPrintable(why));
    m_tdb->applySchema();
    m_db = OrderTestOutlet::connect(*m_tdb, QStringLiteral("credit reports"));
}

void tst_CreditCustomerReports::init()
{
    // A new sandbox for each test; isRunning is checked before anything is sent to it.
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sandbox->configureClients(5000);
    m_messages.clear();
    m_answers.clear();
    QSqlQuery q(m_db);
    // The delete's result is not checked; the insert below is, and leaves exactly three receiving
    // accounts for this tenant.
    q.exec(QStringLiteral("DELETE FROM CustomersCOA"));
    // scope() is only read here for the tenant ids that the seeded accounts must carry.
    const TTenant t = scope().Terminal.Tenant;
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO CustomersCOA (Customer_ID, Restaurant_ID, Account_ID, Account_Name, "
                       "isActive) VALUES (%1, %2, 10102001, 'Cash Box 1', 1), "
                       "(%1, %2, 10201001, 'Main Bank Account', 1), (%1, %2, 10201002, 'Saudi National Bank', 1)")
            .arg(t.CustomerId)
            .arg(t.RestaurantId)));
}

void tst_CreditCustomerReports::cleanup()
{
    // Up to twenty seconds for outstanding requests, then one more pass of events so their replies
    // are handled before the sandbox they talk to is destroyed.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
    m_sandbox.reset();
}

TBackOfficeScope tst_CreditCustomerReports::scope(const QStringList &roles)
{
    // Takes the sandbox's context for the given roles and replaces its connection with the test
    // database.
    TBackOfficeScope s = BackOfficeFixture::scopeOf(*m_sandbox, roles);
    s.Terminal.Connection = m_db;
    // While a test has set m_printing, the recording printer wraps the scope so papers go to its
    // sink instead of a printer.
    return m_printing ? m_printing->with(s) : s;
}

TControllerPorts tst_CreditCustomerReports::ports()
{
    TControllerPorts p;
    // The message kind is ignored here; the test that needs it installs its own port.
    p.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    p.confirm = [this](const QString &text) {
        m_messages << text;
        // An exhausted m_answers answers false, so a confirmation no test expected declines.
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    };
    return p;
}

void tst_CreditCustomerReports::totalsPerMethodAndAccount_data()
{
    QTest::addColumn<TPaymentRows>("payments");
    QTest::addColumn<QStringList>("totals");
    using Rows = TPaymentRows;
    // Rows group on method and account: the two Cash Box 2 payments of 10 and 5 give 15, and the
    // rows come ordered by method, then account, so Card comes before Cash and Box 1 before Box 2.
    QTest::newRow("two boxes and a terminal")
        << Rows{{"Cash Payment", "Cash Box 2", "10"},
                {"Card Payment", "Mada", "7.5"},
                {"Cash Payment", "Cash Box 1", "2.125"},
                {"Cash Payment", "Cash Box 2", "5"}}
        << QStringList{"Card Payment|Mada|7.5", "Cash Payment|Cash Box 1|2.125", "Cash Payment|Cash Box 2|15"};
    // Grouping ignores letter case: 1 + 2 + 4 = 7 under a single key, written with the spelling of
    // the first row.
    QTest::newRow("letter case makes no twins") << Rows{{"Cash Payment", "Cash Box 1", "1"},
                                                        {"cash payment", "cash box 1", "2"},
                                                        {"Card Payment", "Mada", "3"},
                                                        {"CASH PAYMENT", "Cash Box 1", "4"}}
                                                << QStringList{"Card Payment|Mada|3", "Cash Payment|Cash Box 1|7"};
    // An empty table gives no totals rows.
    QTest::newRow("none") << Rows{} << QStringList{};
}

void tst_CreditCustomerReports::totalsPerMethodAndAccount()
{
    QFETCH(TPaymentRows, payments);
    QFETCH(QStringList, totals);
    // GenerateTotalsTable is called statically on a table built in memory, with no sandbox traffic
    // involved.
    QCOMPARE(totalsOf(TCreditCustomersPaymentsController::GenerateTotalsTable(paymentsOf(payments))), totals);
}

void tst_CreditCustomerReports::statementPaymentsAndBalancesAgree()
{
    // Two payments of customer 1 through the management screen's controller, then the three reports.
    TCreditCustomersController customers(scope({TRoleIds::Cashier_CreditCustomersPayments}), ports());
    // Loads the customer list with customer 1 made current, the customer the receipts below are
    // taken for.
    customers.RefreshCustomers(1);
    QVERIFY(QTest::qWaitFor([&] { return !customers.listGuard()->isBusy(); }, 10000));
    QCOMPARE(customers.currentCustomerId(), qint64(1));
    // Two receipts, 12.34 to account 10201001 and 0.01 to 10102001; the single cent has to survive
    // intact through totals, statement and balances.
    for (const auto &[amount, account] : {std::pair{"12.34", 10201001}, {"0.01", 10102001}}) {
        TCreditCustomerRef customer;
        TCustomerPaymentValues v;
        // PreparePayment fills the customer reference and default values from the current
        // customer; the test then overrides date, amount and account.
        QVERIFY(customers.PreparePayment(customer, v));
        v.PaymentDate = QDate(2025, 3, 10);
        v.Amount = *TMoney::parse(QString::fromLatin1(amount));
        v.AccountID = account;
        customers.ReceivePayment(customer, v);
        // Both guards are waited on, because a successful receipt is followed by a reload of the
        // customer list.
        QVERIFY(QTest::qWaitFor([&] { return !customers.writeGuard()->isBusy() && !customers.listGuard()->isBusy(); },
                                10000));
    }
    QCOMPARE(m_messages,
             (QStringList{CreditCustomersTexts::PaymentRegistered, CreditCustomersTexts::PaymentRegistered}));

    TCreditCustomersPaymentsController payments(scope(), ports());
    payments.RefreshPayments(QDate(2025, 3, 10), QDate(2025, 3, 10));
    waitIdle(payments);
    QCOMPARE(payments.Payments().rowCount(), 2);
    // 12.34 + 0.01 = 12.35.
    QCOMPARE(payments.GrandTotal(), *TMoney::parse(u"12.35"));
    // The list shows each receiving account under the name the sandbox returns for it, and the
    // rows come ordered by account name.
    QCOMPARE(totalsOf(payments.Totals()),
             (QStringList{"Cash Payment|Cash Box - Counter 1|0.01", "Cash Payment|Main Bank Account|12.34"}));
    // The payments request carries this outlet and the start date in ISO form.
    const SandboxRequest asked = *m_sandbox->lastRequest(PaymentsRoute);
    QCOMPARE(asked.queryValue("Receiving_Outlet_ID"), m_sandbox->outletId());
    QCOMPARE(asked.queryValue("Filter_Start_Date"), QStringLiteral("2025-03-10"));

    TStatementOfAcountController statement(scope(), ports());
    // 10390001 is customer 1's account, 10390000 + 1 in the same pattern paymentJson uses.
    statement.Selected_Account_ID = 10390001;
    statement.RefreshSOA(QDate(2024, 1, 1), QDate(2025, 12, 31));
    waitIdle(statement);
    const TSoaDataSet &soa = statement.Statement();
    QVERIFY(soa.rowCount() >= 2);
    // The last row's running Balance is taken as the statement's closing balance.
    const TMoney statementBalance = TMoney::fromVariant(soa.value(soa.rowCount() - 1, "Balance"));
    TMoney credits;
    // Only Customer Payment rows are summed; every other transaction kind is left out of the
    // credits.
    for (int r = 0; r < soa.rowCount(); ++r)
        if (soa.value(r, "Transaction_Kind").toString() == QStringLiteral("Customer Payment"))
            credits += TMoney::fromVariant(soa.value(r, "Amount_Credit"));
    QCOMPARE(credits, payments.GrandTotal() + *TMoney::parse(u"200")); // the demo's earlier payment

    TCreditCustomersBalancesController balances(scope(), ports());
    // Before any refresh the total is zero.
    QCOMPARE(balances.Total(), TMoney());
    balances.RefreshBalances();
    waitIdle(balances);
    TMoney listed;
    TMoney ofCustomer;
    // Adds up every listed balance and picks out the balance of account 10390001 to compare with
    // the statement.
    for (int r = 0; r < balances.Balances().rowCount(); ++r) {
        const TMoney b = TMoney::fromVariant(balances.Balances().value(r, "Balance"));
        listed += b;
        if (balances.Balances().value(r, "Account_ID").toLongLong() == 10390001)
            ofCustomer = b;
    }
    QCOMPARE(balances.Total(), listed);
    QCOMPARE(ofCustomer, statementBalance); // to the last decimal
    // Still only the two registration messages: none of the three reports showed anything.
    QCOMPARE(m_messages.size(), 2);
}

void tst_CreditCustomerReports::paymentChangesNeedTheRole()
{
    // Papers go to the recording sink for this test; the scope guard below clears m_printing on
    // every exit, so later scope() calls are no longer wrapped.
    BackOfficeFixture::TRecordingPrinting printing;
    auto &sink = printing.sink;
    m_printing = &printing;
    const auto printed = qScopeGuard([this] { m_printing = nullptr; });
    // Records the messages and questions shown while it lives, and lets the test answer modal
    // dialogs.
    ScriptedDialogs dialogs;
    // A supervisor role without the cashier modify role, so details, modify and delete must
    // refuse.
    TCreditCustomersPaymentsForm form(scope({TRoleIds::Supervisor_ManageCreditCustomers}));
    form.dtp_Start->setDate(QDate(2025, 1, 1));
    form.btn_GenerateClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.PaymentsMemTable()->rowCount() > 0, 10000);
    QCOMPARE(form.currentRow(), 0);
    // All three change buttons are refused with the same message, and no confirmation is asked.
    QTest::mouseClick(form.btn_PaymentDetails, Qt::LeftButton);
    QTest::mouseClick(form.btn_ModifyPayment, Qt::LeftButton);
    QTest::mouseClick(form.btn_DeletePayment, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), (QStringList{"No Privilege!", "No Privilege!", "No Privilege!"}));
    QVERIFY(dialogs.questions().isEmpty());
    // Listing and printing stay open to the user.
    QTest::mouseClick(form.btn_Print_A4, Qt::LeftButton);
    QCOMPARE(sink->calls, QStringList{"preview Receipt_80 dialog"});

    // With the role the details show what was paid.
    TCreditCustomersPaymentsForm allowed(scope());
    allowed.dtp_Start->setDate(QDate(2025, 1, 1));
    allowed.btn_GenerateClick();
    QTRY_VERIFY_WITH_TIMEOUT(allowed.PaymentsMemTable()->rowCount() > 0, 10000);
    QStringList shown;
    // answerNext handles the next modal dialog: the callback reads the info form's fields, then
    // accepts it.
    dialogs.answerNext([&](QDialog &d) {
        auto &info = static_cast<TCreditCustomerPaymentInfoForm &>(d);
        shown << info.windowTitle() << info.edt_Payment_Date->text() << info.edt_Payment_Amount->text()
              << info.edt_Payment_Method->text() << info.edt_Account_Name->text();
        return int(QDialog::Accepted);
    });
    allowed.btn_PaymentDetailsClick();
    // The first payment listed from 2025-01-01 in the sandbox data is a 200.00 bank transfer, its
    // date shown day first.
    QCOMPARE(shown, (QStringList{"Payment Info", "20/01/2025", "200.00", "Bank Transfer", "Main Bank Account"}));
}

void tst_CreditCustomerReports::deleteAsksFirst()
{
    TCreditCustomersPaymentsController c(scope(), ports());
    c.RefreshPayments(QDate(2025, 1, 1), QDate(2025, 12, 31));
    waitIdle(c);
    const int before = c.Payments().rowCount();
    QVERIFY(before > 0);
    // With a no answer the confirmation text is shown, and nothing reaches the delete route.
    m_answers = {false};
    c.DeletePayment(*c.TakePayment(0));
    QCOMPARE(m_messages, QStringList{CreditReportsTexts::ConfirmDelete});
    QVERIFY(m_sandbox->requestsTo(DeleteRoute).isEmpty());

    m_answers = {true};
    // The ids of row 0 are read before the second delete, because a successful delete reloads the
    // list and row 0 changes.
    const qint64 payment = c.Payments().value(0, "Payment_ID").toLongLong();
    const qint64 jv = c.Payments().value(0, "JVs_Master_ID").toLongLong();
    c.DeletePayment(*c.TakePayment(0));
    // First the write guard, then the load that follows a successful delete.
    QVERIFY(QTest::qWaitFor([&] { return !c.writeGuard()->isBusy(); }, 10000));
    waitIdle(c);
    const SandboxRequest sent = *m_sandbox->lastRequest(DeleteRoute);
    // Exactly these four fields, in this order: the tenant ids and the two ids of the chosen
    // payment.
    QCOMPARE(sent.fieldNames(), (QStringList{"Customer_ID", "Restaurant_ID", "Payment_ID", "JVs_Master_ID"}));
    QCOMPARE(sent.field("Payment_ID").toLongLong(), payment);
    QCOMPARE(sent.field("JVs_Master_ID").toLongLong(), jv);
    QCOMPARE(m_messages.last(), CreditReportsTexts::PaymentDeleted);
    QCOMPARE(c.Payments().rowCount(), before - 1); // reloaded
}

void tst_CreditCustomerReports::modifyGoesThroughTheCheckedDialog()
{
    ScriptedDialogs dialogs;
    TCreditCustomersPaymentsForm form(scope());
    form.dtp_Start->setDate(QDate(2025, 1, 1));
    form.btn_GenerateClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.PaymentsMemTable()->rowCount() > 0, 10000);
    // The JV id of the row the modify acts on, compared with the request sent later.
    const qint64 jv = form.controller()->Payments().value(0, "JVs_Master_ID").toLongLong();
    QStringList prefilled;
    // A zero amount is refused by the dialog, which stays open; the user then cancels.
    dialogs.answerNext([&](QDialog &d) {
        auto &p = static_cast<TCustomerPaymentForm &>(d);
        prefilled << p.dtp_Payment_Date->date().toString(Qt::ISODate) << p.edt_Amount->ExactValue().toShortestString()
                  << p.cb_Payment_Method->currentText() << p.cb_Accounts->currentText()
                  << QString::number(p.Selected_Account_ID) << p.cb_Payment_Kind->currentText();
        p.edt_Amount->SetExactValue(TMoney());
        p.btn_ConfirmClick();
        // After the refusal the dialog is still open and its result is still 0; that is turned
        // into Rejected so the modal call ends as a cancel.
        return p.result() == 0 ? int(QDialog::Rejected) : p.result();
    });
    form.btn_ModifyPaymentClick();
    // The dialog opens prefilled from the chosen payment, receiving account id included.
    QCOMPARE(prefilled,
             (QStringList{"2025-01-20", "200", "Bank Transfer", "Main Bank Account", "10201001", "Against Balance"}));
    QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::AmountNotPositive});
    QVERIFY(m_sandbox->requestsTo(UpdateRoute).isEmpty());

    // A valid change keeps the receiving account and is sent in one request.
    dialogs.answerNext([&](QDialog &d) {
        auto &p = static_cast<TCustomerPaymentForm &>(d);
        p.edt_Amount->SetExactValue(*TMoney::parse(u"150.5"));
        p.btn_ConfirmClick();
        return p.result();
    });
    form.btn_ModifyPaymentClick();
    // Write guard first, then the reload that follows a successful update.
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->writeGuard()->isBusy(); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->guard()->isBusy(), 10000);
    const SandboxRequest sent = *m_sandbox->lastRequest(UpdateRoute);
    QCOMPARE(sent.field("JVs_Master_ID").toLongLong(), jv);
    // The amount goes as the shortest decimal text: 150.5, not 150.50.
    QCOMPARE(sent.field("Amount"), QStringLiteral("150.5"));
    QCOMPARE(sent.field("Payment_Account_ID"), QStringLiteral("10201001"));
    QCOMPARE(sent.field("Customer_Account_ID"), QStringLiteral("10390001"));
    QCOMPARE(sent.field("CreatedBy"), QStringLiteral("Omar Khalil"));
    QCOMPARE(dialogs.messages().last(), CreditReportsTexts::PaymentUpdated);
    // The list was reloaded after the update and still has a positive grand total.
    QCOMPARE(form.controller()->GrandTotal() > TMoney(), true);
}

void tst_CreditCustomerReports::errorsHaveTheirPrefixes_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("message");
    // Each screen puts its own prefix before the server's detail; the balances load shows the bare
    // detail.
    QTest::newRow("payments") << PaymentsRoute << "Error loading payments: Not today";
    QTest::newRow("balances") << BalancesRoute << "Not today";
    QTest::newRow("statement") << StatementRoute << "Error: Not today";
    QTest::newRow("update") << UpdateRoute << "Update Failed: Not today";
    QTest::newRow("delete") << DeleteRoute << "Delete Failed: Not today";
}

void tst_CreditCustomerReports::errorsHaveTheirPrefixes()
{
    QFETCH(QString, route);
    QFETCH(QString, message);
    // A first successful load, so the list has a payment to modify or delete and rows to check
    // afterwards.
    TCreditCustomersPaymentsController payments(scope(), ports());
    payments.RefreshPayments(QDate(2025, 1, 1), QDate(2025, 12, 31));
    waitIdle(payments);
    // Only the route under test fails from here on, with a 400 whose detail is "Not today".
    m_sandbox->script(route, {400, R"({"detail":"Not today"})"});
    // The delete case must get past its confirmation for the delete to be sent at all.
    m_answers = {true};
    TStatementOfAcountController statement(scope(), ports());
    TCreditCustomersBalancesController balances(scope(), ports());
    if (route == PaymentsRoute) {
        payments.RefreshPayments(QDate(2025, 1, 1), QDate(2025, 12, 31));
        waitIdle(payments);
    } else if (route == BalancesRoute) {
        balances.RefreshBalances();
        waitIdle(balances);
    } else if (route == StatementRoute) {
        statement.Selected_Account_ID = 10390001;
        statement.RefreshSOA(QDate(2025, 1, 1), QDate(2025, 12, 31));
        waitIdle(statement);
    } else if (route == UpdateRoute) {
        const TCreditPaymentRef payment = *payments.TakePayment(0);
        payments.ModifyPayment(payment, payment.Values);
    } else {
        payments.DeletePayment(*payments.TakePayment(0));
    }
    // For the read routes the write guard is already idle; for update and delete this waits for
    // the refused answer.
    QVERIFY(QTest::qWaitFor([&] { return !payments.writeGuard()->isBusy(); }, 10000));
    QCOMPARE(m_messages.last(), message);
    QCOMPARE(payments.Payments().rowCount() > 0, true); // what was listed stays
}

void tst_CreditCustomerReports::paymentWritesKeepTheirOwnRequestAndWords_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("told");
    QTest::newRow("received") << false << "taken" << CreditCustomersTexts::PaymentRegistered;
    // A refusal to a receipt shows the server's detail after "Error: ".
    QTest::newRow("receipt refused") << false << "refused"
                                     << "Error: Not today";
    // With no server answering, the prefix is followed by the transport's own error text, so only
    // the prefix is given.
    QTest::newRow("receipt unanswered") << false << "unreachable"
                                        << "Error: ";
    QTest::newRow("changed") << true << "taken" << CreditReportsTexts::PaymentUpdated;
    QTest::newRow("change refused") << true << "refused"
                                    << "Update Failed: Not today";
    QTest::newRow("change unanswered") << true << "unreachable"
                                       << "Update Failed: ";
}

// A new payment from the customer list and a changed one from the payments list share their sending: each still goes
// by its own request with its own fields, outlet and words, and only a success reloads its list.
void tst_CreditCustomerReports::paymentWritesKeepTheirOwnRequestAndWords()
{
    QFETCH(bool, change);
    QFETCH(QString, answer);
    QFETCH(QString, told);
    const QString writeRoute = change ? UpdateRoute : ReceiveRoute;
    const QString listRoute = change ? PaymentsRoute : CustomersRoute;
    // The changed payment was received in outlet 7: it stays that outlet's, while a new one is this outlet's.
    m_sandbox->script(PaymentsRoute,
                      {200, QByteArray(TenOnly).replace(R"("Receiving_Outlet_ID":1)", R"("Receiving_Outlet_ID":7)")});
    QList<std::pair<QString, TMessageKind>> messages;
    TControllerPorts p;
    // Text and kind are recorded together, so the test can tell an error from information.
    p.message = [&](const QString &text, TMessageKind kind) { messages.append({text, kind}); };
    TCreditCustomersController customers(scope({TRoleIds::Cashier_CreditCustomersPayments}), p);
    TCreditCustomersPaymentsController payments(scope(), p);
    const QString thisOutlet = m_sandbox->outletId();
    // The check below on Outlet_ID only means something if this outlet differs from 7.
    QVERIFY(thisOutlet != QStringLiteral("7"));
    std::function<void()> send;
    if (change) {
        payments.RefreshPayments(QDate(2025, 1, 1), QDate(2025, 12, 31));
        waitIdle(payments);
        const TCreditPaymentRef payment = *payments.TakePayment(0);
        // The payment is captured by value; the lambda sends it later, after the write's answer
        // has been scripted.
        send = [&payments, payment] { payments.ModifyPayment(payment, payment.Values); };
    } else {
        customers.RefreshCustomers(1);
        QVERIFY(QTest::qWaitFor([&] { return !customers.listGuard()->isBusy(); }, 10000));
        TCreditCustomerRef customer;
        TCustomerPaymentValues values;
        QVERIFY(customers.PreparePayment(customer, values));
        QCOMPARE(customer.CreditCustomerID, qint64(1));
        values.Amount = *TMoney::parse(u"12.5");
        values.AccountID = 10102001;
        // Captures the prepared customer and values by value, with amount 12.5 to account
        // 10102001.
        send = [&customers, customer, values] { customers.ReceivePayment(customer, values); };
    }
    // Loading the lists shows no message, so the one counted below comes from the write.
    QVERIFY(messages.isEmpty());

    if (answer == QLatin1String("taken"))
        m_sandbox->script(writeRoute, {200, R"({"Message":"Done"})"});
    else if (answer == QLatin1String("refused"))
        m_sandbox->script(writeRoute, {400, R"({"detail":"Not today"})"});
    // Counted before sending, so the difference measured at the end is only the reload the write
    // itself caused.
    const int listsBefore = m_sandbox->requestsTo(listRoute).size();
    if (answer == QLatin1String("unreachable"))
        m_sandbox.reset(); // its port closes: nothing answers there any more
    send();
    // All four guards must clear: the write, then any reload of the customer list or the payments
    // list.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !customers.writeGuard()->isBusy() && !customers.listGuard()->isBusy() &&
                   !payments.writeGuard()->isBusy() && !payments.guard()->isBusy();
        },
        10000));

    // Exactly one message for each write, success or failure.
    QCOMPARE(messages.size(), 1);
    const bool failed = answer != QLatin1String("taken");
    QCOMPARE(messages.first().second, failed ? TMessageKind::Error : TMessageKind::Information);
    // Returns here because the sandbox was destroyed and no request can be read back.
    if (answer == QLatin1String("unreachable")) {
        // The transport's own words follow the prefix.
        QVERIFY2(messages.first().first.startsWith(told) && messages.first().first.size() > told.size(),
                 qPrintable(messages.first().first));
        return;
    }
    QCOMPARE(messages.first().first, told);
    // The other write route is never touched: a change never goes as a receipt, nor a receipt as a
    // change.
    QCOMPARE(m_sandbox->requestsTo(change ? ReceiveRoute : UpdateRoute).size(), 0);
    const SandboxRequest sent = *m_sandbox->lastRequest(writeRoute);
    // The two requests differ in field set and order: only a change carries JVs_Master_ID, and
    // Payment_Kind sits after Payment_Method for a change but comes last for a receipt.
    const QStringList fields =
        change ? QStringList{"Customer_ID",
                             "Restaurant_ID",
                             "JVs_Master_ID",
                             "CreditCustomer_ID",
                             "Customer_Account_ID",
                             "Payment_Account_ID",
                             "Outlet_ID",
                             "Payment_Method",
                             "Payment_Kind",
                             "Amount",
                             "Payment_Date",
                             "Remarks",
                             "CreatedBy"}
               : QStringList{"Customer_ID",        "Restaurant_ID", "CreditCustomer_ID", "Customer_Account_ID",
                             "Payment_Account_ID", "Outlet_ID",     "Payment_Method",    "Amount",
                             "Payment_Date",       "Remarks",       "CreatedBy",         "Payment_Kind"};
    QCOMPARE(sent.fieldNames(), fields);
    // A change keeps outlet 7 of the payment it changes; a new receipt takes this terminal's
    // outlet.
    QCOMPARE(sent.field("Outlet_ID"), change ? QStringLiteral("7") : thisOutlet);
    QCOMPARE(sent.field("CreditCustomer_ID"), QStringLiteral("1"));
    QCOMPARE(sent.field("Customer_Account_ID"), QStringLiteral("10390001"));
    QCOMPARE(sent.field("Amount"), change ? QStringLiteral("999") : QStringLiteral("12.5"));
    // 5010 is 5000 + 10, payment 10's JV id from paymentJson.
    if (change)
        QCOMPARE(sent.field("JVs_Master_ID"), QStringLiteral("5010"));
    // A success reloads its own list exactly once; a refusal reloads nothing.
    QCOMPARE(m_sandbox->requestsTo(listRoute).size() - listsBefore, failed ? 0 : 1);
}

void tst_CreditCustomerReports::emptyListsPrintAndExportNothing()
{
    BackOfficeFixture::TRecordingPrinting printing;
    auto &sink = printing.sink;
    m_printing = &printing;
    const auto printed = qScopeGuard([this] { m_printing = nullptr; });
    ScriptedDialogs dialogs;
    bool asked = false;
    // Any request for a file or folder name sets asked and gets an empty answer.
    auto noFile = [&](const QString &) {
        asked = true;
        return QString();
    };

    m_sandbox->script(StatementRoute, {200, "[]"});
    TStatementOfAcountForm statement(scope());
    statement.Selected_Account_ID = 10390002;
    statement.ExcelHooks.askFileName = noFile;
    statement.AskPdfFolder = [&](QWidget *) {
        asked = true;
        return QString();
    };
    QCOMPARE(statement.dtp_Start_Date->date(), QDate(2025, 3, 10));
    QTest::mouseClick(statement.btn_Generate, Qt::LeftButton);
    // Generate disables itself while it loads and is enabled again once the empty answer has
    // arrived.
    QVERIFY(!statement.btn_Generate->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(statement.btn_Generate->isEnabled(), 10000);
    QCOMPARE(statement.SoaMemTable()->rowCount(), 0);
    // Print A4, Print 80, PDF and Export, pressed on a statement with no rows.
    for (QPushButton *b : {statement.btn_Print_A4, statement.btn_Print_80, statement.btn_PDF, statement.btn_Export})
        QTest::mouseClick(b, Qt::LeftButton);

    TCreditCustomersPaymentsForm payments(scope());
    payments.ExcelHooks.askFileName = noFile;
    for (QPushButton *b : {payments.btn_Print_A4, payments.btn_Print_Agg, payments.btn_Export})
        QTest::mouseClick(b, Qt::LeftButton);

    TRepCreditCustomersOutstandingBalancesForm balances(scope());
    balances.ExcelHooks.askFileName = noFile;
    QCOMPARE(balances.edt_Total->text(), QStringLiteral("0.00"));
    for (QPushButton *b : {balances.btn_Print, balances.btn_Print_A4, balances.btn_Export})
        QTest::mouseClick(b, Qt::LeftButton);

    // The messages come in button order, statement first, then payments, then balances; not every
    // press adds one.
    QCOMPARE(dialogs.messages(), (QStringList{"No data.", "Nothing To Export",                  //
                                              "No data to print. Please click Generate first.", //
                                              "No data to print.", "Nothing To Export",         //
                                              "No data to print. Please click Generate first.", //
                                              "No data to print. Please click Generate first.", "Nothing To Export"}));
    // No press on an empty list produces a paper or asks for a file name.
    QVERIFY(sink->calls.isEmpty());
    QVERIFY(!asked);
}

void tst_CreditCustomerReports::theSixTemplatesPrint()
{
    BackOfficeFixture::TRecordingPrinting printing;
    auto &sink = printing.sink;
    m_printing = &printing;
    const auto printed = qScopeGuard([this] { m_printing = nullptr; });
    const QDate from(2025, 1, 1);
    const QDate to(2025, 12, 31);

    TStatementOfAcountController statement(scope(), ports());
    statement.Selected_Account_ID = 10390001;
    statement.Selected_Account_Name = QStringLiteral("Al Noor Trading");
    statement.RefreshSOA(from, to);
    waitIdle(statement);
    // Both statement papers come from the rows loaded just above.
    statement.PrintA4(from, to);
    statement.Print80(from, to);

    TCreditCustomersPaymentsController payments(scope(), ports());
    payments.RefreshPayments(from, to);
    waitIdle(payments);
    payments.PrintList(from, to);
    payments.PrintAgg(from, to);

    TCreditCustomersBalancesController balances(scope(), ports());
    balances.RefreshBalances();
    waitIdle(balances);
    // The balances paper in both of its forms, false first, then true.
    balances.Print(false);
    balances.Print(true);

    QCOMPARE(m_messages, QStringList());
    // Six papers in call order: statement A4, statement roll, payments list, payments aggregate,
    // balances false, balances true.
    QCOMPARE(sink->calls,
             (QStringList{"preview  dialog", "preview Receipt_80 dialog", "preview Receipt_80 dialog",
                          "preview Receipt_80 dialog", "preview Receipt_80 dialog", "preview Receipt_80 dialog"}));
    const QString period = QStringLiteral("From 01/01/2025 To 31/12/2025");
    // documents.at(i) follows the same order as the calls listed above.
    const QStringList a4 = sink->documents.at(0).texts();
    // On A4 the customer name and account number share one line, joined by " - ".
    QVERIFY2(a4.contains(QStringLiteral("Al Noor Trading - 10390001")), qPrintable(a4.join(u'|')));
    QVERIFY(a4.contains(QStringLiteral("Olive & Ember Grill")));
    QVERIFY(a4.contains(period));
    const QStringList roll = sink->documents.at(1).texts();
    // On the roll the number goes under the name.
    const QString rollText = roll.join(u'|');
    QVERIFY2(rollText.contains(QStringLiteral("Al Noor Trading")) && rollText.contains(QStringLiteral("10390001")) &&
                 !rollText.contains(QStringLiteral("Al Noor Trading - 10390001")),
             qPrintable(rollText));
    QVERIFY(roll.contains(QStringLiteral("Olive & Ember - Marina Walk")));
    const QString list = sink->documents.at(2).texts().join(u'|');
    QVERIFY2(list.contains(QStringLiteral("Bank Transfer")) && list.contains(period), qPrintable(list));
    // The list paper shows the grand total with two decimals.
    QVERIFY(list.contains(FormatSettings::FormatMoney(payments.GrandTotal(), 2)));
    const QString agg = sink->documents.at(3).texts().join(u'|');
    QVERIFY2(agg.contains(QStringLiteral("Main Bank Account")), qPrintable(agg));
    const QString narrow = sink->documents.at(4).texts().join(u'|');
    QVERIFY2(narrow.contains(QStringLiteral("Olive & Ember - Marina Walk")), qPrintable(narrow));
    // The balances paper shows the total with two decimals.
    QVERIFY(narrow.contains(FormatSettings::FormatMoney(balances.Total(), 2)));
    const QString wide = sink->documents.at(5).texts().join(u'|');
    QVERIFY2(wide.contains(QStringLiteral("Olive & Ember Grill")) && wide.contains(QStringLiteral("10390001")),
             qPrintable(wide));
}

void tst_CreditCustomerReports::statementPdfNeverOverwrites()
{
    BackOfficeFixture::TRecordingPrinting printing;
    m_printing = &printing;
    const auto printed = qScopeGuard([this] { m_printing = nullptr; });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TStatementOfAcountController statement(scope(), ports());
    statement.Selected_Account_ID = 10390001;
    statement.RefreshSOA(QDate(2025, 1, 1), QDate(2025, 12, 31));
    waitIdle(statement);
    QVERIFY(statement.HasRows());
    // Two exports to the same folder: the second is named with " (2)" rather than replacing the
    // first.
    QVERIFY(statement.ExportPdf(QDate(2025, 1, 1), QDate(2025, 12, 31), dir.path()).isDone());
    QVERIFY(statement.ExportPdf(QDate(2025, 1, 1), QDate(2025, 12, 31), dir.path()).isDone());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"Statement of Account Between Dates (2).pdf", "Statement of Account Between Dates.pdf"}));
    // An empty folder, as a cancelled folder prompt gives, reports Cancelled.
    QVERIFY(statement.ExportPdf(QDate(2025, 1, 1), QDate(2025, 12, 31), QString()).status ==
            TReportOutputResult::Status::Cancelled);
}

void tst_CreditCustomerReports::balancesExportToExcel()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    TRepCreditCustomersOutstandingBalancesForm form(scope());
    QString suggested;
    // Records the name the form suggests and answers with a path inside the temporary folder.
    form.ExcelHooks.askFileName = [&](const QString &name) {
        suggested = name;
        return dir.filePath(QStringLiteral("balances.xlsx"));
    };
    form.btn_GenerateClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.BalancesMemTable()->rowCount() > 0, 10000);
    // The total box shows the controller's total with two decimals.
    QCOMPARE(form.edt_Total->text(), FormatSettings::FormatMoney(form.controller()->Total(), 2));
    form.btn_ExportClick();
    QCOMPARE(suggested, QStringLiteral("Credit Customers Balances.xlsx"));
    // A non-empty file exists at the chosen path, and no message was shown.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("balances.xlsx"))).size() > 0);
    QCOMPARE(dialogs.messages(), QStringList());
}

void tst_CreditCustomerReports::listElevenFirst(TCreditCustomersPaymentsForm &form, const QByteArray &reloaded,
                                                int delayMs)
{
    // The first payments load gets payment 11 then 10, and only once; later loads get `reloaded`,
    // delayMs late.
    SandboxAnswer first{200, ElevenThenTen};
    first.times = 1;
    m_sandbox->script(PaymentsRoute, first);
    m_sandbox->script(PaymentsRoute, late(reloaded, delayMs));
    form.btn_GenerateClick();
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->guard()->isBusy(), 10000);
    QCOMPARE(form.PaymentsMemTable()->rowCount(), 2);
    // Row 0 is payment 11 after the first load.
    form.grd_Payments->selectRow(0);
    QCOMPARE(form.controller()->Payments().value(form.currentRow(), "Payment_ID").toLongLong(), qint64(11));
}

bool tst_CreditCustomerReports::reloadLands(TCreditCustomersPaymentsForm &form)
{
    // Called from inside a dialog callback, so the reload lands while the delete confirmation or
    // modify dialog is still open.
    form.RefreshPayments();
    return QTest::qWaitFor([&] { return !form.controller()->guard()->isBusy(); }, 10000);
}

void tst_CreditCustomerReports::deleteActsOnThePaymentChosen_data()
{
    QTest::addColumn<QByteArray>("reloaded");
    QTest::addColumn<bool>("sent");
    // Payment 11 still exists but moves to row 1: the request must still name payment 11 and its
    // JV id 5011.
    QTest::newRow("the reload puts payment 10 first") << TenThenEleven << true;
    // Payment 11 has gone: nothing is sent, and the user is told so.
    QTest::newRow("payment 11 is gone after the reload") << TenOnly << false;
}

void tst_CreditCustomerReports::deleteActsOnThePaymentChosen()
{
    QFETCH(QByteArray, reloaded);
    QFETCH(bool, sent);
    ScriptedDialogs dialogs;
    TCreditCustomersPaymentsForm form(scope());
    listElevenFirst(form, reloaded, 300);
    bool landed = false;
    // The confirmation callback reloads the list before answering yes, so the row under the chosen
    // index changes between the choice and the send.
    dialogs.confirmNext([&] {
        landed = reloadLands(form);
        return true;
    });
    QTest::mouseClick(form.btn_DeletePayment, Qt::LeftButton);
    QCOMPARE(dialogs.questions(), QStringList{CreditReportsTexts::ConfirmDelete});
    QVERIFY(landed);
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->writeGuard()->isBusy(); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->guard()->isBusy(), 10000);
    const QList<SandboxRequest> deletes = m_sandbox->requestsTo(DeleteRoute);
    if (sent) {
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().field("Payment_ID"), QStringLiteral("11"));
        // 5011 is 5000 + 11, payment 11's JV id.
        QCOMPARE(deletes.first().field("JVs_Master_ID"), QStringLiteral("5011"));
    } else {
        QVERIFY(deletes.isEmpty());
        QCOMPARE(dialogs.messages(), QStringList{CreditReportsTexts::PaymentGone});
    }
}

void tst_CreditCustomerReports::modifyActsOnThePaymentChosen_data()
{
    // The same two reloads serve the modify test.
    deleteActsOnThePaymentChosen_data();
}

void tst_CreditCustomerReports::modifyActsOnThePaymentChosen()
{
    QFETCH(QByteArray, reloaded);
    QFETCH(bool, sent);
    ScriptedDialogs dialogs;
    TCreditCustomersPaymentsForm form(scope());
    listElevenFirst(form, reloaded, 300);
    TMoney shown;
    bool landed = false;
    // Reads the amount shown, reloads the list under the open dialog, then sets 45 and confirms.
    dialogs.answerNext([&](QDialog &d) {
        auto &p = static_cast<TCustomerPaymentForm &>(d);
        shown = p.edt_Amount->ExactValue();
        landed = reloadLands(form);
        p.edt_Amount->SetExactValue(TMoney::fromUnits(45));
        p.btn_ConfirmClick();
        return p.result();
    });
    QTest::mouseClick(form.btn_ModifyPayment, Qt::LeftButton);
    // The dialog showed payment 11's 50, not payment 10's 999.
    QCOMPARE(shown, TMoney::fromUnits(50));
    QVERIFY(landed);
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->writeGuard()->isBusy(); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->guard()->isBusy(), 10000);
    const QList<SandboxRequest> updates = m_sandbox->requestsTo(UpdateRoute);
    if (sent) {
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().field("JVs_Master_ID"), QStringLiteral("5011"));
        // Customer 2 with its account 10390002, 10390000 + 2, which is payment 11's customer.
        QCOMPARE(updates.first().field("CreditCustomer_ID"), QStringLiteral("2"));
        QCOMPARE(updates.first().field("Customer_Account_ID"), QStringLiteral("10390002"));
        QCOMPARE(updates.first().field("Amount"), QStringLiteral("45"));
    } else {
        QVERIFY(updates.isEmpty());
        QCOMPARE(dialogs.messages(), QStringList{CreditReportsTexts::PaymentGone});
    }
}

void tst_CreditCustomerReports::changesWaitForGenerate()
{
    // Payment 11 chosen, Generate tapped (a slow answer that lists payment 10 first), then Delete while it loads.
    ScriptedDialogs dialogs;
    TCreditCustomersPaymentsForm form(scope());
    listElevenFirst(form, TenThenEleven, 800);
    // A second Generate, answered 800 ms late, keeps the load busy while the test acts.
    QTest::mouseClick(form.btn_Generate, Qt::LeftButton);
    QVERIFY(form.controller()->guard()->isBusy());
    // Button states read while the load is still running.
    const QList<bool> enabledWhileLoading = {form.btn_DeletePayment->isEnabled(), form.btn_ModifyPayment->isEnabled(),
                                             form.btn_PaymentDetails->isEnabled()};
    // If a confirmation still came, it would first wait for the load, so any delete would act on
    // the reloaded rows.
    dialogs.confirmNext([&] { return QTest::qWaitFor([&] { return !form.controller()->guard()->isBusy(); }, 10000); });
    QTest::mouseClick(form.btn_DeletePayment, Qt::LeftButton);
    form.btn_DeletePaymentClick(); // even a tap that reaches the handler
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->guard()->isBusy(), 10000);
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->writeGuard()->isBusy(); }, 10000));
    for (const SandboxRequest &sent : m_sandbox->requestsTo(DeleteRoute))
        QCOMPARE(sent.field("Payment_ID"), QStringLiteral("11")); // never payment 10, another customer's 999.00
    // No delete is sent at all and no question is asked: both taps are dropped while the list
    // loads.
    QVERIFY(m_sandbox->requestsTo(DeleteRoute).isEmpty());
    QVERIFY(dialogs.questions().isEmpty());
    QCOMPARE(enabledWhileLoading, (QList<bool>{false, false, false}));
    // Delete is enabled again once the load is over.
    QVERIFY(form.btn_DeletePayment->isEnabled());
}

void tst_CreditCustomerReports::papersWaitForTheirLoad()
{
    // Each screen with rows on it, then a slow Generate: a paper or an export taken meanwhile would show the rows
    // about to be replaced under the dates typed for the new ones. Its commands wait, and a call that still comes
    // prints nothing.
    BackOfficeFixture::TRecordingPrinting printing;
    auto &sink = printing.sink;
    m_printing = &printing;
    const auto printed = qScopeGuard([this] { m_printing = nullptr; });
    ScriptedDialogs dialogs;
    const QDate from(2025, 1, 1);
    const QDate to(2025, 12, 31);
    // The first Generate loads real rows; the second, scripted to answer an empty list 800 ms
    // late, leaves the old rows on screen while it loads.
    auto check = [&](QPushButton *generate, TAsyncRequestGuard *guard, const QString &route,
                     const QList<QPushButton *> &readers, const std::function<void()> &print) {
        QTest::mouseClick(generate, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard->isBusy(), 10000);
        m_sandbox->script(route, late("[]", 800));
        QTest::mouseClick(generate, Qt::LeftButton);
        // The load is still running and every reading button is disabled while it does.
        QVERIFY(guard->isBusy());
        for (QPushButton *reader : readers)
            QVERIFY2(!reader->isEnabled(), qPrintable(reader->objectName()));
        // Calls the print and export commands directly, past the disabled buttons.
        print();
        QTRY_VERIFY_WITH_TIMEOUT(!guard->isBusy(), 10000);
        for (QPushButton *reader : readers)
            QVERIFY2(reader->isEnabled(), qPrintable(reader->objectName()));
        // Nothing was printed and no message was shown, even for the calls made directly.
        QVERIFY(sink->calls.isEmpty());
        QCOMPARE(dialogs.messages(), QStringList());
    };

    TStatementOfAcountForm statement(scope());
    statement.Selected_Account_ID = 10390001;
    statement.dtp_Start_Date->setDate(from);
    statement.dtp_End_Date->setDate(to);
    // A folder is supplied, so only the wait for the load, not an empty answer, keeps the PDF from
    // being written.
    statement.AskPdfFolder = [](QWidget *) { return QDir::tempPath(); };
    check(statement.btn_Generate, statement.controller()->guard(), StatementRoute,
          {statement.btn_Export, statement.btn_Print_A4, statement.btn_Print_80, statement.btn_PDF}, [&] {
              QVERIFY(statement.controller()->HasRows());
              statement.controller()->PrintA4(from, to);
              statement.controller()->PrintNarrow(from, to);
              statement.btn_PDFClick();
          });

    // A single two-row answer for the first Generate; check scripts the late empty one for the
    // second.
    SandboxAnswer listed{200, ElevenThenTen};
    listed.times = 1;
    m_sandbox->script(PaymentsRoute, listed);
    TCreditCustomersPaymentsForm payments(scope());
    check(payments.btn_Generate, payments.controller()->guard(), PaymentsRoute,
          {payments.btn_Export, payments.btn_Print_A4, payments.btn_Print_Agg}, [&] {
              QCOMPARE(payments.PaymentsMemTable()->rowCount(), 2);
              payments.controller()->PrintList(from, to);
              payments.controller()->PrintAgg(from, to);
          });

    TRepCreditCustomersOutstandingBalancesForm balances(scope());
    check(balances.btn_Generate, balances.controller()->guard(), BalancesRoute,
          {balances.btn_Export, balances.btn_Print, balances.btn_Print_A4}, [&] {
              // The balances screen still shows the earlier rows while the new load is running.
              QVERIFY(balances.BalancesMemTable()->rowCount() > 0);
              balances.controller()->Print(false);
              balances.controller()->Print(true);
          });
}

// QTEST_MAIN supplies main(), creating the application object the widgets and event loops need,
// then runs each slot in turn.
QTEST_MAIN(tst_CreditCustomerReports)
#include "tst_creditcustomerreports.moc"
