// The remote approval against the sandbox back office, with the seconds played by hand: the status checks
// every third second of the waiting period, the manager's answers in any letter case, the end of the
// period, failed checks, failed requests, answers that come late for an earlier request, and the dialog.

#include "api/ApiHttp.h"
#include "controls/ReasonListWidget.h"
#include "controls/StyleManagerUnit.h"
#include "core/TickSource.h"
#include "login/RemoteApprovalController.h"
#include "loginforms/GeneralApprovalDialogUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Each request to this route carries the Request_ID it asks about, and checks() counts the
// requests the sandbox recorded here.
const QString StatusRoute = QStringLiteral("Approvals/CheckStatus");
const QString InitiateRoute = QStringLiteral("Approvals/InitiateRequest");
// Every controller and dialog here is given this role, and approved() expects it unchanged as
// Request_Type and inside Request_Details.
const QString VoidRole = QStringLiteral("Supervisor_VoidAfterKitchen");

// Builds a 200 answer whose JSON body has Status and Notes. times and delayMs go to the sandbox as
// how many checks the answer serves and how long it waits before replying, so approved() can put a
// single "Pending" ahead of the answer that ends the wait.
SandboxAnswer statusAnswer(const char *status, const char *notes = "", int times = -1, int delayMs = 0)
{
    // status and notes are pasted into the JSON unescaped, so callers pass plain words such as
    // "Pending" or "busy".
    SandboxAnswer a{200, QByteArray(R"({"Status":")") + status + R"(","Notes":")" + notes + R"("})"};
    a.times = times;
    a.delayMs = delayMs;
    return a;
}

} // namespace

// Lets noManagers_data() hold SandboxAnswer in a column and lets noManagers() read it with QFETCH.
Q_DECLARE_METATYPE(SandboxAnswer)

class tst_RemoteApproval : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pollSchedule_data();
    void pollSchedule();
    void approved_data();
    void approved();
    void declined();
    void failedCheckIsSkipped();
    void lateAnswerForAnEarlierRequest();
    void requestFails_data();
    void requestFails();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void noManagers_data();
    void noManagers();
    void cancelWhileWaiting();
    void dialog();
    void realSecondsAgainstTheSandbox();

private:
    // Builds a controller for the given waiting period, driven by m_ticks, and returns only after
    // its approvers have loaded.
    std::unique_ptr<TRemoteApprovalController> make(int period);
    // Plays `count` seconds, each with its status check answered before the next.
    void play(int count);
    // Blocks until the shared HTTP client has no request left, then delivers the events of those
    // replies.
    void waitForAnswers();
    // Counts the status checks the sandbox has received since init() cleared its record.
    int checks() const { return m_sandbox->requestsTo(StatusRoute).size(); }

    // Started once for the whole run, while init() renews m_ticks and m_messages for every test.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Seconds played by hand: nothing ticks until a test calls fire(), so the order of checks,
    // answers and expiry is fixed.
    std::unique_ptr<TManualTickSource> m_ticks;
    // Texts the controller sends through its message port, in order, so a test can compare the
    // whole list and catch any extra message.
    QStringList m_messages;
};

