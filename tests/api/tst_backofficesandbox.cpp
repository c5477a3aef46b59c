/*
 * Exercises the back-office sandbox end to end over HTTP, through the shared and local TApiHttp
 * clients and through the standalone backoffice-sandbox executable. One fixture sandbox, started
 * once from the tests' own outlet file, serves most tests; init points the clients back at it and
 * clears its request record and scripted answers before each test, but leaves its stored data
 * alone. Tests that need a fresh server, such as the demo files, a temporary data folder or a
 * restart, start their own SandboxBackOffice and call configureClients on the fixture again before
 * returning. The get and post helpers return a THttpResult for every status, so refusals are
 * checked by code like successes.
 */
#include "SandboxRoutes.h"
#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "support/SandboxBackOffice.h"
#include "support/SourceTree.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace CorvaneJsonSafe;

namespace {

// Turns a response body into JSON. A body that does not parse gives a default TJson instead of
// throwing, so the checks that follow fail on the value rather than aborting the test.
TJson json(const THttpResult &r)
{
    return ParseJson(r.Body).value_or(TJson());
}

} // namespace

// Qt runs the private slots in the order they are declared, with init before each one. Data
// written to the fixture (orders, day closes, PINs, approval answers) therefore carries from one
// test into the next, and exact counts such as the two day closes rely on this order.
class tst_BackOfficeSandbox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void helpDescribesTheTool();
    void everyRouteIsServed();
    void credentials_data();
    void credentials();
    void otherRestaurantIsForbidden();
    void referenceTablesCarryTheirTenantColumns();
    void dayCloseIsKept();
    void repeatedKeyIsAnsweredOnce();
    void uploadedOrderReadsBackAsSent_data();
    void uploadedOrderReadsBackAsSent();
    void uploadedOrdersSurviveARestart();
    void pinCheckAndChange();
    void cashVoucherShowsInTheStatement();
    void creditCustomerPayments();
    void approvalAnsweredAfterItsDelay();
    void approvalAnsweredAsTold();
    void scriptedAnswersThenDemo();
    void postedDataSurviveARestart();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void requestLogIsBounded();
    void localKeyNeverOnTheCommandLine();

private:
    // The query is taken by value so callers can pass a braced list or a sum of pairs made on the
    // spot.
    THttpResult get(const QString &route, TNameValuePairs query = {});
    THttpResult post(const QString &route, const TNameValuePairs &fields);
    TNameValuePairs tenant() const;

    // Owned for the whole run; it is created in initTestCase and every test that starts its own
    // sandbox points the clients back here when it ends.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

// Runs once before all tests. If the sandbox fails to start, the verify stops the test case with
// the sandbox's own error text.
void tst_BackOfficeSandbox::initTestCase()
{
    // An outlet file of the tests' own: the demo outlet may change under them.
    m_sandbox = std::make_unique<SandboxBackOffice>(
        QString(), SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json")),
        SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

// Clearing the request record and scripts here keeps requestsTo, lastRequest and scripted answers
// from one test from showing up in the next. Reconfiguring the clients undoes any test that
// pointed them at another server or at other credentials.
void tst_BackOfficeSandbox::init()
{
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

// The three identity fields the sandbox compares against its own station; a request that names
// another outlet or customer is answered 403, as otherRestaurantIsForbidden shows.
TNameValuePairs tst_BackOfficeSandbox::tenant() const
{
    return {{QStringLiteral("Customer_ID"), m_sandbox->customerId()},
            {QStringLiteral("Restaurant_ID"), m_sandbox->restaurantId()},
            {QStringLiteral("Outlet_ID"), m_sandbox->outletId()}};
}

THttpResult tst_BackOfficeSandbox::get(const QString &route, TNameValuePairs query)
{
    return TApiHttp::Shared()->GetSync(route, query);
}

// PostMultipartSync reports a refusal as EApiHttpError; turning that back into a result lets a
// test compare a 400, 403 or 409 from a post the same way it compares a get.
THttpResult tst_BackOfficeSandbox::post(const QString &route, const TNameValuePairs &fields)
{
    try {
        return TApiHttp::Shared()->PostMultipartSync(route, fields);
    } catch (const EApiHttpError &e) {
        return e.ToResult();
    }
}

// Runs the tool that sits next to the test binary and reads its help from standard output.
void tst_BackOfficeSandbox::helpDescribesTheTool()
{
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/backoffice-sandbox"), {"--help"});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 0);
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    // The help must name the command-line options, the data file name and at least one route of
    // each method, written the way the route table prints them.
    for (const char *expected : {"--port", "--demo", "--data", "backoffice.json", "POST OnPremisesSync/SyncFullOrder",
                                 "GET  GeneralUtilities/GetApiStatus"})
        QVERIFY2(out.contains(QLatin1String(expected)), expected);

    // An unknown option ends the tool with exit code 2, not 0 or a crash.
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/backoffice-sandbox"), {"--bogus"});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 2);
}

// Calls every route in the route table once with only the tenant fields. A 400 or 404 counts as
// served, because some routes need more fields than these or rows that the demo data may not hold.
void tst_BackOfficeSandbox::everyRouteIsServed()
{
    // Against the demo files scripts/run serves.
    SandboxBackOffice demo;
    QVERIFY2(demo.isRunning(), qPrintable(demo.errorString()));
    demo.configureClients(5000);
    const TNameValuePairs tenant = {{QStringLiteral("Customer_ID"), demo.customerId()},
                                    {QStringLiteral("Restaurant_ID"), demo.restaurantId()},
                                    {QStringLiteral("Outlet_ID"), demo.outletId()}};
    for (const sandbox::RouteEntry &route : sandbox::routeTable()) {
        const QString path = QString::fromLatin1(route.route);
        // GET routes get the tenant as a query string, all others as multipart fields.
        const THttpResult r = QByteArray(route.method) == "GET" ? get(path, tenant) : post(path, tenant);
        QVERIFY2(r.StatusCode == 200 || r.StatusCode == 400 || r.StatusCode == 404,
                 qPrintable(path + QLatin1String(": ") + QString::number(r.StatusCode) + QLatin1Char(' ') + r.Body));
        // That text in a body means the request fell through every route, so a route listed in the
        // table but never wired up is caught here even if its status looks right.
        QVERIFY2(!r.Body.contains(QLatin1String("No such request")), qPrintable(path));
        // When ExtractApiErrorMessage still returns something starting with a brace, it found no
        // message to pull out, so the refusal was not a problem detail the terminal can show.
        if (r.StatusCode != 200) // refusals are problem details the terminal can word
            QVERIFY2(!ExtractApiErrorMessage(r.Body).startsWith(QLatin1Char('{')), qPrintable(r.Body));
    }
    // An unknown route is 404, while a known route called with the wrong method is 405, so the two
    // cases stay apart.
    QCOMPARE(get(QStringLiteral("Nope/Nope")).StatusCode, 404);
    QCOMPARE(post(QStringLiteral("GeneralUtilities/GetApiStatus"), {}).StatusCode, 405);
    // The demo sandbox goes away at the end of this scope; the clients must point at the fixture
    // again before the next test.
    m_sandbox->configureClients(5000);
}

// An empty license, token or service means "use the fixture's own value", so each row except
// "right" gets exactly one credential wrong. The health route is expected to refuse a wrong
// credential as well.
void tst_BackOfficeSandbox::credentials_data()
{
    QTest::addColumn<QString>("license");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("business");
    QTest::addColumn<int>("health");

    QTest::newRow("right") << ""
                           << ""
                           << "" << 200 << 200;
    QTest::newRow("wrong token") << ""
                                 << "dvc-guess"
                                 << "" << 401 << 401;
    QTest::newRow("wrong license") << "PLV-OTHER"
                                   << ""
                                   << "" << 401 << 401;
    QTest::newRow("wrong service") << ""
                                   << ""
                                   << "Other" << 401 << 401;
}

void tst_BackOfficeSandbox::credentials()
{
    QFETCH(QString, license);
    QFETCH(QString, token);
    QFETCH(QString, service);
    QFETCH(int, business);
    QFETCH(int, health);
    // Builds the shared client with the row's credentials, keeping the fixture's values for the
    // empty columns.
    TApiHttp::Shared()->Configure(m_sandbox->baseUrl(), license.isEmpty() ? m_sandbox->licenseCode() : license,
                                  token.isEmpty() ? m_sandbox->deviceToken() : token,
                                  service.isEmpty() ? m_sandbox->serviceId() : service, 5000, 5000);
    const THttpResult r = get(QStringLiteral("RestaurantSettings/GetDiscounts"), tenant());
    QCOMPARE(r.StatusCode, business);
    // A refused business request carries a readable message, not only the status.
    if (business == 401)
        QVERIFY(ExtractApiErrorMessage(r.Body).startsWith(QLatin1String("This station is not recognised")));
    QCOMPARE(get(QStringLiteral("GeneralUtilities/GetApiStatus")).StatusCode, health);

    // The health request answers a probe that sends nothing; the local key alone opens no business request.
    TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), QString(), 5000, 5000);
    QCOMPARE(TApiHttp::Local()->GetSync(QStringLiteral("GeneralUtilities/GetApiStatus")).StatusCode, 200);
    TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), m_sandbox->localApiKey(), 5000, 5000);
    QCOMPARE(TApiHttp::Local()->GetSync(QStringLiteral("RestaurantSettings/GetDiscounts"), tenant()).StatusCode, 401);
}

