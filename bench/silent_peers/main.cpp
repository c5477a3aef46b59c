// The terminal's waits on a peer that stops answering, each run once through a loopback TCP proxy that goes silent
// (the database), a sandbox back office that answers late, or a pseudo-terminal that takes nothing (the pole
// display). For every wait it prints how long it took to give up and the longest time the event loop went without
// running a timer meanwhile (the window's painting), each beside its goal; the machine's load at the start and the
// end. The tests assert only the order of these events (the window painted before the peer was released, the wait
// ended while the peer was still silent), so that they hold on a loaded machine; the durations are measured here.
//
//     scripts/bench silent_peers
//     PELVORO_TEST_PG*=... QT_QPA_PLATFORM=offscreen build/bin/bench_silent_peers
//
// Goals: the event loop never goes more than 300 ms without a timer while the terminal waits; a wait gives up within
// its deadline plus 2 s (a statement 1.5 s, the liveness check 1 s, a reconnect and a screen's call 3 s, a report's
// statement on a dead link 3 s, where its own bound is two minutes); what follows a time-out in the same action is
// told at once (under 500 ms); the day close sees its dead link within 15 s; a back-office reply that drips ends at
// its connection plus response time-outs (4 s, at most 9 s); the shutdown cancels running requests within 5 s; the
// pole display's stop ends a blocked write within 2.5 s, well before its 5 s write time-out.
#include "DayCloseFixture.h"
#include "OutletSeed.h"
#include "api/ApiHttp.h"
#include "controls/DialogFactory.h"
#include "core/DbConnection.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "core/TerminalConstants.h"
#include "displays/TwoLineDisplaySerialDataUnit.h"
#include "screenforms/MenuTileGrid.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrdersManagementUnit.h"
#include "support/MachineLoad.h"
#include "support/OrderTestOutlet.h"
#include "support/PtyPair.h"
#include "support/SandboxBackOffice.h"
#include "support/SourceTree.h"
#include "support/StallMeter.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr qint64 StallGoalMs = 300;
int missed = 0;
int errors = 0; // scenarios that went wrong, as opposed to figures beyond their goals

void header(const char *part)
{
    std::printf("\n%s\n", part);
    std::printf("| %-58s | %9s | %-15s | %13s | %-9s |\n", "wait", "gave up", "goal", "longest stall", "goal");
    std::printf("|%s|%s|%s|%s|%s|\n", QByteArray(60, '-').constData(), QByteArray(11, '-').constData(),
                QByteArray(17, '-').constData(), QByteArray(15, '-').constData(), QByteArray(11, '-').constData());
}

// One wait: how long it took (goal: between `atLeastMs` and `atMostMs`) and its longest stall (goal: 300 ms; a
// negative stall is not measured for this wait). A figure beyond its goal is marked and counted.
void row(const char *what, qint64 tookMs, qint64 atLeastMs, qint64 atMostMs, qint64 stallMs)
{
    const bool tookMet = tookMs >= atLeastMs && tookMs <= atMostMs;
    const bool stallMet = stallMs < 0 || stallMs <= StallGoalMs;
    missed += int(!tookMet) + int(!stallMet);
    const QString goal = atLeastMs > 0 ? QStringLiteral("%1-%2 ms").arg(atLeastMs).arg(atMostMs)
                                       : QStringLiteral("<= %1 ms").arg(atMostMs);
    const QString stall = stallMs < 0 ? QStringLiteral("-") : QStringLiteral("%1 ms").arg(stallMs);
    std::printf("| %-58s | %6lld ms%s| %-15s | %10s%s | %-9s |\n", what, static_cast<long long>(tookMs),
                tookMet ? " " : "!", qPrintable(goal), qPrintable(stall), stallMet ? "  " : " !",
                stallMs < 0 ? "" : "<= 300 ms");
}

// Runs `wait` with a fresh stall meter and a clock: {milliseconds, longest stall}.
std::pair<qint64, qint64> measure(const std::function<void()> &wait)
{
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    wait();
    return {clock.elapsed(), meter.longest()};
}

QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return QString();
}

// Says what went wrong with a scenario and counts it as an error (the run fails): the figures printed so far stand.
bool expect(bool ok, const QString &what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_silent_peers: %s\n", qPrintable(what));
        ++errors;
    }
    return ok;
}

