// The remote-approval requests against the sandbox back office: the managers, the request with its fields in
// order, the status, every way they fail, and the refusals that send nothing (no manager, no request id).

#include "api/ApiHttp.h"
#include "api/ApprovalService.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>
#include <optional>

namespace {

// Outcome of one initiate call: id is set on success, error otherwise; the helper fills error with
// "no answer" when the callback never ran, so a hung call fails the comparisons instead of
// blocking.
struct TInitiated {
    QString id;
    QString error;
};

// Outcome of one status check; on a failure, status still carries what the service reported (the
// data rows expect Status "Error" and empty Notes).
struct TChecked {
    TApprovalStatusDto status;
    QString error;
};

} // namespace

class tst_ApprovalService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void approvers();
    void approversFromJson();
    void approversFail();
    void initiate();
    void initiateFailures_data();
    void initiateFailures();
    void noManagerSendsNothing();
    void status_data();
    void status();
    void emptyRequestIdSendsNothing();

private:
    TInitiated initiate(const TApprovalRequest &request);
    TChecked check(const QString &id);
    TApprovalRequest demoRequest() const;

    // Created once in initTestCase and shared by every test; init resets its recorded requests and
    // scripts between tests.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

// The sandbox must be up before any test runs; if it is not, its own error string is printed and
// the whole class stops here.
void tst_ApprovalService::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

