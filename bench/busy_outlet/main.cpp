// A busy outlet: N terminals on one outlet database in a rush, then the day close. Each terminal is a process of its
// own with its own connection, engine and orders screen controller (the screen without its widgets: the reads and
// writes of the screen itself, not its painting), serving tables of its own and takeaways at a cashier's pace scaled
// by --speed: a guest every 8-16 s, a round of items tapped 2-5 s apart and sent to the kitchen, a second round at
// half the tables, the check, the settlement in cash or cash and card. When every terminal has settled its orders the
// day is closed and uploaded to the sandbox back office. For each N the benchmark prints the taps' median and 99th
// percentile over all terminals and for each terminal, the other steps' times, the longest lock waits the server
// logged (log_lock_waits, for every wait longer than --lock-log ms), the server's CPU time and the share of its CPUs,
// and checks that every order each terminal settled is in the database once with its lines and payments, no other
// order there, and held once by the back office after the close.
//
// Each tap is split into the terminal's own CPU, the time the terminal was ready to run and waited for a CPU, the CPU
// of its server process, the time that process waited for one of the server's CPUs, and the rest (the server waiting
// for the disk, for locks, the loopback), from the scheduler's counts in /proc; each terminal's three slowest taps are
// printed so, with the moment they began. The benchmark's terminals share CPUs, which an outlet's tills do not: the
// goal is judged on each terminal's p99 with its waits to run taken out of its taps, every tap counted, the p99 as
// measured printed beside it. The autovacuum the server ran on the outlet's tables during the rush is printed too.
//
//     ./scripts/bench busy_outlet [--terminals 1,4,12,24] [--orders N] [--speed S] [--seed N] [--lock-log MS]
//                                 [--history N]
//
// A fresh outlet database for each N, with N settled orders of history before today (--history, none by default).
// An outlet's server holds a year or more; with none, its order tables are so small that the server's autovacuum
// analyzes them again every minute of the rush, and every session then plans its statements again at once. The
// terminals run on the benchmark's CPUs, the server on its own (scripts/bench splits the CPUs it may use into two
// halves). --speed 1 is a cashier's own pace; at --speed S every pause is S times shorter, so that N terminals load the
// server as about N x S terminals at a cashier's pace would. Defaults: 24 orders a terminal at speed 4, about 100 taps
// a terminal and 90 s for each N; a terminal's 99th percentile is only as good as its number of taps (of 40 it is the
// slowest), which the output prints beside it.
//
// Goal: at 12 terminals every terminal's tap p99 within 1.2 times the single terminal's, no lock wait over 50 ms, no
// order lost or doubled.
#include "BusyTerminal.h"
#include "OutletSeed.h"
#include "ServerWatch.h"
#include "backoffice/CloseDayService.h"
#include "support/MachineLoad.h"
#include "support/OrderHistory.h"
#include "support/SandboxBackOffice.h"
#include "support/SourceTree.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sched.h>
#include <vector>

using namespace BusyOutlet;

namespace {

constexpr double TapRatioGoal = 1.2;
constexpr double LockWaitGoalMs = 50;
constexpr int GoalTerminals = 12;

int fail(const QString &why)
{
    std::fprintf(stderr, "bench_busy_outlet: %s\n", qPrintable(why));
    return 1;
}

// The nearest rank: the smallest value that at least the share p of the values do not exceed (of 100 taps, p99 is the
// second slowest; of 300, the fourth).
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(double(v.size()) * p - 1e-9));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

int serverCpuCount()
{
    const QString cpus = qEnvironmentVariable("PELVORO_BENCH_SERVER_CPUS");
    return cpus.isEmpty() ? 0 : int(cpus.split(u',').size());
}

bool exec(QSqlDatabase db, const QString &sql, QString *why)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *why = q.lastError().text() + QStringLiteral(" in ") + sql;
    return false;
}

// What one terminal reported.
struct TReport {
    int terminal = 0;
    int backend = 0;
    double seconds = 0;
    double cpu = 0;
    std::map<QString, std::vector<double>> ms;
    QJsonArray orders;
};

struct TRun {
    int terminals = 0;
    std::vector<TReport> reports;
    double seconds = 0;
    double serverCpu = -1;
    QList<TLockWait> waits;
    QString waitsUnread;
    int orders = 0;
    double closeSeconds = 0;
    QString load;
    QDateTime startedAt;
    // The server's own autovacuum on the outlet's tables during the rush: an ANALYZE makes every session plan its
    // statements on the table again.
    QStringList autovacuum;
};

