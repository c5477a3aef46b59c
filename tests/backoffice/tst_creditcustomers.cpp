/*
 * Qt Test suite that drives the credit-customer controller, the management form and its details
 * and payment dialogs against a sandbox back office and the CustomersCOA table of a test database.
 * initTestCase opens the database once, init starts a fresh sandbox and reseeds the chart with
 * payment accounts, and cleanup waits out pending requests before the sandbox is dropped. Each
 * test scripts answers per route, acts through controller calls or taps on the form, and waits for
 * the list and write guards to go idle. It then checks the requests the sandbox recorded, the
 * messages gathered through the ports or the scripted dialogs, and the rows written locally.
 */
#include "BackOfficeFixture.h"
#include "backofficeforms/CreditCustomersManagementUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "core/LiteralFilterProxyModel.h"
#include "core/PgConnection.h"
#include "core/RecordsetTableModel.h"
#include "support/LateEvents.h"
#include "support/OrderTestOutlet.h"
#include "support/ScriptedDialogs.h"
#include "support/TapDriver.h"
#include "support/TestDatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {
// Routes the sandbox is scripted with and queried by; lastRequest and requestsTo match recorded
// requests against these paths.
const QString ListRoute = QStringLiteral("CreditCustomers/GetCreditCustomers");
const QString CreateRoute = QStringLiteral("CreditCustomers/CreateCreditCustomer");
const QString UpdateRoute = QStringLiteral("CreditCustomers/UpdateCreditCustomer");
const QString PaymentRoute = QStringLiteral("CreditCustomers/AddCreditCustomerPayment");

// Customers whose names hold the characters a pattern language would read as syntax.
const QByteArray TrickyNames = R"([
    {"CreditCustomer_ID":1,"Account_ID":10390001,"CreditCustomer_Name":"ALI Co","Balance":10},
    {"CreditCustomer_ID":2,"Account_ID":10390002,"CreditCustomer_Name":"Khalid","Balance":20},
    {"CreditCustomer_ID":3,"Account_ID":10390003,"CreditCustomer_Name":"O\u0027Neil","Balance":30},
    {"CreditCustomer_ID":4,"Account_ID":10390004,"CreditCustomer_Name":"100% Foods","Balance":40},
    {"CreditCustomer_ID":5,"Account_ID":10390005,"CreditCustomer_Name":"Faisal_Omar","Balance":50}])";
// The demo's first two customers as the back office lists them, and the list once customer 2 has gone (settled, or
// made inactive on another terminal).
const QByteArray TwoCustomers = R"([
    {"CreditCustomer_ID":1,"Account_ID":10390001,"CreditCustomer_Name":"Al Noor Trading",
     "CreditCustomer_Mobile":"0509876543","CreditCustomer_Kind":"Company","Remarks":"","isActive":true,"Balance":900},
    {"CreditCustomer_ID":2,"Account_ID":10390002,"CreditCustomer_Name":"Faisal Omar",
     "CreditCustomer_Mobile":"0554443322","CreditCustomer_Kind":"Individual","Remarks":"","isActive":true,"Balance":50}])";
// Served as the reloaded list in which customer 2 is missing, so a dialog opened on customer 2
// must find it gone when it confirms.
const QByteArray FirstCustomerOnly = R"([
    {"CreditCustomer_ID":1,"Account_ID":10390001,"CreditCustomer_Name":"Al Noor Trading",
     "CreditCustomer_Mobile":"0509876543","CreditCustomer_Kind":"Company","Remarks":"","isActive":true,"Balance":900}])";

// An answer that arrives after `delayMs`.
SandboxAnswer late(const QByteArray &body, int delayMs)
{
    // The status is always 200; only the delay sets this apart from a plain scripted answer.
    SandboxAnswer a{200, body};
    a.delayMs = delayMs;
    return a;
}

// A customer's details as the dialog gives them, active.
TCustomerDetails customer(const QString &name, const QString &mobile,
                          const QString &kind = CreditCustomerChoices::DefaultKind)
{
    // Remarks keep their default; the helper is used wherever only the name, mobile and kind
    // matter.
    TCustomerDetails d;
    d.Name = name;
    d.Mobile = mobile;
    d.Kind = kind;
    return d;
}
} // namespace

// The credit-customer management screen and its dialogs: the list and its filters, customers added and changed in
// the back office with their local receivable accounts, and payments, through the sandbox back office.
class tst_CreditCustomers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once for the whole suite, while init and cleanup run around every test.
    void initTestCase();
    void init();
    void cleanup();

    // Each slot below is one test; a slot with a _data twin runs once for every row that twin
    // adds.
    void filtersAskTheBackOffice();
    void searchIsALiteralPartOfTheName_data();
    void searchIsALiteralPartOfTheName();
    void creatingWritesTheLocalAccount();
    void createdIdsAreMappedIntoTheRange_data();
    void createdIdsAreMappedIntoTheRange();
    void cloudErrorsWriteNothingLocally();
    void doubleTapCreatesOneCustomer();
    void modifyShowsTheNameWithoutTheMobile_data();
    void modifyShowsTheNameWithoutTheMobile();
    void modifyRenamesTheLocalAccount();
    void paymentDialogChecks_data();
    void paymentDialogChecks();
    void paymentAccountsFollowTheMethod();
    void paymentNeedsTheRole();
    void paymentIsRegisteredAndReloaded();
    void typedOnTheKeyboardIsSent();
    void statementNeedsACustomer();
    void listLoadsOnShowOnly();
    void paymentGoesToTheCustomerChosen_data();
    void paymentGoesToTheCustomerChosen();
    void modifySavesTheCustomerChosen_data();
    void modifySavesTheCustomerChosen();
    void nextPaymentWaitsForTheReload();

