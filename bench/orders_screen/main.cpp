// The orders screen offscreen on the demo outlet: the time from a tap on an item tile to the new line and totals on
// screen (the add-item dialog answered at once), over 200 adds to a takeaway that already has 30 lines; and the time
// to open the screen with 50 unsettled orders. Prints the median and the 99th percentile of each, the round trips
// to the server per tap (counted from the protocol trace, on taps of their own: tracing slows them), what the
// server read for a tap (table rows and buffer pages, from its statistics), and the process's peak memory.
//
//     scripts/bench orders_screen [--history N] [--menu N] [--alternate] [--explain]
//     PELVORO_TEST_PG*=... QT_QPA_PLATFORM=offscreen build/bin/bench_orders_screen [--history N] [--menu N] ...
//
// --history N: N settled orders before today, 400 a working day (N/400 days), with their lines, payments, voids and
// reopens. --menu N: N more items in the first category, the one the screen opens on. --alternate: a second outlet
// database like the first but without history, on a screen of its own; the taps go to the two screens in turns of
// 20, so that both see the same load of the machine, and the ratio of their medians is printed. --explain: the
// server's plan of every statement of two taps (with the rows and buffers each read), on stderr.
//
// Goals: a tap shows its line within one frame, median under 10 ms and 99th percentile under 16.7 ms, at 150,000
// and 600,000 orders of history as without (at most 1.1 times the figure without history), with three round trips
// a tap; the first open with 5,000 items under 150 ms. The machine's load is printed at the start and the end.
//
// Where a tap's work goes, counted in instructions: the timed taps alone, under callgrind,
//     valgrind --tool=callgrind --toggle-collect='*TOutlet::timedTap*' build/bin/bench_orders_screen ...
#include "OutletSeed.h"
#include "controls/DialogFactory.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalConstants.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrdersManagementUnit.h"
#include "support/MachineLoad.h"
#include "support/OrderHistory.h"
#include "support/OrderTestOutlet.h"
#include "support/RoundTrips.h"
#include "support/SourceTree.h"
#include "support/TableReads.h"
#include "support/TestDatabase.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Confirms the add-item dialog without showing it.
class TConfirmingDialogs : public TDialogFactory
{
public:
    int exec(QDialog &dialog) override
    {
        if (auto *form = dynamic_cast<TNeoQtyForm *>(&dialog)) {
            form->Confirm();
            return form->result();
        }
        return QDialog::Rejected;
    }
    void message(QWidget *, const QString &text, QMessageBox::Icon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        told = true;
    }
    // A message box came up: the screen met an error.
    bool told = false;
};

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const double p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    std::printf("%-48s n=%4zu  median %7.2f ms  p99 %7.2f ms\n", what, ms.size(), median(ms), p99);
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

const QStringList Roles = {TRoleIds::Waiter_OpenNewOrder, TRoleIds::Waiter_AddItemToOrder,
                           TRoleIds::Waiter_SendToKitchen};

// Every table a tap reads or writes, for the counts of rows read.
const QStringList TapTables = {QStringLiteral("OrdersMaster"),    QStringLiteral("OrdersDetails"),
                               QStringLiteral("OrdersPayments"),  QStringLiteral("OrdersKinds"),
                               QStringLiteral("OutletsCounters"), QStringLiteral("POSGeneralSettings")};

// One outlet database with the demo outlet, its history and its big menu, and the engine and scope a screen on it
// works with; 49 unsettled takeaways besides the one the taps fill.
struct TOutlet {
    std::unique_ptr<TestDatabase> tdb;
    QSqlDatabase db;
    TDemoOutlet demo;
    std::unique_ptr<TSharedOrderFunctionsHelper> engine;
    TTerminalScope scope;
    TOrdersManagementOptions options;
    std::unique_ptr<TOrdersManagementForm> form;
    int reachable = 0;