// The outlet of the demo, with tables of each terminal's own beside its twelve and `history` settled orders before
// today, its statistics gathered.
bool seedOutlet(QSqlDatabase db, const TDemoOutlet &demo, int terminals, int history, QString *why)
{
    TSeedResult seeded;
    if (!seedDemoOutlet(db, demo, QDate::currentDate(), &seeded, why))
        return false;
    if (history > 0) {
        OrderHistory::TSettledOrders orders;
        orders.Orders = history;
        orders.LastDay = QDate::currentDate().addDays(-1);
        if (!OrderHistory::SeedSettledOrders(db, TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId),
                                             orders, why))
            return false;
    }
    return exec(
               db,
               QStringLiteral("INSERT INTO DinnerTables (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID, Section_ID, "
                              "DT_Name, DT_Seats, isActive, isOccupied) SELECT %1, %2, %3, %4 + g, %5, 'B' || (g + 1), "
                              "4, 1, 0 FROM generate_series(0, %6) g")
                   .arg(demo.customerId)
                   .arg(demo.restaurantId)
                   .arg(demo.outletId)
                   .arg(FirstBenchTable)
                   .arg(BenchTableSection)
                   .arg(terminals * TablesPerTerminal - 1),
               why) &&
           exec(db, QStringLiteral("ANALYZE"), why);
}

// Starts the terminals, lets them go at once when every one has its screen open, and collects their reports.
bool runTerminals(const QString &database, int terminals, int orders, double speed, quint64 seed, TServerWatch &watch,
                  TRun *run, QString *why)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    int ready = 0, finished = 0;
    QEventLoop loop;
    QString failure;
    const auto stopWith = [&](const QString &text) {
        if (failure.isEmpty())
            failure = text;
        loop.quit();
    };
    for (int t = 0; t < terminals; ++t) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcess *raw = p.get();
        QObject::connect(raw, &QProcess::readyReadStandardOutput, &loop, [&, raw] {
            while (raw->canReadLine() && raw->property("ready").toBool() == false) {
                if (raw->readLine().trimmed() != "ready") {
                    stopWith(QStringLiteral("a terminal did not say it was ready"));
                    return;
                }
                raw->setProperty("ready", true);
                if (++ready == terminals) {
                    watch.start();
                    run->startedAt = QDateTime::currentDateTimeUtc();
                    for (const auto &each : processes)
                        each->write("go\n");
                }
            }
        });
        QObject::connect(raw, &QProcess::finished, &loop, [&, t](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || code != 0)
                stopWith(QStringLiteral("terminal %1 failed").arg(t));
            else if (++finished == terminals)
                loop.quit();
        });
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--terminal"), QString::number(t), QStringLiteral("--database"), database,
                  QStringLiteral("--orders"), QString::number(orders), QStringLiteral("--speed"),
                  QString::number(speed), QStringLiteral("--seed"), QString::number(seed)});
        processes.push_back(std::move(p));
    }
    // A terminal's orders take about (orders + 6) guests' time at its pace; the wait is bounded well beyond that.
    const int deadlineMs = int(std::min(3600.0, 300 + 3 * (orders + 6) * ArrivalMaxSeconds / speed) * 1000);
    QTimer::singleShot(deadlineMs, &loop, [&] { stopWith(QStringLiteral("the terminals did not finish in time")); });
    QElapsedTimer clock;
    QTimer::singleShot(0, &loop, [&] { clock.start(); });
    loop.exec();
    watch.stop();
    run->seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!failure.isEmpty()) {
        for (const auto &p : processes) {
            p->kill();
            p->waitForFinished(5000);
        }
        *why = failure;
        return false;
    }
    for (const auto &p : processes) {
        const QJsonObject r = QJsonDocument::fromJson(p->readAllStandardOutput().trimmed()).object();
        TReport report;
        report.terminal = r.value(QStringLiteral("terminal")).toInt();
        report.backend = r.value(QStringLiteral("backend")).toInt();
        report.seconds = r.value(QStringLiteral("seconds")).toDouble();
        report.cpu = r.value(QStringLiteral("cpu")).toDouble();
        const QJsonObject ms = r.value(QStringLiteral("ms")).toObject();
        for (auto it = ms.begin(); it != ms.end(); ++it) {
            for (const QJsonValue &v : it.value().toArray())
                report.ms[it.key()].push_back(v.toDouble());
        }
        report.orders = r.value(QStringLiteral("orders")).toArray();
        if (report.orders.size() != orders) {
            *why = QStringLiteral("terminal %1 reported %2 orders of %3")
                       .arg(report.terminal)
                       .arg(report.orders.size())
                       .arg(orders);
            return false;
        }
        run->reports.push_back(std::move(report));
    }
    return true;
}