// Only Outlet_ID is sent, and 4242 is not the fixture's outlet; the 403 names the rejected id in
// its message.
void tst_BackOfficeSandbox::otherRestaurantIsForbidden()
{
    THttpResult r = get(QStringLiteral("OnPremisesSync/GetReceiptSettings"), {{"Outlet_ID", "4242"}});
    QCOMPARE(r.StatusCode, 403);
    QCOMPARE(ExtractApiErrorMessage(r.Body), QStringLiteral("Outlet_ID 4242 is not this station's restaurant."));
    // Customer_ID 1 paired with the fixture's own restaurant is refused too, so each tenant field
    // is checked, not only the outlet.
    r = post(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
             {{"Customer_ID", "1"}, {"Restaurant_ID", m_sandbox->restaurantId()}, {"User_ID", "101"}, {"PIN", "1234"}});
    QCOMPARE(r.StatusCode, 403);
}

// Each reference table route adds only the tenant columns of its own scope: the outlet route adds
// Outlet_ID and Restaurant_ID, the restaurant route adds Customer_ID but no Outlet_ID, and the
// general route adds none.
void tst_BackOfficeSandbox::referenceTablesCarryTheirTenantColumns()
{
    TJson rows = json(get(QStringLiteral("OnPremisesSync/GetReferenceTableDataByOutlet"),
                          TNameValuePairs{{"TableName", "Menus"}} + tenant()));
    QVERIFY(rows.is_array() && !rows.empty());
    QCOMPARE(GetStr(rows[0], "Outlet_ID"), m_sandbox->outletId());
    QCOMPARE(GetStr(rows[0], "Restaurant_ID"), m_sandbox->restaurantId());

    rows = json(get(QStringLiteral("OnPremisesSync/GetReferenceTableDataByRestaurant"),
                    TNameValuePairs{{"TableName", "MenusCategories"}} + tenant()));
    QVERIFY(rows.is_array() && !rows.empty());
    QCOMPARE(GetStr(rows[0], "Customer_ID"), m_sandbox->customerId());
    QVERIFY(!JsonFind(rows[0], "Outlet_ID"));

    rows = json(get(QStringLiteral("OnPremisesSync/GetReferenceTableDataGeneral"), {{"TableName", "OrdersKinds"}}));
    QVERIFY(rows.is_array() && !rows.empty());
    QVERIFY(!JsonFind(rows[0], "Customer_ID"));

    // An unknown table name gives an empty array, not an error, while a missing TableName is a
    // 400.
    rows = json(get(QStringLiteral("OnPremisesSync/GetReferenceTableDataGeneral"), {{"TableName", "NoSuchTable"}}));
    QVERIFY(rows.is_array() && rows.empty());
    QCOMPARE(get(QStringLiteral("OnPremisesSync/GetReferenceTableDataGeneral")).StatusCode, 400);
}

