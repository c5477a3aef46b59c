#include "PrintFixtures.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printdialogs/ReportPreviewWindow.h"
#include "support/CupsServer.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cups/cups.h>

using namespace PrintFixtures;

namespace {

using TPaper = TCupsServer::TPaper;
using TStatus = TReportOutputResult::Status;

// What a queue is made to be before a document goes to it.
enum class TQueueState { Ready, Missing, Rejecting, Faulted, Paused, Held, Slow, NoServer };

bool nearly(double a, double b)
{
    return qAbs(a - b) < 0.6;
}

// The dialogs of a test: the print dialog picks the printers in `picks` in turn (empty: cancel), the roll question
// is answered from `answers`; what they were asked is kept.
struct TScriptedDialogs {
    QStringList picks;
    QList<bool> answers;
    QString a4Printer;
    QList<TPrintDialogRequest> asked;
    QStringList questions;
    QStringList remembered;
    int copies = 1;

    TQtReportOutputSink::TDialogs dialogs()
    {
        TQtReportOutputSink::TDialogs d;
        d.printDialog = [this](const TPrintDialogRequest &request, QWidget *) -> std::optional<TPrintChoice> {
            asked << request;
            if (picks.isEmpty())
                return std::nullopt;
            return TPrintChoice{picks.takeFirst(), copies};
        };
        d.confirm = [this](const QString &question, QWidget *) {
            questions << question;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        d.a4Printer = [this] { return a4Printer; };
        d.rememberA4Printer = [this](const QString &queue) { remembered << queue; };
        return d;
    }
};

} // namespace

class tst_CupsPrinting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void documentReachesItsQueueAtItsSize_data();
    void documentReachesItsQueueAtItsSize();
    void queueAnswers_data();
    void queueAnswers();
    void printDialogChoosesThePrinter_data();
    void printDialogChoosesThePrinter();
    void previewPrintsFromItsButton();
    void previewShowsAFailedPrint();

private:
    // A new queue of its own for each case, so cases never see each other's jobs.
    QString newQueue(TPaper paper);
    bool makeState(const QString &queue, TQueueState state);

    std::unique_ptr<TCupsServer> m_cups;
    int m_queues = 0;
};

void tst_CupsPrinting::initTestCase()
{
    QString why;
    if (!TCupsServer::available(&why))
        QSKIP(qPrintable(why));
    m_cups = std::make_unique<TCupsServer>();
    QVERIFY2(m_cups->isRunning(), qPrintable(m_cups->error()));
}

QString tst_CupsPrinting::newQueue(TPaper paper)
{
    const QString name = QStringLiteral("q%1").arg(++m_queues);
    if (!m_cups->addQueue(name, paper))
        qWarning().noquote() << m_cups->error();
    return name;
}

bool tst_CupsPrinting::makeState(const QString &queue, TQueueState state)
{
    switch (state) {
    case TQueueState::Ready:
        return true;
    case TQueueState::Missing:
        return m_cups->removeQueue(queue);
    case TQueueState::Rejecting:
        return m_cups->reject(queue);
    case TQueueState::Faulted:
        return m_cups->fault(queue);
    case TQueueState::Paused:
        return m_cups->pause(queue);
    case TQueueState::Held:
        return m_cups->holdNewJobs(queue);
    case TQueueState::Slow:
        return m_cups->slowDown(queue, 3);
    case TQueueState::NoServer:
        cupsSetServer(QDir::temp().filePath(QStringLiteral("pelvoro-no-cups/cups.sock")).toUtf8().constData());
        return true;
    }
    return false;
}

void tst_CupsPrinting::documentReachesItsQueueAtItsSize_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("sheets");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QString>("text");

    QTest::newRow("receipt on an 80 mm roll printer") << int(TPaper::Roll80) << false << 1 << false << "Mixed Grill";
    QTest::newRow("followed receipt on a raw queue") << int(TPaper::Unknown) << false << 1 << true << "Fattoush";
    QTest::newRow("A4 report on an A4 printer, two copies") << int(TPaper::A4) << true << 2 << false << "Item 60";
}

