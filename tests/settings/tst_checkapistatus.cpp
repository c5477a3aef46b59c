// The API status screen: its report texts, the checks against the sandbox back office up, down, slow
// and with a bad key, Save && Test, Auto-Discover with its confirmation, the copied report without secrets, and
// the pictures of the screen.

#include "controls/StyleManagerUnit.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "settingsforms/CheckApiStatusUnit.h"
#include "support/SandboxStation.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/StationSettings.h"
#include "support/TlsTestServer.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fixed clock handed to every report and form, so each expected text can hold one exact timestamp.
const QDateTime Noon(QDate(2025, 6, 14), QTime(12, 5, 9));

// Builds an HTTP result from a status and a body only, standing in for what a client call would
// return; status 0 is used below for a call where nothing came back.
THttpResult reply(int status, const QString &body)
{
    THttpResult r;
    r.StatusCode = status;
    r.Body = body;
    return r;
}

// Station settings whose license code and device token are longer than eight characters, so the
// masked forms are visible in the reports: "PLV-DEMO-0001-FC" keeps its first four and last four
// characters and shows as "PLV-...1-FC".
TApiStatusSettings demoSettings()
{
    TApiStatusSettings s;
    s.Api_Base_Url = QStringLiteral("https://cloud.corvane.example/api/v1/");
    s.Api_Local_Url = QStringLiteral("http://127.0.0.1:5151/api/v1/");
    s.Api_Local_Key = QStringLiteral("local-key-123456");
    s.License_Code = QStringLiteral("PLV-DEMO-0001-FC");
    s.Device_Token = QStringLiteral("dvc-5d0c3f0e8a5b4c19-front");
    return s;
}

// Every picture of this screen is filed under the "settings" group by the picture macro.
void savePicture(QWidget *widget, const QString &name)
{
    PELVORO_VERIFY_PICTURE(widget, QStringLiteral("settings"), name);
}

} // namespace

class tst_CheckApiStatus : public QObject, protected SandboxStation
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cloudReport_data();
    void cloudReport();
    void localReport_data();
    void localReport();
    void maskIdentity_data();
    void maskIdentity();
    void fullReportLayout();

    void againstTheSandbox_data();
    void againstTheSandbox();
    void saveAndTestStoresTheNormalisedAddress();
    void saveRefusesWhatTheClientWouldRefuse_data();
    void saveRefusesWhatTheClientWouldRefuse();
    void pinnedSelfSignedLocalApi();
    void autoDiscoverAsksBeforeTheKeyGoes();
    void autoDiscoverNotFound();
    void copiedReportHoldsNoSecret();
    void pictures();

private:
    // Builds the form's options; the optional adjust runs after the fixed clock is set, so a test
    // can replace any port, the clock included.
    TCheckApiStatusOptions options(std::function<void(TCheckApiStatusPorts &)> adjust = {}) const;
};

// Set once for the whole run, so every picture is taken in the same style.
void tst_CheckApiStatus::initTestCase()
{
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

// openStation reports why the station could not be opened, or nothing; an empty reason means the
// sandbox, data module and settings file are ready for this test.
void tst_CheckApiStatus::init()
{
    const QString why = openStation();
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// Runs after every test function, so each one starts from a fresh station.
void tst_CheckApiStatus::cleanup()
{
    closeStation();
}

TCheckApiStatusOptions tst_CheckApiStatus::options(std::function<void(TCheckApiStatusPorts &)> adjust) const
{
    TCheckApiStatusOptions o;
    TDiscoveryEnvironment env;
    env.subnets = ParseScanRanges(QStringLiteral("127.0.0.0/29"));
    o.discovery = env;
    // The caller's adjust is captured by value because the lambda outlives this call; it runs each
    // time the form sets up its ports.
    o.adjustPorts = [adjust](TCheckApiStatusPorts &ports) {
        ports.now = [] { return Noon; };
        if (adjust)
            adjust(ports);
    };
    return o;
}

// Each row gives the lines CloudReport writes between the HTTP status line and the authentication
// block, plus the body that must reappear as the raw response.
void tst_CheckApiStatus::cloudReport_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("statusLines");

    // A healthy reply yields both Status and Server Time, taken from the JSON members of the same
    // names.
    QTest::newRow("healthy") << 200 << R"({"Status":"Healthy","ServerTime":"2025-06-14T09:05:09Z"})"
                             << "Status      : Healthy\nServer Time : 2025-06-14T09:05:09Z\n";
    // Valid JSON without those members still yields both lines, each with "?".
    QTest::newRow("members missing") << 200 << R"({"Service":"x"})"
                                     << "Status      : ?\nServer Time : ?\n";
    // A 200 whose body is not JSON adds no status lines at all; only the raw response shows it.
    QTest::newRow("200, not JSON") << 200 << "pong"
                                   << "";
    // Any status other than 200 is reported as failed, whatever the body says.
    QTest::newRow("503") << 503 << R"({"Status":"Down"})"
                         << "Status      : FAILED / UNREACHABLE\n";
    // Status 0 means no reply; the body then holds the client's error text, which is shown on an
    // Error line as well as in the raw part.
    QTest::newRow("nothing came back") << 0 << "EHttpConnectionFailed: (12029) refused"
                                       << "Status      : FAILED / UNREACHABLE\nError       : EHttpConnectionFailed: "
                                          "(12029) refused\n";
}

void tst_CheckApiStatus::cloudReport()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, statusLines);
    // Checks the whole text at once: the fixed clock printed day/month/year, the cloud URL, the
    // masked license code and token, and the body echoed last with no newline after it.
    const QString text = TCheckApiStatusController::CloudReport(demoSettings(), reply(status, body), Noon);
    QCOMPARE(text, QStringLiteral("=== Cloud API Status =====================\n"
                                  "Time        : 14/06/2025 12:05:09\n"
                                  "API URL     : https://cloud.corvane.example/api/v1/\n"
                                  "HTTP Status : %1\n"
                                  "%2"
                                  "\n"
                                  "=== Authentication =======================\n"
                                  "License Code : PLV-...1-FC\n"
                                  "Device Token : dvc-...ront\n"
                                  "Service ID   : Pelvoro\n"
                                  "\n"
                                  "=== Raw Response =========================\n"
                                  "%3")
                       .arg(status)
                       .arg(statusLines, body));
}

