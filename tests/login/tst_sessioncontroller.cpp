// The session at the main window without a widget: the checks before a login, the login method's form, who is logged
// in and what their roles open, the log-out, and the unpaid bills.
#include "core/TerminalConstants.h"
#include "login/RolesUnit.h"
#include "login/SessionController.h"
#include "support/SandboxStation.h"

#include <QtTest>
#include <optional>

// SandboxStation supplies the station under test: openStation and closeStation, the data module
// m_dm, the scripted back office m_sandbox and the m_adjustDataModule hook.
class tst_SessionController : public QObject, protected SandboxStation
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void connections_data();
    void connections();
    void loginMethod_data();
    void loginMethod();
    void loginAndLogOut();
    void unpaidBills_data();
    void unpaidBills();

private:
    // What the data module's internet probe reports; the probe reads it on each call through the
    // lambda, so a test can change it after init.
    bool m_online = true;
};

void tst_SessionController::init()
{
    // Every test starts online; the hook that installs the probe is set before openStation is
    // called.
    m_online = true;
    m_adjustDataModule = [this](TDataModuleOptions &options) { options.internetProbe = [this] { return m_online; }; };
    const QString why = openStation();
    // openStation returns an empty string when the station is up, otherwise the reason, which is
    // printed on failure.
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void tst_SessionController::cleanup()
{
    closeStation();
}

// The internet first, then the back office's status; the first that fails is the answer.
void tst_SessionController::connections_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("status"); // the back office's answer; 0: it drops the connection
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("statusRequests");
    // A count of 0 status requests shows that with no internet the back office is never asked.
    QTest::newRow("both there") << true << 200 << QString() << 1;
    QTest::newRow("no internet") << false << 200 << TSessionController::NotConnectedText << 0;
    QTest::newRow("back office failing") << true << 503 << TSessionController::ApiNotAvailableText << 1;
    QTest::newRow("back office gone") << true << 0 << TSessionController::ApiNotAvailableText << 1;
}

void tst_SessionController::connections()
{
    QFETCH(bool, online);
    QFETCH(int, status);
    QFETCH(QString, problem);
    QFETCH(int, statusRequests);
    m_online = online;
    // Only failing rows script the status call; the 200 rows rely on the sandbox's unscripted
    // answer counting as available.
    if (status != 200) {
        SandboxAnswer answer{status, QByteArrayLiteral(R"({"detail":"down"})")};
        // A status of 0 stands for a back office that closes the connection instead of answering.
        answer.dropConnection = status == 0;
        m_sandbox->script(QStringLiteral("GeneralUtilities/GetApiStatus"), answer);
    }
    TSessionController session(m_dm.get());
    std::optional<QString> answered;
    session.CheckConnections([&](const QString &why) { answered = why; });
    // The answer comes asynchronously; QTRY_VERIFY_WITH_TIMEOUT runs the event loop for up to 20
    // seconds until the callback has run.
    QTRY_VERIFY_WITH_TIMEOUT(answered.has_value(), 20000);
    QCOMPARE(*answered, problem);
    // By the time the callback has run, the session no longer reports a check in progress.
    QVERIFY(!session.isCheckingConnections());
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("GeneralUtilities/GetApiStatus")).size(), statusRequests);
}

void tst_SessionController::loginMethod_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("problem");
    // The user list with a PIN is the form used whenever the method is not recognised.
    const int pin = int(TLoginFormKind::UserComboWithPassword);
    QTest::newRow("user and PIN") << "User Combo with Password" << pin << QString();
    QTest::newRow("card and PIN") << "Card with Password" << int(TLoginFormKind::CardWithPassword) << QString();
    QTest::newRow("card only") << "Card Only" << int(TLoginFormKind::CardOnly) << QString();
    // Method names match in their exact letter case only; "card only" falls back to the PIN form
    // and sets the problem text.
    QTest::newRow("other letter case") << "card only" << pin << TSessionController::LoginMethodNotDefinedText;
    QTest::newRow("none") << "" << pin << TSessionController::LoginMethodNotDefinedText;
}

void tst_SessionController::loginMethod()
{
    QFETCH(QString, method);
    QFETCH(int, kind);
    QFETCH(QString, problem);
    m_dm->Login_Method = method;
    TSessionController session(m_dm.get());
    QString why;
    // LoginFormKind writes its problem into why, which stays empty for the three known methods.
    QCOMPARE(int(session.LoginFormKind(&why)), kind);
    QCOMPARE(why, problem);
}

// A login counts only with a user id and brings its roles; the log-out takes user and roles away.
void tst_SessionController::loginAndLogOut()
{
    TSessionController session(m_dm.get());
    // An empty id and "0" both mean nobody, and CompleteLogin refuses them.
    for (const QString &nobody : {QString(), QStringLiteral("0")}) {
        m_dm->LoggedIn_Waiter_ID = nobody;
        QVERIFY(!session.CompleteLogin());
    }
    m_dm->LoggedIn_Waiter_ID = QStringLiteral("101");
    m_dm->LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");
    // Only the role loaded here is held after the login; a role never loaded stays refused.
    m_dm->MyRolesQ.append(TRoleIds::Reporting_GenerateCharts, QString(), QString());
    QVERIFY(session.CompleteLogin());
    QCOMPARE(session.LoggedInName(), QStringLiteral("Layla Haddad"));
    QVERIFY(!Roles::HasRole(m_dm.get(), TRoleIds::Reporting_GenerateReports));
    QVERIFY(Roles::HasRole(m_dm.get(), TRoleIds::Reporting_GenerateCharts));

    // After the log-out the roles and name are gone and CompleteLogin refuses again, so no user id
    // is left behind.
    session.LogOut();
    QVERIFY(m_dm->MyRolesQ.isEmpty());
    QVERIFY(session.LoggedInName().isEmpty());
    QVERIFY(!Roles::HasRole(m_dm.get(), TRoleIds::Reporting_GenerateCharts));
    QVERIFY(!session.CompleteLogin());
}

void tst_SessionController::unpaidBills_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error");
    QTest::newRow("three") << 200 << QByteArray(R"({"Unpaid_Count":3})") << 3 << QString();
    // A reply without the count member reads as 0 unpaid bills with no error.
    QTest::newRow("member missing") << 200 << QByteArray(R"({"Other":5})") << 0 << QString();
    // A failing status turns the reply's detail into "Server Error: " followed by that text, with
    // a count of 0.
    QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"billing offline"})") << 0
                                  << "Server Error: billing offline";
}

void tst_SessionController::unpaidBills()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(QString, error);
    // Each row scripts the back office's answer before the session is built.
    m_sandbox->script(QStringLiteral("Invoicing/GetCountUnPaidInvoices"), SandboxAnswer{status, body});
    TSessionController session(m_dm.get());
    std::optional<QPair<int, QString>> answered;
    session.CheckUnpaidBills([&](int n, const QString &why) { answered = qMakePair(n, why); });
    QTRY_VERIFY_WITH_TIMEOUT(answered.has_value(), 20000);
    QCOMPARE(answered->first, count);
    QCOMPARE(answered->second, error);
    // The request sent must carry the station's customer id as the Customer_ID query value.
    const auto request = m_sandbox->lastRequest(QStringLiteral("Invoicing/GetCountUnPaidInvoices"));
    QVERIFY(request);
    QCOMPARE(request->queryValue(QStringLiteral("Customer_ID")), m_sandbox->customerId());
}

QTEST_MAIN(tst_SessionController)
#include "tst_sessioncontroller.moc"