void databaseLink(const TestDatabase &tdb)
{
    header("The database behind a link gone silent (one connection, no screen)");
    TcpProxy proxy(tdb.params().host, tdb.params().port);
    TDbConnectionParams p = tdb.params();
    p.host = QStringLiteral("127.0.0.1");
    p.port = proxy.port();
    p.connectTimeoutSeconds = 2;
    p.responseDeadlineMs = 1500;
    p.livenessDeadlineMs = 1000;
    InteractiveDeadline::setMs(InteractiveDeadline::MinimumMs);
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("silent"), p, &error);
        if (!expect(db.isOpen(), error))
            return;
        const auto value = [&db] { TSqlStatement(db, QStringLiteral("SELECT 2 AS v")).exec(); };
        (void)failureOf(value);

        proxy.setMode(TcpProxy::Mode::Silent);
        auto [took, stall] = measure([&] { expect(!DbConnectionAlive(db), QStringLiteral("alive on a silent link")); });
        row("the liveness check (deadline 1 s)", took, 0, 1000 + 4000, stall);
        proxy.setMode(TcpProxy::Mode::Forward);
        (void)DbReopenIfLost(db);
        QCoreApplication::processEvents();
        (void)DbReopenIfLost(db);

        proxy.setMode(TcpProxy::Mode::Silent);
        std::tie(took, stall) = measure([&] { expect(!failureOf(value).isEmpty(), QStringLiteral("answered")); });
        row("a statement (deadline 1.5 s)", took, 1500, 1500 + 2000, stall);
        std::tie(took, stall) = measure([&] { expect(!failureOf(value).isEmpty(), QStringLiteral("answered")); });
        row("the next statement of the same action, told at once", took, 0, 500, -1);
        QCoreApplication::processEvents();
        std::tie(took, stall) = measure([&] { expect(!failureOf(value).isEmpty(), QStringLiteral("reached")); });
        row("the next action's reconnect (interactive deadline 3 s)", took, 0, 3000 + 2000, stall);
        proxy.setMode(TcpProxy::Mode::Forward);
    }
    DbConnection::close(QStringLiteral("silent"));

    p.statementTimeoutMs = 120000;
    p.responseDeadlineMs = 3000;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("report"), p, &error);
        if (!expect(db.isOpen(), error))
            return;
        proxy.setMode(TcpProxy::Mode::Silent);
        const TLongCallScope longCalls(db);
        const auto [took, stall] = measure(
            [&] { (void)failureOf([&db] { TSqlStatement(db, QStringLiteral("SELECT pg_sleep(8)")).exec(); }); });
        row("a report's statement of 8 s (its bound 2 min, liveness 3 s)", took, 0, 6000, stall);
    }
    DbConnection::close(QStringLiteral("report"));
    InteractiveDeadline::setMs(InteractiveDeadline::DefaultMs);
}

// Confirms the add-item dialog without showing it and keeps the messages.
class TQuietDialogs : public TDialogFactory
{
public:
    QStringList messages;
    int exec(QDialog &dialog) override
    {
        if (auto *form = dynamic_cast<TNeoQtyForm *>(&dialog)) {
            form->Confirm();
            return form->result();
        }
        return QDialog::Rejected;
    }
    void message(QWidget *, const QString &text, QMessageBox::Icon) override { messages << text; }
};