void tst_CupsPrinting::documentReachesItsQueueAtItsSize()
{
    // The document is the PDF of the prepared pages, each page at its own size: a roll page 80 mm wide and as long
    // as its content, an A4 sheet; its text stays text.
    QFETCH(int, paper);
    QFETCH(bool, sheets);
    QFETCH(int, copies);
    QFETCH(bool, follow);
    QFETCH(QString, text);
    const QString queue = newQueue(TPaper(paper));
    const TPreparedReport document = sheets ? sheetReport(60) : sampleReceipt();
    TReportOutputService service(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs()));
    TReportOutputRequest request;
    request.PrinterName = queue;
    request.DocumentName = QStringLiteral("Tax Invoice");
    request.Copies = copies;
    request.FollowJob = follow;
    const TReportOutputResult result = service.output(document, request);
    QVERIFY2(result.isDone() && !result.Waiting, qPrintable(result.Desc));
    // A followed job is done once printed: its file is there the moment the print returns.
    if (follow)
        QCOMPARE(m_cups->jobs(queue).size(), 1);
    const QList<TCapturedJob> jobs = m_cups->waitForJobs(queue, 1);
    QCOMPARE(jobs.size(), 1);
    const TCapturedJob &job = jobs.first();
    QVERIFY(job.isPdf());
    QCOMPARE(job.Title, QStringLiteral("Tax Invoice"));
    QCOMPARE(job.Copies, copies);
    const QList<QSizeF> sizes = job.pageSizesMm();
    QCOMPARE(sizes.size(), document.pages.size());
    for (int p = 0; p < sizes.size(); ++p) {
        QVERIFY2(
            nearly(sizes[p].width(), document.pages[p].size.width()) &&
                nearly(sizes[p].height(), document.pages[p].size.height()),
            qPrintable(QStringLiteral("page %1: %2 x %3 mm").arg(p + 1).arg(sizes[p].width()).arg(sizes[p].height())));
    }
    QVERIFY(nearly(sizes.first().width(), sheets ? 210 : 80));
    QCOMPARE(job.Options.contains(QLatin1String("media=iso_a4_210x297mm")), sheets);
    QVERIFY2(job.text().contains(text), qPrintable(job.text()));
}

void tst_CupsPrinting::queueAnswers_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("desc");     // %1: the queue; a text ending in "..." is the start of the answer
    QTest::addColumn<QString>("checked");  // what checkPrinter answers before: empty for done
    QTest::addColumn<int>("kept");         // jobs the queue keeps without printing them
    QTest::addColumn<bool>("printsLater"); // the document comes out once the queue is mended

    const QString notInstalled = QStringLiteral("The printer \"%1\" is not installed on this station.");
    QTest::newRow("ready") << int(TQueueState::Ready) << false << int(TStatus::Done) << false << ""
                           << "" << 0 << true;
    QTest::newRow("missing queue") << int(TQueueState::Missing) << false << int(TStatus::Failed) << false
                                   << notInstalled << notInstalled << 0 << false;
    const QString refusing = QStringLiteral(
        "The printer \"%1\" refuses new jobs (Rejecting Jobs). Ask the manager to let it accept jobs again.");
    QTest::newRow("queue refusing jobs") << int(TQueueState::Rejecting) << false << int(TStatus::Failed) << false
                                         << refusing << refusing << 0 << false;
    const QString stopped = QStringLiteral("The printer \"%1\" is stopped (Out of paper). Check the printer (paper, "
                                           "cover, cable, power) and restart it.");
    QTest::newRow("queue stopped by a fault")
        << int(TQueueState::Faulted) << false << int(TStatus::Failed) << false << stopped << stopped << 0 << false;
    const QString paused =
        QStringLiteral("The printer \"%1\" is paused: the document is waiting in its queue and prints "
                       "as soon as the printer is resumed.");
    QTest::newRow("paused queue keeps the job")
        << int(TQueueState::Paused) << false << int(TStatus::Done) << true << paused << "" << 1 << true;
    QTest::newRow("followed job on a paused queue")
        << int(TQueueState::Paused) << true << int(TStatus::Done) << true << paused << "" << 1 << true;
    QTest::newRow("followed job held") << int(TQueueState::Held) << true << int(TStatus::Done) << true
                                       << "The printer \"%1\" holds the document: it prints once the job is released."
                                       << "" << 1 << false;
    QTest::newRow("followed job not printed within the wait")
        << int(TQueueState::Slow) << true << int(TStatus::Done) << true
        << "The printer \"%1\" has not printed the document yet..."
        << "" << 1 << true;
    const QString noServer = QStringLiteral("The print system of this station (CUPS) does not answer: ...");
    QTest::newRow("no print system") << int(TQueueState::NoServer) << false << int(TStatus::Failed) << false << noServer
                                     << noServer << 0 << false;
}

