// The day close killed outright in the middle of its upload, again and again, then run to its end: the outlet
// database holds only whole marks, and the back office, which keys the orders it is sent by Master_ID, holds each
// order of the day exactly once with the terminal's totals, however often an order went out again after a kill.
// Killed while an end-of-day request is on its way, the next close never sends it again unasked, and what it sends
// again on the manager's word carries the same key, by which the back office keeps one.
#include "DayCloseFixture.h"
#include "api/ApiHttp.h"
#include "backoffice/CloseDayService.h"
#include "core/DbConnection.h"
#include "support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace DayCloseFixture;

namespace {

const QString SyncRoute = QStringLiteral("OnPremisesSync/SyncFullOrder");
const QString HelperApplication = QStringLiteral("pelvoro-dayclose-helper");

QDateTime fixedNow()
{
    static const QDateTime now = [] {
        const QDateTime t = QDateTime::currentDateTime();
        return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
    }();
    return now;
}

// What the helper mode needs to reach the test's database and back office.
QProcessEnvironment helperEnvironment(const TestDatabase &tdb, const SandboxBackOffice &sandbox)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELVORO_CRASH_DATABASE"), tdb.params().database);
    env.insert(QStringLiteral("PELVORO_CRASH_API"), sandbox.baseUrl());
    env.insert(QStringLiteral("PELVORO_CRASH_LICENSE"), sandbox.licenseCode());
    env.insert(QStringLiteral("PELVORO_CRASH_DEVICE"), sandbox.deviceToken());
    env.insert(QStringLiteral("PELVORO_CRASH_SERVICE"), sandbox.serviceId());
    return env;
}

// Starts this program again as a terminal that closes the day (see closeDayHelper), its messages on our own.
void startCloseDayHelper(QProcess &helper, const QProcessEnvironment &env)
{
    helper.setProcessEnvironment(env);
    helper.setProgram(QCoreApplication::applicationFilePath());
    helper.setArguments({QStringLiteral("--close-day")});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
}

// The uploads the back office took; a request cut off by a kill reaches it without being answered.
int takenUploads(const SandboxBackOffice &sandbox)
{
    int taken = 0;
    for (const SandboxRequest &request : sandbox.requestsTo(SyncRoute))
        taken += request.status == 200 ? 1 : 0;
    return taken;
}

// The helper mode of this test program: a terminal that closes the day of the database and back office that the
// environment names, as the day-close screen would, until it is killed or done.
int closeDayHelper(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    TDbConnectionParams params;
    params.host = env.value(QStringLiteral("PELVORO_TEST_PGHOST"));
    params.port = env.value(QStringLiteral("PELVORO_TEST_PGPORT"), QStringLiteral("5432")).toInt();
    params.user = env.value(QStringLiteral("PELVORO_TEST_PGUSER"));
    params.password = env.value(QStringLiteral("PELVORO_TEST_PGPASSWORD"));
    params.database = env.value(QStringLiteral("PELVORO_CRASH_DATABASE"));
    params.applicationName = HelperApplication;
    QString error;
    QSqlDatabase db = DbConnection::open(QStringLiteral("terminal"), params, &error);
    if (!db.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    TApiHttp::Shared()->Configure(env.value(QStringLiteral("PELVORO_CRASH_API")),
                                  env.value(QStringLiteral("PELVORO_CRASH_LICENSE")),
                                  env.value(QStringLiteral("PELVORO_CRASH_DEVICE")),
                                  env.value(QStringLiteral("PELVORO_CRASH_SERVICE")), 5000, 5000);
    TCloseDayOptions options;
    options.clock = fixedNow;
    TCloseDayService service(scope(db), options);
    if (!service.Prepare())
        return 3;
    const TCloseDayRunResult result = service.UploadAndClose();
    std::printf("%d\n", int(result.Outcome));
    return result.Outcome == TCloseDayOutcome::Completed ? 0 : 4;
}

} // namespace

class tst_CloseDayCrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedUploadsLeaveEachOrderOnceInTheBackOffice();
    void killedWhileTakenOrdersWaitForTheirMarks();
    void killedDuringAnEndOfDayRequest_data();
    void killedDuringAnEndOfDayRequest();
};

