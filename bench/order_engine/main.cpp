// A dine-in order end to end through the order engine (open, six items with add-ons, kitchen send, one
// void after the send, validate, closing lock, close with two payments), repeated, taking turns with two
// floors that do the same work with plain libpq:
//   (a) exactly the statements the engine sends, sent bare (ReplayOrders.h): the engine's own overhead;
//   (b) the operation's work as prepared statements pipelined into its fewest round trips
//       (FloorOrders.h): what a careful design could reach.
// Prints per operation the engine's median and 99th percentile latency and its processing time, the
// medians of both floors, the two ratios and the round trips of all three; then checks that every order of
// every path holds the same rows and amounts as the engine's.
//
//     scripts/bench order_engine         (a throwaway server, then this program)
//     PELVORO_TEST_PG*=... build/bin/bench_order_engine [--orders N] [--warmup N]
//     PELVORO_TEST_PGPASSWORD=... build/bin/bench_order_engine --host H --port P --user U
//
// It creates a database of its own on the server and drops it at the end. The password comes only from
// the environment (PELVORO_TEST_PGPASSWORD, else PGPASSWORD).
#include "BenchSupport.h"
#include "FloorOrders.h"
#include "ReplayOrders.h"
#include "support/MachineLoad.h"
#include "support/OrderTestOutlet.h"
#include "support/TestDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace OrderBench;
using OrderTestOutlet::CustomerId;
using OrderTestOutlet::RestaurantId;
using OrderTestOutlet::TableId;

namespace {

PGconn *pgConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        fail(QStringLiteral("the connection is not a PostgreSQL one"));
    return *static_cast<PGconn *const *>(handle.constData());
}

class EngineOrders
{
public:
    EngineOrders(QSqlDatabase db, QSqlDatabase screen) : m_db(db), m_screen(screen)
    {
        m_engine.setConnection(db);
        m_engine.setContext(benchContext());
    }
    PGconn *conn() const { return pgConnection(m_db); }
    const QList<qint64> &masters() const { return m_masters; }

    void order(Timer &time)
    {
        auto check = [](const TOrderFunctionResult &r, const char *what) {
            if (!r.isOk())
                fail(QStringLiteral("%1: %2 | %3").arg(QLatin1String(what), r.Code, r.Desc));
        };
        TOrderOpenInput in;
        in.OrderKind = TOrderKind::DineIn;
        in.TableID = TableId;
        in.PersonsCount = 4;
        in.TableSectionName = QStringLiteral("Hall");
        in.TableName = QStringLiteral("T101");
        TOrderOpenInfo opened;
        time(Open, [&] { check(m_engine.OpenNewOrder(in, opened), "OpenNewOrder"); });
        const qint64 master = opened.MasterID;
        m_masters << master;
        QList<qint64> lines;
        for (int n = 0; n < ItemsPerOrder; ++n) {
            const TOrderItemInput item = menuItem(n);
            TOrderItemAddInfo added;
            time(Add, [&] { check(m_engine.AddItem(master, item, added), "AddItem"); });
            lines << added.DetailIDs;
        }
        TOrderKitchenSendInfo sent;
        time(Send, [&] { check(m_engine.SendToKitchen(master, sent), "SendToKitchen"); });
        bool approval = false;
        time(VoidCheck, [&] {
            check(m_engine.GetVoidRequirements(master, lines.last(), false, approval), "GetVoidRequirements");
        });
        TOrderVoidInfo voided;
        time(Void, [&] {
            check(m_engine.VoidItem(master, lines.last(), QStringLiteral("Manager One"),
                                    QStringLiteral("Guest changed mind"), voided),
                  "VoidItem");
        });
        time(Validate, [&] { check(m_engine.ValidateOrderCanClose(master), "ValidateOrderCanClose"); });
        QString previous;
        time(Lock, [&] { check(m_engine.AcquireClosingLock(master, previous), "AcquireClosingLock"); });

        // What the payment dialog shows, read by the screen on its own connection.
        QSqlQuery q(m_screen);
        q.exec(QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster WHERE Master_ID=%1")
                   .arg(master));
        q.next();
        TOrderClosureInput close;
        close.Kind = TOrderClosureKind::ockSplit;
        close.ExpectedTotal = TMoney::fromVariant(q.value(0));
        const TMoney half = TMoney::fromRaw(close.ExpectedTotal.raw() / 20 * 10);
        close.Payments = {{QStringLiteral("Cash"), QStringLiteral("Cash Box"), 5, half},
                          {QStringLiteral("Card"), QStringLiteral("Visa"), 7, close.ExpectedTotal - half}};
        TOrderClosureInfo closed;
        time(Close, [&] { check(m_engine.CloseOrder(master, close, closed), "CloseOrder"); });
        time.endOrder();
    }

private:
    QSqlDatabase m_db;
    QSqlDatabase m_screen;
    TSharedOrderFunctionsHelper m_engine;
    QList<qint64> m_masters;
};