    bool prepare(const QString &connectionName, int historyOrders, int menuItems, QString *why)
    {
        tdb = TestDatabase::create(why);
        if (!tdb)
            return false;
        tdb->applySchema();
        db = OrderTestOutlet::connect(*tdb, connectionName);
        TSeedResult seeded;
        if (!loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, why) ||
            !seedDemoOutlet(db, demo, QDate::currentDate(), &seeded, why))
            return false;
        const TTenant tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
        if (historyOrders > 0) {
            OrderHistory::TSettledOrders history;
            history.Orders = historyOrders;
            history.LastDay = QDate::currentDate().addDays(-1);
            if (!OrderHistory::SeedSettledOrders(db, tenant, history, why))
                return false;
        }
        if (menuItems > 0 && !OrderHistory::SeedMenuItemsInOpeningCategory(db, demo.customerId, demo.restaurantId,
                                                                           menuItems, 900000, why)) {
            *why = QStringLiteral("no menu items: ") + *why;
            return false;
        }
        TOrderEngineContext context;
        context.Customer_ID = QString::number(demo.customerId);
        context.Restaurant_ID = QString::number(demo.restaurantId);
        context.Outlet_ID = QString::number(demo.outletId);
        context.LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
        context.MyRoles = Roles;
        context.Sales_VAT_Percentage = TPercentage::fromUnits(15);
        context.PrintingOptions = QStringLiteral("Kichen Tablets or KDS");
        engine = std::make_unique<TSharedOrderFunctionsHelper>();
        engine->setConnection(db);
        engine->setContext(context);
        scope.Connection = db;
        scope.Tenant = tenant;
        scope.LoggedIn_Waiter_ID = QStringLiteral("17");
        scope.LoggedIn_Waiter_Name = context.LoggedIn_Waiter_Name;
        scope.MyRoles = Roles;
        options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
        // 49 other orders plus the takeaway being filled: 50 unsettled orders.
        for (int i = 0; i < 49; ++i) {
            TOrderOpenInput input;
            input.OrderKind = TOrderKind::Takeaway;
            TOrderOpenInfo info;
            engine->OpenNewOrder(input, info);
        }
        return true;
    }

    std::unique_ptr<TOrdersManagementForm> openScreen(int kind) const
    {
        auto screen = TOrdersManagementForm::CreateWithOrderKind(kind, scope, engine.get(), options);
        screen->resize(1366, 768);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }

    // A new takeaway on the screen, filled with 30 lines.
    void startTakeaway()
    {
        QTest::mouseClick(form->btn_Open, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The tiles of the first rows, the ones a cashier reaches without scrolling.
        reachable = std::min(24, form->grd_Items->count());
        for (int i = 0; i < 30; ++i)
            tap(i);
    }

    void tap(int index)
    {
        TMenuTile *tile = form->grd_Items->tileOf(index % reachable);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // A timed tap; false when the new line or the new total did not show. (Never inlined: profilers select it.)
    Q_NEVER_INLINE bool timedTap(int index, std::vector<double> *ms)
    {
        const int before = form->grd_Lines->model()->rowCount();
        const QString total = form->lbl_TotalWithTips->text();
        QElapsedTimer timer;
        timer.start();
        tap(index);
        ms->push_back(double(timer.nsecsElapsed()) / 1e6);
        if (form->grd_Lines->model()->rowCount() != before + 1 || form->lbl_TotalWithTips->text() == total) {
            std::fprintf(stderr, "bench_orders_screen: the line or the total did not show\n");
            return false;
        }
        return true;
    }

    // The buffer pages (tables and their indexes, found in the server's cache or read) of every table, as the
    // server's statistics count them; sent at once, as TTableReads does.
    qint64 bufferPages() const
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT pg_stat_force_next_flush()"));
        if (!q.exec(QStringLiteral("SELECT SUM(COALESCE(heap_blks_read, 0) + COALESCE(heap_blks_hit, 0) + "
                                   "COALESCE(idx_blks_read, 0) + COALESCE(idx_blks_hit, 0)) FROM pg_statio_user_tables "
                                   "WHERE schemaname = current_schema()")) ||
            !q.next())
            return -1;
        return q.value(0).toLongLong();
    }

    // What the server read for one tap, over 20 taps: table rows and buffer pages.
    QString reads(const char *what, bool byTable, int taps = 20)
    {
        TTableReads rows(db, TapTables);
        rows.start();
        const qint64 pagesBefore = bufferPages();
        for (int i = 0; i < taps; ++i)
            tap(i);
        const qint64 pages = bufferPages() - pagesBefore;
        QString line = QString::asprintf("%-48s rows %.1f, buffer pages %.1f\n", what, double(rows.total()) / taps,
                                         double(pages) / taps);
        for (const QString &table : TapTables) {
            if (byTable)
                line +=
                    QString::asprintf("    rows of %-20s %.1f\n", qPrintable(table), double(rows.rows(table)) / taps);
        }
        return line;
    }

    // The server sends the plan of every statement of two taps as a notice, which libpq prints on stderr.
    bool explainTwoTaps()
    {
        QSqlQuery q(db);
        for (const char *sql : {"LOAD 'auto_explain'", "SET auto_explain.log_min_duration = 0",
                                "SET auto_explain.log_analyze = on", "SET auto_explain.log_buffers = on",
                                "SET auto_explain.log_nested_statements = on", "SET auto_explain.log_level = notice"}) {
            if (!q.exec(QString::fromLatin1(sql))) {
                std::fprintf(stderr, "bench_orders_screen: %s\n", qPrintable(q.lastError().text()));
                return false;
            }
        }
        std::fprintf(stderr, "---- the plans of two taps\n");
        tap(0);
        tap(1);
        q.exec(QStringLiteral("SET auto_explain.log_min_duration = -1"));
        std::fprintf(stderr, "---- end of the plans\n");
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int historyOrders = 0, menuItems = 0;
    bool alternate = false, explain = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--history") && i + 1 < args.size())
            historyOrders = args[++i].toInt();
        else if (args[i] == QLatin1String("--menu") && i + 1 < args.size())
            menuItems = args[++i].toInt();
        else if (args[i] == QLatin1String("--alternate"))
            alternate = true;
        else if (args[i] == QLatin1String("--explain"))
            explain = true;
        else {
            std::fprintf(stderr, "usage: bench_orders_screen [--history N] [--menu N] [--alternate] [--explain]\n");
            return 2;
        }
    }
    if (alternate && historyOrders <= 0) {
        std::fprintf(stderr, "bench_orders_screen: --alternate compares with --history N, N > 0\n");
        return 2;
    }
    const QString loadAtStart = MachineLoad::average();
    QString why;
    TOutlet outlet;
    if (!outlet.prepare(QStringLiteral("bench"), historyOrders, menuItems, &why)) {
        std::fprintf(stderr, "bench_orders_screen: %s\n", qPrintable(why));
        return 1;
    }
    // The outlet without history, prepared before any screen opens so that the first opening is timed as before.
    TOutlet bare;
    if (alternate && !bare.prepare(QStringLiteral("bench-bare"), 0, menuItems, &why)) {
        std::fprintf(stderr, "bench_orders_screen: %s\n", qPrintable(why));
        return 1;
    }
    FormatSettings::ApplyFormatSettings(2);
    TConfirmingDialogs dialogs;
    TDialogFactory::install(&dialogs);

    const double peakBeforeScreen = peakMiB();
    QElapsedTimer firstOpen;
    firstOpen.start();
    outlet.form = outlet.openScreen(TOrderKind::Takeaway);
    const double firstOpenMs = double(firstOpen.nsecsElapsed()) / 1e6;
    const int tilesOnScreen = outlet.form->grd_Items->count();
    const double peakAfterOpen = peakMiB();
    outlet.startTakeaway();
    if (alternate) {
        bare.form = bare.openScreen(TOrderKind::Takeaway);
        bare.startTakeaway();
    }
    if (explain && !outlet.explainTwoTaps())
        return 1;

    std::vector<double> adds, bareAdds;
    if (alternate) {
        // Turns of 20 taps, the outlet without history first in every other turn.
        for (int turn = 0; turn < 10; ++turn) {
            for (int side = 0; side < 2; ++side) {
                const bool history = (side == 0) == (turn % 2 == 1);
                TOutlet &on = history ? outlet : bare;
                for (int i = 0; i < 20; ++i) {
                    if (!on.timedTap(turn * 20 + i, history ? &adds : &bareAdds))
                        return 1;
                }
            }
        }
    } else {
        for (int i = 0; i < 200; ++i) {
            if (!outlet.timedTap(i, &adds))
                return 1;
        }
    }
    // The round trips of a tap, on taps of their own.
    std::vector<int> trips;
    {
        TRoundTrips trace;
        trace.attach(outlet.db);
        for (int i = 0; i < 20; ++i) {
            trace.take();
            outlet.tap(i);
            trips.push_back(trace.take());
        }
    }
    std::sort(trips.begin(), trips.end());
    const QString reads = outlet.reads("server reads per tap", explain) +
                          (alternate ? bare.reads("server reads per tap, no history", explain) : QString());
    outlet.form.reset();
    bare.form.reset();

    std::vector<double> opens;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto screen = outlet.openScreen(TOrderKind::None);
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (screen->lst_Orders->model()->rowCount() != 50) {
            std::fprintf(stderr, "bench_orders_screen: %d orders listed\n", screen->lst_Orders->model()->rowCount());
            return 1;
        }
    }
    std::printf("orders screen, demo outlet, 1366x768 offscreen, %d settled orders of history, %d items in the first "
                "category\n",
                historyOrders, tilesOnScreen);
    std::printf("%-48s %7.2f ms, peak memory %.1f MiB -> %.1f MiB\n", "first open of the screen", firstOpenMs,
                peakBeforeScreen, peakAfterOpen);
    std::printf("%-48s %s at the start, %s at the end (1, 5, 15 minutes; %ld CPUs)\n", "the machine's load",
                qPrintable(loadAtStart), qPrintable(MachineLoad::average()), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("goal: tap -> line median <= 10 ms, p99 <= 16.7 ms at 150,000 and 600,000 orders, <= 1.1 x no "
                "history, 3 round trips\n"
                "  before: 19.9 ms median, 27.8 ms p99 at 150,000 (21.4 ms median at 600,000; load 2-3)\n");
    report("tap item tile -> line and totals (30+ lines)", adds);
    if (alternate) {
        report("the same, no history, in alternate turns", bareAdds);
        std::printf("%-48s %.2f (medians)\n", "history / no history", median(adds) / median(bareAdds));
    }
    std::printf("%-48s median %d, most %d\n", "round trips per tap", trips[trips.size() / 2], trips.back());
    std::printf("%s", qPrintable(reads));
    report("open the screen with 50 unsettled orders", opens);
    std::printf("%-48s %.1f MiB\n", "peak memory of the process", peakMiB());
    TDialogFactory::install(nullptr);
    return dialogs.told ? 1 : 0;
}
