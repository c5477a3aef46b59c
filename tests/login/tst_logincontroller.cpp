// The login flow through its controller, with no widget at all: the users, the checks before anything is
// sent, the PIN check, the roles, the one-step commit, and the answers that come after a cancel.

#include "api/ApiHttp.h"
#include "login/LoginController.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// One record for each call of the commit callback, with the roles reduced to their ids so that
// tests can search them.
struct TCommitted {
    QString userId;
    QString userName;
    QStringList roles;
};

} // namespace

class tst_LoginController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void goodLogin();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void backOfficeRefusals_data();
    void backOfficeRefusals();
    void cancelledBeforeTheAnswer();
    void nowhereToCommit();
    void cardDoors_data();
    void cardDoors();

private:
    // The default answer reports a successful commit; nowhereToCommit passes one that fails.
    std::unique_ptr<TLoginController> make(std::function<bool()> commitAnswer = [] { return true; });
    int indexOf(const TLoginController &c, const QString &name) const;
    // Counts the PIN checks the sandbox received, which shows whether a login got as far as
    // sending.
    int pinChecks() const { return m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).size(); }

    // There is no station or data module here; the commit callback made in make() records what
    // would be written.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    QStringList m_messages;
    QList<TCommitted> m_commits;
};

void tst_LoginController::init()
{
    // A fresh sandbox for each test, so scripts and recorded requests never carry over. If it
    // fails to start, its error string is printed.
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sandbox->configureClients();
    m_messages.clear();
    m_commits.clear();
}

void tst_LoginController::cleanup()
{
    // Waits for requests still in flight and delivers their events before the sandbox is
    // destroyed, so no answer is left pending for a server that is gone.
    TApiHttp::WaitForPendingRequests();
    QCoreApplication::processEvents();
    m_sandbox.reset();
}

std::unique_ptr<TLoginController> tst_LoginController::make(std::function<bool()> commitAnswer)
{
    TTerminalScope scope;
    // The tenant carries the sandbox's ids, which the requests repeat; goodLogin compares the PIN
    // check's Restaurant_ID.
    scope.Tenant = TTenant::fromText(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    // Records the commit, then returns the test's answer. A false answer is how a failed commit is
    // produced.
    auto commit = [this, commitAnswer](const QString &id, const QString &name, const TPosRolesDataSet &roles) {
        TCommitted c{id, name, {}};
        for (const TPosRoleRow &r : roles)
            c.roles << r.Role_ID;
        m_commits << c;
        return commitAnswer();
    };
    auto controller = std::make_unique<TLoginController>(scope, commit, ports);
    // The spy exists before LoadUsers is called, so a signal emitted during the call is not
    // missed.
    QSignalSpy loaded(controller.get(), &TLoginController::usersLoaded);
    controller->LoadUsers();
    // QVERIFY returns from the function it is in, and make() must return a value, so it runs
    // inside a void lambda. On failure the test is marked failed, and the controller is still
    // returned.
    [&] { QVERIFY(loaded.wait(10000)); }();
    return controller;
}

// Looks a user up by name in the loaded list. It returns -1 when the name is absent, the same
// value refusedBeforeSending passes for no user.
int tst_LoginController::indexOf(const TLoginController &c, const QString &name) const
{
    for (int i = 0; i < c.Users()->size(); ++i) {
        if (c.Users()->at(i).User_Name == name)
            return i;
    }
    return -1;
}

void tst_LoginController::goodLogin()
{
    auto c = make();
    QVERIFY(!c->isBusy());
    QSignalSpy busy(c.get(), &TLoginController::busyChanged);
    QSignalSpy loggedIn(c.get(), &TLoginController::loggedIn);
    // Login takes the user's row index in Users(), not an id.
    c->Login(indexOf(*c, QStringLiteral("Omar Khalil")), QStringLiteral("2222"));
    QVERIFY(c->isBusy());
    QCOMPARE(c->LUserName(), QStringLiteral("Omar Khalil"));
    QVERIFY(loggedIn.wait(10000));
    QVERIFY(!c->isBusy());
    // Two busy changes: on at Login, and off once the PIN check and the roles are done.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(m_commits.size(), 1);
    // The committed id is the one the controller reports as logged in.
    QCOMPARE(m_commits.at(0).userId, c->LUserId());
    QCOMPARE(m_commits.at(0).userName, QStringLiteral("Omar Khalil"));
    QVERIFY(m_commits.at(0).roles.contains(QStringLiteral("Cashier_CanCloseOrder")));
    QVERIFY(m_messages.isEmpty());
    const auto request = m_sandbox->lastRequest(QStringLiteral("POSUsers/ValidatePOSUserPIN"));
    QVERIFY(request);
    QCOMPARE(request->field(QStringLiteral("PIN")), QStringLiteral("2222"));
    QCOMPARE(request->field(QStringLiteral("Restaurant_ID")), m_sandbox->restaurantId());
}

void tst_LoginController::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("message");
    QTest::newRow("no user chosen") << ""
                                    << "1234"
                                    << "Please choose a user!";
    QTest::newRow("inactive") << "Fadi Mourad"
                              << "6666"
                              << "User is inactive.";
    QTest::newRow("blocked") << "Hala Saleh"
                             << "7777"
                             << "User is blocked.";
    QTest::newRow("short PIN") << "Layla Haddad"
                               << "123"
                               << "Enter 4-digit PIN";
    // Four spaces have the right length but are refused like a short PIN.
    QTest::newRow("blank PIN") << "Layla Haddad"
                               << "    "
                               << "Enter 4-digit PIN";
}