PGconn *rawConnection(const TDbConnectionParams &p, const char *name)
{
    const QByteArray host = p.host.toUtf8(), port = QByteArray::number(p.port), user = p.user.toUtf8(),
                     password = p.password.toUtf8(), database = p.database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "application_name", nullptr};
    const char *values[] = {
        host.constData(), port.constData(), user.constData(), password.constData(), database.constData(), name,
        nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK)
        fail(QString::fromUtf8(PQerrorMessage(conn)));
    return conn;
}

// ---------------------------------------------------------------------------------------------------
// Every order compared with the engine's

// An order as text, column by column, without what differs from one order to the next by nature: its
// ids, its number and the moments things happened.
const char *const OrderSignatureSql =
    "SELECT om.Master_ID, (to_jsonb(om) - '{master_id,order_seq,open_datetime,close_datetime}'::text[])::text, "
    "COALESCE((SELECT string_agg((to_jsonb(od) - '{master_id,detail_id,added_datetime,sent_datetime}'::text[])::text, "
    "E'\\n' ORDER BY od.Detail_ID) FROM OrdersDetails od WHERE od.Customer_ID=om.Customer_ID AND "
    "od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID AND od.Master_ID=om.Master_ID), ''), "
    "COALESCE((SELECT string_agg((to_jsonb(op) - '{master_id,payment_id}'::text[])::text, E'\\n' ORDER BY "
    "op.Payment_ID) FROM OrdersPayments op WHERE op.Customer_ID=om.Customer_ID AND op.Restaurant_ID=om.Restaurant_ID "
    "AND op.Outlet_ID=om.Outlet_ID AND op.Master_ID=om.Master_ID), ''), "
    "COALESCE((SELECT string_agg((to_jsonb(v) - '{akv_id,master_id,master_seq,void_datetime}'::text[])::text, E'\\n' "
    "ORDER BY v.AKV_ID) FROM AfterKitchenVoids v WHERE v.Customer_ID=om.Customer_ID AND "
    "v.Restaurant_ID=om.Restaurant_ID AND v.Outlet_ID=om.Outlet_ID AND v.Master_ID=om.Master_ID), '') "
    "FROM OrdersMaster om ORDER BY om.Master_ID";

const char *const PartNames[] = {"order row", "lines", "payments", "void records"};

// The members of two rows (JSON objects, one per line) that differ.
QString difference(const QString &a, const QString &b)
{
    const QStringList rowsA = a.split(u'\n');
    const QStringList rowsB = b.split(u'\n');
    if (rowsA.size() != rowsB.size())
        return QStringLiteral("%1 rows instead of %2").arg(rowsB.size()).arg(rowsA.size());
    QStringList out;
    for (qsizetype r = 0; r < rowsA.size(); ++r) {
        const QJsonObject oa = QJsonDocument::fromJson(rowsA[r].toUtf8()).object();
        const QJsonObject ob = QJsonDocument::fromJson(rowsB[r].toUtf8()).object();
        QStringList keys = oa.keys() + ob.keys();
        keys.removeDuplicates();
        for (const QString &k : std::as_const(keys)) {
            if (oa.value(k) != ob.value(k)) {
                auto show = [](const QJsonValue &v) {
                    return v.isString()
                               ? v.toString()
                               : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
                };
                out << QStringLiteral("row %1 %2: engine %3, here %4")
                           .arg(r + 1)
                           .arg(k, show(oa.value(k)), show(ob.value(k)));
            }
        }
    }
    return out.join(QStringLiteral("; "));
}