// Each row feeds LocalReport one local URL, reply and pin, and gives the expected hint, target
// line, security line and raw-response line.
void tst_CheckApiStatus::localReport_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("security"); // encryption, or the certificate https is checked with
    QTest::addColumn<QString>("raw");
    // Four hex digits and sixty c's make the 64 digits of a SHA-256 pin; the report prints it in
    // capitals as colon-separated pairs, 0A:1B then thirty CC pairs.
    const QString pin = QStringLiteral("0a1b") + QString(60, u'c');
    QTest::newRow("loopback, healthy") << "http://127.0.0.1:5151/api/v1/" << 200 << R"({"Status":"Healthy"})"
                                       << "Connected to 127.0.0.1:5151"
                                       << "Target Host : 127.0.0.1:5151 (Local Loopback)"
                                       << ""
                                       << "Encryption  : not encrypted (plain http)"
                                       << R"({"Status":"Healthy"})";
    // localhost is classed as On-Premises LAN, not Local Loopback, and a body of only spaces is
    // reported as "(No response payload)".
    QTest::newRow("localhost counts as the LAN") << "http://localhost:6000/" << 200 << "  "
                                                 << "Connected to localhost:6000"
                                                 << "Target Host : localhost:6000 (On-Premises LAN)"
                                                 << ""
                                                 << "Encryption  : not encrypted (plain http)"
                                                 << "(No response payload)";
    QTest::newRow("plain http on the LAN") << "http://192.168.1.20:5151/api/v1/" << 200 << R"({"Status":"OK"})"
                                           << "Connected to 192.168.1.20:5151"
                                           << "Target Host : 192.168.1.20:5151 (On-Premises LAN)"
                                           << ""
                                           << "Encryption  : not encrypted (plain http)"
                                           << R"({"Status":"OK"})";
    // A 401 over https fails the check: the hint asks for Auto-Discover or Save & Test, and
    // without a pin the certificate is checked against the system's authorities.
    QTest::newRow("refused key") << "https://10.0.0.5:5151/api/v1/" << 401 << ""
                                 << "Unreachable \u2014 click "
                                    "Auto-Discover or update URL/port and "
                                    "Save & Test."
                                 << "Target Host : 10.0.0.5:5151 (On-Premises LAN)"
                                 << ""
                                 << "Certificate : checked against the system's certificate authorities"
                                 << "(No response payload)";
    QTest::newRow("pinned certificate") << "https://10.0.0.5:5151/api/v1/" << 200 << ""
                                        << "Connected to 10.0.0.5:5151"
                                        << "Target Host : 10.0.0.5:5151 (On-Premises LAN)" << pin
                                        << "Certificate : pinned, SHA-256 0A:1B:" +
                                               QStringList(30, QStringLiteral("CC")).join(u':')
                                        << "(No response payload)";
}

