// The orders screen with the station's print server hung: the kitchen send, the check and the close each return at
// once and the screen answers the next tap, while every paper waits for the server; released, the server prints them
// all and the outcomes come only then.
#include "OrdersScreenFixture.h"
#include "controls/StyleManagerUnit.h"
#include "printdialogs/PrintOutcomePresenter.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screens/PostCloseOutputsController.h"
#include "support/CupsServer.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// Names both the CUPS queue that init creates and the terminal's ThisStationPrinter, so this
// station's papers land on that queue and m_cups->jobs(Station) counts them.
const QString Station = QStringLiteral("receipt");
// A fixed server time handed to each screen as its clock, so what the screen shows does not depend
// on when the test runs.
const QDateTime Noon(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

} // namespace

class tst_PrintingStall : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    // Skips every case when no CUPS server can run on this machine; otherwise seeds the demo data
    // and starts one CUPS server that all cases share.
    void initTestCase();
    void init();
    void cleanup();

    void screenAnswersWhileThePrintServerHangs();
    void papersNotPrintedShowOnTheScreen_data();
    void papersNotPrintedShowOnTheScreen();

private:
    // Builds the printing settings the data modules ask for, on each call.
    TPrintingScope printingScope() const;

    // Lives for the whole test case; each case gets a fresh queue on it in init.
    std::unique_ptr<TCupsServer> m_cups;
    // Rebuilt for each case, and replaced once more inside papersNotPrintedShowOnTheScreen; the
    // modules still reach the current one, because printingScope reads m_spooler at each call.
    std::unique_ptr<TPrintSpooler> m_spooler;
    std::unique_ptr<TPrintOutcomePresenter> m_presenter;
    std::unique_ptr<TKitchenPrintingDataModule> m_kitchen;
    std::unique_ptr<TReceiptPrintingDataModule> m_receipts;
    std::unique_ptr<TAccountantCopyPrintingDataModule> m_copies;
    // Texts of every prompt and notice the presenter raised; the first test expects none.
    QStringList m_prompts;
};

// Runs once, before any case.
void tst_PrintingStall::initTestCase()
{
    QString why;
    if (!TCupsServer::available(&why))
        QSKIP(qPrintable(why));
    // Set before any form is built, so every screen and picture in this run uses one style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    if (!seedDemo())
        return;
    m_cups = std::make_unique<TCupsServer>();
    // Fails here, with the server's own error, rather than later at addQueue.
    QVERIFY2(m_cups->isRunning(), qPrintable(m_cups->error()));
}

// Takes the fixture's scope and adds this station's receipt printer, English receipts under the
// restaurant's name, the accountant copy and the spooler current at the moment of the call.
TPrintingScope tst_PrintingStall::printingScope() const
{
    TPrintingScope p;
    p.Terminal = scope();
    p.Terminal.ThisStationPrinter = Station;
    p.Terminal.PrintingOptions = PrintingOption::ReceiptPrinter;
    p.Receipt_Language = QStringLiteral("en");
    p.Receipt_Header = m_demo.restaurantName;
    p.PrintAccountantCopy = true;
    p.Spooler = m_spooler.get();
    return p;
}

// Runs before each case: fresh demo data, a fresh queue on the shared server, and a new spooler,
// presenter and data modules.
void tst_PrintingStall::init()
{
    resetDemo();
    // Adds the role named for printing the customer check; the first test expects the check to be
    // printed.
    m_roles << TRoleIds::Cashier_PrintCustomerCheck;
    m_context.PrintingOptions = PrintingOption::ReceiptPrinter;
    m_context.ThisStationPrinter = Station;
    // The queue is removed and its jobs forgotten before it is added again, so job counts in each
    // case start at zero.
    m_cups->removeQueue(Station);
    m_cups->forgetJobs(Station);
    QVERIFY2(m_cups->addQueue(Station, TCupsServer::TPaper::Roll80), qPrintable(m_cups->error()));
    // The papers wait for the server as long as it takes here: the test releases it.
    TPrintSpooler::TLimits limits;
    // 120000 ms, twice the 60000 ms the first test waits for the spooler to empty after release.
    limits.batchMs = 120000;
    m_spooler =
        std::make_unique<TPrintSpooler>(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs()), limits);
    // Built on the spooler by reference; cleanup resets it before that spooler.
    m_presenter = std::make_unique<TPrintOutcomePresenter>(*m_spooler);
    m_prompts.clear();
    // Records each prompt and answers false, so no prompt can block the screen, and any prompt
    // shows up in m_prompts.
    m_presenter->setPrompt([this](const QString &text, bool) {
        m_prompts << text;
        return false;
    });
    m_presenter->setNotice([this](const QString &text) { m_prompts << text; });
    // A provider rather than a fixed scope, so each print asks printingScope again and picks up
    // the spooler at that moment.
    const auto provider = [this] { return printingScope(); };
    m_kitchen = std::make_unique<TKitchenPrintingDataModule>(provider);
    m_receipts = std::make_unique<TReceiptPrintingDataModule>(provider, m_engine.get());
    m_copies = std::make_unique<TAccountantCopyPrintingDataModule>(provider);
}