void compareOrders(QSqlDatabase db, const QList<qint64> &engineMasters, const QList<qint64> &floorMasters)
{
    QSqlQuery q(db);
    if (!q.exec(QString::fromUtf8(OrderSignatureSql)))
        fail(QStringLiteral("reading the orders back failed"));
    const QSet<qint64> engine(engineMasters.cbegin(), engineMasters.cend());
    const QSet<qint64> floor(floorMasters.cbegin(), floorMasters.cend());
    std::optional<QStringList> reference;
    std::vector<std::pair<qint64, QStringList>> others;
    int replayed = 0;
    while (q.next()) {
        const qint64 master = q.value(0).toLongLong();
        QStringList parts;
        for (int i = 1; i <= 4; ++i)
            parts << q.value(i).toString();
        if (engine.contains(master)) {
            if (!reference) {
                reference = parts;
            } else if (parts != *reference) {
                for (int i = 0; i < 4; ++i) {
                    if (parts[i] != (*reference)[i])
                        fail(QStringLiteral("the engine's order %1 differs from its first one in its %2: %3")
                                 .arg(master)
                                 .arg(QLatin1String(PartNames[i]), difference((*reference)[i], parts[i])));
                }
            }
        } else {
            replayed += floor.contains(master) ? 0 : 1;
            others.emplace_back(master, std::move(parts));
        }
    }
    if (!reference)
        fail(QStringLiteral("the engine wrote no order"));
    for (const auto &[master, parts] : others) {
        for (int i = 0; i < 4; ++i) {
            if (parts[i] != (*reference)[i])
                fail(QStringLiteral("order %1 of floor %2 differs from the engine's in its %3: %4")
                         .arg(master)
                         .arg(floor.contains(master) ? QStringLiteral("(b)") : QStringLiteral("(a)"),
                              QLatin1String(PartNames[i]), difference((*reference)[i], parts[i])));
        }
    }
    if (replayed == 0 || others.size() == size_t(replayed))
        fail(QStringLiteral("a floor wrote no order"));
}

// ---------------------------------------------------------------------------------------------------

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

qint64 percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

QString tripsText(std::vector<int> v)
{
    if (v.empty())
        return QStringLiteral("-");
    std::sort(v.begin(), v.end());
    return v.front() == v.back() ? QString::number(v.front()) : QStringLiteral("%1-%2").arg(v.front()).arg(v.back());
}

int orderTrips(const Measurements &m)
{
    int sum = 0;
    for (int op = 0; op < OpCount; ++op) {
        if (!m.trips[op].empty())
            sum += *std::min_element(m.trips[op].begin(), m.trips[op].end()) * (op == Add ? ItemsPerOrder : 1);
    }
    return sum;
}

