/*
 * Tests drive the assets sync worker end to end against a sandbox back office and a test database.
 * Each test starts a sandbox, points the HTTP clients at it, prepares the schema, runs
 * TAssetsSyncWorker::Execute, and then checks three things: the lines a LogSink captured, the rows
 * left in the database, and the requests the sandbox recorded. A scripted one-shot answer on a
 * route replaces the demo reply for the next request on that route. This lets a test inject an
 * empty, malformed or failed download at a chosen point of the run. cleanup drains pending HTTP
 * requests so a late reply cannot reach the next test.
 */
#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "api/CorvaneSilentAssetsSync.h"
#include "support/SandboxBackOffice.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

// The run uses two routes for reference tables. Requests are told apart by route and by their
// TableName query value.
const QString RestaurantRoute = QStringLiteral("OnPremisesSync/GetReferenceTableDataByRestaurant");
const QString OutletRoute = QStringLiteral("OnPremisesSync/GetReferenceTableDataByOutlet");

// These are the tables fetched through the restaurant route, in the order the worker is expected
// to request and log them. fullRunAgainstDemo compares both its request list and its log lines
// against this order, so reordering this list changes what that test demands.
const QStringList RestaurantTables{
    "CustomersCOA",         "DeliveryCompanies",       "Menus",          "MenusAddOns",
    "MenusAnnouncements",   "MenusCategories",         "MenusItems",     "MenusItemsInCategories",
    "MenusItemsInStations", "MenusItemsModifiersSets", "MenusItemsTags", "MenusModifiersInSets",
    "MenusModifiersSets"};

// The lines a run logs; the worker may call it from another thread.
class LogSink
{
public:
    // The callback captures this sink by pointer, so the sink must outlive every worker given the
    // callback. Error lines get an "E " prefix and other lines two spaces, so tests compare whole
    // lines including their severity.
    TSyncLoggerProc proc()
    {
        return [this](bool isError, const QString &text) {
            QMutexLocker lock(&m_lock);
            m_lines << (isError ? QStringLiteral("E ") : QStringLiteral("  ")) + text;
        };
    }
    // Returns a copy taken under the lock, so a reader never sees the list while the worker thread
    // appends to it.
    QStringList lines() const
    {
        QMutexLocker lock(&m_lock);
        return m_lines;
    }

private:
    // Mutable so that the const lines() can lock it.
    mutable QMutex m_lock;
    QStringList m_lines;
};

// Gives the first column of the first row as a 64-bit number. A failed query or an empty result
// aborts the whole test binary through qFatal rather than failing a single check.
qint64 scalar(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.value(0).toLongLong();
}