// Runs before each test: recorded requests and scripted answers are cleared so that lastRequest,
// requestsTo and any scripted failure only ever reflect the current test.
void tst_ApprovalService::init()
{
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

// Waits up to 20 s for outstanding HTTP calls, then lets queued events run, so no callback from
// this test fires during the next one; a call still pending fails the current test.
void tst_ApprovalService::cleanup()
{
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

// Ids come from the sandbox so the back office accepts them, and Target_Manager_ID 101 is the
// first approver the sandbox offers. Request_Details is built by the service itself; initiate()
// checks the text it yields.
TApprovalRequest tst_ApprovalService::demoRequest() const
{
    TApprovalRequest r;
    r.Customer_ID = m_sandbox->customerId();
    r.Restaurant_ID = m_sandbox->restaurantId();
    r.Outlet_ID = m_sandbox->outletId();
    r.Requester_Name = QStringLiteral("Sami Nasser");
    r.Target_Manager_ID = 101;
    r.Request_Type = QStringLiteral("Supervisor_VoidAfterKitchen");
    r.Request_Details = TApprovalService::RequestDetails(r.Requester_Name, r.Request_Type);
    r.Reason_Text = QStringLiteral("Wrong item ordered");
    return r;
}

// Turns the asynchronous call into a blocking one: the callback writes into the local optional and
// qWaitFor spins the event loop until it is set or 10 s pass.
TInitiated tst_ApprovalService::initiate(const TApprovalRequest &request)
{
    std::optional<TInitiated> result;
    // The context object lives only for this call; it is passed to the service together with the
    // callback.
    QObject context;
    TApprovalService::InitiateRequestAsync(request, &context, [&result](const QString &id, const QString &error) {
        result = TInitiated{id, error};
    });
    (void)QTest::qWaitFor([&result] { return result.has_value(); }, 10000);
    // When the wait times out, an empty id with "no answer" is returned, so the caller's checks
    // fail with a readable message.
    return result.value_or(TInitiated{QString(), QStringLiteral("no answer")});
}

// Same blocking pattern as initiate, for a status check; a timeout yields a default status with
// "no answer".
TChecked tst_ApprovalService::check(const QString &id)
{
    std::optional<TChecked> result;
    QObject context;
    TApprovalService::CheckStatusAsync(id, &context, [&result](const TApprovalStatusDto &status, const QString &error) {
        result = TChecked{status, error};
    });
    (void)QTest::qWaitFor([&result] { return result.has_value(); }, 10000);
    return result.value_or(TChecked{TApprovalStatusDto(), QStringLiteral("no answer")});
}

void tst_ApprovalService::approvers()
{
    std::optional<TApproversDataSet> rows;
    // Sentinel value: an empty error alone cannot tell "succeeded" from "callback never ran", so
    // the wait below looks for a change from this text.
    QString error = QStringLiteral("not called");
    QObject context;
    TApprovalService::GetApproversAsync(m_sandbox->outletId(), QStringLiteral("Supervisor_VoidAfterKitchen"),
                                        QStringLiteral("No managers"), &context,
                                        [&](std::optional<TApproversDataSet> a, const QString &e, const THttpResult &) {
                                            rows = std::move(a);
                                            error = e;
                                        });
    QTRY_VERIFY(error != QLatin1String("not called"));
    QVERIFY(error.isEmpty());
    QVERIFY(rows);
    // The blocked supervisor is not offered; the answer's order is kept.
    QCOMPARE(rows->size(), 2);
    QCOMPARE(rows->at(0).Manager_ID, 101);
    QCOMPARE(rows->at(0).Manager_Name, QStringLiteral("Layla Haddad"));
    QCOMPARE(rows->at(1).Manager_Name, QStringLiteral("Rana Aziz"));
    // Checks that the outlet and permission type reach the back office as query values; this
    // assumes the call was recorded, since the pointer is used unchecked.
    const auto request = m_sandbox->lastRequest(QStringLiteral("Approvals/GetApprovers"));
    QCOMPARE(request->queryValue(QStringLiteral("Outlet_ID")), m_sandbox->outletId());
    QCOMPARE(request->queryValue(QStringLiteral("Permission_Type")), QStringLiteral("Supervisor_VoidAfterKitchen"));
}

void tst_ApprovalService::approversFromJson()
{
    // Five members: two are not objects, one lacks Manager_ID, and one uses lower-case keys with
    // the id as a string.
    const TJson array = *CorvaneJsonSafe::ParseJson(QStringLiteral(
        R"([{"Manager_ID":7,"Manager_Name":"A","Manager_Email":"a@x","Notifications_Language":"ar"}, 5, "x",)"
        R"( {"Manager_Name":"No id"}, {"manager_id":"12","manager_name":"Lower"}])"));
    const TApproversDataSet rows = TApprovalService::ApproversFromJson(array);
    QCOMPARE(rows.size(), 3); // members that are not objects are skipped
    QCOMPARE(rows[0].Manager_ID, 7);
    QCOMPARE(rows[0].Notifications_Language, QStringLiteral("ar"));
    // A missing Manager_ID becomes 0 and a missing email an empty string rather than dropping the
    // row.
    QCOMPARE(rows[1].Manager_ID, 0);
    QCOMPARE(rows[1].Manager_Email, QString());
    // Lower-case keys are matched and the string "12" is read as the number 12.
    QCOMPARE(rows[2].Manager_ID, 12);
    QCOMPARE(rows[2].Manager_Name, QStringLiteral("Lower"));
}

// With a scripted 404 and an empty body there is nothing to parse, so the callback gets no rows
// and the caller's fallback text with the status code appended.
void tst_ApprovalService::approversFail()
{
    m_sandbox->script(QStringLiteral("Approvals/GetApprovers"), {404, QByteArray()});
    QString error;
    bool done = false;
    QObject context;
    TApprovalService::GetApproversAsync(
        m_sandbox->outletId(), QStringLiteral("Supervisor_ReOpenOrder"),
        QStringLiteral("We did not find any manager with the required authority"), &context,
        [&](std::optional<TApproversDataSet> rows, const QString &e, const THttpResult &) {
            QVERIFY(!rows);
            error = e;
            done = true;
        });
    QTRY_VERIFY(done);
    QCOMPARE(error, QStringLiteral("We did not find any manager with the required authority (HTTP 404)"));
}

// Sends the demo request to the sandbox, then checks the multipart fields in their exact order and
// values, and that the returned id can be queried.
void tst_ApprovalService::initiate()
{
    const TInitiated sent = initiate(demoRequest());
    QVERIFY2(sent.error.isEmpty(), qPrintable(sent.error));
    QVERIFY(!sent.id.isEmpty());
    const auto request = m_sandbox->lastRequest(QStringLiteral("Approvals/InitiateRequest"));
    QVERIFY(request);
    QVERIFY(request->contentType.startsWith(QStringLiteral("multipart/form-data")));
    QCOMPARE(request->fieldNames(),
             QStringList({"Customer_ID", "Restaurant_ID", "Outlet_ID", "Requester_Name", "Target_Manager_ID",
                          "Request_Type", "Request_Details", "Reason_Text"}));
    // Numbers travel as decimal text in the form data.
    QCOMPARE(request->field(QStringLiteral("Target_Manager_ID")), QStringLiteral("101"));
    QCOMPARE(request->field(QStringLiteral("Request_Details")),
             QStringLiteral("Sami Nasser is requesting approval for Supervisor_VoidAfterKitchen"));
    QCOMPARE(request->field(QStringLiteral("Reason_Text")), QStringLiteral("Wrong item ordered"));
    // The request can be asked about: pending until the manager answers.
    const TChecked pending = check(sent.id);
    QVERIFY(pending.error.isEmpty());
    QCOMPARE(pending.status.Status, QStringLiteral("Pending"));
}

// 200 answers without a usable Request_ID (missing, whitespace only, or null) give the generic
// failure; a non-object body is reported as invalid JSON. A 400 with a "detail" passes that text
// through, a 500 gives a fixed support message, and a 404 with no body gives the generic text plus
// the code.
void tst_ApprovalService::initiateFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("no Request_ID") << 200 << QByteArray(R"({"Message":"sent"})") << "Failed to send request";
    QTest::newRow("empty Request_ID") << 200 << QByteArray(R"({"Request_ID":"  "})") << "Failed to send request";
    QTest::newRow("null Request_ID") << 200 << QByteArray(R"({"Request_ID":null})") << "Failed to send request";
    QTest::newRow("not an object") << 200 << QByteArray(R"(["R-1"])") << "Invalid JSON response";
    QTest::newRow("refused") << 400 << QByteArray(R"({"detail":"The chosen manager cannot approve this request."})")
                             << "The chosen manager cannot approve this request.";
    QTest::newRow("server error") << 500 << QByteArray() << "Server Internal Error (500). Please contact support.";
    QTest::newRow("no reason") << 404 << QByteArray() << "Failed to send request (HTTP 404)";
}

void tst_ApprovalService::initiateFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_sandbox->script(QStringLiteral("Approvals/InitiateRequest"), {status, body});
    const TInitiated sent = initiate(demoRequest());
    QCOMPARE(sent.error, error);
    // Every failure row must leave the id empty, so callers cannot mistake a failure for a sent
    // request.
    QVERIFY(sent.id.isEmpty());
}

