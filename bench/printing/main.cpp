// Printing from the orders screen (offscreen, the demo outlet) to a print server of the bench's own (cupsd with an
// 80 mm queue), through the terminal's print spooler and printing modules as the terminal wires them.
//
// 1. The print server hangs (stopped, so that it takes connections and answers nothing) while the cashier sends a
//    direct delivery to the kitchen, prints its check and closes it with the tax invoice and the accountant copy: the
//    longest time the main thread went without running a timer, from before the first tap until every paper of the
//    round has failed (the spooler's deadline) and been told. The server then answers again, and every paper printed
//    with Retry.
// 2. The print server answers: the time from the tap on Kitchen to the print server's taking the chit's job.
//
//     scripts/bench printing [--rounds N] [--sends N]
//     PELVORO_TEST_PG*=... QT_QPA_PLATFORM=offscreen build/bin/bench_printing [--rounds N] [--sends N]
//
// Goal: the longest stall of the main thread at most 50 ms while the papers of a send, a check and a close wait on a
// hung print server. The tap -> chit taken figure is reported.
#include "OutletSeed.h"
#include "controls/DialogFactory.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalConstants.h"
#include "printdialogs/PrintOutcomePresenter.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screens/PostCloseOutputsController.h"
#include "support/CupsServer.h"
#include "support/MachineLoad.h"
#include "support/OrderTestOutlet.h"
#include "support/SourceTree.h"
#include "support/StallMeter.h"
#include "support/TestDatabase.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString Station = QStringLiteral("receipt");

// Confirms the add-item dialog without showing it; any message is an error the bench met.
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
    bool told = false;
};

void report(const char *what, std::vector<double> ms, const char *goal)
{
    std::sort(ms.begin(), ms.end());
    const double p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    std::printf("%-52s n=%3zu  median %8.2f ms  p99 %8.2f ms  most %8.2f ms  %s\n", what, ms.size(), ms[ms.size() / 2],
                p99, ms.back(), goal);
}

int fail(const QString &why)
{
    std::fprintf(stderr, "bench_printing: %s\n", qPrintable(why));
    return 1;
}

// Adds the time of its scope to `*total`, in milliseconds.
struct TTimed {
    explicit TTimed(double *total) : total(total) { timer.start(); }
    ~TTimed() { *total += double(timer.nsecsElapsed()) / 1e6; }
    double *total;
    QElapsedTimer timer;
};

struct TBench {
    std::unique_ptr<TestDatabase> tdb;
    QSqlDatabase db;
    TDemoOutlet demo;
    TTerminalScope scope;
    std::unique_ptr<TSharedOrderFunctionsHelper> engine;
    std::unique_ptr<TPrintSpooler> spooler;
    std::unique_ptr<TPrintOutcomePresenter> presenter;
    std::unique_ptr<TKitchenPrintingDataModule> kitchen;
    std::unique_ptr<TReceiptPrintingDataModule> receipts;
    std::unique_ptr<TAccountantCopyPrintingDataModule> copies;
    std::unique_ptr<TOrdersManagementForm> form;
    QStringList prompts;
    // The main thread's time in the printing modules: the paper laid out and handed to the spooler.
    double printingMs = 0;

    bool prepare(QString *why)
    {
        tdb = TestDatabase::create(why);
        if (!tdb)
            return false;
        tdb->applySchema();
        db = OrderTestOutlet::connect(*tdb, QStringLiteral("bench"));
        TSeedResult seeded;
        if (!loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, why) ||
            !seedDemoOutlet(db, demo, QDate::currentDate(), &seeded, why))
            return false;
        const QStringList roles = {TRoleIds::Waiter_OpenNewOrder, TRoleIds::Waiter_AddItemToOrder,
                                   TRoleIds::Waiter_SendToKitchen, TRoleIds::Cashier_CanCloseOrder,
                                   TRoleIds::Cashier_PrintCustomerCheck};
        TOrderEngineContext context;
        context.Customer_ID = QString::number(demo.customerId);
        context.Restaurant_ID = QString::number(demo.restaurantId);
        context.Outlet_ID = QString::number(demo.outletId);
        context.LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
        context.MyRoles = roles;
        context.Currency_Decimals = 2;
        context.Sales_VAT_Percentage = TPercentage::fromUnits(15);
        context.PrintingOptions = PrintingOption::ReceiptPrinter;
        context.ThisStationPrinter = Station;
        context.Station_Name = QStringLiteral("till-1");
        context.Report_Header = demo.restaurantName;
        engine = std::make_unique<TSharedOrderFunctionsHelper>();
        engine->setConnection(db);
        engine->setContext(context);
        scope.Connection = db;
        scope.Tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
        scope.LoggedIn_Waiter_ID = QStringLiteral("17");
        scope.LoggedIn_Waiter_Name = context.LoggedIn_Waiter_Name;
        scope.MyRoles = roles;
        scope.Currency_Decimals = 2;
        scope.Sales_VAT_Percentage = TPercentage::fromUnits(15);
        scope.Report_Header = demo.restaurantName;
        scope.PrintingOptions = PrintingOption::ReceiptPrinter;
        scope.ThisStationPrinter = Station;
        scope.Station_Name = context.Station_Name;

