/*
 * Tests the TCorvaneApi helpers that turn an HTTP reply into values or error text, and the
 * asynchronous GET and POST wrappers built on them. The table-driven tests build a THttpResult
 * with result() and pass it straight to FriendlyApiError and the Interpret* functions. The async
 * tests send real requests to a SandboxBackOffice that initTestCase starts once. Each test then
 * spins the event loop with QTRY_VERIFY until its completion callback has filled an optional. init
 * resets the sandbox before every test, and cleanup waits out in-flight requests and drains their
 * queued completions, so no reply crosses into the next test.
 */
#include "api/CorvaneApiHelpers.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/SourceTree.h"

#include <QtTest>
#include <thread>

namespace {

// Builds a reply from a status and a body, leaving every other THttpResult field at its default.
// The rows use status 0 with exception text in the body to model a request that got no HTTP
// response.
THttpResult result(int status, const QString &body)
{
    THttpResult r;
    r.StatusCode = status;
    r.Body = body;
    return r;
}

} // namespace

// Qt Test runs each slot as one test, and it calls a slot's _data function first so the slot runs
// once per row added there.
class tst_CorvaneApiHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any test, to start the sandbox; init and cleanup wrap every test.
    void initTestCase();
    void init();
    void cleanup();

    void friendlyApiError_data();
    void friendlyApiError();
    void codeDescription_data();
    void codeDescription();
    void stringField_data();
    void stringField();
    void intField_data();
    void intField();
    void jsonShapes_data();
    void jsonShapes();
    void messageAsCodeDescription_data();
    void messageAsCodeDescription();

    void queueOnUi();

    void getCodeDescription();
    void getStringField();
    void getIntField();
    void getJsonArray();
    void largeReplyIsRefused();
    void postJsonObject();
    void postMessageAsCodeDescription();
    void postOk();
    void completionDroppedWithItsReceiver();

