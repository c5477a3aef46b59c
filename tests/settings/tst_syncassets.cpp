// The manual reference download against the sandbox back office and a test database: the connection, the 20
// tables with their log and progress, the refusal while an order is not closed, a back office that fails from a
// table on, an order opened in the middle (the download goes on to the end), and the dialog over it all.

#include "api/ApiHttp.h"
#include "api/ReferenceTableSync.h"
#include "controls/StyleManagerUnit.h"
#include "core/DbConnection.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "settings/SyncAssetsController.h"
#include "settingsforms/SyncAssetsUnit.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/StationSettings.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

// Exercises the manual reference download end to end: a TSyncAssetsController connects to the test
// database, fetches 20 tables from a sandbox back office over three routes and replaces their rows
// locally. init empties those tables and OrdersMaster and starts a new sandbox for each test;
// cleanup waits for pending HTTP requests before dropping it. The helpers connected() and
// download() wire the controller's logLine and progress signals into m_log and m_progress and wait
// on its signals. Each test only scripts sandbox answers or seeds orders, then compares the log,
// the progress, the request counts and the row counts. The last test drives the same flow through
// the dialog.
const QString GeneralRoute = QStringLiteral("OnPremisesSync/GetReferenceTableDataGeneral");
// Requests are counted per route; a full download makes 3 general, 13 restaurant and 4 outlet
// requests.
const QString RestaurantRoute = QStringLiteral("OnPremisesSync/GetReferenceTableDataByRestaurant");
const QString OutletRoute = QStringLiteral("OnPremisesSync/GetReferenceTableDataByOutlet");

// Table names in the order the download handles them; tests match log lines and progress to this
// order by index.
QStringList manualTables()
{
    QStringList names;
    for (const ReferenceTableSync::TReferenceTable &t : ReferenceTableSync::manualDownloadTables())
        names << t.name;
    return names;
}

// The rows of each table in the demo outlet the sandbox serves.
QHash<QString, int> demoCounts()
{
    // Counts, per table of the demo file, only the entries that are JSON objects; three objects
    // and a null give 3.
    QFile file(SandboxBackOffice::demoOutletPath());
    // An unreadable demo file aborts the whole run, since every expected count depends on it.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo outlet");
    const nlohmann::json demo = nlohmann::json::parse(file.readAll().toStdString());
    QHash<QString, int> counts;
    for (auto it = demo["tables"].begin(); it != demo["tables"].end(); ++it) {
        int rows = 0;
        for (const auto &row : it.value())
            rows += row.is_object() ? 1 : 0;
        counts.insert(QString::fromStdString(it.key()), rows);
    }
    return counts;
}

void run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    // Any SQL error aborts the run with the statement and the driver's message, instead of failing
    // one test.
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

int count(QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !q.next())
        qFatal("%s: %s", qPrintable(table), qPrintable(q.lastError().text()));
    return q.value(0).toInt();
}

SandboxAnswer once(int status, const QByteArray &body, int delayMs = 0)
{
    // A JSON answer with the given status and optional delay, limited by times = 1 to a single
    // request.
    SandboxAnswer a{status, body, QStringLiteral("application/json; charset=utf-8"), delayMs};
    a.times = 1;
    return a;
}

void savePicture(QWidget *dialog, const QSize &screen, const QString &name)
{
    PELVORO_VERIFY_DIALOG_PICTURE(dialog, screen, QStringLiteral("settings"), name);
}

} // namespace

class tst_SyncAssets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectFailures_data();
    void connectFailures();
    void fullDownload();
    void refusedWhileOrdersAreOpen_data();
    void refusedWhileOrdersAreOpen();
    void backOfficeFailsFromTableSeven_data();
    void backOfficeFailsFromTableSeven();
    void orderOpenedMeanwhile();
    void dialog();