void tst_CloseDayCrash::killedUploadsLeaveEachOrderOnceInTheBackOffice()
{
    // Enough orders that sixteen kills cannot finish them (each run marks up to a batch of taken orders at once). The
    // sandbox records its last 1,000 requests; the uploads it took are counted and forgotten after each kill, as the
    // orders sent again may pass that together with the orders themselves.
    constexpr int Orders = 700;
    constexpr int Forced = 4;
    constexpr int Kills = 16;
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("observer"));
    seedDay(db, Orders, Forced);
    // Totals of their own for every order, so that an order stored under another one's id would show.
    exec(db, QStringLiteral("UPDATE OrdersMaster SET Value_Net = (Master_ID % 97) + 0.125, "
                            "Value_Grand = (Master_ID % 89) + 1.5, Order_ItemsQty = 2"));
    QTemporaryDir sandboxDir;
    auto sandbox = startSandbox(sandboxDir);
    QVERIFY(sandbox && sandbox->isRunning());

    QProcessEnvironment env = helperEnvironment(*tdb, *sandbox);

    bool seedGiven = false;
    const quint64 given = env.value(QStringLiteral("PELVORO_CRASH_SEED")).toULongLong(&seedGiven);
    const quint64 seed = seedGiven ? given : QRandomGenerator::system()->generate64();
    qInfo("seed %llu (set PELVORO_CRASH_SEED=%llu to repeat this run)", seed, seed);
    QRandomGenerator random(seed);

    int takenBefore = 0;
    const auto sent = [&] { return takenBefore + takenUploads(*sandbox); };
    const auto helperSessions = [&] {
        return scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                         "AND application_name = '%1'")
                              .arg(HelperApplication))
            .toInt();
    };
    // What the helper's sessions still do, for the message when they outlive it.
    const auto helperActivity = [&] {
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("SELECT state || ' / ' || COALESCE(wait_event_type, '') || ' ' || COALESCE(wait_event, '') "
                           "|| ' / ' || left(query, 120) FROM pg_stat_activity WHERE datname = current_database() "
                           "AND application_name = '%1'")
                .arg(HelperApplication));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        return rows.join(u'\n');
    };
    for (int kill = 0; kill < Kills; ++kill) {
        const int before = uploadedCount(db);
        const int more = 1 + int(random.bounded(8));
        QProcess helper;
        startCloseDayHelper(helper, env);
        QVERIFY2(helper.waitForStarted(10000), qPrintable(helper.errorString()));
        // Killed while it uploads: a few orders further on, at whatever step of an order it is then.
        const QDeadlineTimer deadline(60000);
        while (uploadedCount(db) < before + more && !deadline.hasExpired() && helper.state() == QProcess::Running)
            helper.waitForFinished(1);
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(3000)));
        QVERIFY2(helper.state() == QProcess::Running,
                 qPrintable(QStringLiteral("the close ended before kill %1: %2")
                                .arg(kill + 1)
                                .arg(QString::fromUtf8(helper.readAllStandardOutput()))));
        helper.kill();
        QVERIFY(helper.waitForFinished(10000));
        // Its session (and the lock that keeps a second close out) ends with the connection.
        QTRY_VERIFY2_WITH_TIMEOUT(helperSessions() == 0, qPrintable(helperActivity()), 60000);
        takenBefore = sent();
        sandbox->clearRequests();
    }
    // The kills came before the back office held every order, so the last close below still has orders to send.
    // (What it took counts the orders sent again after each kill too: up to the orders that travel ahead of their
    // marks, so it may pass the number of orders.)
    const int heldWhileKilled = int(sandbox->stored().value("orders", sandbox::Json::object()).size());
    QVERIFY2(heldWhileKilled < Orders, qPrintable(QStringLiteral("%1 orders held").arg(heldWhileKilled)));

    // Nothing half-marked: an order marked uploaded has its void and reopen records marked with it.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM OrdersMaster m WHERE m.isUploaded = 1 AND EXISTS "
                                       "(SELECT 1 FROM AfterKitchenVoids v WHERE v.Master_ID = m.Master_ID AND "
                                       "COALESCE(v.isUploaded, 0) = 0)"))
                 .toInt(),
             0);
    QCOMPARE(workingDate(db), Day);

    // A close that runs to its end.
    sandbox->configureClients(5000);
    TCloseDayOptions options;
    options.clock = fixedNow;
    TCloseDayService service(scope(db), options);
    QVERIFY(service.Prepare());
    const TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(uploadedCount(db), Orders);

    // Each order of the day exactly once, with the totals the terminal holds; no force-closed order.
    const sandbox::Json stored = sandbox->stored().value("orders", sandbox::Json::object());
    QCOMPARE(int(stored.size()), Orders);
    int repeats = 0;
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT m.Master_ID, m.Value_Net, m.Value_Grand, (SELECT COUNT(1) FROM OrdersDetails "
                                  "d WHERE d.Master_ID = m.Master_ID), (SELECT SUM(p.Amount) FROM OrdersPayments p "
                                  "WHERE p.Master_ID = m.Master_ID) FROM OrdersMaster m WHERE upper(btrim("
                                  "m.Order_PayOption)) <> 'FORCED CLOSED' ORDER BY m.Master_ID")));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const std::string id = q.value(0).toString().toStdString();
        QVERIFY2(stored.contains(id), id.c_str());
        const sandbox::Json &entry = stored[id];
        const sandbox::Json &order = entry["Order"];
        repeats += entry.value("Times_Received", 1) - 1;
        QCOMPARE(order["Master"]["Master_ID"].get<qint64>(), q.value(0).toLongLong());
        QCOMPARE(order["Master"]["Value_Net"].get<double>(), q.value(1).toDouble());
        QCOMPARE(order["Master"]["Value_Grand"].get<double>(), q.value(2).toDouble());
        QCOMPARE(int(order["Details"].size()), q.value(3).toInt());
        double paid = 0;
        for (const sandbox::Json &payment : order["Payments"])
            paid += payment["Amount"].get<double>();
        QCOMPARE(paid, q.value(4).toDouble());
    }
    QCOMPARE(rows, Orders);
    // Every upload the back office took landed on one of the orders: the repeats are what the kills sent again.
    QCOMPARE(sent(), Orders + repeats);
    qInfo("%d orders sent again after %d kills", repeats, Kills);
}