void ordersScreen(TestDatabase &tdb)
{
    header("The orders screen on the demo outlet, its database link gone silent (interactive deadline 3 s)");
    QSqlDatabase seedDb = OrderTestOutlet::connect(tdb, QStringLiteral("seed"));
    TDemoOutlet demo;
    TSeedResult seeded;
    QString why;
    if (!expect(loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, &why) &&
                    seedDemoOutlet(seedDb, demo, QDate::currentDate(), &seeded, &why),
                why))
        return;
    TcpProxy proxy(tdb.params().host, tdb.params().port);
    InteractiveDeadline::setMs(InteractiveDeadline::MinimumMs);
    const OrderTestOutlet::ProxiedConnection proxied(tdb.params(), proxy, QStringLiteral("screen"),
                                                     InteractiveDeadline::ms());
    if (!expect(proxied.db.isOpen(), proxied.error))
        return;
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
    engine.setConnection(proxied.db);
    engine.setContext(context);
    TTerminalScope scope;
    scope.Connection = proxied.db;
    scope.Tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
    scope.LoggedIn_Waiter_ID = QStringLiteral("17");
    scope.LoggedIn_Waiter_Name = context.LoggedIn_Waiter_Name;
    scope.MyRoles = roles;
    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
    TQuietDialogs dialogs;
    TDialogFactory::install(&dialogs);
    {
        auto form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::Takeaway, scope, &engine, options);
        form->resize(1024, 768);
        form->show();
        QCoreApplication::processEvents();
        QTest::mouseClick(form->btn_Open, Qt::LeftButton);
        QCoreApplication::processEvents();
        TMenuTile *tile = form->grd_Items->count() > 0 ? form->grd_Items->tileOf(0) : nullptr;
        if (expect(tile, QStringLiteral("no item on the screen"))) {
            QTest::mouseClick(tile, Qt::LeftButton);
            proxy.setMode(TcpProxy::Mode::Silent);
            auto [took, stall] = measure([&] { QTest::mouseClick(tile, Qt::LeftButton); });
            expect(!dialogs.messages.isEmpty(), QStringLiteral("the tap on a silent link said nothing"));
            row("a tap on an item tile", took, 0, 3000 + 2000, stall);
            (void)QTest::qWaitFor([] { return !PgReopeningHeld(); }, 10000);
            std::tie(took, stall) = measure([&] { QTest::mouseClick(form->btn_Refresh, Qt::LeftButton); });
            row("Refresh, at the next action", took, 0, 3000 + 2000, stall);
        }
        proxy.setMode(TcpProxy::Mode::Forward);
        form->hide();
    }
    TDialogFactory::install(nullptr);
    InteractiveDeadline::setMs(InteractiveDeadline::DefaultMs);
}

void backOffice()
{
    header("The back office answering late");
    SandboxBackOffice sandbox;
    if (!expect(sandbox.isRunning(), sandbox.errorString()))
        return;
    const QString health = QStringLiteral("GeneralUtilities/GetApiStatus");
    sandbox.configureClients(4000);
    sandbox.setAnswerDelay(20000);
    auto [took, stall] = measure([&] { (void)TApiHttp::Shared()->GetSync(health, {}, 3000); });
    row("a screen's request answered 20 s late (its deadline 3 s)", took, 0, 3000 + 2000, stall);
    sandbox.setAnswerDelay(0);

    SandboxAnswer drip{200, QByteArray(200, 'x'), QStringLiteral("application/octet-stream")};
    drip.dripIntervalMs = 2000;
    sandbox.script(health, drip);
    TApiHttp::Shared()->Configure(sandbox.baseUrl(), sandbox.licenseCode(), sandbox.deviceToken(),
                                  QStringLiteral("Pelvoro"), 1000, 3000);
    std::tie(took, stall) = measure([&] { (void)TApiHttp::Shared()->GetSync(health); });
    row("a reply dripping a byte every 2 s (time-outs 1 s + 3 s)", took, 3500, 9000, stall);

    drip.dripIntervalMs = 500;
    sandbox.script(health, drip);
    sandbox.configureClients(30000);
    for (int i = 0; i < 3; ++i)
        TApiHttp::Shared()->GetAsync(health, {}, nullptr, [](const THttpResult &) {});
    (void)sandbox.waitForArrival(health, 3, 10000);
    std::tie(took, stall) = measure([] { expect(TApiHttp::ShutDown(10000), QStringLiteral("still running")); });
    row("the shutdown with three such requests running", took, 0, 5000, -1);
    TApiHttp::InitialiseUnit();
}

