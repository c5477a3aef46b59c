#include "api/ApiHttp.h"
#include "api/ApiSettings.h"
#include "api/CorvaneApiHelpers.h"
#include "support/SandboxBackOffice.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <latch>
#include <thread>

namespace {

const QString Health = QStringLiteral("GeneralUtilities/GetApiStatus");

// A loopback port that nothing listens on.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

QStringList s_messages;
void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages << message;
}

} // namespace

class tst_ApiHttp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sharedIsOneInstanceAcrossThreads();
    void initTestCase();
    void init();
    void cleanup();

    void cloudSendsIdentityNeverKey();
    void localSendsOnlyKey();
    void blankIdentityValuesAreNotSent();
    void urlJoining_data();
    void urlJoining();
    void queryEncoding_data();
    void queryEncoding();
    void postBodies();
    void multipartFieldsInOrder();
    void httpErrorStatusIsReturnedAsReceived();
    void unconfiguredInstance();
    void zeroTimeoutMeansDefault();
    void slowResponseTimesOut();
    void refusedPort();
    void unresolvableName();
    void droppedConnection();
    void cloudAddressMustBeHttps_data();
    void cloudAddressMustBeHttps();
    void asyncCompletesOnMainThread();
    void asyncDroppedWhenReceiverDestroyed();
    void reconfigureWhileRequestsRun();
    void endpointSettings();
    void localKeyIsNeverLogged();

private:
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_ApiHttp::sharedIsOneInstanceAcrossThreads()
{
    // First test of the process: nobody has created the instances yet.
    constexpr int threads = 8;
    std::latch start(threads);
    std::atomic<TApiHttp *> seen[threads] = {};
    std::atomic<TApiHttp *> seenLocal[threads] = {};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = TApiHttp::Shared();
            seenLocal[i] = TApiHttp::Local();
        });
    }
    for (std::thread &t : workers)
        t.join();
    for (int i = 0; i < threads; ++i) {
        QCOMPARE(seen[i].load(), TApiHttp::Shared());
        QCOMPARE(seenLocal[i].load(), TApiHttp::Local());
    }
    QVERIFY(TApiHttp::Shared() != TApiHttp::Local());
}

void tst_ApiHttp::initTestCase()
{
    // An outlet file of the tests' own: the demo outlet may change under them.
    m_sandbox = std::make_unique<SandboxBackOffice>(
        QString(), QStringLiteral(PELVORO_SOURCE_DIR "/tests/api/data/sandbox-outlet.json"),
        SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_ApiHttp::init()
{
    if (QByteArray(QTest::currentTestFunction()) == "sharedIsOneInstanceAcrossThreads")
        return;
    m_sandbox->configureClients();
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_ApiHttp::cleanup()
{
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_ApiHttp::cloudSendsIdentityNeverKey()
{
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 200);
    const SandboxRequest req = *m_sandbox->lastRequest(Health);
    QCOMPARE(req.header("Accept"), QStringLiteral("application/json"));
    QCOMPARE(req.header("X-License-Code"), m_sandbox->licenseCode());
    QCOMPARE(req.header("X-Device-Token"), m_sandbox->deviceToken());
    QCOMPARE(req.header("X-Service-ID"), QStringLiteral("Pelvoro"));
    QVERIFY(!req.hasHeader("X-Api-Key"));
}

void tst_ApiHttp::localSendsOnlyKey()
{
    const THttpResult r = TApiHttp::Local()->GetSync(Health);
    QCOMPARE(r.StatusCode, 200);
    QVERIFY(r.Body.contains(QLatin1String("CorvaneLocalAPI")));
    const SandboxRequest req = *m_sandbox->lastRequest(Health);
    QCOMPARE(req.header("X-Api-Key"), m_sandbox->localApiKey());
    QCOMPARE(req.header("Accept"), QStringLiteral("application/json"));
    QVERIFY(!req.hasHeader("X-License-Code"));
    QVERIFY(!req.hasHeader("X-Device-Token"));
    QVERIFY(!req.hasHeader("X-Service-ID"));

    // A wrong key is refused by the local service.
    TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), QStringLiteral("not-the-key"), 5000, 5000);
    QCOMPARE(TApiHttp::Local()->GetSync(Health).StatusCode, 401);
}

void tst_ApiHttp::blankIdentityValuesAreNotSent()
{
    TApiHttp::Shared()->Configure(m_sandbox->baseUrl(), QStringLiteral("  "), m_sandbox->deviceToken(),
                                  QStringLiteral("Pelvoro"), 5000, 5000);
    const THttpResult r = TApiHttp::Shared()->GetSync(QStringLiteral("RestaurantSettings/GetStoresOfOutlet"),
                                                      {{QStringLiteral("Outlet_ID"), m_sandbox->outletId()}});
    QCOMPARE(r.StatusCode, 401); // the station is not recognised without its license code
    const SandboxRequest req = *m_sandbox->lastRequest(QStringLiteral("RestaurantSettings/GetStoresOfOutlet"));
    QVERIFY(!req.hasHeader("X-License-Code"));
    QCOMPARE(req.header("X-Device-Token"), m_sandbox->deviceToken());
}

void tst_ApiHttp::urlJoining_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("base without slash, path with one") << "https://h.example/api/v1"
                                                       << "/Group/Name"
                                                       << "https://h.example/api/v1/Group/Name";
    QTest::newRow("base with slash, path with several") << "https://h.example/api/v1/"
                                                        << "///Group/Name"
                                                        << "https://h.example/api/v1/Group/Name";
    QTest::newRow("blanks around the base") << "  http://127.0.0.1:5151/api/v1  "
                                            << "Group/Name"
                                            << "http://127.0.0.1:5151/api/v1/Group/Name";
}

