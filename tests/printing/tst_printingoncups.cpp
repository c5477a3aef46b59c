/*
 * Drives the kitchen and receipt printing modules end to end against a cupsd started for the test,
 * whose queues store each job so its PDF pages and text can be checked. Each case gets fresh 80 mm
 * and A4 queues, a spooler over the Qt report sink with scripted print and preview dialogs, and a
 * presenter whose prompts are recorded in m_prompts and answered by m_onPrompt. A test seeds an
 * order, calls the engine (send, void) and then a printing module, waits for captured jobs and for
 * the spooler to settle, then checks pages, prompts and database state. Faults are put on the
 * station queue with breakStation and undone with mend, sometimes from inside the prompt callback
 * so that Retry meets a working printer.
 */
#include "PrintingFixtures.h"
#include "core/FormatSettingsUnit.h"
#include "printdialogs/PrintOutcomePresenter.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printdialogs/ReportPreviewWindow.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "support/CupsServer.h"
#include "support/OrderTestCase.h"
#include "support/PrintLimits.h"

#include <QPushButton>
#include <QtTest>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

namespace {

using TPaper = TCupsServer::TPaper;

// The documents of an order that reach a printer.
enum class TDocument { KitchenChit, VoidChit, Check, RollInvoice, A4Invoice };

// What goes wrong with the station's printer before a document is sent; Stops: it takes the job and then stops on it.
enum class TFault { Rejecting, Faulted, Missing, Stops };

// Queue names; Station also becomes the terminal's own printer in init(), and the expected prompt
// texts below quote it as "receipt".
const QString Station = QStringLiteral("receipt");
const QString Office = QStringLiteral("office");

// Collapses line breaks and runs of whitespace in text taken from a PDF into single spaces, so
// expected phrases still match when the layout splits them across lines.
QString oneLine(QString text)
{
    return text.simplified();
}

} // namespace

// The printing modules on a real print system: the terminal's own sink behind the terminal's spooler, on a cupsd of
// the test's own whose queues keep each job as a file; the cashier's prompts through the terminal's presenter.
class tst_PrintingOnCups : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void documentsReachTheirPrinter_data();
    void documentsReachTheirPrinter();
    void failedChitIsPrintedAgainOnRetry_data();
    void failedChitIsPrintedAgainOnRetry();
    void checkOnAFailingPrinter_data();
    void checkOnAFailingPrinter();
    void pausedPrinterKeepsTheChit();

private:
    // Seeds a dine-in order with two lines priced 1.500 and 6.500; `sent` is passed for both
    // trailing line flags, false for orders still to go to the kitchen.
    void addOrderWithLines(qint64 id, const QString &status, bool sent);
    // Makes the station's printer fail as `fault` says; mend() undoes it.
    bool breakStation(TFault fault);
    bool mend(TFault fault);
    TReceiptResult receipt(qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose);
    // Waits until the spooler has nothing left that is not printed (or given up), on its answers.
    bool settled() const;

    std::unique_ptr<TCupsServer> m_cups;
    // Built per case in init() and destroyed in cleanup() after the modules and presenter that use
    // it.
    std::unique_ptr<TPrintSpooler> m_spooler;
    std::unique_ptr<TPrintOutcomePresenter> m_presenter;
    TPrintingScope m_scope;
    std::unique_ptr<TKitchenPrintingDataModule> m_kitchen;
    std::unique_ptr<TReceiptPrintingDataModule> m_receipts;
    // The cashier's prompts, "retry? <text>" or "told: <text>", and what the cashier does before answering.
    QStringList m_prompts;
    // Runs when a prompt arrives; its return value is the cashier's answer, true for Retry. init()
    // sets it to answer false.
    std::function<bool()> m_onPrompt;
    // Queue names the scripted print dialog hands out in order; once empty the dialog returns no
    // choice.
    QStringList m_printDialogPicks;
};