private:
    // The default roles include the cashier's payment role, so payments are allowed unless a test
    // passes other roles.
    TBackOfficeScope scope(const QStringList &roles = {TRoleIds::Cashier_CreditCustomersPayments});
    // The management window with the two customers listed and customer 2 current; the next list is `reloaded`.
    void showSecondCustomer(TCreditCustomersManagementForm &form, const QByteArray &reloaded);
    // Inside a dialog: a reload of the list is asked and lands before the dialog closes.
    static bool reloadLands(TCreditCustomersManagementForm &form);
    // Asks for a list reload, passing `locate` on to RefreshCustomers, and waits up to 10 s for
    // the list guard to go idle.
    void loadAndWait(TCreditCustomersController &c, qint64 locate = 0);
    // Waits on both guards because a successful write is followed by a list reload, which the
    // tests expect to have landed before they check.
    void waitForWrite(TCreditCustomersController &c);
    // Ports whose message callback appends each text to m_messages, in order.
    TControllerPorts ports();
    // Reads one column of the CustomersCOA row for `account`; the result is invalid when no such
    // row exists.
    QVariant coa(qint64 account, const QString &column);
    void exec(const QString &sql);

    // Replaced in init and destroyed in cleanup, so every test starts with no scripted answers and
    // no recorded requests.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Stays null when no test database can be made, and in that case initTestCase skips the whole
    // suite.
    std::unique_ptr<TestDatabase> m_tdb;
    // The one connection used both by the code under test (through scope) and by the helpers that
    // read and write CustomersCOA.
    QSqlDatabase m_db;
    // Messages the controllers posted through ports(); cleared in init.
    QStringList m_messages;
};

void tst_CreditCustomers::initTestCase()
{
    // Filled with the reason when creation fails, and that reason becomes the skip text.
    QString why;
    m_tdb = TestDatabase::create(&why);
    if (!m_tdb)
        QSKIP(qPrintable(why));
    // The schema goes in before the connection is opened, which the tests then share.
    m_tdb->applySchema();
    m_db = OrderTestOutlet::connect(*m_tdb, QStringLiteral("credit customers"));
}

void tst_CreditCustomers::init()
{
    // A sandbox of its own per test: the customers and payments a test adds stay out of the next one.
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // A sandbox that does not start fails init, and with it the test about to run.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sandbox->configureClients(5000);
    m_messages.clear();
    // Clears the chart so that accounts written by earlier tests are gone, then seeds five payment
    // accounts for the tenant. These are cash box 10102001, banks 10201001 and 10201002, the
    // inactive bank 10201003 and card account 10301001, which the payment tests expect to be
    // offered or skipped.
    exec(QStringLiteral("DELETE FROM CustomersCOA"));
    const TTenant t = scope().Terminal.Tenant;
    const QString rows =
        QStringLiteral(
            "INSERT INTO CustomersCOA (Customer_ID, Restaurant_ID, Account_ID, Account_Name, isActive) VALUES "
            "(%1, %2, 10102001, 'Cash Box 1', 1), (%1, %2, 10201002, 'Saudi National Bank', 1), "
            "(%1, %2, 10201001, 'Al Rajhi Bank', 1), (%1, %2, 10201003, 'Closed Bank', 0), "
            "(%1, %2, 10301001, 'Mada Terminal', 1)")
            .arg(t.CustomerId)
            .arg(t.RestaurantId);
    exec(rows);
}

void tst_CreditCustomers::cleanup()
{
    // Waits up to 20 s for every request still in flight, then lets queued events run, before the
    // sandbox is destroyed.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
    m_sandbox.reset();
}

TBackOfficeScope tst_CreditCustomers::scope(const QStringList &roles)
{
    // The scope comes from the sandbox with the given roles; its connection is then swapped for
    // the test database, so local writes land where coa() reads.
    TBackOfficeScope s = BackOfficeFixture::scopeOf(*m_sandbox, roles);
    s.Terminal.Connection = m_db;
    return s;
}

TControllerPorts tst_CreditCustomers::ports()
{
    TControllerPorts p;
    // The message kind is ignored; only the text is kept.
    p.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    return p;
}

void tst_CreditCustomers::exec(const QString &sql)
{
    QSqlQuery q(m_db);
    // A failing statement fails the current test, with the driver's error text.
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
}

QVariant tst_CreditCustomers::coa(qint64 account, const QString &column)
{
    QSqlQuery q(m_db);
    // Column and account are formatted into the SQL text; callers pass only the fixed column names
    // used in this file.
    q.exec(QStringLiteral("SELECT %1 FROM CustomersCOA WHERE Account_ID = %2").arg(column).arg(account));
    // An invalid value means the account was never written, and toString() of it gives the empty
    // string the tests compare against.
    return q.next() ? q.value(0) : QVariant();
}

void tst_CreditCustomers::loadAndWait(TCreditCustomersController &c, qint64 locate)
{
    c.RefreshCustomers(locate);
    // qWaitFor polls while events run, so the reply can arrive and be handled within the 10000 ms.
    QVERIFY(QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000));
}

void tst_CreditCustomers::waitForWrite(TCreditCustomersController &c)
{
    QVERIFY(QTest::qWaitFor([&] { return !c.writeGuard()->isBusy() && !c.listGuard()->isBusy(); }, 10000));
}

// The list request carries the restaurant and two filters that default to Active and NonZero; each
// filter toggle sends a request of its own.
void tst_CreditCustomers::filtersAskTheBackOffice()
{
    TCreditCustomersController c(scope(), ports());
    loadAndWait(c);
    // Reads the query values of the most recent list request; the optional result is dereferenced,
    // so a list request must already exist.
    auto filters = [&] {
        const SandboxRequest r = *m_sandbox->lastRequest(ListRoute);
        return QStringList{r.queryValue("Restaurant_ID"), r.queryValue("Status_Filter"),
                           r.queryValue("Balance_Filter")};
    };
    QCOMPARE(filters(), (QStringList{m_sandbox->restaurantId(), "Active", "NonZero"}));
    // Each setter starts its own reload, so the test waits after each one before changing the next
    // filter.
    c.setShowActiveOnly(false);
    QVERIFY(QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000));
    c.setShowNonZeroOnly(false);
    QVERIFY(QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000));
    QCOMPARE(filters(), (QStringList{m_sandbox->restaurantId(), "All", "All"}));
    // Three list requests: the first load, plus one for each of the two toggles.
    QCOMPARE(m_sandbox->requestsTo(ListRoute).size(), 3);
    QVERIFY(c.CustomersMemTable()->rowCount() > 0);
    QCOMPARE(m_messages, QStringList());

    // The list's own error comes bare.
    m_sandbox->script(ListRoute, {400, R"({"detail":"Unknown restaurant"})"});
    loadAndWait(c);
    QCOMPARE(m_messages, QStringList{"Unknown restaurant"});
}

