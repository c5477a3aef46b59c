// The orders screen offscreen on the demo outlet, a tap as the cashier sees it: a tap on an item tile until the
// add-item dialog is painted, then a tap on its "Confirm" until the new line and totals are painted, over 200 adds to a
// takeaway that already has 30 lines; and the time to open the screen with 50 unsettled orders. The dialog runs as the
// terminal runs it (shown, its own modal loop); the finger taps "Confirm" once it has been painted. Prints the median
// and the 99th percentile of each half and of their sum, beside its goal; the floor of a tap (a round trip, a durable
// commit, the dialog's paint and one line's paint, each measured on the same machine in the same run) and the tap's
// ratio to it; the round trips to the server per tap (counted from the protocol trace, on taps of their own: tracing
// slows them), what the server read for a tap (table rows and buffer pages, from its statistics), and the process's
// peak memory.
//
//     scripts/bench orders_screen [--history N] [--menu N] [--taps N] [--alternate] [--neighbour] [--explain]
//     scripts/bench --cpus 2:3 orders_screen --history 150000       (one CPU for the screen, one for the server)
//     scripts/bench --callgrind orders_screen --taps 100            (instructions of each half, the load aside)
//
// --history N: N settled orders before today, 400 a working day (N/400 days), with their lines, payments, voids and
// reopens. --menu N: N more items in the first category, the one the screen opens on. --taps N: timed taps (200).
// --alternate: a second outlet database like the first but without history, on a screen of its own; the taps go to the
// two screens in turns of 20, so that both see the same load of the machine, and the ratio of their medians is
// printed. --neighbour: a CPU-bound process of its own on the benchmark's CPUs the whole run (another program of the
// till's, busy). --explain: the server's plan of every statement of two taps (with the rows and buffers each read), on
// stderr.
//
// Goals, at 150,000, 600,000 and 1,200,000 orders of history, one CPU for the screen and one for the server: each half
// of the tap median <= 8 ms and 99th percentile <= 16.7 ms (a frame), with a CPU-bound neighbour on the screen's CPU
// 99th percentile <= 25 ms; the tap at most twice its floor; three round trips a tap; the first open with 5,000 items
// under 150 ms. The machine's load is printed at the start and the end.
#include "OutletSeed.h"
#include "controls/CachedCellDelegate.h"
#include "controls/DialogFactory.h"
#include "core/FormatSettingsUnit.h"
#include "core/SqlStatement.h"
#include "core/TerminalConstants.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrderLinesGrid.h"
#include "screenforms/OrdersManagementUnit.h"
#include "support/MachineLoad.h"
#include "support/OrderHistory.h"
#include "support/OrderTestOutlet.h"
#include "support/RoundTrips.h"
#include "support/SourceTree.h"
#include "support/TableReads.h"
#include "support/TestDatabase.h"
#include "support/TimedParts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The halves of a tap, counted apart under callgrind.
PELVORO_TIMED_PART(tile)
PELVORO_TIMED_PART(confirm)
PELVORO_TIMED_PARTS_END

qint64 nowNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

// The moments of one tap, in ns of nowNs().
struct TTapTimes {
    qint64 tile = 0;          // the finger on the tile
    qint64 dialogPainted = 0; // the dialog's first frame done
    qint64 confirm = 0;       // the finger on "Confirm"
    qint64 linePainted = 0;   // the screen's frame with the new line done
};

// Tells, once, that a widget's frame is done: its paint event and its children's (one repaint of its window) have
// run. The call is queued behind the paint, so it comes when the whole frame is painted and flushed.
class TFramePainted : public QObject
{
public:
    TFramePainted(QWidget *widget, std::function<void()> then) : m_widget(widget), m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }
    ~TFramePainted() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QMetaObject::invokeMethod(
                this, [this] { m_then(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    std::function<void()> m_then;
    bool m_painted = false;
};

// Runs the add-item dialog as the terminal does (its own modal loop, shown) and taps "Confirm" once it has been
// painted; any other dialog or a message box is an error of the run.
class TShownDialogs : public TDialogFactory
{
public:
    int exec(QDialog &dialog) override
    {
        auto *form = dynamic_cast<TNeoQtyForm *>(&dialog);
        if (!form) {
            std::fprintf(stderr, "bench_orders_screen: unexpected dialog %s\n", dialog.metaObject()->className());
            told = true;
            return QDialog::Rejected;
        }
        TTapTimes *times = std::exchange(timing, nullptr);
        TFramePainted painted(form, [form, times] {
            if (times) {
                times->dialogPainted = nowNs();
                timedPartEnds();
                confirmTimedPartBegins();
                times->confirm = nowNs();
            }
            QTest::mouseClick(form->btn_Confirm, Qt::LeftButton);
        });
        // A dialog that is never painted would wait for the finger forever.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, form, [this, form] {
            std::fprintf(stderr, "bench_orders_screen: the add-item dialog was not painted within 10 s\n");
            told = true;
            form->reject();
        });
        deadline.start(10000);
        return TDialogFactory::exec(dialog);
    }
    void message(QWidget *, const QString &text, QMessageBox::Icon) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        told = true;
    }
    // The next dialog's moments go here (null: not timed).
    TTapTimes *timing = nullptr;
    // A message box came up or a dialog went wrong: the screen met an error.
    bool told = false;
};

