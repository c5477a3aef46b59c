/*
 * Tests the credit-customer service's asynchronous reads and writes against one sandbox back
 * office shared by the whole test case. Read calls report through a table callback, which
 * waitTable turns into a blocking wait with a time-out. Scripted answers on a route replace the
 * sandbox reply, so tests can check error texts, tolerant parsing and 64-bit ids. The sandbox's
 * recorded requests are compared to check query values and the order of posted fields. init resets
 * scripts and recorded requests before each test, and cleanup drains pending requests and queued
 * events after it. Writes made through the sandbox are read back in the same test to prove the
 * round trip.
 */
#include "api/CreditCustomerService.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>

namespace {
using Pairs = QList<QPair<QString, QString>>;
const QString ListRoute = QStringLiteral("CreditCustomers/GetCreditCustomers");
const QString PaymentsRoute = QStringLiteral("CreditCustomers/GetCreditCustomerPaymentsForOutlet");
const QString BalancesRoute = QStringLiteral("CreditCustomers/GetCreditCustomersWithBalance");
const QString SummaryRoute = QStringLiteral("CreditCustomers/GetCreditPaymentsSummary");
const QString CreateRoute = QStringLiteral("CreditCustomers/CreateCreditCustomer");
const QString UpdateRoute = QStringLiteral("CreditCustomers/UpdateCreditCustomer");
const QString AddPaymentRoute = QStringLiteral("CreditCustomers/AddCreditCustomerPayment");
const QString UpdatePaymentRoute = QStringLiteral("CreditCustomers/DropAndCreateCreditCustomerPayment");
const QString DeletePaymentRoute = QStringLiteral("CreditCustomers/DeleteCreditCustomerPayment");
// Used both in answers and in requests to check that ids travel as exact integers and exact text.
constexpr qint64 Wide = Q_INT64_C(9007199254740993); // 2^53 + 1: lost by a double
} // namespace

// The nine calls of the credit-customer service against the sandbox back office.
class tst_CreditCustomerService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void customerListFromTheDemo();
    void customerRowsReadTolerantly();
    void paymentsOpenBoundsAndWideIds();
    void balances();
    void readErrors_data();
    void readErrors();
    void summary_data();
    void summary();
    void createAnswers_data();
    void createAnswers();
    void writesSendTheirFieldsInOrder();
    void paymentWritesRoundTrip();
    void writeRefused();

private:
    // Starts a read with a callback that stores the table and the error text, then spins the event
    // loop until the callback has run or 10 seconds pass. On time-out it only warns and returns an
    // empty optional, so the caller's QVERIFY reports the failure.
    std::optional<TCapturedRecordset> waitTable(const std::function<void(TCreditCustomerService::TTableProc)> &call,
                                                QString *error = nullptr);
    // Created once in initTestCase and kept for every test. Data written through it by one test,
    // such as a created customer, can therefore still be there for later tests.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Numeric forms of the sandbox ids, for service calls that take numbers.
    qint64 m_customer = 0;
    qint64 m_restaurant = 0;
};

void tst_CreditCustomerService::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_customer = m_sandbox->customerId().toLongLong();
    m_restaurant = m_sandbox->restaurantId().toLongLong();
}