private:
    TSyncAssetsDatabase database() const;
    TTenant tenant() const;
    std::unique_ptr<TSyncAssetsController> connected();
    void download(TSyncAssetsController &c);
    QByteArray demoBody(const QString &table);

    std::unique_ptr<TestDatabase> m_tdb;
    QSqlDatabase m_db;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Each logLine as (isError, text), in arrival order.
    QList<QPair<bool, QString>> m_log;
    // Each progress position in the order emitted.
    QList<int> m_progress;
    // Row counts per table from the demo outlet file, read once for the class.
    QHash<QString, int> m_demo;
};

void tst_SyncAssets::initTestCase()
{
    QString why;
    m_tdb = TestDatabase::create(&why);
    if (!m_tdb)
        QSKIP(qPrintable(why));
    m_tdb->applySchema();
    m_db = m_tdb->connect(QStringLiteral("observer"));
    m_demo = demoCounts();
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_SyncAssets::init()
{
    // Every test starts with empty reference tables and no orders, so counts after a download
    // equal what was fetched.
    for (const QString &table : manualTables())
        run(m_db, QStringLiteral("DELETE FROM %1").arg(table));
    run(m_db, QStringLiteral("DELETE FROM OrdersMaster"));
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sandbox->configureClients(5000);
    m_log.clear();
    m_progress.clear();
}

void tst_SyncAssets::cleanup()
{
    // Waits for requests still in flight before the sandbox goes away.
    TApiHttp::WaitForPendingRequests();
    m_sandbox.reset();
}

TSyncAssetsDatabase tst_SyncAssets::database() const
{
    const TDbConnectionParams &p = m_tdb->params();
    // Host and port are joined into one source string for the controller.
    return {DbConnection::formatSource(p.host, p.port), p.database, p.user, p.password};
}

TTenant tst_SyncAssets::tenant() const
{
    return TTenant::fromText(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
}

std::unique_ptr<TSyncAssetsController> tst_SyncAssets::connected()
{
    auto c = std::make_unique<TSyncAssetsController>(database(), tenant());
    connect(c.get(), &TSyncAssetsController::logLine, this, [this](bool isError, const QString &text) {
        m_log.append({isError, text});
    });
    connect(c.get(), &TSyncAssetsController::progress, this, [this](int position, int maximum) {
        // Every progress report must be out of 20 tables.
        QCOMPARE(maximum, 20);
        m_progress << position;
    });
    QSignalSpy connectedSpy(c.get(), &TSyncAssetsController::connectedChanged);
    c->Connect();
    // QVERIFY and QCOMPARE return from the enclosing function on failure, which needs a void
    // function; the immediately called lambda gives them one inside this method that returns a
    // pointer.
    [&] {
        QVERIFY(connectedSpy.wait(20000));
        QCOMPARE(connectedSpy.at(0).at(0).toBool(), true);
    }();
    // Only the lines written after connecting remain for the tests to check.
    m_log.clear();
    return c;
}

void tst_SyncAssets::download(TSyncAssetsController &c)
{
    QSignalSpy finished(&c, &TSyncAssetsController::finished);
    c.Download();
    // Download returns with the work still running, so the controller stays busy until finished
    // arrives.
    QVERIFY(c.isBusy());
    QVERIFY(finished.wait(60000));
    QVERIFY(!c.isBusy());
}

QByteArray tst_SyncAssets::demoBody(const QString &table)
{
    using namespace ReferenceTableSync;
    for (const TReferenceTable &t : manualDownloadTables()) {
        // Fetches the table's body with the endpoint and query the download itself uses, so a
        // scripted answer carries the same rows as the demo data.
        if (t.name == table) {
            const TTenantScope scope{m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId()};
            return TApiHttp::Shared()
                ->GetSync(endpoint(t.level), queryParameters(t.name, t.level, scope))
                .Body.toUtf8();
        }
    }
    // An unknown table gives an empty body.
    return {};
}

void tst_SyncAssets::connectFailures_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected"); // the start of the error line
    QTest::newRow("no settings") << ""
                                 << ""
                                 << "Connection To Local Server Status: No database server is set";
    // A port out of range: no server to try.
    QTest::newRow("not a server") << "db,70000"
                                  << ""
                                  << "Connection To Local Server Status: The database server";
    // An empty source keeps the test server; only the password is wrong.
    QTest::newRow("wrong password") << ""
                                    << "not-the-password"
                                    << "Connection To Local Server Status: ";
    QTest::newRow("nobody listening") << "127.0.0.1,1"
                                      << ""
                                      << "Connection To Local Server Status: ";
}

void tst_SyncAssets::connectFailures()
{
    QFETCH(QString, source);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    TSyncAssetsDatabase db = database();
    // An empty source column keeps the test server, except in "no settings", where every field is
    // emptied.
    if (QTest::currentDataTag() == QLatin1String("no settings"))
        db = TSyncAssetsDatabase();
    else if (!source.isEmpty())
        db.Source = source;
    if (!password.isEmpty())
        db.Password = password;
    TSyncAssetsController c(db, tenant());
    connect(&c, &TSyncAssetsController::logLine, this, [this](bool isError, const QString &text) {
        m_log.append({isError, text});
    });
    QSignalSpy connectedSpy(&c, &TSyncAssetsController::connectedChanged);
    c.Connect();
    QVERIFY(connectedSpy.wait(30000));
    QCOMPARE(connectedSpy.at(0).at(0).toBool(), false);
    QVERIFY(!c.isConnected());
    QCOMPARE(m_log.size(), 1);
    QVERIFY(m_log.at(0).first);
    QVERIFY2(m_log.at(0).second.startsWith(expected), qPrintable(m_log.at(0).second));
    // The error line says more than its prefix.
    QVERIFY(m_log.at(0).second.size() > QStringLiteral("Connection To Local Server Status: ").size());
    // The wrong password never appears in the log.
    QVERIFY(!m_log.at(0).second.contains(QStringLiteral("not-the-password")));
    // Nothing downloads without a connection.
    QSignalSpy finished(&c, &TSyncAssetsController::finished);
    c.Download();
    QVERIFY(!c.isBusy());
    // No finished signal within 200 ms: the Download call was ignored.
    QVERIFY(!finished.wait(200));
    QVERIFY(m_sandbox->requestsTo(GeneralRoute).isEmpty());
}

void tst_SyncAssets::fullDownload()
{
    auto c = std::make_unique<TSyncAssetsController>(database(), tenant());
    connect(c.get(), &TSyncAssetsController::logLine, this, [this](bool isError, const QString &text) {
        m_log.append({isError, text});
    });
    connect(c.get(), &TSyncAssetsController::progress, this, [this](int position, int) { m_progress << position; });
    // Begin logs the opening prompt, which connected() would clear; here it is kept as the first
    // expected line.
    c->Begin();
    QSignalSpy connectedSpy(c.get(), &TSyncAssetsController::connectedChanged);
    c->Connect();
    // Connect runs in the background, busy until connectedChanged arrives.
    QVERIFY(c->isBusy());
    QVERIFY(connectedSpy.wait(20000));
    QVERIFY(c->isConnected());
    // A second connect does nothing.
    c->Connect();
    QVERIFY(!c->isBusy());

    // The answers come slowly: the main thread goes on meanwhile.
    m_sandbox->script(RestaurantRoute, once(200, demoBody(QStringLiteral("CustomersCOA")), 300));
    // Request counts below then cover only the download.
    m_sandbox->clearRequests();
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    download(*c);
    ticker.stop();
    // At least five 20 ms ticks fired during the wait, so the event loop kept running while tables
    // downloaded.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));

    QStringList expected{QStringLiteral("Please connect to local server"),
                         QStringLiteral("Connection To Local Server Status: Connected"),
                         QStringLiteral("You can download assets now")};
    for (const QString &table : manualTables())
        expected << QStringLiteral("Table %1 OK. %2 rows synced.").arg(table).arg(m_demo.value(table));
    // The closing line: a line break, Sync Complete, another line break and 40 dashes.
    expected << QStringLiteral("\r\nSync Complete.\r\n") + QString(40, QLatin1Char('-'));
    QStringList lines;
    for (const auto &line : std::as_const(m_log)) {
        lines << line.second;
        QVERIFY2(!line.first, qPrintable(line.second));
    }
    QCOMPARE(lines, expected);
    // Position 0 before the first table, then one step per table up to 20.
    QCOMPARE(m_progress, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    for (const QString &table : manualTables())
        QCOMPARE(count(m_db, table), m_demo.value(table));
    // 3 + 13 + 4 = 20 requests, one per table.
    QCOMPARE(m_sandbox->requestsTo(GeneralRoute).size(), 3);
    QCOMPARE(m_sandbox->requestsTo(RestaurantRoute).size(), 13);
    QCOMPARE(m_sandbox->requestsTo(OutletRoute).size(), 4);
    // Outlet requests carry the sandbox's outlet id.
    QCOMPARE(m_sandbox->lastRequest(OutletRoute)->queryValue(QStringLiteral("Outlet_ID")), m_sandbox->outletId());
}

void tst_SyncAssets::refusedWhileOrdersAreOpen_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("ownOutlet");
    QTest::addColumn<bool>("refused");
    // Open, Check and Locked for Closing in this outlet refuse; a closed order, or an open one in
    // outlet 999, does not.
    QTest::newRow("open") << "Open" << true << true;
    QTest::newRow("check") << "Check" << true << true;
    QTest::newRow("locked for closing") << "Locked for Closing" << true << true;
    QTest::newRow("closed") << "Closed" << true << false;
    QTest::newRow("open in another outlet") << "Open" << false << false;
}

void tst_SyncAssets::refusedWhileOrdersAreOpen()
{
    QFETCH(QString, status);
    QFETCH(bool, ownOutlet);
    QFETCH(bool, refused);
    // One order in the given status, in this outlet or in outlet 999.
    run(m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                             "Order_Kind, Order_Origin, Working_Date, Open_DateTime, Waiter_Name, DT_ID, "
                             "Financial_Status) VALUES (%1, %2, %3, 1, 1, 1, 1, '2025-06-14', LOCALTIMESTAMP, "
                             "'Sami', 1, '%4')")
                  .arg(m_sandbox->customerId(), m_sandbox->restaurantId(),
                       ownOutlet ? m_sandbox->outletId() : QStringLiteral("999"), status));
    auto c = connected();
    download(*c);
    if (refused) {
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log.at(0).first);
        QCOMPARE(m_log.at(0).second, TSyncAssetsController::OpenOrdersText);
        // A refusal reports position 0 and nothing further.
        QCOMPARE(m_progress, QList<int>{0});
        QVERIFY(m_sandbox->requestsTo(GeneralRoute).isEmpty());
        for (const QString &table : manualTables())
            QCOMPARE(count(m_db, table), 0);
    } else {
        // 20 table lines plus the closing line.
        QCOMPARE(m_log.size(), 21);
        QCOMPARE(count(m_db, QStringLiteral("DinnerTables")), m_demo.value(QStringLiteral("DinnerTables")));
    }
}