void tst_PrintingOnCups::initTestCase()
{
    QString why;
    // Skips the whole class, with the reason as the message, when no cupsd can run here or the
    // outlet database cannot be opened.
    if (!TCupsServer::available(&why))
        QSKIP(qPrintable(why));
    if (why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    FormatSettings::ApplyFormatSettings(3);
    // One server for all cases; init() rebuilds its queues each time.
    m_cups = std::make_unique<TCupsServer>();
    QVERIFY2(m_cups->isRunning(), qPrintable(m_cups->error()));
}

void tst_PrintingOnCups::init()
{
    resetOutlet();
    exec(m_db, QStringLiteral("DELETE FROM MenusCategories"));
    addCategory(m_db, 1, QStringLiteral("Grills"), QStringLiteral("المشويات"), 2);
    // Each case has the station's roll printer and an A4 printer of its own.
    for (const QString &queue : {Station, Office}) {
        m_cups->removeQueue(queue);
        m_cups->forgetJobs(queue);
    }
    QVERIFY2(m_cups->addQueue(Station, TPaper::Roll80) && m_cups->addQueue(Office, TPaper::A4),
             qPrintable(m_cups->error()));
    TQtReportOutputSink::TDialogs dialogs;
    // Hands out the next queue from m_printDialogPicks, with 1 as the choice's second value.
    dialogs.printDialog = [this](const TPrintDialogRequest &, QWidget *) -> std::optional<TPrintChoice> {
        if (m_printDialogPicks.isEmpty())
            return std::nullopt;
        return TPrintChoice{m_printDialogPicks.takeFirst(), 1};
    };
    // The A4 invoice's preview: its Print button, then it is closed.
    dialogs.previewOpened = [](TReportPreviewWindow &window) {
        // Clicks every button labelled Print before rejecting the window, so the print is started
        // while the preview is still open.
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Print"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        window.reject();
    };
    // The presenter holds the spooler by reference, which is why cleanup() resets the presenter
    // before the spooler.
    m_spooler = std::make_unique<TPrintSpooler>(std::make_shared<TQtReportOutputSink>(dialogs), patientPrintLimits());
    m_presenter = std::make_unique<TPrintOutcomePresenter>(*m_spooler);
    m_prompts.clear();
    m_onPrompt = [] { return false; };
    // Both prompts and notices land in m_prompts with a prefix, so one list comparison checks the
    // wording and whether Retry was offered; notices never consult m_onPrompt.
    m_presenter->setPrompt([this](const QString &text, bool canRetry) {
        m_prompts << (canRetry ? QStringLiteral("retry? ") : QStringLiteral("told: ")) + text;
        return m_onPrompt();
    });
    m_presenter->setNotice([this](const QString &text) { m_prompts << QStringLiteral("told: ") + text; });
    m_printDialogPicks.clear();
    // The scope is rebuilt each case and pointed at this case's station queue and spooler before
    // the modules are made; their lambdas return the member on each call, so they see its current
    // values.
    m_scope = outletScope(m_db);
    m_scope.Terminal.ThisStationPrinter = Station;
    m_scope.Spooler = m_spooler.get();
    m_kitchen = std::make_unique<TKitchenPrintingDataModule>([this] { return m_scope; });
    m_receipts = std::make_unique<TReceiptPrintingDataModule>([this] { return m_scope; }, m_engine.get());
}

void tst_PrintingOnCups::cleanup()
{
    // Torn down in reverse order of creation: the modules reach the spooler through the scope's
    // pointer and the presenter through its reference, so the spooler goes last.
    m_receipts.reset();
    m_kitchen.reset();
    m_presenter.reset();
    m_spooler.reset();
}

bool tst_PrintingOnCups::settled() const
{
    // Polls for up to 30 s while the event loop runs, so spooler and presenter callbacks get
    // delivered; returns false on timeout, which fails the QVERIFY around it.
    return QTest::qWaitFor([this] { return m_spooler->papers().isEmpty(); }, 30000);
}

void tst_PrintingOnCups::addOrderWithLines(qint64 id, const QString &status, bool sent)
{
    // The totals are set to 8.000, the sum of the two line prices 1.500 + 6.500, which the check
    // and invoice texts are expected to show.
    addOrder(m_db, id, TOrderKind::DineIn, status);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Value_Grand=8.000, Value_Net=8.000, "
                              "Close_DateTime='2024-05-01 21:30' WHERE Master_ID=%1")
                   .arg(id));
    addLine(m_db, id, id * 10 + 1,
            TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 1, QStringLiteral("Food"), QStringLiteral("1.500"),
                  QString(), QString(), QString(), sent, sent});
    addLine(m_db, id, id * 10 + 2,
            TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي مشكلة"), 1, QStringLiteral("Food"),
                  QStringLiteral("6.500"), QStringLiteral("Medium"), QStringLiteral("متوسط"), QString(), sent, sent});
}