void tst_CheckApiStatus::localReport()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, pin);
    TApiStatusSettings s = demoSettings();
    s.Api_Local_Url = url;
    s.Api_Local_Certificate_SHA256 = pin;
    // LocalReport returns the report text together with the hint shown under the local fields and
    // the tone that colours it.
    const TLocalApiReport r = TCheckApiStatusController::LocalReport(s, reply(status, body), Noon);
    QTEST(r.Hint, "hint");
    // Only a 200 gives the success tone; the 401 row must come back as a failure.
    QCOMPARE(r.HintTone, status == 200 ? TStatusTone::Success : TStatusTone::Failure);
    // The report is checked line by line: heading first, URL on the third line, status on the
    // fourth, then the target and security lines counted back from the end.
    const QStringList lines = r.Text.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("=== Local API Status ====================="));
    QCOMPARE(lines.at(2), QStringLiteral("Local URL   : ") + url);
    QCOMPARE(lines.at(3), QStringLiteral("HTTP Status : %1").arg(status));
    QVERIFY(
        r.Text.contains(QStringLiteral("\n\n=== Authentication & Network =============\nAuth Header : X-Api-Key\n")));
    // Target is fifth from the end and security fourth, ahead of the raw response, which stays
    // last.
    QTEST(lines.at(lines.size() - 5), "target");
    QTEST(lines.at(lines.size() - 4), "security");
    // The encryption warning is empty for any https address and "Not encrypted" for every other
    // address in the rows.
    QCOMPARE(TCheckApiStatusController::LocalEncryptionWarning(url),
             url.startsWith(QLatin1String("https")) ? QString() : QStringLiteral("Not encrypted"));
    QTEST(lines.last(), "raw");
    // The failure marker appears only when the status is not 200.
    QCOMPARE(r.Text.contains(QLatin1String("FAILED / UNREACHABLE")), status != 200);
}

// Masking boundary: eight characters or fewer are shown as they stand, nine or more become four
// characters, "...", and the last four.
void tst_CheckApiStatus::maskIdentity_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("eight") << "abcdefgh"
                           << "abcdefgh";
    QTest::newRow("nine") << "abcdefghi"
                          << "abcd...fghi";
}

void tst_CheckApiStatus::maskIdentity()
{
    QFETCH(QString, value);
    QTEST(TCheckApiStatusController::MaskIdentity(value), "shown");
}

void tst_CheckApiStatus::fullReportLayout()
{
    // FullReport joins the cloud and local texts between fixed headings; the cloud text's own
    // newline is kept, so "C1\nC2" fills two lines.
    const QString report = TCheckApiStatusController::FullReport(QStringLiteral("C1\nC2"), QStringLiteral("L1"), Noon);
    // Both rules are 72 characters: '=' frames the report and closes it, '-' separates the cloud
    // part from the local part.
    const QString heavy(72, QLatin1Char('='));
    const QString light(72, QLatin1Char('-'));
    // The header timestamp is written year-month-day with dashes, unlike the day/month/year of the
    // cloud report itself.
    QCOMPARE(report.split(QLatin1Char('\n')),
             QStringList({heavy, "  CORVANE RMS - DUAL API HEALTH & CONNECTIVITY REPORT",
                          "  Timestamp: 2025-06-14 12:05:09", heavy, "", "[ 1. CLOUD API (CRMSCloudServices) ]", "C1",
                          "C2", light, "[ 2. LOCAL API (CorvaneLocalAPI) ]", "L1", heavy}));
}

// Each row names how the sandbox is set up and the line expected in each memo, with the hint the
// local part must leave.
void tst_CheckApiStatus::againstTheSandbox_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("cloudLine");
    QTest::addColumn<QString>("localLine");
    QTest::addColumn<QString>("hint");
    const QString unreachable =
        QStringLiteral("Unreachable \u2014 click Auto-Discover or update URL/port and Save & Test.");
    // In the up row the hint holds %1, replaced by the sandbox port when compared.
    QTest::newRow("up") << "up"
                        << "Status      : Healthy"
                        << "Status      : Healthy"
                        << "Connected to 127.0.0.1:%1";
    QTest::newRow("down") << "down"
                          << "Error       : EHttpConnectionFailed"
                          << "Error       : EHttpConnectionFailed" << unreachable;
    QTest::newRow("slow") << "slow"
                          << "Error       : EHttpTimeout"
                          << "Error       : EHttpTimeout" << unreachable;
    // A wrong local key leaves the cloud healthy while the local service answers 401.
    QTest::newRow("bad key") << "bad key"
                             << "Status      : Healthy"
                             << "HTTP Status : 401" << unreachable;
}