void tst_ApiHttp::urlJoining()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(TApiHttp::BuildUrl(TApiHttp::NormalizeBaseUrl(base), path, {}), expected);

    // The same join against the sandbox reaches the request's path.
    QString sandboxBase = m_sandbox->baseUrl();
    if (base.trimmed().endsWith(QLatin1Char('/')) == false)
        sandboxBase.chop(1);
    TApiHttp::Local()->ConfigureLocal(sandboxBase, m_sandbox->localApiKey(), 5000, 5000);
    QCOMPARE(TApiHttp::Local()->GetSync(QStringLiteral("//") + Health).StatusCode, 200);
    const SandboxRequest req = *m_sandbox->lastRequest(Health);
    QCOMPARE(req.path, QStringLiteral("/api/v1/GeneralUtilities/GetApiStatus"));
    QVERIFY(req.query.isEmpty());
}

void tst_ApiHttp::queryEncoding_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("blank") << "Customer_Name"
                           << "Ahmed Ali"
                           << "Customer_Name=Ahmed%20Ali";
    QTest::newRow("ampersand and equals") << "Remarks"
                                          << "a&b=c"
                                          << "Remarks=a%26b%3Dc";
    QTest::newRow("phone with plus") << "Phone_Number"
                                     << "+966551112233"
                                     << "Phone_Number=%2B966551112233";
    QTest::newRow("arabic") << "City" << QString::fromUtf8("الرياض") << "City=%D8%A7%D9%84%D8%B1%D9%8A%D8%A7%D8%B6";
    QTest::newRow("key encoded too") << "a key&"
                                     << "1"
                                     << "a%20key%26=1";
}

void tst_ApiHttp::queryEncoding()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, encoded);
    const TNameValuePairs query = {{QStringLiteral("First"), QStringLiteral("1")}, {key, value}};
    QCOMPARE(TApiHttp::BuildUrl(QStringLiteral("https://h.example/api/v1/"), QStringLiteral("G/N"), query),
             QStringLiteral("https://h.example/api/v1/G/N?First=1&") + encoded);

    QCOMPARE(TApiHttp::Shared()->GetSync(Health, query).StatusCode, 200);
    const SandboxRequest req = *m_sandbox->lastRequest(Health);
    QCOMPARE(req.query.size(), 2);
    QCOMPARE(req.query.at(0), qMakePair(QStringLiteral("First"), QStringLiteral("1")));
    QCOMPARE(req.query.at(1), qMakePair(key, value));
}