TReceiptResult tst_PrintingOnCups::receipt(qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose)
{
    return m_receipts->PrintCustomerReceipt(id, paper, purpose);
}

bool tst_PrintingOnCups::breakStation(TFault fault)
{
    // Each fault maps to one server call; the bool result lets callers report m_cups->error() when
    // the call fails.
    switch (fault) {
    case TFault::Rejecting:
        return m_cups->reject(Station);
    case TFault::Faulted:
        return m_cups->fault(Station);
    case TFault::Missing:
        return m_cups->removeQueue(Station);
    case TFault::Stops:
        return m_cups->unplug(Station, false);
    }
    // Reached only for a value outside the enum.
    return false;
}

bool tst_PrintingOnCups::mend(TFault fault)
{
    // Faulted and Stops share the resume path; Missing re-adds the queue with the same 80 mm roll
    // paper init() uses.
    switch (fault) {
    case TFault::Rejecting:
        return m_cups->accept(Station);
    case TFault::Faulted:
    case TFault::Stops:
        return m_cups->resume(Station);
    case TFault::Missing:
        return m_cups->addQueue(Station, TPaper::Roll80);
    }
    return false;
}

void tst_PrintingOnCups::documentsReachTheirPrinter_data()
{
    // Columns: which document to produce, the queue it must land on, the expected page width in
    // mm, and phrases its extracted text must contain.
    QTest::addColumn<int>("document");
    QTest::addColumn<QString>("queue");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("texts");

    // Four rows go to the 80 mm station roll; only the A4 invoice goes to the office queue, with a
    // 210 mm page.
    QTest::newRow("kitchen chit") << int(TDocument::KitchenChit) << Station << 80.0
                                  << QStringList{"1 x Hummus", "1 x Mixed Grill", "Medium"};
    QTest::newRow("void chit") << int(TDocument::VoidChit) << Station << 80.0
                               << QStringList{"Hummus", "Spilled", "Rana Aziz"};
    QTest::newRow("customer check") << int(TDocument::Check) << Station << 80.0
                                    << QStringList{"Hummus", "Mixed Grill", "8.000"};
    QTest::newRow("80 mm tax invoice") << int(TDocument::RollInvoice) << Station << 80.0
                                       << QStringList{"Tax Invoice", "Hummus", "Mixed Grill", "8.000"};
    QTest::newRow("A4 tax invoice") << int(TDocument::A4Invoice) << Office << 210.0
                                    << QStringList{"Hummus", "Mixed Grill", "8.000"};
}