void tst_CheckApiStatus::againstTheSandbox()
{
    QFETCH(QString, situation);
    TDataModule1 *dm = m_dm.get();
    // The port is read first, because the down row drops the sandbox and the loopback target line
    // still needs it.
    const int port = m_sandbox->port();
    // Down: destroying the sandbox leaves nothing listening, so both checks end in
    // EHttpConnectionFailed.
    if (situation == QLatin1String("down")) {
        m_sandbox.reset();
    } else if (situation == QLatin1String("slow")) {
        // Slow: both clients get 300 for their two limits and the status reply is scripted with
        // 1500, so both checks end in EHttpTimeout.
        TApiHttp::Shared()->Configure(dm->Api_Base_Url, dm->License_Code(), dm->Device_Token(), m_sandbox->serviceId(),
                                      300, 300);
        TApiHttp::Local()->ConfigureLocal(dm->Api_Local_Url, dm->Api_Local_Key, 300, 300);
        m_sandbox->script(QStringLiteral("GeneralUtilities/GetApiStatus"),
                          {200, R"({"Status":"Healthy"})", "application/json", 1500});
    } else if (situation == QLatin1String("bad key")) {
        // Bad key: only the local client is reconfigured, with a key the sandbox refuses.
        TApiHttp::Local()->ConfigureLocal(dm->Api_Local_Url, QStringLiteral("not-the-key"), 5000, 5000);
    }

    // Scripted dialogs record any message box the form raises; this test expects none.
    ScriptedDialogs dialogs;
    TCheckApiStatusForm form(dm, options());
    QCOMPARE(form.windowTitle(), QStringLiteral("API Status & Connectivity Diagnostics"));
    // The key field must never show the key in clear.
    QCOMPARE(form.edt_LocalKey->echoMode(), QLineEdit::Password);
    QCOMPARE(form.edt_LocalUrl->text(), dm->Api_Local_Url);
    form.show(); // the check runs on show
    // Straight after show the check is running: the three buttons that start work are disabled,
    // while Copy Report stays usable.
    QVERIFY(form.controller()->isBusy());
    QVERIFY(!form.btn_CheckBoth->isEnabled());
    QVERIFY(!form.btn_SaveTest->isEnabled());
    QVERIFY(!form.btn_AutoDiscover->isEnabled());
    QVERIFY(form.btn_CopyReport->isEnabled());
    QCOMPARE(form.MemoCloud->toPlainText(), QStringLiteral("Checking Cloud API..."));
    // Both replies, or the timeouts, must arrive within 15 seconds, after which the buttons come
    // back.
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
    QVERIFY(form.btn_CheckBoth->isEnabled());

    QFETCH(QString, cloudLine);
    QFETCH(QString, localLine);
    QFETCH(QString, hint);
    const QString cloud = form.MemoCloud->toPlainText();
    const QString local = form.MemoLocal->toPlainText();
    // Each expected line is looked for after a newline so it matches the start of a report line,
    // not text inside another line.
    QVERIFY2(cloud.contains(QStringLiteral("\n") + cloudLine), qPrintable(cloud));
    QVERIFY2(local.contains(QStringLiteral("\n") + localLine), qPrintable(local));
    QCOMPARE(form.lblLocalHint->text(), hint.contains(QLatin1String("%1")) ? hint.arg(port) : hint);
    // The cloud part is marked failed only when the sandbox is gone or too slow; the bad key row
    // affects the local part alone.
    QCOMPARE(cloud.contains(QLatin1String("FAILED / UNREACHABLE")),
             situation == QLatin1String("down") || situation == QLatin1String("slow"));
    QVERIFY(cloud.contains(QStringLiteral("License Code : PLV-...1-FC")));
    QVERIFY(local.contains(QStringLiteral("Target Host : 127.0.0.1:%1 (Local Loopback)").arg(port)));
    // Requests are counted only while the sandbox exists, and not in the slow row, where the
    // clients give up before the replies.
    if (m_sandbox && situation != QLatin1String("slow")) {
        // The local request carries the key, the cloud one the station's identity.
        const QList<SandboxRequest> sent = m_sandbox->requestsTo(QStringLiteral("GeneralUtilities/GetApiStatus"));
        // One request per check reaches the same status endpoint, and exactly one of the two
        // carries the X-Api-Key header.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(int(std::count_if(sent.cbegin(), sent.cend(),
                                   [](const SandboxRequest &r) { return r.hasHeader(QStringLiteral("X-Api-Key")); })),
                 1);
    }
    QVERIFY(dialogs.messages().isEmpty());
}

