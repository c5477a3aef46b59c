// The local API service on the outlet's LAN, for real: inside a network of the test's own (OwnNetwork), a standard
// plain-http local API on a private address is found by the API status screen's search, saved and used with the
// key, and shown "not encrypted"; a plain-http address off the outlet's network is refused with the reason when
// it is saved, and a host name that reaches one is refused before the key goes out. Nothing leaves the namespace.

#include "api/ApiHttp.h"
#include "controls/StyleManagerUnit.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "settingsforms/CheckApiStatusUnit.h"
#include "support/OwnNetwork.h"
#include "support/SandboxStation.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// A private address of the outlet and a public one, both on the namespace's own loopback device.
const QString LanAddress = QStringLiteral("10.77.0.5");
const QString PublicAddress = QStringLiteral("203.0.113.7");
const QString LanName = QStringLiteral("lanapi.test");
const QString PublicName = QStringLiteral("far.test");

int freeLanPort(const QString &address)
{
    QTcpServer server;
    server.listen(QHostAddress(address));
    return server.serverPort();
}

// A local API service of the outlet: the sandbox serving plain http on `address` only, expecting `key`.
std::unique_ptr<sandbox::BackOfficeSandbox> lanStandIn(const QString &address, const QString &key, int *port)
{
    sandbox::SandboxOptions options;
    options.demoPath = SandboxBackOffice::demoOutletPath().toStdString();
    options.host = address.toStdString();
    options.port = freeLanPort(address);
    options.localApiKey = key.toStdString();
    auto service = std::make_unique<sandbox::BackOfficeSandbox>(options);
    std::string why;
    if (!service->load(&why) || service->start(&why) <= 0) {
        qWarning("the stand-in did not start: %s", why.c_str());
        return nullptr;
    }
    *port = options.port;
    return service;
}

} // namespace

class tst_LanLocalApi : public QObject, protected SandboxStation
{
    Q_OBJECT
public:
    static void initMain() { OwnNetwork::Enter({{LanAddress, LanName}, {PublicAddress, PublicName}}); }

private Q_SLOTS:
    void init();
    void cleanup();

    void plainHttpOnThePrivateNetworkIsFoundSavedAndUsed();
    void plainHttpOffTheOutletNetworkIsRefused();

private:
    TCheckApiStatusOptions options(const QString &scanSubnets);

    QString m_clipboard;
};