void tst_CreditCustomerService::init()
{
    // Each test starts with freshly configured clients and no scripts or recorded requests. This
    // way lastRequest and scripted answers refer only to the current test.
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_CreditCustomerService::cleanup()
{
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    // Runs events still queued after the last reply, so no callback bound to this object fires
    // during the next test.
    QCoreApplication::processEvents();
}

std::optional<TCapturedRecordset>
tst_CreditCustomerService::waitTable(const std::function<void(TCreditCustomerService::TTableProc)> &call,
                                     QString *error)
{
    std::optional<TCapturedRecordset> got;
    bool done = false;
    call([&](std::optional<TCapturedRecordset> table, const QString &e, const THttpResult &) {
        got = std::move(table);
        if (error)
            *error = e;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no completion");
    return got;
}

void tst_CreditCustomerService::customerListFromTheDemo()
{
    QString error;
    const auto table = waitTable(
        [&](auto done) { TCreditCustomerService::FetchListAsync(m_restaurant, "All", "All", this, done); }, &error);
    QVERIFY2(table, qPrintable(error));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->value(0, "CreditCustomer_Name").toString(), QStringLiteral("Al Noor Trading"));
    QCOMPARE(table->value(0, "Account_ID").toLongLong(), Q_INT64_C(10390001));
    // Amounts are compared as parsed money, so differences in textual form do not fail the check.
    QCOMPARE(TMoney::parse(table->value(0, "Balance").toString()), TMoney::parse(u"371.25"));
    QCOMPARE(table->value(2, "isActive").toBool(), false);
    QCOMPARE(
        m_sandbox->lastRequest(ListRoute)->query,
        (Pairs{{"Restaurant_ID", m_sandbox->restaurantId()}, {"Status_Filter", "All"}, {"Balance_Filter", "All"}}));
}

void tst_CreditCustomerService::customerRowsReadTolerantly()
{
    // The array mixes wide ids, keys in other letter case, numbers sent as text, non-boolean
    // flags, and elements that are not objects.
    const TJson array = *CorvaneJsonSafe::ParseJson(QStringLiteral(R"([
        {"CreditCustomer_ID":9007199254740993,"creditcustomer_name":"A","Total_Debit":"12.5","Transactions_Count":"4"},
        {"CreditCustomer_ID":2,"isActive":"no","Balance":0.1}, 5, null])"));
    // Builds the table from JSON without any request. The checks below show the rules it keeps.
    // Elements that are not objects (5, null) are dropped. Key case is ignored, so
    // creditcustomer_name fills CreditCustomer_Name. A missing isActive reads true while "no"
    // reads false. Amounts stay as their text, and a missing Total_Credit reads "0".
    const TCapturedRecordset table = TCreditCustomerService::NewCreditCustomersTable(&array);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.value(0, "CreditCustomer_ID").toLongLong(), Wide);
    QCOMPARE(table.value(0, "CreditCustomer_Name").toString(), QStringLiteral("A"));
    QCOMPARE(table.value(0, "isActive").toBool(), true);
    QCOMPARE(table.value(0, "Transactions_Count").toInt(), 4);
    QCOMPARE(table.value(0, "Total_Debit").toString(), QStringLiteral("12.5"));
    QCOMPARE(table.value(1, "isActive").toBool(), false);
    QCOMPARE(table.value(1, "Balance").toString(), QStringLiteral("0.1"));
    QCOMPARE(table.value(1, "Total_Credit").toString(), QStringLiteral("0"));
    // An empty table still has its full column set: 13 columns for customers, and Restaurant_ID at
    // index 15 for payments.
    QCOMPARE(TCreditCustomerService::NewCreditCustomersTable().columnCount(), 13);
    QCOMPARE(TCreditCustomerService::NewCreditPaymentsTable().columnName(15), QStringLiteral("Restaurant_ID"));
}

void tst_CreditCustomerService::paymentsOpenBoundsAndWideIds()
{
    const auto all = waitTable([&](auto done) {
        TCreditCustomerService::FetchPaymentsAsync(m_customer, m_restaurant, m_sandbox->outletId().toLongLong(),
                                                   QDate(), QDate(), this, done);
    });
    QVERIFY(all);
    QVERIFY(all->rowCount() >= 1);
    const SandboxRequest req = *m_sandbox->lastRequest(PaymentsRoute);
    // Null QDate bounds go out as fixed far-past and far-future days, so the back office sees an
    // open range. The query keys must be in this order.
    QCOMPARE(req.query, (Pairs{{"Customer_ID", m_sandbox->customerId()},
                               {"Restaurant_ID", m_sandbox->restaurantId()},
                               {"Receiving_Outlet_ID", m_sandbox->outletId()},
                               {"Filter_Start_Date", "1900-01-01"},
                               {"Filter_End_Date", "2900-01-01"}}));

    // The scripted answer carries ids beyond the double's exact range and a three-decimal amount,
    // all of which must come back unchanged.
    m_sandbox->script(PaymentsRoute, {200, R"([{"Payment_ID":9007199254740993,"Receiving_Outlet_ID":9007199254740993,
        "Payment_Date":"2025-02-01T00:00:00","Payment_Amount":"150.125"}])"});
    const auto scripted = waitTable([&](auto done) {
        TCreditCustomerService::FetchPaymentsAsync(1, 2, Wide, QDate(2025, 2, 1), QDate(2025, 2, 28), this, done);
    });
    QVERIFY(scripted);
    QCOMPARE(scripted->value(0, "Payment_ID").toLongLong(), Wide);
    QCOMPARE(scripted->value(0, "Receiving_Outlet_ID").toLongLong(), Wide);
    QCOMPARE(scripted->value(0, "Payment_Amount").toString(), QStringLiteral("150.125"));
    QCOMPARE(scripted->value(0, "Payment_Date").toDateTime().date(), QDate(2025, 2, 1));
    const SandboxRequest wide = *m_sandbox->lastRequest(PaymentsRoute);
    // The request carries the wide outlet id as its exact decimal text and the dates in ISO form.
    QCOMPARE(wide.queryValue("Receiving_Outlet_ID"), QStringLiteral("9007199254740993"));
    QCOMPARE(wide.queryValue("Filter_Start_Date"), QStringLiteral("2025-02-01"));
    QCOMPARE(wide.queryValue("Filter_End_Date"), QStringLiteral("2025-02-28"));
}

