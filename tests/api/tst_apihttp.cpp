/*
 * Exercises the two process-wide HTTP clients, TApiHttp::Shared for the cloud and TApiHttp::Local
 * for the local service, against a sandbox back office started once in initTestCase and, for
 * certificate pinning, a TLS test server. Each test configures a client, scripts sandbox answers
 * and issues synchronous or asynchronous requests, then checks both the returned THttpResult and
 * the request the sandbox recorded. init reconfigures both clients and clears scripts and recorded
 * requests before every test except the first, which must run before anything creates the
 * instances. cleanup waits for pending requests and drains events, so late completions cannot land
 * in the next test. Logging tests swap in a message handler and filter rules and restore both
 * before asserting.
 */
#include "api/ApiHttp.h"
#include "api/ApiSettings.h"
#include "api/CorvaneApiHelpers.h"
#include "api/OutletNetwork.h"
#include "core/RegistrySettingsUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/SourceTree.h"
#include "support/TlsTestServer.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <latch>
#include <thread>

namespace {

// The route the sandbox answers as a health check; most tests also script their own answers on it.
const QString Health = QStringLiteral("GeneralUtilities/GetApiStatus");

// A loopback port that nothing listens on.
int closedPort()
{
    // Listening on port 0 lets the system pick a free loopback port; closing the probe leaves a
    // port with nothing behind it, which the tests use to provoke a refused connection.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Filled by collectMessages while it is the installed handler; each test clears it before
// installing the handler.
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
    // QtTest runs test functions in declaration order, so this one runs first; init skips its
    // set-up for it so that the threads below make the first calls to Shared and Local.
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
    void bytesReplyKeptAsReceived();
    void unconfiguredInstance();
    void zeroTimeoutMeansDefault();
    void slowResponseTimesOut();
    void drippingReplyEndsByItsDeadline();
    void shutdownEndsRequestsStillRunning();
    void replyCap_data();
    void replyCap();
    void refusedPort();
    void unresolvableName();
    void droppedConnection();
    void addressRules_data();
    void addressRules();
    void asyncCompletesOnMainThread();
    void replyReadOnThePool();
    void asyncDroppedWhenReceiverDestroyed();
    void reconfigureWhileRequestsRun();
    void endpointSettings();
    void localKeyIsNeverLogged();
    void builtInLocalKeyIsWarned();
    void fingerprints_data();
    void fingerprints();
    void pinnedCertificate_data();
    void pinnedCertificate();
    void failedReplyIsLoggedWithoutItsText_data();
    void failedReplyIsLoggedWithoutItsText();

private:
    // Created once in initTestCase and kept for the whole run; every test reads the sandbox's base
    // URL, keys and identity values from it.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_ApiHttp::sharedIsOneInstanceAcrossThreads()
{
    // First test of the process: nobody has created the instances yet.
    constexpr int threads = 8;
    // The latch releases all eight threads at the same moment, so their first calls to Shared and
    // Local race each other.
    std::latch start(threads);
    // Atomics because worker threads write these; they are read only after every thread has been
    // joined.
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
    // The cloud and local clients are two distinct instances.
    QVERIFY(TApiHttp::Shared() != TApiHttp::Local());
}

void tst_ApiHttp::initTestCase()
{
    // An outlet file of the tests' own: the demo outlet may change under them.
    m_sandbox = std::make_unique<SandboxBackOffice>(
        QString(), SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json")),
        SandboxBackOffice::demoBackOfficePath());
    // If the sandbox did not start, the whole run stops here with the sandbox's own error text.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_ApiHttp::init()
{
    // Configuring the clients here would create the instances before the race test gets to.
    if (QByteArray(QTest::currentTestFunction()) == "sharedIsOneInstanceAcrossThreads")
        return;
    m_sandbox->configureClients();
    // A cap of 0 restores the default reply cap, as replyCap checks, undoing any cap a previous
    // test set.
    TApiHttp::Shared()->SetMaxReplyBytes(0);
    TApiHttp::Local()->SetMaxReplyBytes(0);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_ApiHttp::cleanup()
{
    // A request still running after 20 s fails the test that started it; processEvents then
    // delivers any queued completions before the next test.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_ApiHttp::cloudSendsIdentityNeverKey()
{
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 200);
    const SandboxRequest req = *m_sandbox->lastRequest(Health);
    QCOMPARE(req.header("Accept"), QStringLiteral("application/json"));
    // The cloud client sends the station's identity in these three headers, with the values the
    // sandbox was configured with.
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
    // The local client sends only the key and the Accept header, none of the cloud identity
    // headers.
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
    // A license code of blanks counts as absent, so the header is left out rather than sent blank,
    // while the device token still goes.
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

    // Whatever slashes the base and path carry, the join yields exactly one slash between them,
    // and blanks around the base are trimmed.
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
    // Mirrors the row: when its base has no trailing slash, the sandbox base loses its last
    // character, its trailing slash, as the expected path shows, so both shapes are joined against
    // a real server.
    if (base.trimmed().endsWith(QLatin1Char('/')) == false)
        sandboxBase.chop(1);
    TApiHttp::Local()->ConfigureLocal(sandboxBase, m_sandbox->localApiKey(), 5000, 5000);
    // The leading "//" on the path must collapse to the single slash the recorded path shows; with
    // no pairs given, no query is sent at all.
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

    // Spaces become %20 rather than '+', '&', '=' and '+' are escaped, non-ASCII text is
    // percent-encoded as UTF-8 bytes, and keys are encoded like values.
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
    // A fixed first pair checks that pairs are joined with '&' in the order given.
    const TNameValuePairs query = {{QStringLiteral("First"), QStringLiteral("1")}, {key, value}};
    QCOMPARE(TApiHttp::BuildUrl(QStringLiteral("https://h.example/api/v1/"), QStringLiteral("G/N"), query),
             QStringLiteral("https://h.example/api/v1/G/N?First=1&") + encoded);

    QCOMPARE(TApiHttp::Shared()->GetSync(Health, query).StatusCode, 200);
    const SandboxRequest req = *m_sandbox->lastRequest(Health);
    // The sandbox decodes the query back into exactly the two pairs sent, in order and with the
    // original text.
    QCOMPARE(req.query.size(), 2);
    QCOMPARE(req.query.at(0), qMakePair(QStringLiteral("First"), QStringLiteral("1")));
    QCOMPARE(req.query.at(1), qMakePair(key, value));
}

void tst_ApiHttp::postBodies()
{
    const QString route = QStringLiteral("UniversalGuestCommunication/sendSMSGuest");
    // The JSON body, with the sandbox's IDs inserted and non-ASCII text, must arrive byte for byte
    // as UTF-8 and with the charset named in the content type.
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

    // The sandbox answers this scripted route with 200 and "{}" so the form body can be inspected.
    m_sandbox->script(QStringLiteral("Form/Echo"), {200, "{}"});
    const THttpResult f = TApiHttp::Shared()->PostFormSync(QStringLiteral("Form/Echo"),
                                                           {{QStringLiteral("Phone"), QStringLiteral("+966 55")},
                                                            {QStringLiteral("Name"), QString::fromUtf8("نورة & co")}});
    QCOMPARE(f.StatusCode, 200);
    req = *m_sandbox->lastRequest(QStringLiteral("Form/Echo"));
    QCOMPARE(req.contentType, QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    // The form body is percent-encoded UTF-8 with spaces as %20, pairs in order; the sandbox
    // decodes the field back to the original text.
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
    // The boundary is generated, so only its prefix is checked; the parts arrive in the order
    // given and none carries a content type of its own.
    QVERIFY(req.contentType.startsWith(QLatin1String("multipart/form-data; boundary=")));
    QCOMPARE(req.fieldNames(), QStringList({"Customer_ID", "Restaurant_ID", "User_ID", "PIN"}));
    QCOMPARE(req.field("PIN"), QStringLiteral("3333"));
    for (const QString &type : req.fieldContentTypes)
        QVERIFY2(type.isEmpty(), qPrintable(type));
}

void tst_ApiHttp::bytesReplyKeptAsReceived()
{
    const QByteArray menu = QStringLiteral(R"([{"Item_Name_PL":"Café crème","Item_Name_SL":"قهوة"}])").toUtf8();
    SandboxAnswer once{200, menu};
    // The scripted answer is used for a single request.
    once.times = 1;
    m_sandbox->script(Health, once);
    const THttpResult ok = TApiHttp::Shared()->GetBytesSync(Health);
    QCOMPARE(ok.StatusCode, 200);
    // A successful bytes request fills Bytes with the body exactly as received and leaves Body
    // empty.
    QCOMPARE(ok.Bytes, menu);
    QVERIFY(ok.Body.isEmpty());

    // Anything but success comes as text, as from GetSync, for the message that shows it.
    m_sandbox->script(Health, {503, R"({"title":"Busy"})"});
    const THttpResult refused = TApiHttp::Shared()->GetBytesSync(Health);
    QCOMPARE(refused.StatusCode, 503);
    QCOMPARE(refused.Body, QStringLiteral(R"({"title":"Busy"})"));
    QVERIFY(refused.Bytes.isEmpty());
}

void tst_ApiHttp::httpErrorStatusIsReturnedAsReceived()
{
    // The third value is the reply's content type, which must come back unchanged.
    m_sandbox->script(Health, {404, R"({"title":"Not Found"})", QStringLiteral("application/problem+json")});
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 404);
    QCOMPARE(r.Body, QStringLiteral(R"({"title":"Not Found"})"));
    QCOMPARE(r.ContentType, QStringLiteral("application/problem+json"));
    // A received 404 is a real HTTP status, not a transport failure, but Ok() is still false.
    QVERIFY(!r.Ok());
}

void tst_ApiHttp::unconfiguredInstance()
{
    // A base URL of blanks normalises to empty, which leaves the client unconfigured.
    TApiHttp::Shared()->Configure(QStringLiteral("   "), QString(), QString(), QString(), 1000, 1000);
    QCOMPARE(TApiHttp::Shared()->BaseUrl(), QString());

    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    // Status 0 means no HTTP exchange happened; the Body carries the error's class name, ": " and
    // its message.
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
    // QTRY_VERIFY keeps the event loop running until the queued completion arrives or the default
    // wait ends.
    QTRY_VERIFY(async.has_value());
    QCOMPARE(async->StatusCode, 0);
    QVERIFY(async->Body.contains(QLatin1String("TApiHttp is not configured. Call Configure(...) first.")));
    // None of the failed calls reached the sandbox.
    QVERIFY(m_sandbox->requests().isEmpty());
}

void tst_ApiHttp::zeroTimeoutMeansDefault()
{
    // A zero and a negative time-out both fall back to 15000 ms.
    TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), m_sandbox->localApiKey(), 0, -5);
    QCOMPARE(TApiHttp::Local()->ConnectionTimeoutMS(), 15000);
    QCOMPARE(TApiHttp::Local()->ResponseTimeoutMS(), 15000);
    QCOMPARE(TApiHttp::Local()->GetSync(Health).StatusCode, 200);
}

void tst_ApiHttp::slowResponseTimesOut()
{
    // The fourth value delays the answer by 3000 ms, longer than either time-out, so the request
    // must end with a time-out.
    m_sandbox->script(Health, {200, R"({"Status":"Healthy"})", QStringLiteral("application/json"), 3000});
    TApiHttp::Shared()->Configure(m_sandbox->baseUrl(), m_sandbox->licenseCode(), m_sandbox->deviceToken(),
                                  QStringLiteral("Pelvoro"), 2000, 300);
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpTimeout: ")), qPrintable(r.Body));
    // A time-out maps to the fixed text, not to the default passed in.
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")),
             QStringLiteral("Connection Timed Out. Server is not responding."));
}

void tst_ApiHttp::drippingReplyEndsByItsDeadline()
{
    // One byte every 2 s never trips the silence time-out; the exchange still ends by connection plus
    // response time-out. It used to run on for minutes.
    SandboxAnswer drip{200, QByteArray(200, 'x'), QStringLiteral("application/octet-stream")};
    // 200 bytes at one every 2 s would take about 400 s; the deadline is the 1000 ms connection
    // plus 3000 ms response time-out, the 4000 ms the message names.
    drip.dripIntervalMs = 2000;
    m_sandbox->script(Health, drip);
    TApiHttp::Shared()->Configure(m_sandbox->baseUrl(), m_sandbox->licenseCode(), m_sandbox->deviceToken(),
                                  QStringLiteral("Pelvoro"), 1000, 3000);
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpTimeout: ")), qPrintable(r.Body));
    QVERIFY2(r.Body.contains(QLatin1String("did not complete its answer within 4000 ms")), qPrintable(r.Body));
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")),
             QStringLiteral("Connection Timed Out. Server is not responding."));