void tst_LoginController::refusedBeforeSending()
{
    QFETCH(QString, user);
    QFETCH(QString, pin);
    QFETCH(QString, message);
    auto c = make();
    // Rows without a user pass -1.
    c->Login(user.isEmpty() ? -1 : indexOf(*c, user), pin);
    QVERIFY(!c->isBusy());
    // Each refusal gives exactly one message and leaves the controller idle.
    QCOMPARE(m_messages, QStringList{message});
    QCOMPARE(pinChecks(), 0);
    QVERIFY(m_commits.isEmpty());
}

void tst_LoginController::backOfficeRefusals_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("pinRejected");
    // No route is scripted here: the sandbox's own answer to a wrong PIN is used, and only this
    // row expects pinRejected.
    QTest::newRow("wrong PIN") << "9999" << QString() << 0 << QByteArray() << true;
    QTest::newRow("roles fail") << "1234"
                                << "POSUsers/GetPOSRolesOfUser" << 500 << QByteArray(R"({"detail":"Roles are down"})")
                                << false;
}

void tst_LoginController::backOfficeRefusals()
{
    QFETCH(QString, pin);
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, pinRejected);
    // Only the roles row scripts a failing route.
    if (!route.isEmpty())
        m_sandbox->script(route, {status, body});
    auto c = make();
    QSignalSpy rejected(c.get(), &TLoginController::pinRejected);
    QSignalSpy busy(c.get(), &TLoginController::busyChanged);
    c->Login(indexOf(*c, QStringLiteral("Layla Haddad")), pin);
    // The controller becoming idle again marks the end of the whole sequence, whether it failed or
    // not.
    QTRY_VERIFY_WITH_TIMEOUT(!c->isBusy(), 10000);
    QCOMPARE(rejected.count(), pinRejected ? 1 : 0);
    QCOMPARE(m_messages.size(), 1);
    // Only the presence of a message is checked, since its text comes from the back office or from
    // the scripted body.
    QVERIFY(!m_messages.at(0).isEmpty());
    QVERIFY(m_commits.isEmpty());
}