// Every order a terminal settled is in the database once, settled, with its lines and payments; no other order of
// today is.
bool ordersHeldOnce(QSqlDatabase db, const TRun &run, QString *why)
{
    QHash<qint64, QJsonObject> reported;
    for (const TReport &r : run.reports) {
        for (const QJsonValue &v : r.orders) {
            const QJsonObject o = v.toObject();
            const qint64 master = o.value(QStringLiteral("master")).toInteger();
            if (reported.contains(master)) {
                *why = QStringLiteral("order %1 was reported by two terminals or twice").arg(master);
                return false;
            }
            reported.insert(master, o);
        }
    }
    QSqlQuery q(db);
    if (!q.exec(
            QStringLiteral(
                "SELECT m.Master_ID, m.Order_Seq, m.Financial_Status, m.Value_Net + COALESCE(m.Order_Tips, 0), "
                "(SELECT COUNT(*) FROM OrdersDetails d WHERE d.Customer_ID = m.Customer_ID AND d.Restaurant_ID = "
                "m.Restaurant_ID AND d.Outlet_ID = m.Outlet_ID AND d.Master_ID = m.Master_ID AND "
                "COALESCE(d.Category_Kind, '') <> 'Fee'), "
                "(SELECT COUNT(*) FROM OrdersPayments p WHERE p.Customer_ID = m.Customer_ID AND p.Restaurant_ID = "
                "m.Restaurant_ID AND p.Outlet_ID = m.Outlet_ID AND p.Master_ID = m.Master_ID), "
                "(SELECT COALESCE(SUM(p.Amount), 0) FROM OrdersPayments p WHERE p.Customer_ID = m.Customer_ID AND "
                "p.Restaurant_ID = m.Restaurant_ID AND p.Outlet_ID = m.Outlet_ID AND p.Master_ID = m.Master_ID), "
                "(SELECT COUNT(*) FROM OrdersMaster o WHERE o.Customer_ID = m.Customer_ID AND o.Restaurant_ID = "
                "m.Restaurant_ID AND o.Outlet_ID = m.Outlet_ID AND o.Working_Date = m.Working_Date AND o.Order_Seq = "
                "m.Order_Seq) FROM OrdersMaster m WHERE m.Working_Date >= DATE '%1'")
                .arg(QDate::currentDate().toString(Qt::ISODate)))) {
        *why = q.lastError().text();
        return false;
    }
    int held = 0;
    while (q.next()) {
        ++held;
        const qint64 master = q.value(0).toLongLong();
        const auto o = reported.constFind(master);
        if (o == reported.cend()) {
            *why = QStringLiteral("order %1 is in the database and no terminal took it").arg(master);
            return false;
        }
        const TMoney due = TMoney::fromVariant(q.value(3));
        const TMoney paid = TMoney::fromVariant(q.value(6));
        const TMoney shown = *TMoney::parse(o->value(QStringLiteral("paid")).toString());
        QStringList wrong;
        if (q.value(1).toInt() != o->value(QStringLiteral("sequence")).toInt())
            wrong << QStringLiteral("number %1, the terminal was told %2")
                         .arg(q.value(1).toInt())
                         .arg(o->value(QStringLiteral("sequence")).toInt());
        if (q.value(7).toInt() != 1)
            wrong << QStringLiteral("its number %1 given %2 times").arg(q.value(1).toInt()).arg(q.value(7).toInt());
        if (q.value(2).toString().trimmed() != QLatin1String("Closed"))
            wrong << QStringLiteral("status %1").arg(q.value(2).toString());
        if (q.value(4).toInt() != o->value(QStringLiteral("lines")).toInt())
            wrong << QStringLiteral("%1 lines of %2 tapped")
                         .arg(q.value(4).toInt())
                         .arg(o->value(QStringLiteral("lines")).toInt());
        if (q.value(5).toInt() != o->value(QStringLiteral("payments")).toInt() || paid != due || due != shown)
            wrong << QStringLiteral("%1 payments of %2 for %3, the cashier took %4")
                         .arg(q.value(5).toInt())
                         .arg(paid.toDbText(), due.toDbText(), shown.toDbText());
        if (!wrong.isEmpty()) {
            *why = QStringLiteral("order %1: %2").arg(master).arg(wrong.join(QStringLiteral(", ")));
            return false;
        }
    }
    if (held != reported.size()) {
        *why = QStringLiteral("%1 orders in the database, %2 taken").arg(held).arg(reported.size());
        return false;
    }
    return true;
}

