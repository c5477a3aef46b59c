// The orders screen offscreen on the demo outlet: the time from a tap on an item tile to the new line and totals on
// screen (the add-item dialog answered at once), over 200 adds to a takeaway that already has 30 lines; and the time
// to open the screen with 50 unsettled orders. Prints the median and the 99th percentile of each.
//
//     scripts/bench orders_screen          (a throwaway server, then this program)
//     PELVORO_TEST_PG*=... QT_QPA_PLATFORM=offscreen build/bin/bench_orders_screen
//
// Goals: an add under 30 ms (median), the screen open under 300 ms.
#include "OutletSeed.h"
#include "controls/DialogFactory.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalConstants.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrdersManagementUnit.h"
#include "support/OrderTestOutlet.h"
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
    std::printf("%-44s n=%4zu  median %7.2f ms  p99 %7.2f ms\n", what, ms.size(), median, p99);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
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
    scope.Tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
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
    auto form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::Takeaway, scope, &engine, options);
    form->resize(1366, 768);
    form->show();
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto tap = [&](int index) {
        TMenuTile *tile = form->grd_Items->tiles().at(index);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 30; ++i)
        tap(i % form->grd_Items->tiles().size());
    std::vector<double> adds;
    for (int i = 0; i < 200; ++i) {
        const int before = form->grd_Lines->model()->rowCount();
        const QString total = form->lbl_TotalWithTips->text();
        QElapsedTimer timer;
        timer.start();
        tap(i % form->grd_Items->tiles().size());
        adds.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (form->grd_Lines->model()->rowCount() != before + 1 || form->lbl_TotalWithTips->text() == total) {
            std::fprintf(stderr, "bench_orders_screen: the line or the total did not show\n");
            return 1;
        }
    }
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
    std::printf("orders screen, demo outlet, 1366x768 offscreen\n");
    report("tap item tile -> line and totals (30+ lines)", adds);
    report("open the screen with 50 unsettled orders", opens);
    TDialogFactory::install(nullptr);
    return 0;
}