void tst_ApiHttp::postBodies()
{
    const QString route = QStringLiteral("UniversalGuestCommunication/sendSMSGuest");
    const QString json = QStringLiteral(R"({"Customer_ID":%1,"Restaurant_ID":%2,"Outlet_ID":%3,)"
                                        R"("Mobile_Numbers":["+966551112233"],"SMS_Text":"شكرا لزيارتكم"})")
                             .arg(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
    const THttpResult r = TApiHttp::Shared()->PostJsonSync(route, json);
    QCOMPARE(r.StatusCode, 200);
    QVERIFY(r.ContentType.startsWith(QLatin1String("application/json")));
    SandboxRequest req = *m_sandbox->lastRequest(route);
    QCOMPARE(req.method, QStringLiteral("POST"));
    QCOMPARE(req.contentType, QStringLiteral("application/json; charset=utf-8"));
    QCOMPARE(QString::fromUtf8(req.body), json);

    m_sandbox->script(QStringLiteral("Form/Echo"), {200, "{}"});
    const THttpResult f = TApiHttp::Shared()->PostFormSync(QStringLiteral("Form/Echo"),
                                                           {{QStringLiteral("Phone"), QStringLiteral("+966 55")},
                                                            {QStringLiteral("Name"), QString::fromUtf8("نورة & co")}});
    QCOMPARE(f.StatusCode, 200);
    req = *m_sandbox->lastRequest(QStringLiteral("Form/Echo"));
    QCOMPARE(req.contentType, QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    QCOMPARE(req.body, QByteArray("Phone=%2B966%2055&Name=%D9%86%D9%88%D8%B1%D8%A9%20%26%20co"));
    QCOMPARE(req.field("Name"), QString::fromUtf8("نورة & co"));
}

void tst_ApiHttp::multipartFieldsInOrder()
{
    const QString route = QStringLiteral("POSUsers/ValidatePOSUserPIN");
    const TNameValuePairs fields = {{QStringLiteral("Customer_ID"), m_sandbox->customerId()},
                                    {QStringLiteral("Restaurant_ID"), m_sandbox->restaurantId()},
                                    {QStringLiteral("User_ID"), QStringLiteral("103")},
                                    {QStringLiteral("PIN"), QStringLiteral("3333")}};
    const THttpResult r = TApiHttp::Shared()->PostMultipartSync(route, fields);
    QCOMPARE(r.StatusCode, 200);
    const SandboxRequest req = *m_sandbox->lastRequest(route);
    QVERIFY(req.contentType.startsWith(QLatin1String("multipart/form-data; boundary=")));
    QCOMPARE(req.fieldNames(), QStringList({"Customer_ID", "Restaurant_ID", "User_ID", "PIN"}));
    QCOMPARE(req.field("PIN"), QStringLiteral("3333"));
    for (const QString &type : req.fieldContentTypes)
        QVERIFY2(type.isEmpty(), qPrintable(type));
}

void tst_ApiHttp::httpErrorStatusIsReturnedAsReceived()
{
    m_sandbox->script(Health, {404, R"({"title":"Not Found"})", QStringLiteral("application/problem+json")});
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 404);
    QCOMPARE(r.Body, QStringLiteral(R"({"title":"Not Found"})"));
    QCOMPARE(r.ContentType, QStringLiteral("application/problem+json"));
    QVERIFY(!r.Ok());
}

void tst_ApiHttp::unconfiguredInstance()
{
    TApiHttp::Shared()->Configure(QStringLiteral("   "), QString(), QString(), QString(), 1000, 1000);
    QCOMPARE(TApiHttp::Shared()->BaseUrl(), QString());

    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY(r.ContentType.isEmpty());
    QVERIFY2(r.Body.startsWith(QLatin1String("EApiHttpNotConfigured: ")), qPrintable(r.Body));
    QVERIFY(r.Body.contains(QLatin1String("TApiHttp is not configured. Call Configure(...) first.")));
    QCOMPARE(TApiHttp::Shared()->PostJsonSync(Health, QStringLiteral("{}")).StatusCode, 0);
    QCOMPARE(TApiHttp::Shared()->PostFormSync(Health, {}).StatusCode, 0);

    // The multipart post lets the error out; its asynchronous form turns it into a result.
    QVERIFY_THROWS_EXCEPTION(EApiHttpError, TApiHttp::Shared()->PostMultipartSync(Health, {}));
    std::optional<THttpResult> async;
    TApiHttp::Shared()->PostMultipartAsync(Health, {}, this, [&](const THttpResult &result) { async = result; });
    QTRY_VERIFY(async.has_value());
    QCOMPARE(async->StatusCode, 0);
    QVERIFY(async->Body.contains(QLatin1String("TApiHttp is not configured. Call Configure(...) first.")));
    QVERIFY(m_sandbox->requests().isEmpty());
}

void tst_ApiHttp::zeroTimeoutMeansDefault()
{
    TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), m_sandbox->localApiKey(), 0, -5);
    QCOMPARE(TApiHttp::Local()->ConnectionTimeoutMS(), 15000);
    QCOMPARE(TApiHttp::Local()->ResponseTimeoutMS(), 15000);
    QCOMPARE(TApiHttp::Local()->GetSync(Health).StatusCode, 200);
}