void tst_CupsPrinting::queueAnswers()
{
    // A print is done when CUPS has the job; a queue that cannot take it fails the print with the reason; a queue
    // that keeps it without printing it is done, waiting, and says why.
    QFETCH(int, state);
    QFETCH(bool, follow);
    QFETCH(int, status);
    QFETCH(bool, waiting);
    QFETCH(QString, desc);
    QFETCH(QString, checked);
    QFETCH(int, kept);
    QFETCH(bool, printsLater);
    const QString queue = newQueue(TPaper::Roll80);
    QVERIFY2(makeState(queue, TQueueState(state)), qPrintable(m_cups->error()));
    const auto restore = [this] { cupsSetServer(m_cups->socketPath().toUtf8().constData()); };
    const auto restoreOnFailure = qScopeGuard(restore);
    TQtReportOutputSink::TLimits limits;
    limits.followMs = 1000;
    TReportOutputService service(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs(), limits));
    TReportOutputRequest request;
    request.PrinterName = queue;
    request.FollowJob = follow;
    const auto matches = [&queue](const QString &text, const QString &pattern) {
        const QString expected = pattern.contains(u'%') ? pattern.arg(queue) : pattern;
        if (expected.endsWith(QLatin1String("...")))
            return text.startsWith(expected.chopped(3));
        return text == expected;
    };

    const TReportOutputResult check = service.checkPrinter(request);
    QVERIFY2(checked.isEmpty() ? check.isDone() : matches(check.Desc, checked), qPrintable(check.Desc));
    QElapsedTimer took;
    took.start();
    const TReportOutputResult result = service.output(sampleReceipt(), request);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.Waiting, waiting);
    QVERIFY2(desc.isEmpty() ? result.Desc.isEmpty() : matches(result.Desc, desc), qPrintable(result.Desc));
    QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));

    // A refused document is not left behind to come out later beside its reprint; a kept one prints once mended.
    restore();
    if (TQueueState(state) != TQueueState::Ready)
        QCOMPARE(m_cups->pendingJobs(queue).size(), kept);
    if (!printsLater) {
        QCOMPARE(m_cups->jobs(queue).size(), 0);
        return;
    }
    QVERIFY(m_cups->resume(queue));
    QCOMPARE(m_cups->waitForJobs(queue, 1).size(), 1);
}

