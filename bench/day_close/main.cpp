// The day close of a busy day: N closed orders (three lines and a payment each) uploaded one by one to
// the sandbox back office on loopback, marked uploaded, then the end-of-day requests and the flip.
// Prints orders per second and the peak memory of the process, then the floor the close is measured against:
// the same order documents, built beforehand, posted bare one after another over one kept connection, each
// reply checked, nothing read or written in the database between them. The close's time over the floor's is
// what the close's own bookkeeping costs.
//
//     ./scripts/bench day_close [orders] [--url http://127.0.0.1:58080/api/v1/]
//
// Without --url the sandbox runs in this process (its copy of every order counts in the peak memory), and the
// benchmark checks afterwards that it received every order exactly once with the totals the database holds; with
// --url the standalone sandbox of scripts/run (backoffice-sandbox) takes the orders.
#include "api/ApiHttp.h"
#include "backoffice/CloseDayService.h"
#include "backoffice/OrderJsonHelper.h"
#include "support/SandboxBackOffice.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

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
           exec(db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                   "Detail_ID, Working_Date, Added_DateTime, Added_By, Category_ID, Item_ID, "
                                   "Item_Name_PL, Item_Name_SL, Item_Cost, Item_Price, Item_TaxedPrice, AddOns_IDs, "
                                   "isSent) "
                                   "SELECT %1, g, g * 10 + k, '2024-05-01', LOCALTIMESTAMP, 'Waiter One', 1, k, "
                                   "'Grilled Halloumi ' || k, 'حلوم مشوي ' || k, 3.250, 10.000, 11.500, "
                                   "CASE WHEN k = 1 THEN '1, 2' ELSE NULL END, 1 "
                                   "FROM generate_series(1, %2) g, generate_series(1, 3) k")
                        .arg(t)
                        .arg(orders)) &&
           exec(db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                   "Payment_ID, Working_Date, Order_PayOption, Account_ID, Account_Name, Amount, "
                                   "Cashier_Name) SELECT %1, g, g, '2024-05-01', 'Cash', 10102001, 'Cash Box', 34.500, "
                                   "'Cashier One' FROM generate_series(1, %2) g")
                        .arg(t)
                        .arg(orders));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int orders = 2000;
    QString url;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--url") && i + 1 < args.size())
            url = args[++i];
        else
            orders = args[i].toInt();
    }
    if (orders <= 0) {
        std::fprintf(stderr, "usage: bench_day_close [orders] [--url <sandbox api url>]\n");
        return 2;
    }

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
    std::unique_ptr<SandboxBackOffice> inProcess;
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
    if (url.isEmpty()) {
        inProcess = std::make_unique<SandboxBackOffice>();
        if (!inProcess->isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(inProcess->errorString()));
            return 1;
        }
        inProcess->configureClients();
        url = inProcess->baseUrl();
    } else {
        const sandbox::Json station = files.station(0);
        TApiHttp::Shared()->Configure(url, QString::fromStdString(station.value("License_Code", std::string())),
                                      QString::fromStdString(station.value("Device_Token", std::string())),
                                      QString::fromStdString(files.serviceId()), 15000, 15000);
    }

    const QString tenant =
        QStringLiteral("%1, %2, %3").arg(tenantId("Customer_ID"), tenantId("Restaurant_ID"), tenantId("Outlet_ID"));
    // The statistics an outlet's server has gathered by the evening: without them each order's reads
    // would be planned for empty tables.
    if (!seedDay(db, tenant, orders) || !exec(db, QStringLiteral("ANALYZE")))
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

    // The service's own snapshots: a batch of orders from one set of statements.
    TCloseDayOptions options;
    TCloseDayService service(scope, options);
    QString lastError;
    QElapsedTimer timer;
    // When the uploads start and when the end-of-day steps do: the close's own share around the uploads.
    qint64 uploadsFrom = 0, uploadsTo = 0;
    QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool isError) {
        if (isError)
            lastError = text;
        if (text == QLatin1String("=== STARTING UPLOAD ==="))
            uploadsFrom = timer.nsecsElapsed();
        else if (text == QLatin1String("=== END OF DAY PROCEDURES ==="))
            uploadsTo = timer.nsecsElapsed();
    });

    const long seededKib = peakKib();
    timer.start();
    if (!service.Prepare()) {
        std::fprintf(stderr, "preparation refused: %s\n", qPrintable(lastError));
        return 1;
    }
    const TCloseDayRunResult result = service.UploadAndClose();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (result.Outcome != TCloseDayOutcome::Completed) {
        std::fprintf(stderr, "the close did not complete: %s %s (%s)\n", qPrintable(result.Message),
                     qPrintable(result.Details), qPrintable(lastError));
        return 1;
    }

    const double peakMiB = peakKib() / 1024.0;

    // What the back office holds: every order once, with the totals the outlet's database has.
    if (inProcess) {
        QSqlQuery totals(db);
        if (!totals.exec(QStringLiteral("SELECT Master_ID, Value_Net FROM OrdersMaster WHERE isUploaded = 1"))) {
            std::fprintf(stderr, "%s\n", qPrintable(totals.lastError().text()));
            return 1;
        }
        QHash<QString, QString> expected;
        while (totals.next())
            expected.insert(totals.value(0).toString(), totals.value(1).toString());
        const sandbox::Json kept = inProcess->stored().value("orders", sandbox::Json::object());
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
                         "the back office holds %zu orders (%d expected), %d of them not once or with other "
                         "totals\n",
                         kept.size(), orders, wrong);
            return 1;
        }
    }

    // The floor: the documents built beforehand (not timed), then posted bare over one kept connection.
    QList<int64_t> ids;
    for (int id = 1; id <= orders; ++id)
        ids << id;
    QStringList documents;
    for (qsizetype from = 0; from < ids.size(); from += 64) {
        for (const OrderJsonHelper::TOrderJsonResult &built : OrderJsonHelper::BuildOrderJsons(
                 db, scope.CustomerID, scope.RestaurantID, scope.OutletID, ids.mid(from, 64))) {
            if (!built.ok) {
                std::fprintf(stderr, "no order document: %s\n", qPrintable(built.error));
                return 1;
            }
            documents << built.json;
        }
    }
    TApiHttpSession connection;
    QElapsedTimer floorTimer;
    floorTimer.start();
    for (const QString &document : std::as_const(documents)) {
        const TCloseDayResult sent = CloseDayService::UploadFullOrder(document, &connection);
        if (!sent.Success) {
            std::fprintf(stderr, "the bare upload was refused: %s\n", qPrintable(sent.Message));
            return 1;
        }
    }
    const double floorSeconds = floorTimer.nsecsElapsed() / 1e9;

    std::printf("sandbox          %s (%s)\n", qPrintable(url), inProcess ? "in process" : "standalone");
    std::printf("orders uploaded  %d%s\n", service.FSuccess,
                inProcess ? ", each held once by the back office with its totals" : "");
    std::printf("close took       %.2f s\n", seconds);
    std::printf("orders per sec   %.0f\n", service.FSuccess / seconds);
    std::printf("bare uploads     %.2f s (%.0f orders per sec): the close takes %.2fx its floor\n", floorSeconds,
                documents.size() / floorSeconds, seconds / floorSeconds);
    const double uploadSeconds = (uploadsTo - uploadsFrom) / 1e9;
    std::printf("where it goes    preparation %.3f s, uploads and marks %.2f s (%.2fx the floor), end-of-day "
                "steps and flip %.3f s\n",
                uploadsFrom / 1e9, uploadSeconds, uploadSeconds / floorSeconds, seconds - uploadsTo / 1e9);
    std::printf("peak memory      %.1f MiB (%.1f MiB before the close)\n", peakMiB, seededKib / 1024.0);
    return 0;
}