void tst_CheckApiStatus::saveAndTestStoresTheNormalisedAddress()
{
    TDataModule1 *dm = m_dm.get();
    ScriptedDialogs dialogs;
    QStringList localChecks;
    // Both health checks are replaced: the local one answers at once, the cloud one fails the test
    // if Save & Test ever calls it.
    TCheckApiStatusForm form(dm, options([&](TCheckApiStatusPorts &ports) {
                                 // The address typed is on the LAN: the check is answered here and nothing is sent.
                                 ports.localHealth = [&](QObject *, std::function<void(const THttpResult &)> done) {
                                     // The client's base URL is recorded when the check runs,
                                     // which proves the client was reconfigured before the check
                                     // rather than after it.
                                     localChecks << TApiHttp::Local()->BaseUrl();
                                     done(reply(200, R"({"Status":"Healthy","ServerTime":"t"})"));
                                 };
                                 ports.cloudHealth = [](QObject *, std::function<void(const THttpResult &)>) {
                                     QFAIL("only the local service is checked after a save");
                                 };
                             }));
    form.MemoCloud->setPlainText(QStringLiteral("earlier cloud report"));
    // Spaces around the address and the key must be trimmed before anything is stored.
    form.edt_LocalUrl->setText(QStringLiteral(" 10.0.0.5 "));
    form.edt_LocalKey->setText(QStringLiteral("  a-new-key-of-ours  "));
    QTest::mouseClick(form.btn_SaveTest, Qt::LeftButton);

    // Without a scheme, http: the local API service's own, taken on the outlet's network.
    const QString normalised = QStringLiteral("http://10.0.0.5:5151/api/v1/");
    // The bare address is completed with http, port 5151 and the /api/v1/ path, and written back
    // into the field.
    QCOMPARE(form.edt_LocalUrl->text(), normalised);
    QVERIFY(TApiHttp::Local()->ConfigurationError().isEmpty());
    QCOMPARE(dm->Api_Local_Url, normalised);
    QCOMPARE(dm->Api_Local_Key, QStringLiteral("a-new-key-of-ours"));
    // Reads the settings file again, so the stored values are checked, not just the data module's
    // copy.
    TSettingsTree stored(m_settingsFile);
    QCOMPARE(stored.text(TSetting::Api_Local_Url), normalised);
    QCOMPARE(stored.text(TSetting::Api_Local_Key), QStringLiteral("a-new-key-of-ours"));
    // Exactly one local check, made with the normalised address.
    QCOMPARE(localChecks, QStringList{normalised});
    // The cloud memo is left as it was, because Save & Test checks only the local service.
    QCOMPARE(form.MemoCloud->toPlainText(), QStringLiteral("earlier cloud report"));
    QVERIFY(form.MemoLocal->toPlainText().contains(QStringLiteral("Target Host : 10.0.0.5:5151 (On-Premises LAN)")));
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Connected to 10.0.0.5:5151"));
    QVERIFY(form.MemoLocal->toPlainText().contains(QStringLiteral("\nEncryption  : not encrypted (plain http)\n")));
    // Plain http shows the "Not encrypted" label next to the address.
    QCOMPARE(form.lblLocalEncryption->text(), QStringLiteral("Not encrypted"));
    QVERIFY(!form.controller()->isBusy());

    // With https the warning goes.
    form.edt_LocalUrl->setText(QStringLiteral("https://10.0.0.5"));
    QTest::mouseClick(form.btn_SaveTest, Qt::LeftButton);
    // With https the same address gets the same default port and path.
    QCOMPARE(dm->Api_Local_Url, QStringLiteral("https://10.0.0.5:5151/api/v1/"));
    QCOMPARE(form.lblLocalEncryption->text(), QString());
    QVERIFY(form.lblLocalEncryption->isHidden());
}

void tst_CheckApiStatus::saveRefusesWhatTheClientWouldRefuse_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("reason");
    // Message shared by the public address rows: %1 is the address as normalised, %2 is the host
    // that is not on the outlet's network.
    const QString offTheNetwork =
        QStringLiteral("The local API address \"%1\" is refused: plain http is not encrypted and is accepted only on "
                       "the outlet's own network (private and link-local addresses, and the networks of "
                       "\"Discovery/Scan_Subnets\"); %2 is not on it. Use https:// for this address.");
    QTest::newRow("plain http on a public address")
        << "http://203.0.113.7"
        << "" << offTheNetwork.arg("http://203.0.113.7:5151/api/v1/", "203.0.113.7");
    // With no scheme, http is assumed and the port typed, 8080, is kept instead of the default.
    QTest::newRow("a public address without a scheme")
        << "198.51.100.20:8080"
        << "" << offTheNetwork.arg("http://198.51.100.20:8080/api/v1/", "198.51.100.20");
    // Three pairs are refused: a fingerprint needs 64 hexadecimal digits.
    QTest::newRow("a fingerprint that is none") << "https://10.0.0.5"
                                                << "12:34:56"
                                                << "The certificate fingerprint \"12:34:56\" is refused: it must be a "
                                                   "SHA-256 fingerprint, 64 hexadecimal digits (pairs may be "
                                                   "separated by \":\").";
}