void tst_CreditCustomerService::balances()
{
    const auto table =
        waitTable([&](auto done) { TCreditCustomerService::FetchBalancesAsync(m_customer, m_restaurant, this, done); });
    QVERIFY(table);
    QCOMPARE(table->columnCount(), 3);
    QVERIFY(table->rowCount() >= 1);
    QCOMPARE(m_sandbox->lastRequest(BalancesRoute)->query,
             (Pairs{{"Customer_ID", m_sandbox->customerId()}, {"Restaurant_ID", m_sandbox->restaurantId()}}));

    m_sandbox->script(BalancesRoute, {200, "[]"});
    QString error = QStringLiteral("<none>");
    const auto empty = waitTable(
        [&](auto done) { TCreditCustomerService::FetchBalancesAsync(m_customer, m_restaurant, this, done); }, &error);
    QVERIFY(empty);
    // An empty array gives an empty table and no error. A failed read, by contrast, gives no table
    // at all.
    QCOMPARE(empty->rowCount(), 0);
    QCOMPARE(error, QString());
}

// Each row maps a failed list answer to the text the caller gets. A 500 with a detail yields the
// server's words. An empty 404 yields a generic message with the status. A 200 carrying an object
// instead of an array yields a parse message.
void tst_CreditCustomerService::readErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("server words") << 500 << QByteArray(R"({"detail":"x"})") << "Server Error: x";
    QTest::newRow("not found") << 404 << QByteArray() << "Could not load customer list (HTTP 404)";
    QTest::newRow("object") << 200 << QByteArray("{}") << "Invalid JSON response";
}

void tst_CreditCustomerService::readErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_sandbox->script(ListRoute, {status, body});
    QString got;
    const auto table =
        waitTable([&](auto done) { TCreditCustomerService::FetchListAsync(m_restaurant, "", "", this, done); }, &got);
    QVERIFY(!table);
    QCOMPARE(got, error);
}

