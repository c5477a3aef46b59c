#include "DayCloseFixture.h"
#include "backoffice/CloseDayRequests.h"
#include "backoffice/CloseDayService.h"
#include "core/DbConnection.h"
#include "core/MainThreadWait.h"
#include "support/LateEvents.h"
#include "support/StallMeter.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

using namespace DayCloseFixture;

Q_DECLARE_METATYPE(TUncertainStepAnswer)
Q_DECLARE_METATYPE(TCloseDayResult::TOutcome)

namespace {

const QString SyncRoute = QStringLiteral("OnPremisesSync/SyncFullOrder");
const QString RevenueRoute = QStringLiteral("CloseDay/GenerateRevenueVoucher");
const QString CostRoute = QStringLiteral("CloseDay/GenerateCostVoucher");
const QString ReportRoute = QStringLiteral("ManagerReports/GenerateManagerReport");

// Everything a service logged, in order; errors carry a leading "!".
struct LogSink {
    QStringList lines;
    void attach(TCloseDayService &service)
    {
        QObject::connect(&service, &TCloseDayService::logLine, [this](const QString &text, bool isError) {
            lines << (isError ? QStringLiteral("!") : QString()) + text;
        });
    }
    bool has(const QString &line) const { return lines.contains(line); }
    int indexOf(const QString &line) const { return int(lines.indexOf(line)); }
};

// The close's clock: a fixed instant near the real one (whose day the database's "never closed" default uses).
QDateTime fixedNow()
{
    static const QDateTime now = [] {
        QDateTime t = QDateTime::currentDateTime();
        return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
    }();
    return now;
}

TCloseDayOptions options()
{
    TCloseDayOptions o;
    o.clock = fixedNow;
    return o;
}

// The close of the next working day, by another cashier, a day later.
TCloseDayOptions nextDayOptions()
{
    TCloseDayOptions o;
    o.clock = [] { return fixedNow().addDays(1); };
    return o;
}

TCloseDayScope nextDayScope(QSqlDatabase db)
{
    TCloseDayScope s = scope(db);
    s.WorkingDate = QDateTime(Day.addDays(1), QTime(0, 0));
    s.CashierName = QStringLiteral("Cashier Two");
    return s;
}

QSet<QString> uploadedIds(const SandboxBackOffice &sandbox)
{
    QSet<QString> ids;
    const sandbox::Json orders = sandbox.stored().value("orders", sandbox::Json::object());
    for (const auto &[id, entry] : orders.items())
        ids << QString::fromStdString(id);
    return ids;
}

int maxTimesReceived(const SandboxBackOffice &sandbox)
{
    int most = 0;
    const sandbox::Json orders = sandbox.stored().value("orders", sandbox::Json::object());
    for (const auto &[id, entry] : orders.items())
        most = std::max(most, entry.value("Times_Received", 0));
    return most;
}

// The next `count` orders are taken as usual; what is scripted after this answers those that follow.
void letUploadsThrough(SandboxBackOffice &sandbox, int count)
{
    SandboxAnswer asUsual;
    asUsual.asUsual = true;
    asUsual.times = count;
    sandbox.script(SyncRoute, asUsual);
}

// The close's connection through the proxy of a test ("through-proxy"), reading money exactly.
QSqlDatabase openLinked(const TDbConnectionParams &params)
{
    QSqlDatabase db = DbConnection::open(QStringLiteral("through-proxy"), params);
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return db;
}

QStringList sentOrderIds(const SandboxBackOffice &sandbox)
{
    QStringList ids;
    for (const SandboxRequest &r : sandbox.requestsTo(SyncRoute)) {
        const auto doc = nlohmann::ordered_json::parse(r.field(QStringLiteral("OrderJson")).toStdString());
        ids << QString::number(doc["Master"]["Master_ID"].get<qint64>());
    }
    return ids;
}

} // namespace

#define DAY_CLOSE_SETUP(closed, forced)                                                                                \
    PELVORO_TEST_DATABASE(tdb);                                                                                        \
    tdb->applySchema();                                                                                                \
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("terminal"));                                      \
    seedDay(db, closed, forced);                                                                                       \
    QTemporaryDir sandboxDir;                                                                                          \
    auto sandbox = startSandbox(sandboxDir);                                                                           \
    QVERIFY(sandbox && sandbox->isRunning());

class tst_CloseDayService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkCloseDayResult_data();
    void checkCloseDayResult();

    void fullClose_data();
    void fullClose();
    void requestShapes();

    void uploadFailsMidway_data();
    void uploadFailsMidway();
    void uploadFailsInALaterBatch();
    void oneRefusalAmongOrdersInFlight();
    void markingConnectionLostWhileOrdersTravel();
    void helperConnectionsSlowToOpen();
    void snapshotFailureDoesNotStopOthers();
    void endOfDayStepFails_data();
    void endOfDayStepFails();
    void pendingStepGoesFirstAtTheNextClose();
    void uncertainStepWaitsForAPerson_data();
    void uncertainStepWaitsForAPerson();
    void stepsAreNotAskedTwice();
    void statusesIgnoreLetterCase();
    void databaseGoneAndBack();
    void databaseLinkGoesSilentDuringTheUpload();

    void openOrdersRefuse();
    void orderOpenedAfterPreparation();
    void twoHourRule_data();
    void twoHourRule();
    void flipWaitsForAnOrderBeingOpened();
    void flipRefusesADayClosedElsewhere();
    void flipRollsBackOnFailure();
    void stepsNotRecordedSayWhatHappened();
    void orderReopenedDuringUpload();
    void twoTerminalsCloseAtOnce();
};

void tst_CloseDayService::checkCloseDayResult_data()
{
    using O = TCloseDayResult::TOutcome;
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<O>("outcome");

    QTest::newRow("no response") << 0 << "EHttpTimeout: (12002) The operation timed out." << false
                                 << "Network Error: EHttpTimeout: (12002) The operation timed out." << O::Unknown;
    QTest::newRow("cut off") << 0 << "ECurlError: Server returned nothing" << false
                             << "Network Error: ECurlError: Server returned nothing" << O::Unknown;
    QTest::newRow("no connection made")
        << 0 << "EHttpConnectionFailed: (12029) A connection with the server could not be established." << false
        << "Network Error: EHttpConnectionFailed: (12029) A connection with the server could not be established."
        << O::NotSent;
    QTest::newRow("name not resolved") << 0 << "EHttpNameNotResolved: (12007) x" << false
                                       << "Network Error: EHttpNameNotResolved: (12007) x" << O::NotSent;
    QTest::newRow("problem details") << 400 << R"({"title":"Bad","detail":"Duplicate order"})" << false
                                     << "Duplicate order" << O::Refused;
    QTest::newRow("conflict") << 409 << R"({"detail":"In progress"})" << false << "In progress" << O::Refused;
    QTest::newRow("server error, plain") << 502 << "Bad Gateway" << false << "Bad Gateway" << O::Unknown;
    QTest::newRow("server error, empty") << 500 << "" << false << "HTTP 500" << O::Unknown;
    QTest::newRow("plain text") << 200 << "done" << true << "OK" << O::Taken;
    QTest::newRow("message, any case") << 200 << R"({"message":"Done"})" << true << "Done" << O::Taken;
    QTest::newRow("status only") << 201 << R"({"Status":"Queued"})" << true << "Queued" << O::Taken;
    QTest::newRow("failed status still taken") << 200 << R"({"Status":"Failed"})" << true << "Failed" << O::Taken;
    QTest::newRow("empty message") << 200 << R"({"Message":""})" << true << "OK" << O::Taken;
    QTest::newRow("array") << 200 << "[1,2]" << true << "OK" << O::Taken;
}

void tst_CloseDayService::checkCloseDayResult()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    THttpResult http;
    http.StatusCode = status;
    http.Body = body;
    const TCloseDayResult result = CloseDayService::CheckCloseDayResult(http);
    QTEST(result.Success, "success");
    QTEST(result.Message, "message");
    QTEST(result.Outcome, "outcome");
}

void tst_CloseDayService::fullClose_data()
{
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("forced");
    QTest::addColumn<QString>("found");

    QTest::newRow("orders and a forced close") << 5 << 1 << "Found 6 pending orders.";
    QTest::newRow("only forced closes") << 0 << 2 << "Found 2 pending orders.";
    QTest::newRow("no orders") << 0 << 0 << "No pending orders. Ready to close.";
    // Snapshots are built a batch at a time: the log and the counts stay those of one order after another.
    QTest::newRow("several batches of snapshots") << 150 << 3 << "Found 153 pending orders.";
}