    // The same for a request on the pool.
    std::optional<THttpResult> async;
    TApiHttp::Shared()->GetAsync(Health, {}, this, [&](const THttpResult &result) { async = result; });
    // The pool request gets 30 s to report the same 4000 ms deadline.
    QTRY_VERIFY_WITH_TIMEOUT(async.has_value(), 30000);
    QVERIFY2(async->Body.contains(QLatin1String("within 4000 ms")), qPrintable(async->Body));
}

void tst_ApiHttp::shutdownEndsRequestsStillRunning()
{
    // At Exit, requests that would run for a minute are cancelled rather than waited for.
    SandboxAnswer drip{200, QByteArray(200, 'x'), QStringLiteral("application/octet-stream")};
    // At one byte every 500 ms each of the 200-byte answers would take 100 s, longer than the 30 s
    // time-outs, so only the shutdown can end these requests in time.
    drip.dripIntervalMs = 500;
    m_sandbox->script(Health, drip);
    TApiHttp::Shared()->Configure(m_sandbox->baseUrl(), m_sandbox->licenseCode(), m_sandbox->deviceToken(),
                                  QStringLiteral("Pelvoro"), 30000, 30000);
    int completions = 0;
    // A null receiver still counts completions; none must arrive for cancelled requests.
    for (int i = 0; i < 3; ++i)
        TApiHttp::Shared()->GetAsync(Health, {}, nullptr, [&](const THttpResult &) { ++completions; });
    // All three requests must have reached the sandbox before shutdown, so the shutdown has
    // running requests to end.
    QTRY_COMPARE(m_sandbox->requestsTo(Health).size(), 3);
    // Ended well before their own half-minute time-outs.
    QVERIFY(TApiHttp::ShutDown(10000));
    letLateEventsArrive();
    QCoreApplication::processEvents();
    QCOMPARE(completions, 0);
    // While closing nothing new goes out.
    const THttpResult late = TApiHttp::Shared()->GetSync(Health);
    QVERIFY2(late.Body.startsWith(QLatin1String("EHttpCancelled: ")), qPrintable(late.Body));
    QCOMPARE(m_sandbox->requestsTo(Health).size(), 3);

    // The unit is brought back up so later tests have working clients; clearing the scripts stops
    // the dripping answer.
    TApiHttp::InitialiseUnit();
    m_sandbox->clearScripts();
    QCOMPARE(TApiHttp::Shared()->GetSync(Health).StatusCode, 200);
}

