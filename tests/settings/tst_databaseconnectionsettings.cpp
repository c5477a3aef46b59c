// The database connection settings form on the terminal's data module and the test's PostgreSQL: Test Connection
// with good and bad values (the password typed on the on-screen keyboard), Save && Apply that connects the terminal,
// a save after a failed test that stores the values and keeps the terminal's connection, closing refused while a
// search runs, the password kept for a host the search logged in to, and the pictures of the form.

#include "controls/StyleManagerUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "settingsforms/DatabaseConnectionSettingsUnit.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/StationSettings.h"
#include "support/TapDriver.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int closedPort()
{
    // The server listens on a port the system chooses and is destroyed on return. The port is then
    // closed, so a connection to it is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty array, which callers treat as a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void savePicture(QWidget *widget, const QString &name)
{
    // Pictures are grouped under "settings".
    PELVORO_VERIFY_PICTURE(widget, QStringLiteral("settings"), name);
}

// Typed as a person types it on a keyboard of keys.
void typeInto(QLineEdit *edit, const QString &text)
{
    // Selecting everything and pressing Backspace first means the text replaces the field's
    // contents instead of being added to them.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Typed on the terminal's on-screen keyboard, as a cashier types it: the form takes it as typed.
void typeOnScreen(QLineEdit *edit, const QString &text)
{
    // A keyboard is created only when none already serves every field. The unique_ptr keeps it
    // alive until typing ends.
    const std::unique_ptr<TTouchKeyboard> keyboard =
        TTouchKeyboard::ServingEveryField() ? nullptr : CreateTouchKeyboard1();
    // A failed QVERIFY here returns only from this helper; the failure is still recorded against
    // the running test.
    QVERIFY(TapDriver::typeOnKeyboard(edit, text));
}

} // namespace

class tst_DatabaseConnectionSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startUpSaveConnectsTheTerminal();
    void aPrimaryAndItsStandby();
    void saveAfterAFailedTestStoresTheValues();
    void closingRefusedWhileScanning();
    void discoveredHostAndThePassword_data();
    void discoveredHostAndThePassword();
    void pictures();

private:
    TDatabaseConnectionSettingsOptions options() const;
    std::unique_ptr<TDataModule1> dataModule();

    // Recreated by init for each test function, so every test starts with no settings file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    QString m_settingsFile;
};