void tst_CloseDayService::fullClose()
{
    QFETCH(int, closed);
    QFETCH(int, forced);
    DAY_CLOSE_SETUP(closed, forced);
    seedBystanders(db);

    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    QCOMPARE(log.lines.mid(0, 2), QStringList({"Preparing EOD...", "Checking last closing date/time..."}));
    QTEST(log.lines.last(), "found");
    QCOMPARE(service.FTotal, closed + forced);

    const TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(result.Message, QStringLiteral("End of Day Complete. System Date Updated."));
    QCOMPARE(service.FProcessed, closed + forced);
    QCOMPARE(service.FSuccess, closed);
    QCOMPARE(service.FSkipped, forced);
    QCOMPARE(service.FFailed, 0);
    QCOMPARE(service.FEodSteps, 4);

    // The log, in order.
    QStringList expected{QStringLiteral("=== STARTING UPLOAD ===")};
    for (int i = 0; i < closed; ++i)
        expected << QStringLiteral("Order %1: OK").arg(FirstOrder + i);
    for (int i = 0; i < forced; ++i)
        expected << QStringLiteral("Order %1: Skipped as it is closed forcefully").arg(FirstOrder + closed + i);
    expected << QStringLiteral("=== END OF DAY PROCEDURES ===") << QStringLiteral("Revenue Voucher: Created")
             << QStringLiteral("Cost Voucher: Created") << QStringLiteral("Manager Report: Generated")
             << QStringLiteral("Working Date: FLIPPED SUCCESSFULY");
    QCOMPARE(log.lines.mid(log.indexOf(QStringLiteral("=== STARTING UPLOAD ==="))), expected);

    // The back office has each order once; forced closes never travel.
    QCOMPARE(sandbox->requestsTo(SyncRoute).size(), closed);
    QCOMPARE(uploadedIds(*sandbox).size(), closed);
    if (closed > 0)
        QCOMPARE(maxTimesReceived(*sandbox), 1);
    QCOMPARE(sandbox->stored().value("close_day", sandbox::Json::array()).size(), size_t(3));

    // Marked: this outlet's uploaded orders with their void and reopen record, nothing else.
    QCOMPARE(uploadedCount(db), closed);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM OrdersMaster WHERE isUploaded = 1 "
                                       "AND Uploaded_DateTime IS NOT NULL AND Outlet_ID = %1")
                            .arg(OutletId))
                 .toInt(),
             closed);
    QCOMPARE(scalar(db, QStringLiteral("SELECT isUploaded FROM OrdersMaster WHERE Outlet_ID = %1").arg(OtherOutletId))
                 .toInt(),
             0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT isUploaded FROM OrdersMaster WHERE Master_ID = 900")).toInt(), 0);
    const int firstMarked = closed > 0 ? 1 : 0;
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM AfterKitchenVoids WHERE isUploaded = 1")).toInt(),
             firstMarked);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM ReOpenedOrders WHERE isUploaded = 1")).toInt(),
             firstMarked);

    // The flip: next day, closing time, counters, served lines, noted voids.
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(service.FWorkingDate, QDateTime(Day.addDays(1), QTime(0, 0)));
    QCOMPARE(scalar(db, QStringLiteral("SELECT Last_Closed_Day FROM POSGeneralSettings")).toDateTime(), fixedNow());
    QCOMPARE(scalar(db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind = "
                                       "'OrdersMaster_Seq'"))
                 .toInt(),
             0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM OutletsCounters WHERE Counter_Value = 500")).toInt(), 6);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM OrdersDetails WHERE Outlet_ID = %1 AND isSent = 1 "
                                       "AND isServed = 0")
                            .arg(OutletId))
                 .toInt(),
             0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM OrdersDetails WHERE isSent = 0 AND isServed = 1")).toInt(),
             0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM OrdersDetails WHERE Outlet_ID = %1 AND isServed = 0")
                            .arg(OtherOutletId))
                 .toInt(),
             1);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM AfterKitchenVoids WHERE isNoted = 0")).toInt(), 0);

    // Preparing again on the new day: refused by the 2-hour rule.
    log.lines.clear();
    QVERIFY(!service.Prepare());
    QVERIFY(log.has(QStringLiteral("!Closing the working day more than once within 2 hours is not allowed.")));
}

void tst_CloseDayService::requestShapes()
{
    DAY_CLOSE_SETUP(2, 0);
    TCloseDayService service(scope(db), options());
    QVERIFY(service.Prepare());
    QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));

    const QList<SandboxRequest> orders = sandbox->requestsTo(SyncRoute);
    QCOMPARE(orders.size(), 2);
    // The snapshot as the builder makes it; the day is closed now, but the orders' rows are what was sent
    // apart from the upload flags.
    const auto doc = nlohmann::ordered_json::parse(orders[0].field(QStringLiteral("OrderJson")).toStdString());
    QCOMPARE(doc["Master"]["Master_ID"].get<qint64>(), FirstOrder);
    QCOMPARE(doc["Master"]["isUploaded"].get<bool>(), false);
    QCOMPARE(doc["Details"].size(), size_t(2));
    QCOMPARE(doc["ReOpenedOrders"].size(), size_t(1));
    for (const SandboxRequest &r : orders) {
        QCOMPARE(r.method, QStringLiteral("POST"));
        QCOMPARE(r.fieldNames(), QStringList{QStringLiteral("OrderJson")});
        QVERIFY(r.contentType.startsWith(QStringLiteral("multipart/form-data")));
        QVERIFY(r.hasHeader(QStringLiteral("X-License-Code")));
        QVERIFY(r.hasHeader(QStringLiteral("X-Device-Token")));
    }

    const auto revenue = sandbox->lastRequest(RevenueRoute);
    QVERIFY(revenue);
    QCOMPARE(revenue->fields,
             (QList<QPair<QString, QString>>{
                 {"Outlet_ID", "9"}, {"Working_Date", "2024-05-01"}, {"Cashier_Name", "Cashier One"}}));
    const auto cost = sandbox->lastRequest(CostRoute);
    QVERIFY(cost);
    QCOMPARE(
        cost->fields,
        (QList<QPair<QString, QString>>{
            {"Outlet_ID", "9"}, {"Store_ID", "3"}, {"Working_Date", "2024-05-01"}, {"Cashier_Name", "Cashier One"}}));
    const auto report = sandbox->lastRequest(ReportRoute);
    QVERIFY(report);
    QCOMPARE(report->fields, (QList<QPair<QString, QString>>{{"Outlet_ID", "9"}, {"Working_Date", "2024-05-01"}}));

    // Each end-of-day request carries the key of its step, its day and its outlet, by which a back office drops a
    // repeat; an order upload needs none (the back office keys orders by their Master_ID).
    QCOMPARE(revenue->header(QStringLiteral("Idempotency-Key")), QStringLiteral("9/2024-05-01/revenue-voucher"));
    QCOMPARE(cost->header(QStringLiteral("Idempotency-Key")), QStringLiteral("9/2024-05-01/cost-voucher"));
    QCOMPARE(report->header(QStringLiteral("Idempotency-Key")), QStringLiteral("9/2024-05-01/manager-report"));
    QVERIFY(!orders[0].hasHeader(QStringLiteral("Idempotency-Key")));
}

void tst_CloseDayService::uploadFailsMidway_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("failure");

    QTest::newRow("problem details") << 400 << QByteArray(R"({"title":"Bad","detail":"Duplicate order"})") << false
                                     << "FAILED - Duplicate order";
    QTest::newRow("server error") << 503 << QByteArray("Service Unavailable") << false
                                  << "FAILED - Service Unavailable";
    QTest::newRow("dropped connection") << 200 << QByteArray(R"({"Status":"OK"})") << true
                                        << "FAILED - Network Error: ";
}