void tst_RemoteApproval::initTestCase()
{
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Every test talks to the sandbox, so the run stops here with the sandbox's error text if it
    // did not start.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_RemoteApproval::init()
{
    m_sandbox->configureClients(5000);
    // Clearing scripts and the request record keeps counts such as checks() and
    // requestsTo(InitiateRoute) from carrying over from the previous test.
    m_sandbox->clearScripts();
    m_sandbox->clearRequests();
    // The manager takes their time unless a test says otherwise.
    m_sandbox->script(StatusRoute, statusAnswer("Pending"));
    // A fresh tick source per test, so one left active by an earlier test cannot start the next
    // one partway through a countdown.
    m_ticks = std::make_unique<TManualTickSource>();
    m_messages.clear();
}

void tst_RemoteApproval::cleanup()
{
    // Answers still on their way from the test just run are waited for and delivered here, before
    // the tick source they may touch is reset.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
    m_ticks.reset();
}

std::unique_ptr<TRemoteApprovalController> tst_RemoteApproval::make(int period)
{
    TTerminalScope scope;
    scope.Tenant = TTenant::fromText(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
    scope.LoggedIn_Waiter_ID = QStringLiteral("103");
    scope.LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
    scope.Remote_Approval_Waiting_Period = period;
    TControllerPorts ports;
    // Collects each message instead of showing it, which is how the tests read refusals, expiry
    // and declines.
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    auto c = std::make_unique<TRemoteApprovalController>(scope, VoidRole, ports, m_ticks.get());
    QSignalSpy loaded(c.get(), &TRemoteApprovalController::approversLoaded);
    c->LoadApprovers();
    // On failure QVERIFY returns from the enclosing function, which cannot compile in a function
    // that returns a pointer, so it runs inside a lambda returning void.
    [&] { QVERIFY(loaded.wait(10000)); }();
    return c;
}

void tst_RemoteApproval::waitForAnswers()
{
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void tst_RemoteApproval::play(int count)
{
    // Stops as soon as the tick source goes inactive, so asking for more seconds than a request
    // lasts, as pollSchedule() does with period + 5, plays no tick after an expiry or an answer.
    for (int i = 0; i < count && m_ticks->isActive(); ++i) {
        m_ticks->fire();
        waitForAnswers();
    }
}

// The counts follow from a check going out on each tick that leaves a positive multiple of 3
// seconds. 180 gives checks at 177, 174 down to 3, which is 59. 4 gives one check at 3 left. 3
// gives none, because 3 left is the starting value and no tick produces it. 0 expires with no
// check.
void tst_RemoteApproval::pollSchedule_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("checks");
    QTest::newRow("4 s") << 4 << 1;
    QTest::newRow("180 s") << 180 << 59;
    QTest::newRow("3 s") << 3 << 0;
    QTest::newRow("0 s") << 0 << 0;
}

void tst_RemoteApproval::pollSchedule()
{
    QFETCH(int, period);
    QFETCH(int, checks);
    auto c = make(period);
    QCOMPARE(c->state(), TRemoteApprovalState::Idle);
    QSignalSpy countdown(c.get(), &TRemoteApprovalController::countdown);
    c->RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    // Sending is set during the call itself, and Waiting only once the initiate answer has come
    // back, hence the QTRY.
    QCOMPARE(c->state(), TRemoteApprovalState::Sending);
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    QVERIFY(m_ticks->isActive());
    QCOMPARE(m_ticks->interval(), 1000);
    QCOMPARE(c->ExpireSeconds(), period);
    QVERIFY(!c->CurrentRequestID().isEmpty());
    if (period >= 4) {
        // The first check goes out with 3 seconds gone, and asks about this request.
        play(period - 4);
        // After period - 4 ticks, 4 seconds are left. For 180 the checks so far are at 177 down to
        // 6, which is 176 / 3 = 58 by integer division.
        QCOMPARE(this->checks(), period == 4 ? 0 : (period - 4) / 3);
        play(1);
        // The next tick leaves 3 seconds and sends one more check: 180 reaches (180 - 3) / 3 = 59,
        // and 4 reaches its only check.
        QCOMPARE(this->checks(), period == 4 ? 1 : (period - 3) / 3);
        QCOMPARE(m_sandbox->lastRequest(StatusRoute)->queryValue(QStringLiteral("Request_ID")), c->CurrentRequestID());
    }
    play(period + 5);
    QCOMPARE(this->checks(), checks);
    // Exactly one expiry message for every row, a period of 0 included.
    QCOMPARE(m_messages, QStringList{QStringLiteral("Request Expired. No response received.")});
    QCOMPARE(c->state(), TRemoteApprovalState::Idle);
    QVERIFY(!m_ticks->isActive());
    QVERIFY(!c->guard()->isBusy());
    // The last countdown reported is 0 when there was a waiting period, and -1 when the period is
    // 0.
    QCOMPARE(countdown.last().at(0).toInt(), period > 0 ? 0 : -1);
}

void tst_RemoteApproval::approved_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("Approved") << QByteArray("Approved");
    QTest::newRow("APPROVED") << QByteArray("APPROVED");
    QTest::newRow("approved") << QByteArray("approved");
}

void tst_RemoteApproval::approved()
{
    QFETCH(QByteArray, status);
    auto c = make(180);
    QSignalSpy approved(c.get(), &TRemoteApprovalController::approved);
    m_sandbox->clearScripts();
    m_sandbox->script(StatusRoute, statusAnswer("Pending", "", 1));
    m_sandbox->script(StatusRoute, statusAnswer(status.constData()));
    // The second manager of the list: the one who approves is the one asked.
    c->RequestApproval(1, true, QStringLiteral("Item returned cold"));
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    // Five seconds leave 175, so only the check at 177 has gone out, and it got the single
    // "Pending".
    play(5);
    QCOMPARE(approved.count(), 0);
    // The sixth second leaves 174. Its check gets the status in the letter case of this row and
    // ends the wait, with two checks in all.
    play(1);
    QCOMPARE(approved.count(), 1);
    // Row 1 of the controller is the second manager in the sandbox's list; in the dialog, combo
    // index 1 holds the first manager, 101.
    QCOMPARE(c->Selected_Approver_Name(), QStringLiteral("Rana Aziz"));
    QCOMPARE(c->Selected_Approver_ID(), 104);
    QCOMPARE(c->ChosenReason(), QStringLiteral("Item returned cold"));
    QVERIFY(!m_ticks->isActive());
    QVERIFY(m_messages.isEmpty());
    const auto sent = m_sandbox->lastRequest(InitiateRoute);
    QCOMPARE(sent->field(QStringLiteral("Target_Manager_ID")), QStringLiteral("104"));
    QCOMPARE(sent->field(QStringLiteral("Requester_Name")), QStringLiteral("Sami Nasser"));
    QCOMPARE(sent->field(QStringLiteral("Request_Type")), VoidRole);
    // Details are made of the requester's name, fixed words and the role.
    QCOMPARE(sent->field(QStringLiteral("Request_Details")),
             QStringLiteral("Sami Nasser is requesting approval for Supervisor_VoidAfterKitchen"));
    QCOMPARE(sent->field(QStringLiteral("Reason_Text")), QStringLiteral("Item returned cold"));
    QCOMPARE(checks(), 2);
}

void tst_RemoteApproval::declined()
{
    auto c = make(180);
    QSignalSpy approved(c.get(), &TRemoteApprovalController::approved);
    m_sandbox->clearScripts();
    m_sandbox->script(StatusRoute, statusAnswer("Declined", "busy"));
    c->RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    // Three seconds leave 177, so one check goes out, and it is declined with the note "busy".
    play(3);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Manager Declined the request.\nNote: busy")});
    QCOMPARE(c->state(), TRemoteApprovalState::Idle);
    QVERIFY(!m_ticks->isActive());
    QCOMPARE(approved.count(), 0);
    // A new request can be sent, and it is a new one.
    const QString first = c->CurrentRequestID();
    m_sandbox->clearScripts();
    m_sandbox->script(StatusRoute, statusAnswer("Approved"));
    c->RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    // The second request is sent again, gets its own Request_ID, and is approved at its own check
    // at 177.
    QVERIFY(c->CurrentRequestID() != first);
    play(3);
    QCOMPARE(approved.count(), 1);
}

void tst_RemoteApproval::failedCheckIsSkipped()
{
    auto c = make(180);
    QSignalSpy approved(c.get(), &TRemoteApprovalController::approved);
    m_sandbox->clearScripts();
    // A 500 and a JSON body that is not an object are each served once, then "Approved" follows.
    m_sandbox->script(StatusRoute, {500, R"({"detail":"down"})", QStringLiteral("application/json"), 0, false, 1});
    m_sandbox->script(StatusRoute, {200, R"(["not an object"])", QStringLiteral("application/json"), 0, false, 1});
    m_sandbox->script(StatusRoute, statusAnswer("Approved"));
    c->RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    // Six seconds cover the checks at 177 and 174, the two that fail; neither ends the wait or
    // posts a message.
    play(6);
    QCOMPARE(checks(), 2);
    QCOMPARE(c->state(), TRemoteApprovalState::Waiting);
    QVERIFY(m_messages.isEmpty());
    // The check at 171 gets "Approved".
    play(3);
    QCOMPARE(approved.count(), 1);
}

// Request A expires while its last status check is still on its way; request B is sent at once. The late
// "Approved" of A must not approve B, which was sent to someone else.
void tst_RemoteApproval::lateAnswerForAnEarlierRequest()
{
    auto c = make(4);
    QSignalSpy approved(c.get(), &TRemoteApprovalController::approved);
    m_sandbox->clearScripts();
    // A's only check is answered "Approved" after 1.5 s, and every later check, B's included, gets
    // "Pending".
    m_sandbox->script(StatusRoute, statusAnswer("Approved", "for A", 1, 1500));
    m_sandbox->script(StatusRoute, statusAnswer("Pending"));
    c->RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    const QString a = c->CurrentRequestID();
    m_ticks->fire(); // 3 s left: the check of A goes out, and its answer takes 1.5 s
    // Three more seconds bring A to 0 without waiting for the delayed answer, so A expires while
    // its check is still unanswered.
    m_ticks->fire(3);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Request Expired. No response received.")});
    // Sent to the second manager right after the expiry, while A's answer is still on its way.
    c->RequestApproval(1, true, QStringLiteral("Wrong item ordered"));
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    QVERIFY(c->CurrentRequestID() != a);
    waitForAnswers(); // A's late "Approved" arrives now
    QCOMPARE(approved.count(), 0);
    QCOMPARE(c->state(), TRemoteApprovalState::Waiting);
    // B's own check at 3 seconds left gets "Pending", so nothing approves it.
    play(1);
    QCOMPARE(approved.count(), 0);
    // The first status request the sandbox recorded asked about A, which shows the late "Approved"
    // belonged to A.
    QCOMPARE(m_sandbox->requestsTo(StatusRoute).first().queryValue(QStringLiteral("Request_ID")), a);
}

void tst_RemoteApproval::requestFails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("no Request_ID") << 200 << QByteArray(R"({"Message":"sent"})") << "Error: Failed to send request";
    QTest::newRow("empty Request_ID") << 200 << QByteArray(R"({"Request_ID":""})") << "Error: Failed to send request";
    QTest::newRow("server error") << 500 << QByteArray()
                                  << "Error: Server Internal Error (500). Please contact support.";
}

