/*
 * Runs one benchmark terminal as a process of its own. runTerminal connects, loads the demo
 * outlet, builds a TTerminal and opens its screen, prints "ready", then waits for "go" on standard
 * input. TTerminal::run keeps every order's next step in a time-ordered agenda, and each step
 * schedules the one after it: Arrive, then MoreItems for dine-in guests drawn a second round,
 * Check for dine-in, then Settle. Every screen or engine call goes through timed(), which records
 * its wall time, its thread CPU, its run-queue wait and the server backend's CPU and wait under
 * the step's name. Any failure prints one line to standard error and exits with 1; otherwise the
 * report goes out as one compact JSON line.
 */
#include "BusyTerminal.h"

#include "OutletSeed.h"
#include "core/DbConnection.h"
#include "core/TerminalConstants.h"
#include "core/TerminalScope.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "screens/OrderCommands.h"
#include "screens/OrdersManagementController.h"
#include "support/SourceTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace BusyOutlet {
namespace {

// Terminal index that fail() puts in its messages; runTerminal sets it before anything can fail.
int g_index = 0;

// Ends the whole process with status 1, so no caller needs to handle a return; the benchmark sees
// the nonzero exit.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "terminal %d: %s\n", g_index, qPrintable(what));
    std::exit(1);
}

// Sends any engine result that is not ok to fail(), with the step's name and the result's Code and
// Desc.
void require(const TOrderFunctionResult &result, const char *what)
{
    if (!result.isOk())
        fail(QStringLiteral("%1: %2 | %3").arg(QLatin1String(what), result.Code, result.Desc));
}

// Waits for a line on standard input, at most `seconds`.
QByteArray readLine(int seconds)
{
    QByteArray line;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The time left is worked out again on each pass, so poll timeouts and retries together
        // stay within `seconds`: with 600 s and 2 s already spent, poll gets 598000 ms.
        const qint64 left = qint64(seconds) * 1000 - waited.elapsed();
        if (left <= 0)
            fail(QStringLiteral("no word from the benchmark within %1 s").arg(seconds));
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // A timeout or an interrupted poll loops back to the deadline check.
        if (poll(&in, 1, int(left)) <= 0)
            continue;
        char c = 0;
        // One byte at a time, so nothing past the newline is consumed; end of file or an error
        // means the parent closed its end.
        if (read(STDIN_FILENO, &c, 1) != 1)
            fail(QStringLiteral("the benchmark went away"));
        // The newline is left out of the result: "go\n" gives "go".
        if (c == '\n')
            return line;
        line += c;
    }
}

// This process's CPU time, all threads, in seconds.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system seconds are summed apart from their microseconds: 1 s 600000 µs plus 0 s
    // 500000 µs gives 1 + 1.1 = 2.1 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // CPU of the calling thread only, in ms: 2 s and 500000 ns gives 2000.5.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// What the scheduler counted for a thread or a process of one thread: the time it ran and the time it was runnable
// but waited for a CPU, in ms. Negative when the file cannot be read (a server on another machine).
struct TSchedStat {
    double ranMs = -1;
    double waitedMs = -1;
};

// Reads the first two numbers and divides them by 1e6, from nanoseconds to ms; if the file does
// not open or parse, both stay -1.
TSchedStat schedStat(const char *path)
{
    TSchedStat stat;
    if (FILE *f = std::fopen(path, "r")) {
        unsigned long long ran = 0, waited = 0;
        if (std::fscanf(f, "%llu %llu", &ran, &waited) == 2)
            stat = {double(ran) / 1e6, double(waited) / 1e6};
        std::fclose(f);
    }
    return stat;
}

// The steps an order goes through; run() decides which one follows which.
enum class TStep { Arrive, MoreItems, Check, Settle };

// One order as this terminal knows it: master and sequence come from OpenNewOrder, table stays 0
// for a takeaway, lines counts successful taps, and paid and payments are filled by settle().
struct TOrder {
    int kind = TOrderKind::Takeaway;
    qint64 master = 0;
    int sequence = 0;
    qint64 table = 0;
    int lines = 0;
    bool secondRound = false;
    QString paid; // what the cashier was shown and took
    int payments = 0;
};