void tst_CupsPrinting::printDialogChoosesThePrinter_data()
{
    QTest::addColumn<bool>("sheets");
    QTest::addColumn<bool>("dialog");       // the caller asks for the print dialog
    QTest::addColumn<int>("station");       // the paper of the station's printer
    QTest::addColumn<bool>("rememberedA4"); // an A4 printer was chosen before
    QTest::addColumn<QStringList>("picks"); // "station", "a4", "other": the queues picked in turn
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("startsOn");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("printedOn"); // empty: nothing printed
    QTest::addColumn<bool>("remembered");

    using L = QList<bool>;
    QTest::newRow("A4 paper starts on the printer last chosen for A4")
        << true << true << int(TPaper::Roll80) << true << QStringList{"a4"} << L{} << "a4" << 0 << "a4" << true;
    QTest::newRow("A4 paper without a chosen A4 printer starts on an A4 station printer")
        << true << true << int(TPaper::A4) << false << QStringList{"station"} << L{} << "station" << 0 << "station"
        << true;
    QTest::newRow("roll paper starts on the station's printer")
        << false << true << int(TPaper::Roll80) << true << QStringList{"station"} << L{} << "station" << 0 << "station"
        << false;
    QTest::newRow("A4 paper sent straight to a roll printer asks for a printer")
        << true << false << int(TPaper::Roll80) << true << QStringList{"a4"} << L{} << "a4" << 0 << "a4" << true;
    QTest::newRow("a roll picked for A4 asks, and no goes back to the printers")
        << true << true << int(TPaper::Roll80) << true << QStringList{"station", "a4"} << L{false} << "a4" << 1 << "a4"
        << true;
    QTest::newRow("a roll picked for A4 prints there when the user says so")
        << true << true << int(TPaper::Roll80) << true << QStringList{"station"} << L{true} << "a4" << 1 << "station"
        << false;
    QTest::newRow("cancelled") << true << true << int(TPaper::A4) << true << QStringList{} << L{} << "a4" << 0 << ""
                               << false;
}

void tst_CupsPrinting::printDialogChoosesThePrinter()
{
    QFETCH(bool, sheets);
    QFETCH(bool, dialog);
    QFETCH(int, station);
    QFETCH(bool, rememberedA4);
    QFETCH(QStringList, picks);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, startsOn);
    QFETCH(int, questions);
    QFETCH(QString, printedOn);
    QFETCH(bool, remembered);
    const QMap<QString, QString> queues = {{QStringLiteral("station"), newQueue(TPaper(station))},
                                           {QStringLiteral("a4"), newQueue(TPaper::A4)}};
    TScriptedDialogs scripted;
    for (const QString &pick : picks)
        scripted.picks << queues.value(pick);
    scripted.answers = answers;
    scripted.a4Printer = rememberedA4 ? queues.value(QStringLiteral("a4")) : QString();
    TReportOutputService service(std::make_shared<TQtReportOutputSink>(scripted.dialogs()));
    TReportOutputRequest request;
    request.PrinterName = queues.value(QStringLiteral("station"));
    request.ShowPrintDialog = dialog;
    const TReportOutputResult result = service.output(sheets ? sheetReport(30) : sampleReceipt(), request);
    QVERIFY(!scripted.asked.isEmpty());
    QCOMPARE(scripted.asked.first().StartPrinter, queues.value(startsOn));
    QCOMPARE(scripted.asked.first().SheetPages, sheets);
    // Sent straight to a roll, an A4 paper says why the dialog opened.
    QCOMPARE(!scripted.asked.first().Note.isEmpty(), !dialog);
    QCOMPARE(scripted.questions.size(), questions);
    if (questions > 0)
        QVERIFY2(scripted.questions.first().contains(QLatin1String("80 mm roll")),
                 qPrintable(scripted.questions.first()));
    QCOMPARE(scripted.remembered, remembered ? QStringList{queues.value(printedOn)} : QStringList{});
    if (printedOn.isEmpty()) {
        QCOMPARE(result.status, TStatus::Cancelled);
        return;
    }
    QVERIFY2(result.isDone(), qPrintable(result.Desc));
    QCOMPARE(m_cups->waitForJobs(queues.value(printedOn), 1).size(), 1);
    for (const QString &other : queues) {
        if (other != queues.value(printedOn))
            QCOMPARE(m_cups->jobs(other).size(), 0);
    }
}