// A rows value of -1 means no list is expected. In the first row the non-object element 4 is
// dropped, leaving one summary row.
void tst_CreditCustomerService::summary_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error");
    QTest::newRow("rows") << QByteArray(R"([{"Payment_Kind":"Cash","Total_Qty":2,"Total_Amount":"300.125"},4])") << 200
                          << 1 << "";
    QTest::newRow("none that day") << QByteArray("[]") << 200 << 0 << "";
    // A summary that cannot be read is a failure, never "no payments".
    QTest::newRow("not an array") << QByteArray("{}") << 200 << -1 << "Invalid JSON response";
    // An unreadable amount fails the whole summary with SummaryReadError instead of silently
    // dropping the row.
    QTest::newRow("amount out of range") << QByteArray(R"([{"Total_Amount":"1e300"}])") << 200 << -1
                                         << TCreditCustomerService::SummaryReadError;
    // An empty 404 gets SummaryError with the status appended.
    QTest::newRow("dropped without words")
        << QByteArray() << 404 << -1 << TCreditCustomerService::SummaryError + QStringLiteral(" (HTTP 404)");
}

void tst_CreditCustomerService::summary()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, rows);
    QFETCH(QString, error);
    m_sandbox->script(SummaryRoute, {status, body});
    std::optional<TPaymentSummaryList> got;
    QString gotError = QStringLiteral("<none>");
    bool done = false;
    // Passing Wide as the outlet checks that the summary query carries it as exact text.
    TCreditCustomerService::GetPaymentSummaryAsync(m_customer, m_restaurant, Wide, QDate(2025, 1, 20), this,
                                                   [&](std::optional<TPaymentSummaryList> s, const QString &e) {
                                                       got = std::move(s);
                                                       gotError = e;
                                                       done = true;
                                                   });
    QTRY_VERIFY(done);
    QCOMPARE(gotError, error);
    // A readable answer gives a list, even when it is empty. Any failure gives none.
    QCOMPARE(got.has_value(), rows >= 0);
    if (rows > 0) {
        QCOMPARE(got->size(), rows);
        QCOMPARE(got->at(0).Payment_Kind, QStringLiteral("Cash"));
        QCOMPARE(got->at(0).Total_Qty, 2);
        QCOMPARE(got->at(0).Total_Amount, *TMoney::parse(u"300.125"));
    }
    const SandboxRequest req = *m_sandbox->lastRequest(SummaryRoute);
    QCOMPARE(req.query, (Pairs{{"Customer_ID", m_sandbox->customerId()},
                               {"Restaurant_ID", m_sandbox->restaurantId()},
                               {"Receiving_Outlet_ID", "9007199254740993"},
                               {"The_Day", "2025-01-20"}}));
}

// The id comes from CreditCustomer_ID, falling back to id when that is zero or missing. An answer
// with no positive id gives 0 with NoIdError, and an array answer is a parse error.
void tst_CreditCustomerService::createAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("error");
    QTest::newRow("id") << QByteArray(R"({"id":17})") << qint64(17) << "";
    QTest::newRow("zero falls back to id") << QByteArray(R"({"CreditCustomer_ID":0,"id":5})") << qint64(5) << "";
    QTest::newRow("wide") << QByteArray(R"({"CreditCustomer_ID":9007199254740993})") << Wide << "";
    // No id is an error: the caller would otherwise make the account of customer 0.
    QTest::newRow("neither") << QByteArray("{}") << qint64(0) << TCreditCustomerService::NoIdError;
    QTest::newRow("negative") << QByteArray(R"({"id":-3})") << qint64(0) << TCreditCustomerService::NoIdError;
    QTest::newRow("array") << QByteArray("[]") << qint64(0) << "Invalid JSON response";
}

void tst_CreditCustomerService::createAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, id);
    QFETCH(QString, error);
    m_sandbox->script(CreateRoute, {200, body});
    bool done = false;
    // The fields come from an immediately called lambda that sets only the customer, restaurant
    // and name.
    TCreditCustomerService::CreateAsync([this] {
        TCreditCustomerFields f;
        f.CustomerID = m_customer;
        f.RestaurantID = m_restaurant;
        f.Name = QStringLiteral("N");
        return f;
    }(), this,
                                        [&](qint64 gotId, const QString &e) {
                                            // A failing QCOMPARE returns from this lambda before
                                            // done is set, so QTRY_VERIFY below then fails on
                                            // time-out.
                                            QCOMPARE(gotId, id);
                                            QCOMPARE(e, error);
                                            done = true;
                                        });
    QTRY_VERIFY(done);
}