void tst_CheckApiStatus::saveRefusesWhatTheClientWouldRefuse()
{
    // With the real client: what the form would store, the client would refuse. Said at the save, where the
    // address was typed; the stored settings and the client stay as they were, and nothing is checked.
    QFETCH(QString, url);
    QFETCH(QString, certificate);
    QFETCH(QString, reason);
    TDataModule1 *dm = m_dm.get();
    const QString before = dm->Api_Local_Url;
    ScriptedDialogs dialogs;
    int localChecks = 0;
    TCheckApiStatusForm form(dm, options([&](TCheckApiStatusPorts &ports) {
                                 // Counts local checks without ever answering them; a refused save
                                 // must never reach this port.
                                 ports.localHealth = [&](QObject *, std::function<void(const THttpResult &)>) {
                                     ++localChecks;
                                 };
                             }));
    form.edt_LocalUrl->setText(url);
    form.edt_LocalCertificate->setText(certificate);
    QTest::mouseClick(form.btn_SaveTest, Qt::LeftButton);
    // One critical message: the reason followed by a sentence saying the earlier settings stay in
    // use.
    QCOMPARE(dialogs.messages(), QStringList{reason + QStringLiteral("\nThe settings stored before stay in use.")});
    QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Not saved: ") + reason);
    // The hint's "tone" property is what marks it as a failure.
    QCOMPARE(form.lblLocalHint->property("tone").toString(), QStringLiteral("failure"));
    // Data module, settings file and local client all keep the address from before the save, and
    // the client is left with no configuration error.
    QCOMPARE(dm->Api_Local_Url, before);
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Api_Local_Url), before);
    QCOMPARE(TApiHttp::Local()->BaseUrl(), before);
    QVERIFY(TApiHttp::Local()->ConfigurationError().isEmpty());
    QCOMPARE(localChecks, 0);
    // Save & Test stays enabled, so the address can be corrected and saved again.
    QVERIFY(form.btn_SaveTest->isEnabled());
}

void tst_CheckApiStatus::pinnedSelfSignedLocalApi()
{
    // A local API with a certificate of its own, reached by the real client: refused until its fingerprint is
    // typed and saved, then connected; the fingerprint stays shown on the screen and in the report.
    TlsTestServer api;
    QVERIFY2(api.isRunning(), qPrintable(api.errorString()));
    TDataModule1 *dm = m_dm.get();
    ScriptedDialogs dialogs;
    TCheckApiStatusForm form(dm, options());
    form.edt_LocalUrl->setText(QStringLiteral("https://127.0.0.1:%1").arg(api.port()));
    // Saved with no pin first; SaveAndTest returns true even though the connection will be
    // refused.
    QVERIFY(form.controller()->SaveAndTest(form.edt_LocalUrl->text(), form.edt_LocalKey->text(), QString()));
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
    // While refusing the server, the report still shows the fingerprint it presented, so it can be
    // copied into the field.
    QVERIFY2(form.MemoLocal->toPlainText().contains(api.fingerprint()), qPrintable(form.MemoLocal->toPlainText()));
    QVERIFY(form.lblLocalHint->text().startsWith(QLatin1String("Unreachable")));
    // The refusal happens before any request reaches the server.
    QVERIFY(api.requests().isEmpty());

    // Typed lowercase and without colons; after the save the field, the data module and the
    // settings file all hold it in the server's own format.
    form.edt_LocalCertificate->setText(api.fingerprint().remove(u':').toLower());
    QTest::mouseClick(form.btn_SaveTest, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Connected to 127.0.0.1:%1").arg(api.port()));
    QCOMPARE(form.edt_LocalCertificate->text(), api.fingerprint());
    QCOMPARE(dm->Api_Local_Certificate_SHA256, api.fingerprint());
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Api_Local_Certificate_SHA256), api.fingerprint());
    QVERIFY(
        form.MemoLocal->toPlainText().contains(QStringLiteral("Certificate : pinned, SHA-256 ") + api.fingerprint()));
    // After pinning, one request gets through, carrying the station's key.
    QCOMPARE(api.requests().size(), 1);
    QVERIFY(api.requests().first().contains("X-Api-Key: " + dm->Api_Local_Key.toUtf8()));
    QVERIFY(dialogs.messages().isEmpty());

    // A form opened later shows the station's pin, and connects with it.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        TCheckApiStatusForm again(dm, options());
        QCOMPARE(again.edt_LocalCertificate->text(), api.fingerprint());
        again.resize(size);
        again.show();
        QTRY_VERIFY_WITH_TIMEOUT(!again.controller()->isBusy(), 15000);
        QCOMPARE(again.lblLocalHint->text(), QStringLiteral("Connected to 127.0.0.1:%1").arg(api.port()));
        savePicture(&again, QStringLiteral("api-status-pinned-%1x%2").arg(size.width()).arg(size.height()));
    }
}