// The day closed and uploaded to a sandbox back office in this process, which must then hold every order once.
bool closeDay(QSqlDatabase db, const TDemoOutlet &demo, int orders, double *seconds, QString *why)
{
    SandboxBackOffice backOffice;
    if (!backOffice.isRunning()) {
        *why = backOffice.errorString();
        return false;
    }
    backOffice.configureClients();
    QSqlQuery day(db);
    if (!day.exec(QStringLiteral("SELECT Working_Date FROM POSGeneralSettings")) || !day.next()) {
        *why = QStringLiteral("no working date");
        return false;
    }
    TCloseDayScope scope;
    scope.Connection = db;
    scope.CustomerID = demo.customerId;
    scope.RestaurantID = demo.restaurantId;
    scope.OutletID = demo.outletId;
    scope.Outlet_ID = QString::number(demo.outletId);
    scope.CashierName = QStringLiteral("Terminal 1");
    scope.Default_Store_ID = 1;
    scope.WorkingDate = day.value(0).toDateTime();
    TCloseDayService service(scope);
    QString lastError;
    QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool isError) {
        if (isError)
            lastError = text;
    });
    QElapsedTimer clock;
    clock.start();
    if (!service.Prepare()) {
        *why = QStringLiteral("the close was refused: ") + lastError;
        return false;
    }
    const TCloseDayRunResult result = service.UploadAndClose();
    *seconds = double(clock.nsecsElapsed()) / 1e9;
    if (result.Outcome != TCloseDayOutcome::Completed || service.FSuccess != orders) {
        *why = QStringLiteral("the close uploaded %1 orders of %2: %3 %4 (%5)")
                   .arg(service.FSuccess)
                   .arg(orders)
                   .arg(result.Message, result.Details, lastError);
        return false;
    }
    const sandbox::Json kept = backOffice.stored().value("orders", sandbox::Json::object());
    int once = 0;
    for (const auto &[id, entry] : kept.items())
        once += entry.value("Times_Received", 0) == 1 ? 1 : 0;
    if (int(kept.size()) != orders || once != orders) {
        *why = QStringLiteral("the back office holds %1 orders of %2, %3 of them once")
                   .arg(kept.size())
                   .arg(orders)
                   .arg(once);
        return false;
    }
    return true;
}

bool runOutlet(const TDemoOutlet &demo, int terminals, int orders, double speed, quint64 seed, int lockLogMs,
               int history, TRun *run, QString *why)
{
    run->terminals = terminals;
    auto tdb = TestDatabase::create(why);
    if (!tdb)
        return false;
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("busy-outlet-%1").arg(terminals));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!seedOutlet(db, demo, terminals, history, why))
        return false;
    TServerWatch watch(db);
    QString unlogged;
    if (!watch.logLockWaits(tdb->params().database, lockLogMs, &unlogged))
        run->waitsUnread = QStringLiteral("lock waits not logged: ") + unlogged;
    run->load = MachineLoad::average();
    if (!runTerminals(tdb->params().database, terminals, orders, speed, seed, watch, run, why))
        return false;
    run->serverCpu = watch.cpuSeconds();
    QSqlQuery autovacuum(db);
    if (autovacuum.exec(QStringLiteral("SELECT relname, autoanalyze_count, autovacuum_count, last_autoanalyze FROM "
                                       "pg_stat_user_tables WHERE autoanalyze_count + autovacuum_count > 0 ORDER BY "
                                       "autoanalyze_count DESC, relname"))) {
        while (autovacuum.next()) {
            const QDateTime last = autovacuum.value(3).toDateTime();
            run->autovacuum << QStringLiteral("%1 analyzed %2 times%3, vacuumed %4")
                                   .arg(autovacuum.value(0).toString())
                                   .arg(autovacuum.value(1).toInt())
                                   .arg(last.isValid() && run->startedAt.isValid()
                                            ? QStringLiteral(" (the last at %1 s)")
                                                  .arg(double(run->startedAt.msecsTo(last)) / 1e3, 0, 'f', 1)
                                            : QString())
                                   .arg(autovacuum.value(2).toInt());
        }
    }
    QSet<int> backends;
    for (const TReport &r : run->reports)
        backends.insert(r.backend);
    if (run->waitsUnread.isEmpty())
        run->waits = watch.lockWaits(backends, &run->waitsUnread);
    if (!ordersHeldOnce(db, *run, why))
        return false;
    run->orders = terminals * orders;
    return closeDay(db, demo, run->orders, &run->closeSeconds, why) && ordersHeldOnce(db, *run, why);
}

