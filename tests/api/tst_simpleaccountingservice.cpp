/*
 * Exercises the simplified accounting service's asynchronous calls against a local sandbox back
 * office that records each request and can replay scripted responses per route. The sandbox is
 * started once; before every test the clients are configured again and recorded requests and
 * scripts are cleared, and after every test pending HTTP work is drained. Tests then compare the
 * recorded query or form fields, the parsed account lists, the error texts handed to callbacks and
 * the details JSON.
 */
#include "api/SimpleAccountingService.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>

namespace {
// Route paths serve both to script a response and to look up the recorded request, so they must
// match the paths the service calls.
const QString RangeRoute = QStringLiteral("SimplifiedAccounting/GetAccountsInRange");
const QString IncreaseRoute = QStringLiteral("SimplifiedAccounting/CreateIncreaseVoucher");
const QString DecreaseRoute = QStringLiteral("SimplifiedAccounting/CreateDecreaseVoucher");
} // namespace

// The accounting service against the sandbox back office: the accounts of a range and both vouchers.
class tst_SimpleAccountingService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void accountsOfARange();
    void accountsErrors_data();
    void accountsErrors();
    void detailsDocument_data();
    void detailsDocument();
    void vouchersSendTheirFieldsInOrder_data();
    void vouchersSendTheirFieldsInOrder();
    void voucherRefusedWithTheServersWords();

private:
    TCashVoucher voucher() const;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_SimpleAccountingService::initTestCase()
{
    // Created once for the whole run; if it is not running, every test is skipped and its error
    // string is reported.
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_SimpleAccountingService::init()
{
    m_sandbox->configureClients(5000);
    // Clearing here means lastRequest and script only see this test's own traffic.
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_SimpleAccountingService::cleanup()
{
    // Callbacks capture test locals by reference, so no request may complete after the test
    // returns; processEvents then delivers anything still queued.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

TCashVoucher tst_SimpleAccountingService::voucher() const
{
    TCashVoucher v;
    // Ids come from the sandbox as strings and are converted, so the posted fields match what the
    // sandbox reports.
    v.CustomerID = m_sandbox->customerId().toLongLong();
    v.RestaurantID = m_sandbox->restaurantId().toLongLong();
    v.CashAccountID = 10102001;
    v.CashOutletID = m_sandbox->outletId().toLongLong();
    v.TransactionDate = QDate(2025, 3, 4);
    v.TransactionKind = QStringLiteral("Cash Increase");
    v.ReferenceNumber = QStringLiteral("R-1");
    v.Remarks = QStringLiteral("float");
    v.CreatedBy = QStringLiteral("Omar Khalil");
    // Dereferencing assumes the parse of this literal succeeds.
    v.Details = {TVoucherDetailItem{10201001, v.CashOutletID, *TMoney::parse(u"50"), QString()}};
    return v;
}

void tst_SimpleAccountingService::accountsOfARange()
{
    std::optional<TAccountSelectionList> got;
    // A sentinel distinct from the empty string, so the wait below only ends once the callback
    // reports success with an empty error.
    QString error = QStringLiteral("<none>");
    TSimpleAccountingService::GetAccountsInRangeAsync(
        m_sandbox->restaurantId().toLongLong(), 10102001, 10102999, this,
        [&](std::optional<TAccountSelectionList> accounts, const QString &e) {
            got = std::move(accounts);
            error = e;
        });
    QTRY_COMPARE(error, QString());
    QVERIFY(got.has_value());
    QCOMPARE(got->size(), 2);
    QCOMPARE(got->at(0).Account_ID, Q_INT64_C(10102001));
    QVERIFY(got->at(0).Account_Display_Name.startsWith(QStringLiteral("10102001")));
    // Dereferences the lookup, so a missing request fails here rather than in the comparison; the
    // query is compared with its parameter order.
    const SandboxRequest req = *m_sandbox->lastRequest(RangeRoute);
    QCOMPARE(req.query, (QList<QPair<QString, QString>>{{"Restaurant_ID", m_sandbox->restaurantId()},
                                                        {"Range_Start", "10102001"},
                                                        {"Range_End", "10102999"}}));

    // Ids beyond 2^53 stay exact; non-object elements are skipped.
    m_sandbox->script(
        RangeRoute, {200, R"([{"Account_ID":9007199254740993,"Account_Display_Name":"Wide"},7,{"account_id":"12"}])"});
    // Both values are reset so results of the first call cannot satisfy the waits for the second.
    got.reset();
    error = QStringLiteral("<none>");
    TSimpleAccountingService::GetAccountsInRangeAsync(
        1, 1, 2, this, [&](std::optional<TAccountSelectionList> accounts, const QString &e) {
            got = std::move(accounts);
            error = e;
        });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->size(), 2);
    QCOMPARE(got->at(0).Account_ID, Q_INT64_C(9007199254740993));
    // The third element uses a lower-case key and a string id, yet still yields id 12 with an
    // empty display name.
    QCOMPARE(got->at(1).Account_ID, Q_INT64_C(12));
    QCOMPARE(got->at(1).Account_Display_Name, QString());
}

void tst_SimpleAccountingService::accountsErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // A non-2xx reply with no body reports the status, one with a detail field is prefixed, and a
    // 200 carrying an object rather than an array is refused.
    QTest::newRow("not found") << 404 << QByteArray() << "Could not load accounts (HTTP 404)";
    QTest::newRow("server words") << 500 << QByteArray(R"({"detail":"Chart locked"})") << "Server Error: Chart locked";
    QTest::newRow("object") << 200 << QByteArray("{}") << "Invalid JSON response";
}

void tst_SimpleAccountingService::accountsErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_sandbox->script(RangeRoute, {status, body});
    bool called = false;
    TSimpleAccountingService::GetAccountsInRangeAsync(
        1, 1, 2, this, [&](std::optional<TAccountSelectionList> accounts, const QString &e) {
            called = true;
            // Inside the lambda a failing check only returns from the lambda; QtTest still records
            // the failure, and called is already set so the wait ends.
            QVERIFY(!accounts.has_value());
            QCOMPARE(e, error);
        });
    QTRY_VERIFY(called);
}

