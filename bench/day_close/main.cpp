// The day close of a busy day: N closed orders (three lines and a payment each) uploaded one by one to
// the sandbox back office on loopback, marked uploaded, then the end-of-day requests and the flip.
// Prints orders per second and the peak memory of the process, then the floor the close is measured against:
// the same order documents, built beforehand, posted bare one after another over one kept connection, each
// reply checked, nothing read or written in the database between them. The close's time over the floor's is
// what the close's own bookkeeping costs.
//
//     ./scripts/bench day_close [orders] [--repeat N] [--url http://127.0.0.1:58080/api/v1/]
//
// The close and the floor take turns N times (default 3; which goes first alternates), the day put back as it
// was before each close, so that both see the same load; each pair's ratio is printed, and the medians.
// Without --url every close and every floor gets a fresh sandbox in this process (its copy of every order
// counts in the peak memory), and after every close the benchmark checks that the back office received every
// order exactly once with the totals the database holds; with --url the standalone sandbox of scripts/run
// (backoffice-sandbox) takes the orders, the floor's and the later closes' as repeats.
#include "api/ApiHttp.h"
#include "backoffice/CloseDayRequests.h"
#include "backoffice/CloseDayService.h"
#include "backoffice/OrderJsonHelper.h"
#include "support/SandboxBackOffice.h"
#include "support/TestDatabase.h"
#include "support/TimedParts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

long peakKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
    return false;
}

bool seedDay(QSqlDatabase db, const QString &tenant, int orders)
{
    const QString t = tenant;
    return exec(db, QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, "
                                   "Working_Date) VALUES (%1, '2024-05-01')")
                        .arg(t)) &&
           exec(db, QStringLiteral("INSERT INTO OutletsCounters (Customer_ID, Restaurant_ID, Outlet_ID, Counter_Kind, "
                                   "Counter_Value, Reset_At_Close_Day) VALUES (%1, 'OrdersMaster_Seq', %2, 1)")
                        .arg(t)
                        .arg(orders)) &&
           exec(db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                   "Order_Seq, Order_Kind, Working_Date, Open_DateTime, Close_DateTime, Waiter_Name, "
                                   "Cashier_Name, Financial_Status, Kitchen_Status, Order_PayOption, Order_ItemsQty, "
                                   "Value_Grand, Value_After_Discount, Tax_VAT, Value_Net, Value_Net_Without_VAT) "
                                   "SELECT %1, g, g, 1 + g % 3, '2024-05-01', LOCALTIMESTAMP, LOCALTIMESTAMP, "
                                   "'Waiter One', 'Cashier One', 'Closed', 'Served', 'Cash', 3, 34.500, 34.500, "
                                   "4.500, 34.500, 30.000 FROM generate_series(1, %2) g")
                        .arg(t)
                        .arg(orders)) &&
           // The lines as the terminals wrote them over the day: each order's written unsent, then sent to the
           // kitchen in a transaction of their own. Where the new versions of the sends went decides where the
           // close's served marks find room.
           exec(db, QStringLiteral("CREATE PROCEDURE bench_write_lines(orders INT) LANGUAGE plpgsql AS $$ BEGIN "
                                   "FOR g IN 1..orders LOOP "
                                   "INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                   "Detail_ID, Working_Date, Added_DateTime, Added_By, Category_ID, Item_ID, "
                                   "Item_Name_PL, Item_Name_SL, Item_Cost, Item_Price, Item_TaxedPrice, AddOns_IDs) "
                                   "SELECT %1, g, g * 10 + k, '2024-05-01', LOCALTIMESTAMP, 'Waiter One', 1, k, "
                                   "'Grilled Halloumi ' || k, 'حلوم مشوي ' || k, 3.250, 10.000, 11.500, "
                                   "CASE WHEN k = 1 THEN '1, 2' ELSE NULL END FROM generate_series(1, 3) k; "
                                   "COMMIT; "
                                   "UPDATE OrdersDetails SET isSent = 1, Sent_DateTime = LOCALTIMESTAMP, "
                                   "Sent_By = 'Waiter One' WHERE (Customer_ID, Restaurant_ID, Outlet_ID) = (%1) "
                                   "AND Master_ID = g; "
                                   "COMMIT; "
                                   "END LOOP; END $$")
                        .arg(t)) &&
           exec(db, QStringLiteral("CALL bench_write_lines(%1)").arg(orders)) &&
           exec(db, QStringLiteral("DROP PROCEDURE bench_write_lines")) &&
           exec(db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                   "Payment_ID, Working_Date, Order_PayOption, Account_ID, Account_Name, Amount, "
                                   "Cashier_Name) SELECT %1, g, g, '2024-05-01', 'Cash', 10102001, 'Cash Box', 34.500, "
                                   "'Cashier One' FROM generate_series(1, %2) g")
                        .arg(t)
                        .arg(orders));
}