private:
    // Created in initTestCase and owned for the whole run, so every test talks to the same sandbox
    // and its ids.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_CorvaneApiHelpers::initTestCase()
{
    // An outlet file of the tests' own: the demo outlet may change under them.
    m_sandbox = std::make_unique<SandboxBackOffice>(
        QString(), SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json")),
        SandboxBackOffice::demoBackOfficePath());
    // If the sandbox failed to start, the whole run stops here with its error text, because every
    // async test depends on it.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_CorvaneApiHelpers::init()
{
    // Scripts are cleared before every test, so a scripted answer such as getStringField's 503
    // never reaches a later test.
    m_sandbox->configureClients();
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_CorvaneApiHelpers::cleanup()
{
    // Waits up to 20 s for requests still in flight. processEvents then delivers the completions
    // they queued before the next test's init resets the sandbox.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_CorvaneApiHelpers::friendlyApiError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    const QString noInternet = QStringLiteral("No Internet Connection. Please check your network.");
    const QString timedOut = QStringLiteral("Connection Timed Out. Server is not responding.");
    // With status 0 the body is transport error text. A body containing 12007, or "resolve" in any
    // case (the RESOLVE row), maps to the no-internet message.
    QTest::newRow("0 with 12007") << 0 << "ENetHTTPClientException: Error sending data: (12007) The server name"
                                  << noInternet;
    QTest::newRow("0 with resolve") << 0 << "EHttp: Could not RESOLVE host" << noInternet;
    QTest::newRow("0 timed out") << 0 << "ETimeout: The operation timed out" << timedOut;
    // "time" and "out" need not be adjacent: "time limit ran out" still gives the timed-out text.
    QTest::newRow("0 time and out apart") << 0 << "x: time limit ran out" << timedOut;
    // Unrecognised transport text is returned trimmed of surrounding spaces, and empty text falls
    // back to the caller's default.
    QTest::newRow("0 other text") << 0 << "  Xyz  "
                                  << "Xyz";
    QTest::newRow("0 empty") << 0 << ""
                             << "Default";
    // Any 2xx status gives an empty string, whatever the body holds.
    QTest::newRow("200") << 200 << "anything"
                         << "";
    QTest::newRow("299") << 299 << ""
                         << "";
    // A 5xx with an empty body gives fixed text that includes the status.
    QTest::newRow("503 empty") << 503 << ""
                               << "Server Internal Error (503). Please contact support.";
    // A 5xx with a body prefixes "Server Error: " to the JSON detail member when there is one, and
    // otherwise to the raw body, HTML included.
    QTest::newRow("500 detail") << 500 << R"({"detail":"D"})"
                                << "Server Error: D";
    QTest::newRow("502 html") << 502 << "<h1>Bad Gateway</h1>"
                              << "Server Error: <h1>Bad Gateway</h1>";
    // A 4xx with an empty or blank body (the 401 row is one space) gives the default followed by
    // "(HTTP n)".
    QTest::newRow("404 empty") << 404 << ""
                               << "Default (HTTP 404)";
    // A 4xx body that isn't JSON is returned unchanged. A problem-details object gives its detail,
    // not its title.
    QTest::newRow("400 html unchanged") << 400 << "<html>bad</html>"
                                        << "<html>bad</html>";
    QTest::newRow("400 problem details") << 400 << R"({"title":"Invalid PIN","detail":"The PIN is not correct."})"
                                         << "The PIN is not correct.";
    QTest::newRow("401 empty") << 401 << " "
                               << "Default (HTTP 401)";
    QTest::newRow("302 empty") << 302 << ""
                               << "Default (HTTP 302)";
    // 600 lies outside the 5xx range, so it is handled like the empty 4xx case rather than as a
    // server error.
    QTest::newRow("600 is not a server error") << 600 << ""
                                               << "Default (HTTP 600)";
}

void tst_CorvaneApiHelpers::friendlyApiError()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    // Passing "Default" lets each row show exactly where the caller's fallback text appears.
    QCOMPARE(TCorvaneApi::FriendlyApiError(result(status, body), QStringLiteral("Default")), expected);
}

void tst_CorvaneApiHelpers::codeDescription_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");

    // A JSON object gives its code and description. An object lacking them gives "Error" and "No
    // description returned". Text or an array gives "Invalid JSON response". A failed reply puts
    // FriendlyApiError's text in the description, using the passed default when there is no
    // response.
    QTest::newRow("object") << 200 << R"({"code":"Optional","Description":"5.1 is out"})"
                            << "Optional"
                            << "5.1 is out";
    QTest::newRow("members missing") << 200 << "{}"
                                     << "Error"
                                     << "No description returned";
    QTest::newRow("not JSON") << 200 << "hello"
                              << "Error"
                              << "Invalid JSON response";
    QTest::newRow("array") << 200 << "[]"
                           << "Error"
                           << "Invalid JSON response";
    QTest::newRow("no response") << 0 << ""
                                 << "Error"
                                 << "Could not check";
    QTest::newRow("server error") << 500 << R"({"detail":"down"})"
                                  << "Error"
                                  << "Server Error: down";
}

void tst_CorvaneApiHelpers::codeDescription()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, code);
    QFETCH(QString, description);
    QString c, d;
    // Both results come back through the c and d out parameters.
    TCorvaneApi::InterpretCodeDescription(result(status, body), QStringLiteral("Could not check"), c, d);
    QCOMPARE(c, code);
    QCOMPARE(d, description);
}

void tst_CorvaneApiHelpers::stringField_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    // The member lookup ignores case: "url" is found when "URL" is asked for.
    QTest::newRow("found") << 200 << R"({"url":"https://x.example/a.exe"})"
                           << "https://x.example/a.exe";
    // An empty member counts as missing. Every failure, including a timeout or a 404, gives the
    // default and reports nothing.
    QTest::newRow("empty member") << 200 << R"({"URL":""})"
                                  << "DEF";
    QTest::newRow("missing") << 200 << "{}"
                             << "DEF";
    QTest::newRow("not JSON") << 200 << "nope"
                              << "DEF";
    QTest::newRow("error status") << 404 << R"({"URL":"x"})"
                                  << "DEF";
    QTest::newRow("no response") << 0 << "EHttpTimeout: timed out"
                                 << "DEF";
}

void tst_CorvaneApiHelpers::stringField()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(TCorvaneApi::InterpretStringField(result(status, body), QStringLiteral("URL"), QStringLiteral("DEF")),
             expected);
}

void tst_CorvaneApiHelpers::intField_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");

    // Numeric text "7" is converted to 7. A missing member leaves the default with no error text,
    // so it is not treated as a failure.
    QTest::newRow("number text") << 200 << R"({"Count":"7"})" << 7 << "";
    QTest::newRow("missing member") << 200 << "{}" << -1 << "";
    // 3000000000 exceeds the int maximum of 2147483647, so the default -1 is returned rather than
    // a wrapped value.
    QTest::newRow("beyond 32 bits") << 200 << R"({"count":3000000000})" << -1 << "";
    // A bare 7 is valid JSON but not an object, so it is refused as invalid.
    QTest::newRow("not JSON") << 200 << "7" << -1 << "Invalid JSON response";
    QTest::newRow("no response") << 0 << "" << -1 << "We Could Not Check";
    QTest::newRow("404") << 404 << "" << -1 << "We Could Not Check (HTTP 404)";
}