// Rows for a case-insensitive search for a literal part of the name, in which ', % and _ stand for
// themselves and a blank text keeps every customer in list order.
void tst_CreditCustomers::searchIsALiteralPartOfTheName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("lower case finds any case") << "ali" << QStringList{"ALI Co", "Khalid"};
    QTest::newRow("a quote is a quote") << "'" << QStringList{"O'Neil"};
    QTest::newRow("% is no wildcard") << "%" << QStringList{"100% Foods"};
    QTest::newRow("_ is no wildcard") << "_" << QStringList{"Faisal_Omar"};
    QTest::newRow("nothing matches") << "zz" << QStringList();
    QTest::newRow("blank shows all") << "  " << QStringList{"ALI Co", "Khalid", "O'Neil", "100% Foods", "Faisal_Omar"};
}

void tst_CreditCustomers::searchIsALiteralPartOfTheName()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    m_sandbox->script(ListRoute, {200, TrickyNames});
    TCreditCustomersController c(scope(), ports());
    // The search is set before the first load, so it has to survive the reload to filter the list.
    c.setSearchText(text);
    loadAndWait(c); // the search stays in force across reloads
    QStringList shown;
    // Reads the filtered view rather than the full table; column 0 holds the name.
    for (int r = 0; r < c.visibleCustomers()->rowCount(); ++r)
        shown << c.visibleCustomers()->index(r, 0).data().toString();
    QCOMPARE(shown, names);
    // The current row moves to the first visible customer, or to -1 when the search leaves no one.
    QCOMPARE(c.currentRow(), names.isEmpty() ? -1 : 0);
}

void tst_CreditCustomers::creatingWritesTheLocalAccount()
{
    TCreditCustomersController c(scope(), ports());
    c.setShowNonZeroOnly(false); // a new customer owes nothing yet
    QVERIFY(QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000));
    const QString longName = QStringLiteral("Olive Grove Catering and Events Company of the Eastern Province");
    // Name and mobile come padded with blanks; the fields are name, mobile, kind, remarks and
    // active, and the request must carry them trimmed.
    c.AddCustomer({QStringLiteral("  ") + longName + QStringLiteral(" "), QStringLiteral(" 0501234567 "),
                   QStringLiteral("Company"), QStringLiteral("Net 30"), true});
    waitForWrite(c);
    QCOMPARE(m_messages, QStringList{CreditCustomersTexts::Created});
    const SandboxRequest create = *m_sandbox->lastRequest(CreateRoute);
    // The create request has exactly these fields, in this order; CreatedBy is the user of the
    // sandbox scope.
    QCOMPARE(create.fieldNames(), (QStringList{"Customer_ID", "Restaurant_ID", "Name", "Mobile", "Kind", "Remarks",
                                               "isActive", "CreatedBy"}));
    QCOMPARE(create.field("Name"), longName);
    QCOMPARE(create.field("Mobile"), QStringLiteral("0501234567"));
    QCOMPARE(create.field("CreatedBy"), QStringLiteral("Omar Khalil"));

    // The new customer is current, and its account is in the local chart, its name whole.
    const qint64 id = c.currentCustomerId();
    QVERIFY(id > 0);
    QCOMPARE(c.current("CreditCustomer_Name").toString(), longName);
    // The account number is the parent plus the customer id; with the parent 10390000 shown by the
    // data rows, id 25 gives 10390025.
    const qint64 account = TAccountRanges::CreditCustomersParent + id;
    // The local name is "mobile - name", with the long name kept whole.
    QCOMPARE(coa(account, "Account_Name").toString(), QStringLiteral("0501234567 - ") + longName);
    QCOMPARE(coa(account, "Parent_ID").toLongLong(), TAccountRanges::CreditCustomersParent);
    QCOMPARE(coa(account, "Group_ID").toLongLong(), TAccountRanges::CreditCustomersParent);
    QCOMPARE(coa(account, "Account_Nature").toString(), QStringLiteral("Debit"));
    // Locally the remarks stay empty even though "Net 30" was given.
    QCOMPARE(coa(account, "Remarks").toString(), QString());
    QCOMPARE(coa(account, "isActive").toInt(), 1);
    QCOMPARE(coa(account, "CanAddChild").toInt(), 0);
    QCOMPARE(coa(account, "isProtected").toInt(), 0);
    QCOMPARE(coa(account, "Restaurant_ID").toString(), m_sandbox->restaurantId());
    // The local write leaves no transaction open on the shared connection.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
}

// The new id is read from "CreditCustomer_ID" or from "id". Id 9999 gives 10399999, the last
// account in the range, and id 10000 would give 10400000, which is outside it. That case is
// refused with IdOutOfRange and nothing is written.
void tst_CreditCustomers::createdIdsAreMappedIntoTheRange_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("account");
    QTest::addColumn<QString>("message");
    QTest::newRow("25") << QByteArray(R"({"CreditCustomer_ID":25})") << qint64(10390025)
                        << CreditCustomersTexts::Created;
    QTest::newRow("by id") << QByteArray(R"({"id":9999})") << qint64(10399999) << CreditCustomersTexts::Created;
    QTest::newRow("10000 has no room") << QByteArray(R"({"CreditCustomer_ID":10000})") << qint64(10400000)
                                       << CreditCustomersTexts::IdOutOfRange.arg(10000);
}