void tst_ApiHttp::slowResponseTimesOut()
{
    m_sandbox->script(Health, {200, R"({"Status":"Healthy"})", QStringLiteral("application/json"), 3000});
    TApiHttp::Shared()->Configure(m_sandbox->baseUrl(), m_sandbox->licenseCode(), m_sandbox->deviceToken(),
                                  QStringLiteral("Pelvoro"), 2000, 300);
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpTimeout: ")), qPrintable(r.Body));
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")),
             QStringLiteral("Connection Timed Out. Server is not responding."));
}

void tst_ApiHttp::refusedPort()
{
    TApiHttp::Local()->ConfigureLocal(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(closedPort()),
                                      QStringLiteral("k"), 2000, 2000);
    const THttpResult r = TApiHttp::Local()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpConnectionFailed: ")), qPrintable(r.Body));
    // Neither "no internet" nor "timed out": the user sees what happened.
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")), r.Body);
}

void tst_ApiHttp::unresolvableName()
{
    TApiHttp::Shared()->Configure(QStringLiteral("https://pelvoro-sandbox-test.invalid/api/v1/"), QStringLiteral("L"),
                                  QStringLiteral("D"), QStringLiteral("Pelvoro"), 5000, 5000);
    THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpNameNotResolved: ")), qPrintable(r.Body));
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")),
             QStringLiteral("No Internet Connection. Please check your network."));

    TApiHttp::Local()->ConfigureLocal(QStringLiteral("http://pelvoro-sandbox-test.invalid:5151/api/v1/"),
                                      QStringLiteral("k"), 5000, 5000);
    r = TApiHttp::Local()->GetSync(Health);
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")),
             QStringLiteral("No Internet Connection. Please check your network."));
}

void tst_ApiHttp::droppedConnection()
{
    SandboxAnswer drop;
    drop.dropConnection = true;
    m_sandbox->script(Health, drop);
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpConnectionLost: ")), qPrintable(r.Body));
    QVERIFY(r.ContentType.isEmpty());
}

void tst_ApiHttp::cloudAddressMustBeHttps_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("https anywhere") << "https://cloud.example/api/v1/" << true;
    QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080/api/v1/" << true;
    QTest::newRow("http on 127.8.9.10") << "http://127.8.9.10/api/v1/" << true;
    QTest::newRow("http on localhost") << "HTTP://LocalHost:80/api/v1/" << true;
    QTest::newRow("http on ::1") << "http://[::1]:8080/api/v1/" << true;
    QTest::newRow("http on the LAN") << "http://192.168.1.20/api/v1/" << false;
    QTest::newRow("http on a name") << "http://cloud.example/api/v1/" << false;
    QTest::newRow("loopback look-alike") << "http://127.0.0.1.cloud.example/api/v1/" << false;
    QTest::newRow("localhost look-alike") << "http://localhost.cloud.example/api/v1/" << false;
}

void tst_ApiHttp::cloudAddressMustBeHttps()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(TApiHttp::Shared()->Configure(url, QStringLiteral("L"), QStringLiteral("D"), QStringLiteral("Pelvoro"),
                                           300, 300),
             accepted);
    QCOMPARE(TApiHttp::Shared()->ConfigurationError().isEmpty(), accepted);
    if (!accepted) {
        const THttpResult r = TApiHttp::Shared()->GetSync(Health);
        QCOMPARE(r.StatusCode, 0);
        QVERIFY2(r.Body.contains(QLatin1String("must begin with https://")), qPrintable(r.Body));
        // The message reaches the user as it is, not as a connection problem.
        QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")), r.Body);
    }
    // The local service may sit on the LAN over http.
    TApiHttp::Local()->ConfigureLocal(url, QStringLiteral("k"), 300, 300);
    QVERIFY(TApiHttp::Local()->ConfigurationError().isEmpty());
}

void tst_ApiHttp::asyncCompletesOnMainThread()
{
    m_sandbox->script(Health, {200, R"({"Status":"Healthy"})", QStringLiteral("application/json"), 100});
    QObject receiver;
    QThread *completedOn = nullptr;
    std::optional<THttpResult> got;
    TApiHttp::Shared()->GetAsync(Health, {}, &receiver, [&](const THttpResult &r) {
        completedOn = QThread::currentThread();
        got = r;
    });
    QVERIFY(!got.has_value()); // it returned at once
    QTRY_VERIFY(got.has_value());
    QCOMPARE(completedOn, QCoreApplication::instance()->thread());
    QCOMPARE(got->StatusCode, 200);

    // Without a receiver the completion still arrives, on the main thread too.
    got.reset();
    TApiHttp::Local()->GetAsync(Health, {}, nullptr, [&](const THttpResult &r) {
        completedOn = QThread::currentThread();
        got = r;
    });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(completedOn, QCoreApplication::instance()->thread());
}