void tst_CorvaneApiHelpers::intField()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(int, value);
    QFETCH(QString, error);
    int v = 0;
    // The return value is the error text, and the number goes to v. v starts at 0 and every
    // failing row expects -1, so the default is written out on failure too.
    QCOMPARE(TCorvaneApi::InterpretIntField(result(status, body), QStringLiteral("Count"), -1,
                                            QStringLiteral("We Could Not Check"), v),
             error);
    QCOMPARE(v, value);
}

void tst_CorvaneApiHelpers::jsonShapes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("arrayError");
    QTest::addColumn<QString>("objectError");

    // Each interpreter accepts only its own shape: an array body fails the object check, and the
    // reverse.
    QTest::newRow("array") << 200 << "[1,2]"
                           << ""
                           << "Invalid JSON response";
    QTest::newRow("object") << 200 << R"({"a":1})"
                            << "Invalid JSON response"
                            << "";
    QTest::newRow("not JSON") << 200 << "<html/>"
                              << "Invalid JSON response"
                              << "Invalid JSON response";
    // A 204 status with a blank body still fails both checks, since a success status alone is not
    // enough.
    QTest::newRow("blank") << 204 << "  "
                           << "Invalid JSON response"
                           << "Invalid JSON response";
    // With no response, the friendly timeout text replaces the caller's default "D".
    QTest::newRow("timed out") << 0 << "EHttpTimeout: (12002) The operation timed out"
                               << "Connection Timed Out. Server is not responding."
                               << "Connection Timed Out. Server is not responding.";
}

void tst_CorvaneApiHelpers::jsonShapes()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, arrayError);
    QFETCH(QString, objectError);
    std::optional<TJson> value;
    QCOMPARE(TCorvaneApi::InterpretJsonArray(result(status, body), QStringLiteral("D"), value), arrayError);
    // value is engaged exactly when the error text is empty. The same optional is then reused, so
    // in the "array" row the object call must empty a value the array call filled.
    QCOMPARE(value.has_value(), arrayError.isEmpty());
    if (value)
        QVERIFY(value->is_array());
    QCOMPARE(TCorvaneApi::InterpretJsonObject(result(status, body), QStringLiteral("D"), value), objectError);
    QCOMPARE(value.has_value(), objectError.isEmpty());
    if (value)
        QVERIFY(value->is_object());
}

void tst_CorvaneApiHelpers::messageAsCodeDescription_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");

    // Any JSON object reply gives code "OK". The description is its message member or, when that
    // is absent, the raw body, "{}" included.
    QTest::newRow("message") << 200 << R"({"message":"Sent"})"
                             << "OK"
                             << "Sent";
    QTest::newRow("no message: the raw body") << 200 << R"({"Status":"OK"})"
                                              << "OK"
                                              << R"({"Status":"OK"})";
    QTest::newRow("empty object") << 200 << "{}"
                                  << "OK"
                                  << "{}";
    // Text that is not an object, or a 5xx, gives code "Error" with the usual error text.
    QTest::newRow("not an object") << 200 << "done"
                                   << "Error"
                                   << "Invalid JSON response";
    QTest::newRow("500") << 500 << ""
                         << "Error"
                         << "Server Internal Error (500). Please contact support.";
}

void tst_CorvaneApiHelpers::messageAsCodeDescription()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, code);
    QFETCH(QString, description);
    QString c, d;
    TCorvaneApi::InterpretMessageAsCodeDescription(result(status, body), QStringLiteral("Notification failed"), c, d);
    QCOMPARE(c, code);
    QCOMPARE(d, description);
}