void tst_BackOfficeSandbox::dayCloseIsKept()
{
    // The id is 2^53 + 1, which a double cannot hold exactly, and it is sent as lowercase
    // master_id. The reply must repeat it digit for digit, so the sandbox reads the name without
    // regard to case and keeps the id without passing it through floating point.
    const QString order =
        QStringLiteral(R"({"Master":{"master_id":9007199254740993,"Value_Net":45.5},)"
                       R"("Payments":[],"Details":[],"Modifiers":[],"AfterKitchenVoids":[],"ReOpenedOrders":[]})");
    THttpResult r = post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", order}});
    QCOMPARE(r.StatusCode, 200);
    QCOMPARE(GetStr(json(r), "Message"), QStringLiteral("Order 9007199254740993 received"));
    // A body that is not JSON is refused and nothing is stored.
    QCOMPARE(post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", "not json"}}).StatusCode, 400);
    // An order of another outlet is refused; the same order again replaces the first and is counted.
    const QString foreign = QStringLiteral(R"({"Master":{"Master_ID":5,"Outlet_ID":1},"Payments":[]})");
    QCOMPARE(post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", foreign}}).StatusCode, 403);
    // The same order sent a second time replaces the first entry and raises its Times_Received to
    // 2.
    QCOMPARE(post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", order}}).StatusCode, 200);

    // The cashier name is non-ASCII text; the check against stored data below shows it is kept
    // unchanged through the multipart post and the stored JSON.
    const TNameValuePairs revenue = {{"Outlet_ID", m_sandbox->outletId()},
                                     {"Working_Date", "2025-03-01"},
                                     {"Cashier_Name", QString::fromUtf8("يوسف")}};
    QCOMPARE(post(QStringLiteral("CloseDay/GenerateRevenueVoucher"), revenue).StatusCode, 200);
    QCOMPARE(post(QStringLiteral("CloseDay/GenerateCostVoucher"), {{"Outlet_ID", m_sandbox->outletId()},
                                                                   {"Store_ID", "1"},
                                                                   {"Working_Date", "2025-03-01"},
                                                                   {"Cashier_Name", "Layla"}})
                 .StatusCode,
             200);
    // The date here is in day/month/year form instead of yyyy-MM-dd, so the report is refused.
    QCOMPARE(post(QStringLiteral("ManagerReports/GenerateManagerReport"),
                  {{"Outlet_ID", m_sandbox->outletId()}, {"Working_Date", "01/03/2025"}})
                 .StatusCode,
             400);

    // stored() returns the sandbox's data as JSON, so the checks below read what the sandbox kept,
    // not what it replied.
    const sandbox::Json stored = m_sandbox->stored();
    QVERIFY(stored["orders"].contains("9007199254740993"));
    QCOMPARE(stored["orders"]["9007199254740993"]["Station"].get<std::string>(), std::string("Front Counter"));
    QCOMPARE(stored["orders"]["9007199254740993"]["Times_Received"].get<int>(), 2);
    QVERIFY(!stored["orders"].contains("5"));
    // Two day closes: the revenue and the cost voucher. The refused manager report added nothing.
    QCOMPARE(stored["close_day"].size(), size_t(2));
    QCOMPARE(stored["close_day"][0]["Cashier_Name"].get<std::string>(), std::string("يوسف"));
}

void tst_BackOfficeSandbox::repeatedKeyIsAnsweredOnce()
{
    // A repeat of a request the sandbox took, with the same idempotency key, gets the first answer and stores
    // nothing; another key, or the key on another route, is a request of its own; a refusal is not kept.
    const auto send = [](const QString &route, const TNameValuePairs &fields, const QString &key) {
        try {
            return TApiHttp::Shared()->PostMultipartSync(route, fields, nullptr, {{"Idempotency-Key", key}});
        } catch (const EApiHttpError &e) {
            return e.ToResult();
        }
    };
    // The number of stored day-close entries, read again after each send to see whether a send was
    // stored.
    const auto kept = [this] { return int(m_sandbox->stored()["close_day"].size()); };
    const QString route = QStringLiteral("CloseDay/GenerateRevenueVoucher");
    const TNameValuePairs day = {
        {"Outlet_ID", m_sandbox->outletId()}, {"Working_Date", "2025-04-02"}, {"Cashier_Name", "Layla"}};
    // The key is made of outlet, date and voucher kind. Its exact text matters only in that
    // repeats must match it.
    const QString key = m_sandbox->outletId() + QStringLiteral("/2025-04-02/revenue-voucher");
    // Counts are taken relative to this, since earlier tests already stored day closes on the
    // fixture.
    const int before = kept();

    const THttpResult first = send(route, day, key);
    QCOMPARE(first.StatusCode, 200);
    // Worked through with before = n: first send n+1, repeat and quoted repeat stay n+1, another
    // key n+2, the same key on the report route n+3, the refused then corrected cost voucher n+4.
    QCOMPARE(kept(), before + 1);
    const THttpResult repeat = send(route, day, key);
    QCOMPARE(repeat.StatusCode, 200);
    // The repeat gets the exact bytes of the first answer, not a new reply built from the same
    // fields.
    QCOMPARE(repeat.Body, first.Body);
    // Quoted as a structured-field string, it is the same key.
    QCOMPARE(send(route, day, u'"' + key + u'"').Body, first.Body);
    QCOMPARE(kept(), before + 1);

    QCOMPARE(send(route, day, key + QStringLiteral("-other")).StatusCode, 200);
    QCOMPARE(kept(), before + 2);
    // The same key on another route is a request of its own, and the manager report also stores a
    // day-close entry, as the count shows.
    QCOMPARE(send(QStringLiteral("ManagerReports/GenerateManagerReport"),
                  {{"Outlet_ID", m_sandbox->outletId()}, {"Working_Date", "2025-04-02"}}, key)
                 .StatusCode,
             200);
    QCOMPARE(kept(), before + 3);

    // Refused first (the date is not yyyy-MM-dd), then sent right with the same key: taken.
    const QString later = m_sandbox->outletId() + QStringLiteral("/2025-04-03/cost-voucher");
    TNameValuePairs cost = {{"Outlet_ID", m_sandbox->outletId()},
                            {"Store_ID", "1"},
                            {"Working_Date", "03/04/2025"},
                            {"Cashier_Name", "Layla"}};
    QCOMPARE(send(QStringLiteral("CloseDay/GenerateCostVoucher"), cost, later).StatusCode, 400);
    // Index 2 is Working_Date; the second send keeps the key but fixes the date, and because the
    // 400 was not remembered, it is taken.
    cost[2].second = QStringLiteral("2025-04-03");
    QCOMPARE(send(QStringLiteral("CloseDay/GenerateCostVoucher"), cost, later).StatusCode, 200);
    QCOMPARE(kept(), before + 4);
}

// Each row sends one order body. keptAs is empty for bodies that must be refused, and the test
// then checks that none of those ids was stored.
void tst_BackOfficeSandbox::uploadedOrderReadsBackAsSent_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("keptAs"); // the Master_ID it is kept under

    QTest::newRow("escapes, Arabic, nesting and wide numbers")
        << QString::fromUtf8(R"({"Master":{"Master_ID":70001,"Value_Net":12.5,"Waiter_Name":"سامي \"Q\" \u0645"},)"
                             R"("Details":[{"Item_ID":1,"AddOns":[1,2,{"x":null}]}],"Big":18446744073709551615,)"
                             R"("Negative":-9007199254740993,"Float":1.5e3,"Flags":[true,false]})")
        << 200 << "70001";
    // Upper- and lower-case names are found as well, and outlet_id 3001 passes the outlet check,
    // as the 200 shows.
    QTest::newRow("names in another letter case")
        << QStringLiteral(R"({"MASTER":{"MASTER_ID":"70002","outlet_id":"3001"},"Payments":[]})") << 200 << "70002";
    // With a key given twice the last value counts: the first Master, which names outlet 1 and
    // would be refused, is overridden by one with no outlet.
    QTest::newRow("the last of two Masters")
        << QStringLiteral(R"({"Master":{"Master_ID":5,"Outlet_ID":1},"Master":{"Master_ID":70003}})") << 200 << "70003";
    // When one object holds both the exact name and another case of it, the exact name wins: the
    // id is 70004, not 1 or 2.
    QTest::newRow("exact name before another case")
        << QStringLiteral(R"({"master":{"Master_ID":1},"Master":{"Master_ID":70004,"master_id":2}})") << 200 << "70004";
    QTest::newRow("not an object") << QStringLiteral(R"([{"Master":{"Master_ID":70005}}])") << 400 << "";
    QTest::newRow("Master not an object") << QStringLiteral(R"({"Master":[{"Master_ID":70006}]})") << 400 << "";
    QTest::newRow("Master_ID not a value") << QStringLiteral(R"({"Master":{"Master_ID":{"id":70007}}})") << 400 << "";
    QTest::newRow("cut short") << QStringLiteral(R"({"Master":{"Master_ID":70008})") << 400 << "";
    QTest::newRow("text after the object") << QStringLiteral(R"({"Master":{"Master_ID":70009}} x)") << 400 << "";
    // Only the Master's own Outlet_ID is checked; an Outlet_ID deeper in the order does not lead
    // to a refusal.
    QTest::newRow("another outlet in a nested Master")
        << QStringLiteral(R"({"Master":{"Master_ID":70010,"Outlet_ID":"3001","Lines":{"Outlet_ID":1}}})") << 200
        << "70010";
}