class TTerminal
{
public:
    // The generator is seeded from the seed and the index, so each terminal draws its own
    // repeatable sequence: seed 1 and index 2 give 7921.
    TTerminal(const TTerminalOptions &options, QSqlDatabase db, const TDemoOutlet &demo)
        : m_options(options), m_rng(options.seed * 7919 + quint64(options.index))
    {
        m_scope.Connection = db;
        m_scope.Tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
        // Each terminal logs in as a waiter of its own, 500 plus its index.
        m_scope.LoggedIn_Waiter_ID = QString::number(500 + options.index);
        m_scope.LoggedIn_Waiter_Name = QStringLiteral("Terminal %1").arg(options.index + 1);
        m_scope.MyRoles = {TRoleIds::Waiter_OpenNewOrder, TRoleIds::Waiter_AddItemToOrder,
                           TRoleIds::Waiter_SendToKitchen, TRoleIds::Cashier_PrintCustomerCheck,
                           TRoleIds::Cashier_CanCloseOrder};
        m_scope.Currency_Decimals = 2;
        m_scope.Sales_VAT_Percentage = TPercentage::fromUnits(15);
        m_scope.PrintingOptions = QStringLiteral("Receipt Printer");
        m_engine.setConnection(db);
        m_engine.setContext(TOrderEngineContext::fromScope(m_scope));
        TOrdersScreenSettings settings;
        settings.Currency_Symbol_PL = QStringLiteral("SAR");
        TControllerPorts ports;
        // Any message or question from the screen ends the terminal, so a run only passes when the
        // screen stays silent.
        ports.message = [](const QString &text, TMessageKind) { fail(QStringLiteral("the screen said: ") + text); };
        ports.confirm = [](const QString &question) -> bool { fail(QStringLiteral("the screen asked: ") + question); };
        m_screen =
            std::make_unique<TOrdersManagementController>(m_scope, &m_engine, settings, ports, TOrdersScreenDisplays{});
        // The add-item dialog, confirmed as it opens: one unit at the tile's price.
        m_screen->commands()->dialogs().addItem = [](const TMenuItem &, TAddItemChoice &) { return true; };
        // Each terminal has its own range of table ids: with 6 tables per terminal, terminal 2
        // holds 30012 to 30017.
        for (int t = 0; t < TablesPerTerminal; ++t)
            m_freeTables << FirstBenchTable + qint64(options.index) * TablesPerTerminal + t;
    }

    void openScreen()
    {
        // The backend's process id lets timed() read that process's scheduler counts; if the query
        // fails, m_backendStat stays empty and every server figure is recorded as -1.
        QSqlQuery pid(m_scope.Connection);
        if (pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next()) {
            m_backend = pid.value(0).toLongLong();
            m_backendStat = QStringLiteral("/proc/%1/schedstat").arg(m_backend).toLocal8Bit();
        }
        // Timed before m_clock starts, so this step's "at" is 0 minus its own duration.
        timed("screen", [&] { m_screen->InitScreen(); });
        // With no categories or no items no tap could be made, so the terminal gives up here.
        if (m_screen->categories().isEmpty() || m_screen->items().isEmpty())
            fail(QStringLiteral("the screen shows no menu"));
    }