// Resets the data modules first, then the presenter, and the spooler last, each before what it was
// built on.
void tst_PrintingStall::cleanup()
{
    // A case that failed while the server hung leaves it answering for the next.
    QVERIFY(m_cups->release());
    m_copies.reset();
    m_receipts.reset();
    m_kitchen.reset();
    m_presenter.reset();
    m_spooler.reset();
}

// Holds the server, taps Kitchen, Check and Close, checks each took effect in the database and the
// screen still answers, then releases the server and checks all four papers print only afterwards.
void tst_PrintingStall::screenAnswersWhileThePrintServerHangs()
{
    addDemoOrder(501, TOrderKind::DirectDelivery);
    addDemoLine(501, 9001, 1201, 103, QStringLiteral("Classic Beef Burger"), QStringLiteral("51.00"));
    addDemoLine(501, 9002, 1301, 104, QStringLiteral("Fresh Orange Juice"), QStringLiteral("15.00"));
    // The order's totals must be worked out before the screen can send, check or close it.
    QVERIFY(m_engine->RecalculateOrder(501).isOk());

    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
    options.settings.serverUtcClock = [] { return Noon; };
    options.spooler = m_spooler.get();
    options.commands.printKitchenChit = [this](const TOrderKitchenSendInfo &info) {
        return m_kitchen->PrintKitchenOrder(info);
    };
    options.commands.printVoidChit = [this](const TOrderVoidInfo &info) { return m_kitchen->PrintKitchenVoid(info); };
    options.commands.printReceipt = [this](qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose,
                                           const TPaperNotice &notice) {
        return m_receipts->PrintCustomerReceipt(id, paper, purpose, notice);
    };
    options.dialogs.paymentType = [] { return std::optional<TPaymentTypeChoice>(TPaymentTypeChoice::Single); };
    // Answers every single-payment dialog at once with the request's total, so the close needs no
    // tap.
    options.dialogs.closeSingle = [](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        return TSinglePaymentChoice{request.Total,          request.Total, TMoney(),
                                    QStringLiteral("Card"), 10301001,      QStringLiteral("Card Terminal")};
    };
    // The post-close outputs: the tax invoice and the accountant copy, as ticked in its dialog.
    options.dialogs.postCloseOutputs = [this](int kind, qint64 masterId) {
        // The same print ports as the screen's commands, so the tax invoice and accountant copy go
        // through the same spooler as the chit and the check.
        TPostCloseContext context{scope(), {}, {}};
        context.ports.printReceipt = [this](qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose,
                                            const TPaperNotice &notice) {
            return m_receipts->PrintCustomerReceipt(id, paper, purpose, notice);
        };
        context.ports.printAccountantCopy = [this](qint64 id, bool force, const TPaperNotice &notice) {
            return m_copies->PrintAccountantCopy(id, force, notice);
        };
        TPostCloseOutputsController outputs(context);
        TPostClosePrintSelection selection;
        selection.PrintTaxInvoice = true;
        selection.PrintAccountantCopy = true;
        outputs.Run(masterId, kind, selection, {});
        // An empty warning lets the close end without a message, which the checks on
        // dialogs.messages() expect.
        return outputs.WarningMessage();
    };
    // Catches the message boxes the screen would show, so none waits for a tap and each can be
    // checked.
    ScriptedDialogs dialogs;
    auto form =
        TOrdersManagementForm::CreateWithOrderKind(TOrderKind::DirectDelivery, scope(), m_engine.get(), options);
    form->setWindowFlags(Qt::Widget);
    form->resize(1024, 768);
    form->show();
    // Lets the shown form load its orders list before the row count is read.
    QCoreApplication::processEvents();
    QCOMPARE(form->lst_Orders->model()->rowCount(), 1);

    // A time line of the test: the steps it takes and each paper as it settles. The first five
    // must come before any paper.
    QStringList events;
    // The spooler is both sender and context, so the connection ends with the spooler. A settled
    // paper is recorded as "printed " plus its caption, or as "not printed".
    connect(m_spooler.get(), &TPrintSpooler::paperSettled, m_spooler.get(), [&](qint64 id) {
        const std::optional<TPaperStatus> paper = m_spooler->paper(id);
        events << (paper && paper->State == TPaperState::Printed ? QStringLiteral("printed ") + paper->Caption
                                                                 : QStringLiteral("not printed"));
    });

    QVERIFY(m_cups->hold());
    QTest::mouseClick(form->btn_Kitchen, Qt::LeftButton);
    events << QStringLiteral("kitchen returned");
    // Both lines are marked sent while the held server has printed nothing: the send does not wait
    // for the paper.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent = 1")).toInt(), 2);
    // One chit waits with no Accepted_At while the server is held; the same count is 0 at the end
    // of the test.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KitchenChits WHERE Accepted_At IS NULL")).toInt(), 1);
    QTest::mouseClick(form->btn_Check, Qt::LeftButton);
    events << QStringLiteral("check returned");
    QCOMPARE(
        scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = 501")).toString().trimmed(),
        TFinancialStatus::Check);
    QTest::mouseClick(form->btn_Close, Qt::LeftButton);
    events << QStringLiteral("close returned");
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
    QCOMPARE(
        scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = 501")).toString().trimmed(),
        TFinancialStatus::Closed);
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));

    // The next tap is answered, and the event loop runs its timers, while the server still says nothing.
    bool timerRan = false;
    // A zero-delay timer fires only once control is back in the event loop; qWaitFor runs the loop
    // for up to 5000 ms, so a loop blocked by printing fails here.
    QTimer::singleShot(0, [&] { timerRan = true; });
    QVERIFY(QTest::qWaitFor([&] { return timerRan; }, 5000));
    QTest::mouseClick(form->btn_Refresh, Qt::LeftButton);
    events << QStringLiteral("next tap answered");
    // The closed order has left the list.
    QCOMPARE(form->lst_Orders->model()->rowCount(), 0);
    // Four papers are waiting: the kitchen chit, the check, the tax invoice and the accountant
    // copy.
    QCOMPARE(m_spooler->papers().size(), 4);
    // While papers wait, the print-queue button is either hidden or reads "Printing".
    QVERIFY(form->btn_PrintQueue->isHidden() || form->btn_PrintQueue->text().startsWith(QLatin1String("Printing")));
    // Nothing has reached the held server's queue.
    QCOMPARE(m_cups->jobs(Station).size(), 0);

    events << QStringLiteral("released");
    QVERIFY(m_cups->release());
    // Waits up to 60000 ms for every paper to leave the spooler.
    QVERIFY(QTest::qWaitFor([this] { return m_spooler->papers().isEmpty(); }, 60000));
    QCOMPARE(m_cups->waitForJobs(Station, 4).size(), 4);
    QCOMPARE(events.mid(0, 5),
             (QStringList{"kitchen returned", "check returned", "close returned", "next tap answered", "released"}));
    // The order in which the papers settle is not fixed, so they are sorted before the compare.
    QStringList printed = events.mid(5);
    printed.sort();
    QCOMPARE(printed, (QStringList{"printed Accountant copy, order 501", "printed Check, order 501",
                                   "printed Kitchen chit, order 501", "printed Tax invoice, order 501"}));
    QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.join(u'\n')));
    QVERIFY(form->btn_PrintQueue->isHidden());
    // The chit is marked as taken.
    QVERIFY(m_kitchen->journal().flush());
    // Zero chits without Accepted_At now, against one while the server was held.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KitchenChits WHERE Accepted_At IS NULL")).toInt(), 0);
}