void tst_ApiHttp::asyncDroppedWhenReceiverDestroyed()
{
    m_sandbox->script(Health, {200, "{}", QStringLiteral("application/json"), 300});
    m_sandbox->script(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                      {200, "{}", QStringLiteral("application/json"), 300});
    int calls = 0;
    auto *receiver = new QObject;
    TApiHttp::Shared()->GetAsync(Health, {}, receiver, [&](const THttpResult &) { ++calls; });
    TApiHttp::Shared()->PostMultipartAsync(QStringLiteral("POSUsers/ValidatePOSUserPIN"), {}, receiver,
                                           [&](const THttpResult &) { ++calls; });
    delete receiver;
    QVERIFY(TApiHttp::WaitForPendingRequests(10000));
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    QCOMPARE(m_sandbox->requests().size(), 2); // the requests themselves were sent
}

void tst_ApiHttp::reconfigureWhileRequestsRun()
{
    // Requests read a snapshot of the settings: reconfiguring in the middle neither crashes nor mixes them.
    constexpr int count = 40;
    int done = 0;
    int ok = 0;
    for (int i = 0; i < count; ++i) {
        TApiHttp::Local()->GetAsync(Health, {}, this, [&](const THttpResult &r) {
            ++done;
            ok += r.StatusCode == 200 ? 1 : 0;
        });
        TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), m_sandbox->localApiKey(), 5000 + i, 5000 + i);
    }
    QTRY_COMPARE_WITH_TIMEOUT(done, count, 20000);
    QCOMPARE(ok, count);
}

void tst_ApiHttp::endpointSettings()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);

    // Nothing stored: the built-ins.
    TApiEndpointSettings e = ReadApiEndpointSettings(settings);
    QCOMPARE(e.Api_Base_Url, ApiDefaults::CloudBaseUrl());
    QCOMPARE(e.Api_Local_Url, QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(e.Api_Local_Key, ApiDefaults::LocalApiKey());
    // The sandbox's built-in key is the terminal's.
    QCOMPARE(QString::fromLatin1(sandbox::DefaultLocalApiKey), ApiDefaults::LocalApiKey());

    // Blank local values fall back; an "Api" key with an empty address leaves the cloud unconfigured.
    settings.setValue(QStringLiteral("Api/Api_Base_Url"), QString());
    settings.setValue(QStringLiteral("Api Local/Api_Local_Url"), QStringLiteral("   "));
    settings.setValue(QStringLiteral("Api Local/Api_Local_Key"), QStringLiteral(" my-key "));
    settings.setValue(QStringLiteral("License_Code"), QStringLiteral("LIC"));
    e = ReadApiEndpointSettings(settings);
    QCOMPARE(e.Api_Base_Url, QString());
    QCOMPARE(e.Api_Local_Url, QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(e.Api_Local_Key, QStringLiteral("my-key"));
    QCOMPARE(e.License_Code, QStringLiteral("LIC"));

    e.Api_Base_Url = m_sandbox->baseUrl();
    e.Api_Local_Url = m_sandbox->baseUrl();
    e.Api_Local_Key = m_sandbox->localApiKey();
    e.License_Code = m_sandbox->licenseCode();
    e.Device_Token = m_sandbox->deviceToken();
    QVERIFY(ConfigureApiClients(e));
    QCOMPARE(TApiHttp::Shared()->ResponseTimeoutMS(), 15000);
    QCOMPARE(TApiHttp::Local()->ResponseTimeoutMS(), 10000);
    QCOMPARE(TApiHttp::Shared()
                 ->GetSync(QStringLiteral("RestaurantSettings/GetStoresOfOutlet"),
                           {{QStringLiteral("Outlet_ID"), m_sandbox->outletId()}})
                 .StatusCode,
             200);
    QCOMPARE(TApiHttp::Local()->GetSync(Health).StatusCode, 200);
}

void tst_ApiHttp::localKeyIsNeverLogged()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES overrides the rules this test sets");
    const QString key = QStringLiteral("secret-key-4711-do-not-log");
    QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.*=true"));
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), key, 5000, 5000);
    TApiHttp::Local()->GetSync(Health);
    TApiHttp::Local()->ConfigureLocal(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(closedPort()), key, 500, 500);
    TApiHttp::Local()->GetSync(Health);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(!s_messages.isEmpty()); // the requests were logged...
    for (const QString &m : s_messages)
        QVERIFY2(!m.contains(key), qPrintable(m)); // ...without the key
}

QTEST_GUILESS_MAIN(tst_ApiHttp)
#include "tst_apihttp.moc"