// Manager id 0 is refused before anything is sent; after late events are given time to arrive, the
// sandbox must have recorded no InitiateRequest.
void tst_ApprovalService::noManagerSendsNothing()
{
    TApprovalRequest request = demoRequest();
    request.Target_Manager_ID = 0;
    const TInitiated sent = initiate(request);
    QCOMPARE(sent.error, QStringLiteral("Failed to send request"));
    QVERIFY(sent.id.isEmpty());
    letLateEventsArrive();
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("Approvals/InitiateRequest")).isEmpty());
}

// Either "Status"/"Notes" or lower-case keys are accepted, and the status text is passed on
// unchanged (upper-case "APPROVED" stays so). Any failure sets Status to "Error" with empty Notes,
// even when a 500 body holds a status.
void tst_ApprovalService::status_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("notes");
    QTest::newRow("approved") << 200 << QByteArray(R"({"Status":"APPROVED","Notes":"ok"})") << ""
                              << "APPROVED"
                              << "ok";
    QTest::newRow("declined") << 200 << QByteArray(R"({"status":"Declined","notes":"busy"})") << ""
                              << "Declined"
                              << "busy";
    QTest::newRow("server error") << 500 << QByteArray(R"({"Status":"Approved"})") << "Check Status Failed"
                                  << "Error"
                                  << "";
    QTest::newRow("not found") << 404 << QByteArray() << "Check Status Failed"
                               << "Error"
                               << "";
    QTest::newRow("not an object") << 200 << QByteArray(R"(["Approved"])") << "Invalid JSON response"
                                   << "Error"
                                   << "";
    QTest::newRow("not JSON") << 200 << QByteArray("Approved") << "Invalid JSON response"
                              << "Error"
                              << "";
}

void tst_ApprovalService::status()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, answer);
    QFETCH(QString, notes);
    m_sandbox->script(QStringLiteral("Approvals/CheckStatus"), {status, body});
    const TChecked checked = check(QStringLiteral("R-1"));
    QCOMPARE(checked.error, error);
    QCOMPARE(checked.status.Status, answer);
    QCOMPARE(checked.status.Notes, notes);
    // The id must reach the back office as the Request_ID query value.
    QCOMPARE(m_sandbox->lastRequest(QStringLiteral("Approvals/CheckStatus"))->queryValue(QStringLiteral("Request_ID")),
             QStringLiteral("R-1"));
}

// A success is scripted so that a request sent by mistake would show up in the sandbox; an empty
// id must fail locally with "Error" and never reach the back office.
void tst_ApprovalService::emptyRequestIdSendsNothing()
{
    m_sandbox->script(QStringLiteral("Approvals/CheckStatus"), {200, R"({"Status":"Approved"})"});
    const TChecked checked = check(QString());
    QCOMPARE(checked.error, QStringLiteral("Check Status Failed"));
    QCOMPARE(checked.status.Status, QStringLiteral("Error"));
    letLateEventsArrive();
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("Approvals/CheckStatus")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ApprovalService)
#include "tst_approvalservice.moc"
