// The database connection settings controller without a widget: the starting values, Test Connection, the search
// run off the main thread, Save && Apply with its question and the restart offer, and the stored password that
// never goes to a newly typed host.

#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "settings/DatabaseConnectionController.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The outside world of the controller, recorded.
struct Fixture {
    // The controller reads these fields only when a port is called, not when make() runs. A test
    // can therefore change them after building the controller, as failedApplyKeepsTheFormOpen does
    // with loginOk, answers and storeError.
    TStoredDatabaseSettings stored;
    // Returned by dataModuleValues. initialValues shows these copies are used only when
    // stored.KeyExists is false.
    TDatabaseConnectionValues copies;
    // Decides what testLogin returns. When it is false, loginError is written to the error
    // out-parameter.
    bool loginOk = true;
    // Checked before the error is written, so a throwing login leaves the error out-parameter
    // untouched and the controller must catch the exception itself.
    bool loginThrows = false;
    QString loginError = QStringLiteral("password authentication failed for user \"corvane\"");
    // Decides what apply returns. When it is false, applyError goes to the error out-parameter.
    bool applyOk = true;
    QString applyError = QStringLiteral("connection refused");
    // Empty means the settings file took the values. Setting it makes apply report a store
    // failure, whether the connection succeeded or not.
    QString storeError;
    // False stands for start-up, where saveAndApply expects no restart question.
    bool mainWindowShowing = false;
    // Answers to confirm, taken from the front one per question. Once the list is empty every
    // question gets No, so an unexpected question refuses instead of saving.
    QList<bool> answers;
    // Returned unchanged by discover. Port is left at its default unless a test sets it.
    TAutoDiscoveryResult found;

    // Each login attempt, with the values exactly as the controller sent them, so tests can check
    // the trimmed fields and which password went out.
    QList<TDatabaseConnectionValues> logins;
    QList<TDatabaseConnectionValues> applied;
    // The storeAnyway flag of each apply call, in call order.
    QList<bool> storedAnyway;
    QStringList discovered; // "host catalog user password"
    // Parallel to kinds: entry i of messages was shown with kind i.
    QStringList messages;
    QList<TMessageKind> kinds;
    QStringList questions;
    // Jobs handed to runInBackground are held here, not run. The test then decides when the search
    // happens and can call the controller while it is still scanning.
    QList<std::function<void()>> background;
    // Wait-cursor calls in order: "wait" when switched on, "done" when switched off.
    QStringList waits;

    // Wires every port to this fixture through a captured this. The fixture must outlive the
    // controller, which the tests ensure by declaring f before c.
    std::unique_ptr<TDatabaseConnectionController> make()
    {
        TDatabaseConnectionPorts ports;
        ports.readStored = [this] { return stored; };
        ports.dataModuleValues = [this] { return copies; };
        ports.testLogin = [this](const TDatabaseConnectionValues &v, int seconds, QString *error) {
            // Pins the login timeout at 4 seconds; qFatal aborts the whole test run for any other
            // value.
            if (seconds != 4)
                qFatal("the login waits 4 seconds");
            logins << v;
            if (loginThrows)
                throw std::runtime_error("driver crashed");
            *error = loginOk ? QString() : loginError;
            return loginOk;
        };
        ports.apply = [this](const TDatabaseConnectionValues &v, bool storeAnyway, QString *error, QString *store) {
            applied << v;
            storedAnyway << storeAnyway;
            *error = applyOk ? QString() : applyError;
            *store = storeError;
            return applyOk;
        };
        ports.discover = [this](const QString &host, const QString &catalog, const QString &user,
                                const QString &password, const TDiscoveryProgressProc &progress) {
            discovered << QStringList{host, catalog, user, password}.join(QLatin1Char(' '));
            progress(3, 254, QStringLiteral("127.0.0.3"));
            return found;
        };
        // Held for the test to run; see background.
        ports.runInBackground = [this](std::function<void()> job) { background << std::move(job); };
        ports.mainWindowShowing = [this] { return mainWindowShowing; };
        ports.waitCursor = [this](bool on) { waits << (on ? "wait" : "done"); };
        TControllerPorts messagesPort;
        messagesPort.message = [this](const QString &text, TMessageKind kind) {
            messages << text;
            kinds << kind;
        };
        messagesPort.confirm = [this](const QString &question) {
            questions << question;
            // Empty answers mean No, so a save after a failed test is refused unless the test
            // queued a Yes.
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        return std::make_unique<TDatabaseConnectionController>(ports, messagesPort);
    }
};

// Catalog and user carry surrounding blanks so tests can check the controller trims them: the
// login sees "outlet". The password is left as given.
TDatabaseConnectionValues values(const QString &source, const QString &password = QString(), bool typed = true)
{
    TDatabaseConnectionValues v;
    v.Source = source;
    v.Catalog = QStringLiteral(" outlet ");
    v.UserName = QStringLiteral(" corvane ");
    v.Password = password;
    // Separates a field the user typed into, even if left empty, from an untouched one. Only an
    // untouched field may receive the stored password.
    v.PasswordTyped = typed;
    return v;
}

} // namespace