void tst_PrintingOnCups::documentsReachTheirPrinter()
{
    QFETCH(int, document);
    QFETCH(QString, queue);
    QFETCH(double, width);
    QFETCH(QStringList, texts);
    switch (TDocument(document)) {
    case TDocument::KitchenChit:
    case TDocument::VoidChit: {
        // Both chit cases begin with a kitchen send of order 10; the void case then lets that chit
        // print, waits for the spooler and forgets the captured file, so the single job checked at
        // the end is the void chit.
        addOrderWithLines(10, QStringLiteral("Open"), false);
        TOrderKitchenSendInfo sent;
        QCOMPARE(m_engine->SendToKitchen(10, sent).Code, QStringLiteral("OK"));
        QCOMPARE(m_kitchen->PrintKitchenOrder(sent).Code, QStringLiteral("OK"));
        if (TDocument(document) == TDocument::VoidChit) {
            QCOMPARE(m_cups->waitForJobs(Station, 1).size(), 1);
            QVERIFY(settled());
            m_cups->forgetJobs(Station);
            TOrderVoidInfo voided;
            QCOMPARE(m_engine->VoidItem(10, 101, QStringLiteral("Rana Aziz"), QStringLiteral("Spilled"), voided).Code,
                     QStringLiteral("OK"));
            QCOMPARE(m_kitchen->PrintKitchenVoid(voided).Code, QStringLiteral("OK"));
        }
        break;
    }
    case TDocument::Check:
        addOrderWithLines(10, QStringLiteral("Open"), true);
        QCOMPARE(receipt(10, rpsThermal, rpCustomerCheck).Code, QStringLiteral("OK"));
        break;
    case TDocument::RollInvoice:
        addOrderWithLines(10, QStringLiteral("Closed"), true);
        QCOMPARE(receipt(10, rpsThermal, rpTaxInvoice).Code, QStringLiteral("OK"));
        break;
    case TDocument::A4Invoice:
        // Shown first; printed from the preview on the printer picked in the print dialog.
        addOrderWithLines(10, QStringLiteral("Closed"), true);
        // The scripted dialog picks the office queue, and the preview handler set up in init()
        // presses Print.
        m_printDialogPicks = {Office};
        QCOMPARE(receipt(10, rpsA4, rpReprint).Code, QStringLiteral("OK"));
        break;
    }
    // Waits for one captured job on the expected queue, then for the spooler to drain, before
    // inspecting the PDF.
    const QList<TCapturedJob> jobs = m_cups->waitForJobs(queue, 1);
    QCOMPARE(jobs.size(), 1);
    QVERIFY(settled());
    QVERIFY(jobs.first().isPdf());
    const QList<QSizeF> pages = jobs.first().pageSizesMm();
    QVERIFY(!pages.isEmpty());
    // Width must match within 0.6 mm, e.g. 79.5 passes for an 80.0 roll; the failure message
    // carries the measured width.
    QVERIFY2(qAbs(pages.first().width() - width) < 0.6, qPrintable(QString::number(pages.first().width())));
    // Only the A4 row (210 > 200) also checks the 297 mm page height.
    if (width > 200)
        QVERIFY(qAbs(pages.first().height() - 297) < 0.6);
    const QString text = oneLine(jobs.first().text());
    for (const QString &expected : texts)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + text));
    // No copy may turn up on the other queue.
    for (const QString &other : {Station, Office}) {
        if (other != queue)
            QCOMPARE(m_cups->jobs(other).size(), 0);
    }
    // A print that succeeds neither prompts nor notifies the cashier.
    QVERIFY(m_prompts.isEmpty());
}

void tst_PrintingOnCups::failedChitIsPrintedAgainOnRetry_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("isVoid");
    QTest::addColumn<QString>("reason");

    // Failure reasons as the prompt quotes them; the Stops fault is reported as an unplugged
    // cable, Faulted as out of paper.
    const QString refusing =
        QStringLiteral("The printer \"receipt\" refuses new jobs (Rejecting Jobs). Ask the manager "
                       "to let it accept jobs again.");
    const QString stopped = QStringLiteral("The printer \"receipt\" is stopped (Out of paper). Check the printer "
                                           "(paper, cover, cable, power) and restart it.");
    const QString unplugged = QStringLiteral("The printer \"receipt\" is stopped (cable unplugged). Check the printer "
                                             "(paper, cover, cable, power) and restart it.");
    const QString missing = QStringLiteral("The printer \"receipt\" is not installed on this station.");
    QTest::newRow("kitchen chit, printer refusing jobs") << int(TFault::Rejecting) << false << refusing;
    QTest::newRow("kitchen chit, printer stopped") << int(TFault::Faulted) << false << stopped;
    QTest::newRow("kitchen chit, printer gone") << int(TFault::Missing) << false << missing;
    QTest::newRow("kitchen chit, printer stops on it") << int(TFault::Stops) << false << unplugged;
    QTest::newRow("void chit, printer refusing jobs") << int(TFault::Rejecting) << true << refusing;
    QTest::newRow("void chit, printer stopped") << int(TFault::Faulted) << true << stopped;
    QTest::newRow("void chit, printer stops on it") << int(TFault::Stops) << true << unplugged;
}