// The process's CPU time and context switches, for the counts that do not depend on the machine's load.
struct Usage {
    double cpuSeconds = 0;
    // Of it, in the kernel: system calls, wake-ups and switches, which instruction counts leave out.
    double kernelSeconds = 0;
    long voluntarySwitches = 0;
    long forcedSwitches = 0;
    long pageFaults = 0; // minor: memory the kernel hands out afresh

    static Usage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double kernel = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
        return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 + kernel, kernel, usage.ru_nvcsw,
                usage.ru_nivcsw, usage.ru_minflt};
    }
    Usage operator-(const Usage &before) const
    {
        return {cpuSeconds - before.cpuSeconds, kernelSeconds - before.kernelSeconds,
                voluntarySwitches - before.voluntarySwitches, forcedSwitches - before.forcedSwitches,
                pageFaults - before.pageFaults};
    }
};

// The day as it was before its close: nothing uploaded, the working date and the counters back, the
// end-of-day steps not asked for, the lines not served; vacuumed, so that every close finds the same tables.
bool reopenDay(QSqlDatabase db, int orders)
{
    return exec(db, QStringLiteral("UPDATE OrdersMaster SET isUploaded = 0, Uploaded_DateTime = NULL")) &&
           exec(db, QStringLiteral("UPDATE OrdersDetails SET isServed = 0")) &&
           exec(db, QStringLiteral("UPDATE POSGeneralSettings SET Working_Date = '2024-05-01', "
                                   "Last_Closed_Day = NULL")) &&
           exec(db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value = %1").arg(orders)) &&
           exec(db, QStringLiteral("DELETE FROM EndOfDaySteps")) && exec(db, QStringLiteral("VACUUM ANALYZE"));
}

// Whether the back office holds every order of the day once, with the totals the outlet's database has.
bool heldOnceWithTotals(QSqlDatabase db, const SandboxBackOffice &backOffice, int orders)
{
    QSqlQuery totals(db);
    if (!totals.exec(QStringLiteral("SELECT Master_ID, Value_Net FROM OrdersMaster WHERE isUploaded = 1"))) {
        std::fprintf(stderr, "%s\n", qPrintable(totals.lastError().text()));
        return false;
    }
    QHash<QString, QString> expected;
    while (totals.next())
        expected.insert(totals.value(0).toString(), totals.value(1).toString());
    const sandbox::Json kept = backOffice.stored().value("orders", sandbox::Json::object());
    int wrong = 0;
    for (const auto &[id, entry] : kept.items()) {
        const sandbox::Json &order = entry["Order"];
        const sandbox::Json &master = order["Master"].is_array() ? order["Master"][0] : order["Master"];
        const auto net = master.find("Value_Net");
        const QString sent = net == master.end() ? QString()
                             : net->is_string()  ? QString::fromStdString(net->get<std::string>())
                                                 : QString::fromStdString(net->dump());
        const auto want = expected.constFind(QString::fromStdString(id));
        if (entry.value("Times_Received", 0) != 1 || want == expected.cend() || sent.toDouble() != want->toDouble())
            ++wrong;
    }
    if (int(kept.size()) != orders || expected.size() != orders || wrong > 0) {
        std::fprintf(stderr,
                     "the back office holds %zu orders (%d expected), %d of them not once or with other totals\n",
                     kept.size(), orders, wrong);
        return false;
    }
    return true;
}

// The machine's load average (1, 5 and 15 minutes) and its CPUs: the figures depend on what else runs.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = f.readAll().split(' ');
    return QStringLiteral("%1 on %2 CPUs (the benchmark on %3)")
        .arg(fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2])
                                : QStringLiteral("?"))
        .arg(sysconf(_SC_NPROCESSORS_ONLN))
        .arg(QThread::idealThreadCount());
}