void tst_CorvaneApiHelpers::queueOnUi()
{
    // On the main thread it runs at once.
    bool ran = false;
    // On the main thread the function runs synchronously: ran is true with no event loop turned.
    TCorvaneApi::QueueOnUi(this, [&] { ran = true; });
    QVERIFY(ran);

    // From another thread it is queued to the main thread, and dropped when its receiver is gone.
    QThread *ranOn = nullptr;
    int droppedRuns = 0;
    auto *gone = new QObject;
    // From a worker thread both calls are queued to the main thread. gone is deleted before the
    // loop runs, so its function must never run.
    std::thread worker([&] {
        TCorvaneApi::QueueOnUi(this, [&] { ranOn = QThread::currentThread(); });
        TCorvaneApi::QueueOnUi(gone, [&] { ++droppedRuns; });
    });
    worker.join();
    delete gone;
    // QTRY_VERIFY spins the event loop until the queued function has run, and ranOn then shows
    // which thread ran it.
    QTRY_VERIFY(ranOn != nullptr);
    QCOMPARE(ranOn, QCoreApplication::instance()->thread());
    // A further event pass gives the call queued for the deleted receiver every chance to arrive
    // before droppedRuns is checked.
    QCoreApplication::processEvents();
    QCOMPARE(droppedRuns, 0);
    // A null function is accepted and nothing is queued or run.
    TCorvaneApi::QueueOnUi(this, nullptr); // nothing to run: nothing happens
}

void tst_CorvaneApiHelpers::getCodeDescription()
{
    std::optional<QPair<QString, QString>> got;
    THttpResult raw;
    // The pairs become request parameters. The callback receives the interpreted code and
    // description along with the raw reply.
    TCorvaneApi::GetCodeDescriptionAsync(
        QStringLiteral("Licencing/CheckApplicationVersion"),
        {{QStringLiteral("App_ID"), QStringLiteral("Pelvoro")}, {QStringLiteral("Local_Version"), "4.9.0.0"}},
        QStringLiteral("Could not check application version"), this,
        [&](const QString &code, const QString &description, const THttpResult &r) {
            got = qMakePair(code, description);
            raw = r;
        });
    QTRY_VERIFY(got.has_value());
    // For this app and local version the sandbox's data answers "Need to Upgrade" with a plain
    // 200.
    QCOMPARE(got->first, QStringLiteral("Need to Upgrade"));
    QCOMPARE(raw.StatusCode, 200);
}

void tst_CorvaneApiHelpers::getStringField()
{
    std::optional<QString> got;
    TCorvaneApi::GetJsonStringFieldAsync(QStringLiteral("Licencing/GetApplicationDownloadURL"),
                                         {{QStringLiteral("App_ID"), QStringLiteral("Pelvoro")}}, QStringLiteral("URL"),
                                         QStringLiteral("https://default.example/"), this,
                                         [&](const QString &value, const THttpResult &) { got = value; });
    QTRY_VERIFY(got.has_value());
    // The demo's address is the sandbox's own test package.
    QCOMPARE(*got, m_sandbox->baseUrl() + QStringLiteral("Updates/Corvane_Pelvoro_Test_Package.deb"));

    // A failure gives the default and no error text at all.
    m_sandbox->script(QStringLiteral("Licencing/GetApplicationDownloadURL"), {503, ""});
    got.reset();
    TCorvaneApi::GetJsonStringFieldAsync(QStringLiteral("Licencing/GetApplicationDownloadURL"), {},
                                         QStringLiteral("URL"), QStringLiteral("https://default.example/"), this,
                                         [&](const QString &value, const THttpResult &) { got = value; });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(*got, QStringLiteral("https://default.example/"));
}

void tst_CorvaneApiHelpers::getIntField()
{
    std::optional<QPair<int, QString>> got;
    TCorvaneApi::GetJsonIntFieldAsync(
        QStringLiteral("Invoicing/GetCountUnPaidInvoices"), {{QStringLiteral("Customer_ID"), m_sandbox->customerId()}},
        QStringLiteral("Unpaid_Count"), 0, QStringLiteral("We Could Not Check Your Bills"), this,
        [&](int value, const QString &error, const THttpResult &) { got = qMakePair(value, error); });
    QTRY_VERIFY(got.has_value());
    // Any value other than 2 shows a failure, since a failure would give the default 0 instead.
    QCOMPARE(got->first, 2);
    QCOMPARE(got->second, QString());
}