void tst_DatabaseConnectionSettings::initTestCase()
{
    // Set once for the whole run; the pictures depend on it.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_DatabaseConnectionSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsFile = m_dir->filePath(QStringLiteral("Corvane RMS.ini"));
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Every test needs the sandbox; its error text is printed if it did not start.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_DatabaseConnectionSettings::cleanup()
{
    // Background searches are waited for before the sandbox and the directory go, so none of them
    // outlives what it may use.
    QThreadPool::globalInstance()->waitForDone();
    m_sandbox.reset();
    m_dir.reset();
}

TDatabaseConnectionSettingsOptions tst_DatabaseConnectionSettings::options() const
{
    TDatabaseConnectionSettingsOptions o;
    TDiscoveryEnvironment env;
    env.subnets = ParseScanRanges(QStringLiteral("127.0.0.0/29"));
    env.localSocketDirectories.clear();
    o.discovery = env;
    return o;
}

std::unique_ptr<TDataModule1> tst_DatabaseConnectionSettings::dataModule()
{
    TDataModuleOptions o;
    // Each data module reads and writes the settings file of the current test.
    o.settingsFileName = m_settingsFile;
    o.silentSyncRunner = [](const TSilentSyncJob &) {};
    o.internetProbe = [] { return true; };
    return std::make_unique<TDataModule1>(o);
}

void tst_DatabaseConnectionSettings::startUpSaveConnectsTheTerminal()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    const TDbConnectionParams good = tdb->params();
    TDbConnectionParams nowhere = good;
    // The stored settings point at a refused port, so Connect fails, as at a start-up with bad
    // settings.
    nowhere.port = closedPort();
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), nowhere, *m_sandbox);
    auto dm = dataModule();
    QVERIFY(!dm->Connect());

    ScriptedDialogs dialogs;
    TDatabaseConnectionSettingsForm form(dm.get(), options());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Database Connection Settings"));
    // The form shows the stored source, with its refused port, and the catalog and user that were
    // stored.
    QCOMPARE(form.edt_Source->text(), DbConnection::formatSource(nowhere.host, nowhere.port));
    QCOMPARE(form.edt_Catalog->text(), good.database);
    QCOMPARE(form.edt_User->text(), good.user);
    // The stored password is never put on the screen.
    QVERIFY(form.edt_Password->text().isEmpty());
    QCOMPARE(form.edt_Password->echoMode(), QLineEdit::Password);
    QCOMPARE(form.edt_Password->placeholderText(), QStringLiteral("(stored password)"));

    // The stored values: the server is not there.
    QTest::mouseClick(form.btn_TestConnection, Qt::LeftButton);
    QVERIFY2(form.lbl_Status->text().startsWith(QLatin1String("Connection test failed: ")),
             qPrintable(form.lbl_Status->text()));
    QCOMPARE(form.lbl_Status->property("tone").toString(), QStringLiteral("failure"));
    QVERIFY(dialogs.messages().last().startsWith(QLatin1String("Database connection test failed:\n")));
    QCOMPARE(dialogs.messageIcons().last(), QMessageBox::Critical);

    // The right port is another server: the stored password does not go with it, it has to be typed.
    typeInto(form.edt_Source, DbConnection::formatSource(good.host, good.port));
    QTest::mouseClick(form.btn_TestConnection, Qt::LeftButton);
    QVERIFY(form.lbl_Status->text().startsWith(QLatin1String("Connection test failed: ")));
    typeOnScreen(form.edt_Password, good.password);
    QTest::mouseClick(form.btn_TestConnection, Qt::LeftButton);
    QCOMPARE(form.lbl_Status->text(), QStringLiteral("Connection test succeeded!"));
    QCOMPARE(form.lbl_Status->property("tone").toString(), QStringLiteral("success"));
    QCOMPARE(dialogs.messages().last(), QStringLiteral("Database connection test succeeded!"));

    // A wrong password typed on the keyboard: the test uses it as typed, not the one stored.
    typeOnScreen(form.edt_Password, QStringLiteral("wrong"));
    QTest::mouseClick(form.btn_TestConnection, Qt::LeftButton);
    QVERIFY2(form.lbl_Status->text().startsWith(QLatin1String("Connection test failed: ")),
             qPrintable(form.lbl_Status->text()));

    // Saved anyway: the values are stored as typed, the connection is tried and fails; the form stays open, and the
    // terminal (without a database still) holds the new values, with which the next start connects.
    dialogs.confirmNext(true);
    QTest::mouseClick(form.btn_SaveApply, Qt::LeftButton);
    QVERIFY(form.isVisible());
    QVERIFY(!dm->isConnected());
    QVERIFY(form.lbl_Status->text().startsWith(QLatin1String("Error connecting to database: ")));
    QVERIFY(dialogs.messages().last().endsWith(QLatin1String("The settings were saved: the next start connects with "
                                                             "them. Until then the terminal keeps the connection it "
                                                             "had, if any.")));
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Database_Source),
             DbConnection::formatSource(good.host, good.port));
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Database_Password), QStringLiteral("wrong"));
    QCOMPARE(dm->SQL_Source_Local, DbConnection::formatSource(good.host, good.port));

    typeOnScreen(form.edt_Password, good.password);
    // The right password: the login and the connection both succeed, so the form is accepted and
    // closes.
    QTest::mouseClick(form.btn_SaveApply, Qt::LeftButton);
    QVERIFY2(dm->isConnected(), qPrintable(dm->LastConnectError()));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QCOMPARE(dialogs.messages().last(), QStringLiteral("Database connection settings saved successfully."));
    // The only question was whether to save the wrong password anyway: at start-up there is no restart to offer.
    QCOMPARE(dialogs.questions().size(), 1);
    QVERIFY(dialogs.questions().first().endsWith(QLatin1String("\n\nDo you still want to save these settings?")));

    TSettingsTree stored(m_settingsFile);
    QCOMPARE(stored.text(TSetting::Database_Source), DbConnection::formatSource(good.host, good.port));
    QCOMPARE(stored.text(TSetting::Database_Password), good.password);
    // The file that holds the password stays readable and writable by its owner only.
    QCOMPARE(QFile::permissions(m_settingsFile),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// The server typed as the outlet's two servers, the first of which is away (its computer dead): the test and the save
// take the one that answers, and the list is what is stored.
void tst_DatabaseConnectionSettings::aPrimaryAndItsStandby()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    const TDbConnectionParams good = tdb->params();
    TDbConnectionParams nowhere = good;
    nowhere.port = closedPort();
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), nowhere, *m_sandbox);
    auto dm = dataModule();
    QVERIFY(!dm->Connect());

    ScriptedDialogs dialogs;
    TDatabaseConnectionSettingsForm form(dm.get(), options());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Two servers in host:port form, separated by a comma; the refused one comes first.
    const QString servers =
        QStringLiteral("%1:%2,%3:%4").arg(nowhere.host).arg(nowhere.port).arg(good.host).arg(good.port);
    typeInto(form.edt_Source, servers);
    typeInto(form.edt_Password, good.password);
    QTest::mouseClick(form.btn_TestConnection, Qt::LeftButton);
    QCOMPARE(form.lbl_Status->text(), QStringLiteral("Connection test succeeded!"));
    QTest::mouseClick(form.btn_SaveApply, Qt::LeftButton);
    QVERIFY2(dm->isConnected(), qPrintable(dm->LastConnectError()));
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The typed list is stored as it was typed.
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Database_Source), servers);
    // The connection's host name lists both hosts without their ports.
    QCOMPARE(dm->Scope().Connection.hostName(), good.host + QLatin1Char(',') + good.host);
}