class tst_DatabaseConnectionController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initialValues_data();
    void initialValues();
    void storedPasswordStaysWithItsHost_data();
    void storedPasswordStaysWithItsHost();
    void testConnection_data();
    void testConnection();
    void autoDiscoverRunsOffTheMainThread();
    void autoDiscoverResults_data();
    void autoDiscoverResults();
    void verifiedFindKeepsThePassword_data();
    void verifiedFindKeepsThePassword();
    void saveAndApply_data();
    void saveAndApply();
    void failedApplyKeepsTheFormOpen();
    void dataModulePorts();
};

void tst_DatabaseConnectionController::initialValues_data()
{
    QTest::addColumn<bool>("keyExists");
    // Each list gives source, catalog and user in that order. A list shorter than three also
    // counts as missing for the absent entries.
    QTest::addColumn<QStringList>("stored"); // source, catalog, user ("-" = missing)
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QStringList>("expected");
    // No key and empty copies leave only the built-in defaults.
    QTest::newRow("nothing anywhere") << false << QStringList() << QStringList{"", "", ""}
                                      << QStringList{"127.0.0.1", "corvane_outlet", "corvane"};
    // Once the key exists, the copies are ignored. The missing catalog falls back to the default
    // "corvane_outlet", not to the copy "y".
    QTest::newRow("each stored value replaces its default")
        << true << QStringList{"10.0.0.5,5433", "-", "pos"} << QStringList{"x", "y", "z"}
        << QStringList{"10.0.0.5,5433", "corvane_outlet", "pos"};
    // Without a key, each non-empty copy is used and the empty catalog copy falls back to the
    // default.
    QTest::newRow("no key: the data module's non-empty copies")
        << false << QStringList() << QStringList{"db1", "", "pos"} << QStringList{"db1", "corvane_outlet", "pos"};
}

void tst_DatabaseConnectionController::initialValues()
{
    QFETCH(bool, keyExists);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, copies);
    Fixture f;
    f.stored.KeyExists = keyExists;
    // Maps an index past the end of the list, or a "-", to nullopt. The empty stored list of the
    // first row therefore leaves all three optionals empty.
    const auto value = [](const QStringList &list, int i) -> std::optional<QString> {
        if (i >= list.size() || list.at(i) == QLatin1String("-"))
            return std::nullopt;
        return list.at(i);
    };
    f.stored.Source = value(stored, 0);
    f.stored.Catalog = value(stored, 1);
    f.stored.UserName = value(stored, 2);
    // A password is stored only when the key exists, so HasStoredPassword is expected to equal
    // keyExists.
    f.stored.Password = keyExists ? std::optional<QString>(QStringLiteral("pw")) : std::nullopt;
    // Every row gives three copies, so at() stays in range.
    f.copies.Source = copies.at(0);
    f.copies.Catalog = copies.at(1);
    f.copies.UserName = copies.at(2);
    const auto c = f.make();
    const TDatabaseConnectionValues v = c->InitialValues();
    // The braced list is wrapped in parentheses because its commas would otherwise split the macro
    // arguments.
    QTEST((QStringList{v.Source, v.Catalog, v.UserName}), "expected");
    // The password is never handed to the form.
    QVERIFY(v.Password.isEmpty());
    // The initial values count as untouched, so a stored password may still go to the stored host.
    QVERIFY(!v.PasswordTyped);
    QCOMPARE(c->HasStoredPassword(), keyExists);
}