void tst_SimpleAccountingService::detailsDocument_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("dueDate");
    QTest::addColumn<QByteArray>("json");
    // Rows show a whole amount written without decimals, decimal amounts written exactly as given,
    // and an empty due date written as null while a set one is a string.
    QTest::newRow("whole") << "50"
                           << ""
                           << QByteArray(
                                  R"([{"Account_ID":10201001,"Outlet_ID":4300000456,"Amount":50,"Due_Date":null}])");
    QTest::newRow("exact decimals")
        << "0.1"
        << "" << QByteArray(R"([{"Account_ID":10201001,"Outlet_ID":4300000456,"Amount":0.1,"Due_Date":null}])");
    QTest::newRow("three decimals")
        << "12.345"
        << "2025-05-01"
        << QByteArray(R"([{"Account_ID":10201001,"Outlet_ID":4300000456,"Amount":12.345,"Due_Date":"2025-05-01"}])");
}

void tst_SimpleAccountingService::detailsDocument()
{
    QFETCH(QString, amount);
    QFETCH(QString, dueDate);
    QFETCH(QByteArray, json);
    // Under a comma-decimal locale the amount keeps its point.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray written = TSimpleAccountingService::DetailsJson(
        {TVoucherDetailItem{10201001, 4300000456, *TMoney::parse(amount), dueDate}});
    // Restored before comparing, so a failing comparison cannot leave the comma-decimal locale in
    // place for later tests.
    QLocale::setDefault(before);
    QCOMPARE(written, json);
}

void tst_SimpleAccountingService::vouchersSendTheirFieldsInOrder_data()
{
    QTest::addColumn<bool>("increase");
    QTest::newRow("increase") << true;
    QTest::newRow("decrease") << false;
}

void tst_SimpleAccountingService::vouchersSendTheirFieldsInOrder()
{
    QFETCH(bool, increase);
    TCashVoucher v = voucher();
    v.TransactionKind = increase ? QStringLiteral("Cash Increase") : QStringLiteral("Cash Decrease");
    QString error = QStringLiteral("<none>");
    auto done = [&](const QString &e) { error = e; };
    // Both directions share one callback and differ only in route and field prefix.
    if (increase)
        TSimpleAccountingService::CreateIncreaseVoucherAsync(v, this, done);
    else
        TSimpleAccountingService::CreateDecreaseVoucherAsync(v, this, done);
    v.Details.clear(); // the document was built when the call was made
    QTRY_COMPARE(error, QString());
    const SandboxRequest req = *m_sandbox->lastRequest(increase ? IncreaseRoute : DecreaseRoute);
    // An increase sends the cash account and outlet as Debit fields, a decrease as Credit fields.
    const QString side = increase ? QStringLiteral("Debit") : QStringLiteral("Credit");
    // The order of the posted fields is compared, not just their presence.
    QCOMPARE(req.fieldNames(),
             (QStringList{"Customer_ID", "Restaurant_ID", side + "_Account_ID", side + "_Outlet_ID", "Transaction_Date",
                          "Transaction_Kind", "Reference_Number", "Remarks", "Created_By", "Details"}));
    QCOMPARE(req.field(side + "_Account_ID"), QStringLiteral("10102001"));
    QCOMPARE(req.field(side + "_Outlet_ID"), m_sandbox->outletId());
    QCOMPARE(req.field("Transaction_Date"), QStringLiteral("2025-03-04"));
    QCOMPARE(req.field("Details"),
             QStringLiteral(R"([{"Account_ID":10201001,"Outlet_ID":%1,"Amount":50,"Due_Date":null}])")
                 .arg(m_sandbox->outletId()));
}

void tst_SimpleAccountingService::voucherRefusedWithTheServersWords()
{
    m_sandbox->script(IncreaseRoute, {400, R"({"detail":"Period closed"})"});
    QString error;
    TSimpleAccountingService::CreateIncreaseVoucherAsync(voucher(), this, [&](const QString &e) { error = e; });
    // Unlike the account-list errors, a refused voucher passes the detail text on without a
    // prefix.
    QTRY_COMPARE(error, QStringLiteral("Period closed"));
}

// The generated moc file is included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_SimpleAccountingService)
#include "tst_simpleaccountingservice.moc"