void tst_PrintingOnCups::failedChitIsPrintedAgainOnRetry()
{
    // The send is saved whatever the printer does; the cashier is told once, with Retry, which prints the same chit
    // once the printer is mended. Nothing of the failed attempt comes out later beside it.
    QFETCH(int, fault);
    QFETCH(bool, isVoid);
    QFETCH(QString, reason);
    // Lines start unsent, so SendToKitchen has something to send.
    addOrderWithLines(10, QStringLiteral("Open"), false);
    // For a void, a good kitchen chit is printed and its capture forgotten first, so the fault
    // hits only the void chit.
    if (isVoid) {
        TOrderKitchenSendInfo sent;
        QCOMPARE(m_engine->SendToKitchen(10, sent).Code, QStringLiteral("OK"));
        QCOMPARE(m_kitchen->PrintKitchenOrder(sent).Code, QStringLiteral("OK"));
        QCOMPARE(m_cups->waitForJobs(Station, 1).size(), 1);
        QVERIFY(settled());
        m_cups->forgetJobs(Station);
    }
    QVERIFY2(breakStation(TFault(fault)), qPrintable(m_cups->error()));
    // The prompt mends the printer before answering Retry, so the retried chit reaches a working
    // queue.
    m_onPrompt = [&] {
        mend(TFault(fault));
        return true;
    };
    if (isVoid) {
        TOrderVoidInfo voided;
        QCOMPARE(m_engine->VoidItem(10, 101, QStringLiteral("Rana Aziz"), QStringLiteral("Spilled"), voided).Code,
                 QStringLiteral("OK"));
        QCOMPARE(m_kitchen->PrintKitchenVoid(voided).Code, QStringLiteral("OK"));
    } else {
        TOrderKitchenSendInfo sent;
        QCOMPARE(m_engine->SendToKitchen(10, sent).Code, QStringLiteral("OK"));
        QCOMPARE(m_kitchen->PrintKitchenOrder(sent).Code, QStringLiteral("OK"));
    }
    // Exactly one job must arrive: the retried chit, with no second copy from the failed attempt.
    const QList<TCapturedJob> jobs = m_cups->waitForJobs(Station, 1);
    QVERIFY(settled());
    const QString failed =
        isVoid ? TKitchenPrintingDataModule::VoidFailedText : TKitchenPrintingDataModule::KitchenFailedText;
    // A single prompt in all, offering Retry, made of the module's failure text, the dispatch
    // failure and the queue's reason.
    QCOMPARE(m_prompts, QStringList{QStringLiteral("retry? ") + failed + QLatin1Char('\n') +
                                    QStringLiteral("Local kitchen/void chit printing failed: Kitchen/void printer "
                                                   "dispatch did not complete. ") +
                                    reason +
                                    QStringLiteral(" Output was requested; verify the printer/preview before "
                                                   "retrying.")});
    QCOMPARE(jobs.size(), 1);
    const QString text = oneLine(jobs.first().text());
    QVERIFY2(text.contains(isVoid ? QStringLiteral("Spilled") : QStringLiteral("1 x Mixed Grill")), qPrintable(text));
    // Nothing from the failed attempt is still held on the queue to print later.
    QVERIFY(m_cups->pendingJobs(Station).isEmpty());
    // The chit is marked once its printer took it: nothing is offered at the next start.
    QVERIFY(m_kitchen->journal().flush());
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM KitchenChits WHERE Accepted_At IS NULL")).toInt(), 0);
}

void tst_PrintingOnCups::checkOnAFailingPrinter_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("printer refusing jobs") << int(TFault::Rejecting);
    QTest::newRow("printer stopped") << int(TFault::Faulted);
    QTest::newRow("printer gone") << int(TFault::Missing);
}