void tst_ApiHttp::replyCap_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    // The cap is 1 MiB; the zeros are 8 MiB, and at compression level 9 they must pack into less
    // than 64 KiB, so the packed reply passes the size check and only unpacking can catch it.
    constexpr int cap = 1024 * 1024;
    const QByteArray zeros(8 * cap, '0');
    // "deflate" is the zlib format that qCompress writes after its four-byte length.
    const QByteArray packed = qCompress(zeros, 9).mid(4);
    QVERIFY(packed.size() < cap / 16);

    // Rows: exactly the cap is accepted; one byte over is refused from the announced size; the
    // packed 8 MiB is refused while unpacking; a packed half-megabyte is accepted.
    QTest::newRow("at the cap") << QByteArray(cap, 'a') << QString() << QString();
    QTest::newRow("one byte over, size announced")
        << QByteArray(cap + 1, 'a') << QString() << "The server's reply is larger than 1 MB";
    QTest::newRow("bomb: 8 MB packed into a few KB")
        << packed << QStringLiteral("deflate") << "The server's reply unpacks to more than 1 MB";
    QTest::newRow("small packed reply") << qCompress(QByteArray(cap / 2, '0')).mid(4) << QStringLiteral("deflate")
                                        << QString();
}

void tst_ApiHttp::replyCap()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, encoding);
    QFETCH(QString, refusal);
    SandboxAnswer answer{200, body, QStringLiteral("application/octet-stream")};
    answer.contentEncoding = encoding;
    m_sandbox->script(Health, answer);
    // The cap is set before Configure so the next line can check that reconfiguring keeps it.
    TApiHttp::Shared()->SetMaxReplyBytes(1024 * 1024);
    // The cap outlives a reconfigure.
    TApiHttp::Shared()->Configure(m_sandbox->baseUrl(), m_sandbox->licenseCode(), m_sandbox->deviceToken(),
                                  QStringLiteral("Pelvoro"), 5000, 5000);
    QCOMPARE(TApiHttp::Shared()->MaxReplyBytes(), 1024 * 1024);
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    // Reset before any assertion, because a failing QCOMPARE returns and would otherwise leave the
    // cap set for later tests; 0 restores DefaultMaxReplyBytes.
    TApiHttp::Shared()->SetMaxReplyBytes(0);
    QCOMPARE(TApiHttp::Shared()->MaxReplyBytes(), TApiHttp::DefaultMaxReplyBytes);
    if (refusal.isEmpty()) {
        QCOMPARE(r.StatusCode, 200);
        // For the packed row the Body holds the unpacked text, 512 * 1024 characters of '0'.
        QCOMPARE(r.Body.size(), encoding.isEmpty() ? body.size() : 512 * 1024);
        return;
    }
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpReplyTooLarge: ") + refusal), qPrintable(r.Body));
    // The refusal names the setting that raises the cap.
    QVERIFY2(r.Body.contains(QLatin1String("Api/Api_Max_Reply_MB")), qPrintable(r.Body));
    // Shown to the user as it stands, not mistaken for a time-out or a missing network.
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")), r.Body);
}