void tst_CloseDayService::uploadFailsMidway()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, failure);
    constexpr int Orders = 6;
    constexpr int Accepted = 2;
    DAY_CLOSE_SETUP(Orders, 1);

    {
        TCloseDayService service(scope(db), options());
        LogSink log;
        log.attach(service);
        // The back office fails once it has taken the first orders.
        letUploadsThrough(*sandbox, Accepted);
        SandboxAnswer answer{status, body};
        answer.dropConnection = drop;
        sandbox->script(SyncRoute, answer);
        QVERIFY(service.Prepare());
        const TCloseDayRunResult result = service.UploadAndClose();
        QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::UploadErrors));
        QCOMPARE(result.Message, QStringLiteral("Upload Errors Detected. Please retry."));
        QVERIFY2(result.Details.contains(QStringLiteral("The working day was not closed")), qPrintable(result.Details));
        QCOMPARE(service.FSuccess, Accepted);
        QCOMPARE(service.FFailed, Orders - Accepted);
        QCOMPARE(service.FSkipped, 1);
        const QString firstFailed = log.lines.filter(QStringLiteral("Order %1: ").arg(FirstOrder + Accepted)).value(0);
        QVERIFY2(firstFailed.startsWith(QStringLiteral("!Order %1: %2").arg(FirstOrder + Accepted).arg(failure)),
                 qPrintable(firstFailed));
        QVERIFY(log.has(QStringLiteral("!Upload finished with errors. Cannot proceed to EOD.")));
        QVERIFY(!log.has(QStringLiteral("=== END OF DAY PROCEDURES ===")));
    }
    // Nothing marked that was not taken; no voucher asked for; the day still open.
    QCOMPARE(uploadedCount(db), Accepted);
    QCOMPARE(uploadedIds(*sandbox).size(), Accepted);
    QVERIFY(sandbox->requestsTo(RevenueRoute).isEmpty());
    QVERIFY(sandbox->requestsTo(ReportRoute).isEmpty());
    QCOMPARE(workingDate(db), Day);

    // The second run sends only what is missing, then closes the day.
    sandbox->clearScripts();
    sandbox->clearRequests();
    TCloseDayService again(scope(db), options());
    LogSink log;
    log.attach(again);
    QVERIFY(again.Prepare());
    QCOMPARE(log.lines.last(), QStringLiteral("Found %1 pending orders.").arg(Orders - Accepted + 1));
    QCOMPARE(int(again.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QStringList expected;
    for (int i = Accepted; i < Orders; ++i)
        expected << QString::number(FirstOrder + i);
    QCOMPARE(sentOrderIds(*sandbox), expected);
    QCOMPARE(uploadedIds(*sandbox).size(), Orders);
    QCOMPARE(maxTimesReceived(*sandbox), 1);
    QCOMPARE(uploadedCount(db), Orders);
    QCOMPARE(workingDate(db), Day.addDays(1));
}

void tst_CloseDayService::uploadFailsInALaterBatch()
{
    // Past the first batch the snapshots are read ahead of the upload; still nothing is sent, or marked,
    // after the first refusal but the orders the back office took before it.
    constexpr int Orders = 150;
    constexpr int Accepted = 100;
    DAY_CLOSE_SETUP(Orders, 0);
    {
        TCloseDayService service(scope(db), options());
        letUploadsThrough(*sandbox, Accepted);
        sandbox->script(SyncRoute, SandboxAnswer{503, QByteArray("Service Unavailable")});
        QVERIFY(service.Prepare());
        QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::UploadErrors));
        QCOMPARE(service.FSuccess, Accepted);
        QCOMPARE(service.FFailed, Orders - Accepted);
    }
    QCOMPARE(uploadedCount(db), Accepted);
    QCOMPARE(uploadedIds(*sandbox).size(), Accepted);
    QCOMPARE(sandbox->requestsTo(SyncRoute).size(), Orders);

    sandbox->clearScripts();
    sandbox->clearRequests();
    TCloseDayService again(scope(db), options());
    QVERIFY(again.Prepare());
    QCOMPARE(int(again.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QStringList expected;
    for (int i = Accepted; i < Orders; ++i)
        expected << QString::number(FirstOrder + i);
    QCOMPARE(sentOrderIds(*sandbox), expected);
    QCOMPARE(maxTimesReceived(*sandbox), 1);
    QCOMPARE(uploadedCount(db), Orders);
}

void tst_CloseDayService::oneRefusalAmongOrdersInFlight()
{
    // Orders travel while the marks of those before them are written: a refusal in the middle stops only
    // its own order, and the log still tells every order's outcome in the order of the orders.
    constexpr int Orders = 90;
    constexpr int Before = 70;
    DAY_CLOSE_SETUP(Orders, 0);
    const qint64 refused = FirstOrder + Before;
    {
        TCloseDayService service(scope(db), options());
        LogSink log;
        log.attach(service);
        letUploadsThrough(*sandbox, Before);
        SandboxAnswer refusal{400, QByteArray(R"({"title":"Bad","detail":"Duplicate order"})")};
        refusal.times = 1;
        sandbox->script(SyncRoute, refusal);
        QVERIFY(service.Prepare());
        QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::UploadErrors));
        QCOMPARE(service.FSuccess, Orders - 1);
        QCOMPARE(service.FFailed, 1);
        QCOMPARE(service.FProcessed, Orders);
        QStringList expected;
        for (qint64 id = FirstOrder; id < FirstOrder + Orders; ++id) {
            expected << (id == refused ? QStringLiteral("!Order %1: FAILED - Duplicate order").arg(id)
                                       : QStringLiteral("Order %1: OK").arg(id));
        }
        QCOMPARE(log.lines.filter(QRegularExpression(QStringLiteral("^!?Order \\d+"))), expected);
    }
    QCOMPARE(uploadedCount(db), Orders - 1);
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT COALESCE(isUploaded, 0) FROM OrdersMaster WHERE Master_ID = %1").arg(refused))
            .toInt(),
        0);

    sandbox->clearScripts();
    sandbox->clearRequests();
    TCloseDayService again(scope(db), options());
    QVERIFY(again.Prepare());
    QCOMPARE(int(again.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(sentOrderIds(*sandbox), QStringList{QString::number(refused)});
    QCOMPARE(maxTimesReceived(*sandbox), 1);
    QCOMPARE(uploadedCount(db), Orders);
}

void tst_CloseDayService::markingConnectionLostWhileOrdersTravel()
{
    // The connection that writes the marks is lost while later orders are on their way: the close stops,
    // says which order it could not mark, and marks nothing the back office did not take. The next run sends
    // what is not marked; the back office takes those it already holds as repeats.
    constexpr int Orders = 120;
    const qint64 held = FirstOrder + 40;
    DAY_CLOSE_SETUP(Orders, 0);
    // Another terminal holds the row of one order, so that its mark waits while the orders after it travel.
    QSqlDatabase holder = OrderTestOutlet::connect(*tdb, QStringLiteral("holder"));
    QVERIFY(holder.transaction());
    QVERIFY(
        scalar(holder, QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE Master_ID = %1 FOR UPDATE").arg(held))
            .isValid());
    const TDbConnectionParams params = tdb->params();
    std::atomic<bool> terminated = false;
    std::atomic<bool> stop = false;
    std::thread cutter([&params, &terminated, &stop] {
        const QString name = QStringLiteral("cutter");
        {
            QSqlDatabase db = DbConnection::open(name, params);
            const QDeadlineTimer deadline(60000);
            while (!terminated && !stop && !deadline.hasExpired()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                                      "current_database() AND wait_event_type = 'Lock' AND query LIKE "
                                      "'%UPDATE OrdersMaster%'"));
                terminated = q.next() && q.value(0).toBool();
                QThread::msleep(5);
            }
        }
        DbConnection::close(name);
    });
    // A case that fails before the join still ends its thread.
    const auto endCutter = qScopeGuard([&] {
        stop = true;
        if (cutter.joinable())
            cutter.join();
    });
    TCloseDayRunResult result;
    int success = 0;
    {
        TCloseDayService service(scope(db), options());
        LogSink log;
        log.attach(service);
        QVERIFY(service.Prepare());
        result = service.UploadAndClose();
        success = service.FSuccess;
        cutter.join();
        QVERIFY(terminated);
        QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::UploadErrors));
        QVERIFY2(
            result.Details.contains(QStringLiteral("was taken by the back office but could not be marked uploaded")),
            qPrintable(result.Details));
        // Every order said "OK" is marked, and none after the one whose mark was lost.
        const QStringList ok = log.lines.filter(QStringLiteral(": OK"));
        QCOMPARE(ok.size(), success);
        QVERIFY(!log.has(QStringLiteral("Order %1: OK").arg(held)));
        QVERIFY(log.lines.filter(QStringLiteral("!Order ")).size() >= 1);
    }
    QVERIFY(holder.rollback());
    QCOMPARE(uploadedCount(db), success);
    QVERIFY(success < held - FirstOrder + 1);
    // Nothing marked that the back office did not take.
    const QSet<QString> taken = uploadedIds(*sandbox);
    QSqlQuery marked(db);
    QVERIFY(marked.exec(QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE isUploaded = 1")));
    while (marked.next())
        QVERIFY(taken.contains(marked.value(0).toString()));
    QVERIFY(taken.size() > success);
    QVERIFY(taken.size() < Orders);
    QCOMPARE(workingDate(db), Day);

    TCloseDayService again(scope(db), options());
    QVERIFY(again.Prepare());
    QCOMPARE(int(again.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(uploadedCount(db), Orders);
    QCOMPARE(uploadedIds(*sandbox).size(), Orders);
    QCOMPARE(maxTimesReceived(*sandbox), 2);
    QCOMPARE(workingDate(db), Day.addDays(1));
}

void tst_CloseDayService::helperConnectionsSlowToOpen()
{
    // The database server takes its time to start the sessions the close opens beside its own (to read the
    // next orders and to write the marks): the close does not wait for them. Every order travels and is
    // marked on the close's own connection meanwhile, once each and in order.
    constexpr int Orders = 150;
    DAY_CLOSE_SETUP(Orders, 0);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams linkedParams = tdb->params();
    linkedParams.host = QStringLiteral("127.0.0.1");
    linkedParams.port = proxy.port();
    // Longer than the wait below: a close that waited for its other sessions would still be waiting.
    linkedParams.connectTimeoutSeconds = 60;
    const TDbConnectionParams directParams = tdb->params();
    std::atomic<bool> markedWhileHeld = false;
    std::atomic<int> heldSessions = 0;
    const auto watch = [&] {
        const QString name = QStringLiteral("watcher");
        {
            QSqlDatabase watcher = DbConnection::open(name, directParams);
            const QDeadlineTimer deadline(30000);
            while (!markedWhileHeld && !deadline.hasExpired()) {
                markedWhileHeld = uploadedCount(watcher) == Orders;
                QThread::msleep(5);
            }
        }
        DbConnection::close(name);
        heldSessions = proxy.accepted() - 1;
        proxy.setMode(TcpProxy::Mode::Forward);
    };
    {
        QSqlDatabase linked = openLinked(linkedParams);
        QVERIFY(linked.isOpen());
        TCloseDayService service(scope(linked), options());
        LogSink log;
        log.attach(service);
        QVERIFY(service.Prepare());
        proxy.setMode(TcpProxy::Mode::HoldNew);
        std::thread watcher(watch);
        const TCloseDayRunResult result = service.UploadAndClose();
        watcher.join();
        QVERIFY2(markedWhileHeld, "the close waited for the sessions it opened beside its own");
        QVERIFY(heldSessions > 0);
        QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::Completed));
        QStringList expected;
        for (qint64 id = FirstOrder; id < FirstOrder + Orders; ++id)
            expected << QStringLiteral("Order %1: OK").arg(id);
        QCOMPARE(log.lines.filter(QRegularExpression(QStringLiteral("^!?Order \\d+"))), expected);
    }
    DbConnection::close(QStringLiteral("through-proxy"));
    QCOMPARE(uploadedIds(*sandbox).size(), Orders);
    QCOMPARE(maxTimesReceived(*sandbox), 1);
    QCOMPARE(uploadedCount(db), Orders);
    QCOMPARE(workingDate(db), Day.addDays(1));
}

void tst_CloseDayService::snapshotFailureDoesNotStopOthers()
{
    DAY_CLOSE_SETUP(4, 0);
    const qint64 broken = FirstOrder + 1;
    TCloseDayOptions o = options();
    o.snapshot = [broken](const QSqlDatabase &c, int64_t cu, int64_t r, int64_t ou, int64_t m) {
        if (m == broken)
            return OrderJsonHelper::TOrderJsonResult{false, QString(), QStringLiteral("invalid input syntax")};
        return OrderJsonHelper::BuildOrderJson(c, cu, r, ou, m);
    };
    TCloseDayService service(scope(db), o);
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    const TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::UploadErrors));
    QVERIFY(log.has(QStringLiteral("!Order %1 JSON Error: invalid input syntax").arg(broken)));
    QVERIFY(log.has(QStringLiteral("Order %1: OK").arg(broken + 1)));
    QVERIFY(log.has(QStringLiteral("!The working day was not closed.")));
    QVERIFY(result.Details.contains(QStringLiteral("1 of 4 orders could not be uploaded")));
    QCOMPARE(service.FSuccess, 3);
    QCOMPARE(service.FFailed, 1);
    QCOMPARE(uploadedCount(db), 3);
    QCOMPARE(sandbox->requestsTo(SyncRoute).size(), 3);
    QVERIFY(sandbox->requestsTo(RevenueRoute).isEmpty());
    QCOMPARE(workingDate(db), Day);
    // The builder's failure left no transaction behind.
    QCOMPARE(DbTransactionState(db), TDbTransactionState::Idle);
}