void tst_BackOfficeSandbox::uploadedOrderReadsBackAsSent()
{
    // Kept as the text it came in and parsed again when read: what comes back is what was sent.
    QFETCH(QString, order);
    QFETCH(int, status);
    QFETCH(QString, keptAs);
    QCOMPARE(post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", order}}).StatusCode, status);
    const sandbox::Json orders = m_sandbox->stored().value("orders", sandbox::Json::object());
    // A refused row checks all five refused ids, which any earlier row must not have stored
    // either.
    if (status != 200) {
        for (const char *id : {"70005", "70006", "70007", "70008", "70009"})
            QVERIFY(!orders.contains(id));
        return;
    }
    QVERIFY(orders.contains(keptAs.toStdString()));
    const sandbox::Json kept = orders[keptAs.toStdString()]["Order"];
    // The stored Order is compared with a fresh parse of the text sent, so escapes, the largest
    // 64-bit unsigned value, the negative 2^53 + 1, the float and duplicate keys all come back the
    // same as a parse of the original.
    QVERIFY2(kept == sandbox::Json::parse(order.toStdString()), kept.dump().c_str());
    // The record of requests keeps the field whole as well.
    QCOMPARE(m_sandbox->lastRequest(QStringLiteral("OnPremisesSync/SyncFullOrder"))->field(QStringLiteral("OrderJson")),
             order);
}

void tst_BackOfficeSandbox::uploadedOrdersSurviveARestart()
{
    // Hundreds of orders, one of them twice, a customer's among them: kept in the data folder, read again
    // by the next start, found by the delivery summary and counted on when sent once more.
    QTemporaryDir data;
    const QString outlet = SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json"));
    // With 300 orders, ids 0, 7, …, 294 are the multiples of 7: (300 + 6) / 7 = 43 of them, each
    // worth 10.25 and carrying the same phone number, so the summary expects 43 orders totalling
    // 440.75.
    constexpr int Orders = 300;
    const auto orderText = [](int id) {
        // Even ids get day 1 and odd ids day 2; id 0 is the first order with a phone and is even,
        // and id 7 is odd, so the phone's orders span 2025-03-01 to 2025-03-02.
        return QStringLiteral(R"({"Master":{"Master_ID":%1,"Outlet_ID":"3001","Working_Date":"2025-03-0%2",)"
                              R"("Value_Net":%3,"DC_Customer_Mobile":"%4"},"Details":[{"Item_Name_SL":"%5"}]})")
            .arg(80000 + id)
            .arg(1 + id % 2)
            .arg(id % 7 == 0 ? QStringLiteral("10.250") : QStringLiteral("3"))
            .arg(id % 7 == 0 ? QStringLiteral("+966 55 000 1234") : QString())
            .arg(QString::fromUtf8("حلوم ") + QString::number(id));
    };
    sandbox::Json sent;
    {
        SandboxBackOffice first(data.path(), outlet, SandboxBackOffice::demoBackOfficePath());
        QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
        first.configureClients(5000);
        for (int id = 0; id < Orders; ++id)
            QCOMPARE(post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", orderText(id)}}).StatusCode,
                     200);
        // Order 7 is sent a second time, so the first server ends with 300 entries and
        // Times_Received 2 on 80007.
        QCOMPARE(post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", orderText(7)}}).StatusCode, 200);
        // Read while the first server is alive; its scope ends right after, and the second server
        // must start from the data folder alone.
        sent = first.stored()["orders"];
    }
    QCOMPARE(int(sent.size()), Orders);
    QCOMPARE(sent["80007"]["Times_Received"].get<int>(), 2);

    SandboxBackOffice second(data.path(), outlet, SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
    second.configureClients(5000);
    // The second start must reload every order exactly, counts included.
    QVERIFY(second.stored()["orders"] == sent);
    // The phone is asked for as bare digits while the orders hold it with a plus sign and spaces;
    // the one matching row shows the summary compares digits only.
    const TJson summary = json(
        get(QStringLiteral("DeliveryAddresses/GetDeliveryCustomerSummary"), {{"Customer_ID", second.customerId()},
                                                                             {"Restaurant_ID", second.restaurantId()},
                                                                             {"Phone_Number", "966550001234"}}));
    QVERIFY(summary.is_array() && summary.size() == 1);
    QCOMPARE(summary[0]["Orders_Qty"].get<int>(), (Orders + 6) / 7);
    QCOMPARE(summary[0]["Orders_Total"].get<double>(), 10.25 * ((Orders + 6) / 7));
    QCOMPARE(summary[0]["First_Order_Date"].get<std::string>(), std::string("2025-03-01"));
    QCOMPARE(summary[0]["Last_Order_Date"].get<std::string>(), std::string("2025-03-02"));
    // The reloaded order is still counted on: a third receipt makes Times_Received 3.
    QCOMPARE(post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{"OrderJson", orderText(7)}}).StatusCode, 200);
    QCOMPARE(second.stored()["orders"]["80007"]["Times_Received"].get<int>(), 3);
    // The second server lives until the end of the function, but the clients must point at the
    // fixture again for later tests.
    m_sandbox->configureClients(5000);
}

// User 102 changes PIN from 2222 to 8642; afterwards only the new PIN is accepted. A PIN with a
// letter in it is refused without changing anything. The change stays on the fixture for later
// tests.
void tst_BackOfficeSandbox::pinCheckAndChange()
{
    const TNameValuePairs who = {
        {"Customer_ID", m_sandbox->customerId()}, {"Restaurant_ID", m_sandbox->restaurantId()}, {"User_ID", "102"}};
    QCOMPARE(post(QStringLiteral("POSUsers/ValidatePOSUserPIN"), who + TNameValuePairs{{"PIN", "2222"}}).StatusCode,
             200);
    QCOMPARE(post(QStringLiteral("POSUsers/ChangePosUserPassword"), who + TNameValuePairs{{"New_Password", "12a4"}})
                 .StatusCode,
             400);
    QCOMPARE(post(QStringLiteral("POSUsers/ChangePosUserPassword"), who + TNameValuePairs{{"New_Password", "8642"}})
                 .StatusCode,
             200);
    QCOMPARE(post(QStringLiteral("POSUsers/ValidatePOSUserPIN"), who + TNameValuePairs{{"PIN", "2222"}}).StatusCode,
             400);
    QCOMPARE(post(QStringLiteral("POSUsers/ValidatePOSUserPIN"), who + TNameValuePairs{{"PIN", "8642"}}).StatusCode,
             200);
    // An unknown user is 404, not the 400 given for a wrong PIN.
    const THttpResult unknown =
        post(QStringLiteral("POSUsers/ValidatePOSUserPIN"), {{"User_ID", "999"}, {"PIN", "0000"}});
    QCOMPARE(unknown.StatusCode, 404);
}

// An increase voucher debits account 10102002 by 50 in March; the statement for that month then
// has that one row, with a balance of 50.
void tst_BackOfficeSandbox::cashVoucherShowsInTheStatement()
{
    const TNameValuePairs voucher = {
        {"Customer_ID", m_sandbox->customerId()},
        {"Restaurant_ID", m_sandbox->restaurantId()},
        {"Debit_Account_ID", "10102002"},
        {"Debit_Outlet_ID", m_sandbox->outletId()},
        {"Transaction_Date", "2025-03-02"},
        {"Transaction_Kind", "Cash Increase"},
        {"Reference_Number", "REF-1"},
        {"Remarks", "float"},
        {"Created_By", "Layla"},
        {"Details", R"([{"Account_ID":10201001,"Outlet_ID":3001,"Amount":50,"Due_Date":null}])"}};
    QCOMPARE(post(QStringLiteral("SimplifiedAccounting/CreateIncreaseVoucher"), voucher).StatusCode, 200);
    const TJson rows =
        json(get(QStringLiteral("Reports/GetStatementOfAccount"), {{"Restaurant_ID", m_sandbox->restaurantId()},
                                                                   {"Account_ID", "10102002"},
                                                                   {"Start_Date", "2025-03-01"},
                                                                   {"End_Date", "2025-03-31"}}));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(GetFloat(rows[0], "Amount_Debit"), 50.0);
    QCOMPARE(GetFloat(rows[0], "Balance"), 50.0);
    QCOMPARE(GetStr(rows[0], "Transaction_Kind"), QStringLiteral("Cash Increase"));

    TNameValuePairs bad = voucher;
    // The last field is Details; a line with a zero amount and no Outlet_ID makes the whole
    // voucher refused.
    bad.last().second = QStringLiteral(R"([{"Account_ID":10201001,"Amount":0}])");
    QCOMPARE(post(QStringLiteral("SimplifiedAccounting/CreateIncreaseVoucher"), bad).StatusCode, 400);

    // A range whose start and end are the same account returns just that account.
    const TJson accounts = json(
        get(QStringLiteral("SimplifiedAccounting/GetAccountsInRange"),
            {{"Restaurant_ID", m_sandbox->restaurantId()}, {"Range_Start", "50305004"}, {"Range_End", "50305004"}}));
    QCOMPARE(accounts.size(), size_t(1));
    QCOMPARE(GetInt64(accounts[0], "Account_ID"), Q_INT64_C(50305004));
}

void tst_BackOfficeSandbox::creditCustomerPayments()
{
    const TNameValuePairs scope = {{"Customer_ID", m_sandbox->customerId()},
                                   {"Restaurant_ID", m_sandbox->restaurantId()}};
    // Returns -1 when the customer is not listed, so a missing customer fails the comparison
    // instead of ending the loop with no value.
    auto balanceOf = [&](qint64 id) {
        const TJson list = json(
            get(QStringLiteral("CreditCustomers/GetCreditCustomers"),
                {{"Restaurant_ID", m_sandbox->restaurantId()}, {"Status_Filter", "All"}, {"Balance_Filter", "All"}}));
        for (const TJson &c : list) {
            if (GetInt64(c, "CreditCustomer_ID") == id)
                return GetFloat(c, "Balance");
        }
        return -1.0;
    };
    const double before = balanceOf(2);
    // The opening balance comes from the fixture's data; paying 40.25 against it should leave
    // 89.25 − 40.25 = 49.0.
    QCOMPARE(before, 89.25);
    QCOMPARE(post(QStringLiteral("CreditCustomers/AddCreditCustomerPayment"),
                  scope + TNameValuePairs{{"CreditCustomer_ID", "2"},
                                          {"Customer_Account_ID", "10390002"},
                                          {"Payment_Account_ID", "10102001"},
                                          {"Outlet_ID", m_sandbox->outletId()},
                                          {"Payment_Method", "Cash Payment"},
                                          {"Amount", "40.25"},
                                          {"Payment_Date", "2025-03-03"},
                                          {"Remarks", ""},
                                          {"CreatedBy", "Layla"},
                                          {"Payment_Kind", "Against Balance"}})
                 .StatusCode,
             200);
    QCOMPARE(balanceOf(2), 49.0);
    // The day's payment summary for this outlet holds only the one payment just made.
    const TJson summary =
        json(get(QStringLiteral("CreditCustomers/GetCreditPaymentsSummary"),
                 scope + TNameValuePairs{{"Receiving_Outlet_ID", m_sandbox->outletId()}, {"The_Day", "2025-03-03"}}));
    QCOMPARE(summary.size(), size_t(1));
    QCOMPARE(GetFloat(summary[0], "Total_Amount"), 40.25);

    const THttpResult created = post(QStringLiteral("CreditCustomers/CreateCreditCustomer"),
                                     scope + TNameValuePairs{{"Name", "New Co"}, {"isActive", "true"}});
    QCOMPARE(created.StatusCode, 200);
    // The new customer's id is checked exactly, so it must follow the ids already in the fixture's
    // data.
    QCOMPARE(GetInt64(json(created), "CreditCustomer_ID"), Q_INT64_C(4));
}

void tst_BackOfficeSandbox::approvalAnsweredAfterItsDelay()
{
    // A demo copy whose manager answers at once.
    QTemporaryDir dir;
    // The outlet file and an edited copy of the demo back-office data are put side by side in one
    // folder, with the manager's delay set to 0 and the answer set to Declined.
    QVERIFY(
        QFile::copy(SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json")), dir.filePath("outlet.json")));
    QFile source(SandboxBackOffice::demoBackOfficePath());
    QVERIFY(source.open(QIODevice::ReadOnly));
    sandbox::Json demo = sandbox::Json::parse(source.readAll().toStdString());
    demo["approvals"]["After_Seconds"] = 0;
    demo["approvals"]["Answer"] = "Declined";
    QFile target(dir.filePath("backoffice.json"));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write(QByteArray::fromStdString(demo.dump()));
    target.close();

    // No back-office path is passed; the Declined status checked below shows the sandbox read the
    // backoffice.json written beside the outlet copy.
    SandboxBackOffice quick(QString(), dir.filePath("outlet.json"));
    QVERIFY2(quick.isRunning(), qPrintable(quick.errorString()));
    quick.configureClients(5000);
    const TJson approvers = json(get(QStringLiteral("Approvals/GetApprovers"),
                                     {{"Outlet_ID", quick.outletId()}, {"Permission_Type", "Supervisor_ReOpenOrder"}}));
    QCOMPARE(approvers.size(), size_t(2)); // the blocked supervisor is left out
    const THttpResult sent = post(QStringLiteral("Approvals/InitiateRequest"),
                                  {{"Customer_ID", quick.customerId()},
                                   {"Restaurant_ID", quick.restaurantId()},
                                   {"Outlet_ID", quick.outletId()},
                                   {"Requester_Name", "Sami Nasser"},
                                   {"Target_Manager_ID", GetStr(approvers[0], "Manager_ID")},
                                   {"Request_Type", "Supervisor_ReOpenOrder"},
                                   {"Request_Details", "Sami Nasser is requesting approval for Supervisor_ReOpenOrder"},
                                   {"Reason_Text", "Wrong payment method"}});
    QCOMPARE(sent.StatusCode, 200);
    const QString id = GetStr(json(sent), "Request_ID");
    // A Request_ID of 36 characters is the textual form of a UUID.
    QCOMPARE(id.size(), 36);
    const TJson status = json(get(QStringLiteral("Approvals/CheckStatus"), {{"Request_ID", id}}));
    // With a delay of 0, the first status check already holds the configured answer.
    QCOMPARE(GetStr(status, "Status"), QStringLiteral("Declined"));
    QCOMPARE(get(QStringLiteral("Approvals/CheckStatus"), {{"Request_ID", "nope"}}).StatusCode, 404);
    m_sandbox->configureClients(5000);
}

// The sandbox answers in the manager's place as it is told: one request, or every request from then on.
void tst_BackOfficeSandbox::approvalAnsweredAsTold()
{
    auto send = [this] {
        const THttpResult sent = post(QStringLiteral("Approvals/InitiateRequest"),
                                      tenant() + TNameValuePairs{{"Requester_Name", "Sami Nasser"},
                                                                 {"Target_Manager_ID", "101"},
                                                                 {"Request_Type", "Supervisor_ReOpenOrder"},
                                                                 {"Request_Details", "details"},
                                                                 {"Reason_Text", "Cashier mistake"}});
        return GetStr(json(sent), "Request_ID");
    };
    auto status = [this](const QString &id) {
        return json(get(QStringLiteral("Approvals/CheckStatus"), {{"Request_ID", id}}));
    };
    const QString first = send();
    QVERIFY(!first.isEmpty());
    // The fixture keeps the demo delay, so a new request is still pending when asked about at
    // once.
    QCOMPARE(GetStr(status(first), "Status"), QStringLiteral("Pending")); // the demo answers after 9 s

    // The answer is sent in lower case and comes back as Declined, so answers are matched without
    // regard to case; the notes are passed through to the status.
    QCOMPARE(post(QStringLiteral("Sandbox/AnswerApproval"),
                  {{"Request_ID", first}, {"Answer", "declined"}, {"After_Seconds", "0"}, {"Notes", "busy"}})
                 .StatusCode,
             200);
    QCOMPARE(GetStr(status(first), "Status"), QStringLiteral("Declined"));
    QCOMPARE(GetStr(status(first), "Notes"), QStringLiteral("busy"));

    QCOMPARE(
        post(QStringLiteral("Sandbox/AnswerApproval"), {{"Answer", "Approved"}, {"After_Seconds", "0"}}).StatusCode,
        200);
    const QString second = send();
    QCOMPARE(GetStr(status(second), "Status"), QStringLiteral("Approved"));
    // Setting a default answer does not rewrite a request that already has one.
    QCOMPARE(GetStr(status(first), "Status"), QStringLiteral("Declined")); // its own answer stands
    // Setting Pending as the default returns later requests to waiting. The default stays set on
    // the fixture after this test.
    QCOMPARE(post(QStringLiteral("Sandbox/AnswerApproval"), {{"Answer", "Pending"}, {"After_Seconds", "0"}}).StatusCode,
             200);
    QCOMPARE(GetStr(status(send()), "Status"), QStringLiteral("Pending"));

    // An answer that is not a known status is 400, and a Request_ID that does not exist is 404.
    QCOMPARE(post(QStringLiteral("Sandbox/AnswerApproval"), {{"Answer", "Maybe"}}).StatusCode, 400);
    QCOMPARE(
        post(QStringLiteral("Sandbox/AnswerApproval"), {{"Request_ID", "nope"}, {"Answer", "Approved"}}).StatusCode,
        404);
    // A manager who may not approve is refused, and so is an empty id when asked about.
    QCOMPARE(post(QStringLiteral("Approvals/InitiateRequest"),
                  tenant() + TNameValuePairs{{"Target_Manager_ID", "107"}, {"Request_Type", "Supervisor_ReOpenOrder"}})
                 .StatusCode,
             400);
    // An empty id is treated like any unknown one: 404, not 400.
    QCOMPARE(get(QStringLiteral("Approvals/CheckStatus"), {{"Request_ID", ""}}).StatusCode, 404);
}

// A scripted answer used once takes the place of the real reply, and after that the route answers
// from its data again. Both calls are recorded with the status each got.
void tst_BackOfficeSandbox::scriptedAnswersThenDemo()
{
    SandboxAnswer once{500, R"({"detail":"maintenance"})"};
    once.times = 1;
    // The route is scripted in lower case while the call below uses mixed case, so scripts match
    // without regard to case.
    m_sandbox->script(QStringLiteral("restaurantsettings/getdiscounts"), once);
    QCOMPARE(get(QStringLiteral("RestaurantSettings/GetDiscounts"), tenant()).StatusCode, 500);
    const THttpResult demo = get(QStringLiteral("RestaurantSettings/GetDiscounts"), tenant());
    QCOMPARE(demo.StatusCode, 200);
    QCOMPARE(json(demo).size(), size_t(4));
    const QList<SandboxRequest> seen = m_sandbox->requestsTo(QStringLiteral("RestaurantSettings/GetDiscounts"));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).status, 500);
    QCOMPARE(seen.at(1).status, 200);
    QCOMPARE(seen.at(1).queryValue("Restaurant_ID"), m_sandbox->restaurantId());
}

// Writes a reason, a notification and a changed PIN into a fresh data folder, then starts a second
// sandbox on that folder and reads them back.
void tst_BackOfficeSandbox::postedDataSurviveARestart()
{
    QTemporaryDir data;
    {
        SandboxBackOffice first(data.path(), SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json")),
                                SandboxBackOffice::demoBackOfficePath());
        QVERIFY2(first.isRunning(), qPrintable(first.errorString()));
        first.configureClients(5000);
        QCOMPARE(post(QStringLiteral("RestaurantSettings/AddReason"), {{"Customer_ID", first.customerId()},
                                                                       {"Restaurant_ID", first.restaurantId()},
                                                                       {"Reason_Category", "Void Reasons"},
                                                                       {"Reason_Text", QString::fromUtf8("طلب خاطئ")}})
                     .StatusCode,
                 200);
        // The same category and text again, without tenant fields, is a conflict rather than a
        // second reason.
        QCOMPARE(post(QStringLiteral("RestaurantSettings/AddReason"),
                      {{"Reason_Category", "Void Reasons"}, {"Reason_Text", QString::fromUtf8("طلب خاطئ")}})
                     .StatusCode,
                 409);
        QCOMPARE(post(QStringLiteral("Notifications/RegisterNotification"),
                      {{"Device_Token", first.deviceToken()},
                       {"Notification_ID", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                       {"Notification_Kind", "RePrinting"},
                       {"Notification_Message", "Receipt 12 reprinted"}})
                     .StatusCode,
                 200);
        // User 104 moves from PIN 4444 to 9753; the second server accepts only 9753 afterwards.
        QCOMPARE(post(QStringLiteral("POSUsers/ChangePosUserPassword"), {{"User_ID", "104"}, {"New_Password", "9753"}})
                     .StatusCode,
                 200);
    }
    // Kept for the owner only, and a changed PIN only as a salted hash.
    QFile kept(data.filePath("backoffice-sandbox.json"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The new PIN must not appear anywhere in the file as plain text.
    QVERIFY(!kept.readAll().contains("9753"));
    // No group or other read or write bit may be set on the data file.
    QCOMPARE(kept.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    SandboxBackOffice second(data.path(), SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json")),
                             SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(second.isRunning(), qPrintable(second.errorString()));
    second.configureClients(5000);
    const TJson reasons = json(get(QStringLiteral("RestaurantSettings/GetReasons"),
                                   {{"Restaurant_ID", second.restaurantId()}, {"Reason_Category", "Void Reasons"}}));
    // The added reason is last in its category after the reload.
    QCOMPARE(GetStr(reasons.back(), "Reason_Text"), QString::fromUtf8("طلب خاطئ"));
    QCOMPARE(second.stored()["notifications"].size(), size_t(1));
    QCOMPARE(post(QStringLiteral("POSUsers/ValidatePOSUserPIN"), {{"User_ID", "104"}, {"PIN", "4444"}}).StatusCode,
             400);
    QCOMPARE(post(QStringLiteral("POSUsers/ValidatePOSUserPIN"), {{"User_ID", "104"}, {"PIN", "9753"}}).StatusCode,
             200);
    m_sandbox->configureClients(5000);
}

// Each row puts one very long or oversized value into an otherwise valid request. Every request
// must be refused, or accepted when the value is still well formed, without stopping the server.
void tst_BackOfficeSandbox::badInputIsRefused_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");

    // A 200 KB amount overflowed the stack of the recursive regular expression that read it.
    QTest::newRow("200 KB amount") << "CreditCustomers/AddCreditCustomerPayment"
                                   << "Amount" << QString(200 * 1024, QLatin1Char('1')) << 400;
    // A long fraction is still an amount: rounded to four places.
    QTest::newRow("200 KB amount with a point") << "CreditCustomers/AddCreditCustomerPayment"
                                                << "Amount" << QLatin1String("1.") + QString(200 * 1024, '5') << 200;
    // The long date and the long PIN are refused for their form, not for their size.
    QTest::newRow("200 KB date") << "CreditCustomers/AddCreditCustomerPayment"
                                 << "Payment_Date" << QString(200 * 1024, QLatin1Char('2')) << 400;
    QTest::newRow("200 KB PIN") << "POSUsers/ChangePosUserPassword"
                                << "New_Password" << QString(200 * 1024, QLatin1Char('7')) << 400;
    // Nine megabytes is the only row answered 413, so the size limit lies above the 200 KB rows
    // and below this one.
    QTest::newRow("9 MB field") << "CreditCustomers/AddCreditCustomerPayment"
                                << "Remarks" << QString(9 * 1024 * 1024, QLatin1Char('r')) << 413;
}

void tst_BackOfficeSandbox::badInputIsRefused()
{
    QFETCH(QString, route);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, status);
    // A base that satisfies both routes under test; each route ignores the fields of the other.
    TNameValuePairs fields = tenant() + TNameValuePairs{{"CreditCustomer_ID", "2"}, {"Payment_Account_ID", "10102001"},
                                                        {"Amount", "1.5"},          {"Payment_Date", "2025-03-03"},
                                                        {"User_ID", "104"},         {"New_Password", "1357"}};
    for (auto &f : fields) {
        if (f.first == field)
            f.second = value;
    }
    // Remarks is not in the base, so it is added instead of replaced.
    if (field == QLatin1String("Remarks"))
        fields.append({field, value});
    QCOMPARE(post(route, fields).StatusCode, status);
    // Still serving.
    QCOMPARE(get(QStringLiteral("GeneralUtilities/GetApiStatus")).StatusCode, 200);
}

// Builds the server in-process with a record of at most 5 requests and 3000 bytes, so both limits
// can be reached with a few requests.
void tst_BackOfficeSandbox::requestLogIsBounded()
{
    sandbox::SandboxOptions options;
    options.demoPath = SandboxBackOffice::demoOutletPath().toStdString();
    options.maxRecordedRequests = 5;
    options.maxRecordedBytes = 3000;
    sandbox::BackOfficeSandbox server(options);
    std::string error;
    // load must succeed before start; start's result must be positive for the test to go on.
    QVERIFY2(server.load(&error), error.c_str());
    QVERIFY2(server.start(&error) > 0, error.c_str());
    TApiHttp::Local()->ConfigureLocal(QString::fromStdString(server.baseUrl()),
                                      QString::fromStdString(server.localApiKey()), 5000, 5000);
    // Eight requests with n = 0…7 against a limit of five leave n = 3…7, oldest first.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(TApiHttp::Local()
                     ->GetSync(QStringLiteral("GeneralUtilities/GetApiStatus"), {{"n", QString::number(i)}})
                     .StatusCode,
                 200);
    std::vector<sandbox::RecordedRequest> kept = server.requests();
    QCOMPARE(int(kept.size()), 5);
    QCOMPARE(kept.front().queryValue("n"), std::string("3")); // the newest are kept
    QCOMPARE(kept.back().queryValue("n"), std::string("7"));

    // Bytes count too: two posts of 2 KB leave one.
    for (int i = 0; i < 2; ++i) {
        try {
            TApiHttp::Local()->PostMultipartSync(QStringLiteral("GeneralUtilities/GetApiStatus"),
                                                 {{"Blob", QString(2000, QLatin1Char('b'))}});
        } catch (const EApiHttpError &) {
        }
    }
    kept = server.requests();
    QCOMPARE(int(kept.size()), 1);
    QCOMPARE(kept.back().field("Blob").size(), size_t(2000));
    // Stopped before the local object is destroyed; the local client still points at it, so the
    // fixture is configured again.
    server.stop();
    m_sandbox->configureClients(5000);
}

void tst_BackOfficeSandbox::localKeyNeverOnTheCommandLine()
{
    // Every user of the machine can read a command line: the key comes from the environment.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/backoffice-sandbox");
    // A key passed as a command-line option makes the tool exit with code 2 before it serves
    // anything.
    QProcess refused;
    refused.start(tool, {"--local-key", "secret"});
    QVERIFY(refused.waitForFinished(10000));
    QCOMPARE(refused.exitCode(), 2);

    QTemporaryDir data;
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The key is given to the child process through its environment only.
    env.insert(QStringLiteral("PELVORO_SANDBOX_LOCAL_KEY"), QStringLiteral("key-from-the-environment"));
    server.setProcessEnvironment(env);
    // Port 0 lets the tool choose a free port; the address it chose is then read from its output.
    server.start(tool, {"--port", "0", "--demo", SandboxBackOffice::demoOutletPath(), "--data", data.path()});
    QRegularExpressionMatch serving;
    // peek reads standard output without taking it, so each poll sees everything printed so far;
    // polling stops after 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        (serving =
             QRegularExpression(QStringLiteral("serving (http://\\S+)")).match(QString::fromUtf8(server.peek(1 << 16))))
            .hasMatch(),
        10000);
    const QString url = serving.captured(1);
    TApiHttp::Local()->ConfigureLocal(url, QStringLiteral("key-from-the-environment"), 5000, 5000);
    QCOMPARE(TApiHttp::Local()->GetSync(QStringLiteral("GeneralUtilities/GetApiStatus")).StatusCode, 200);
    // With a key set in the environment, the built-in default key is refused, even for the health
    // route.
    TApiHttp::Local()->ConfigureLocal(url, QString::fromLatin1(sandbox::DefaultLocalApiKey), 5000, 5000);
    QCOMPARE(TApiHttp::Local()->GetSync(QStringLiteral("GeneralUtilities/GetApiStatus")).StatusCode, 401);
    // The tool is stopped and waited for so the process does not outlive the test.
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    m_sandbox->configureClients(5000);
}

// A main without a GUI; QCoreApplication still gives applicationDirPath for finding the tool.
QTEST_GUILESS_MAIN(tst_BackOfficeSandbox)
#include "tst_backofficesandbox.moc"