void tst_LanLocalApi::init()
{
    // The screens in the terminal's own look, which the fit rules hold them to.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    QVERIFY2(!OwnNetwork::SetUpFailed(), qPrintable(OwnNetwork::Unavailable()));
    if (!OwnNetwork::Inside())
        QSKIP(qPrintable(OwnNetwork::Unavailable()));
    const QString why = openStation();
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void tst_LanLocalApi::cleanup()
{
    if (OwnNetwork::Inside())
        closeStation();
}

TCheckApiStatusOptions tst_LanLocalApi::options(const QString &scanSubnets)
{
    TCheckApiStatusOptions o;
    TDiscoveryEnvironment env;
    env.subnets = ParseScanRanges(scanSubnets);
    o.discovery = env;
    o.adjustPorts = [this](TCheckApiStatusPorts &ports) {
        ports.copyToClipboard = [this](const QString &text) { m_clipboard = text; };
    };
    return o;
}

void tst_LanLocalApi::plainHttpOnThePrivateNetworkIsFoundSavedAndUsed()
{
    TDataModule1 *dm = m_dm.get();
    int port = 0;
    const std::unique_ptr<sandbox::BackOfficeSandbox> service = lanStandIn(LanAddress, dm->Api_Local_Key, &port);
    QVERIFY(service);
    // The station's client knows no network but this computer's (the tests' PELVORO_DISCOVERY_SUBNETS): the LAN
    // address is taken because it is private.
    const QList<TScanRange> testRanges = ParseScanRanges(qEnvironmentVariable("PELVORO_DISCOVERY_SUBNETS"));
    QVERIFY(std::none_of(testRanges.cbegin(), testRanges.cend(),
                         [](const TScanRange &r) { return r.contains(LanAddress); }));

    ScriptedDialogs dialogs;
    TCheckApiStatusForm form(dm, options(QStringLiteral("10.77.0.0/29")));
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
    QVERIFY(form.lblLocalEncryption->isVisible()); // the sandbox of this computer is plain http too

    // Typed without a scheme on an address where nothing answers: the search sweeps the network over plain http.
    form.edt_LocalUrl->setText(QStringLiteral("10.77.0.1:%1").arg(port));
    dialogs.confirmNext(true);
    QTest::mouseClick(form.btn_AutoDiscover, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 30000);
    const QString found = QStringLiteral("http://%1:%2/api/v1/").arg(LanAddress).arg(port);
    QCOMPARE(dialogs.questions().size(), 1);
    QVERIFY2(dialogs.questions().first().contains(found), qPrintable(dialogs.questions().first()));
    QCOMPARE(form.edt_LocalUrl->text(), found);

    // Saved, and used: the check went to the service with the key and was answered.
    QCOMPARE(dm->Api_Local_Url, found);
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Api_Local_Url), found);
    QCOMPARE(TApiHttp::Local()->BaseUrl(), found);
    QVERIFY(TApiHttp::Local()->ConfigurationError().isEmpty());
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Connected to %1:%2").arg(LanAddress).arg(port));
    std::vector<sandbox::RecordedRequest> sent = service->requests();
    QVERIFY(!sent.empty());
    QVERIFY(!sent.front().hasHeader("X-Api-Key")); // the search's probe
    QCOMPARE(QString::fromStdString(sent.back().header("X-Api-Key")), dm->Api_Local_Key);
    QCOMPARE(sent.back().status, 200);

    // And said: not encrypted, on the screen and in the report.
    const QString local = form.MemoLocal->toPlainText();
    QVERIFY2(local.contains(QStringLiteral("\nStatus      : Healthy\n")), qPrintable(local));
    QVERIFY2(local.contains(QStringLiteral("\nTarget Host : %1:%2 (On-Premises LAN)\n").arg(LanAddress).arg(port)),
             qPrintable(local));
    QVERIFY2(local.contains(QStringLiteral("\nEncryption  : not encrypted (plain http)\n")), qPrintable(local));
    QVERIFY(form.lblLocalEncryption->isVisible());
    QCOMPARE(form.lblLocalEncryption->text(), QStringLiteral("Not encrypted"));
    form.controller()->CopyFullReport();
    QVERIFY(m_clipboard.contains(QStringLiteral("[ 2. LOCAL API (CorvaneLocalAPI) ]")));
    QVERIFY(m_clipboard.contains(QStringLiteral("\nEncryption  : not encrypted (plain http)\n")));

    // The same service by a name that reaches the private address.
    const QString byName = QStringLiteral("http://%1:%2/api/v1/").arg(LanName).arg(port);
    QVERIFY(form.controller()->SaveAndTest(byName, dm->Api_Local_Key, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Connected to %1:%2").arg(LanName).arg(port));
    sent = service->requests();
    QCOMPARE(QString::fromStdString(sent.back().header("X-Api-Key")), dm->Api_Local_Key);

    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        TCheckApiStatusForm shown(dm, options(QStringLiteral("10.77.0.0/29")));
        shown.resize(size);
        shown.show();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.controller()->isBusy(), 15000);
        QVERIFY(shown.lblLocalEncryption->isVisible());
        PELVORO_VERIFY_PICTURE(&shown, QStringLiteral("settings"),
                               QStringLiteral("api-status-lan-http-%1x%2").arg(size.width()).arg(size.height()),
                               nullptr, size);
    }
}