// Flattens each row into one string, with columns joined by '|' and SQL NULL written as the word
// NULL. A result can then be compared against a literal such as "1|NULL|Main".
QStringList rowsOf(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// An answer for the next request of a route only.
SandboxAnswer once(int status, const QByteArray &body)
{
    SandboxAnswer answer{status, body};
    answer.times = 1;
    return answer;
}

// Runs a statement whose rows are not needed and aborts the process if it fails.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// The pointer returned by ParseJson is dereferenced without a check, so the demo outlet file must
// parse.
TJson demoOutlet()
{
    QFile file(SandboxBackOffice::demoOutletPath());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo outlet");
    return *CorvaneJsonSafe::ParseJson(QString::fromUtf8(file.readAll()));
}

// The demo outlet with some tables replaced, written where a sandbox can serve it.
QString outletFileWith(const QTemporaryDir &dir, const TJson &tables)
{
    TJson outlet = demoOutlet();
    // Each key of tables replaces the whole table of that name under "tables". Tables not named
    // keep their demo content.
    for (auto it = tables.begin(); it != tables.end(); ++it)
        outlet["tables"][it.key()] = it.value();
    // The file lives inside dir, so dir must stay alive for as long as the sandbox serves it.
    const QString path = dir.filePath(QStringLiteral("outlet.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(outlet.dump())) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

// Each slot builds its own sandbox and database. Only the global HTTP state is shared between
// tests, and cleanup drains it.
class tst_CorvaneSilentAssetsSync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void fullRunAgainstDemo();
    void connectionFailureEndsRun();
    void emptyAndFailedDownloadsKeepTables();
    void outletMenusFailureKeepsRestaurantMenus();
    void readerSeesOldOrNewTable();
};

void tst_CorvaneSilentAssetsSync::cleanup()
{
    // Waits up to 20 seconds for requests still in flight.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
}

void tst_CorvaneSilentAssetsSync::fullRunAgainstDemo()
{
    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    // A second restaurant shares the database; its copy stays as it is.
    exec(db, QStringLiteral("INSERT INTO MenusItems (Customer_ID, Restaurant_ID, Item_ID, Item_Name_PL)"
                            " VALUES (%1, 1, 1001, 'neighbour')")
                 .arg(sandbox.customerId()));

    LogSink sink;
    {
        // The worker is scoped so it is destroyed before the checks. The last loop of this test
        // relies on that, since it requires the worker's connection to be gone.
        TAssetsSyncWorker worker(tdb->params(), sink.proc());
        worker.Execute(sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId());
    }

    const TJson demo = demoOutlet()["tables"];
    QStringList expected{"  Local DB Connected."};
    for (const QString &table : RestaurantTables) {
        const int rows = int(demo[table.toStdString()].size());
        QVERIFY2(rows > 0, qPrintable(table));
        expected << QStringLiteral("  Table %1 OK. %2 rows synced.").arg(table).arg(rows);
    }
    // Menus is logged twice. It appears once among the restaurant tables and once more from the
    // outlet route after them, as the request list checked below also shows.
    expected << QStringLiteral("  Table Menus OK. %1 rows synced.").arg(demo["Menus"].size())
             << QStringLiteral("  Sync Complete.");
    QCOMPARE(sink.lines(), expected);

    const QString scope = QStringLiteral(" WHERE Customer_ID = %1 AND Restaurant_ID = %2")
                              .arg(sandbox.customerId(), sandbox.restaurantId());
    for (const QString &table : RestaurantTables)
        QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM ") + table + scope),
                 qint64(demo[table.toStdString()].size()));
    // The row seeded for restaurant 1 must still be the only one there. This proves the run
    // replaced only its own restaurant's rows.
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Item_Name_PL FROM MenusItems WHERE Restaurant_ID = 1")),
             QStringList{"neighbour"});
    // The outlet's pass came last: the menus carry the outlet.
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT DISTINCT Outlet_ID FROM Menus")), QStringList{sandbox.outletId()});
    // Demo values arrive typed: a decimal, a flag and a time stamp.
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Price::text, Dinein_Only FROM MenusItems") + scope +
                            QStringLiteral(" AND Item_ID = 1001")),
             QStringList{"18.000|0"});
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Start_Date::text FROM MenusAnnouncements") + scope),
             QStringList{"2025-01-01 00:00:00"});

    // The worker was not told the currency's decimals: it asked the back office for them first.
    QList<SandboxRequest> requests = sandbox.requests();
    QVERIFY(!requests.isEmpty());
    // The settings request must come first; every later request is a table download.
    QCOMPARE(requests.takeFirst().route, QStringLiteral("OnPremisesSync/GetRestaurantSettings"));
    QStringList asked;
    for (const SandboxRequest &r : std::as_const(requests)) {
        QCOMPARE(r.method, QStringLiteral("GET"));
        asked << r.route + QLatin1Char(' ') + r.queryValue("TableName");
        QCOMPARE(r.queryValue("Customer_ID"), sandbox.customerId());
        QCOMPARE(r.queryValue("Restaurant_ID"), sandbox.restaurantId());
        // Only outlet-route requests may carry Outlet_ID. On the restaurant route its value must
        // compare equal to an empty string.
        QCOMPARE(r.queryValue("Outlet_ID"), r.route == OutletRoute ? sandbox.outletId() : QString());
    }
    QStringList expectedAsked;
    for (const QString &table : RestaurantTables)
        expectedAsked << RestaurantRoute + QLatin1Char(' ') + table;
    expectedAsked << OutletRoute + QStringLiteral(" Menus");
    QCOMPARE(asked, expectedAsked);

    // The worker's connection is gone with the run.
    for (const QString &name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QLatin1String("CorvaneSilentAssetsSync")), qPrintable(name));
}