void tst_SyncAssets::backOfficeFailsFromTableSeven_data()
{
    QTest::addColumn<bool>("onlySeven");
    QTest::newRow("from table 7 on") << false;
    QTest::newRow("table 7 alone") << true;
}

void tst_SyncAssets::backOfficeFailsFromTableSeven()
{
    QFETCH(bool, onlySeven);
    const QStringList tables = manualTables();
    // Guards the index used below: the seventh table is MenusAddOns.
    QCOMPARE(tables.at(6), QStringLiteral("MenusAddOns"));
    // Tables 4 to 6 come from the restaurant request as the demo has them; the 7th gets a failure.
    QList<QByteArray> bodies;
    // Indices 3 to 5 are the first three restaurant tables; their demo bodies are queued first so
    // the failure falls on the seventh.
    for (const QString &table : tables.mid(3, 3))
        bodies << demoBody(table);
    for (const QByteArray &body : std::as_const(bodies))
        m_sandbox->script(RestaurantRoute, once(200, body));
    const QByteArray failure = R"({"title":"Service Unavailable","detail":"maintenance"})";
    SandboxAnswer fail{503, failure};
    // One failure for the seventh table only, or -1 when the checks below expect every later table
    // to fail as well.
    fail.times = onlySeven ? 1 : -1;
    m_sandbox->script(RestaurantRoute, fail);
    if (!onlySeven)
        m_sandbox->script(OutletRoute, {503, failure});
    m_sandbox->clearRequests();

    auto c = connected();
    download(*c);
    // Failures do not stop the run: progress reaches 20 and the closing line is still logged.
    QCOMPARE(m_progress.last(), 20);
    QCOMPARE(m_log.size(), 21);
    QCOMPARE(m_log.last().second, QStringLiteral("\r\nSync Complete.\r\n") + QString(40, QLatin1Char('-')));
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        // Index 6 always fails; later indices fail only in the "from table 7 on" row.
        const bool failed = i == 6 || (!onlySeven && i > 6);
        const auto &line = m_log.at(i);
        QCOMPARE(line.first, failed);
        if (failed) {
            QCOMPARE(line.second,
                     QStringLiteral("Table %1 download ERROR: API Error: %2").arg(table, QString::fromUtf8(failure)));
            QCOMPARE(count(m_db, table), 0); // untouched
        } else {
            QCOMPARE(line.second, QStringLiteral("Table %1 OK. %2 rows synced.").arg(table).arg(m_demo.value(table)));
            QCOMPARE(count(m_db, table), m_demo.value(table));
        }
    }
}