void tst_LanLocalApi::plainHttpOffTheOutletNetworkIsRefused()
{
    TDataModule1 *dm = m_dm.get();
    int port = 0;
    const std::unique_ptr<sandbox::BackOfficeSandbox> service = lanStandIn(PublicAddress, dm->Api_Local_Key, &port);
    QVERIFY(service);
    const QString before = dm->Api_Local_Url;
    ScriptedDialogs dialogs;
    TCheckApiStatusForm form(dm, options(QStringLiteral("10.77.0.0/29")));

    // Typed without a scheme, the public address gets http, and plain http there is refused at the save.
    form.edt_LocalUrl->setText(QStringLiteral("%1:%2").arg(PublicAddress).arg(port));
    QTest::mouseClick(form.btn_SaveTest, Qt::LeftButton);
    const QString typed = QStringLiteral("http://%1:%2/api/v1/").arg(PublicAddress).arg(port);
    const QString reason =
        QStringLiteral("The local API address \"%1\" is refused: plain http is not encrypted and is accepted only on "
                       "the outlet's own network (private and link-local addresses, and the networks of "
                       "\"Discovery/Scan_Subnets\"); %2 is not on it. Use https:// for this address.")
            .arg(typed, PublicAddress);
    QCOMPARE(dialogs.messages(), QStringList{reason + QStringLiteral("\nThe settings stored before stay in use.")});
    QCOMPARE(form.lblLocalHint->text(), QStringLiteral("Not saved: ") + reason);
    QCOMPARE(dm->Api_Local_Url, before);
    QCOMPARE(TApiHttp::Local()->BaseUrl(), before);
    QVERIFY(service->requests().empty());

    // A name is judged by the address it reaches: saved, but refused once connected, before the key goes out.
    const QString byName = QStringLiteral("http://%1:%2/api/v1/").arg(PublicName).arg(port);
    QVERIFY(form.controller()->SaveAndTest(byName, dm->Api_Local_Key, QString()));
    QTRY_VERIFY_WITH_TIMEOUT(!form.controller()->isBusy(), 15000);
    QVERIFY(form.lblLocalHint->text().startsWith(QLatin1String("Unreachable")));
    const QString local = form.MemoLocal->toPlainText();
    const QString refused = QStringLiteral("Error       : EApiHttpAddressRefused: The local API address \"%1\" is "
                                           "refused: plain http is not encrypted and is accepted only on the "
                                           "outlet's own network (private and link-local addresses, and the networks "
                                           "of \"Discovery/Scan_Subnets\"); the connection reached %2, which is not "
                                           "on it. Use https:// for this address.")
                                .arg(byName, PublicAddress);
    QVERIFY2(local.contains(refused), qPrintable(local));
    QVERIFY(service->requests().empty());

    // Unless the outlet names that network as its own, where its LAN search may look.
    {
        TSettingsTree settings(m_settingsFile);
        QString error;
        QVERIFY2(settings.set(TSetting::Scan_Subnets, QStringLiteral("10.77.0.0/29, 203.0.113.0/24"), &error),
                 qPrintable(error));
    }
    const QByteArray testSubnets = qgetenv("PELVORO_DISCOVERY_SUBNETS");
    qunsetenv("PELVORO_DISCOVERY_SUBNETS");
    const auto restore = qScopeGuard([testSubnets] { qputenv("PELVORO_DISCOVERY_SUBNETS", testSubnets); });
    const QString why = makeDataModule();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(m_dm->UpdateLocalApiConfig(typed, m_dm->Api_Local_Key, QString()));
    const THttpResult reply = TApiHttp::Local()->GetSync(QStringLiteral("GeneralUtilities/GetApiStatus"));
    QVERIFY2(reply.Ok(), qPrintable(reply.Body));
    QCOMPARE(QString::fromStdString(service->requests().back().header("X-Api-Key")), m_dm->Api_Local_Key);
}

QTEST_MAIN(tst_LanLocalApi)
#include "tst_lanlocalapi.moc"