// One tap and where its time went (see the terminal's timed()); a part is negative when it could not be read.
struct TTap {
    double ms = 0, cpu = 0, wait = -1, serverCpu = -1, serverWait = -1;
    int number = 0; // the terminal's first tap is 1
    double at = 0;  // seconds since the terminals started

    // The tap as a terminal with a CPU of its own would see it: without the time it was ready to run and waited
    // for a CPU that the benchmark's other terminals (or the machine's other work) held.
    double ownCpuMs() const { return wait < 0 ? ms : ms - wait; }
    // The server's waits for the disk (the commit's flush), for locks, and the loopback.
    double restMs() const
    {
        return ms - cpu - std::max(0.0, wait) - std::max(0.0, serverCpu) - std::max(0.0, serverWait);
    }
    QString split() const
    {
        QString text = QStringLiteral("%1 = own CPU %2").arg(ms, 0, 'f', 1).arg(cpu, 0, 'f', 1);
        text +=
            wait < 0 ? QStringLiteral(" + wait to run ?") : QStringLiteral(" + wait to run %1").arg(wait, 0, 'f', 1);
        if (serverCpu < 0)
            text += QStringLiteral(" + server ?");
        else
            text += QStringLiteral(" + server CPU %1 + server's wait to run %2")
                        .arg(serverCpu, 0, 'f', 1)
                        .arg(serverWait, 0, 'f', 1);
        return text + QStringLiteral(" + server's other waits %1").arg(restMs(), 0, 'f', 1);
    }
};

std::vector<TTap> tapsOf(const TReport &report)
{
    std::vector<TTap> taps;
    const auto part = [&](const char *name, size_t i) {
        const auto it = report.ms.find(QLatin1String(name));
        return it != report.ms.end() && i < it->second.size() ? it->second[i] : -1.0;
    };
    const auto tap = report.ms.find(QStringLiteral("tap"));
    for (size_t i = 0; tap != report.ms.end() && i < tap->second.size(); ++i)
        taps.push_back({tap->second[i], std::max(0.0, part("tap cpu", i)), part("tap wait", i),
                        part("tap server cpu", i), part("tap server wait", i), int(i) + 1, part("tap at", i)});
    return taps;
}

template <typename F> std::vector<double> valuesOf(const std::vector<TTap> &taps, F &&f)
{
    std::vector<double> values;
    for (const TTap &t : taps)
        values.push_back(f(t));
    return values;
}

// The worst terminal's tap p99, as measured and without its waits to run.
struct TWorst {
    double measured = 0, ownCpu = 0;
};

TWorst worstOf(const TRun &run)
{
    TWorst worst;
    for (const TReport &r : run.reports) {
        const std::vector<TTap> taps = tapsOf(r);
        worst.measured = std::max(worst.measured, percentile(valuesOf(taps, [](const TTap &t) { return t.ms; }), 0.99));
        worst.ownCpu =
            std::max(worst.ownCpu, percentile(valuesOf(taps, [](const TTap &t) { return t.ownCpuMs(); }), 0.99));
    }
    return worst;
}

QString figures(const std::vector<double> &ms)
{
    return QStringLiteral("median %1 ms, p99 %2 ms (%3)")
        .arg(percentile(ms, 0.5), 0, 'f', 2)
        .arg(percentile(ms, 0.99), 0, 'f', 2)
        .arg(ms.size());
}