// The close against its floor before each document's rows were written into one buffer, with two CPUs each for the
// benchmark and the server and with one CPU each (docs/benchmarks.md), and the goal, with one CPU each.
constexpr double FloorRatioBeforeTwoCpus = 1.13;
constexpr double FloorRatioBeforeOneCpu = 1.34;
constexpr double FloorRatioGoal = 1.25;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One turn of the close and one of its floor, in seconds.
struct Turn {
    double close = 0;   // the whole close: preparation, uploads and marks, end-of-day steps and flip
    double prepare = 0; // the preparation
    double uploads = 0; // from the start of the upload to the end-of-day steps
    double firstOk = 0; // from the start of the upload to the first order's "OK"
    double steps = 0;   // the end-of-day requests with their records
    double flip = 0;    // the working date's advance
    double floor = 0;   // the same documents posted bare
    Usage closeUsage, floorUsage;
};

// A sandbox back office in this process, the terminal's client pointed at it; null after printing why not.
std::unique_ptr<SandboxBackOffice> freshBackOffice()
{
    auto backOffice = std::make_unique<SandboxBackOffice>();
    if (!backOffice->isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(backOffice->errorString()));
        return nullptr;
    }
    backOffice->configureClients();
    return backOffice;
}

// The close and its floor, counted apart under callgrind.
PELVORO_TIMED_PART(close)
PELVORO_TIMED_PART(floor)
PELVORO_TIMED_PARTS_END

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int orders = 2000;
    int repeat = 3;
    QString url;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--url") && i + 1 < args.size())
            url = args[++i];
        else if (args[i] == QLatin1String("--repeat") && i + 1 < args.size())
            repeat = args[++i].toInt();
        else
            orders = args[i].toInt();
    }
    if (orders <= 0 || repeat <= 0) {
        std::fprintf(stderr, "usage: bench_day_close [orders] [--repeat N] [--url <sandbox api url>]\n");
        return 2;
    }
    const bool inProcess = url.isEmpty();

    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("bench"));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);

    // The demo tenant and station, which both kinds of sandbox know.
    sandbox::SandboxOptions demo;
    demo.demoPath = SandboxBackOffice::demoOutletPath().toStdString();
    demo.backOfficePath = SandboxBackOffice::demoBackOfficePath().toStdString();
    sandbox::BackOfficeSandbox files(demo);
    std::string error;
    if (!files.load(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto tenantId = [&](const char *key) {
        return QString::fromStdString(files.tenant()[key].get<std::string>());
    };
    if (!inProcess) {
        const sandbox::Json station = files.station(0);
        TApiHttp::Shared()->Configure(url, QString::fromStdString(station.value("License_Code", std::string())),
                                      QString::fromStdString(station.value("Device_Token", std::string())),
                                      QString::fromStdString(files.serviceId()), 15000, 15000);
    }

    const QString tenant =
        QStringLiteral("%1, %2, %3").arg(tenantId("Customer_ID"), tenantId("Restaurant_ID"), tenantId("Outlet_ID"));
    // The statistics an outlet's server has gathered by the evening (without them each order's reads would be
    // planned for empty tables), and its tables vacuumed as they are before every later turn: the first close
    // would otherwise be the one that sets the freshly written rows' hint bits.
    if (!seedDay(db, tenant, orders) || !exec(db, QStringLiteral("VACUUM ANALYZE")))
        return 1;

    TCloseDayScope scope;
    scope.Connection = db;
    scope.CustomerID = tenantId("Customer_ID").toLongLong();
    scope.RestaurantID = tenantId("Restaurant_ID").toLongLong();
    scope.OutletID = tenantId("Outlet_ID").toLongLong();
    scope.Outlet_ID = tenantId("Outlet_ID");
    scope.CashierName = QStringLiteral("Cashier One");
    scope.Default_Store_ID = 1;
    scope.WorkingDate = QDateTime(QDate(2024, 5, 1), QTime(0, 0));

    std::printf("sandbox          %s\n", inProcess ? "in process, a fresh one for every close and every floor"
                                                   : qPrintable(url + QStringLiteral(" (standalone)")));
    std::printf("orders           %d, the close and its floor taking turns %d times\n", orders, repeat);
    std::printf("load             %s at the start\n", qPrintable(loadAverage()));

    // Whether the day is as the close finds it; after a close it is put back before anything else reads it.
    bool dayOpen = true;
    const auto openDay = [&] {
        if (!dayOpen && !reopenDay(db, orders))
            return false;
        dayOpen = true;
        return true;
    };

    // The floor's documents, built (not timed) from the day as the close finds it: the same bodies the close
    // sends.
    QStringList documents;
    const auto buildDocuments = [&] {
        if (!documents.isEmpty())
            return true;
        if (!openDay())
            return false;
        QList<int64_t> ids;
        for (int id = 1; id <= orders; ++id)
            ids << id;
        QElapsedTimer building;
        building.start();
        const Usage before = Usage::now();
        for (qsizetype from = 0; from < ids.size(); from += 64) {
            for (const OrderJsonHelper::TOrderJsonResult &built : OrderJsonHelper::BuildOrderJsons(
                     db, scope.CustomerID, scope.RestaurantID, scope.OutletID, ids.mid(from, 64))) {
                if (!built.ok) {
                    std::fprintf(stderr, "no order document: %s\n", qPrintable(built.error));
                    return false;
                }
                documents << built.json;
            }
        }
        // What the close's reader does besides the uploads, on a CPU the uploads may share.
        std::printf("documents        built in %.0f ms, CPU %.3f ms per order\n", building.nsecsElapsed() / 1e6,
                    (Usage::now() - before).cpuSeconds * 1e3 / orders);
        return true;
    };

    // The floor: the documents posted bare over one kept connection, each reply checked.
    const auto runFloor = [&](Turn &t) {
        if (!buildDocuments())
            return false;
        const std::unique_ptr<SandboxBackOffice> backOffice = inProcess ? freshBackOffice() : nullptr;
        if (inProcess && !backOffice)
            return false;
        TApiHttpSession connection;
        floorTimedPartBegins();
        const Usage before = Usage::now();
        QElapsedTimer timer;
        timer.start();
        for (const QString &document : std::as_const(documents)) {
            const TCloseDayResult sent = CloseDayService::UploadFullOrder(document, &connection);
            if (!sent.Success) {
                std::fprintf(stderr, "the bare upload was refused: %s\n", qPrintable(sent.Message));
                return false;
            }
        }
        t.floor = timer.nsecsElapsed() / 1e9;
        t.floorUsage = Usage::now() - before;
        timedPartEnds();
        return true;
    };

    // The close, with the service's own snapshots (a batch of orders from one set of statements).
    long seededKib = 0, closedKib = 0;
    const auto runClose = [&](Turn &t) {
        if (!openDay())
            return false;
        const std::unique_ptr<SandboxBackOffice> backOffice = inProcess ? freshBackOffice() : nullptr;
        if (inProcess && !backOffice)
            return false;
        TCloseDayOptions options;
        TCloseDayService service(scope, options);
        QString lastError;
        QElapsedTimer timer;
        // When the uploads start, the first order is settled, the end-of-day steps start and the flip does.
        qint64 uploadsFrom = 0, firstOk = 0, uploadsTo = 0, flipFrom = 0;
        QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool isError) {
            if (isError)
                lastError = text;
            if (text == QLatin1String("=== STARTING UPLOAD ==="))
                uploadsFrom = timer.nsecsElapsed();
            else if (firstOk == 0 && text.endsWith(QLatin1String(": OK")))
                firstOk = timer.nsecsElapsed();
            else if (text == QLatin1String("=== END OF DAY PROCEDURES ==="))
                uploadsTo = timer.nsecsElapsed();
            else if (text.startsWith(QLatin1String("Manager Report")))
                flipFrom = timer.nsecsElapsed();
        });
        if (seededKib == 0)
            seededKib = peakKib();
        closeTimedPartBegins();
        const Usage before = Usage::now();
        timer.start();
        if (!service.Prepare()) {
            std::fprintf(stderr, "preparation refused: %s\n", qPrintable(lastError));
            return false;
        }
        const TCloseDayRunResult result = service.UploadAndClose();
        t.close = timer.nsecsElapsed() / 1e9;
        t.closeUsage = Usage::now() - before;
        timedPartEnds();
        dayOpen = false;
        if (closedKib == 0)
            closedKib = peakKib();
        if (result.Outcome != TCloseDayOutcome::Completed) {
            std::fprintf(stderr, "the close did not complete: %s %s (%s)\n", qPrintable(result.Message),
                         qPrintable(result.Details), qPrintable(lastError));
            return false;
        }
        if (service.FSuccess != orders) {
            std::fprintf(stderr, "the close uploaded %d orders of %d\n", service.FSuccess, orders);
            return false;
        }
        if (inProcess && !heldOnceWithTotals(db, *backOffice, orders))
            return false;
        t.prepare = uploadsFrom / 1e9;
        t.uploads = (uploadsTo - uploadsFrom) / 1e9;
        t.firstOk = (firstOk - uploadsFrom) / 1e9;
        t.steps = (flipFrom - uploadsTo) / 1e9;
        t.flip = t.close - flipFrom / 1e9;
        return true;
    };

    std::vector<Turn> turns;
    for (int turn = 1; turn <= repeat; ++turn) {
        // Which of the two goes first alternates, so that neither always follows the other.
        Turn t;
        const bool closeFirst = turn % 2 == 1;
        if (!(closeFirst ? runClose(t) && runFloor(t) : runFloor(t) && runClose(t)))
            return 1;
        turns.push_back(t);

        std::printf("turn %d           close %.2f s (%.0f orders per sec), bare uploads %.2f s: %.2fx the floor; "
                    "uploads and marks %.2fx\n",
                    turn, t.close, orders / t.close, t.floor, t.close / t.floor, t.uploads / t.floor);
        std::printf("                 preparation %.1f ms, first order OK after %.1f ms, end-of-day requests %.1f "
                    "ms, flip %.1f ms\n",
                    t.prepare * 1e3, t.firstOk * 1e3, t.steps * 1e3, t.flip * 1e3);
        std::printf("                 per order: CPU %.3f ms, %.3f of it in the kernel (floor %.3f, %.3f), context "
                    "switches %.1f + %.1f forced (floor %.1f + %.1f), page faults %.1f (floor %.1f)\n",
                    t.closeUsage.cpuSeconds * 1e3 / orders, t.closeUsage.kernelSeconds * 1e3 / orders,
                    t.floorUsage.cpuSeconds * 1e3 / orders, t.floorUsage.kernelSeconds * 1e3 / orders,
                    double(t.closeUsage.voluntarySwitches) / orders, double(t.closeUsage.forcedSwitches) / orders,
                    double(t.floorUsage.voluntarySwitches) / orders, double(t.floorUsage.forcedSwitches) / orders,
                    double(t.closeUsage.pageFaults) / orders, double(t.floorUsage.pageFaults) / orders);
        std::fflush(stdout);
    }

    const auto medianOf = [&turns](double (*of)(const Turn &)) {
        std::vector<double> values;
        for (const Turn &t : turns)
            values.push_back(of(t));
        return median(values);
    };
    const double closeSeconds = medianOf([](const Turn &t) { return t.close; });
    const double floorSeconds = medianOf([](const Turn &t) { return t.floor; });
    std::printf("orders uploaded  %d in every close%s\n", orders,
                inProcess ? ", each held once by the back office with its totals" : "");
    std::printf("close took       %.2f s (median)\n", closeSeconds);
    std::printf("orders per sec   %.0f (median)\n", orders / closeSeconds);
    std::printf("bare uploads     %.2f s (%.0f orders per sec, median)\n", floorSeconds, orders / floorSeconds);
    std::printf("close / floor    %.2fx (median of each turn's ratio; uploads and marks %.2fx)\n",
                medianOf([](const Turn &t) { return t.close / t.floor; }),
                medianOf([](const Turn &t) { return t.uploads / t.floor; }));
    std::printf("before           %.2fx with one CPU each for the benchmark and the server, %.2fx with two; the goal "
                "%.2fx with one CPU each (this run: the benchmark on %d)\n",
                FloorRatioBeforeOneCpu, FloorRatioBeforeTwoCpus, FloorRatioGoal, QThread::idealThreadCount());
    std::printf("load             %s at the end\n", qPrintable(loadAverage()));
    std::printf("where it goes    preparation %.3f s, uploads and marks %.2f s, end-of-day requests %.3f s, flip "
                "%.3f s (medians)\n",
                medianOf([](const Turn &t) { return t.prepare; }), medianOf([](const Turn &t) { return t.uploads; }),
                medianOf([](const Turn &t) { return t.steps; }), medianOf([](const Turn &t) { return t.flip; }));
    std::printf("peak memory      %.1f MiB after the first close (%.1f MiB before it)\n", closedKib / 1024.0,
                seededKib / 1024.0);
    return 0;
}