void tst_CloseDayService::endOfDayStepFails_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failedLine");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("note");

    const QString pending =
        QStringLiteral("They are kept as pending and sent again, before anything else, by the next close.");
    const QString uncertain = QStringLiteral("A step the back office may have made is not sent again before someone "
                                             "has looked for it there: the next close names it and asks.");
    // Refused: the back office said no and made nothing; sent again by the next close.
    QTest::newRow("revenue voucher refused") << RevenueRoute << 423 << "Revenue Voucher: FAILED - Ledger locked"
                                             << "Refused" << pending;
    QTest::newRow("cost voucher refused") << CostRoute << 400 << "Cost Voucher: FAILED - Ledger locked"
                                          << "Refused" << pending;
    // A server error: it may have made it; not sent again before someone looked.
    QTest::newRow("manager report, server error") << ReportRoute << 500 << "Manager Report: FAILED - Ledger locked"
                                                  << "Uncertain" << uncertain;
    QTest::newRow("revenue voucher, bad gateway") << RevenueRoute << 502 << "Revenue Voucher: FAILED - Ledger locked"
                                                  << "Uncertain" << uncertain;
}

void tst_CloseDayService::endOfDayStepFails()
{
    // The back office does not take one step: the day closes all the same (every order is uploaded), the user is
    // told which step failed and what becomes of it, and the outlet database keeps where the step stands.
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QString, failedLine);
    QFETCH(QString, state);
    QFETCH(QString, note);
    DAY_CLOSE_SETUP(3, 0);
    sandbox->script(route, {status, R"({"title":"Server Error","detail":"Ledger locked"})"});
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    const TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::EndOfDayStepsFailed));
    QCOMPARE(result.Message, QStringLiteral("The working date was advanced, but some end-of-day steps failed."));
    QCOMPARE(result.Details, failedLine + QStringLiteral("\n\n") + note);
    QVERIFY(log.has(u'!' + failedLine));
    QVERIFY(log.has(QStringLiteral("Working Date: FLIPPED SUCCESSFULY")));
    QCOMPARE(service.FEodSteps, 4);
    // The other steps were still asked for, once.
    for (const QString &r : {RevenueRoute, CostRoute, ReportRoute})
        QCOMPARE(sandbox->requestsTo(r).size(), 1);
    QCOMPARE(uploadedCount(db), 3);
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Reset_At_Close_Day = 1")).toInt(),
        0);
    // What the outlet database keeps: two steps done, the other with its state and the back office's words.
    QCOMPARE(scalar(db, QStringLiteral("SELECT string_agg(Step_State || '|' || (Completed_At IS NOT NULL) || '|' || "
                                       "COALESCE(Last_Error, '') || '|' || Working_Date || '|' || (Sent_At IS NOT "
                                       "NULL), ', ' ORDER BY Step_Name) FROM EndOfDaySteps WHERE Completed_At IS NULL"))
                 .toString(),
             state + QStringLiteral("|false|Ledger locked|2024-05-01|true"));
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM EndOfDaySteps WHERE Completed_At IS NOT NULL "
                                       "AND Step_State = 'Done' AND Working_Date = '2024-05-01'"))
                 .toInt(),
             2);
}