void print(const TRun &run, double speed, const TWorst &single)
{
    const double singleP99 = single.measured;
    std::vector<double> taps;
    std::vector<std::pair<double, int>> terminalP99;
    std::map<QString, std::vector<double>> others;
    for (const TReport &r : run.reports) {
        for (const auto &[op, ms] : r.ms) {
            auto &into = op == QLatin1String("tap") ? taps : others[op];
            into.insert(into.end(), ms.begin(), ms.end());
        }
        const auto tap = r.ms.find(QStringLiteral("tap"));
        terminalP99.emplace_back(tap == r.ms.end() ? 0 : percentile(tap->second, 0.99), r.terminal + 1);
    }
    std::sort(terminalP99.begin(), terminalP99.end());
    std::printf("\n%d terminal%s, %d orders in %.1f s (speed %g), load %s at the start\n", run.terminals,
                run.terminals == 1 ? "" : "s", run.orders, run.seconds, speed, qPrintable(run.load));
    std::printf("  tap (all terminals)    %s; its own CPU median %.2f ms\n", qPrintable(figures(taps)),
                percentile(others[QStringLiteral("tap cpu")], 0.5));
    const auto &[worst, worstTerminal] = terminalP99.back();
    std::printf(
        "  tap p99 per terminal   best %.2f ms, median %.2f ms, worst %.2f ms (terminal %d; about %zu taps each)",
        terminalP99.front().first, terminalP99[terminalP99.size() / 2].first, worst, worstTerminal,
        taps.size() / run.reports.size());
    if (singleP99 > 0)
        std::printf(": %.2fx the single terminal's%s", worst / singleP99,
                    run.terminals == GoalTerminals ? qPrintable(QStringLiteral(" (goal %1x)").arg(TapRatioGoal)) : "");
    std::printf("\n");
    std::vector<std::pair<int, double>> byTerminal;
    for (const auto &[p99, terminal] : terminalP99)
        byTerminal.emplace_back(terminal, p99);
    std::sort(byTerminal.begin(), byTerminal.end());
    QStringList each;
    for (const auto &[terminal, p99] : byTerminal)
        each << QString::number(p99, 'f', 1);
    std::printf("  tap p99 of terminal 1, 2, ... (ms): %s\n", qPrintable(each.join(QStringLiteral(", "))));
    // Where each terminal's slowest taps went. The benchmark's terminals share CPUs, which an outlet's tills do not:
    // the goal is judged on the taps without their waits to run, every tap kept, the measured figure beside it.
    std::vector<TTap> all;
    for (const TReport &r : run.reports) {
        const std::vector<TTap> taps = tapsOf(r);
        all.insert(all.end(), taps.begin(), taps.end());
    }
    const TWorst worstRun = worstOf(run);
    std::printf("  tap without its waits to run: median %.2f ms, p99 %.2f ms; worst terminal's p99 %.2f ms",
                percentile(valuesOf(all, [](const TTap &t) { return t.ownCpuMs(); }), 0.5),
                percentile(valuesOf(all, [](const TTap &t) { return t.ownCpuMs(); }), 0.99), worstRun.ownCpu);
    if (single.ownCpu > 0)
        std::printf(": %.2fx the single terminal's%s", worstRun.ownCpu / single.ownCpu,
                    run.terminals == GoalTerminals
                        ? qPrintable(QStringLiteral(" (goal %1x: judged on this figure)").arg(TapRatioGoal))
                        : "");
    std::printf("\n  the taps' waits to run: median %.2f ms, p99 %.2f ms, the longest %.1f ms\n",
                percentile(valuesOf(all, [](const TTap &t) { return std::max(0.0, t.wait); }), 0.5),
                percentile(valuesOf(all, [](const TTap &t) { return std::max(0.0, t.wait); }), 0.99),
                percentile(valuesOf(all, [](const TTap &t) { return std::max(0.0, t.wait); }), 1));
    std::printf("  each terminal's three slowest taps, ms:\n");
    for (const TReport &r : run.reports) {
        std::vector<TTap> taps = tapsOf(r);
        std::sort(taps.begin(), taps.end(), [](const TTap &a, const TTap &b) { return a.ms > b.ms; });
        std::printf("    terminal %d (%zu taps; p99 %.2f ms, without its waits to run %.2f ms)\n", r.terminal + 1,
                    taps.size(), percentile(valuesOf(taps, [](const TTap &t) { return t.ms; }), 0.99),
                    percentile(valuesOf(taps, [](const TTap &t) { return t.ownCpuMs(); }), 0.99));
        for (size_t i = 0; i < std::min<size_t>(3, taps.size()); ++i)
            std::printf("      tap %d at %.1f s: %s\n", taps[i].number, taps[i].at, qPrintable(taps[i].split()));
    }
    const auto median = [&](auto part) { return percentile(valuesOf(all, part), 0.5); };
    const TTap typical{median([](const TTap &t) { return t.ms; }), median([](const TTap &t) { return t.cpu; }),
                       median([](const TTap &t) { return std::max(0.0, t.wait); }),
                       median([](const TTap &t) { return std::max(0.0, t.serverCpu); }),
                       median([](const TTap &t) { return std::max(0.0, t.serverWait); })};
    std::printf("  each part's median over all taps: %s\n", qPrintable(typical.split()));
    // The slowest hundredth of all taps, part by part.
    std::sort(all.begin(), all.end(), [](const TTap &a, const TTap &b) { return a.ms > b.ms; });
    all.resize(std::max<size_t>(1, all.size() / 100));
    TTap sum;
    sum.wait = sum.serverCpu = sum.serverWait = 0;
    for (const TTap &t : all) {
        sum.ms += t.ms;
        sum.cpu += t.cpu;
        sum.wait += std::max(0.0, t.wait);
        sum.serverCpu += std::max(0.0, t.serverCpu);
        sum.serverWait += std::max(0.0, t.serverWait);
    }
    const double n = double(all.size());
    const TTap mean{sum.ms / n, sum.cpu / n, sum.wait / n, sum.serverCpu / n, sum.serverWait / n};
    std::printf("  the slowest %zu taps of all, on average: %s\n", all.size(), qPrintable(mean.split()));
    // The other steps in the order a cashier meets them.
    static const char *const Steps[][2] = {{"open", "open an order"},           {"select", "choose an order"},
                                           {"list", "read the list again"},     {"category", "choose a category"},
                                           {"send", "send to the kitchen"},     {"check", "the check"},
                                           {"settle", "settle (lock and pay)"}, {"screen", "open the screen"}};
    for (const auto &[op, caption] : Steps) {
        if (const auto ms = others.find(QLatin1String(op)); ms != others.end())
            std::printf("  %-22s %s; its own CPU median %.2f ms\n", caption, qPrintable(figures(ms->second)),
                        percentile(others[QLatin1String(op) + QStringLiteral(" cpu")], 0.5));
    }
    const std::vector<double> &listed = others[QStringLiteral("listed")];
    std::printf("  unsettled orders       %.0f listed at a tap (median), %.0f at most\n", percentile(listed, 0.5),
                percentile(listed, 1));
    if (!run.waitsUnread.isEmpty()) {
        std::printf("  lock waits             %s\n", qPrintable(run.waitsUnread));
    } else {
        QList<TLockWait> waits = run.waits;
        std::sort(waits.begin(), waits.end(), [](const TLockWait &a, const TLockWait &b) { return a.ms > b.ms; });
        if (waits.isEmpty())
            std::printf("  lock waits             none logged (goal: none over %.0f ms)\n", LockWaitGoalMs);
        else
            std::printf("  lock waits             %lld logged, the longest %.1f ms (goal: none over %.0f ms)\n",
                        qlonglong(waits.size()), waits.front().ms, LockWaitGoalMs);
        for (qsizetype i = 0; i < std::min<qsizetype>(3, waits.size()); ++i)
            std::printf("    %.1f ms%s: %s%s: %s\n", waits[i].ms, waits[i].acquired ? "" : " or more",
                        qPrintable(waits[i].lock),
                        qPrintable(waits[i].where.isEmpty() ? QString() : QStringLiteral(", ") + waits[i].where),
                        qPrintable(waits[i].statement.left(100)));
    }
    std::printf("  autovacuum             %s\n", run.autovacuum.isEmpty()
                                                     ? "none during the rush"
                                                     : qPrintable(run.autovacuum.join(QStringLiteral("; "))));
    const int serverCpus = serverCpuCount();
    if (run.serverCpu < 0)
        std::printf("  server CPU             not readable\n");
    else if (serverCpus > 0)
        std::printf("  server CPU             %.2f s, %.0f %% of its %d CPUs (%s)\n", run.serverCpu,
                    100 * run.serverCpu / run.seconds / serverCpus, serverCpus,
                    qPrintable(qEnvironmentVariable("PELVORO_BENCH_SERVER_CPUS")));
    else
        std::printf("  server CPU             %.2f s, %.2f CPUs on average\n", run.serverCpu,
                    run.serverCpu / run.seconds);
    double terminalsCpu = 0;
    for (const TReport &r : run.reports)
        terminalsCpu += r.cpu;
    const qsizetype clientCpus = MachineLoad::cpusOfThisProcess().split(u',').size();
    std::printf("  terminals' CPU         %.2f s, %.0f %% of the %lld CPUs they run on\n", terminalsCpu,
                100 * terminalsCpu / run.seconds / double(clientCpus), qlonglong(clientCpus));
    std::printf("  orders                 every one once in the database with its lines and payments, none other\n");
    std::printf("  day close              %.2f s for %d orders, every order held once by the back office\n",
                run.closeSeconds, run.orders);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.schema.info=false"));
    QList<int> counts = {1, 4, 12, 24};
    int orders = 24, lockLogMs = 10, terminal = -1, history = 0;
    double speed = 4;
    quint64 seed = 1;
    QString database;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--terminals") && hasValue) {
            counts.clear();
            for (const QString &n : args[++i].split(u','))
                counts << n.toInt();
        } else if (args[i] == QLatin1String("--orders") && hasValue) {
            orders = args[++i].toInt();
        } else if (args[i] == QLatin1String("--speed") && hasValue) {
            speed = args[++i].toDouble();
        } else if (args[i] == QLatin1String("--seed") && hasValue) {
            seed = args[++i].toULongLong();
        } else if (args[i] == QLatin1String("--history") && hasValue) {
            history = args[++i].toInt();
        } else if (args[i] == QLatin1String("--lock-log") && hasValue) {
            lockLogMs = args[++i].toInt();
        } else if (args[i] == QLatin1String("--terminal") && hasValue) {
            terminal = args[++i].toInt();
        } else if (args[i] == QLatin1String("--database") && hasValue) {
            database = args[++i];
        } else {
            std::fprintf(stderr, "usage: bench_busy_outlet [--terminals 1,4,12,24] [--orders N] [--speed S] [--seed N] "
                                 "[--lock-log MS] [--history N]\n");
            return 2;
        }
    }
    if (orders < 1 || speed <= 0 || lockLogMs < 1 || history < 0 ||
        std::any_of(counts.cbegin(), counts.cend(), [](int n) { return n < 1; }))
        return fail(QStringLiteral("--orders, --speed, --lock-log and every terminal count must be positive"));
    if (terminal >= 0)
        return runTerminal({terminal, database, orders, speed, seed});

    TDemoOutlet demo;
    QString why;
    if (!loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, &why))
        return fail(why);
    std::printf(
        "Busy outlet: %d settled orders of history, %d orders a terminal at speed %g (a guest every %.1f-%.1f s, "
        "taps %.1f-%.1f s apart); the terminals on CPUs %s, the server on %s\n",
        history, orders, speed, ArrivalMinSeconds / speed, ArrivalMaxSeconds / speed, TapGapMinSeconds / speed,
        TapGapMaxSeconds / speed, qPrintable(MachineLoad::cpusOfThisProcess()),
        serverCpuCount() > 0 ? qPrintable(QStringLiteral("CPUs ") + qEnvironmentVariable("PELVORO_BENCH_SERVER_CPUS"))
                             : "any CPU");
    std::printf("Goal: at %d terminals every terminal's tap p99 within %.1fx the single terminal's, no lock wait over "
                "%.0f ms, no order lost or doubled\n",
                GoalTerminals, TapRatioGoal, LockWaitGoalMs);
    std::fflush(stdout);

    std::vector<TRun> runs;
    TWorst single;
    for (const int n : counts) {
        TRun run;
        if (!runOutlet(demo, n, orders, speed, seed, lockLogMs, history, &run, &why))
            return fail(QStringLiteral("%1 terminals: %2").arg(n).arg(why));
        if (n == 1)
            single = worstOf(run);
        print(run, speed, single);
        runs.push_back(std::move(run));
    }
    const double singleP99 = single.measured;

    // Where it bends: the worst terminal's p99 and the longest wait as the terminals grow.
    std::printf("\n| terminals | taps | tap median ms | tap p99 ms | worst terminal's p99 ms | / 1 terminal | the same "
                "without waits to run | / 1 terminal | longest lock wait ms | server CPU s |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const TRun &run : runs) {
        std::vector<double> taps;
        double worst = 0;
        for (const TReport &r : run.reports) {
            const auto tap = r.ms.find(QStringLiteral("tap"));
            if (tap == r.ms.end())
                continue;
            taps.insert(taps.end(), tap->second.begin(), tap->second.end());
            worst = std::max(worst, percentile(tap->second, 0.99));
        }
        double longest = 0;
        for (const TLockWait &w : run.waits)
            longest = std::max(longest, w.ms);
        const double worstOwn = worstOf(run).ownCpu;
        std::printf("| %d | %zu | %.2f | %.2f | %.2f | %s | %.2f | %s | %s | %.2f |\n", run.terminals, taps.size(),
                    percentile(taps, 0.5), percentile(taps, 0.99), worst,
                    singleP99 > 0 ? qPrintable(QString::number(worst / singleP99, 'f', 2)) : "-", worstOwn,
                    single.ownCpu > 0 ? qPrintable(QString::number(worstOwn / single.ownCpu, 'f', 2)) : "-",
                    run.waitsUnread.isEmpty() ? qPrintable(QString::number(longest, 'f', 1)) : "?", run.serverCpu);
    }
    std::printf("load %s at the end\n", qPrintable(MachineLoad::average()));
    return 0;
}