void tst_DatabaseConnectionSettings::saveAfterAFailedTestStoresTheValues()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), tdb->params(), *m_sandbox);
    auto dm = dataModule();
    QVERIFY2(dm->Connect(), qPrintable(dm->LastConnectError()));
    // Kept to prove below that a No leaves the file byte for byte as it was.
    const QByteArray before = fileBytes(m_settingsFile);
    QVERIFY(!before.isEmpty());
    const QFileDevice::Permissions permissions = QFile::permissions(m_settingsFile);
    QCOMPARE(permissions,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    ScriptedDialogs dialogs;
    TDatabaseConnectionSettingsForm form(dm.get(), options());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // "No" changes nothing.
    typeOnScreen(form.edt_Password, QStringLiteral("not the password"));
    dialogs.confirmNext(false);
    QTest::mouseClick(form.btn_SaveApply, Qt::LeftButton);
    QCOMPARE(dialogs.questions().size(), 1);
    QVERIFY(dialogs.questions().first().startsWith(QLatin1String("Connection test failed:\n")));
    QVERIFY(dialogs.questions().first().endsWith(QLatin1String("\n\nDo you still want to save these settings?")));
    QCOMPARE(fileBytes(m_settingsFile), before);

    // "Yes": the values are stored as typed and the connection is tried; it fails, and the terminal keeps the
    // connection it had until it starts again.
    dialogs.confirmNext(true);
    QTest::mouseClick(form.btn_SaveApply, Qt::LeftButton);
    QCOMPARE(dialogs.questions().size(), 2);
    QVERIFY(form.lbl_Status->text().startsWith(QLatin1String("Error connecting to database: ")));
    QVERIFY(dialogs.messages().last().startsWith(
        QLatin1String("Failed to establish database connection with new settings:\n")));
    QVERIFY(form.isVisible());
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Database_Password), QStringLiteral("not the password"));
    QCOMPARE(QFile::permissions(m_settingsFile), permissions);
    QVERIFY(dm->isConnected());
    QCOMPARE(dm->SQL_Password_Local, tdb->params().password);

    // Another database that works: the terminal's one connection moves to it, and then it is stored.
    PELVORO_TEST_DATABASE(other);
    other->applySchema();
    // A changed catalog with its right password connects. The data module moves to the new
    // database and the file takes the new catalog.
    typeInto(form.edt_Catalog, other->params().database);
    typeOnScreen(form.edt_Password, other->params().password);
    QTest::mouseClick(form.btn_SaveApply, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(dm->isConnected());
    QCOMPARE(dm->ADOConnection1().databaseName(), other->params().database);
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Database_Catalog), other->params().database);
    QCOMPARE(QFile::permissions(m_settingsFile), permissions);
}