void tst_ApiHttp::refusedPort()
{
    // Nothing listens on closedPort(), so the connection is refused.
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
    // Names under ".invalid" never resolve, so the failure must be classed as name resolution.
    TApiHttp::Shared()->Configure(QStringLiteral("https://pelvoro-sandbox-test.invalid/api/v1/"), QStringLiteral("L"),
                                  QStringLiteral("D"), QStringLiteral("Pelvoro"), 5000, 5000);
    THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpNameNotResolved: ")), qPrintable(r.Body));
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")),
             QStringLiteral("No Internet Connection. Please check your network."));

    // The local client maps the same failure to the same user text.
    TApiHttp::Local()->ConfigureLocal(QStringLiteral("https://pelvoro-sandbox-test.invalid:5151/api/v1/"),
                                      QStringLiteral("k"), 5000, 5000);
    r = TApiHttp::Local()->GetSync(Health);
    QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")),
             QStringLiteral("No Internet Connection. Please check your network."));
}

void tst_ApiHttp::droppedConnection()
{
    SandboxAnswer drop;
    // The sandbox closes the connection instead of answering.
    drop.dropConnection = true;
    m_sandbox->script(Health, drop);
    const THttpResult r = TApiHttp::Shared()->GetSync(Health);
    QCOMPARE(r.StatusCode, 0);
    QVERIFY2(r.Body.startsWith(QLatin1String("EHttpConnectionLost: ")), qPrintable(r.Body));
    QVERIFY(r.ContentType.isEmpty());
}

// The cloud client takes https anywhere and plain http only on loopback; the local client also
// takes plain http on private, link-local and unique-local addresses, IPv4-mapped private ones,
// names, and the networks listed in the scan setting.
void tst_ApiHttp::addressRules_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scanSubnets"); // "Discovery/Scan_Subnets"
    QTest::addColumn<bool>("cloud");          // the cloud client takes it
    QTest::addColumn<bool>("local");          // the local client takes it

    QTest::newRow("https anywhere") << "https://cloud.example/api/v1/"
                                    << "" << true << true;
    QTest::newRow("https on a public address") << "https://203.0.113.7/api/v1/"
                                               << "" << true << true;
    QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080/api/v1/"
                                       << "" << true << true;
    QTest::newRow("http on 127.8.9.10") << "http://127.8.9.10/api/v1/"
                                        << "" << true << true;
    QTest::newRow("http on localhost") << "HTTP://LocalHost:80/api/v1/"
                                       << "" << true << true;
    QTest::newRow("http on ::1") << "http://[::1]:8080/api/v1/"
                                 << "" << true << true;
    // The local API is a peer on the outlet's own network: plain http there, never to the cloud.
    QTest::newRow("http on 10/8") << "http://10.20.30.40:5151/api/v1/"
                                  << "" << false << true;
    QTest::newRow("http on 172.16/12, low end") << "http://172.16.0.1/api/v1/"
                                                << "" << false << true;
    QTest::newRow("http on 172.16/12, high end") << "http://172.31.255.254/api/v1/"
                                                 << "" << false << true;
    QTest::newRow("http on 192.168/16") << "http://192.168.1.20/api/v1/"
                                        << "" << false << true;
    QTest::newRow("http on link-local") << "http://169.254.10.1/api/v1/"
                                        << "" << false << true;
    QTest::newRow("http on IPv6 link-local") << "http://[fe80::1]/api/v1/"
                                             << "" << false << true;
    QTest::newRow("http on IPv6 unique-local") << "http://[fd12:3456::5]/api/v1/"
                                               << "" << false << true;
    QTest::newRow("http on mapped 192.168") << "http://[::ffff:192.168.1.5]/api/v1/"
                                            << "" << false << true;
    // A public network becomes acceptable for the local client once the scan setting lists it.
    QTest::newRow("http on a scanned public network") << "http://203.0.113.7/api/v1/"
                                                      << "10.9.0.0/16, 203.0.113.0/24" << false << true;
    // Off it: refused with the reason, whatever the scheme-less default made of it.
    QTest::newRow("http just past 172.16/12") << "http://172.32.0.1/api/v1/"
                                              << "" << false << false;
    QTest::newRow("http just before 172.16/12") << "http://172.15.255.255/api/v1/"
                                                << "" << false << false;
    QTest::newRow("http on a public address") << "http://203.0.113.7:5151/api/v1/"
                                              << "" << false << false;
    QTest::newRow("http on carrier-grade NAT") << "http://100.64.0.1/api/v1/"
                                               << "" << false << false;
    QTest::newRow("http on public IPv6") << "http://[2001:db8::1]/api/v1/"
                                         << "" << false << false;
    QTest::newRow("http on mapped public") << "http://[::ffff:8.8.8.8]/api/v1/"
                                           << "" << false << false;
    QTest::newRow("http outside the scanned network") << "http://203.0.114.7/api/v1/"
                                                      << "203.0.113.0/24" << false << false;
    // A name is judged by the address it reaches, once connected (plainHttpNameOffTheOutletNetwork).
    QTest::newRow("http on a name") << "http://pos-server.lan/api/v1/"
                                    << "" << false << true;
    // This name only begins like a loopback address; the cloud client refuses it as it refuses any
    // http name.
    QTest::newRow("loopback look-alike") << "http://127.0.0.1.cloud.example/api/v1/"
                                         << "" << false << true;
    QTest::newRow("another scheme") << "ftp://10.0.0.5/api/v1/"
                                    << "" << false << false;
}