void tst_CloseDayService::pendingStepGoesFirstAtTheNextClose()
{
    // Day 1: the revenue voucher is refused. Day 2: its close sends day 1's voucher first, then its own
    // three steps; day 3 asks for nothing of the days before.
    DAY_CLOSE_SETUP(2, 0);
    sandbox->script(RevenueRoute, {423, R"({"detail":"Ledger locked"})"});
    {
        TCloseDayService first(scope(db), options());
        QVERIFY(first.Prepare());
        QCOMPARE(int(first.UploadAndClose().Outcome), int(TCloseDayOutcome::EndOfDayStepsFailed));
    }
    QCOMPARE(workingDate(db), Day.addDays(1));

    sandbox->clearScripts();
    sandbox->clearRequests();
    TCloseDayOptions nextDay = nextDayOptions();
    const TCloseDayScope second = nextDayScope(db);
    {
        TCloseDayService service(second, nextDay);
        LogSink log;
        log.attach(service);
        QVERIFY(service.Prepare());
        const TCloseDayRunResult result = service.UploadAndClose();
        QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::Completed));
        QCOMPARE(result.Message, QStringLiteral("End of Day Complete. System Date Updated."));
        QCOMPARE(log.lines.mid(log.indexOf(QStringLiteral("=== END OF DAY PROCEDURES ==="))),
                 QStringList({QStringLiteral("=== END OF DAY PROCEDURES ==="),
                              QStringLiteral("Revenue Voucher of 2024-05-01: Created"),
                              QStringLiteral("Revenue Voucher: Created"), QStringLiteral("Cost Voucher: Created"),
                              QStringLiteral("Manager Report: Generated"),
                              QStringLiteral("Working Date: FLIPPED SUCCESSFULY")}));
    }
    // Day 1's voucher went with day 1's date, cashier and key, before day 2's.
    const QList<SandboxRequest> revenue = sandbox->requestsTo(RevenueRoute);
    QCOMPARE(revenue.size(), 2);
    QCOMPARE(revenue[0].field(QStringLiteral("Working_Date")), QStringLiteral("2024-05-01"));
    QCOMPARE(revenue[0].field(QStringLiteral("Cashier_Name")), QStringLiteral("Cashier One"));
    QCOMPARE(revenue[0].header(QStringLiteral("Idempotency-Key")), QStringLiteral("9/2024-05-01/revenue-voucher"));
    QCOMPARE(revenue[1].header(QStringLiteral("Idempotency-Key")), QStringLiteral("9/2024-05-02/revenue-voucher"));
    QCOMPARE(revenue[1].field(QStringLiteral("Working_Date")), QStringLiteral("2024-05-02"));
    QCOMPARE(revenue[1].field(QStringLiteral("Cashier_Name")), QStringLiteral("Cashier Two"));
    QCOMPARE(sandbox->requestsTo(CostRoute).size(), 1);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM EndOfDaySteps WHERE Completed_At IS NULL")).toInt(), 0);
    QCOMPARE(scalar(db, QStringLiteral("SELECT Attempts FROM EndOfDaySteps WHERE Step_Name = 'Revenue Voucher' AND "
                                       "Working_Date = '2024-05-01'"))
                 .toInt(),
             2);

    sandbox->clearRequests();
    nextDay.clock = [] { return fixedNow().addDays(2); };
    TCloseDayScope third = second;
    third.WorkingDate = QDateTime(Day.addDays(2), QTime(0, 0));
    TCloseDayService service(third, nextDay);
    QVERIFY(service.Prepare());
    QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    for (const QString &r : {RevenueRoute, CostRoute, ReportRoute}) {
        QCOMPARE(sandbox->requestsTo(r).size(), 1);
        QCOMPARE(sandbox->requestsTo(r).first().field(QStringLiteral("Working_Date")), QStringLiteral("2024-05-03"));
    }
}

void tst_CloseDayService::uncertainStepWaitsForAPerson_data()
{
    QTest::addColumn<bool>("asks");
    QTest::addColumn<TUncertainStepAnswer>("answer");
    QTest::addColumn<int>("sentAgain");
    QTest::addColumn<QString>("state");

    QTest::newRow("send again") << true << TUncertainStepAnswer::SendAgain << 1 << "Done";
    QTest::newRow("it is there") << true << TUncertainStepAnswer::AlreadyThere << 0 << "Done";
    QTest::newRow("not now") << true << TUncertainStepAnswer::NotNow << 0 << "Uncertain";
    QTest::newRow("nobody to ask") << false << TUncertainStepAnswer::NotNow << 0 << "Uncertain";
}

void tst_CloseDayService::uncertainStepWaitsForAPerson()
{
    // Day 1: the revenue voucher meets a server error, so the back office may have made it. Day 2's close names it
    // when it is prepared, and asks before the upload: it is sent again (with day 1's key) only when the manager
    // says it is not there, recorded as made when they found it, and otherwise left for the next close.
    QFETCH(bool, asks);
    QFETCH(TUncertainStepAnswer, answer);
    QFETCH(int, sentAgain);
    QFETCH(QString, state);
    DAY_CLOSE_SETUP(2, 0);
    sandbox->script(RevenueRoute, {500, R"({"detail":"Gateway timed out"})"});
    {
        TCloseDayService first(scope(db), options());
        QVERIFY(first.Prepare());
        QCOMPARE(int(first.UploadAndClose().Outcome), int(TCloseDayOutcome::EndOfDayStepsFailed));
    }
    sandbox->clearScripts();
    sandbox->clearRequests();

    TCloseDayOptions nextDay = nextDayOptions();
    QList<TUncertainStep> asked;
    if (asks) {
        nextDay.askUncertainStep = [&](const TUncertainStep &step) {
            asked << step;
            return answer;
        };
    }
    TCloseDayService service(nextDayScope(db), nextDay);
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    const QString sentAt = fixedNow().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    QCOMPARE(log.lines.mid(log.indexOf(QStringLiteral("No pending orders. Ready to close.")) + 1),
             QStringList({QStringLiteral("!Revenue Voucher of 2024-05-01: OUTCOME NOT KNOWN - It was sent at %1 by "
                                         "Cashier One, and the back office gave no clear answer: Gateway timed out")
                              .arg(sentAt),
                          QStringLiteral("Check the back office's vouchers of outlet 9 for a revenue voucher of "
                                         "01/05/2024. The upload asks before it is sent again.")}));

    const TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(asked.size(), asks ? 1 : 0);
    if (asks) {
        QCOMPARE(asked[0].WorkingDate, Day);
        QCOMPARE(asked[0].StepName, QStringLiteral("Revenue Voucher"));
        QCOMPARE(asked[0].IdempotencyKey, QStringLiteral("9/2024-05-01/revenue-voucher"));
        QCOMPARE(asked[0].Question, QStringLiteral("The Revenue Voucher of Wed 01/05/2024 may already be in the back "
                                                   "office."));
        QVERIFY(asked[0].Details.contains(QStringLiteral("with the same key (9/2024-05-01/revenue-voucher)")));
    }
    // Day 2's own steps went as usual, and day 1's voucher went again only when the manager said so.
    const QList<SandboxRequest> revenue = sandbox->requestsTo(RevenueRoute);
    QCOMPARE(revenue.size(), 1 + sentAgain);
    if (sentAgain) {
        QCOMPARE(revenue[0].field(QStringLiteral("Working_Date")), QStringLiteral("2024-05-01"));
        QCOMPARE(revenue[0].field(QStringLiteral("Cashier_Name")), QStringLiteral("Cashier One"));
        QCOMPARE(revenue[0].header(QStringLiteral("Idempotency-Key")), QStringLiteral("9/2024-05-01/revenue-voucher"));
    }
    QCOMPARE(revenue.last().field(QStringLiteral("Working_Date")), QStringLiteral("2024-05-02"));
    QCOMPARE(scalar(db, QStringLiteral("SELECT Step_State FROM EndOfDaySteps WHERE Working_Date = '2024-05-01' AND "
                                       "Step_Name = 'Revenue Voucher'"))
                 .toString(),
             state);
    QCOMPARE(workingDate(db), Day.addDays(2));
    if (state == QLatin1String("Done")) {
        QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::Completed));
    } else {
        QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::EndOfDayStepsFailed));
        QCOMPARE(result.Details,
                 QStringLiteral("Revenue Voucher of 2024-05-01: NOT SENT - its outcome is not known; it "
                                "is sent again only once someone has found it is not in the back "
                                "office.\n\nA step the back office may have made is not sent again "
                                "before someone has looked for it there: the next close names it and "
                                "asks."));
    }
    if (answer == TUncertainStepAnswer::AlreadyThere) {
        QCOMPARE(scalar(db, QStringLiteral("SELECT Last_Error FROM EndOfDaySteps WHERE Working_Date = '2024-05-01' "
                                           "AND Step_Name = 'Revenue Voucher'"))
                     .toString(),
                 QStringLiteral("Found in the back office by Cashier Two"));
    }
}