void tst_DatabaseConnectionSettings::closingRefusedWhileScanning()
{
    // Default parameters: the search below never looks at a real server.
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), TDbConnectionParams(), *m_sandbox);
    auto dm = dataModule();
    ScriptedDialogs dialogs;
    QList<std::function<void()>> jobs;
    TDatabaseConnectionSettingsOptions o = options();
    o.adjustPorts = [&](TDatabaseConnectionPorts &ports) {
        // The job is held, so the form stays in its scanning state until the test runs it.
        ports.runInBackground = [&](std::function<void()> job) { jobs << std::move(job); };
        ports.discover = [](const QString &, const QString &, const QString &, const QString &,
                            const TDiscoveryProgressProc &) {
            TAutoDiscoveryResult r;
            r.Port = 5432;
            return r;
        };
    };
    TDatabaseConnectionSettingsForm form(dm.get(), o);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.btn_AutoDiscover, Qt::LeftButton);
    QVERIFY(form.FIsScanning());
    QVERIFY(!form.btn_AutoDiscover->isEnabled());
    QVERIFY(!form.btn_TestConnection->isEnabled());
    QVERIFY(!form.btn_SaveApply->isEnabled());
    // Only the action buttons are disabled during the scan; the fields stay editable.
    QVERIFY(form.edt_Source->isEnabled());

    // Three ways to close the form — the Close button, Escape and close() — each refused with its
    // own copy of the message.
    QTest::mouseClick(form.btn_Close, Qt::LeftButton);
    QTest::keyClick(&form, Qt::Key_Escape);
    form.close();
    QVERIFY(form.isVisible());
    QCOMPARE(dialogs.messages(),
             QStringList(3, QStringLiteral("A network scan is currently running. Please wait for it to finish.")));

    // Run on the test's thread; the end of the scan comes through the event loop, hence
    // QTRY_VERIFY.
    jobs.takeFirst()();
    QTRY_VERIFY(!form.FIsScanning());
    QVERIFY(form.btn_SaveApply->isEnabled());
    QCOMPARE(form.lbl_Status->text(),
             QStringLiteral("Auto-Discovery complete: SQL Server not found on local subnets."));
    // Once the scan is over, Close works.
    QTest::mouseClick(form.btn_Close, Qt::LeftButton);
    QVERIFY(!form.isVisible());
}

// A host the search found but could not log in to must not be handed the password typed for another host; a host
// it logged in to with that password keeps it.
void tst_DatabaseConnectionSettings::discoveredHostAndThePassword_data()
{
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shownSource");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("passwordAfter");
    // Not verified at port 54329: the source shows the port, and the typed password is cleared
    // from the field.
    QTest::addRow("found, not verified: the password is dropped")
        << false << "127.0.0.5" << 54329 << "Found a database server at 127.0.0.5 (port 54329)."
        << "127.0.0.5,54329"
        << "Discovered (not verified yet): 127.0.0.5"
        << "";
    // Verified at the default port: the source is the bare address, and the password typed for the
    // other host stays.
    QTest::addRow("verified with it: the password is kept") << true << "127.0.0.1" << int(TSqlAutoDiscovery::SqlPort)
                                                            << "SQL Server is running locally and verified at 127.0.0.1"
                                                            << "127.0.0.1"
                                                            << "Discovered and verified: 127.0.0.1"
                                                            << "Typed 4 it";
}