void tst_ApiHttp::addressRules()
{
    // The cloud carries PINs and the station's identity: never in clear text across a network. The local
    // service's key: in clear text only on the outlet's own network.
    QFETCH(QString, url);
    QFETCH(QString, scanSubnets);
    QFETCH(bool, cloud);
    QFETCH(bool, local);
    // Configure and ConfigureLocal return whether the address was accepted.
    QCOMPARE(TApiHttp::Shared()->Configure(url, QStringLiteral("L"), QStringLiteral("D"), QStringLiteral("Pelvoro"),
                                           300, 300),
             cloud);
    QCOMPARE(
        TApiHttp::Local()->ConfigureLocal(url, QStringLiteral("k"), 300, 300, QString(), ParseScanRanges(scanSubnets)),
        local);
    // The refusal text from OutletNetwork is empty exactly when the local client accepts the
    // address.
    QCOMPARE(OutletNetwork::AddressRefusal(url, ParseScanRanges(scanSubnets)).isEmpty(), local);
    // A refused client keeps its configuration error, and every request on it fails at once with
    // StatusCode 0 and a refusal whose wording differs between the two clients.
    for (TApiHttp *client : {TApiHttp::Shared(), TApiHttp::Local()}) {
        const bool accepted = client == TApiHttp::Shared() ? cloud : local;
        QCOMPARE(client->ConfigurationError().isEmpty(), accepted);
        if (accepted)
            continue;
        const THttpResult r = client->GetSync(Health);
        QCOMPARE(r.StatusCode, 0);
        QVERIFY2(r.Body.startsWith(QLatin1String("EApiHttpAddressRefused: ")), qPrintable(r.Body));
        QVERIFY2(r.Body.contains(client == TApiHttp::Shared() ? QStringLiteral("must begin with https://")
                                                              : QStringLiteral("local API address")),
                 qPrintable(r.Body));
        // The message reaches the user as it is, not as a connection problem.
        QCOMPARE(TCorvaneApi::FriendlyApiError(r, QStringLiteral("Default")), r.Body);
    }
    // For a refused plain-http local address, the whole error text is checked, with the URL and
    // its host filled in.
    if (!local && url.startsWith(QLatin1String("http:"))) {
        QCOMPARE(TApiHttp::Local()->ConfigurationError(),
                 QStringLiteral("The local API address \"%1\" is refused: plain http is not encrypted and is accepted "
                                "only on the outlet's own network (private and link-local addresses, and the "
                                "networks of \"Discovery/Scan_Subnets\"); %2 is not on it. Use https:// for this "
                                "address.")
                     .arg(url, QUrl(url).host()));
    }
}

void tst_ApiHttp::asyncCompletesOnMainThread()
{
    // The 100 ms delay keeps the request running after GetAsync returns, so the first check sees
    // no result yet.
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
    // The completion runs on the application's main thread, not on the pool that made the request.
    QCOMPARE(completedOn, QCoreApplication::instance()->thread());
    QCOMPARE(got->StatusCode, 200);

    // Without a receiver the completion still arrives, on the main thread too.
    got.reset();
    // With a null receiver the completion is still delivered, on the main thread.
    TApiHttp::Local()->GetAsync(Health, {}, nullptr, [&](const THttpResult &r) {
        completedOn = QThread::currentThread();
        got = r;
    });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(completedOn, QCoreApplication::instance()->thread());
}