// The form closed while the PIN was being checked: the answer writes nothing and says nothing.
void tst_LoginController::cancelledBeforeTheAnswer()
{
    // The fourth value holds the PIN answer back, so Cancel comes first.
    m_sandbox->script(QStringLiteral("POSUsers/ValidatePOSUserPIN"), {200, "{}", {}, 300});
    auto c = make();
    QSignalSpy loggedIn(c.get(), &TLoginController::loggedIn);
    c->Login(indexOf(*c, QStringLiteral("Layla Haddad")), QStringLiteral("1234"));
    c->Cancel();
    TApiHttp::WaitForPendingRequests();
    // Gives the held answer time to arrive and be handled before the checks run.
    letLateEventsArrive(100);
    QCOMPARE(loggedIn.count(), 0);
    QVERIFY(m_commits.isEmpty());
    QVERIFY(m_messages.isEmpty());
    // Nothing new starts once cancelled.
    c->Login(indexOf(*c, QStringLiteral("Layla Haddad")), QStringLiteral("1234"));
    // The second Login sends no PIN check, so the count stays at the one request sent before
    // Cancel.
    QCOMPARE(pinChecks(), 1);
}

void tst_LoginController::nowhereToCommit()
{
    // The commit fails: it is called once, yet loggedIn is never emitted.
    auto c = make([] { return false; });
    QSignalSpy loggedIn(c.get(), &TLoginController::loggedIn);
    c->Login(indexOf(*c, QStringLiteral("Layla Haddad")), QStringLiteral("1234"));
    QTRY_VERIFY_WITH_TIMEOUT(!c->isBusy(), 10000);
    QCOMPARE(m_commits.size(), 1);
    QCOMPARE(loggedIn.count(), 0);
}

// The card doors commit only once everything is in: card only at Login, card and PIN after the PIN and the
// roles; the PIN door's user is not touched by them.
void tst_LoginController::cardDoors_data()
{
    QTest::addColumn<bool>("withPin");
    QTest::newRow("card only") << false;
    QTest::newRow("card and PIN") << true;
}

void tst_LoginController::cardDoors()
{
    QFETCH(bool, withPin);
    auto c = make();
    QSignalSpy accepted(c.get(), &TLoginController::cardAccepted);
    QSignalSpy shown(c.get(), &TLoginController::cardUserShown);
    QSignalSpy loggedIn(c.get(), &TLoginController::loggedIn);
    // The card text carries a fixed token and the sandbox's customer and restaurant ids, and the
    // sandbox answers it with user 104.
    const QString card = QStringLiteral("%") + QStringLiteral("1b3c5d7e-9f0a-4b2c-8d4e-6f8a0c2e4d44?;") +
                         m_sandbox->customerId() + QStringLiteral("?+") + m_sandbox->restaurantId() +
                         QStringLiteral("?");
    c->ReadCard(card, withPin ? TStaffCardVariant::CardAndPin : TStaffCardVariant::CardOnly);
    // Reading a card makes the controller busy until cardAccepted.
    QVERIFY(c->isBusy());
    QVERIFY(accepted.wait(10000));
    QVERIFY(!c->isBusy());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("Rana Aziz"));
    QCOMPARE(c->SelectedUserID(), QStringLiteral("104"));
    // Reading the card alone commits nothing, in either variant.
    QVERIFY(m_commits.isEmpty());
    if (withPin) {
        // The spaces around the PIN are trimmed before it is sent, as the recorded field shows.
        c->LoginByCardAndPin(QStringLiteral(" 4444 "));
        QVERIFY(loggedIn.wait(10000));
        QCOMPARE(m_sandbox->lastRequest(QStringLiteral("POSUsers/ValidatePOSUserPIN"))->field(QStringLiteral("PIN")),
                 QStringLiteral("4444"));
    } else {
        c->LoginByCard();
        // A card-only login commits within the call: loggedIn is counted already, with no wait and
        // no PIN check.
        QCOMPARE(loggedIn.count(), 1);
        QCOMPARE(pinChecks(), 0);
    }
    QCOMPARE(m_commits.size(), 1);
    QCOMPARE(m_commits.at(0).userId, QStringLiteral("104"));
    QCOMPARE(m_commits.at(0).userName, QStringLiteral("Rana Aziz"));
    QVERIFY(m_commits.at(0).roles.contains(QStringLiteral("Supervisor_VoidAfterKitchen")));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(c->LUserId().isEmpty());
}

QTEST_GUILESS_MAIN(tst_LoginController)
#include "tst_logincontroller.moc"