void tst_CupsPrinting::previewPrintsFromItsButton()
{
    // Print tapped on the first page while the rest is laid out: the print starts when the last page is there, with
    // every page and the number of pages on each, and the preview says that it went.
    const QString queue = newQueue(TPaper::A4);
    TLazyLayout lazy;
    LOAD_TEMPLATE(lazy.report, pagedTemplate());
    lazy.report.bind(QStringLiteral("ds"), manyItems(200));
    TScriptedDialogs scripted;
    scripted.picks = {queue};
    bool pendingAfterTap = false;
    QString outcome;
    TQtReportOutputSink::TDialogs dialogs = scripted.dialogs();
    dialogs.previewOpened = [&](TReportPreviewWindow &window) {
        QObject::connect(&window, &TReportPreviewWindow::pagesChanged, &window, [&] {
            if (window.pageCount() == 1 && window.isLayingOut()) {
                QPushButton *print = nullptr;
                for (QPushButton *button : window.findChildren<QPushButton *>())
                    if (button->text() == QLatin1String("Print"))
                        print = button;
                QVERIFY(print && print->isEnabled() && print->height() >= 44);
                QTest::mouseClick(print, Qt::LeftButton);
                pendingAfterTap = window.printPending() && scripted.asked.isEmpty() && !print->isEnabled();
            } else if (!window.isLayingOut()) {
                QTimer::singleShot(0, &window, [&window, &outcome] {
                    outcome = window.printOutcome();
                    window.reject();
                });
            }
        });
    };
    TReportOutputService service(std::make_shared<TQtReportOutputSink>(dialogs));
    TReportOutputRequest request;
    request.Preview = true;
    request.ShowPrintDialog = true;
    request.DocumentName = QStringLiteral("Detailed sales");
    const TReportOutputResult result = service.previewStreamed(lazy.layOut(), request);
    QVERIFY2(result.isDone(), qPrintable(result.Desc));
    QVERIFY(pendingAfterTap);
    QCOMPARE(scripted.asked.size(), 1);
    QCOMPARE(outcome, QStringLiteral("Sent to the printer."));
    const QList<TCapturedJob> jobs = m_cups->waitForJobs(queue, 1);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().pageSizesMm().size(), 8);
    const QString text = jobs.first().text();
    QVERIFY2(text.contains(QStringLiteral("Page 1 of 8")) && text.contains(QStringLiteral("Page 8 of 8")) &&
                 text.contains(QStringLiteral("Item 200")),
             qPrintable(text));
}

void tst_CupsPrinting::previewShowsAFailedPrint()
{
    // A print from the preview that the queue turns away says so in the preview, which stays open; the caller
    // learns of it once the preview is closed.
    const QString queue = newQueue(TPaper::Roll80);
    QVERIFY(m_cups->reject(queue));
    QString outcome;
    TQtReportOutputSink::TDialogs dialogs;
    dialogs.previewOpened = [&](TReportPreviewWindow &window) {
        const auto closeAnyway = qScopeGuard([&window] { window.reject(); });
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Print"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        outcome = window.printOutcome();
        QVERIFY(!window.isClosed());
    };
    TReportOutputService service(std::make_shared<TQtReportOutputSink>(dialogs));
    TReportOutputRequest request;
    request.Preview = true;
    request.PrinterName = queue;
    const TReportOutputResult result = service.output(sampleReceipt(), request);
    const QString refused =
        QStringLiteral("The printer \"%1\" refuses new jobs (Rejecting Jobs). Ask the manager to let "
                       "it accept jobs again.")
            .arg(queue);
    QCOMPARE(outcome, refused);
    QCOMPARE(result.status, TStatus::Failed);
    QCOMPARE(result.Desc, refused);
    QCOMPARE(m_cups->jobs(queue).size(), 0);
}

QTEST_MAIN(tst_CupsPrinting)
#include "tst_cupsprinting.moc"