void tst_CorvaneApiHelpers::getJsonArray()
{
    std::optional<QString> error;
    std::optional<TJson> array;
    TCorvaneApi::GetJsonArrayAsync(QStringLiteral("RestaurantSettings/GetReasons"),
                                   {{QStringLiteral("Restaurant_ID"), m_sandbox->restaurantId()},
                                    {QStringLiteral("Reason_Category"), QStringLiteral("Void Reasons")}},
                                   QStringLiteral("We Could Not Load Reasons"), this,
                                   [&](const std::optional<TJson> &value, const QString &e, const THttpResult &) {
                                       array = value;
                                       error = e;
                                   });
    // error is awaited rather than array because it is assigned on every completion, whether the
    // request succeeded or failed.
    QTRY_VERIFY(error.has_value());
    QCOMPARE(*error, QString());
    // The sandbox holds four void reasons for its restaurant.
    QVERIFY(array && array->size() == 4);

    // Another restaurant's id is refused by the back office, in its own words.
    error.reset();
    TCorvaneApi::GetJsonArrayAsync(QStringLiteral("RestaurantSettings/GetReasons"),
                                   {{QStringLiteral("Restaurant_ID"), QStringLiteral("999")}},
                                   QStringLiteral("We Could Not Load Reasons"), this,
                                   [&](const std::optional<TJson> &value, const QString &e, const THttpResult &r) {
                                       // array and error are assigned before the status check, so
                                       // the wait ends even if that check fails inside the
                                       // callback.
                                       array = value;
                                       error = e;
                                       QCOMPARE(r.StatusCode, 403);
                                   });
    QTRY_VERIFY(error.has_value());
    QVERIFY(!array.has_value());
    // The 403 body's own message is passed through as the error, following the 4xx rule in the
    // friendlyApiError rows.
    QCOMPARE(*error, QStringLiteral("Restaurant_ID 999 is not this station's restaurant."));
}

void tst_CorvaneApiHelpers::largeReplyIsRefused()
{
    // 15 MB of 400 objects of 4,000 members each: within the reply cap and each object within its bound, but it
    // took 24 s to read, past the request's own deadline. Refused once it arrives, saying why (how fast is
    // measured in bench/json_replies).
    QByteArray object = "{";
    for (int i = 0; i < 4000; ++i)
        object += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
    object += "}";
    SandboxAnswer huge;
    // Each object's members "k0":0 to "k3999":0 take 38,891 bytes with braces and commas. 400
    // objects plus separators come to 15,556,801 bytes.
    huge.body = "[" + (object + ",").repeated(399) + object + "]";
    // 15,556,801 exceeds 14 MiB (14,680,064 bytes) but stays under the reply cap, so the size
    // limit cannot be what refuses the reply.
    QVERIFY(huge.body.size() > 14 * 1024 * 1024 && huge.body.size() < TApiHttp::DefaultMaxReplyBytes);
    m_sandbox->script(QStringLiteral("RestaurantSettings/GetReasons"), huge);
    std::optional<QString> error;
    std::optional<TJson> array;
    TCorvaneApi::GetJsonArrayAsync(QStringLiteral("RestaurantSettings/GetReasons"),
                                   {{QStringLiteral("Restaurant_ID"), m_sandbox->restaurantId()}},
                                   QStringLiteral("We Could Not Load Reasons"), this,
                                   [&](const std::optional<TJson> &value, const QString &e, const THttpResult &r) {
                                       array = value;
                                       error = e;
                                       // Status 200 shows the transfer itself succeeded, so the
                                       // refusal comes from reading the JSON.
                                       QCOMPARE(r.StatusCode, 200);
                                   });
    // Sending and reading 15 MB takes a loaded machine a while; the refusal is what counts here.
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 60000);
    // No partial array is delivered alongside the error.
    QVERIFY(!array.has_value());
    QVERIFY2(error->startsWith(QStringLiteral("Invalid JSON response: a JSON reply whose objects are too large "
                                              "together to be read in time")),
             qPrintable(*error));
    // Dropping the huge script here keeps it from being served again before init clears scripts
    // for the next test.
    m_sandbox->clearScripts();
}