void tst_CreditCustomers::createdIdsAreMappedIntoTheRange()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, account);
    QFETCH(QString, message);
    // Only the create answer is scripted; the list reload that follows takes the sandbox's own
    // answer.
    m_sandbox->script(CreateRoute, {200, answer});
    TCreditCustomersController c(scope(), ports());
    c.AddCustomer(customer(QStringLiteral("Ali"), QStringLiteral("0501234567")));
    waitForWrite(c);
    QCOMPARE(m_messages, QStringList{message});
    // Only a Created message means a local account is expected; otherwise coa() must find no row.
    const bool written = message == CreditCustomersTexts::Created;
    QCOMPARE(coa(account, "Account_Name").toString(), written ? QStringLiteral("0501234567 - Ali") : QString());
    QSqlQuery q(m_db);
    // No account above the range exists at all, so the out-of-range id left nothing behind under
    // any number.
    q.exec(QStringLiteral("SELECT COUNT(*) FROM CustomersCOA WHERE Account_ID > 10399999"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

void tst_CreditCustomers::cloudErrorsWriteNothingLocally()
{
    TCreditCustomersController c(scope(), ports());
    loadAndWait(c);
    // A 400 with a detail is shown as "Error: " followed by the detail.
    m_sandbox->script(CreateRoute, {400, R"({"detail":"Mobile already used"})"});
    c.AddCustomer(customer(QStringLiteral("Ali"), QStringLiteral("0501234567")));
    waitForWrite(c);
    // A 500 with an empty body is shown as the generic server error text.
    m_sandbox->script(UpdateRoute, {500, QByteArray()});
    TCreditCustomerRef first;
    TCustomerDetails shown;
    // With the list loaded, PrepareModify takes the current row, which is the first one after the
    // load.
    QVERIFY(c.PrepareModify(first, shown));
    c.ModifyCustomer(first, customer(QStringLiteral("Renamed"), QStringLiteral("0500000000")));
    waitForWrite(c);
    QCOMPARE(m_messages, (QStringList{"Error: Mobile already used",
                                      "Error: Server Internal Error (500). Please contact support."}));
    QSqlQuery q(m_db);
    // Neither the failed create nor the failed update wrote a row anywhere in the credit-customer
    // range.
    q.exec(QStringLiteral("SELECT COUNT(*) FROM CustomersCOA WHERE Account_ID BETWEEN 10390001 AND 10399999"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);

    // The dialog's checks hold in the controller too: nothing is sent for an empty name or mobile.
    c.AddCustomer(customer(QStringLiteral("  "), QStringLiteral("0501234567")));
    c.AddCustomer(customer(QStringLiteral("Ali"), QStringLiteral(" ")));
    QCOMPARE(m_messages.mid(2), (QStringList{CreditCustomersTexts::NameEmpty, CreditCustomersTexts::MobileEmpty}));
    QCOMPARE(m_sandbox->requestsTo(CreateRoute).size(), 1);
}

void tst_CreditCustomers::doubleTapCreatesOneCustomer()
{
    ScriptedDialogs dialogs;
    // The 300 ms delay keeps the create in flight while the extra taps arrive.
    SandboxAnswer slow{200, R"({"CreditCustomer_ID":40})"};
    slow.delayMs = 300;
    m_sandbox->script(CreateRoute, slow);
    TCreditCustomersManagementForm form(scope());
    // Fills the details dialog, calls its add slot by name and hands back the dialog's result, as
    // the user's tap would.
    auto fill = [](QDialog &d) {
        d.findChild<QLineEdit *>("edt_Customer_Name")->setText(QStringLiteral("Ali"));
        d.findChild<QLineEdit *>("edt_Customer_Mobile")->setText(QStringLiteral("0501234567"));
        QMetaObject::invokeMethod(&d, "btn_AddClick");
        return d.result();
    };
    // Two answers are queued, so a second dialog, if one opened, would save as well; the single
    // create request checked below rules that out.
    dialogs.answerNext(fill);
    dialogs.answerNext(fill);
    QTest::mouseClick(form.btn_Add, Qt::LeftButton);
    QVERIFY(!form.btn_Add->isEnabled()); // the save is on its way
    QTest::mouseClick(form.btn_Add, Qt::LeftButton);
    // The handler called directly and AddCustomer called on the controller, both while the first
    // create is busy, must also send nothing.
    form.btn_AddClick(); // even a tap that reaches the handler
    form.controller()->AddCustomer(customer(QStringLiteral("Ali"), QStringLiteral("0501234567")));
    // The button comes back only once the write and its reload are done.
    QTRY_VERIFY_WITH_TIMEOUT(form.btn_Add->isEnabled(), 10000);
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));
    QCOMPARE(m_sandbox->requestsTo(CreateRoute).size(), 1);
    QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::Created});
    // The id 40 from the slow answer gives the local account 10390040.
    QCOMPARE(coa(10390040, "Account_Name").toString(), QStringLiteral("0501234567 - Ali"));
}

// Only a leading "mobile - " is stripped; a mobile later in the name, or one with no blanks around
// the dash, is left as stored.
void tst_CreditCustomers::modifyShowsTheNameWithoutTheMobile_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("prefixed") << "0501234567 - Ali"
                              << "Ali";
    QTest::newRow("mobile later") << "Ali - 0501234567"
                                  << "Ali - 0501234567";
    QTest::newRow("no blank") << "0501234567-Ali"
                              << "0501234567-Ali";
    QTest::newRow("plain") << "Ali"
                           << "Ali";
}

void tst_CreditCustomers::modifyShowsTheNameWithoutTheMobile()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(CreditCustomerRules::NameWithoutMobile(stored, QStringLiteral("0501234567")), shown);
}

void tst_CreditCustomers::modifyRenamesTheLocalAccount()
{
    ScriptedDialogs dialogs;
    TCreditCustomersController c(scope(), ports());
    TCreditCustomerRef chosen;
    TCustomerDetails none;
    // Before any load there is no current row, so PrepareModify returns false and posts
    // NothingToModify.
    QVERIFY(!c.PrepareModify(chosen, none)); // nothing loaded yet
    QCOMPARE(m_messages, QStringList{CreditCustomersTexts::NothingToModify});
    m_messages.clear();

    c.setShowNonZeroOnly(false);
    QVERIFY(QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000));
    // The kind Staff is given on create so that PrepareModify can be seen to carry it back into
    // the details.
    c.AddCustomer(customer(QStringLiteral("Ali"), QStringLiteral("0501234567"), QStringLiteral("Staff")));
    waitForWrite(c);
    const qint64 id = c.currentCustomerId();
    TCustomerDetails details;
    // Fills the reference and the details from the current row, with the name shown without the
    // mobile prefix.
    QVERIFY(c.PrepareModify(chosen, details));
    QCOMPARE(chosen.CreditCustomerID, id);
    QCOMPARE(details.Name, QStringLiteral("Ali"));
    QCOMPARE(details.Kind, QStringLiteral("Staff"));
    details.Name = QStringLiteral("Ali Hassan");
    details.Remarks = QStringLiteral("VIP");
    // The remarks added here must reach the local row, unlike on create.
    c.ModifyCustomer(chosen, details);
    waitForWrite(c);
    QCOMPARE(m_messages, (QStringList{CreditCustomersTexts::Created, CreditCustomersTexts::Updated}));
    const SandboxRequest update = *m_sandbox->lastRequest(UpdateRoute);
    QCOMPARE(update.field("CreditCustomer_ID").toLongLong(), id);
    // The update carries the account derived from the customer id, the same parent-plus-id rule as
    // on create.
    QCOMPARE(update.field("Account_ID").toLongLong(), TAccountRanges::CreditCustomersParent + id);
    QCOMPARE(coa(TAccountRanges::CreditCustomersParent + id, "Account_Name").toString(),
             QStringLiteral("0501234567 - Ali Hassan"));
    QCOMPARE(coa(TAccountRanges::CreditCustomersParent + id, "Remarks").toString(), QStringLiteral("VIP"));
    // The reload after the update stays on the same customer.
    QCOMPARE(c.currentCustomerId(), id);
}