void tst_CloseDayService::stepsAreNotAskedTwice()
{
    // The steps went through, then the day could not be advanced (an order was opened on another terminal
    // meanwhile). The terminal restarts; once the order is settled, the close advances the day without
    // asking the back office again for any step.
    DAY_CLOSE_SETUP(2, 0);
    {
        TCloseDayService service(scope(db), options());
        QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool) {
            if (text == QLatin1String("Manager Report: Generated"))
                addOrder(db, 1801, 2, QStringLiteral("Open"));
        });
        QVERIFY(service.Prepare());
        QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::FlipFailed));
    }
    QCOMPARE(workingDate(db), Day);
    for (const QString &r : {RevenueRoute, CostRoute, ReportRoute})
        QCOMPARE(sandbox->requestsTo(r).size(), 1);

    exec(db, QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID = 1801"));
    sandbox->clearRequests();
    TCloseDayService restarted(scope(db), options());
    LogSink log;
    log.attach(restarted);
    QVERIFY(restarted.Prepare());
    QCOMPARE(int(restarted.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QVERIFY(log.has(QStringLiteral("Revenue Voucher: Created earlier for this working day")));
    QVERIFY(log.has(QStringLiteral("Cost Voucher: Created earlier for this working day")));
    QVERIFY(log.has(QStringLiteral("Manager Report: Generated earlier for this working day")));
    for (const QString &r : {RevenueRoute, CostRoute, ReportRoute})
        QVERIFY(sandbox->requestsTo(r).isEmpty());
    QCOMPARE(workingDate(db), Day.addDays(1));
}

void tst_CloseDayService::statusesIgnoreLetterCase()
{
    // Orders another channel wrote as "closed" or " CLOSED " are closed orders: they block nothing, are
    // uploaded and marked.
    DAY_CLOSE_SETUP(3, 0);
    exec(db,
         QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'closed' WHERE Master_ID = %1").arg(FirstOrder));
    exec(db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = ' CLOSED ' WHERE Master_ID = %1")
                 .arg(FirstOrder + 1));
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    QCOMPARE(log.lines.last(), QStringLiteral("Found 3 pending orders."));
    QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(uploadedCount(db), 3);
    QCOMPARE(workingDate(db), Day.addDays(1));
}

void tst_CloseDayService::databaseGoneAndBack()
{
    // The outlet's database server stops and starts again under an open day close (here: the link to it
    // goes down and comes back). While it is away the close says so, naming it; afterwards the close opens
    // its connection again and finishes, without a restart of the terminal.
    DAY_CLOSE_SETUP(2, 0);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams params = tdb->params();
    params.host = QStringLiteral("127.0.0.1");
    params.port = proxy.port();
    params.connectTimeoutSeconds = 2;
    {
        QSqlDatabase linked = openLinked(params);
        QVERIFY(linked.isOpen());
        // The close was opened while the database was away: its working day is read at the preparation.
        proxy.setMode(TcpProxy::Mode::Down);
        TCloseDayScope away = scope(linked);
        away.WorkingDate = QDateTime();
        away.WorkingDateReader = [&linked] {
            TSqlStatement q(linked, QStringLiteral("SELECT Working_Date FROM POSGeneralSettings"));
            return q.exec().next() ? q.dateTime(QStringLiteral("Working_Date")) : QDateTime();
        };
        TCloseDayService service(away, options());
        LogSink log;
        log.attach(service);
        QList<QDateTime> shown;
        QObject::connect(&service, &TCloseDayService::workingDateChanged, [&shown](const QDateTime &d) { shown << d; });
        for (int attempt = 0; attempt < 2; ++attempt) {
            log.lines.clear();
            QVERIFY(!service.Prepare());
            QCOMPARE(log.lines.size(), 2);
            QVERIFY2(log.lines.last().startsWith(
                         QStringLiteral("!Database Error: The database server 127.0.0.1, port %1 cannot be reached")
                             .arg(proxy.port())),
                     qPrintable(log.lines.last()));
        }
        QVERIFY(shown.isEmpty());

        proxy.setMode(TcpProxy::Mode::Forward);
        QVERIFY(service.Prepare());
        QCOMPARE(shown, QList<QDateTime>{QDateTime(Day, QTime(0, 0))});
        QCOMPARE(log.lines.last(), QStringLiteral("Found 2 pending orders."));

        // Gone again between the preparation and the upload, and back for the next try.
        proxy.setMode(TcpProxy::Mode::Down);
        QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Refused));
        proxy.setMode(TcpProxy::Mode::Forward);
        QVERIFY(service.Prepare());
        QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    }
    DbConnection::close(QStringLiteral("through-proxy"));
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(uploadedCount(db), 2);
}

void tst_CloseDayService::databaseLinkGoesSilentDuringTheUpload()
{
    // The link to the database goes silent (a cable pulled behind a switch: the kernel keeps acknowledging, nothing
    // answers) while the orders travel. The close keeps its long bound for statements that work, but sees the dead
    // link and says so, the window painting meanwhile; while the link stays dead, the next try gives up at the
    // interactive deadline; once the link is back, the next try opens its connections afresh and completes, each
    // order held once by the back office.
    constexpr int Orders = 400;
    // The orders that have travelled when the cable is pulled.
    constexpr int TravelledBeforeSilence = 20;
    DAY_CLOSE_SETUP(Orders, 0);
    // Orders travel for several seconds.
    sandbox->setAnswerDelay(8);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    const int interactiveBefore = InteractiveDeadline::ms();
    InteractiveDeadline::setMs(InteractiveDeadline::MinimumMs);
    const auto restore = qScopeGuard([&] {
        DbConnection::close(QStringLiteral("through-proxy"));
        InteractiveDeadline::setMs(interactiveBefore);
        sandbox->setAnswerDelay(0);
    });
    TDbConnectionParams params = tdb->params();
    params.host = QStringLiteral("127.0.0.1");
    params.port = proxy.port();
    // As the terminal opens its connection: the server's bound for a long statement, the interactive one for
    // the rest.
    params.statementTimeoutMs = 120000;
    params.responseDeadlineMs = InteractiveDeadline::ms();
    params.applicationName = QStringLiteral("pelvoro-silent-close");
    {
        QSqlDatabase linked = openLinked(params);
        QVERIFY(linked.isOpen());
        TCloseDayService service(scope(linked), options());
        LogSink log;
        log.attach(service);
        QVERIFY(service.Prepare());

        StallMeter meter;
        // The event loop's ticks when the link went silent; -1 while it forwards.
        int ticksAtSilence = -1;
        int travelled = 0;
        QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool) {
            if (ticksAtSilence < 0 && text.endsWith(QLatin1String(": OK")) && ++travelled == TravelledBeforeSilence) {
                proxy.setMode(TcpProxy::Mode::Silent);
                ticksAtSilence = meter.ticks();
            }
        });
        // The dialog lets the window paint after every line of its log.
        QObject::connect(&service, &TCloseDayService::logLine, [] { QCoreApplication::processEvents(); });
        const TCloseDayRunResult result = service.UploadAndClose();
        // The close ended on the dead link itself, not on a statement's two-minute bound, and the window painted
        // between the silence and the end.
        QVERIFY2(ticksAtSilence >= 0, qPrintable(log.lines.join(u'\n').right(2000)));
        QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::UploadErrors));
        QVERIFY2(meter.ticks() > ticksAtSilence, qPrintable(QString::number(ticksAtSilence)));
        QVERIFY2(log.lines.filter(QStringLiteral("The database server stopped answering")).size() > 0,
                 qPrintable(log.lines.join(u'\n').right(2000)));
        QVERIFY(uploadedCount(db) < Orders);
        QCOMPARE(workingDate(db), Day);

        // Still dead at the next action: the reconnect gives up at the interactive deadline, the window painting.
        QCoreApplication::processEvents();
        log.lines.clear();
        const int ticksBefore = meter.ticks();
        QVERIFY(!service.Prepare());
        QVERIFY(meter.ticks() > ticksBefore);
        QVERIFY2(log.lines.last().startsWith(
                     QStringLiteral("!Database Error: The database server 127.0.0.1, port %1 cannot be reached")
                         .arg(proxy.port())),
                 qPrintable(log.lines.last()));

        // The link is back: the next try completes. (The server ends the dead sessions, and with them the lock
        // that keeps a second close out, once it hears of them.)
        proxy.setMode(TcpProxy::Mode::Forward);
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                            "application_name = 'pelvoro-silent-close'"))
                                      .toInt(),
                                  0, 20000);
        sandbox->setAnswerDelay(0);
        QVERIFY(service.Prepare());
        QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::Completed));
    }
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(uploadedCount(db), Orders);
    QCOMPARE(uploadedIds(*sandbox).size(), Orders);
}