void tst_DatabaseConnectionSettings::discoveredHostAndThePassword()
{
    QFETCH(bool, verified);
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(QString, message);
    QFETCH(QString, shownSource);
    QFETCH(QString, status);
    QFETCH(QString, passwordAfter);
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), TDbConnectionParams(), *m_sandbox);
    auto dm = dataModule();
    ScriptedDialogs dialogs;
    QStringList loginsTo;
    QStringList searchedWith;
    TDatabaseConnectionSettingsOptions o = options();
    o.adjustPorts = [&](TDatabaseConnectionPorts &ports) {
        // Jobs run at once on the calling thread, but the scan's end still arrives through the
        // event loop.
        ports.runInBackground = [](std::function<void()> job) { job(); };
        ports.discover = [&](const QString &, const QString &, const QString &, const QString &password,
                             const TDiscoveryProgressProc &) {
            searchedWith << password;
            TAutoDiscoveryResult r;
            r.Found = true;
            r.Verified = verified;
            r.DiscoveredIp = ip;
            r.Port = port;
            r.Message = message;
            return r;
        };
        // Records which password reached which source, so the test can see whether the typed
        // password followed the found host.
        ports.testLogin = [&](const TDatabaseConnectionValues &v, int, QString *error) {
            loginsTo << v.Source + QLatin1Char('/') + v.Password;
            *error = verified ? QString() : QStringLiteral("no");
            return verified;
        };
    };
    TDatabaseConnectionSettingsForm form(dm.get(), o);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    typeInto(form.edt_Source, QStringLiteral("db.outlet"));
    typeOnScreen(form.edt_Password, QStringLiteral("Typed 4 it"));
    QTest::mouseClick(form.btn_AutoDiscover, Qt::LeftButton);
    QTRY_VERIFY(!form.FIsScanning());
    // The search used the password typed on the on-screen keyboard, as typed.
    QCOMPARE(searchedWith, QStringList{"Typed 4 it"});
    QCOMPARE(form.edt_Source->text(), shownSource);
    QCOMPARE(form.lbl_Status->text(), status);
    QCOMPARE(form.edt_Password->text(), passwordAfter);
    QTest::mouseClick(form.btn_TestConnection, Qt::LeftButton);
    // The test login goes to the shown source with whatever the password field then holds.
    QCOMPARE(loginsTo, QStringList{shownSource + QLatin1Char('/') + passwordAfter});
}

void tst_DatabaseConnectionSettings::pictures()
{
    TDbConnectionParams stored;
    stored.host = QStringLiteral("127.0.0.1");
    stored.port = 54329;
    stored.database = QStringLiteral("corvane_outlet");
    stored.user = QStringLiteral("corvane");
    stored.password = QStringLiteral("secret");
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), stored, *m_sandbox);
    auto dm = dataModule();
    ScriptedDialogs dialogs;
    QList<std::function<void()>> jobs;
    TDatabaseConnectionSettingsOptions o = options();
    // Held jobs keep the form in its scanning state for the second picture.
    o.adjustPorts = [&](TDatabaseConnectionPorts &ports) {
        ports.runInBackground = [&](std::function<void()> job) { jobs << std::move(job); };
    };
    // Puts the layout direction back even if a check returns early from inside the loops.
    const auto restoreDirection = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    // Four forms in all: two sizes, each drawn left to right and right to left.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        for (const bool rightToLeft : {false, true}) {
            QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            TDatabaseConnectionSettingsForm form(dm.get(), o);
            form.resize(size);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.SetStatus(QStringLiteral("Could not connect to database at startup. Check settings or click "
                                          "Auto-Discover."),
                           TStatusTone::Failure);
            const QString suffix = QStringLiteral("-%1x%2%3")
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(rightToLeft ? QStringLiteral("-rtl") : QString());
            // Touch at arm's length: every button and field at least 48 px high, and all of it on the screen.
            for (QWidget *w : form.findChildren<QWidget *>()) {
                if ((qobject_cast<QPushButton *>(w) || qobject_cast<QLineEdit *>(w)) && w->isVisible()) {
                    QVERIFY2(w->height() >= 48, qPrintable(w->objectName()));
                    QVERIFY2(form.rect().contains(QRect(w->mapTo(&form, QPoint()), w->size())),
                             qPrintable(w->objectName()));
                }
            }
            savePicture(&form, QStringLiteral("database-connection-settings") + suffix);
            QTest::mouseClick(form.btn_AutoDiscover, Qt::LeftButton);
            form.SetStatus(QStringLiteral("Scanning subnet (37/254): 127.0.0.37"), TStatusTone::Working);
            savePicture(&form, QStringLiteral("database-connection-settings-scanning") + suffix);
            // The held search is discarded without running. The form is marked as gone, which the
            // controller tests show makes a late result be ignored, before the form is destroyed
            // at the end of this iteration.
            jobs.clear();
            form.controller()->setShowing(false);
        }
    }
}

QTEST_MAIN(tst_DatabaseConnectionSettings)
#include "tst_databaseconnectionsettings.moc"