// Rows for the payment checks: the amount must be above zero, an account must be chosen, and the
// amount may be no finer than the currency's decimals. Thus 0.001 is refused at 2 decimals and
// accepted at 3, and 0.5 at 0 decimals gets the whole-amount text.
void tst_CreditCustomers::paymentDialogChecks_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<qint64>("account");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("refusal");
    const qint64 bank = 10201001;
    QTest::newRow("zero") << "0" << bank << 2 << CreditCustomersTexts::AmountNotPositive;
    QTest::newRow("negative") << "-5" << bank << 2 << CreditCustomersTexts::AmountNotPositive;
    QTest::newRow("no account") << "5" << qint64(0) << 2 << CreditCustomersTexts::NoAccount;
    QTest::newRow("fine") << "0.01" << bank << 2 << QString();
    QTest::newRow("finer than the currency")
        << "0.001" << bank << 2 << QStringLiteral("Enter the amount with no more than 2 decimal places.");
    QTest::newRow("three decimals") << "0.001" << bank << 3 << QString();
    QTest::newRow("no decimals") << "0.5" << bank << 0
                                 << QStringLiteral("Enter a whole amount: this currency has no decimal places.");
}

void tst_CreditCustomers::paymentDialogChecks()
{
    QFETCH(QString, amount);
    QFETCH(qint64, account);
    QFETCH(int, decimals);
    QFETCH(QString, refusal);
    TCustomerPaymentValues v;
    v.Amount = *TMoney::parse(amount);
    v.AccountID = account;
    // An empty string means the payment passes.
    QCOMPARE(CreditCustomerRules::ValidatePayment(v, decimals), refusal);

    // The dialog refuses the same and stays open.
    ScriptedDialogs dialogs;
    TBackOfficeScope s = scope();
    // The row's decimals are set on the terminal, so the dialog checks against the same currency
    // as the rule above.
    s.Terminal.Currency_Decimals = decimals;
    TCustomerPaymentForm form(s);
    v.PaymentDate = QDate(2025, 3, 10);
    v.PaymentMethod = QStringLiteral("Bank Transfer");
    v.AccountName = QStringLiteral("Al Rajhi Bank");
    form.setValues(v);
    // For the no-account row both the combo and the selected id are cleared, so the dialog holds
    // no account.
    if (account == 0) {
        form.cb_Accounts->setCurrentIndex(-1);
        form.Selected_Account_ID = 0;
    }
    form.btn_ConfirmClick();
    // A refused payment keeps the dialog from being accepted and shows exactly the refusal text;
    // an accepted one shows nothing.
    QCOMPARE(form.result(), refusal.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialogs.messages(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
}

void tst_CreditCustomers::paymentAccountsFollowTheMethod()
{
    ScriptedDialogs dialogs;
    TCustomerPaymentForm form(scope());
    form.setValues(TCustomerPaymentValues());
    auto offered = [&] {
        QStringList names;
        for (int i = 0; i < form.cb_Accounts->count(); ++i)
            names << form.cb_Accounts->itemText(i);
        return names;
    };
    // The default method offers only this station's cash box, 10102001, and selects it.
    QCOMPARE(offered(), QStringList{"Cash Box 1"});
    QCOMPARE(form.Selected_Account_ID, qint64(10102001));
    form.cb_Payment_Method->setCurrentIndex(CreditCustomerChoices::PaymentMethods.indexOf("Bank Transfer"));
    form.cb_Payment_MethodChange();
    // A bank transfer offers the active bank accounts sorted by name; the inactive 10201003 is
    // left out, and the first of them, 10201001, is selected.
    QCOMPARE(offered(), (QStringList{"Al Rajhi Bank", "Saudi National Bank"})); // active ones, by name
    QCOMPARE(form.Selected_Account_ID, qint64(10201001));
    // Picking index 1 takes the other active bank, 10201002, and its name.
    form.cb_Accounts->setCurrentIndex(1);
    form.cb_AccountsChange();
    QCOMPARE(form.Selected_Account_ID, qint64(10201002));
    QCOMPARE(form.Selected_Account_Name, QStringLiteral("Saudi National Bank"));
    QCOMPARE(form.cb_Payment_Kind->currentText(), QStringLiteral("Against Balance"));

    // A cash box that is not an account number is said, not a crash; nothing can be confirmed.
    TBackOfficeScope broken = scope();
    // A cash box setting that is not a number posts CashBoxNotANumber, disables the accounts and
    // makes confirming refuse.
    broken.Terminal.ThisStationCashBox = QStringLiteral("Box A");
    TCustomerPaymentForm cash(broken);
    TCustomerPaymentValues v;
    v.Amount = TMoney::fromUnits(5);
    cash.setValues(v);
    QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::CashBoxNotANumber});
    QVERIFY(!cash.cb_Accounts->isEnabled());
    cash.btn_ConfirmClick();
    QCOMPARE(cash.result(), int(QDialog::Rejected));

    // The controller alone: a changed payment keeps its receiving account, even one its method does not offer,
    // until another is picked.
    TCustomerPaymentController c(scope().Terminal, ports());
    TCustomerPaymentValues changed;
    changed.PaymentMethod = QStringLiteral("Bank Check");
    // 10201777 is not among the seeded accounts, yet it stays selected; its index is 1 because it
    // is matched by name against the two offered banks.
    changed.AccountID = 10201777;
    changed.AccountName = QStringLiteral("Saudi National Bank");
    c.SetPayment(changed);
    QCOMPARE(c.Method(), CreditCustomerChoices::PaymentMethods.indexOf("Bank Check"));
    QCOMPARE(c.Accounts().size(), 2);
    QCOMPARE(c.Selected_Account_ID(), qint64(10201777));
    QCOMPARE(c.AccountIndex(), 1); // shown by its name
    // Picking another account replaces the kept one, here with 10201001 at index 0.
    c.SelectAccount(0);
    QCOMPARE(c.Selected_Account_ID(), qint64(10201001));
    // This method offers no accounts, but the combo stays enabled while the selection falls to 0
    // and the index to -1.
    c.SelectMethod(CreditCustomerChoices::PaymentMethods.indexOf("Partner Current Account"));
    QVERIFY(c.Accounts().isEmpty());
    QVERIFY(c.AccountsEnabled());
    QCOMPARE(c.Selected_Account_ID(), qint64(0));
    QCOMPARE(c.AccountIndex(), -1);
    // None of these steps posts a message.
    QCOMPARE(m_messages, QStringList());
}