// A request that failed, including one whose answer names no request, is never waited on.
void tst_RemoteApproval::requestFails()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    auto c = make(180);
    // Each row scripts its own initiate answer, while status keeps answering "Approved", so any
    // check that did go out would approve.
    m_sandbox->script(InitiateRoute, {status, body});
    m_sandbox->script(StatusRoute, statusAnswer("Approved"));
    QSignalSpy approved(c.get(), &TRemoteApprovalController::approved);
    c->RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    // The message follows the failed answer later, hence QTRY.
    QTRY_COMPARE(m_messages, QStringList{text});
    QCOMPARE(c->state(), TRemoteApprovalState::Idle);
    QVERIFY(!m_ticks->isActive());
    QVERIFY(!c->guard()->isBusy());
    // The controller stopped the ticks, so they are started again by hand to show that the failed
    // request gets no check even while seconds keep coming.
    m_ticks->start(1000);
    play(6);
    QCOMPARE(checks(), 0);
    QCOMPARE(approved.count(), 0);
}

void tst_RemoteApproval::refusedBeforeSending_data()
{
    QTest::addColumn<QByteArray>("approvers");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("haveReasons");
    QTest::addColumn<QString>("text");
    // Rows: no reasons at all; no row chosen (-1); a manager whose id is not a number; a manager
    // whose id is 0. The last two are refused as if no manager had been chosen.
    QTest::newRow("no reasons") << QByteArray() << 0 << false << "Please Add Reason!";
    QTest::newRow("Choose Manager") << QByteArray() << -1 << true << "Please Choose Manager!";
    QTest::newRow("manager without an id")
        << QByteArray(R"([{"Manager_Name":"Ghost","Manager_ID":"x"}])") << 0 << true << "Please Choose Manager!";
    QTest::newRow("manager 0") << QByteArray(R"([{"Manager_Name":"Zero","Manager_ID":0}])") << 0 << true
                               << "Please Choose Manager!";
}