void tst_CloseDayCrash::killedWhileTakenOrdersWaitForTheirMarks()
{
    // Killed while orders the back office took still wait for their marks (another terminal holds one order's
    // row): none of them is marked by the dead close's connections unless the back office took it, and the
    // next close sends every order that is not marked, which the back office takes as a repeat.
    constexpr int Orders = 150;
    const qint64 held = FirstOrder + 20;
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("observer"));
    seedDay(db, Orders, 0);
    QSqlDatabase holder = OrderTestOutlet::connect(*tdb, QStringLiteral("holder"));
    QVERIFY(holder.transaction());
    QVERIFY(
        scalar(holder, QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE Master_ID = %1 FOR UPDATE").arg(held))
            .isValid());
    QTemporaryDir sandboxDir;
    auto sandbox = startSandbox(sandboxDir);
    QVERIFY(sandbox && sandbox->isRunning());
    QProcessEnvironment env = helperEnvironment(*tdb, *sandbox);
    const auto taken = [&] { return takenUploads(*sandbox); };

    QProcess helper;
    startCloseDayHelper(helper, env);
    QVERIFY2(helper.waitForStarted(10000), qPrintable(helper.errorString()));
    // The orders after the held one travel until the close waits for their marks.
    const int before = int(held - FirstOrder);
    QTRY_VERIFY_WITH_TIMEOUT(taken() > before + 10, 60000);
    QVERIFY(helper.state() == QProcess::Running);
    helper.kill();
    QVERIFY(helper.waitForFinished(10000));
    const int takenBeforeTheKill = taken();
    QVERIFY(uploadedCount(db) <= before);
    // Released: a mark the dead close had sent may still be written, but only of an order the back office took.
    QVERIFY(holder.rollback());
    QTRY_COMPARE_WITH_TIMEOUT(scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                        "current_database() AND application_name = '%1'")
                                             .arg(HelperApplication))
                                  .toInt(),
                              0, 60000);
    const int marked = uploadedCount(db);
    QVERIFY(marked <= takenBeforeTheKill);
    QSqlQuery q(db);
    const sandbox::Json storedAtKill = sandbox->stored().value("orders", sandbox::Json::object());
    QVERIFY(q.exec(QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE isUploaded = 1")));
    while (q.next())
        QVERIFY(storedAtKill.contains(q.value(0).toString().toStdString()));

    sandbox->configureClients(5000);
    TCloseDayOptions options;
    options.clock = fixedNow;
    TCloseDayService service(scope(db), options);
    QVERIFY(service.Prepare());
    QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(uploadedCount(db), Orders);
    // The next close sent exactly the orders that were not marked; those the back office held are repeats.
    QCOMPARE(taken(), takenBeforeTheKill + Orders - marked);
    const sandbox::Json stored = sandbox->stored().value("orders", sandbox::Json::object());
    QCOMPARE(int(stored.size()), Orders);
    int repeats = 0;
    for (const auto &[id, entry] : stored.items())
        repeats += entry.value("Times_Received", 1) - 1;
    QCOMPARE(repeats, takenBeforeTheKill - marked);
    // Whether the dead close's last marks (sent before the kill, waiting on the held row) were written after all
    // depends on when the server noticed the kill: either way every taken order is marked once or sent again.
    if (repeats == 0)
        qInfo("the marks the killed close had sent were written after the row was released");
}

void tst_CloseDayCrash::killedDuringAnEndOfDayRequest_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("step");
    QTest::newRow("revenue voucher") << "CloseDay/GenerateRevenueVoucher"
                                     << "Revenue Voucher";
    QTest::newRow("cost voucher") << "CloseDay/GenerateCostVoucher"
                                  << "Cost Voucher";
    QTest::newRow("manager report") << "ManagerReports/GenerateManagerReport"
                                    << "Manager Report";
}