// With a wrong database password, the run must stop after one error line, send nothing to the back
// office and leave no connection behind.
void tst_CorvaneSilentAssetsSync::connectionFailureEndsRun()
{
    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    PELVORO_TEST_DATABASE(tdb);
    TDbConnectionParams params = tdb->params();
    params.password = QStringLiteral("Wrong-Secret-4711");

    LogSink sink;
    TAssetsSyncWorker worker(params, sink.proc());
    worker.Execute(sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId());

    const QStringList lines = sink.lines();
    QCOMPARE(lines.size(), 1);
    // The prefix "E DB Connection Failed: " has 24 characters, so a longer line means a reason
    // follows it.
    QVERIFY2(lines[0].startsWith(QLatin1String("E DB Connection Failed: ")) && lines[0].size() > 24,
             qPrintable(lines[0]));
    // The logged error must not echo the password.
    QVERIFY(!lines[0].contains(params.password));
    QVERIFY(sandbox.requests().isEmpty());
    for (const QString &name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QLatin1String("CorvaneSilentAssetsSync")), qPrintable(name));
}

void tst_CorvaneSilentAssetsSync::emptyAndFailedDownloadsKeepTables()
{
    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    // Answers in the order of the run: CustomersCOA, DeliveryCompanies, Menus, MenusAddOns; then the demo.
    sandbox.script(RestaurantRoute, once(200, "[]"));
    sandbox.script(RestaurantRoute, once(200, R"({"Company_ID":9})"));
    sandbox.script(RestaurantRoute, once(503, "Service Unavailable"));
    sandbox.script(RestaurantRoute, once(200, "[{\"AddOn_ID\":1}"));
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    const QString c = sandbox.customerId(), r = sandbox.restaurantId();
    exec(db, QStringLiteral("INSERT INTO CustomersCOA (Customer_ID, Restaurant_ID, Account_ID) VALUES (%1, %2, 1)")
                 .arg(c, r));
    exec(db, QStringLiteral("INSERT INTO DeliveryCompanies (Customer_ID, Restaurant_ID, Company_ID) VALUES (%1, %2, 2)")
                 .arg(c, r));
    exec(db,
         QStringLiteral("INSERT INTO MenusAddOns (Customer_ID, Restaurant_ID, AddOn_ID) VALUES (%1, %2, 3)").arg(c, r));

    LogSink sink;
    TAssetsSyncWorker(tdb->params(), sink.proc()).Execute(c, r, sandbox.outletId());

    const QStringList lines = sink.lines();
    // The sixteen lines are made up of the connect line, the 13 restaurant tables, the outlet's
    // Menus line and the final line (1 + 13 + 1 + 1).
    QCOMPARE(lines.size(), 16);
    QCOMPARE(lines.mid(0, 5), QStringList({"  Local DB Connected.", "  Table CustomersCOA: 0 rows (skipped)",
                                           "  Table DeliveryCompanies: 0 rows (skipped)",
                                           "E Table Menus download ERROR: API Error: Service Unavailable",
                                           "E Table MenusAddOns download ERROR: JSON Parse Error: "
                                           "[json.exception.parse_error.101] parse error at line 1, column 16: "
                                           "syntax error while parsing array - unexpected end of input; "
                                           "expected ']'"}));
    // The others go on as usual.
    for (const QString &line : lines.mid(5, 9))
        QVERIFY2(line.startsWith(QLatin1String("  Table Menus")) && line.endsWith(QLatin1String("rows synced.")),
                 qPrintable(line));
    QCOMPARE(lines.last(), QStringLiteral("  Sync Complete."));

    // Rows seeded before the run survive an empty, non-array or failed download, because such a
    // table is skipped rather than cleared.
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Account_ID FROM CustomersCOA")), QStringList{"1"});
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Company_ID FROM DeliveryCompanies")), QStringList{"2"});
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT AddOn_ID FROM MenusAddOns")), QStringList{"3"});
}