void tst_DatabaseConnectionController::storedPasswordStaysWithItsHost_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("passwordTyped");
    QTest::addColumn<QString>("sent");
    // The stored host is "db1.outlet,5433". The match ignores case and surrounding blanks, as the
    // second row shows.
    QTest::newRow("stored host, nothing typed") << "DB1.outlet,5433"
                                                << "" << false << "s3cret";
    QTest::newRow("stored host in other case, blanks") << " db1.OUTLET,5433 "
                                                       << "" << false << "s3cret";
    QTest::newRow("new host, nothing typed") << "10.0.0.9"
                                             << "" << false << "";
    // The port counts in the match: "db1.outlet" alone is another server and gets no stored
    // password.
    QTest::newRow("same host, other port") << "db1.outlet"
                                           << "" << false << "";
    // A typed password is sent verbatim, blanks included, unlike the source and catalog, which are
    // trimmed.
    QTest::newRow("typed password kept as typed") << "10.0.0.9"
                                                  << "  pw with blanks " << true << "  pw with blanks ";
    // A typed empty password wins over the stored one, even for the stored host.
    QTest::newRow("typed empty password") << "db1.outlet,5433"
                                          << "" << true << "";
}

void tst_DatabaseConnectionController::storedPasswordStaysWithItsHost()
{
    QFETCH(QString, source);
    QFETCH(QString, typed);
    QFETCH(bool, passwordTyped);
    Fixture f;
    f.stored.KeyExists = true;
    f.stored.Source = QStringLiteral("db1.outlet,5433");
    f.stored.Password = QStringLiteral("s3cret");
    const auto c = f.make();
    // TestConnection runs the login before it returns, so the recorded login can be checked
    // straight away.
    c->TestConnection(values(source, typed, passwordTyped));
    QCOMPARE(f.logins.size(), 1);
    QTEST(f.logins.first().Password, "sent");
    QCOMPARE(f.logins.first().Source, source.trimmed());
    QCOMPARE(f.logins.first().Catalog, QStringLiteral("outlet"));
    // The wait cursor goes on once and off once per test.
    QCOMPARE(f.waits, QStringList({"wait", "done"}));
}

void tst_DatabaseConnectionController::testConnection_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("status");
    // The tone is carried as an int here and compared as one.
    QTest::addColumn<int>("tone");
    QTest::addColumn<QString>("message");
    // True when the single message must be of kind Error.
    QTest::addColumn<bool>("error");
    QTest::newRow("succeeds") << true << false << "Connection test succeeded!" << int(TStatusTone::Success)
                              << "Database connection test succeeded!" << false;
    QTest::newRow("fails") << false << false
                           << "Connection test failed: password authentication failed for user \"corvane\""
                           << int(TStatusTone::Failure)
                           << "Database connection test failed:\npassword authentication failed for user \"corvane\""
                           << true;
    // An exception from the login is caught and reported with its own wording, not passed on to
    // the caller.
    QTest::newRow("raises") << false << true << "Connection test exception: driver crashed" << int(TStatusTone::Failure)
                            << "Error during database connection test:\ndriver crashed" << true;
}

void tst_DatabaseConnectionController::testConnection()
{
    QFETCH(bool, ok);
    QFETCH(bool, throws);
    Fixture f;
    f.loginOk = ok;
    f.loginThrows = throws;
    const auto c = f.make();
    QStringList statuses;
    QList<int> tones;
    // Connected on the test object's thread, so the signals arrive synchronously while
    // TestConnection runs.
    connect(c.get(), &TDatabaseConnectionController::statusChanged, this, [&](const QString &s, TStatusTone t) {
        statuses << s;
        tones << int(t);
    });
    c->TestConnection(values(QStringLiteral("127.0.0.1")));
    // Exactly two statuses: Working first, then the result.
    QCOMPARE(statuses.size(), 2);
    QCOMPARE(statuses.first(), QStringLiteral("Testing connection..."));
    QCOMPARE(tones.first(), int(TStatusTone::Working));
    QTEST(statuses.last(), "status");
    QTEST(tones.last(), "tone");
    QCOMPARE(f.messages.size(), 1);
    QTEST(f.messages.first(), "message");
    QFETCH(bool, error);
    QCOMPARE(f.kinds.first() == TMessageKind::Error, error);
    // The hourglass goes, whatever happened.
    QCOMPARE(f.waits, QStringList({"wait", "done"}));
}