void tst_CorvaneApiHelpers::postJsonObject()
{
    std::optional<QString> error;
    qint64 newId = 0;
    // Posts the fields as multipart form data. The callback receives the reply object, from which
    // Address_ID is read.
    TCorvaneApi::PostMultipartJsonObjectAsync(
        QStringLiteral("DeliveryAddresses/AddDeliveryAddress"),
        {{QStringLiteral("Customer_ID"), m_sandbox->customerId()},
         {QStringLiteral("Restaurant_ID"), m_sandbox->restaurantId()},
         {QStringLiteral("Phone_Number"), QStringLiteral("+966500000001")},
         {QStringLiteral("Customer_Name"), QString::fromUtf8("سارة")}},
        QStringLiteral("Failed to create address"), this,
        [&](const std::optional<TJson> &obj, const QString &e, const THttpResult &) {
            error = e;
            if (obj)
                newId = CorvaneJsonSafe::GetInt64(*obj, "Address_ID");
        });
    QTRY_VERIFY(error.has_value());
    QCOMPARE(*error, QString());
    // Values of 3 or less are rejected, along with the 0 the id keeps if no object arrives.
    QVERIFY(newId > 3);
    // The sandbox records what it received, which shows the non-ASCII name and the leading +
    // survived the multipart encoding unchanged.
    const SandboxRequest req = *m_sandbox->lastRequest(QStringLiteral("DeliveryAddresses/AddDeliveryAddress"));
    QCOMPARE(req.field("Phone_Number"), QStringLiteral("+966500000001"));
    QCOMPARE(req.field("Customer_Name"), QString::fromUtf8("سارة"));
}

void tst_CorvaneApiHelpers::postMessageAsCodeDescription()
{
    std::optional<QPair<QString, QString>> got;
    TCorvaneApi::PostMultipartMessageAsCodeDescAsync(
        QStringLiteral("Notifications/RegisterNotification"),
        {{QStringLiteral("Device_Token"), m_sandbox->deviceToken()},
         {QStringLiteral("Notification_ID"), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")},
         {QStringLiteral("Notification_Kind"), QStringLiteral("ChangeWorkingDay")},
         {QStringLiteral("Notification_Message"), QStringLiteral("Working Date has been changed:")}},
        QStringLiteral("Notification failed"), this,
        [&](const QString &code, const QString &description, const THttpResult &) {
            got = qMakePair(code, description);
        });
    // The sandbox replies with a message member, which becomes the description under code "OK".
    QTRY_VERIFY(got.has_value());
    QCOMPARE(got->first, QStringLiteral("OK"));
    QCOMPARE(got->second, QStringLiteral("Notification registered"));
    // Exactly one notification is stored, so the request reached the sandbox once.
    QCOMPARE(m_sandbox->stored()["notifications"].size(), size_t(1));
}

void tst_CorvaneApiHelpers::postOk()
{
    // Sends one PIN check and returns its error text, which is empty on success.
    auto check = [this](const QString &pin) {
        std::optional<QString> error;
        TCorvaneApi::PostMultipartOkAsync(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                                          {{QStringLiteral("Customer_ID"), m_sandbox->customerId()},
                                           {QStringLiteral("Restaurant_ID"), m_sandbox->restaurantId()},
                                           {QStringLiteral("User_ID"), QStringLiteral("101")},
                                           {QStringLiteral("PIN"), pin}},
                                          QStringLiteral("Validation Failed"), this,
                                          [&](const QString &e, const THttpResult &) { error = e; });
        // qWaitFor gives up after 10 s. The placeholder text then shows as a readable QCOMPARE
        // mismatch instead of dereferencing an empty optional.
        if (!QTest::qWaitFor([&] { return error.has_value(); }, 10000))
            return QStringLiteral("<no completion>");
        return *error;
    };
    QCOMPARE(check(QStringLiteral("1234")), QString());
    // A wrong PIN gives the problem detail's own text, as in the "400 problem details" row.
    QCOMPARE(check(QStringLiteral("9999")), QStringLiteral("The PIN is not correct."));
}

void tst_CorvaneApiHelpers::completionDroppedWithItsReceiver()
{
    // The scripted answer is a valid empty array, so a completion, if one were delivered, would be
    // an ordinary success.
    m_sandbox->script(QStringLiteral("RestaurantSettings/GetReasons"), {200, "[]", "application/json", 300});
    int calls = 0;
    auto *dialog = new QObject;
    TCorvaneApi::GetJsonArrayAsync(
        QStringLiteral("RestaurantSettings/GetReasons"), {}, QStringLiteral("D"), dialog,
        [&](const std::optional<TJson> &, const QString &, const THttpResult &) { ++calls; });
    // The receiver is deleted while the request is still in flight.
    delete dialog;
    // After the request finishes and late events are let in, calls must still be 0: the completion
    // was dropped with its receiver.
    QVERIFY(TApiHttp::WaitForPendingRequests(10000));
    letLateEventsArrive();
    QCOMPARE(calls, 0);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_CorvaneApiHelpers)
#include "tst_corvaneapihelpers.moc"