void tst_CheckApiStatus::autoDiscoverAsksBeforeTheKeyGoes()
{
    TDataModule1 *dm = m_dm.get();
    ScriptedDialogs dialogs;
    QList<std::function<void()>> jobs;
    QStringList supplied;
    QStringList updates;
    int localChecks = 0;
    const QString found = QStringLiteral("http://127.0.0.3:5151/api/v1/");
    TCheckApiStatusForm form(
        dm, options([&](TCheckApiStatusPorts &ports) {
            // Background jobs are queued rather than run, so the test can look at the form while
            // discovery is under way and then let it finish.
            ports.runInBackground = [&](std::function<void()> job) { jobs << std::move(job); };
            // Discovery is replaced by one that records the address it was given, reports progress
            // 4 of 6, and always finds the service at 127.0.0.3.
            ports.discover = [&](const QString &url, const QString &, const TDiscoveryProgressProc &progress) {
                supplied << url;
                progress(4, 6, QStringLiteral("127.0.0.3"));
                TLocalApiDiscoveryResult r;
                r.Found = true;
                r.DiscoveredUrl = found;
                r.DiscoveredIp = QStringLiteral("127.0.0.3");
                r.Port = 5151;
                r.Message = QStringLiteral("Successfully discovered CorvaneLocalAPI at %1!").arg(found);
                return r;
            };
            // The original port is kept and called after each use is recorded, so a confirmed
            // address is still applied as the form would apply it.
            const auto update = ports.updateLocalApiConfig;
            ports.updateLocalApiConfig = [&, update](const QString &url, const QString &key,
                                                     const QString &certificate) {
                updates << url + QLatin1Char(' ') + key;
                update(url, key, certificate);
            };
            // Counts local checks and answers each one healthy at once.
            ports.localHealth = [&](QObject *, std::function<void(const THttpResult &)> done) {
                ++localChecks;
                done(reply(200, R"({"Status":"Healthy"})"));
            };
        }));
    // Cleared field: discovery is expected to start from the stored address instead.
    form.edt_LocalUrl->clear();
    form.edt_LocalKey->setText(QStringLiteral("key-of-this-station"));

    // The user says no: the address goes into the field, but nothing is stored and no key is sent.
    QTest::mouseClick(form.btn_AutoDiscover, Qt::LeftButton);
    QVERIFY(form.FIsDiscovering());
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Checking 127.0.0.1 & physical LAN on port %1...")
                                            .arg(TLocalApiAutoDiscovery::ParseEndpoint(dm->Api_Local_Url).Port));
    QVERIFY(form.MemoLocal->toPlainText().startsWith(QLatin1String("Auto-Discovering CorvaneLocalAPI (port ")));
    // Closing while discovery runs is refused with a message, and the dialog's result stays 0.
    QTest::mouseClick(form.btn_Close, Qt::LeftButton);
    QCOMPARE(dialogs.messages(),
             QStringList{"Local API auto-discovery is currently running. Please wait for it to finish."});
    QCOMPARE(form.result(), 0);
    // The answer is queued before the job runs, because the question is asked once discovery
    // returns.
    dialogs.confirmNext(false);
    // Running the queued job completes discovery; the field changes only after the form has
    // received the result.
    jobs.takeFirst()();
    QTRY_VERIFY(!form.FIsDiscovering());
    QCOMPARE(supplied, QStringList{dm->Api_Local_Url}); // the empty field stood for the stored address
    QCOMPARE(dialogs.questions().size(), 1);
    QVERIFY(dialogs.questions().first().contains(found));
    // Declined: the found address fills the field, but nothing is stored, no key is sent and no
    // check runs.
    QCOMPARE(form.edt_LocalUrl->text(), found);
    QVERIFY(updates.isEmpty());
    QCOMPARE(localChecks, 0);
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Discovered (not saved): ") + found);
    QVERIFY(form.btn_SaveTest->isEnabled());

    // The user says yes: stored with the key, then the local check.
    dialogs.confirmNext(true);
    QTest::mouseClick(form.btn_AutoDiscover, Qt::LeftButton);
    jobs.takeFirst()();
    QTRY_VERIFY(!form.FIsDiscovering());
    QCOMPARE(supplied.last(), found);
    // The stored configuration pairs the found address with the key typed in the field, followed
    // by one local check.
    QCOMPARE(updates, QStringList{found + QStringLiteral(" key-of-this-station")});
    QCOMPARE(dm->Api_Local_Url, found);
    QCOMPARE(localChecks, 1);
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Connected to 127.0.0.3:5151"));
    QVERIFY(!form.controller()->isBusy());
}