void tst_DatabaseConnectionController::autoDiscoverRunsOffTheMainThread()
{
    Fixture f;
    f.found.Found = true;
    f.found.Verified = true;
    f.found.DiscoveredIp = QStringLiteral("127.0.0.1");
    f.found.Port = 54329;
    f.found.Message = QStringLiteral("SQL Server is running locally and verified at 127.0.0.1");
    const auto c = f.make();
    QStringList statuses;
    QList<bool> scanning;
    QStringList sources;
    connect(c.get(), &TDatabaseConnectionController::statusChanged, this,
            [&](const QString &s, TStatusTone) { statuses << s; });
    connect(c.get(), &TDatabaseConnectionController::scanningChanged, this, [&](bool on) { scanning << on; });
    connect(c.get(), &TDatabaseConnectionController::sourceDiscovered, this,
            [&](const QString &s, bool) { sources << s; });

    // The port typed in the source, 54329, is the one the scanning status names. The blank catalog
    // and empty user let the search fall back to "corvane_outlet" and "corvane".
    TDatabaseConnectionValues empty = values(QStringLiteral("127.0.0.1,54329"), QStringLiteral("pw"));
    empty.Catalog = QStringLiteral("  ");
    empty.UserName.clear();
    c->AutoDiscover(empty);
    // AutoDiscover only queues the job: scanning is already on and nothing has been searched yet.
    QVERIFY(c->isScanning());
    QCOMPARE(scanning, QList<bool>{true});
    QCOMPARE(statuses.last(), QStringLiteral("Scanning local subnets on TCP Port 54329 for SQL Server..."));
    QCOMPARE(f.background.size(), 1);

    // While it runs: a second search, a test, a save and closing are all refused.
    c->AutoDiscover(empty);
    c->TestConnection(empty);
    c->SaveAndApply(empty);
    // Still one job, so the second AutoDiscover queued nothing. Neither the test nor the save
    // reached a port.
    QCOMPARE(f.background.size(), 1);
    QVERIFY(f.logins.isEmpty());
    QVERIFY(f.applied.isEmpty());
    QVERIFY(!c->RequestClose());
    // Four refused calls leave exactly this one message.
    QCOMPARE(f.messages, QStringList{"A network scan is currently running. Please wait for it to finish."});

    // The search itself, with the fallbacks for the empty fields.
    f.background.takeFirst()();
    // The typed password "pw" is the one the search uses.
    QCOMPARE(f.discovered, QStringList{"127.0.0.1,54329 corvane_outlet corvane pw"});
    QVERIFY(c->isScanning()); // its end comes back queued
    QTRY_VERIFY(!c->isScanning());
    QVERIFY(statuses.contains(QStringLiteral("Scanning subnet (3/254): 127.0.0.3")));
    QCOMPARE(statuses.last(), QStringLiteral("Discovered and verified: 127.0.0.1"));
    QCOMPARE(sources, QStringList{"127.0.0.1,54329"});
    QCOMPARE(f.messages.last(), QStringLiteral("SQL Server is running locally and verified at 127.0.0.1"));
    QCOMPARE(scanning, QList<bool>({true, false}));
    // Nothing was saved: the address only went into the field.
    QVERIFY(f.applied.isEmpty());
    // Closing is allowed again once the scan's end has been processed.
    QVERIFY(c->RequestClose());
}

void tst_DatabaseConnectionController::autoDiscoverResults_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("showing");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("source");
    // A candidate that was not logged in to: the status says not verified, and the message is
    // found.Message as returned.
    QTest::newRow("candidate") << true << false << true << "Discovered (not verified yet): 127.0.0.4"
                               << "Found it."
                               << "127.0.0.4";
    QTest::newRow("not found") << false << false << true
                               << "Auto-Discovery complete: SQL Server not found on local subnets."
                               << "Auto-Discovery failed: Could not locate SQL Server on local subnets.\nPlease verify "
                                  "that SQL Server Browser/Port 5432 is open and reachable."
                               << "";
    // If the form stopped showing before the result arrived, the result is ignored. The last
    // status stays the scanning one, and there is no message and no source.
    QTest::newRow("form gone meanwhile") << true << true << false
                                         << "Scanning local subnets on TCP Port 5432 for SQL Server..."
                                         << ""
                                         << "";
}