void tst_CloseDayCrash::killedDuringAnEndOfDayRequest()
{
    // The back office is slow to answer one end-of-day request, and the close is killed while it waits: the back
    // office makes the document all the same. The next close names the step, asks before sending it, and sends it
    // again only on the manager's word, with the same key: the back office keeps one document.
    QFETCH(QString, route);
    QFETCH(QString, step);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("observer"));
    seedDay(db, 3, 0);
    QTemporaryDir sandboxDir;
    auto sandbox = startSandbox(sandboxDir);
    QVERIFY(sandbox && sandbox->isRunning());
    // Long enough for the kill to come while the back office holds the request, however busy the machine.
    SandboxAnswer slow;
    slow.asUsual = true;
    slow.delayMs = 5000;
    slow.times = 1;
    sandbox->script(route, slow);
    const auto documents = [&] {
        int kept = 0;
        for (const sandbox::Json &doc : sandbox->stored().value("close_day", sandbox::Json::array()))
            kept += doc.value("Kind", std::string()) == step.toStdString() ? 1 : 0;
        return kept;
    };
    const auto stepState = [&] {
        return scalar(db, QStringLiteral("SELECT Step_State FROM EndOfDaySteps WHERE Step_Name = '%1'").arg(step))
            .toString();
    };

    QProcess helper;
    startCloseDayHelper(helper, helperEnvironment(*tdb, *sandbox));
    QVERIFY2(helper.waitForStarted(10000), qPrintable(helper.errorString()));
    // Recorded as being sent before it went: killed while the back office holds the request, once it has come.
    QTRY_COMPARE_WITH_TIMEOUT(stepState(), QStringLiteral("Sending"), 60000);
    QVERIFY(sandbox->waitForArrival(route, 1, 60000));
    QVERIFY(helper.state() == QProcess::Running);
    helper.kill();
    QVERIFY(helper.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                        "current_database() AND application_name = '%1'")
                                             .arg(HelperApplication))
                                  .toInt(),
                              0, 60000);
    // The back office made it, though nobody heard its answer.
    QTRY_COMPARE_WITH_TIMEOUT(documents(), 1, 30000);
    QCOMPARE(workingDate(db), Day);
    QCOMPARE(stepState(), QStringLiteral("Sending"));

    sandbox->configureClients(5000);
    TCloseDayOptions options;
    options.clock = fixedNow;
    QList<TUncertainStep> asked;
    options.askUncertainStep = [&asked](const TUncertainStep &uncertain) {
        asked << uncertain;
        return TUncertainStepAnswer::SendAgain;
    };
    TCloseDayService service(scope(db), options);
    QStringList log;
    QObject::connect(&service, &TCloseDayService::logLine, [&log](const QString &text, bool) { log << text; });
    QVERIFY(service.Prepare());
    QVERIFY2(!log.filter(QRegularExpression(QStringLiteral("^%1: OUTCOME NOT KNOWN - It was sent at .* by Cashier "
                                                           "One, and the close stopped before the back office's "
                                                           "answer was recorded\\.$")
                                                .arg(step)))
                  .isEmpty(),
             qPrintable(log.join(u'\n')));
    QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].StepName, step);
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(stepState(), QStringLiteral("Done"));

    // Sent twice with one key; kept once.
    const QList<SandboxRequest> sent = sandbox->requestsTo(route);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].header(QStringLiteral("Idempotency-Key")), sent[1].header(QStringLiteral("Idempotency-Key")));
    QCOMPARE(documents(), 1);
    QCOMPARE(int(sandbox->stored().value("close_day", sandbox::Json::array()).size()), 3);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--close-day") == 0)
        return closeDayHelper(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CloseDayCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_closedaycrash.moc"