        // The spooler as the terminal makes it: its own limits.
        spooler =
            std::make_unique<TPrintSpooler>(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs()));
        presenter = std::make_unique<TPrintOutcomePresenter>(*spooler);
        presenter->setPrompt([this](const QString &text, bool) {
            prompts << text;
            return false;
        });
        presenter->setNotice([this](const QString &text) { prompts << text; });
        const auto provider = [this] {
            TPrintingScope p;
            p.Terminal = scope;
            p.Receipt_Language = QStringLiteral("en");
            p.Receipt_Header = demo.restaurantName;
            p.PrintAccountantCopy = true;
            p.Spooler = spooler.get();
            return p;
        };
        kitchen = std::make_unique<TKitchenPrintingDataModule>(provider);
        receipts = std::make_unique<TReceiptPrintingDataModule>(provider, engine.get());
        copies = std::make_unique<TAccountantCopyPrintingDataModule>(provider);

        TOrdersManagementOptions options;
        options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
        options.spooler = spooler.get();
        options.commands.printKitchenChit = [this](const TOrderKitchenSendInfo &info) {
            const TTimed timed(&printingMs);
            return kitchen->PrintKitchenOrder(info);
        };
        options.commands.printVoidChit = [this](const TOrderVoidInfo &info) { return kitchen->PrintKitchenVoid(info); };
        options.commands.printReceipt = [this](qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose,
                                               const TPaperNotice &notice) {
            const TTimed timed(&printingMs);
            return receipts->PrintCustomerReceipt(id, paper, purpose, notice);
        };
        // A direct delivery: the order kind that has a check, opened without a table.
        options.dialogs.deliveryAddress = [](TMoney charges) {
            return std::optional<TDeliveryAddressChoice>(
                TDeliveryAddressChoice{1, QStringLiteral("Guest"), QStringLiteral("0500000000"), charges});
        };
        options.dialogs.paymentType = [] { return std::optional<TPaymentTypeChoice>(TPaymentTypeChoice::Single); };
        options.dialogs.closeSingle = [](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
            return TSinglePaymentChoice{request.Total,          request.Total, TMoney(),
                                        QStringLiteral("Card"), 10301001,      QStringLiteral("Card Terminal")};
        };
        options.dialogs.postCloseOutputs = [this](int kind, qint64 masterId) {
            TPostCloseContext context{scope, {}, {}};
            context.ports.printReceipt = [this](qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose,
                                                const TPaperNotice &notice) {
                const TTimed timed(&printingMs);
                return receipts->PrintCustomerReceipt(id, paper, purpose, notice);
            };
            context.ports.printAccountantCopy = [this](qint64 id, bool force, const TPaperNotice &notice) {
                const TTimed timed(&printingMs);
                return copies->PrintAccountantCopy(id, force, notice);
            };
            TPostCloseOutputsController outputs(context);
            TPostClosePrintSelection selection;
            selection.PrintTaxInvoice = true;
            selection.PrintAccountantCopy = true;
            outputs.Run(masterId, kind, selection, {});
            return outputs.WarningMessage();
        };
        form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::DirectDelivery, scope, engine.get(), options);
        form->resize(1024, 768);
        form->show();
        QCoreApplication::processEvents();
        return true;
    }

    // A new direct delivery with three lines, on the screen.
    bool newOrder()
    {
        QTest::mouseClick(form->btn_Open, Qt::LeftButton);
        QCoreApplication::processEvents();
        const int tiles = std::min(3, form->grd_Items->count());
        for (int i = 0; i < tiles; ++i) {
            QTest::mouseClick(form->grd_Items->tileOf(i), Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        return form->grd_Lines->model()->rowCount() == tiles && tiles > 0;
    }

    int unsentLines() const
    {
        return OrderTestOutlet::scalar(db, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent = 0"))
            .toInt();
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int rounds = 5, sends = 30;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--sends") && i + 1 < args.size())
            sends = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: bench_printing [--rounds N] [--sends N]\n");
            return 2;
        }
    }
    QString why;
    if (!TCupsServer::available(&why))
        return fail(why);
    const QString loadAtStart = MachineLoad::average();
    TCupsServer cups;
    if (!cups.isRunning() || !cups.addQueue(Station, TCupsServer::TPaper::Roll80))
        return fail(cups.error());
    TBench bench;
    if (!bench.prepare(&why))
        return fail(why);
    FormatSettings::ApplyFormatSettings(2);
    TConfirmingDialogs dialogs;
    TDialogFactory::install(&dialogs);

    // 1. The print server hangs through a send, a check and a close.
    std::vector<double> stalls, kitchenTaps, checkTaps, closeTaps, handing;
    int printedAfterwards = 0;
    for (int round = 0; round < rounds; ++round) {
        if (!bench.newOrder())
            return fail(QStringLiteral("the order's lines did not show"));
        const int jobsBefore = int(cups.jobs(Station).size());
        bench.prompts.clear();
        if (!cups.hold())
            return fail(cups.error());
        bench.printingMs = 0;
        StallMeter meter(2);
        QTest::qWait(50);
        meter.restart();
        const auto timedTap = [&](QPushButton *button, std::vector<double> *ms) {
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(button, Qt::LeftButton);
            ms->push_back(double(timer.nsecsElapsed()) / 1e6);
            QTest::qWait(100); // the cashier's next tap comes a moment later
        };
        timedTap(bench.form->btn_Kitchen, &kitchenTaps);
        if (bench.unsentLines() != 0)
            return fail(QStringLiteral("the send did not reach the database"));
        timedTap(bench.form->btn_Check, &checkTaps);
        timedTap(bench.form->btn_Close, &closeTaps);
        const int papers = int(bench.spooler->papers().size());
        handing.push_back(bench.printingMs);
        const bool allFailed = QTest::qWaitFor(
            [&] {
                const QList<TPaperStatus> list = bench.spooler->papers();
                return !bench.prompts.isEmpty() && std::all_of(list.begin(), list.end(), [](const TPaperStatus &p) {
                    return p.State == TPaperState::Failed;
                });
            },
            60000);
        QTest::qWait(100);
        stalls.push_back(double(meter.longest()));
        if (!allFailed || papers < 4)
            return fail(QStringLiteral("round %1: %2 papers, not all told failed").arg(round + 1).arg(papers));
        if (bench.prompts.size() != 1)
            return fail(
                QStringLiteral("round %1: %2 prompts for one hung server").arg(round + 1).arg(bench.prompts.size()));
        // The server answers again: Retry prints every paper, once.
        if (!cups.release())
            return fail(cups.error());
        for (const TPaperStatus &paper : bench.spooler->papers())
            bench.spooler->retry(paper.Id);
        if (!QTest::qWaitFor([&] { return bench.spooler->papers().isEmpty(); }, 60000) ||
            cups.waitForJobs(Station, jobsBefore + papers).size() != jobsBefore + papers)
            return fail(QStringLiteral("round %1: the papers were not printed on Retry").arg(round + 1));
        printedAfterwards += papers;
    }

    // 2. The print server answers: tap -> the chit's job taken.
    std::vector<double> taken;
    bool accepted = false;
    int marksBefore = 0;
    // The kitchen module marks its chit as taken the moment the spooler hears CUPS took the job.
    QObject::connect(bench.spooler.get(), &TPrintSpooler::papersChanged, bench.spooler.get(),
                     [&] { accepted = accepted || bench.kitchen->journal().pending() > marksBefore; });
    for (int i = 0; i < sends; ++i) {
        if (!bench.newOrder())
            return fail(QStringLiteral("the order's lines did not show"));
        bench.kitchen->journal().flush();
        marksBefore = bench.kitchen->journal().pending();
        accepted = false;
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(bench.form->btn_Kitchen, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return accepted; }, 30000))
            return fail(QStringLiteral("the print server did not take the chit"));
        taken.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!QTest::qWaitFor([&] { return bench.spooler->papers().isEmpty(); }, 30000))
            return fail(QStringLiteral("the chit was not printed"));
    }

    std::printf("printing from the orders screen, demo outlet, 1024x768 offscreen, a cupsd of its own with an 80 mm "
                "queue\n");
    std::printf("%-52s %s at the start, %s at the end (1, 5, 15 minutes)\n", "the machine's load",
                qPrintable(loadAtStart), qPrintable(MachineLoad::average()));
    std::printf("print server hung: kitchen send, check, close (tax invoice, accountant copy); %d rounds, %d papers "
                "printed on Retry afterwards\n",
                rounds, printedAfterwards);
    report("longest main-thread stall of a round", stalls, "goal <= 50 ms");
    report("  tap Kitchen -> back to the cashier", kitchenTaps, "");
    report("  tap Check -> back to the cashier", checkTaps, "");
    report("  tap Close -> back to the cashier", closeTaps, "");
    report("  of the three taps, in the printing modules", handing, "(laid out and handed to the spooler)");
    report("tap Kitchen -> chit taken by cupsd", taken, "reported");
    TDialogFactory::install(nullptr);
    return dialogs.told ? 1 : 0;
}