void tst_DatabaseConnectionController::autoDiscoverResults()
{
    QFETCH(bool, found);
    QFETCH(bool, verified);
    QFETCH(bool, showing);
    Fixture f;
    f.found.Found = found;
    f.found.Verified = verified;
    f.found.DiscoveredIp = found ? QStringLiteral("127.0.0.4") : QString();
    f.found.Message = found ? QStringLiteral("Found it.") : QStringLiteral("Could not find any");
    const auto c = f.make();
    QString status;
    QString source;
    connect(c.get(), &TDatabaseConnectionController::statusChanged, this, [&](const QString &s, TStatusTone) {
        // Progress steps are skipped, so status ends holding the last status that is not a
        // progress step.
        if (!s.startsWith(QLatin1String("Scanning subnet")))
            status = s;
    });
    connect(c.get(), &TDatabaseConnectionController::sourceDiscovered, this,
            [&](const QString &s, bool) { source = s; });
    c->AutoDiscover(values(QStringLiteral("127.0.0.1")));
    // Set between queueing and running the job, as if the form closed during the scan.
    c->setShowing(showing);
    f.background.takeFirst()();
    QTRY_VERIFY(!c->isScanning());
    QTEST(status, "status");
    // Joined so that no message at all compares equal to "".
    QTEST(f.messages.join(QString()), "message");
    QTEST(source, "source");
}

// A server the search logged in to with the password keeps that password: the field is not cleared, and a stored
// password the search used goes to the found host too. A host found without a login gets no password.
void tst_DatabaseConnectionController::verifiedFindKeepsThePassword_data()
{
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("sent");
    QTest::newRow("verified at 127.0.0.1") << true << "s3cret";
    QTest::newRow("found, not verified") << false << "";
}

void tst_DatabaseConnectionController::verifiedFindKeepsThePassword()
{
    QFETCH(bool, verified);
    Fixture f;
    f.stored.KeyExists = true;
    // Stored host without a port. The search below starts from that same host with nothing typed.
    f.stored.Source = QStringLiteral("db1.outlet");
    f.stored.Password = QStringLiteral("s3cret");
    f.found.Found = true;
    f.found.Verified = verified;
    f.found.DiscoveredIp = QStringLiteral("127.0.0.1");
    f.found.Port = 5432;
    const auto c = f.make();
    QList<bool> told;
    connect(c.get(), &TDatabaseConnectionController::sourceDiscovered, this,
            [&](const QString &, bool v) { told << v; });
    // The password field is untouched, so the stored password may be used for the matching stored
    // host.
    c->AutoDiscover(values(QStringLiteral("db1.outlet"), QString(), false));
    f.background.takeFirst()();
    QTRY_VERIFY(!c->isScanning());
    // The search received the trimmed catalog and the stored password, because the source matched
    // the stored host.
    QCOMPARE(f.discovered, QStringList{"db1.outlet outlet corvane s3cret"});
    // sourceDiscovered's flag carries whether the find was verified.
    QCOMPARE(told, QList<bool>{verified});
    c->TestConnection(values(QStringLiteral("127.0.0.1"), QString(), false));
    QTEST(f.logins.last().Password, "sent");
}