void tst_CloseDayService::openOrdersRefuse()
{
    DAY_CLOSE_SETUP(2, 0);
    // A check printed on an earlier day and never settled.
    addOrder(db, 77, 1, QStringLiteral("Check"));
    exec(db, QStringLiteral("UPDATE OrdersMaster SET Working_Date = '2024-04-28' WHERE Master_ID = 77"));
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(!service.Prepare());
    QCOMPARE(log.lines, QStringList({QStringLiteral("Preparing EOD..."),
                                     QStringLiteral("!CRITICAL: Open orders found. Close them first.")}));
    QCOMPARE(service.FTotal, 0);
    QCOMPARE(DbTransactionState(db), TDbTransactionState::Idle);
}

void tst_CloseDayService::orderOpenedAfterPreparation()
{
    DAY_CLOSE_SETUP(2, 0);
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    // Another terminal opens an order between the preparation and the upload.
    addOrder(db, 1800, 1, QStringLiteral("Open"));
    TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::Refused));
    QVERIFY(log.has(QStringLiteral("!CRITICAL: Open orders found. Close them first.")));
    QVERIFY(sandbox->requestsTo(SyncRoute).isEmpty());

    // ... or while the orders are being uploaded: the end-of-day steps are not sent, nothing moves.
    exec(db, QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID = 1800"));
    QVERIFY(service.Prepare());
    int sent = 0;
    int sentBefore = 2; // the orders uploaded before the other terminal acts
    std::function<void()> duringUpload = [&] { addOrder(db, 1801, 1, QStringLiteral("Open")); };
    QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool) {
        if (text.endsWith(QStringLiteral(": OK")) && ++sent == sentBefore && duringUpload)
            std::exchange(duringUpload, nullptr)();
    });
    log.lines.clear();
    result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::UploadErrors));
    QVERIFY(log.has(QStringLiteral("!Orders were opened on another terminal during the close. Close them, then "
                                   "prepare and upload again.")));
    QVERIFY(log.has(QStringLiteral("!The end-of-day steps were not sent and the working day was not closed.")));
    QVERIFY(!log.has(QStringLiteral("=== END OF DAY PROCEDURES ===")));
    for (const QString &route : {RevenueRoute, CostRoute, ReportRoute})
        QVERIFY(sandbox->requestsTo(route).isEmpty());
    QCOMPARE(workingDate(db), Day);
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Reset_At_Close_Day = 1")).toInt(),
        57);

    // An order of the day settled on another terminal while the others travel: the steps wait for it, and the next
    // run uploads it before it asks for them, so that the day's vouchers count it.
    exec(db, QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID = 1801"));
    addOrder(db, 1803, 2, QStringLiteral("Closed"));
    exec(db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption = 'Cash' WHERE Master_ID = 1803"));
    QVERIFY(service.Prepare());
    sent = 0;
    sentBefore = 1;
    duringUpload = [&] {
        addOrder(db, 1802, 2, QStringLiteral("Closed"));
        exec(db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption = 'Cash' WHERE Master_ID = 1802"));
    };
    log.lines.clear();
    result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::UploadErrors));
    QVERIFY(log.has(QStringLiteral("!1 orders of this working day were closed during the close and are not uploaded "
                                   "yet. Prepare and upload again.")));
    for (const QString &route : {RevenueRoute, CostRoute, ReportRoute})
        QVERIFY(sandbox->requestsTo(route).isEmpty());
    QCOMPARE(workingDate(db), Day);

    QVERIFY(service.Prepare());
    log.lines.clear();
    result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::Completed));
    QVERIFY(uploadedIds(*sandbox).contains(QStringLiteral("1802")));
    QVERIFY(uploadedIds(*sandbox).contains(QStringLiteral("1803")));
    for (const QString &route : {RevenueRoute, CostRoute, ReportRoute})
        QCOMPARE(sandbox->requestsTo(route).size(), 1);
    QCOMPARE(workingDate(db), Day.addDays(1));
}

void tst_CloseDayService::twoHourRule_data()
{
    QTest::addColumn<int>("minutesAgo"); // -1: never closed
    QTest::addColumn<bool>("allowed");

    QTest::newRow("90 minutes ago") << 90 << false;
    QTest::newRow("119 minutes ago") << 119 << false;
    QTest::newRow("exactly 120 minutes ago") << 120 << true;
    QTest::newRow("121 minutes ago") << 121 << true;
    QTest::newRow("never closed") << -1 << true;
}

void tst_CloseDayService::twoHourRule()
{
    QFETCH(int, minutesAgo);
    QFETCH(bool, allowed);
    DAY_CLOSE_SETUP(1, 0);
    const QDateTime last = fixedNow().addSecs(-60 * minutesAgo);
    if (minutesAgo >= 0)
        exec(db, QStringLiteral("UPDATE POSGeneralSettings SET Last_Closed_Day = '%1'")
                     .arg(last.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QCOMPARE(service.Prepare(), allowed);
    if (allowed) {
        QCOMPARE(log.lines.last(), QStringLiteral("Found 1 pending orders."));
    } else {
        QCOMPARE(log.lines.mid(1),
                 QStringList({QStringLiteral("Checking last closing date/time..."), QString(),
                              QStringLiteral("!Working day was last closed at %1.")
                                  .arg(last.toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
                              QStringLiteral("!Closing the working day more than once within 2 hours is not allowed."),
                              QString()}));
    }
}

void tst_CloseDayService::flipWaitsForAnOrderBeingOpened()
{
    DAY_CLOSE_SETUP(1, 0);
    // Another terminal is opening an order: its transaction read the working date (FOR SHARE, as the order
    // engine does) and inserted the order, but has not committed yet.
    QSqlDatabase other = OrderTestOutlet::connect(*tdb, QStringLiteral("other-terminal"));
    QSqlQuery q(other);
    QVERIFY(q.exec(QStringLiteral("BEGIN")));
    QVERIFY(q.exec(QStringLiteral("SELECT Working_Date FROM POSGeneralSettings FOR SHARE")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                  "Order_Seq, Order_Kind, Working_Date) VALUES (7, 8, 9, 2000, 1, 2, '2024-05-01')")));

    std::atomic<bool> finished = false;
    std::atomic<bool> flipped = true;
    QString lastLine;
    const TDbConnectionParams params = tdb->params();
    std::thread closer([&] {
        {
            QSqlDatabase mine = DbConnection::open(QStringLiteral("closer"), params);
            mine.setNumericalPrecisionPolicy(QSql::HighPrecision);
            TCloseDayService service(scope(mine), options());
            QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool) { lastLine = text; });
            flipped = service.FlipWorkingDate();
        }
        DbConnection::close(QStringLiteral("closer"));
        finished = true;
    });
    // Whatever the verdict, the other terminal commits and the close has ended before the case does.
    const auto letGo = qScopeGuard([&] {
        if (closer.joinable()) {
            q.exec(QStringLiteral("COMMIT"));
            closer.join();
        }
    });
    // The close waits for the settings row.
    QTRY_COMPARE_WITH_TIMEOUT(scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                        "current_database() AND wait_event_type = 'Lock'"))
                                  .toInt(),
                              1, 20000);
    QVERIFY(!finished);
    QVERIFY(q.exec(QStringLiteral("COMMIT")));
    closer.join();
    QVERIFY(!flipped);
    QCOMPARE(lastLine, QStringLiteral("Flip Date Logic Error: Orders were opened on another terminal during the close. "
                                      "Close them, then prepare and upload again."));
    QCOMPARE(workingDate(db), Day);
}