void tst_CreditCustomers::paymentNeedsTheRole()
{
    ScriptedDialogs dialogs;
    // The supervisor role for managing customers lacks the cashier's payment role.
    TCreditCustomersManagementForm form(scope({TRoleIds::Supervisor_ManageCreditCustomers}));
    form.RefreshCustomers();
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));
    QVERIFY(form.controller()->currentRow() >= 0);
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::NoPaymentPermission});
    // The payment dialog's title never appears in the dialog log, so it was never opened.
    QVERIFY(!dialogs.log().join(u'|').contains(QStringLiteral("Customer Payment Form")));
}

void tst_CreditCustomers::paymentIsRegisteredAndReloaded()
{
    ScriptedDialogs dialogs;
    TCreditCustomersManagementForm form(scope());
    form.RefreshCustomers();
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));
    TCreditCustomersController &c = *form.controller();
    const qint64 customer = c.currentCustomerId();
    const TMoney balance = TMoney::fromVariant(c.current("Balance"));
    // The first listed customer owes something, so the dialog has a balance to propose.
    QVERIFY(balance > TMoney());
    TMoney proposed;
    QString symbol;
    // Reads what the dialog proposes, enters 12.34 as a card payment and confirms.
    dialogs.answerNext([&](QDialog &d) {
        auto &payment = static_cast<TCustomerPaymentForm &>(d);
        proposed = payment.edt_Amount->ExactValue();
        symbol = payment.edt_Amount->ShowCurrencySymbol() ? payment.edt_Amount->CurrencySymbol() : QString();
        payment.edt_Amount->SetExactValue(*TMoney::parse(u"12.34"));
        payment.cb_Payment_Method->setCurrentIndex(CreditCustomerChoices::PaymentMethods.indexOf("Card Payment"));
        payment.cb_Payment_MethodChange();
        payment.btn_ConfirmClick();
        return payment.result();
    });
    // The scripted answer runs inside this tap, so `proposed` and `symbol` are set when it
    // returns.
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    QCOMPARE(proposed, balance);               // the full balance is proposed
    QCOMPARE(symbol, scope().Currency_Symbol); // in the restaurant's currency, not the control's own "$"
    // While the payment is being written, the button stays disabled against a second payment.
    QVERIFY(!form.btn_Receive_Payment->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(form.btn_Receive_Payment->isEnabled(), 10000);
    QVERIFY(QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000));
    QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::PaymentRegistered});
    const SandboxRequest sent = *m_sandbox->lastRequest(PaymentRoute);
    QCOMPARE(sent.field("CreditCustomer_ID").toLongLong(), customer);
    QCOMPARE(sent.field("Customer_Account_ID").toLongLong(), TAccountRanges::CreditCustomersParent + customer);
    // A card payment goes to the seeded card account 10301001; the fields are compared as text.
    QCOMPARE(sent.field("Payment_Account_ID"), QStringLiteral("10301001"));
    QCOMPARE(sent.field("Outlet_ID"), m_sandbox->outletId());
    QCOMPARE(sent.field("Payment_Method"), QStringLiteral("Card Payment"));
    QCOMPARE(sent.field("Amount"), QStringLiteral("12.34"));
    QCOMPARE(sent.field("Payment_Date"), QStringLiteral("2025-03-10"));
    QCOMPARE(sent.field("Payment_Kind"), QStringLiteral("Against Balance"));
    QCOMPARE(sent.field("CreatedBy"), QStringLiteral("Omar Khalil"));
    // Reloaded on the same customer, whose balance fell by the payment.
    QCOMPARE(c.currentCustomerId(), customer);
    // After the reload the same customer is current, and its balance is 12.34 lower.
    QCOMPARE(TMoney::fromVariant(c.current("Balance")), balance - *TMoney::parse(u"12.34"));
}

// What is typed on the on-screen keyboard in the two dialogs is what goes to the back office; the keyboard opens
// with the titles and layouts of the credit-customer screens.
void tst_CreditCustomers::typedOnTheKeyboardIsSent()
{
    ScriptedDialogs dialogs;
    // A keyboard instance that taps on the dialogs' fields open, and that `look` then inspects.
    const std::unique_ptr<TTouchKeyboard> keyboard = CreateTouchKeyboard1();
    TCreditCustomersManagementForm form(scope());
    form.RefreshCustomers();
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));
    QStringList opened; // the title and the layout of each keyboard
    // Taps a field, using the viewport for scroll areas such as the remarks box, checks that the
    // keyboard opened, records its title and layout, and closes it again.
    const auto look = [&](QWidget *field) {
        QWidget *tapped = field;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(field))
            tapped = area->viewport();
        QVERIFY(TapDriver::tap(tapped));
        QVERIFY(keyboard->IsOpen());
        opened << keyboard->Popup()->Title() + (keyboard->Popup()->Mode() == kmNumeric ? " 123" : " abc");
        keyboard->Close();
    };
    dialogs.answerNext([&](QDialog &d) {
        auto &details = static_cast<TCustomerDetailsForm &>(d);
        look(details.edt_Customer_Name);
        look(details.edt_Customer_Mobile);
        look(details.mem_Remarks);
        TapDriver::typeOnKeyboard(details.edt_Customer_Name, QStringLiteral("Lina Cafe"));
        TapDriver::typeOnKeyboard(details.edt_Customer_Mobile, QStringLiteral("0501234567"));
        TapDriver::typeOnKeyboard(details.mem_Remarks, QStringLiteral("Net 30"));
        details.btn_AddClick();
        return details.result();
    });
    QTest::mouseClick(form.btn_Add, Qt::LeftButton);
    waitForWrite(*form.controller());
    // Name and remarks open the alphabetic layout, and the mobile opens the numeric one.
    QCOMPARE(opened, (QStringList{"Customer Name abc", "Mobile Number 123", "Notes / Remarks abc"}));
    const SandboxRequest create = *m_sandbox->lastRequest(CreateRoute);
    QCOMPARE(create.field("Name"), QStringLiteral("Lina Cafe"));
    QCOMPARE(create.field("Mobile"), QStringLiteral("0501234567"));
    QCOMPARE(create.field("Remarks"), QStringLiteral("Net 30"));
    // The reload after the create must land before the payment dialog is opened on the list.
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));

    opened.clear();
    dialogs.answerNext([&](QDialog &d) {
        auto &payment = static_cast<TCustomerPaymentForm &>(d);
        // Only the remarks are typed; the amount stays as the dialog proposed it.
        look(payment.mem_Remarks);
        TapDriver::typeOnKeyboard(payment.mem_Remarks, QStringLiteral("Cheque 42"));
        payment.btn_ConfirmClick();
        return payment.result();
    });
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.btn_Receive_Payment->isEnabled(), 10000);
    QCOMPARE(opened, QStringList{"Notes / Remarks abc"});
    QCOMPARE(m_sandbox->lastRequest(PaymentRoute)->field("Remarks"), QStringLiteral("Cheque 42"));
}