void tst_CorvaneSilentAssetsSync::outletMenusFailureKeepsRestaurantMenus()
{
    QTemporaryDir dir;
    // The restaurant has two menus; the outlet serves one of them.
    const TJson menus = TJson::parse(R"([{"Menu_ID":1,"Menu_Name_PL":"Main"},{"Menu_ID":2,"Menu_Name_PL":"Night"}])");
    // The sandbox serves the demo data with Menus replaced by the two-menu table from the
    // temporary file.
    SandboxBackOffice sandbox(QString(), outletFileWith(dir, TJson{{"Menus", menus}}),
                              SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    const QString allMenus = QStringLiteral("SELECT Menu_ID, Outlet_ID, Menu_Name_PL FROM Menus ORDER BY 1");

    // Only the outlet route fails, so the restaurant pass still writes both menus.
    sandbox.script(OutletRoute, once(500, R"({"title":"Outlet unknown"})"));
    LogSink sink;
    TAssetsSyncWorker(tdb->params(), sink.proc())
        .Execute(sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId());
    // Skipping 14 lines (connect plus the 13 restaurant tables) leaves the outlet's Menus line and
    // the final line.
    QCOMPARE(
        sink.lines().mid(14),
        QStringList({R"(E Table Menus download ERROR: API Error: {"title":"Outlet unknown"})", "  Sync Complete."}));
    // After the failed outlet pass, the restaurant's menus remain with a NULL Outlet_ID, so the
    // failure removes nothing the restaurant pass wrote.
    QCOMPARE(rowsOf(db, allMenus), QStringList({"1|NULL|Main", "2|NULL|Night"}));

    // With the outlet answering, its rows follow the restaurant's in the same run.
    sandbox.script(OutletRoute, once(200, R"([{"Menu_ID":2,"Menu_Name_PL":"Night"}])"));
    LogSink again;
    TAssetsSyncWorker(tdb->params(), again.proc())
        .Execute(sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId());
    // Index 3 is the restaurant's Menus line (after connect, CustomersCOA and DeliveryCompanies),
    // which still brings both menus.
    QCOMPARE(again.lines().mid(3, 1), QStringList{"  Table Menus OK. 2 rows synced."});
    QCOMPARE(again.lines().mid(14), QStringList({"  Table Menus OK. 1 rows synced.", "  Sync Complete."}));
    // The outlet's single row replaces both restaurant rows, leaving only menu 2, now tagged with
    // the outlet.
    QCOMPARE(rowsOf(db, allMenus), QStringList{"2|" + sandbox.outletId() + "|Night"});
}

// A reader polls the row count while the worker replaces 3000 rows with 40000. It must only ever
// see one of the two totals, never a partly emptied or partly filled table.
void tst_CorvaneSilentAssetsSync::readerSeesOldOrNewTable()
{
    constexpr int OldRows = 3000;
    constexpr int NewRows = 40000;
    QTemporaryDir dir;
    TJson links = TJson::array();
    // i % 7 spreads the items over categories 100 to 106, and every Item_ID is distinct.
    for (int i = 0; i < NewRows; ++i)
        links.push_back(TJson{{"Category_ID", 100 + i % 7}, {"Item_ID", i}});
    SandboxBackOffice sandbox(QString(), outletFileWith(dir, TJson{{"MenusItemsInCategories", links}}),
                              SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(20000);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("reader"));
    const QString c = sandbox.customerId(), r = sandbox.restaurantId();
    // generate_series(1, 3000) seeds the old rows, all in category 1.
    exec(db, QStringLiteral("INSERT INTO MenusItemsInCategories (Customer_ID, Restaurant_ID, Category_ID, Item_ID)"
                            " SELECT %1, %2, 1, g FROM generate_series(1, %3) g")
                 .arg(c, r)
                 .arg(OldRows));

    const QString count = QStringLiteral("SELECT count(*) FROM MenusItemsInCategories WHERE Customer_ID = %1"
                                         " AND Restaurant_ID = %2")
                              .arg(c, r);
    // The count taken before the run is the first value in the set.
    QSet<qint64> seen{scalar(db, count)};

    LogSink sink;
    std::atomic<bool> done{false};
    // The worker runs on its own thread with its own connection while this thread reads through
    // the "reader" connection. done is atomic because both threads touch it.
    QThread *runner = QThread::create([&] {
        TAssetsSyncWorker worker(tdb->params(), sink.proc());
        worker.Execute(c, r, sandbox.outletId());
        done = true;
    });
    runner->start();
    int reads = 0;
    // Busy-reads until the worker signals the end, collecting each count.
    while (!done) {
        seen.insert(scalar(db, count));
        ++reads;
    }
    QVERIFY(runner->wait(60000));
    delete runner;
    // One more read after the join catches the final total, even if the loop stopped before seeing
    // it.
    seen.insert(scalar(db, count));

    QVERIFY2(sink.lines().contains(QStringLiteral("  Table MenusItemsInCategories OK. %1 rows synced.").arg(NewRows)),
             qPrintable(sink.lines().join(QLatin1Char('\n'))));
    // More than ten reads means the polling overlapped the run enough for the check below to mean
    // something.
    QVERIFY(reads > 10);
    // Any count other than the old or the new total would mean a reader saw a half-replaced table.
    QCOMPARE(seen, (QSet<qint64>{OldRows, NewRows}));
}

QTEST_GUILESS_MAIN(tst_CorvaneSilentAssetsSync)
#include "tst_corvanesilentassetssync.moc"