void tst_CloseDayService::flipRefusesADayClosedElsewhere()
{
    DAY_CLOSE_SETUP(1, 0);
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    // Another terminal closed the day meanwhile (and restarted the order numbers of the new day).
    exec(db, QStringLiteral("UPDATE POSGeneralSettings SET Working_Date = '2024-05-02'"));
    exec(db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value = 3 WHERE Reset_At_Close_Day = 1"));
    QVERIFY(!service.FlipWorkingDate());
    QCOMPARE(log.lines.last(),
             QStringLiteral("!Flip Date Logic Error: The working day was already closed on another terminal."));
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Reset_At_Close_Day = 1")).toInt(),
        3);

    // A dialog left open on the old day cannot start over either.
    log.lines.clear();
    exec(db, QStringLiteral("UPDATE POSGeneralSettings SET Last_Closed_Day = '2024-05-01 23:00'"));
    QVERIFY(!service.Prepare());
    QCOMPARE(log.lines.last(), QStringLiteral("!The working day was changed on another terminal to Thu 02/05/2024. "
                                              "Close this window and open it again."));
}

void tst_CloseDayService::flipRollsBackOnFailure()
{
    DAY_CLOSE_SETUP(2, 0);
    exec(db, QStringLiteral("CREATE FUNCTION refuse_noted() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$BEGIN RAISE EXCEPTION 'voids are read-only'; END$$"));
    exec(db, QStringLiteral("CREATE TRIGGER refuse_noted BEFORE UPDATE OF isNoted ON AfterKitchenVoids "
                            "FOR EACH ROW EXECUTE FUNCTION refuse_noted()"));
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    const TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::FlipFailed));
    QVERIFY(log.has(QStringLiteral("!Flip Date Logic Error: voids are read-only")));
    QVERIFY(log.has(QStringLiteral("!Working Date: FAILED to update local DB")));
    QCOMPARE(workingDate(db), Day);
    QVERIFY(scalar(db, QStringLiteral("SELECT Last_Closed_Day FROM POSGeneralSettings")).isNull());
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Reset_At_Close_Day = 1")).toInt(),
        57);
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(1) FROM OrdersDetails WHERE isSent = 1 AND isServed = 0")).toInt(),
             2);
    QCOMPARE(DbTransactionState(db), TDbTransactionState::Idle);
}

// A step that cannot be written down is not sent, and the day stays open; the message says so, not that the
// working date failed to change (no change was tried).
void tst_CloseDayService::stepsNotRecordedSayWhatHappened()
{
    DAY_CLOSE_SETUP(1, 0);
    exec(db, QStringLiteral("CREATE FUNCTION refuse_steps() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$BEGIN RAISE EXCEPTION 'steps are read-only'; END$$"));
    exec(db, QStringLiteral("CREATE TRIGGER refuse_steps BEFORE INSERT ON EndOfDaySteps "
                            "FOR EACH ROW EXECUTE FUNCTION refuse_steps()"));
    TCloseDayService service(scope(db), options());
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    const TCloseDayRunResult result = service.UploadAndClose();
    QCOMPARE(int(result.Outcome), int(TCloseDayOutcome::FlipFailed));
    QCOMPARE(result.Message,
             QStringLiteral("The end-of-day steps could not be recorded; the working date was not changed."));
    QVERIFY2(result.Details.contains(QStringLiteral("NOT SENT - it could not be recorded as being sent")),
             qPrintable(result.Details));
    QVERIFY(!log.has(QStringLiteral("!Working Date: FAILED to update local DB")));
    QVERIFY(sandbox->requestsTo(RevenueRoute).isEmpty());
    QCOMPARE(workingDate(db), Day);
}

void tst_CloseDayService::orderReopenedDuringUpload()
{
    DAY_CLOSE_SETUP(2, 0);
    QSqlDatabase other = OrderTestOutlet::connect(*tdb, QStringLiteral("other-terminal"));
    const qint64 reopened = FirstOrder + 1;
    TCloseDayOptions o = options();
    o.snapshot = [&](const QSqlDatabase &c, int64_t cu, int64_t r, int64_t ou, int64_t m) {
        auto built = OrderJsonHelper::BuildOrderJson(c, cu, r, ou, m);
        // Reopened, changed and closed again on another terminal while its snapshot travels.
        if (m == reopened)
            exec(other, QStringLiteral("INSERT INTO ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID, "
                                       "Master_ID, Working_Date) VALUES (7, 8, 9, 2, %1, '2024-05-01')")
                            .arg(reopened));
        return built;
    };
    TCloseDayService service(scope(db), o);
    LogSink log;
    log.attach(service);
    QVERIFY(service.Prepare());
    QCOMPARE(int(service.UploadAndClose().Outcome), int(TCloseDayOutcome::UploadErrors));
    QVERIFY(log.has(QStringLiteral("!Order %1: FAILED - The order was reopened on another terminal while it was being "
                                   "uploaded; it is uploaded again by the next run.")
                        .arg(reopened)));
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT isUploaded FROM OrdersMaster WHERE Master_ID = %1").arg(reopened)).toInt(),
        0);
    QCOMPARE(uploadedCount(db), 1);
}

void tst_CloseDayService::twoTerminalsCloseAtOnce()
{
    DAY_CLOSE_SETUP(4, 0);
    // The first snapshot waits until the other terminal's close has returned: the second close starts while the
    // first one is busy, however the machine schedules the two.
    QSemaphore returned;
    std::atomic<bool> held = false;
    TCloseDayOptions slow = options();
    slow.snapshot = [&](const QSqlDatabase &c, int64_t cu, int64_t r, int64_t ou, int64_t m) {
        if (!held.exchange(true))
            (void)returned.tryAcquire(1, 30000);
        return OrderJsonHelper::BuildOrderJson(c, cu, r, ou, m);
    };

    const TDbConnectionParams params = tdb->params();
    std::latch prepared(2);
    TCloseDayRunResult results[2];
    bool ready[2] = {false, false};
    QStringList logs[2];
    auto terminal = [&](int i) {
        const QString name = QStringLiteral("terminal-%1").arg(i);
        {
            QSqlDatabase mine = DbConnection::open(name, params);
            mine.setNumericalPrecisionPolicy(QSql::HighPrecision);
            TCloseDayService service(scope(mine), slow);
            QObject::connect(&service, &TCloseDayService::logLine,
                             [&logs, i](const QString &text, bool) { logs[i] << text; });
            ready[i] = service.Prepare();
            prepared.arrive_and_wait();
            results[i] = service.UploadAndClose();
            returned.release();
        }
        DbConnection::close(name);
    };
    std::thread first(terminal, 0);
    std::thread second(terminal, 1);
    first.join();
    second.join();

    QVERIFY(ready[0] && ready[1]);
    // One closes, the other is refused, whichever came first.
    const int winner = results[0].Outcome == TCloseDayOutcome::Completed ? 0 : 1;
    QCOMPARE(int(results[winner].Outcome), int(TCloseDayOutcome::Completed));
    QCOMPARE(int(results[1 - winner].Outcome), int(TCloseDayOutcome::Refused));
    QVERIFY2(logs[1 - winner].contains(QStringLiteral("Another terminal is closing this working day. Wait until it has "
                                                      "finished, then prepare again.")),
             qPrintable(logs[1 - winner].join(u'\n')));
    QCOMPARE(workingDate(db), Day.addDays(1));
    QCOMPARE(sandbox->requestsTo(SyncRoute).size(), 4);
    QCOMPARE(maxTimesReceived(*sandbox), 1);
    for (const QString &r : {RevenueRoute, CostRoute, ReportRoute})
        QCOMPARE(sandbox->requestsTo(r).size(), 1);

    // The second terminal tries again once the first is done: the day is closed already.
    QSqlDatabase late = OrderTestOutlet::connect(*tdb, QStringLiteral("late"));
    TCloseDayService service(scope(late), options());
    LogSink log;
    log.attach(service);
    QVERIFY(!service.Prepare());
    QVERIFY(log.has(QStringLiteral("!Closing the working day more than once within 2 hours is not allowed.")));
    QCOMPARE(workingDate(db), Day.addDays(1));
}

QTEST_GUILESS_MAIN(tst_CloseDayService)
#include "tst_closedayservice.moc"