void tst_DatabaseConnectionController::saveAndApply_data()
{
    QTest::addColumn<bool>("loginOk");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("mainWindowShowing");
    QTest::addColumn<QString>("newSource");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("restart");

    const QString failedQuestion = QStringLiteral("Connection test failed:\npassword authentication failed for user "
                                                  "\"corvane\"\n\nDo you still want to save these settings?");
    const QString restartQuestion =
        QStringLiteral("Database connection settings saved and reconnected to db2.\nTo ensure all active POS modules "
                       "and caches reload cleanly, restarting Pelvoro is recommended.\n\nDo you want to restart "
                       "Pelvoro now?");
    const QString saved = QStringLiteral("Database connection settings saved successfully.");
    // The current host comes from copies.Source "DB1". The same host, whatever its case or blanks,
    // saves and closes with no question.
    QTest::newRow("same host") << true << QList<bool>() << true << "DB1" << true << QStringList() << QStringList{saved}
                               << true << false;
    QTest::newRow("same host in other case asks nothing")
        << true << QList<bool>() << true << " db1 " << true << QStringList() << QStringList{saved} << true << false;
    // Save tries a login first. When it fails and the answer is No, nothing is applied and the
    // form stays open.
    QTest::newRow("failed test, No") << false << QList<bool>{false} << true << "db2" << false
                                     << QStringList{failedQuestion} << QStringList() << false << false;
    // The first answer saves despite the failed test, and the second declines the restart. Applied
    // and closed, but no saved message and no restart.
    QTest::newRow("failed test, Yes, restart declined")
        << false << QList<bool>{true, false} << true << "db2" << true << QStringList{failedQuestion, restartQuestion}
        << QStringList() << true << false;
    // A new host while the main window shows brings the restart question. Yes sets RestartChosen
    // and replaces the saved message.
    QTest::newRow("new host, restart") << true << QList<bool>{true} << true << "db2" << true
                                       << QStringList{restartQuestion} << QStringList() << true << true;
    // At start-up there is nothing running to restart, so the new host is simply saved.
    QTest::newRow("start-up: no main window, no question")
        << true << QList<bool>() << false << "db2" << true << QStringList() << QStringList{saved} << true << false;
}

void tst_DatabaseConnectionController::saveAndApply()
{
    QFETCH(bool, loginOk);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, mainWindowShowing);
    QFETCH(QString, newSource);
    Fixture f;
    f.copies.Source = QStringLiteral("DB1");
    f.loginOk = loginOk;
    f.answers = answers;
    f.mainWindowShowing = mainWindowShowing;
    const auto c = f.make();
    bool closed = false;
    QString status;
    connect(c.get(), &TDatabaseConnectionController::closeWithOk, this, [&] { closed = true; });
    connect(c.get(), &TDatabaseConnectionController::statusChanged, this,
            [&](const QString &s, TStatusTone) { status = s; });
    // The password " pw " is applied with its blanks; the source is trimmed.
    c->SaveAndApply(values(newSource, QStringLiteral(" pw ")));

    QFETCH(bool, applied);
    QCOMPARE(f.applied.size(), applied ? 1 : 0);
    if (applied) {
        QCOMPARE(f.applied.first().Source, newSource.trimmed());
        QCOMPARE(f.applied.first().Catalog, QStringLiteral("outlet"));
        QCOMPARE(f.applied.first().Password, QStringLiteral(" pw "));
        QCOMPARE(status, QStringLiteral("Settings saved and database connected successfully."));
    }
    QTEST(f.questions, "questions");
    QTEST(f.messages, "messages");
    QTEST(closed, "closed");
    QTEST(c->RestartChosen(), "restart");
}