    void run()
    {
        m_clock.start();
        const double cpuAtStart = processCpuSeconds();
        // The guests arrive at a cashier's pace from a moment of this terminal's own, so that the terminals are
        // not in step.
        double at = uniform(0, ArrivalMaxSeconds);
        // All arrivals are scheduled up front, 8 to 16 cashier seconds apart: a first guest at 5 s
        // and a gap of 10 s put the second at 15 s.
        for (int o = 0; o < m_options.orders; ++o) {
            m_orders.push_back({});
            schedule(at, o, TStep::Arrive);
            at += uniform(ArrivalMinSeconds, ArrivalMaxSeconds);
        }
        // The multimap is keyed by due time, so begin() is always the earliest step; the steps of
        // several orders interleave, and equal times keep their insertion order.
        while (!m_agenda.empty()) {
            const auto next = m_agenda.begin();
            const auto [due, task] = *next;
            // Erased before the step runs, because the step itself schedules its successor.
            m_agenda.erase(next);
            // A step that is already late runs at once.
            waitUntil(due);
            TOrder &order = m_orders[size_t(task.first)];
            switch (task.second) {
            case TStep::Arrive:
                arrive(order);
                // Follow-ups are timed from now(), not from the planned moment, so a late step
                // delays the rest of its own order.
                if (order.kind == TOrderKind::DineIn && order.secondRound)
                    schedule(now() + uniform(20, 40), task.first, TStep::MoreItems);
                else if (order.kind == TOrderKind::DineIn)
                    schedule(now() + uniform(20, 40), task.first, TStep::Check);
                else
                    schedule(now() + uniform(3, 8), task.first, TStep::Settle);
                break;
            case TStep::MoreItems:
                select(order);
                // The second round has 1 to 3 items.
                round(order, 1 + int(m_rng.bounded(3)));
                schedule(now() + uniform(20, 40), task.first, TStep::Check);
                break;
            case TStep::Check:
                check(order);
                schedule(now() + uniform(10, 20), task.first, TStep::Settle);
                break;
            case TStep::Settle:
                settle(order);
                break;
            }
        }
        // Wall seconds and process CPU cover the whole run and go into the report.
        m_seconds = double(m_clock.nsecsElapsed()) / 1e9;
        m_cpuSeconds = processCpuSeconds() - cpuAtStart;
    }