void tst_ApiHttp::replyReadOnThePool()
{
    QThread *readOn = nullptr;
    QThread *deliveredOn = nullptr;
    QString read;
    // The interpreter runs on a pool thread and returns a function that is then run on the main
    // thread; the status is captured by value because the result is only borrowed while the
    // interpreter runs.
    TApiHttp::Shared()->GetAsyncInterpreted(Health, {}, this, [&](const THttpResult &r) -> std::function<void()> {
        readOn = QThread::currentThread();
        const QString status = r.Body;
        return [&, status] {
            deliveredOn = QThread::currentThread();
            read = status;
        };
    });
    QTRY_VERIFY(deliveredOn != nullptr);
    QVERIFY(readOn != nullptr);
    QVERIFY(readOn != QCoreApplication::instance()->thread());
    QCOMPARE(deliveredOn, QCoreApplication::instance()->thread());
    QVERIFY(!read.isEmpty());

    // Dropped, like any completion, once its receiver is gone.
    bool delivered = false;
    auto *receiver = new QObject;
    m_sandbox->script(Health, {200, "{}", QStringLiteral("application/json"), 200});
    // The receiver is deleted while the 200 ms delayed answer is still pending, so the returned
    // function must never run.
    TApiHttp::Shared()->PostMultipartAsyncInterpreted(
        Health, {}, receiver, [&](const THttpResult &) -> std::function<void()> { return [&] { delivered = true; }; });
    delete receiver;
    QVERIFY(TApiHttp::WaitForPendingRequests(10000));
    letLateEventsArrive();
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

void tst_ApiHttp::asyncDroppedWhenReceiverDestroyed()
{
    // The 300 ms delays keep both requests running when the receiver is deleted.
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
    letLateEventsArrive();
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
    // Deleting the receiver drops the completions but does not cancel the requests.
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
    // The temporary directory and its file are removed when the test ends.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("settings.ini"));
    // Written as a station's file holds them; the tree reads the same file.
    QSettings settings(fileName, QSettings::IniFormat);
    settings.beginGroup(TSettingsTree::RootGroup);
    const TSettingsTree tree(fileName);

    // Nothing stored: no cloud address is made up; the local service's built-ins.
    TApiEndpointSettings e = ReadApiEndpointSettings(tree);
    QCOMPARE(e.Api_Base_Url, QString());
    QCOMPARE(e.Api_Local_Url, QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(e.Api_Local_Key, ApiDefaults::LocalApiKey());
    // The sandbox's built-in key is the terminal's.
    QCOMPARE(QString::fromLatin1(sandbox::DefaultLocalApiKey), ApiDefaults::LocalApiKey());

    // Blank local values fall back; an "Api" key with an empty address leaves the cloud unconfigured.
    settings.setValue(QStringLiteral("Api/Api_Base_Url"), QString());
    settings.setValue(QStringLiteral("Api Local/Api_Local_Url"), QStringLiteral("   "));
    // The key is trimmed: " my-key " is read as "my-key".
    settings.setValue(QStringLiteral("Api Local/Api_Local_Key"), QStringLiteral(" my-key "));
    settings.setValue(QStringLiteral("License_Code"), QStringLiteral("LIC"));
    e = ReadApiEndpointSettings(tree);
    QCOMPARE(e.Api_Base_Url, QString());
    QCOMPARE(e.Api_Local_Url, QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(e.Api_Local_Key, QStringLiteral("my-key"));
    QCOMPARE(e.License_Code, QStringLiteral("LIC"));
    QCOMPARE(e.Api_Max_Reply_MB, 16);

    // The reply cap: whole megabytes from 1 up; anything else keeps 16.
    for (const auto &[stored, expected] :
         {std::pair{"4", 4}, std::pair{" 64 ", 64}, std::pair{"0", 16}, std::pair{"-3", 16}, std::pair{"1.5", 16},
          std::pair{"lots", 16}, std::pair{"99999", 16}}) {
        settings.setValue(QStringLiteral("Api/Api_Max_Reply_MB"), QString::fromLatin1(stored));
        QCOMPARE(ReadApiEndpointSettings(tree).Api_Max_Reply_MB, expected);
    }
    // 2 MB here becomes 2 * 1024 * 1024 bytes on both clients below.
    settings.setValue(QStringLiteral("Api/Api_Max_Reply_MB"), QStringLiteral("2"));
    e = ReadApiEndpointSettings(tree);
    QCOMPARE(e.Scan_Subnets, QString());
    // Typed by hand without quotes, a list of networks reads as a list: it stays one text.
    settings.setValue(QStringLiteral("Discovery/Scan_Subnets"), QStringList{"10.9.0.0/16", " 203.0.113.0/24"});
    QCOMPARE(ReadApiEndpointSettings(tree).Scan_Subnets, QStringLiteral("10.9.0.0/16, 203.0.113.0/24"));

    e.Api_Base_Url = m_sandbox->baseUrl();
    e.Api_Local_Url = m_sandbox->baseUrl();
    e.Api_Local_Key = m_sandbox->localApiKey();
    e.License_Code = m_sandbox->licenseCode();
    e.Device_Token = m_sandbox->deviceToken();
    // The response time-outs are not set in `e`, so the clients get their defaults: 15000 ms for
    // the cloud and 10000 ms for the local service.
    QVERIFY(ConfigureApiClients(e));
    QCOMPARE(TApiHttp::Shared()->MaxReplyBytes(), 2 * 1024 * 1024);
    QCOMPARE(TApiHttp::Local()->MaxReplyBytes(), 2 * 1024 * 1024);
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
    // Rules in this environment variable override setFilterRules, so the test could not switch its
    // categories on.
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES overrides the rules this test sets");
    const QString key = QStringLiteral("secret-key-4711-do-not-log");
    // Switches on every one of the terminal's own logging categories so the requests are logged.
    QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.*=true"));
    s_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    // One successful and one refused request, both carrying the key, so both the success and the
    // failure paths are logged.
    TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), key, 5000, 5000);
    TApiHttp::Local()->GetSync(Health);
    TApiHttp::Local()->ConfigureLocal(QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(closedPort()), key, 500, 500);
    TApiHttp::Local()->GetSync(Health);
    // Handler and rules are restored before any assertion, so a failure cannot leave them in place
    // for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(!s_messages.isEmpty()); // the requests were logged...
    for (const QString &m : s_messages)
        QVERIFY2(!m.contains(key), qPrintable(m)); // ...without the key
}

void tst_ApiHttp::builtInLocalKeyIsWarned()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES overrides the rules this test sets");
    TApiEndpointSettings e;
    e.Api_Base_Url = m_sandbox->baseUrl();
    e.Api_Local_Url = m_sandbox->baseUrl();
    e.License_Code = m_sandbox->licenseCode();
    e.Device_Token = m_sandbox->deviceToken();
    // Reconfigures both clients with the given local key and returns the messages logged while
    // doing so.
    const auto warningsFor = [&](const QString &key) {
        e.Api_Local_Key = key;
        s_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        ConfigureApiClients(e);
        qInstallMessageHandler(previous);
        return s_messages;
    };
    // The built-in key draws a warning, and the warning never contains the key itself.
    const QStringList builtIn = warningsFor(ApiDefaults::LocalApiKey());
    QVERIFY2(builtIn.join(QLatin1Char('\n')).contains(QLatin1String("built-in key")), qPrintable(builtIn.join(';')));
    for (const QString &m : builtIn)
        QVERIFY2(!m.contains(ApiDefaults::LocalApiKey()), qPrintable(m));
    const QStringList own = warningsFor(QStringLiteral("a-key-of-its-own"));
    QVERIFY2(!own.join(QLatin1Char('\n')).contains(QLatin1String("built-in key")), qPrintable(own.join(';')));

    // Plain http on the outlet's network is taken; off it, refused and said so.
    e.Api_Local_Url = QStringLiteral("http://192.168.1.20:5151/api/v1/");
    const QStringList lan = warningsFor(QStringLiteral("a-key-of-its-own"));
    QVERIFY2(lan.isEmpty(), qPrintable(lan.join(';')));
    QVERIFY(TApiHttp::Local()->ConfigurationError().isEmpty());
    e.Api_Local_Url = QStringLiteral("http://203.0.113.7:5151/api/v1/");
    const QStringList far = warningsFor(QStringLiteral("a-key-of-its-own"));
    QVERIFY2(far.join(QLatin1Char('\n')).contains(QLatin1String("plain http is not encrypted")),
             qPrintable(far.join(';')));
    QVERIFY(!TApiHttp::Local()->ConfigurationError().isEmpty());

    // The networks where the LAN search may look are the outlet's own: "Discovery/Scan_Subnets" (unless the
    // environment variable of the tests stands in for it).
    const QByteArray testSubnets = qgetenv(TDiscoveryEnvironment::SubnetsVariable);
    qunsetenv(TDiscoveryEnvironment::SubnetsVariable);
    const auto restore = qScopeGuard([testSubnets] { qputenv(TDiscoveryEnvironment::SubnetsVariable, testSubnets); });
    e.Scan_Subnets = QStringLiteral("10.9.0.0/16, 203.0.113.0/24");
    QVERIFY2(warningsFor(QStringLiteral("a-key-of-its-own")).isEmpty(), qPrintable(s_messages.join(';')));
    QVERIFY(TApiHttp::Local()->ConfigurationError().isEmpty());
    // Once the environment variable is set, it takes the setting's place, and it names only a
    // loopback range, so the address is refused again.
    qputenv(TDiscoveryEnvironment::SubnetsVariable, "127.0.0.0/29");
    QVERIFY(!warningsFor(QStringLiteral("a-key-of-its-own")).isEmpty());
    QVERIFY(!TApiHttp::Local()->ConfigurationError().isEmpty());
}