TShownDialogs *g_dialogs = nullptr;

double percentileOf(std::vector<double> ms, double p)
{
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * p))];
}

double median(const std::vector<double> &ms)
{
    return percentileOf(ms, 0.5);
}

void report(const char *what, const std::vector<double> &ms, const char *goal = nullptr)
{
    std::printf("%-48s n=%4zu  median %7.2f ms  p99 %7.2f ms%s%s\n", what, ms.size(), median(ms),
                percentileOf(ms, 0.99), goal ? "   goal: " : "", goal ? goal : "");
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A CPU-bound process on the benchmark's CPUs for as long as it lives: another busy program on the till.
class TNeighbour
{
public:
    TNeighbour()
    {
        m_pid = fork();
        if (m_pid == 0) {
            // Nothing but arithmetic in the child: it never returns into the parent's program.
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
    }
    ~TNeighbour()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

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
        // A row of its own for the floor's durable commit.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE TABLE bench_commit (id INTEGER PRIMARY KEY, n BIGINT NOT NULL)")) ||
            !q.exec(QStringLiteral("INSERT INTO bench_commit VALUES (1, 0)"))) {
            *why = q.lastError().text();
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

    // A tap on a tile, the dialog and its "Confirm", and the screen painted again; false when it was not.
    bool tap(int index, TTapTimes *times = nullptr)
    {
        TMenuTile *tile = form->grd_Items->tileOf(index % reachable);
        bool linePainted = false;
        TFramePainted lines(form->grd_Lines->viewport(), [&] {
            if (times)
                times->linePainted = nowNs();
            linePainted = true;
        });
        g_dialogs->timing = times;
        if (times) {
            tileTimedPartBegins();
            times->tile = nowNs();
        }
        QTest::mouseClick(tile, Qt::LeftButton);
        g_dialogs->timing = nullptr;
        QElapsedTimer waited;
        waited.start();
        while (!linePainted && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (times)
            timedPartEnds();
        return linePainted;
    }

    // A timed tap; false when the new line or the new total did not show.
    bool timedTap(int index, std::vector<TTapTimes> *taps)
    {
        const int before = form->grd_Lines->model()->rowCount();
        const QString total = form->lbl_TotalWithTips->text();
        TTapTimes times;
        const bool painted = tap(index, &times);
        if (!painted || times.dialogPainted == 0 || form->grd_Lines->model()->rowCount() != before + 1 ||
            form->lbl_TotalWithTips->text() == total) {
            std::fprintf(stderr, "bench_orders_screen: the dialog, the line or the total did not show\n");
            return false;
        }
        taps->push_back(times);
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

    // Whether the order's lines and totals on the screen are what the database holds.
    bool screenEqualsDatabase(QString *why) const
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(Item_TaxedPrice), 0)::text FROM OrdersDetails "
                                 "WHERE Master_ID = ?"));
        q.addBindValue(form->controller()->SelectedOrder_ID());
        if (!q.exec() || !q.next()) {
            *why = q.lastError().text();
            return false;
        }
        const TCapturedRecordset &lines = form->controller()->lines();
        TMoney sum;
        for (int row = 0; row < lines.rowCount(); ++row)
            sum += TMoney::fromVariant(lines.value(row, QStringLiteral("Taxed_Price")));
        const TMoney grand = TMoney::fromVariant(form->controller()->currentOrderValue(QStringLiteral("Value_Grand")));
        if (q.value(0).toInt() != lines.rowCount() || *TMoney::parse(q.value(1).toString()) != sum || grand != sum) {
            *why = QStringLiteral("the screen shows %1 lines for %2 (order's value %3), the database holds %4 for %5")
                       .arg(lines.rowCount())
                       .arg(sum.toString(3), grand.toString(3), q.value(0).toString(), q.value(1).toString());
            return false;
        }
        return true;
    }
};