void dayClose(TestDatabase &tdb)
{
    using namespace DayCloseFixture;
    header("The day close of 400 orders, its database link gone silent after 20 (interactive deadline 3 s)");
    constexpr int Orders = 400;
    QSqlDatabase db = OrderTestOutlet::connect(tdb, QStringLiteral("terminal"));
    seedDay(db, Orders);
    QTemporaryDir sandboxDir;
    auto sandbox = startSandbox(sandboxDir);
    if (!expect(sandbox && sandbox->isRunning(), QStringLiteral("no sandbox back office")))
        return;
    sandbox->setAnswerDelay(8);
    TcpProxy proxy(tdb.params().host, tdb.params().port);
    InteractiveDeadline::setMs(InteractiveDeadline::MinimumMs);
    TDbConnectionParams params = tdb.params();
    params.host = QStringLiteral("127.0.0.1");
    params.port = proxy.port();
    params.statementTimeoutMs = 120000;
    params.responseDeadlineMs = InteractiveDeadline::ms();
    {
        QSqlDatabase linked = DbConnection::open(QStringLiteral("through-proxy"), params);
        linked.setNumericalPrecisionPolicy(QSql::HighPrecision);
        TCloseDayOptions options;
        options.clock = [] { return QDateTime::currentDateTime(); };
        TCloseDayService service(scope(linked), options);
        if (expect(service.Prepare(), QStringLiteral("the close did not prepare"))) {
            StallMeter meter;
            QElapsedTimer sinceSilence;
            int travelled = 0;
            QObject::connect(&service, &TCloseDayService::logLine, [&](const QString &text, bool) {
                if (!sinceSilence.isValid() && text.endsWith(QLatin1String(": OK")) && ++travelled == 20) {
                    proxy.setMode(TcpProxy::Mode::Silent);
                    meter.restart();
                    sinceSilence.start();
                }
                // As its dialog does: the window paints after every line of the log.
                QCoreApplication::processEvents();
            });
            const TCloseDayRunResult result = service.UploadAndClose();
            expect(result.Outcome == TCloseDayOutcome::UploadErrors, QStringLiteral("the close did not stop"));
            if (expect(sinceSilence.isValid(), QStringLiteral("the link never went silent")))
                row("the upload, from the silence to its end", sinceSilence.elapsed(), 0, 15000, meter.longest());
            QCoreApplication::processEvents();
            const auto [took, stall] = measure([&] { expect(!service.Prepare(), QStringLiteral("prepared")); });
            row("the next Prepare on the dead link", took, 0, InteractiveDeadline::ms() + 3000, stall);
        }
        proxy.setMode(TcpProxy::Mode::Forward);
    }
    DbConnection::close(QStringLiteral("through-proxy"));
    InteractiveDeadline::setMs(InteractiveDeadline::DefaultMs);
}

void poleDisplay()
{
    header("The pole display on a pseudo-terminal that takes nothing");
    PtyPair pty;
    if (!expect(pty.isOpen(), pty.error()))
        return;
    TTwoLineDisplayHelper::Options options;
    options.retryPauseMs = 200;
    auto display = std::make_unique<TTwoLineDisplayHelper>(pty.devicePath(), options);
    (void)QTest::qWaitFor([&] { return display->State() == dsOnline; }, 10000);
    display->ShowLines(QString(1 << 20, u'x'), QString());
    (void)QTest::qWaitFor([&] { return pty.pendingBytes() > 0; }, 10000);
    const auto [took, stall] = measure([&] {
        display->RequestStop();
        (void)QTest::qWaitFor([&] { return display->State() == dsStopped; }, 10000);
        display.reset();
    });
    row("the stop of a blocked write (its write time-out 5 s)", took, 0, 2500, -1);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (app.arguments().size() > 1) {
        std::fprintf(stderr, "usage: bench_silent_peers (scripts/bench silent_peers)\n");
        return 2;
    }
    const QString loadAtStart = MachineLoad::average();
    TApiHttp::InitialiseUnit();
    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb) {
        std::fprintf(stderr, "bench_silent_peers: %s\n", qPrintable(why));
        return 1;
    }
    tdb->applySchema();
    databaseLink(*tdb);
    ordersScreen(*tdb);
    backOffice();
    auto closeDb = TestDatabase::create(&why);
    if (expect(closeDb != nullptr, why)) {
        closeDb->applySchema();
        dayClose(*closeDb);
    }
    poleDisplay();
    std::printf("\nload average at the start %s, at the end %s (%ld CPUs); %d figure%s beyond %s goal (marked !)\n",
                qPrintable(loadAtStart), qPrintable(MachineLoad::average()), sysconf(_SC_NPROCESSORS_ONLN), missed,
                missed == 1 ? "" : "s", missed == 1 ? "its" : "their");
    // A figure beyond its goal is the machine's to explain; a scenario that went wrong is the terminal's.
    if (errors > 0) {
        std::fprintf(stderr, "bench_silent_peers: %d scenario%s went wrong\n", errors, errors == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