void tst_CreditCustomerService::writesSendTheirFieldsInOrder()
{
    // Created through the sandbox, which keeps it for the next read.
    TCreditCustomerFields customer{m_customer,   m_restaurant, 0,     0,     "Gulf Events",
                                   "0501112233", "Company",    "new", false, "Layla Haddad"};
    qint64 created = 0;
    QString error = QStringLiteral("<none>");
    // The callback stores both values, and the QTRY_COMPARE below waits until the error becomes
    // empty.
    TCreditCustomerService::CreateAsync(customer, this, [&](qint64 id, const QString &e) {
        created = id;
        error = e;
    });
    QTRY_COMPARE(error, QString());
    QVERIFY(created > 0);
    const SandboxRequest create = *m_sandbox->lastRequest(CreateRoute);
    // Create posts exactly these eight fields in this order; no customer or account id is sent.
    // isActive goes out as the text "false".
    QCOMPARE(create.fields, (Pairs{{"Customer_ID", m_sandbox->customerId()},
                                   {"Restaurant_ID", m_sandbox->restaurantId()},
                                   {"Name", "Gulf Events"},
                                   {"Mobile", "0501112233"},
                                   {"Kind", "Company"},
                                   {"Remarks", "new"},
                                   {"isActive", "false"},
                                   {"CreatedBy", "Layla Haddad"}}));

    customer.CreditCustomerID = created;
    // The update sends the created id, an account number derived from it, and isActive, which must
    // go out as the text "true".
    customer.AccountID = 10390000 + created;
    customer.IsActive = true;
    error = QStringLiteral("<none>");
    TCreditCustomerService::UpdateAsync(customer, this, [&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QString());
    QCOMPARE(m_sandbox->lastRequest(UpdateRoute)->fieldNames(),
             (QStringList{"Customer_ID", "Restaurant_ID", "CreditCustomer_ID", "Account_ID", "Name", "Mobile", "Kind",
                          "Remarks", "isActive"}));
    QCOMPARE(m_sandbox->lastRequest(UpdateRoute)->field("isActive"), QStringLiteral("true"));

    // The list read afterwards must contain the created id with its name, showing that the sandbox
    // kept both writes.
    const auto list =
        waitTable([&](auto done) { TCreditCustomerService::FetchListAsync(m_restaurant, "", "", this, done); });
    QVERIFY(list);
    bool found = false;
    for (int r = 0; r < list->rowCount(); ++r)
        found |= list->value(r, "CreditCustomer_ID").toLongLong() == created &&
                 list->value(r, "CreditCustomer_Name").toString() == QLatin1String("Gulf Events");
    QVERIFY(found);
}

void tst_CreditCustomerService::paymentWritesRoundTrip()
{
    const QLocale before;
    // A German default locale would write decimals with a comma. The posted Amount must still read
    // "12.5" and the date must stay ISO. The scope guard restores the locale even if a check
    // returns early.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restoreLocale = qScopeGuard([&before] { QLocale::setDefault(before); });
    TCreditPaymentFields payment;
    payment.CustomerID = m_customer;
    payment.RestaurantID = m_restaurant;
    payment.CreditCustomerID = 2;
    payment.CustomerAccountID = 10390002;
    payment.PaymentAccountID = 10201001;
    payment.OutletID = m_sandbox->outletId().toLongLong();
    payment.PaymentMethod = QStringLiteral("Bank");
    payment.PaymentKind = QStringLiteral("Settlement");
    payment.Amount = *TMoney::parse(u"12.5");
    payment.PaymentDate = QDate(2025, 4, 2);
    payment.Remarks = QStringLiteral("part");
    payment.CreatedBy = QStringLiteral("Omar Khalil");
    QString error = QStringLiteral("<none>");
    TCreditCustomerService::AddPaymentAsync(payment, this, [&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QString());
    // Restored before the comparisons too; the guard sets the same locale again on exit.
    QLocale::setDefault(before);
    const SandboxRequest add = *m_sandbox->lastRequest(AddPaymentRoute);
    // On add, Payment_Kind is posted last. The update below sends it right after Payment_Method
    // instead.
    QCOMPARE(add.fieldNames(), (QStringList{"Customer_ID", "Restaurant_ID", "CreditCustomer_ID", "Customer_Account_ID",
                                            "Payment_Account_ID", "Outlet_ID", "Payment_Method", "Amount",
                                            "Payment_Date", "Remarks", "CreatedBy", "Payment_Kind"}));
    QCOMPARE(add.field("Amount"), QStringLiteral("12.5"));
    QCOMPARE(add.field("Payment_Date"), QStringLiteral("2025-04-02"));

    // The payment as the back office keeps it, then changed and deleted by its journal voucher.
    const auto payments = waitTable([&](auto done) {
        TCreditCustomerService::FetchPaymentsAsync(m_customer, m_restaurant, payment.OutletID, QDate(2025, 4, 2),
                                                   QDate(2025, 4, 2), this, done);
    });
    QVERIFY(payments);
    QCOMPARE(payments->rowCount(), 1);
    payment.JVsMasterID = payments->value(0, "JVs_Master_ID").toLongLong();
    payment.Amount = *TMoney::parse(u"20.125");
    error = QStringLiteral("<none>");
    // The update replaces the payment. The same day must then still hold exactly one payment,
    // carrying the new amount.
    TCreditCustomerService::UpdatePaymentAsync(payment, this, [&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QString());
    QCOMPARE(m_sandbox->lastRequest(UpdatePaymentRoute)->fieldNames(),
             (QStringList{"Customer_ID", "Restaurant_ID", "JVs_Master_ID", "CreditCustomer_ID", "Customer_Account_ID",
                          "Payment_Account_ID", "Outlet_ID", "Payment_Method", "Payment_Kind", "Amount", "Payment_Date",
                          "Remarks", "CreatedBy"}));
    const auto changed = waitTable([&](auto done) {
        TCreditCustomerService::FetchPaymentsAsync(m_customer, m_restaurant, payment.OutletID, QDate(2025, 4, 2),
                                                   QDate(2025, 4, 2), this, done);
    });
    QVERIFY(changed);
    QCOMPARE(changed->rowCount(), 1);
    QCOMPARE(TMoney::parse(changed->value(0, "Payment_Amount").toString()), TMoney::parse(u"20.125"));

    error = QStringLiteral("<none>");
    // Delete takes its ids from the read made after the update, not from the earlier one.
    TCreditCustomerService::DeletePaymentAsync(m_customer, m_restaurant, changed->value(0, "Payment_ID").toLongLong(),
                                               changed->value(0, "JVs_Master_ID").toLongLong(), this,
                                               [&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QString());
    QCOMPARE(m_sandbox->lastRequest(DeletePaymentRoute)->fieldNames(),
             (QStringList{"Customer_ID", "Restaurant_ID", "Payment_ID", "JVs_Master_ID"}));
    const auto gone = waitTable([&](auto done) {
        TCreditCustomerService::FetchPaymentsAsync(m_customer, m_restaurant, payment.OutletID, QDate(2025, 4, 2),
                                                   QDate(2025, 4, 2), this, done);
    });
    QVERIFY(gone);
    // After the delete the day holds no payment.
    QCOMPARE(gone->rowCount(), 0);
}

void tst_CreditCustomerService::writeRefused()
{
    // An empty 404 on delete must give a fixed message with the status appended.
    m_sandbox->script(DeletePaymentRoute, {404, ""});
    QString error;
    TCreditCustomerService::DeletePaymentAsync(1, 2, 3, 4, this, [&](const QString &e) { error = e; });
    QTRY_COMPARE(error, QStringLiteral("Failed to delete payment (HTTP 404)"));
}

QTEST_MAIN(tst_CreditCustomerService)
#include "tst_creditcustomerservice.moc"