void tst_CreditCustomers::statementNeedsACustomer()
{
    ScriptedDialogs dialogs;
    // An empty list leaves no current customer for the three buttons below.
    m_sandbox->script(ListRoute, {200, "[]"});
    QList<std::pair<qint64, QString>> opened;
    // The third argument is called to open a statement; here it records the account and name it
    // was given.
    TCreditCustomersManagementForm form(scope(), nullptr, [&](qint64 account, const QString &name, QWidget *) {
        opened.append({account, name});
    });
    form.RefreshCustomers();
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));
    QTest::mouseClick(form.btn_SOA, Qt::LeftButton);
    QTest::mouseClick(form.btn_Modify, Qt::LeftButton);
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    // Statement posts SelectCustomer and Modify posts NothingToModify, while Payment adds no
    // message of its own.
    QCOMPARE(dialogs.messages(),
             (QStringList{CreditCustomersTexts::SelectCustomer, CreditCustomersTexts::NothingToModify}));
    // Drops the empty-list answer so the next load gets the tricky names.
    m_sandbox->clearScripts();
    m_sandbox->script(ListRoute, {200, TrickyNames});
    // Locates customer 3, so the statement opens on account 10390003 and the label shows that
    // number.
    form.RefreshCustomers(3);
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));
    QTest::mouseClick(form.btn_SOA, Qt::LeftButton);
    QCOMPARE(opened, (QList<std::pair<qint64, QString>>{{10390003, "O'Neil"}}));
    QCOMPARE(form.lbl_Account_ID->text(), QStringLiteral("10390003"));
}

void tst_CreditCustomers::listLoadsOnShowOnly()
{
    // An unreachable back office says so once: the message box closing does not ask again.
    ScriptedDialogs dialogs;
    // A 503 with a detail is shown with a "Server Error: " prefix.
    m_sandbox->script(ListRoute, {503, R"({"detail":"Down for maintenance"})"});
    TCreditCustomersManagementForm form(scope());
    // Building the form sends no list request; only showing it does.
    QVERIFY(m_sandbox->requestsTo(ListRoute).isEmpty());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages().size(), 1, 10000);
    // Reactivating, hiding and showing the form again must send no further list request.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    form.hide();
    form.show();
    // Lets stray events, such as a reload set off by the closed message box, arrive before
    // requests are counted.
    letLateEventsArrive(200);
    QCOMPARE(m_sandbox->requestsTo(ListRoute).size(), 1);
    QCOMPARE(dialogs.messages(), QStringList{"Server Error: Down for maintenance"});
    // Toggling the active-only filter does send a second request.
    form.chk_ShowActiveOnly->Click();
    QTRY_COMPARE_WITH_TIMEOUT(m_sandbox->requestsTo(ListRoute).size(), 2, 10000);
}

void tst_CreditCustomers::showSecondCustomer(TCreditCustomersManagementForm &form, const QByteArray &reloaded)
{
    // The first list is served once; every later list request gets `reloaded` 300 ms late.
    SandboxAnswer first{200, TwoCustomers};
    first.times = 1;
    m_sandbox->script(ListRoute, first);
    m_sandbox->script(ListRoute, late(reloaded, 300));
    form.RefreshCustomers();
    QVERIFY(QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000));
    QCOMPARE(form.controller()->CustomersMemTable()->rowCount(), 2);
    // Selecting row 1 makes customer 2 current.
    form.grd_Customers->selectRow(1);
    QCOMPARE(form.controller()->currentCustomerId(), qint64(2));
}

bool tst_CreditCustomers::reloadLands(TCreditCustomersManagementForm &form)
{
    // Called from inside an open dialog: asks for a reload and reports whether it landed within 10
    // s.
    form.RefreshCustomers();
    return QTest::qWaitFor([&] { return !form.controller()->listGuard()->isBusy(); }, 10000);
}

// When customer 2 is still listed, the payment goes to it even though the reload moved the current
// row; when customer 2 is gone, nothing is sent and CustomerGone is shown.
void tst_CreditCustomers::paymentGoesToTheCustomerChosen_data()
{
    QTest::addColumn<QByteArray>("reloaded");
    QTest::addColumn<bool>("sent");
    QTest::newRow("the reload moves to customer 1") << TwoCustomers << true;
    QTest::newRow("customer 2 is gone after the reload") << FirstCustomerOnly << false;
}

void tst_CreditCustomers::paymentGoesToTheCustomerChosen()
{
    QFETCH(QByteArray, reloaded);
    QFETCH(bool, sent);
    ScriptedDialogs dialogs;
    TCreditCustomersManagementForm form(scope());
    showSecondCustomer(form, reloaded);
    bool landed = false;
    // The list is reloaded while the dialog is open, before confirming, so the current row may
    // change under it; the payment must follow the customer the dialog was opened for.
    dialogs.answerNext([&](QDialog &d) {
        auto &payment = static_cast<TCustomerPaymentForm &>(d);
        landed = reloadLands(form);
        payment.edt_Amount->SetExactValue(TMoney::fromUnits(20));
        payment.btn_ConfirmClick();
        return payment.result();
    });
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    QVERIFY(landed);
    waitForWrite(*form.controller());
    const QList<SandboxRequest> payments = m_sandbox->requestsTo(PaymentRoute);
    if (sent) {
        QCOMPARE(payments.size(), 1);
        // Fields are compared as the text sent: customer 2 and its account 10390002.
        QCOMPARE(payments.first().field("CreditCustomer_ID"), QStringLiteral("2"));
        QCOMPARE(payments.first().field("Customer_Account_ID"), QStringLiteral("10390002"));
        QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::PaymentRegistered});
        QCOMPARE(form.controller()->currentCustomerId(), qint64(2)); // reloaded on the customer paid
    } else {
        QVERIFY(payments.isEmpty());
        QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::CustomerGone});
    }
}

void tst_CreditCustomers::modifySavesTheCustomerChosen_data()
{
    // Uses the same two rows as the payment test.
    paymentGoesToTheCustomerChosen_data();
}