void tst_RemoteApproval::refusedBeforeSending()
{
    QFETCH(QByteArray, approvers);
    QFETCH(int, row);
    QFETCH(bool, haveReasons);
    QFETCH(QString, text);
    // Rows with no approvers text leave the sandbox's own list of approvers in place.
    if (!approvers.isEmpty())
        m_sandbox->script(QStringLiteral("Approvals/GetApprovers"), {200, approvers});
    auto c = make(180);
    c->RequestApproval(row, haveReasons, QStringLiteral("Wrong item ordered"));
    // The refusal comes during the call, so the message is there at once with no waiting.
    QCOMPARE(m_messages, QStringList{text});
    QCOMPARE(c->state(), TRemoteApprovalState::Idle);
    // Gives any request that might have gone out time to reach the sandbox before its record is
    // read.
    letLateEventsArrive();
    QVERIFY(m_sandbox->requestsTo(InitiateRoute).isEmpty());
}

void tst_RemoteApproval::noManagers_data()
{
    QTest::addColumn<SandboxAnswer>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("none with the role") << SandboxAnswer{200, "[]"}
                                        << "We did not find any manager with the required authority";
    // A failed load adds the HTTP status to the same text.
    QTest::newRow("failed") << SandboxAnswer{404, QByteArray()}
                            << "We did not find any manager with the required authority (HTTP 404)";
}