void tst_ApiHttp::fingerprints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("normalised");
    // 32 bytes, the length of a SHA-256 digest, in the colon-separated upper-case form; the rows
    // normalise to it.
    const QString upper = QStringLiteral("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                         "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
    QTest::newRow("as openssl shows it") << upper << true << upper;
    QTest::newRow("lower case, no colons") << QString(upper).remove(u':').toLower() << true << upper;
    QTest::newRow("blanks and dashes") << " " + QString(upper).replace(u':', u'-') + " " << true << upper;
    // Blank text is valid and means no pin: it normalises to empty.
    QTest::newRow("none") << "  " << true << "";
    // 59 characters is 20 bytes with colons, the length of a SHA-1 digest, which is refused.
    QTest::newRow("SHA-1 is too short") << upper.left(59) << false << "";
    QTest::newRow("not hexadecimal") << QString(upper).replace(u'A', u'G') << false << "";
}

void tst_ApiHttp::fingerprints()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // `valid` starts opposite to the expected value, so the test proves NormalizeFingerprint
    // writes it.
    bool valid = !ok;
    QTEST(TApiHttp::NormalizeFingerprint(text, &valid), "normalised");
    QCOMPARE(valid, ok);
    // A pin that is no fingerprint refuses the local service instead of being ignored.
    QCOMPARE(TApiHttp::Local()->ConfigureLocal(m_sandbox->baseUrl(), QStringLiteral("k"), 500, 500, text), ok);
    if (!ok)
        QVERIFY2(TApiHttp::Local()->ConfigurationError().contains(QLatin1String("SHA-256")),
                 qPrintable(TApiHttp::Local()->ConfigurationError()));
}

void tst_ApiHttp::pinnedCertificate_data()
{
    // "right" pins the server's own fingerprint, "right-plain" the same in lower case without
    // colons, "none" pins nothing; any other value is pinned as it stands.
    QTest::addColumn<QString>("pin"); // "right", "right-plain", "none" or a fingerprint
    QTest::addColumn<bool>("reached");
    QTest::addColumn<QString>("error");
    QTest::newRow("the right one") << "right" << true << "";
    QTest::newRow("the right one, written plainly") << "right-plain" << true << "";
    QTest::newRow("none pinned: its signer is unknown") << "none" << false
                                                        << "the server's certificate has the "
                                                           "SHA-256 fingerprint %1";
    QTest::newRow("another one pinned") << QString(64, u'A') << false
                                        << "The server's certificate (SHA-256 %1) is not the one pinned for it";
}