// What a tap cannot do without, each part measured on its own: a round trip to the server, a write committed to
// disk (in one round trip, as the engine's last batch sends it), the add-item dialog painted, and one line of the
// grid painted anew.
struct TFloor {
    double roundTrip = 0, commit = 0, dialogPaint = 0, linePaint = 0, linePaintKept = 0;

    bool measure(TOutlet &outlet, QString *why)
    {
        std::vector<double> trips, commits, dialogs, lines, linesKept;
        try {
            for (int i = 0; i < 200; ++i) {
                TSqlStatement one(outlet.db, QStringLiteral("SELECT 1"));
                const qint64 start = nowNs();
                one.exec();
                trips.push_back(double(nowNs() - start) / 1e6);
            }
            for (int i = 0; i < 50; ++i) {
                const qint64 start = nowNs();
                TSqlPipeline batch(outlet.db);
                batch.begin();
                TSqlStatement write(outlet.db, QStringLiteral("UPDATE bench_commit SET n = n + 1 WHERE id = 1"));
                write.queue();
                if (const QString failed = batch.commit(); !failed.isEmpty()) {
                    *why = failed;
                    return false;
                }
                commits.push_back(double(nowNs() - start) / 1e6);
            }
        } catch (const EDatabaseError &e) {
            *why = e.message();
            return false;
        }
        // The dialog the taps use, painted whole while it is shown.
        if (auto *dialog = outlet.form->findChild<TNeoQtyForm *>(QString(), Qt::FindDirectChildrenOnly)) {
            dialog->show();
            QCoreApplication::processEvents();
            for (int i = 0; i < 30; ++i) {
                const qint64 start = nowNs();
                dialog->repaint();
                dialogs.push_back(double(nowNs() - start) / 1e6);
            }
            dialog->hide();
            QCoreApplication::processEvents();
        }
        // A line in view painted anew (its cells drawn, not copied), and painted again from what the grid kept (the
        // line's picture).
        QTableView *grid = outlet.form->grd_Lines;
        auto *cells = qobject_cast<TCachedCellDelegate *>(grid->itemDelegate());
        const int row = grid->rowAt(grid->viewport()->height() / 2);
        if (row < 0 || !cells) {
            *why = QStringLiteral("no line in view to paint");
            return false;
        }
        const QRect line(0, grid->rowViewportPosition(row), grid->viewport()->width(), grid->rowHeight(row));
        auto *linesGrid = qobject_cast<TOrderLinesGrid *>(grid);
        for (int i = 0; i < 30; ++i) {
            if (linesGrid)
                linesGrid->forgetLines();
            cells->forgetCells();
            if (auto *button = qobject_cast<TCachedCellDelegate *>(grid->itemDelegateForColumn(0)))
                button->forgetCells();
            qint64 start = nowNs();
            grid->viewport()->repaint(line);
            lines.push_back(double(nowNs() - start) / 1e6);
            start = nowNs();
            grid->viewport()->repaint(line);
            linesKept.push_back(double(nowNs() - start) / 1e6);
        }
        roundTrip = median(trips);
        commit = median(commits);
        dialogPaint = median(dialogs);
        linePaint = median(lines);
        linePaintKept = median(linesKept);
        return true;
    }
    // The tile's half: the payments check before the dialog, and the dialog.
    double tileHalf() const { return roundTrip + dialogPaint; }
    // The confirm's half: the engine's first batch, its last with the COMMIT, and the line.
    double confirmHalf() const { return roundTrip + commit + linePaint; }
};

QtMessageHandler g_handler = nullptr;