// One row per screen size; each row compares against its own picture.
void tst_PrintingStall::papersNotPrintedShowOnTheScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void tst_PrintingStall::papersNotPrintedShowOnTheScreen()
{
    // A chit that did not print (the station's print service is not running) shows on the screen, a finger's target,
    // until it is printed or given up.
    QFETCH(QSize, size);
    // A sink pointed at a socket path under the temp directory, where no print service answers, so
    // the chit fails to print. The data modules reach this spooler through printingScope.
    m_spooler = std::make_unique<TPrintSpooler>(std::make_shared<TQtReportOutputSink>(
        TQtReportOutputSink::TDialogs(), QDir::temp().filePath(QStringLiteral("pelvoro-no-cups/cups.sock"))));
    m_presenter = std::make_unique<TPrintOutcomePresenter>(*m_spooler);
    m_presenter->setBetweenActions([] { return false; }); // told later: the screen shows it meanwhile
    addDemoOrder(501, TOrderKind::DirectDelivery);
    addDemoLine(501, 9001, 1201, 103, QStringLiteral("Classic Beef Burger"), QStringLiteral("51.00"));
    QVERIFY(m_engine->RecalculateOrder(501).isOk());
    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
    options.settings.serverUtcClock = [] { return Noon; };
    options.spooler = m_spooler.get();
    options.commands.printKitchenChit = [this](const TOrderKitchenSendInfo &info) {
        return m_kitchen->PrintKitchenOrder(info);
    };
    ScriptedDialogs dialogs;
    auto form =
        TOrdersManagementForm::CreateWithOrderKind(TOrderKind::DirectDelivery, scope(), m_engine.get(), options);
    form->setWindowFlags(Qt::Widget);
    form->resize(size);
    form->show();
    QCoreApplication::processEvents();
    // Hidden before any paper has failed.
    QVERIFY(form->btn_PrintQueue->isHidden());
    QTest::mouseClick(form->btn_Kitchen, Qt::LeftButton);
    // Waits up to 30000 ms for the failed chit to bring the button up.
    QVERIFY(QTest::qWaitFor([&] { return !form->btn_PrintQueue->isHidden(); }, 30000));
    QCOMPARE(form->btn_PrintQueue->text(), QStringLiteral("Not printed: 1"));
    // At least 48 pixels high, a finger's target at either size.
    QVERIFY(form->btn_PrintQueue->height() >= 48);
    PELVORO_VERIFY_PICTURE(form.get(), QStringLiteral("screens"),
                           QStringLiteral("orders-screen-not-printed-%1x%2").arg(size.width()).arg(size.height()));
}

QTEST_MAIN(tst_PrintingStall)
#include "tst_printingstall.moc"