void tst_ApiHttp::pinnedCertificate()
{
    // A local API on the outlet's network with a certificate of its own, the real client in front of it.
    QFETCH(QString, pin);
    QFETCH(bool, reached);
    QFETCH(QString, error);
    // Each row gets its own TLS server with its own certificate.
    TlsTestServer api;
    QVERIFY2(api.isRunning(), qPrintable(api.errorString()));
    const QString key = QStringLiteral("station-key-of-its-own");
    QString pinned = pin;
    if (pin == QLatin1String("right"))
        pinned = api.fingerprint();
    else if (pin == QLatin1String("right-plain"))
        pinned = api.fingerprint().remove(u':').toLower();
    else if (pin == QLatin1String("none"))
        pinned.clear();
    QVERIFY(TApiHttp::Local()->ConfigureLocal(api.baseUrl(), key, 3000, 3000, pinned));

    const THttpResult r = TApiHttp::Local()->GetSync(Health);
    // The raw request heads the server read, used to check what, if anything, crossed the
    // connection.
    const QList<QByteArray> heads = api.requests();
    if (reached) {
        QCOMPARE(r.StatusCode, 200);
        QCOMPARE(r.Body, QStringLiteral(R"({"Status":"Healthy","ServerTime":"now"})"));
        QCOMPARE(heads.size(), 1);
        QVERIFY(heads.first().startsWith("GET /api/v1/GeneralUtilities/GetApiStatus HTTP/1.1"));
        // The key travels only inside the established TLS channel, in the request head.
        QVERIFY(heads.first().contains("X-Api-Key: " + key.toUtf8()));
    } else {
        QCOMPARE(r.StatusCode, 0);
        QVERIFY2(r.Body.startsWith(QLatin1String("EHttpSecureChannelError: ")), qPrintable(r.Body));
        // The message names the certificate the server showed, to be compared with the one its computer shows.
        QVERIFY2(r.Body.contains(error.arg(api.fingerprint())), qPrintable(r.Body));
        // The handshake ended before any request: the key never left the terminal.
        QVERIFY(heads.isEmpty());
        // The server counts the refusal on its own thread, once the client has already read the alert.
        QTRY_VERIFY_WITH_TIMEOUT(api.refusedHandshakes() >= 1, 5000);
    }

    // The probe of the search keeps the same rule, and sends no key.
    const THttpResult probe = TApiHttp::ProbeGetSync(api.baseUrl() + Health, 1500, 3000, 1024 * 1024, pinned);
    QCOMPARE(probe.StatusCode, reached ? 200 : 0);
    // Only the heads that arrived after those already checked belong to the probe.
    for (const QByteArray &head : api.requests().mid(heads.size()))
        QVERIFY(!head.contains("X-Api-Key"));
}

void tst_ApiHttp::failedReplyIsLoggedWithoutItsText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("debugShows");
    // A problem whose free text quotes the guest, and the guest's own members at every depth.
    QTest::newRow("JSON with the guest's data")
        << QByteArray(R"({"title":"Not Found","status":404,"Order_ID":77,)"
                      R"("detail":"Address of Layla Haddad, mobile 0551234567, Villa 12 not found",)"
                      R"("Customer":{"Customer_Name":"Layla Haddad","MobileNo":"0551234567",)"
                      R"("Orders":[{"Order_No":5,"Street":"Villa 12 Al Olaya","E-Mail":"layla@example.com",)"
                      R"("Remarks":"Ring twice, Layla"}]}})")
        << QStringList{R"("Order_ID":77)",
                       R"("status":404)",
                       R"("Order_No":5)",
                       R"("detail":"<removed>")",
                       R"("Customer_Name":"<removed>")",
                       R"("Street":"<removed>")"};
    // Nobody can tell what a text holds: it is not written at all.
    QTest::newRow("a text") << QByteArray("Address of Layla Haddad, mobile 0551234567, Villa 12 not found")
                            << QStringList{QStringLiteral("(not JSON, not shown)")};
    QTest::newRow("a JSON string") << QByteArray(R"("Address of Layla Haddad, mobile 0551234567, Villa 12")")
                                   << QStringList{QStringLiteral("without personal data: \"<removed>\"")};
}

void tst_ApiHttp::failedReplyIsLoggedWithoutItsText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, debugShows);
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES overrides the rules this test sets");
    m_sandbox->script(QStringLiteral("DeliveryAddresses/GetAddress"), {404, reply});
    const auto logged = [&](const QString &rules) {
        QLoggingCategory::setFilterRules(rules);
        s_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        // The query carries a mobile number, which must not appear in the log either.
        const THttpResult r = TApiHttp::Shared()->GetSync(QStringLiteral("DeliveryAddresses/GetAddress"),
                                                          {{QStringLiteral("Mobile"), QStringLiteral("0551234567")}});
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        return std::pair{r, s_messages.join(QLatin1Char('\n'))};
    };
    // Fragments of the scripted reply and of the query; none of them may appear in a log.
    const auto noGuest = [](const QString &log) {
        for (const char *guest : {"Layla", "0551234567", "Villa 12", "layla@", "Ring twice"})
            if (log.contains(QLatin1String(guest)))
                return false;
        return true;
    };

    // As shipped: the status, the path and the size, never the text, nor the query that carried the mobile.
    const auto [answer, shipped] = logged(QString());
    QCOMPARE(answer.StatusCode, 404);
    // The logged line gives method, path, status with its reason and the reply's size in bytes.
    QVERIFY2(shipped.contains(QStringLiteral("GET /api/v1/DeliveryAddresses/GetAddress -> 404 Not Found with %1 bytes")
                                  .arg(reply.size())),
             qPrintable(shipped));
    QVERIFY2(noGuest(shipped), qPrintable(shipped));

    // The deployment guide's debug recipe, every category of the terminal's and Qt's own switched on: the reply's
    // shape and its figures, none of the guest's data.
    const auto [again, debugging] = logged(QStringLiteral("*.debug=true"));
    QCOMPARE(again.StatusCode, 404);
    for (const QString &shown : debugShows)
        QVERIFY2(debugging.contains(shown), qPrintable(shown + QStringLiteral(" is not in:\n") + debugging));
    QVERIFY2(noGuest(debugging), qPrintable(debugging));
}

// Runs the suite under a QCoreApplication without a GUI; the moc include is needed because the
// test class is declared in this file.
QTEST_GUILESS_MAIN(tst_ApiHttp)
#include "tst_apihttp.moc"