    // Each timing list becomes a JSON array under its name, in the map's key order; the orders
    // follow in index order with the fields the benchmark checks against the database.
    QJsonObject report() const
    {
        QJsonObject times;
        for (const auto &[op, ms] : m_ms) {
            QJsonArray values;
            for (const double v : ms)
                values.append(v);
            times.insert(op, values);
        }
        QJsonArray orders;
        for (const TOrder &o : m_orders) {
            orders.append(QJsonObject{{QStringLiteral("master"), o.master},
                                      {QStringLiteral("sequence"), o.sequence},
                                      {QStringLiteral("kind"), o.kind},
                                      {QStringLiteral("lines"), o.lines},
                                      {QStringLiteral("paid"), o.paid},
                                      {QStringLiteral("payments"), o.payments}});
        }
        return {{QStringLiteral("terminal"), m_options.index},
                {QStringLiteral("backend"), m_backend},
                {QStringLiteral("seconds"), m_seconds},
                {QStringLiteral("cpu"), m_cpuSeconds},
                {QStringLiteral("ms"), times},
                {QStringLiteral("orders"), orders}};
    }

private:
    // A value in [from, to), drawn from the terminal's own generator.
    double uniform(double from, double to) { return from + (to - from) * m_rng.generateDouble(); }
    // Seconds at a cashier's pace since the start.
    double now() const { return double(m_clock.nsecsElapsed()) / 1e9 * m_options.speed; }
    // Cashier seconds are divided by speed to give real seconds: at speed 4, a step due 10 s from
    // now sleeps 2.5 s.
    void waitUntil(double at)
    {
        const double seconds = (at - now()) / m_options.speed;
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(qint64(seconds * 1e6)));
    }
    // A cashier's pause of a random length, scaled by speed through waitUntil.
    void pause(double from, double to) { waitUntil(now() + uniform(from, to)); }
    // Duplicate due times are allowed; the pair names the order's index and its step.
    void schedule(double at, int order, TStep step) { m_agenda.emplace(at, std::make_pair(order, step)); }

    // A step's time and where it went: the terminal's own CPU ("cpu"), the time the terminal was ready to run and
    // waited for a CPU ("wait": the benchmark's terminals share CPUs, an outlet's tills do not), and, while the
    // terminal waited for its answers, the CPU its server process spent ("server cpu") and the time that process
    // waited for one of the server's CPUs ("server wait"). The rest is the server waiting for the disk (the
    // commit's flush), for locks, and the loopback. Every step records all five, in step.
    template <typename F> void timed(const QString &op, F &&f)
    {
        QElapsedTimer timer;
        // The reads nest around f(), server outside and thread inside, so the thread's window lies
        // within the server's.
        const TSchedStat serverBefore = schedStat(m_backendStat.constData());
        const TSchedStat before = schedStat("/proc/thread-self/schedstat");
        const double cpuBefore = threadCpuMs();
        timer.start();
        f();
        // Wall time is taken right after f(), so the closing /proc reads are not counted in it.
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The terminal's own work in it: what a terminal with a CPU of its own would still spend.
        const double cpu = threadCpuMs() - cpuBefore;
        const TSchedStat after = schedStat("/proc/thread-self/schedstat");
        const TSchedStat serverAfter = schedStat(m_backendStat.constData());
        // Each call appends one value to every list of op, so index i in each list belongs to the
        // same call, which the benchmark relies on when it splits a tap.
        m_ms[op].push_back(ms);
        // When it began, in seconds since the terminals started: taps of many terminals slow at one moment point to
        // the server.
        m_ms[op + QStringLiteral(" at")].push_back(double(m_clock.isValid() ? m_clock.nsecsElapsed() : 0) / 1e9 -
                                                   ms / 1e3);
        m_ms[op + QStringLiteral(" cpu")].push_back(cpu);
        // -1 when the thread's counts could not be read.
        m_ms[op + QStringLiteral(" wait")].push_back(before.waitedMs < 0 ? -1 : after.waitedMs - before.waitedMs);
        // Server figures need both reads; an unknown backend pid gives -1 for both of them.
        const bool server = serverBefore.ranMs >= 0 && serverAfter.ranMs >= 0;
        m_ms[op + QStringLiteral(" server cpu")].push_back(server ? serverAfter.ranMs - serverBefore.ranMs : -1);
        m_ms[op + QStringLiteral(" server wait")].push_back(server ? serverAfter.waitedMs - serverBefore.waitedMs : -1);
        // What the screen's event loop would do between two taps.
        QCoreApplication::processEvents();
    }

    // A guest: a table of this terminal's if one is free (seven in ten guests want one), else a takeaway; the
    // first round of items, sent to the kitchen.
    void arrive(TOrder &order)
    {
        TOrderOpenInput in;
        // Tables are taken from the front and given back at the end by settle(), so they rotate;
        // once all six are taken, every guest is a takeaway.
        if (!m_freeTables.isEmpty() && m_rng.bounded(10) < 7) {
            order.kind = in.OrderKind = TOrderKind::DineIn;
            order.table = in.TableID = m_freeTables.takeFirst();
            in.PersonsCount = 2 + int(m_rng.bounded(4));
            in.TableSectionName = QStringLiteral("Main Hall");
            // Names count from B1 within the benchmark's range: table 30013 is B14.
            in.TableName = QStringLiteral("B%1").arg(order.table - FirstBenchTable + 1);
            // Half of the dine-in guests order a second round, which makes run() schedule
            // MoreItems before Check.
            order.secondRound = m_rng.bounded(2) == 0;
        } else {
            order.kind = in.OrderKind = TOrderKind::Takeaway;
        }
        TOrderOpenInfo info;
        timed(QStringLiteral("open"), [&] { require(m_engine.OpenNewOrder(in, info), "OpenNewOrder"); });
        order.master = info.MasterID;
        order.sequence = info.OrderSequence;
        select(order);
        // A dine-in first round has 3 to 6 items, a takeaway 2 to 5.
        round(order, order.kind == TOrderKind::DineIn ? 3 + int(m_rng.bounded(4)) : 2 + int(m_rng.bounded(4)));
    }

    // The order chosen in the list, as the cashier taps its row.
    void select(const TOrder &order)
    {
        // No tap when the order is already selected, so no "select" time is recorded for it.
        if (m_screen->SelectedOrder_ID() == order.master)
            return;
        const auto rowOf = [&]() {
            const TCapturedRecordset &listed = m_screen->orders();
            for (int row = 0; row < listed.rowCount(); ++row) {
                // Rows are matched by Master_ID in the screen's cached list, because other
                // terminals' orders shift the rows.
                if (listed.value(row, QStringLiteral("Master_ID")).toLongLong() == order.master)
                    return row;
            }
            return -1;
        };
        int row = rowOf();
        if (row < 0) {
            // Another terminal's change since this screen last read the list: read again, as the cashier would.
            timed(QStringLiteral("list"), [&] { m_screen->RefreshOrdersMaster(); });
            row = rowOf();
        }
        // Still missing after a fresh read: the order is gone from the list, which ends the
        // terminal.
        if (row < 0)
            fail(QStringLiteral("order %1 is not listed").arg(order.master));
        timed(QStringLiteral("select"), [&] { m_screen->SetCurrentOrderRow(row); });
        // Confirms that the row tap selected the order that was meant.
        if (m_screen->SelectedOrder_ID() != order.master)
            fail(QStringLiteral("order %1 could not be selected").arg(order.master));
    }

    // Items tapped one after another at a cashier's pace, then "Kitchen".
    void round(TOrder &order, int items)
    {
        // Half the rounds start in another category.
        if (m_rng.bounded(2) == 0) {
            // A random index in [0, count); openScreen() has already checked that there are
            // categories.
            const int category = int(m_rng.bounded(m_screen->categories().size()));
            timed(QStringLiteral("category"), [&] { m_screen->LoadCategoryItems(category); });
        }
        QList<int> offered;
        // Items marked Dinein_Only are left out of a takeaway's choices.
        for (int i = 0; i < m_screen->items().size(); ++i) {
            if (!m_screen->items()[i].Dinein_Only || order.kind == TOrderKind::DineIn)
                offered << i;
        }
        // If the category offers nothing to this order, the first category is loaded and all of
        // its items are offered, with no Dinein_Only filter.
        if (offered.isEmpty()) {
            timed(QStringLiteral("category"), [&] { m_screen->LoadCategoryItems(0); });
            for (int i = 0; i < m_screen->items().size(); ++i)
                offered << i;
        }
        for (int n = 0; n < items; ++n) {
            pause(TapGapMinSeconds, TapGapMaxSeconds);
            // The line count before the tap lets the check below demand exactly one new line.
            const int before = m_screen->lines().rowCount();
            // Not a time: the number of orders listed at each tap, kept for the benchmark's
            // report.
            m_ms[QStringLiteral("listed")].push_back(m_screen->orders().rowCount());
            bool added = false;
            timed(QStringLiteral("tap"),
                  [&] { added = m_screen->AddItemToOrder(offered[int(m_rng.bounded(offered.size()))]); });
            // A tap must report success, keep this order selected and add exactly one line;
            // anything else ends the terminal.
            if (!added || m_screen->SelectedOrder_ID() != order.master || m_screen->lines().rowCount() != before + 1)
                fail(QStringLiteral("a tap on order %1 did not show its line").arg(order.master));
            // The benchmark compares order.lines with the number of lines stored for the order.
            ++order.lines;
        }
        pause(TapGapMinSeconds, TapGapMaxSeconds);
        TOrderKitchenSendInfo sent;
        // One send per round, after its last tap and one more cashier's pause.
        timed(QStringLiteral("send"), [&] { require(m_engine.SendToKitchen(order.master, sent), "SendToKitchen"); });
    }

    // Selects the order first, as the cashier would, then times the preparation of the check.
    void check(TOrder &order)
    {
        select(order);
        TOrderCheckInfo info;
        timed(QStringLiteral("check"),
              [&] { require(m_engine.PrepareCustomerCheck(order.master, info), "PrepareCustomerCheck"); });
    }

    // The payment dialog: the closing lock, the amount shown, cash or cash and card.
    void settle(TOrder &order)
    {
        select(order);
        // Four in ten settlements are drawn as a split between cash and card.
        const bool split = m_rng.bounded(10) < 4;
        // The whole payment dialog is timed as one "settle" step: the checks, the lock, reading
        // the amount and closing.
        timed(QStringLiteral("settle"), [&] {
            require(m_engine.ValidateOrderCanClose(order.master), "ValidateOrderCanClose");
            QString previous;
            require(m_engine.AcquireClosingLock(order.master, previous), "AcquireClosingLock");
            QSqlQuery due(m_scope.Connection);
            // The amount due is read from the stored order, net value plus tips, within this
            // terminal's tenant.
            due.prepare(QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster WHERE "
                                       "Customer_ID = ? AND Restaurant_ID = ? AND Outlet_ID = ? AND Master_ID = ?"));
            due.addBindValue(m_scope.Tenant.CustomerId);
            due.addBindValue(m_scope.Tenant.RestaurantId);
            due.addBindValue(m_scope.Tenant.OutletId);
            due.addBindValue(order.master);
            if (!due.exec() || !due.next())
                fail(QStringLiteral("the amount of order %1 could not be read").arg(order.master));
            TOrderClosureInput close;
            close.ExpectedTotal = TMoney::fromVariant(due.value(0));
            const TOrderClosurePayment cash{QStringLiteral("Cash"), QStringLiteral("Cash Box - Counter 1"), 10102001,
                                            close.ExpectedTotal};
            // A zero total is always paid in cash alone, even when a split was drawn.
            if (split && close.ExpectedTotal > TMoney()) {
                // The cash half is rounded down to a whole hundred raw units and the card takes
                // the rest: a raw 12345 gives 12345 / 200 * 100 = 6100 in cash and 6245 on card.
                const TMoney half = TMoney::fromRaw(close.ExpectedTotal.raw() / 200 * 100);
                close.Kind = TOrderClosureKind::ockSplit;
                close.Payments = {{QStringLiteral("Cash"), QStringLiteral("Cash Box - Counter 1"), 10102001, half},
                                  {QStringLiteral("Card"), QStringLiteral("Card Terminal - Main Counter"), 10301001,
                                   close.ExpectedTotal - half}};
            } else {
                close.Kind = TOrderClosureKind::ockSingle;
                // A single cash payment, with the customer handing over exactly the amount due.
                close.CustomerCash = close.ExpectedTotal;
                close.Payments = {cash};
            }
            TOrderClosureInfo closed;
            require(m_engine.CloseOrder(order.master, close, closed), "CloseOrder");
            // Set only after CloseOrder succeeded; the benchmark compares paid with the stored
            // total and payments with the stored payment rows.
            order.paid = close.ExpectedTotal.toDbText();
            order.payments = int(close.Payments.size());
        });
        // The table is given back only after settlement, so a later guest can take it.
        if (order.table != 0)
            m_freeTables << order.table;
    }

    const TTerminalOptions m_options;
    QRandomGenerator m_rng;
    TTerminalScope m_scope;
    TSharedOrderFunctionsHelper m_engine;
    std::unique_ptr<TOrdersManagementController> m_screen;
    QList<qint64> m_freeTables;
    std::vector<TOrder> m_orders;
    // Due time in cashier seconds, mapped to the order's index and its step.
    std::multimap<double, std::pair<int, TStep>> m_agenda;
    // Timing lists by step name; it also holds the "listed" counts.
    std::map<QString, std::vector<double>> m_ms;
    qint64 m_backend = 0;
    QByteArray m_backendStat; // its schedstat in /proc
    QElapsedTimer m_clock;
    double m_seconds = 0;
    double m_cpuSeconds = 0;
};

} // namespace