void tst_CreditCustomers::modifySavesTheCustomerChosen()
{
    QFETCH(QByteArray, reloaded);
    QFETCH(bool, sent);
    const TTenant t = scope().Terminal.Tenant;
    // Seeds the local accounts of both customers, so that a rename, or its absence, can be read
    // back.
    exec(QStringLiteral("INSERT INTO CustomersCOA (Customer_ID, Restaurant_ID, Account_ID, Account_Name, isActive) "
                        "VALUES (%1, %2, 10390001, '0509876543 - Al Noor Trading', 1), "
                        "(%1, %2, 10390002, '0554443322 - Faisal Omar', 1)")
             .arg(t.CustomerId)
             .arg(t.RestaurantId));
    ScriptedDialogs dialogs;
    TCreditCustomersManagementForm form(scope());
    showSecondCustomer(form, reloaded);
    QString shownName;
    bool landed = false;
    dialogs.answerNext([&](QDialog &d) {
        auto &details = static_cast<TCustomerDetailsForm &>(d);
        // The name box shows the stored name without the mobile prefix.
        shownName = details.edt_Customer_Name->text();
        landed = reloadLands(form);
        details.edt_Customer_Name->setText(QStringLiteral("Faisal Omar Catering"));
        details.edt_Customer_Mobile->setText(QStringLiteral("0550000002"));
        details.btn_AddClick();
        return details.result();
    });
    QTest::mouseClick(form.btn_Modify, Qt::LeftButton);
    QCOMPARE(shownName, QStringLiteral("Faisal Omar"));
    QVERIFY(landed);
    waitForWrite(*form.controller());
    const QList<SandboxRequest> updates = m_sandbox->requestsTo(UpdateRoute);
    // Customer 1 keeps its name in the back office and in the local chart, whatever happens.
    QCOMPARE(coa(10390001, "Account_Name").toString(), QStringLiteral("0509876543 - Al Noor Trading"));
    if (sent) {
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().field("CreditCustomer_ID"), QStringLiteral("2"));
        QCOMPARE(updates.first().field("Account_ID"), QStringLiteral("10390002"));
        QCOMPARE(updates.first().field("Name"), QStringLiteral("Faisal Omar Catering"));
        // The local name follows the new mobile and name.
        QCOMPARE(coa(10390002, "Account_Name").toString(), QStringLiteral("0550000002 - Faisal Omar Catering"));
        QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::Updated});
    } else {
        QVERIFY(updates.isEmpty());
        // When the customer is gone, the local row is left as seeded.
        QCOMPARE(coa(10390002, "Account_Name").toString(), QStringLiteral("0554443322 - Faisal Omar"));
        QCOMPARE(dialogs.messages(), QStringList{CreditCustomersTexts::CustomerGone});
    }
}

void tst_CreditCustomers::nextPaymentWaitsForTheReload()
{
    // The reload after a payment is slow: the next customer's payment must not be taken on the list it replaces.
    ScriptedDialogs dialogs;
    // The first list is served once; every later list arrives 800 ms late, keeping the
    // post-payment reload in flight.
    SandboxAnswer first{200, TwoCustomers};
    first.times = 1;
    m_sandbox->script(ListRoute, first);
    m_sandbox->script(ListRoute, late(TwoCustomers, 800));
    TCreditCustomersManagementForm form(scope());
    TCreditCustomersController &c = *form.controller();
    form.RefreshCustomers();
    QVERIFY(QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000));
    form.grd_Customers->selectRow(0);
    QCOMPARE(c.currentCustomerId(), qint64(1));
    // Builds a dialog answer that pays `units`, optionally waiting first for the list to land; the
    // units and the flag are captured by value because each answer runs after the call that built
    // it has returned.
    auto pay = [&](int units, bool waitForReload) {
        return [&, units, waitForReload](QDialog &d) {
            auto &payment = static_cast<TCustomerPaymentForm &>(d);
            if (waitForReload && !QTest::qWaitFor([&] { return !c.listGuard()->isBusy(); }, 10000))
                return int(QDialog::Rejected);
            payment.edt_Amount->SetExactValue(TMoney::fromUnits(units));
            payment.btn_ConfirmClick();
            return payment.result();
        };
    };
    dialogs.answerNext(pay(10, false));
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    // The first payment has been written, and the reload it sets off is still under way.
    QVERIFY(QTest::qWaitFor([&] { return !c.writeGuard()->isBusy(); }, 10000));
    QVERIFY(c.listGuard()->isBusy()); // the list comes again after the payment

    // Customer 2 chosen and Payment tapped while the list is still on its way.
    form.grd_Customers->selectRow(1);
    QCOMPARE(c.currentCustomerId(), qint64(2));
    // Captured while the list is loading: payment, modify and statement must all be disabled.
    const QList<bool> enabledWhileLoading = {form.btn_Receive_Payment->isEnabled(), form.btn_Modify->isEnabled(),
                                             form.btn_SOA->isEnabled()};
    dialogs.answerNext(pay(5, true));
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    // The handler called directly while loading must open no payment either.
    form.btn_Receive_PaymentClick(); // even a tap that reaches the handler
    waitForWrite(c);
    QList<SandboxRequest> payments = m_sandbox->requestsTo(PaymentRoute);
    // Any payment sent during the reload would be the second one, for customer 2; the count below
    // allows none.
    for (int i = 0; i < payments.size(); ++i)
        QCOMPARE(payments.at(i).field("CreditCustomer_ID"), i == 0 ? QStringLiteral("1") : QStringLiteral("2"));
    QCOMPARE(payments.size(), 1);
    QCOMPARE(enabledWhileLoading, (QList<bool>{false, false, false}));

    // Once the list is back the payment goes to the customer chosen.
    QVERIFY(form.btn_Receive_Payment->isEnabled());
    form.grd_Customers->selectRow(1);
    dialogs.answerNext(pay(5, false));
    QTest::mouseClick(form.btn_Receive_Payment, Qt::LeftButton);
    waitForWrite(c);
    payments = m_sandbox->requestsTo(PaymentRoute);
    QCOMPARE(payments.size(), 2);
    QCOMPARE(payments.last().field("CreditCustomer_ID"), QStringLiteral("2"));
    // A whole amount is sent without decimals.
    QCOMPARE(payments.last().field("Amount"), QStringLiteral("5"));
}

QTEST_MAIN(tst_CreditCustomers)
#include "tst_creditcustomers.moc"