QString setting(QSqlDatabase db, const char *name)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SHOW %1").arg(QLatin1String(name))) && q.next() ? q.value(0).toString()
                                                                                  : QStringLiteral("?");
}

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.schema.info=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Latency of the order engine beside the statements it sends and beside its floor."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("host"), QStringLiteral("PostgreSQL host (else PELVORO_TEST_PGHOST)."), QStringLiteral("host")},
        {QStringLiteral("port"), QStringLiteral("PostgreSQL port (else PELVORO_TEST_PGPORT)."), QStringLiteral("port")},
        {QStringLiteral("user"), QStringLiteral("PostgreSQL user (else PELVORO_TEST_PGUSER)."), QStringLiteral("user")},
        {QStringLiteral("orders"), QStringLiteral("Orders measured on each path."), QStringLiteral("n"),
         QStringLiteral("300")},
        {QStringLiteral("warmup"), QStringLiteral("Orders run first and not measured."), QStringLiteral("n"),
         QStringLiteral("30")},
    });
    parser.process(app);
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const char *option : {"host", "port", "user"}) {
        if (parser.isSet(QLatin1String(option)))
            qputenv(QByteArray("PELVORO_TEST_PG") + QByteArray(option).toUpper(),
                    parser.value(QLatin1String(option)).toUtf8());
    }
    if (env.value(QStringLiteral("PELVORO_TEST_PGPASSWORD")).isEmpty() && env.contains(QStringLiteral("PGPASSWORD")))
        qputenv("PELVORO_TEST_PGPASSWORD", env.value(QStringLiteral("PGPASSWORD")).toUtf8());
    const int orders = parser.value(QStringLiteral("orders")).toInt();
    const int warmup = parser.value(QStringLiteral("warmup")).toInt();
    if (orders < 1 || warmup < 0)
        fail(QStringLiteral("--orders must be at least 1 and --warmup not negative"));
    const QString loadBefore = MachineLoad::average();

    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb)
        fail(
            QStringLiteral("%1 (or give --host, --port, --user and the password in PELVORO_TEST_PGPASSWORD)").arg(why));
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("engine"));
    QSqlDatabase screen = OrderTestOutlet::connect(*tdb, QStringLiteral("screen"));
    OrderTestOutlet::seed(db);
    // A service charge on dine-in orders, as most outlets have: every change of the lines re-evaluates it.
    OrderTestOutlet::exec(
        db, QStringLiteral("INSERT INTO RestaurantFees (Customer_ID, Restaurant_ID, Fee_ID, Fee_Name_PL, Fee_Name_SL, "
                           "Calculation_Method, Amount, Percentage, Price_Includes_VAT, Tax_Category, Tax_Rate_Source, "
                           "Tax_Percentage, Account_ID, Unique_Per_Order, Apply_On_Order_Types, Apply_On_Outlets, "
                           "isActive, Auto_Apply, Display_Order) VALUES (%1, %2, 3, 'Service', 'Service', "
                           "'Percentage', 0, 10, 0, 'Standard Rated', 'Outlet', 0, 4001, 1, '[1]', '', 1, 1, 1)")
                .arg(CustomerId)
                .arg(RestaurantId));
    // Ids far apart from one another and from the order numbers, so that the replay tells each from the
    // others by its value.
    OrderTestOutlet::exec(db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value = CASE Counter_Kind "
                                             "WHEN 'OrdersMaster_ID' THEN 1000000 WHEN 'OrdersDetail_ID' THEN 2000000 "
                                             "WHEN 'AKV_ID' THEN 3000000 WHEN 'Payment_ID' THEN 4000000 "
                                             "ELSE Counter_Value END"));

    // The engine on a connection of its own, opened once the outlet is set up, as each floor's is.
    EngineOrders engine(OrderTestOutlet::connect(*tdb, QStringLiteral("engine-orders")), screen);
    FloorOrders floor(rawConnection(tdb->params(), "bench-order-engine-floor"));
    Measurements engineM, replayM, floorM;
    Measurements engineCount, replayCount, floorCount;
    {
        Timer none(nullptr, nullptr);
        for (int i = 0; i < warmup; ++i) {
            engine.order(none);
            floor.order(none);
        }
    }
    // The round trips, counted apart (tracing slows a connection down); the engine's trace of the second
    // and third order is what the replay sends.
    {
        RoundTrips engineTrips, floorTrips;
        engineTrips.attach(engine.conn());
        floorTrips.attach(floor.conn());
        Timer engineCounted(&engineCount, &engineTrips);
        Timer floorCounted(&floorCount, &floorTrips);
        for (int i = 0; i < 3; ++i) {
            engine.order(engineCounted);
            floor.order(floorCounted);
        }
        engineTrips.detach();
        floorTrips.detach();
    }
    ReplayOrders replay(rawConnection(tdb->params(), "bench-order-engine-replay"), engine.conn(), engineCount.traces[1],
                        engineCount.traces[2]);
    {
        Timer none(nullptr, nullptr);
        for (int i = 0; i < warmup; ++i)
            replay.order(none);
        RoundTrips replayTrips;
        replayTrips.attach(replay.conn());
        Timer replayCounted(&replayCount, &replayTrips);
        for (int i = 0; i < 3; ++i)
            replay.order(replayCounted);
        replayTrips.detach();
    }
    // An engine that has not prepared its statements yet (no warm-up) takes more in its first order.
    auto fewest = [](const std::vector<int> &v) { return *std::min_element(v.begin(), v.end()); };
    for (int op = 0; op < OpCount; ++op) {
        if (fewest(engineCount.trips[op]) != fewest(replayCount.trips[op]))
            fail(QStringLiteral("the replay of %1 took %2 round trips where the engine took %3")
                     .arg(QLatin1String(OpNames[op]), tripsText(replayCount.trips[op]),
                          tripsText(engineCount.trips[op])));
    }

    // The engine met the tables empty and planned its statements for them: a plan kept for a connection's
    // prepared statement (a sequential scan of a table of a few rows) stays until the table's statistics
    // change, which autovacuum sees to on a server that has been running for a minute. Analysed here, so
    // that every path plans for the tables as they now are.
    OrderTestOutlet::exec(db, QStringLiteral("ANALYZE"));

    // Taken in turns, so that all three paths meet the server in the same state; the turn passes round
    // so that no path always comes after the same other one (whose dead row versions it would clean up).
    Timer engineTime(&engineM, nullptr);
    Timer replayTime(&replayM, nullptr);
    Timer floorTime(&floorM, nullptr);
    for (int i = 0; i < orders; ++i) {
        for (int turn = 0; turn < 3; ++turn) {
            switch ((i + turn) % 3) {
            case 0:
                engine.order(engineTime);
                break;
            case 1:
                replay.order(replayTime);
                break;
            default:
                floor.order(floorTime);
                break;
            }
        }
    }

    // Every path did the whole work: every order closed with its two payments, the voided line audited ...
    QSqlQuery done(db);
    done.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM OrdersMaster WHERE Financial_Status <> 'Closed'), "
                             "(SELECT COUNT(*) FROM OrdersMaster), (SELECT COUNT(*) FROM OrdersPayments), "
                             "(SELECT COUNT(*) FROM AfterKitchenVoids), (SELECT COUNT(*) FROM OrdersDetails)"));
    done.next();
    const qint64 total = done.value(1).toLongLong();
    if (total != 3 * (qint64(warmup) + orders + 3) || done.value(0).toLongLong() != 0 ||
        done.value(2).toLongLong() != 2 * total || done.value(3).toLongLong() != total ||
        done.value(4).toLongLong() != (ItemsPerOrder - 1) * total)
        fail(QStringLiteral("the orders were not all closed as expected"));
    // ... with the right amounts: the five lines left after the void, the header summing its lines, the
    // payments settling exactly what the header asks ...
    QSqlQuery amounts(db);
    amounts.exec(
        QStringLiteral(
            "SELECT COUNT(*) FROM OrdersMaster om WHERE om.Value_Grand <> 43.25 OR om.Order_ItemsQty <> %1 "
            "OR om.Value_Grand <> (SELECT COALESCE(SUM(Item_TaxedPrice), 0) FROM OrdersDetails od "
            "WHERE od.Master_ID = om.Master_ID) "
            "OR om.Value_Net + COALESCE(om.Order_Tips, 0) <> (SELECT COALESCE(SUM(Amount), 0) FROM OrdersPayments op "
            "WHERE op.Master_ID = om.Master_ID)")
            .arg(ItemsPerOrder - 1));
    if (!amounts.next() || amounts.value(0).toLongLong() != 0)
        fail(QStringLiteral("%1 orders do not hold the amounts they should").arg(amounts.value(0).toLongLong()));
    // ... and every floor's order the same, column by column, as the engine's.
    compareOrders(db, engine.masters(), floor.masters());

    // What one round trip costs on this machine, with nothing to do on the server.
    std::vector<qint64> empty;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        PQclear(PQexec(floor.conn(), ""));
        empty.push_back(t.nsecsElapsed());
    }

    const TDbConnectionParams &p = tdb->params();
    std::printf("Order engine: a dine-in order end to end, %d orders after %d warm-up orders, the engine and both "
                "floors taken in turns\n",
                orders, warmup);
    std::printf("CPU %s, %d logical CPUs, load average %s before and %s after; PostgreSQL %s on %s; fsync=%s "
                "synchronous_commit=%s full_page_writes=%s shared_buffers=%s\n",
                qPrintable(cpuModel()), int(sysconf(_SC_NPROCESSORS_ONLN)), qPrintable(loadBefore),
                qPrintable(MachineLoad::average()), qPrintable(setting(db, "server_version")), qPrintable(p.host),
                qPrintable(setting(db, "fsync")), qPrintable(setting(db, "synchronous_commit")),
                qPrintable(setting(db, "full_page_writes")), qPrintable(setting(db, "shared_buffers")));
    // scripts/bench tells where it put the server; without it the server shares the machine's CPUs.
    const QString serverCpus = qEnvironmentVariable("PELVORO_BENCH_SERVER_CPUS");
    std::printf("This program on CPUs %s, %s\n", qPrintable(MachineLoad::cpusOfThisProcess()),
                serverCpus.isEmpty() ? "the server on any CPU"
                                     : qPrintable(QStringLiteral("the server on CPUs ") + serverCpus));
    std::printf("One empty round trip to the server: median %.3f ms, p99 %.3f ms\n", ms(percentile(empty, 0.5)),
                ms(percentile(empty, 0.99)));
    std::printf("Floor (a): %s\n\n", qPrintable(replay.summary()));
    const char *const row = "%-24s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %16s\n";
    const char *const head = "%-24s %8s %8s %8s %8s %8s %8s %7s %7s %16s\n";
    std::printf(head, "", "engine", "engine", "engine", "(a)", "(a)", "(b)", "engine", "engine", "round trips");
    std::printf(head, "operation (ms)", "median", "p99", "CPU", "median", "CPU", "median", "/ (a)", "/ (b)",
                "engine/(a)/(b)");
    auto ratio = [](qint64 a, qint64 b) { return b ? double(a) / double(b) : 0.0; };
    for (int op = 0; op < OpCount; ++op) {
        const qint64 e = percentile(engineM.ns[op], 0.5);
        const qint64 a = percentile(replayM.ns[op], 0.5);
        const qint64 b = percentile(floorM.ns[op], 0.5);
        std::printf(row, OpNames[op], ms(e), ms(percentile(engineM.ns[op], 0.99)),
                    ms(percentile(engineM.cpuNs[op], 0.5)), ms(a), ms(percentile(replayM.cpuNs[op], 0.5)), ms(b),
                    ratio(e, a), ratio(e, b),
                    qPrintable(tripsText(engineCount.trips[op]) + u'/' + tripsText(replayCount.trips[op]) + u'/' +
                               tripsText(floorCount.trips[op])));
    }
    const qint64 e = percentile(engineM.orderNs, 0.5);
    const qint64 a = percentile(replayM.orderNs, 0.5);
    const qint64 b = percentile(floorM.orderNs, 0.5);
    std::printf(row, "whole order", ms(e), ms(percentile(engineM.orderNs, 0.99)),
                ms(percentile(engineM.orderCpuNs, 0.5)), ms(a), ms(percentile(replayM.orderCpuNs, 0.5)), ms(b),
                ratio(e, a), ratio(e, b),
                qPrintable(QStringLiteral("%1/%2/%3")
                               .arg(orderTrips(engineCount))
                               .arg(orderTrips(replayCount))
                               .arg(orderTrips(floorCount))));
    std::printf("\nCPU: the median time this thread spent computing during the operation, libpq's and the kernel's "
                "networking included;\n(a) CPU is that part alone, so engine CPU minus (a) CPU is the engine's own. "
                "Every order of (a) and (b) was checked\nto hold the same rows and amounts as the engine's.\n");
    return 0;
}