// The offscreen platform says at every showing of a dialog of a fixed size that it cannot pass the size on; every
// other message goes on as it came.
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_handler(type, context, text);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    g_handler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    int historyOrders = 0, menuItems = 0, taps = 200;
    bool alternate = false, explain = false, neighbour = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--history") && i + 1 < args.size())
            historyOrders = args[++i].toInt();
        else if (args[i] == QLatin1String("--menu") && i + 1 < args.size())
            menuItems = args[++i].toInt();
        else if (args[i] == QLatin1String("--taps") && i + 1 < args.size())
            taps = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--alternate"))
            alternate = true;
        else if (args[i] == QLatin1String("--explain"))
            explain = true;
        else if (args[i] == QLatin1String("--neighbour"))
            neighbour = true;
        else {
            std::fprintf(stderr, "usage: bench_orders_screen [--history N] [--menu N] [--taps N] [--alternate] "
                                 "[--neighbour] [--explain]\n");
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
    TShownDialogs dialogs;
    g_dialogs = &dialogs;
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

    std::unique_ptr<TNeighbour> busy;
    if (neighbour) {
        busy = std::make_unique<TNeighbour>();
        if (!busy->running()) {
            std::fprintf(stderr, "bench_orders_screen: no neighbour process\n");
            return 1;
        }
    }
    std::vector<TTapTimes> adds, bareAdds;
    if (alternate) {
        // Turns of 20 taps, the outlet without history first in every other turn.
        for (int turn = 0; turn * 20 < taps; ++turn) {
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
        for (int i = 0; i < taps; ++i) {
            if (!outlet.timedTap(i, &adds))
                return 1;
        }
    }
    busy.reset();
    if (!outlet.screenEqualsDatabase(&why)) {
        std::fprintf(stderr, "bench_orders_screen: %s\n", qPrintable(why));
        return 1;
    }
    TFloor floor;
    if (!floor.measure(outlet, &why)) {
        std::fprintf(stderr, "bench_orders_screen: the floor: %s\n", qPrintable(why));
        return 1;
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
    const auto halves = [](const std::vector<TTapTimes> &all, std::vector<double> *tile, std::vector<double> *confirm,
                           std::vector<double> *sum) {
        for (const TTapTimes &t : all) {
            tile->push_back(double(t.dialogPainted - t.tile) / 1e6);
            confirm->push_back(double(t.linePainted - t.confirm) / 1e6);
            sum->push_back(tile->back() + confirm->back());
        }
    };
    std::vector<double> tile, confirm, sum, bareTile, bareConfirm, bareSum;
    halves(adds, &tile, &confirm, &sum);
    halves(bareAdds, &bareTile, &bareConfirm, &bareSum);

    std::printf("orders screen, demo outlet, 1366x768 offscreen, %d settled orders of history, %d items in the first "
                "category\n",
                historyOrders, tilesOnScreen);
    const QString serverCpus = qEnvironmentVariable("PELVORO_BENCH_SERVER_CPUS");
    std::printf("%-48s the screen on CPUs %s, the server on %s%s\n", "where it ran",
                qPrintable(MachineLoad::cpusOfThisProcess()), serverCpus.isEmpty() ? "any" : qPrintable(serverCpus),
                neighbour ? "; a CPU-bound neighbour on the screen's CPUs during the taps" : "");
    std::printf("%-48s %s at the start, %s at the end (1, 5, 15 minutes; %ld CPUs)\n", "the machine's load",
                qPrintable(loadAtStart), qPrintable(MachineLoad::average()), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-48s %7.2f ms, peak memory %.1f MiB -> %.1f MiB\n", "first open of the screen", firstOpenMs,
                peakBeforeScreen, peakAfterOpen);
    const char *halfGoal = neighbour ? "p99 <= 25 ms with the neighbour" : "median <= 8 ms, p99 <= 16.7 ms";
    report("tap on an item tile -> add-item dialog painted", tile, halfGoal);
    report("tap on Confirm -> line and totals painted", confirm, halfGoal);
    report("the two together", sum);
    if (alternate) {
        report("the same, no history, in alternate turns: tile", bareTile);
        report("                                       confirm", bareConfirm);
        report("                                       together", bareSum);
        std::printf("%-48s %.2f (medians of the two together)\n", "history / no history",
                    median(sum) / median(bareSum));
    }
    std::printf("the floor, each part measured in this run: a round trip %.3f ms, a durable commit %.3f ms, the "
                "dialog's paint %.3f ms, a line's paint %.3f ms (from kept cells %.3f ms)\n",
                floor.roundTrip, floor.commit, floor.dialogPaint, floor.linePaint, floor.linePaintKept);
    std::printf("%-48s %.2f ms floor, median %.2fx   goal: <= 2x\n", "  tile -> dialog: a round trip + the dialog",
                floor.tileHalf(), median(tile) / floor.tileHalf());
    std::printf("%-48s %.2f ms floor, median %.2fx   goal: <= 2x\n", "  confirm -> line: a trip + commit + a line",
                floor.confirmHalf(), median(confirm) / floor.confirmHalf());
    std::printf("%-48s %.2f ms floor, median %.2fx   goal: <= 2x\n", "  the tap",
                floor.tileHalf() + floor.confirmHalf(), median(sum) / (floor.tileHalf() + floor.confirmHalf()));
    std::printf("%-48s median %d, most %d   goal: 3\n", "round trips per tap", trips[trips.size() / 2], trips.back());
    std::printf("%s", qPrintable(reads));
    report("open the screen with 50 unsettled orders", opens);
    std::printf("%-48s %.1f MiB\n", "peak memory of the process", peakMiB());
    TDialogFactory::install(nullptr);
    return dialogs.told ? 1 : 0;
}