void tst_RemoteApproval::noManagers()
{
    QFETCH(SandboxAnswer, answer);
    QFETCH(QString, text);
    m_sandbox->script(QStringLiteral("Approvals/GetApprovers"), answer);
    auto c = make(180);
    // The message comes from LoadApprovers, called inside make().
    QCOMPARE(m_messages, QStringList{text});
    QVERIFY(c->Approvers().isEmpty());
    // With an empty list, row -1 is the only choice left, and it is refused like any missing
    // manager.
    c->RequestApproval(-1, true, QStringLiteral("Wrong item ordered"));
    QCOMPARE(m_messages.last(), QStringLiteral("Please Choose Manager!"));
}

void tst_RemoteApproval::cancelWhileWaiting()
{
    auto c = make(180);
    QSignalSpy approved(c.get(), &TRemoteApprovalController::approved);
    m_sandbox->clearScripts();
    // Every check is answered "Approved" after 300 ms, so a check is still on its way when Cancel
    // runs.
    m_sandbox->script(StatusRoute, statusAnswer("Approved", "", -1, 300));
    c->RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    QTRY_COMPARE(c->state(), TRemoteApprovalState::Waiting);
    m_ticks->fire(3); // a check on its way
    // Cancel stops the ticks at once. The answer to the check already sent is still delivered by
    // waitForAnswers(), but it must not approve or post a message.
    c->Cancel();
    QVERIFY(!m_ticks->isActive());
    waitForAnswers();
    QCOMPARE(approved.count(), 0);
    QVERIFY(m_messages.isEmpty());
    // And once the controller is gone too.
    m_ticks->start(1000);
    m_ticks->fire(3);
    // The controller is destroyed while the tick source runs again and a reply may be pending, and
    // waitForAnswers() then delivers whatever was left.
    c.reset();
    waitForAnswers();
}