int runTerminal(const TTerminalOptions &options)
{
    // Set first, so that every later failure message names this terminal.
    g_index = options.index;
    const auto env = QProcessEnvironment::systemEnvironment();
    TDbConnectionParams params;
    params.host = env.value(QStringLiteral("PELVORO_TEST_PGHOST"));
    // The port defaults to 5432 when the variable is unset.
    params.port = env.value(QStringLiteral("PELVORO_TEST_PGPORT"), QStringLiteral("5432")).toInt();
    params.user = env.value(QStringLiteral("PELVORO_TEST_PGUSER"));
    params.password = env.value(QStringLiteral("PELVORO_TEST_PGPASSWORD"));
    params.database = options.database;
    params.applicationName = QStringLiteral("busy-outlet-terminal-%1").arg(options.index + 1);
    QString error;
    QSqlDatabase db = DbConnection::open(QStringLiteral("terminal"), params, &error);
    if (!db.isOpen())
        fail(QStringLiteral("no connection: ") + error);
    TDemoOutlet demo;
    if (!loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, &error))
        fail(error);

    TTerminal terminal(options, db, demo);
    terminal.openScreen();
    // "ready" comes only once the screen is open, so the benchmark can let all terminals go at the
    // same moment.
    std::printf("ready\n");
    std::fflush(stdout);
    // Waits at most 600 s for the line; anything other than "go" ends with 1.
    if (readLine(600) != "go")
        fail(QStringLiteral("expected \"go\""));
    terminal.run();
    // After "ready", the report is the only line this process writes to standard output.
    std::printf("%s\n", QJsonDocument(terminal.report()).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}

} // namespace BusyOutlet
