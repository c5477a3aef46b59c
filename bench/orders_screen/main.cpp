// The orders screen offscreen on the demo outlet: the time from a tap on an item tile to the new line and totals on
// screen (the add-item dialog answered at once), over 200 adds to a takeaway that already has 30 lines; and the time
// to open the screen with 50 unsettled orders. Prints the median and the 99th percentile of each, the round trips
// to the server per tap (counted from the protocol trace, on taps of their own: tracing slows them), and the
// process's peak memory.
//
//     scripts/bench orders_screen [--history N] [--menu N]
//     PELVORO_TEST_PG*=... QT_QPA_PLATFORM=offscreen build/bin/bench_orders_screen [--history N] [--menu N]
//
// --history N: N settled orders before today, 400 a working day (N/400 days), with their lines, payments, voids and
// reopens. --menu N: N more items in the first category, the one the screen opens on.
//
// Goals: an add under 20 ms (median) and 50 ms (99th percentile) at any history, the first open with 5,000 items
// under 150 ms, the terminal under 64 MiB.
#include "OutletSeed.h"
#include "controls/DialogFactory.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalConstants.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrdersManagementUnit.h"
#include "support/OrderHistory.h"
#include "support/OrderTestOutlet.h"
#include "support/RoundTrips.h"
#include "support/SourceTree.h"
#include "support/TestDatabase.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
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
    }
};

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    std::printf("%-48s n=%4zu  median %7.2f ms  p99 %7.2f ms\n", what, ms.size(), median, p99);
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int historyOrders = 0, menuItems = 0;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--history") && i + 1 < args.size())
            historyOrders = args[++i].toInt();
        else if (args[i] == QLatin1String("--menu") && i + 1 < args.size())
            menuItems = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: bench_orders_screen [--history N] [--menu N]\n");
            return 2;
        }
    }
    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb) {
        std::fprintf(stderr, "bench_orders_screen: %s\n", qPrintable(why));
        return 1;
    }
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("bench"));
    TDemoOutlet demo;
    TSeedResult seeded;
    if (!loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, &why) ||
        !seedDemoOutlet(db, demo, QDate::currentDate(), &seeded, &why)) {
        std::fprintf(stderr, "bench_orders_screen: %s\n", qPrintable(why));
        return 1;
    }
    const TTenant tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
    if (historyOrders > 0) {
        OrderHistory::TSettledOrders history;
        history.Orders = historyOrders;
        history.LastDay = QDate::currentDate().addDays(-1);
        if (!OrderHistory::SeedSettledOrders(db, tenant, history, &why)) {
            std::fprintf(stderr, "bench_orders_screen: %s\n", qPrintable(why));
            return 1;
        }
    }
    if (menuItems > 0 && !OrderHistory::SeedMenuItemsInOpeningCategory(db, demo.customerId, demo.restaurantId,
                                                                       menuItems, 900000, &why)) {
        std::fprintf(stderr, "bench_orders_screen: no menu items: %s\n", qPrintable(why));
        return 1;
    }
    FormatSettings::ApplyFormatSettings(2);
    const QStringList roles = {TRoleIds::Waiter_OpenNewOrder, TRoleIds::Waiter_AddItemToOrder,
                               TRoleIds::Waiter_SendToKitchen};
    TOrderEngineContext context;
    context.Customer_ID = QString::number(demo.customerId);
    context.Restaurant_ID = QString::number(demo.restaurantId);
    context.Outlet_ID = QString::number(demo.outletId);
    context.LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
    context.MyRoles = roles;
    context.Sales_VAT_Percentage = TPercentage::fromUnits(15);
    context.PrintingOptions = QStringLiteral("Kichen Tablets or KDS");
    TSharedOrderFunctionsHelper engine;
    engine.setConnection(db);
    engine.setContext(context);
    TTerminalScope scope;
    scope.Connection = db;
    scope.Tenant = tenant;
    scope.LoggedIn_Waiter_ID = QStringLiteral("17");
    scope.LoggedIn_Waiter_Name = context.LoggedIn_Waiter_Name;
    scope.MyRoles = roles;
    TConfirmingDialogs dialogs;
    TDialogFactory::install(&dialogs);
    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");

    // 49 other orders plus the takeaway being filled: 50 unsettled orders.
    for (int i = 0; i < 49; ++i) {
        TOrderOpenInput input;
        input.OrderKind = TOrderKind::Takeaway;
        TOrderOpenInfo info;
        engine.OpenNewOrder(input, info);
    }
    const double peakBeforeScreen = peakMiB();
    QElapsedTimer firstOpen;
    firstOpen.start();
    auto form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::Takeaway, scope, &engine, options);
    form->resize(1366, 768);
    form->show();
    QCoreApplication::processEvents();
    const double firstOpenMs = double(firstOpen.nsecsElapsed()) / 1e6;
    const int tilesOnScreen = form->grd_Items->count();
    const double peakAfterOpen = peakMiB();
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QCoreApplication::processEvents();
    // The tiles of the first rows, the ones a cashier reaches without scrolling.
    const int reachable = std::min(24, form->grd_Items->count());
    auto tap = [&](int index) {
        TMenuTile *tile = form->grd_Items->tileOf(index % reachable);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 30; ++i)
        tap(i);
    std::vector<double> adds;
    for (int i = 0; i < 200; ++i) {
        const int before = form->grd_Lines->model()->rowCount();
        const QString total = form->lbl_TotalWithTips->text();
        QElapsedTimer timer;
        timer.start();
        tap(i);
        adds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (form->grd_Lines->model()->rowCount() != before + 1 || form->lbl_TotalWithTips->text() == total) {
            std::fprintf(stderr, "bench_orders_screen: the line or the total did not show\n");
            return 1;
        }
    }
    // The round trips of a tap, on taps of their own.
    std::vector<int> trips;
    {
        TRoundTrips trace;
        trace.attach(db);
        for (int i = 0; i < 20; ++i) {
            trace.take();
            tap(i);
            trips.push_back(trace.take());
        }
    }
    std::sort(trips.begin(), trips.end());
    form.reset();

    std::vector<double> opens;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto screen = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::None, scope, &engine, options);
        screen->resize(1366, 768);
        screen->show();
        QCoreApplication::processEvents();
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
    report("tap item tile -> line and totals (30+ lines)", adds);
    std::printf("%-48s median %d, most %d\n", "round trips per tap", trips[trips.size() / 2], trips.back());
    report("open the screen with 50 unsettled orders", opens);
    std::printf("%-48s %.1f MiB\n", "peak memory of the process", peakMiB());
    TDialogFactory::install(nullptr);
    return 0;
}