void tst_SyncAssets::orderOpenedMeanwhile()
{
    // The answer for the 5th table is slow; an order is opened on another terminal at one of the demo's tables
    // while it is awaited. The download still replaces all 20 tables, and the order keeps its table occupied.
    const QByteArray accounts = demoBody(QStringLiteral("CustomersCOA"));
    const QByteArray companies = demoBody(QStringLiteral("DeliveryCompanies"));
    m_sandbox->script(RestaurantRoute, once(200, accounts));
    // The 4th and 5th tables are the first two restaurant requests; the 5th answer is delayed 1500
    // ms.
    m_sandbox->script(RestaurantRoute, once(200, companies, 1500));
    // The first dining table of the demo outlet, not downloaded yet when the order is opened at it.
    QFile demoFile(SandboxBackOffice::demoOutletPath());
    QVERIFY(demoFile.open(QIODevice::ReadOnly));
    // DT_ID of the first DinnerTables entry in the demo file.
    const qint64 table =
        nlohmann::json::parse(demoFile.readAll().toStdString())["tables"]["DinnerTables"][0]["DT_ID"].get<qint64>();
    auto c = connected();
    QSignalSpy finished(c.get(), &TSyncAssetsController::finished);
    connect(c.get(), &TSyncAssetsController::progress, this, [this, table](int position, int) {
        // Position 4 means four tables are done and the slow fifth is awaited.
        if (position != 4)
            return;
        // 500 ms falls inside the 1500 ms delay, so the order is written while the fifth table is
        // still pending.
        QTimer::singleShot(500, this, [this, table] {
            run(m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                     "Order_Seq, Order_Kind, Order_Origin, Working_Date, Open_DateTime, Waiter_Name, "
                                     "DT_ID, Financial_Status) VALUES (%1, %2, %3, 1, 1, 1, 1, '2025-06-14', "
                                     "LOCALTIMESTAMP, 'Sami', %4, 'Open')")
                          .arg(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId())
                          .arg(table));
        });
    });
    c->Download();
    QVERIFY(finished.wait(30000));
    const QStringList tables = manualTables();
    QCOMPARE(m_log.size(), tables.size() + 1);
    for (int i = 0; i < tables.size(); ++i) {
        QVERIFY2(!m_log.at(i).first, qPrintable(m_log.at(i).second));
        QCOMPARE(count(m_db, tables.at(i)), m_demo.value(tables.at(i)));
    }
    QVERIFY(m_log.constLast().second.contains(QStringLiteral("Sync Complete.")));
    QSqlQuery occupied(m_db);
    QVERIFY(occupied.exec(QStringLiteral("SELECT isOccupied FROM DinnerTables WHERE DT_ID = %1").arg(table)));
    QVERIFY(occupied.next());
    // The downloaded row for that table shows it occupied by the order.
    QCOMPARE(occupied.value(0).toInt(), 1);
}