void tst_DatabaseConnectionController::failedApplyKeepsTheFormOpen()
{
    // The login succeeds but the connection fails, so no question is asked and apply is called
    // with storeAnyway false.
    Fixture f;
    f.applyOk = false;
    const auto c = f.make();
    bool closed = false;
    QString status;
    connect(c.get(), &TDatabaseConnectionController::closeWithOk, this, [&] { closed = true; });
    connect(c.get(), &TDatabaseConnectionController::statusChanged, this,
            [&](const QString &s, TStatusTone) { status = s; });
    c->SaveAndApply(values(QStringLiteral("db2"), QStringLiteral("pw")));
    QVERIFY(!closed);
    QCOMPARE(status, QStringLiteral("Error connecting to database: connection refused"));
    QCOMPARE(f.messages, QStringList{"Failed to establish database connection with new settings:\nconnection "
                                     "refused\n\nThe settings were not saved; the previous ones are kept."});
    QVERIFY(f.kinds.size() == 1 && f.kinds.first() == TMessageKind::Error);

    // Only one apply so far, and it did not ask to store anyway.
    QCOMPARE(f.storedAnyway, QList<bool>{false});

    // Saved after a failed test and the answer Yes: the values are stored whatever the connection does, and the
    // message says so; the form stays open. The stored password goes with the new host from then on.
    f.loginOk = false;
    // Consumed by the failed-test question, so this save goes on with storeAnyway true.
    f.answers = {true};
    f.messages.clear();
    c->SaveAndApply(values(QStringLiteral("db3"), QStringLiteral(" new pw ")));
    QVERIFY(!closed);
    QCOMPARE(f.storedAnyway, (QList<bool>{false, true}));
    QCOMPARE(f.applied.last().Password, QStringLiteral(" new pw "));
    QCOMPARE(status, QStringLiteral("Error connecting to database: connection refused"));
    QCOMPARE(f.messages, QStringList{"Failed to establish database connection with new settings:\nconnection "
                                     "refused\n\nThe settings were saved: the next start connects with them. Until "
                                     "then the terminal keeps the connection it had, if any."});
    // The newly saved host, in another case, now receives the password saved with it.
    c->TestConnection(values(QStringLiteral("DB3"), QString(), false));
    QCOMPARE(f.logins.last().Password, QStringLiteral(" new pw "));
    // ... and a file that cannot take them is said so too.
    f.answers = {true};
    f.storeError = QStringLiteral("read-only file system");
    f.messages.clear();
    c->SaveAndApply(values(QStringLiteral("db4"), QStringLiteral("pw")));
    // section takes the text after the first blank line: the second paragraph of the failure
    // message.
    QCOMPARE(f.messages.first().section(QStringLiteral("\n\n"), 1),
             QStringLiteral("The settings could not be saved either: read-only file system"));
    f.loginOk = true;
    f.storeError.clear();

    // Connected, but the file could not take the values: said so, and the form stays.
    f.applyOk = true;
    f.storeError = QStringLiteral("read-only file system");
    f.messages.clear();
    c->SaveAndApply(values(QStringLiteral("db2"), QStringLiteral("pw")));
    QVERIFY(!closed);
    QCOMPARE(status, QStringLiteral("Connected, but the settings could not be saved: read-only file system"));
    QVERIFY(f.messages.first().contains(QLatin1String("The next start uses the previous settings.")));
}

// The terminal's ports read the station's settings file and the data module's copies; without a data module nothing
// is read and nothing applied.
void tst_DatabaseConnectionController::dataModulePorts()
{
    // Each run writes to its own temporary directory, so no earlier settings file leaks in.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Corvane RMS.ini"));
    {
        // The block ends the tree before the data module opens the same file.
        TSettingsTree tree(file);
        QVERIFY(tree.set(TSetting::Database_Source, QStringLiteral("10.0.0.5,5433")));
        QVERIFY(tree.set(TSetting::Database_UserName, QStringLiteral("pos")));
    }
    TDataModuleOptions options;
    options.settingsFileName = file;
    // A no-op sync runner and a probe that always answers true keep the data module from reaching
    // out during construction.
    options.silentSyncRunner = [](const TSilentSyncJob &) {};
    options.internetProbe = [] { return true; };
    TDataModule1 dm(options);
    dm.SQL_Catalog_Local = QStringLiteral("Outlet7");

    const TDatabaseConnectionPorts ports = DataModuleDatabasePorts(&dm);
    const TStoredDatabaseSettings stored = ports.readStored();
    QVERIFY(stored.KeyExists);
    QCOMPARE(stored.Source, std::optional<QString>(QStringLiteral("10.0.0.5,5433")));
    QCOMPARE(stored.UserName, std::optional<QString>(QStringLiteral("pos")));
    // The catalog was never written, so it is missing from the file. The data module's own copy,
    // "Outlet7", is still returned below.
    QVERIFY(!stored.Catalog);
    QCOMPARE(ports.dataModuleValues().Catalog, QStringLiteral("Outlet7"));
    // These ports leave mainWindowShowing and waitCursor empty.
    QVERIFY(ports.testLogin && ports.discover && !ports.mainWindowShowing && !ports.waitCursor);

    const TDatabaseConnectionPorts none = DataModuleDatabasePorts(nullptr);
    QVERIFY(!none.readStored().KeyExists);
    QString error;
    // Without a data module, apply fails with an error message and accepts a null store pointer.
    QVERIFY(!none.apply(TDatabaseConnectionValues(), false, &error, nullptr));
    QCOMPARE(error, QStringLiteral("The terminal's data module is not there."));
}

QTEST_GUILESS_MAIN(tst_DatabaseConnectionController)
#include "tst_databaseconnectioncontroller.moc"