void tst_CheckApiStatus::autoDiscoverNotFound()
{
    TDataModule1 *dm = m_dm.get();
    ScriptedDialogs dialogs;
    TCheckApiStatusForm form(
        dm, options([&](TCheckApiStatusPorts &ports) {
            // Jobs run inline, so discovery is over before the click returns.
            ports.runInBackground = [](std::function<void()> job) { job(); };
            // A result carrying only a port and a message; Found is never set.
            ports.discover = [](const QString &url, const QString &, const TDiscoveryProgressProc &) {
                TLocalApiDiscoveryResult r;
                r.Port = TLocalApiAutoDiscovery::ParseEndpoint(url).Port;
                r.Message =
                    QStringLiteral("Could not find CorvaneLocalAPI on port %1 across local loopback or physical LAN.")
                        .arg(r.Port);
                return r;
            };
        }));
    form.edt_LocalUrl->setText(QStringLiteral("127.0.0.1:6001"));
    QTest::mouseClick(form.btn_AutoDiscover, Qt::LeftButton);
    QTRY_VERIFY(!form.FIsDiscovering());
    const QString message =
        QStringLiteral("Could not find CorvaneLocalAPI on port 6001 across local loopback or physical LAN.");
    // The hint reduces the message to the port, in the failure tone.
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Local API not found on port 6001."));
    QCOMPARE(form.lblLocalHint->property("tone").toString(), QStringLiteral("failure"));
    // The memo keeps its opening line, then a blank line and the failure with the full message.
    QCOMPARE(form.MemoLocal->toPlainText(), QStringLiteral("Auto-Discovering CorvaneLocalAPI (port 6001)...\n\n"
                                                           "Auto-Discovery failed: ") +
                                                message);
    QCOMPARE(dialogs.messages(), QStringList{message});
    // Auto-Discover is enabled again so the search can be retried.
    QVERIFY(form.btn_AutoDiscover->isEnabled());
}

void tst_CheckApiStatus::copiedReportHoldsNoSecret()
{
    TDataModule1 *dm = m_dm.get();
    // A service that echoes what it was sent.
    const QString echo = QStringLiteral(R"({"Status":"Healthy","Key":"%1","License":"%2","Token":"%3"})")
                             .arg(dm->Api_Local_Key, dm->License_Code(), dm->Device_Token());
    m_sandbox->script(QStringLiteral("GeneralUtilities/GetApiStatus"), {200, echo.toUtf8()});
    ScriptedDialogs dialogs;
    QString clipboard;
    TCheckApiStatusForm form(dm, options([&](TCheckApiStatusPorts &ports) {
                                 // The clipboard is replaced by a string, so the copied text can
                                 // be read without touching the system clipboard.
                                 ports.copyToClipboard = [&](const QString &text) { clipboard = text; };
                             }));
    // Started through the controller, since the form is never shown here.
    form.controller()->CheckBoth();
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
    QTest::mouseClick(form.btn_CopyReport, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{"Dual API connectivity report copied to clipboard."});
    // The copy is the full report: it opens with the 72-character '=' rule.
    QVERIFY(clipboard.startsWith(QString(72, QLatin1Char('=')) + QLatin1Char('\n')));
    QVERIFY(clipboard.contains(QStringLiteral("[ 2. LOCAL API (CorvaneLocalAPI) ]\n=== Local API Status")));
    // None of the three values may appear in the copy or in either memo, even though the service
    // echoed them.
    for (const QString &secret : {dm->Api_Local_Key, dm->License_Code(), dm->Device_Token()}) {
        QVERIFY2(!clipboard.contains(secret), qPrintable(secret));
        QVERIFY(!form.MemoCloud->toPlainText().contains(secret));
        QVERIFY(!form.MemoLocal->toPlainText().contains(secret));
    }
    // Only the masked license code is allowed in the copy.
    QVERIFY(clipboard.contains(TCheckApiStatusController::MaskIdentity(dm->License_Code())));
}

void tst_CheckApiStatus::pictures()
{
    TDataModule1 *dm = m_dm.get();
    ScriptedDialogs dialogs;
    // The local client gets a wrong key, so every picture shows the local part failing.
    TApiHttp::Local()->ConfigureLocal(dm->Api_Local_Url, QStringLiteral("not-the-key"), 5000, 5000);
    // Restores left-to-right on leaving, even when a check ends the function early, so later tests
    // are not mirrored.
    const auto restoreDirection = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    // Four pictures: two sizes, each in both layout directions.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        for (const bool rightToLeft : {false, true}) {
            QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            TCheckApiStatusForm form(dm, options());
            form.resize(size);
            form.show();
            QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
            // Every visible button and line edit must be at least 48 pixels high and lie wholly
            // within the form's rectangle.
            for (QWidget *w : form.findChildren<QWidget *>()) {
                if ((qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w)) && w->isVisible()) {
                    QVERIFY2(w->height() >= 48, qPrintable(w->objectName()));
                    QVERIFY2(form.rect().contains(QRect(w->mapTo(&form, QPoint()), w->size())),
                             qPrintable(w->objectName()));
                }
            }
            PELVORO_VERIFY_FITS(&form, size);
            // The name carries the size, with "-rtl" for the mirrored layout.
            savePicture(&form, QStringLiteral("api-status-%1x%2%3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(rightToLeft ? QStringLiteral("-rtl") : QString()));
        }
    }
}

QTEST_MAIN(tst_CheckApiStatus)
#include "tst_checkapistatus.moc"