void tst_SyncAssets::dialog()
{
    // The dialog as the main window opens it: the settings and the tenant from the data module.
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Corvane RMS.ini"));
    {
        TSettingsTree tree(settings);
        // Writes the database and sandbox settings the data module then reads.
        StationSettings::write(tree, m_tdb->params(), *m_sandbox);
    }
    TDataModuleOptions o;
    o.settingsFileName = settings;
    TDataModule1 dm(o);
    dm.LoadRegistrySettings();
    QVERIFY(dm.ConfigureApiClients());
    // One outlet request gets a 500, so exactly one table line will be red.
    m_sandbox->script(OutletRoute, once(500, R"({"detail":"Menus are being edited"})"));

    TSyncAssetsForm form(&dm);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Download Assets Form"));
    // The dialog opens at a fixed size.
    QCOMPARE(form.size(), QSize(825, 661));
    QCOMPARE(form.SQL_Catalog_Local, m_tdb->params().database);
    QVERIFY(form.LogText().endsWith(QStringLiteral(" - Please connect to local server")));
    // Download stays disabled until connected.
    QVERIFY(!form.btn_Download->isEnabled());
    QCOMPARE(form.ProgressBar1->maximum(), 20);

    form.btn_Connect_To_Local->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.btn_Download->isEnabled(), 20000);
    QVERIFY(!form.btn_Connect_To_Local->isEnabled());
    form.btn_Download->click();
    // No way out while the tables are replaced.
    QVERIFY(!form.btn_Close->isEnabled());
    // Reject is ignored while busy; the form stays visible.
    form.reject();
    QVERIFY(form.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(form.btn_Close->isEnabled(), 60000);
    QCOMPARE(form.ProgressBar1->value(), 20);

    const QStringList lines = form.LogText().split(QLatin1Char('\n'));
    // Each log entry starts with a date, a time and " - "; only the first line is checked.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - "));
    QVERIFY2(stamp.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    QVERIFY(lines.contains(QStringLiteral("Sync Complete.")));
    QCOMPARE(lines.last(), QString(40, QLatin1Char('-')));
    // Failures in red, the rest in green.
    int red = 0;
    int green = 0;
    for (QTextBlock b = form.RichEdit1->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().isEmpty())
            continue;
        // Only the colour of the first fragment of each block is checked.
        const QColor colour = b.begin().fragment().charFormat().foreground().color();
        if (b.text().contains(QStringLiteral("download ERROR"))) {
            QCOMPARE(colour, QColor(255, 0, 0));
            ++red;
        } else if (b.text().contains(QStringLiteral(" OK. "))) {
            QCOMPARE(colour, QColor(0, 128, 0));
            ++green;
        }
    }
    // The one outlet table hit by the scripted 500 is red; the other 19 are green.
    QCOMPARE(red, 1);
    QCOMPARE(green, 19);

    for (QPushButton *b : form.findChildren<QPushButton *>())
        QVERIFY2(b->height() >= 48, qPrintable(b->objectName()));
    savePicture(&form, QSize(1024, 768), QStringLiteral("download-assets-1024x768"));
    // The second picture is taken after resizing to the larger screen.
    form.resize(1920, 1080);
    savePicture(&form, QSize(1920, 1080), QStringLiteral("download-assets-1920x1080"));
    form.btn_Close->click();
    // Close is enabled once the download has finished, and it hides the dialog.
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(tst_SyncAssets)
#include "tst_syncassets.moc"