void tst_PrintingOnCups::checkOnAFailingPrinter()
{
    // The first check on a printer nobody knew had failed is saved as "Check" and fails afterwards, saying so. A
    // printer known to fail then leaves the next order "Open" at once. Once the printer is mended and the first
    // check printed again from the list, the next check prints; neither is marked as a reprint.
    QFETCH(int, fault);
    // Both orders have sent lines, so a customer check can be printed for each.
    addOrderWithLines(10, QStringLiteral("Open"), true);
    addOrderWithLines(11, QStringLiteral("Open"), true);
    QVERIFY2(breakStation(TFault(fault)), qPrintable(m_cups->error()));
    // The call itself returns OK; the failure arrives later through the presenter, so the test
    // waits for the prompt.
    QCOMPARE(receipt(10, rpsThermal, rpCustomerCheck).Code, QStringLiteral("OK"));
    QVERIFY(QTest::qWaitFor([this] { return !m_prompts.isEmpty(); }, 30000));
    QCOMPARE(m_prompts.size(), 1);
    QVERIFY2(m_prompts.first().startsWith(QStringLiteral("retry? ") + TReceiptPrintingDataModule::StatusSavedText +
                                          QStringLiteral("The printer \"receipt\" ")),
             qPrintable(m_prompts.first()));
    // Order 10 has already moved to Check although its print failed.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID=10")).toString(),
             QStringLiteral("Check"));

    // The second order is refused at once with the printer's reason, and its status stays Open.
    const TReceiptResult refused = receipt(11, rpsThermal, rpCustomerCheck);
    QCOMPARE(refused.Code, QStringLiteral("Error"));
    QVERIFY2(refused.Desc.startsWith(QStringLiteral("The printer \"receipt\" ")), qPrintable(refused.Desc));
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID=11")).toString(),
             QStringLiteral("Open"));

    // After mending, the failed check is the only paper the spooler lists; retrying it by id
    // prints it again.
    QVERIFY(mend(TFault(fault)));
    const QList<TPaperStatus> papers = m_spooler->papers();
    QCOMPARE(papers.size(), 1);
    m_spooler->retry(papers.first().Id);
    QVERIFY(settled());
    QCOMPARE(receipt(11, rpsThermal, rpCustomerCheck).Code, QStringLiteral("OK"));
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID=11")).toString(),
             QStringLiteral("Check"));
    // Two captured jobs, the retried check of order 10 and the new one of order 11, and neither
    // carries the reprint text.
    const QList<TCapturedJob> jobs = m_cups->waitForJobs(Station, 2);
    QCOMPARE(jobs.size(), 2);
    for (const TCapturedJob &job : jobs)
        QVERIFY(!job.text().contains(TReceiptPrintingDataModule::ReprintedText));
    // Still only the prompt from the first failure; order 11's refusal came back as an Error
    // result, not a prompt.
    QCOMPARE(m_prompts.size(), 1);
}

void tst_PrintingOnCups::pausedPrinterKeepsTheChit()
{
    // A paused printer keeps the chit in its queue: the cashier is told once that it waits, nothing offers to print
    // it again, and it comes out once the printer is resumed.
    addOrderWithLines(10, QStringLiteral("Open"), false);
    // Unlike Faulted, a paused queue keeps the job rather than failing it.
    QVERIFY(m_cups->pause(Station));
    m_onPrompt = [] { return true; }; // would print it again if asked
    TOrderKitchenSendInfo sent;
    QCOMPARE(m_engine->SendToKitchen(10, sent).Code, QStringLiteral("OK"));
    QCOMPARE(m_kitchen->PrintKitchenOrder(sent).Code, QStringLiteral("OK"));
    // The message is a "told:" notice, so the true answer set above is never asked for.
    QVERIFY(QTest::qWaitFor([this] { return !m_prompts.isEmpty(); }, 30000));
    const QString paused = QStringLiteral("The printer \"receipt\" is paused: the document is waiting in its queue and "
                                          "prints as soon as the printer is resumed.");
    QCOMPARE(m_prompts, QStringList{QStringLiteral("told: ") + TKitchenPrintingDataModule::KitchenWaitingText +
                                    QLatin1Char('\n') + paused});
    // Nothing captured yet, one job pending on the queue, and the spooler holds that one paper as
    // Waiting.
    QCOMPARE(m_cups->jobs(Station).size(), 0);
    QCOMPARE(m_cups->pendingJobs(Station).size(), 1);
    QCOMPARE(m_spooler->papers().size(), 1);
    QCOMPARE(m_spooler->papers().first().State, TPaperState::Waiting);
    // Resuming the queue alone releases the job; the spooler is not asked to retry.
    QVERIFY(m_cups->resume(Station));
    const QList<TCapturedJob> jobs = m_cups->waitForJobs(Station, 1);
    QCOMPARE(jobs.size(), 1);
    QVERIFY(oneLine(jobs.first().text()).contains(QStringLiteral("1 x Mixed Grill")));
    QVERIFY(settled());
    // Still only the waiting notice; the job coming out raised no further prompt.
    QCOMPARE(m_prompts.size(), 1);
}

QTEST_MAIN(tst_PrintingOnCups)
#include "tst_printingoncups.moc"