void tst_RemoteApproval::dialog()
{
    // Captures the message boxes the dialog would show, so the test reads them from
    // dialogs.messages().
    ScriptedDialogs dialogs;
    TTerminalScope scope;
    scope.Tenant = TTenant::fromText(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
    scope.LoggedIn_Waiter_ID = QStringLiteral("103");
    scope.LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
    scope.Remote_Approval_Waiting_Period = 180;
    m_sandbox->clearScripts();
    m_sandbox->script(StatusRoute, statusAnswer("Pending", "", 1));
    m_sandbox->script(StatusRoute, statusAnswer("Approved"));
    // The dialog is given m_ticks, so its countdown is played by hand like the controller's.
    TGeneralApprovalDialog d(scope, VoidRole, QStringLiteral("Void Reasons"), m_ticks.get());
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("Request Manager Approval"));
    QCOMPARE(d.btn_Request_Approval->text(), QStringLiteral("Reuest Approval"));
    QCOMPARE(d.Requester_Name(), QStringLiteral("Sami Nasser"));
    // The combo and the reason list are read only once the dialog stops being busy, after its
    // loading is done.
    QTRY_VERIFY(!d.isBusy());
    // Index 0 is a placeholder whose data is "0", so two managers follow, and SelectedApprover_ID
    // stays empty until one of them is chosen.
    QCOMPARE(d.cb_Users->itemText(0), QStringLiteral("Choose Manager"));
    QCOMPARE(d.cb_Users->itemData(0).toString(), QStringLiteral("0"));
    QCOMPARE(d.cb_Users->count(), 3);
    QVERIFY(d.SelectedApprover_ID().isEmpty());
    QVERIFY(!d.ProgressBar1->isVisible());
    QVERIFY(!d.lbl_Status->isVisible());
    QCOMPARE(d.ReasonList->reasons().size(), 4);

    // A click while the placeholder is selected is refused with one message and sends nothing.
    d.btn_Request_Approval->click();
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Please Choose Manager!")});
    d.cb_Users->setCurrentIndex(1);
    QCOMPARE(d.SelectedApprover_ID(), QStringLiteral("101"));
    // The reason is picked in lower case, and ChosenReason comes back in the list's own case.
    d.ReasonList->pick(QStringLiteral("item returned cold"));
    d.btn_Request_Approval->click();
    QVERIFY(!d.btn_Request_Approval->isEnabled());
    QTRY_VERIFY(d.ProgressBar1->isVisible());
    // Label and bar start at the full 180 seconds, and each played second lowers both.
    QCOMPARE(d.lbl_Status->text(), QStringLiteral("Waiting... (180 s)"));
    QCOMPARE(d.ProgressBar1->maximum(), 180);
    play(2);
    QCOMPARE(d.lbl_Status->text(), QStringLiteral("Waiting... (178 s)"));
    QCOMPARE(d.ProgressBar1->value(), 178);
    QVERIFY(!d.btn_Request_Approval->isEnabled());
    // The ticks at 177 and 174 get "Pending" and then "Approved". play stops once the ticks end
    // and the dialog is accepted.
    play(4);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.Selected_Approver_Name, QStringLiteral("Layla Haddad"));
    QCOMPARE(d.ChosenReason, QStringLiteral("Item returned cold"));
    // Only the earlier refusal was shown, so the approval adds no message.
    QCOMPARE(dialogs.messages().size(), 1);
}

// Once with real seconds and the sandbox answering in the manager's place, as in the demo.
void tst_RemoteApproval::realSecondsAgainstTheSandbox()
{
    m_sandbox->clearScripts();
    // Tells the sandbox to give the answer "Approved" itself, with After_Seconds set to 2.
    const THttpResult told = TApiHttp::Shared()->PostMultipartSync(
        QStringLiteral("Sandbox/AnswerApproval"), {{QStringLiteral("Answer"), QStringLiteral("Approved")},
                                                   {QStringLiteral("After_Seconds"), QStringLiteral("2")}});
    QCOMPARE(told.StatusCode, 200);
    TTerminalScope scope;
    scope.Tenant = TTenant::fromText(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
    scope.LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
    scope.Remote_Approval_Waiting_Period = 6;
    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    // No manual tick source is passed here, so the seconds of this controller are real.
    TRemoteApprovalController c(scope, VoidRole, ports);
    QSignalSpy loaded(&c, &TRemoteApprovalController::approversLoaded);
    c.LoadApprovers();
    QVERIFY(loaded.wait(10000));
    QSignalSpy approved(&c, &TRemoteApprovalController::approved);
    c.RequestApproval(0, true, QStringLiteral("Wrong item ordered"));
    // With a 6-second period the only check goes out at 3 seconds left, and by then the sandbox
    // has the answer ready.
    QVERIFY(approved.wait(10000));
    QCOMPARE(checks(), 1); // with 3 of the 6 seconds left
    QVERIFY(m_messages.isEmpty());
}

QTEST_MAIN(tst_RemoteApproval)
#include "tst_remoteapproval.moc"
