#include "PrintFixtures.h"
#include "printdialogs/CupsQueues.h"
#include "printdialogs/PrintOutcomePresenter.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printdialogs/ReportPreviewWindow.h"
#include "reporting/PrintSpooler.h"
#include "support/CupsServer.h"
#include "support/PrintLimits.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace PrintFixtures;

namespace {

using TPaper = TCupsServer::TPaper;
using TStatus = TReportOutputResult::Status;

// What a queue is made to be before a document goes to it.
enum class TQueueState { Ready, Missing, Rejecting, Faulted, Unplugged, Paused, Held, Slow, NoServer };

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

// What became of the papers handed to a spooler, as their hooks tell it, in the order it came.
struct TOutcomes {
    QList<TPaperStatus> settled;
    QStringList accepted;
    TPaperHooks hooks()
    {
        TPaperHooks h;
        h.accepted = [this](const QString &job) { accepted << job; };
        h.settled = [this](const TPaperStatus &status) {
            settled << status;
            return true;
        };
        return h;
    }
    // Waits (on the spooler's answers) until `count` papers have settled.
    bool waitFor(int count) const
    {
        return QTest::qWaitFor([this, count] { return settled.size() >= count; }, 30000);
    }
};

TPrintPaper paperOf(const TPreparedReport &report, const QString &queue, const QString &name = QString())
{
    TPrintPaper paper;
    paper.Report = std::make_shared<const TPreparedReport>(report);
    paper.Job.PrinterName = queue;
    paper.Job.DocumentName = name;
    return paper;
}

QString stateName(TPaperState state)
{
    switch (state) {
    case TPaperState::Printed:
        return QStringLiteral("printed");
    case TPaperState::Waiting:
        return QStringLiteral("waiting");
    case TPaperState::Failed:
        return QStringLiteral("failed");
    case TPaperState::Cancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("other");
    }
}

// A print server on a socket of its own that answers one request for a printer's attributes: the HTTP header at
// once, the IPP message `bodyDelayMs` later (never, when negative), as a busy server sends an answer in pieces.
class TSlowAnswerServer
{
public:
    explicit TSlowAnswerServer(int bodyDelayMs) : m_delayMs(bodyDelayMs)
    {
        m_path = m_dir.filePath(QStringLiteral("ipp.sock"));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_path.toUtf8();
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }
    ~TSlowAnswerServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    QString path() const { return m_path; }

private:
    bool waitReadable(int fd, int ms) const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }

    void serve()
    {
        if (!waitReadable(m_listener, 20000))
            return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // The request: its header, then as many bytes as it says.
        QByteArray in;
        qsizetype headerEnd = -1;
        qsizetype length = 0;
        bool continued = false;
        char buffer[4096];
        while (waitReadable(fd, 10000)) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            in.append(buffer, n);
            if (headerEnd < 0 && (headerEnd = in.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray &line : in.left(headerEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
            }
            if (headerEnd >= 0 && !continued) {
                continued = true;
                static const char go[] = "HTTP/1.1 100 Continue\r\n\r\n";
                (void)!::write(fd, go, sizeof go - 1);
            }
            if (headerEnd >= 0 && in.size() >= headerEnd + 4 + length)
                break;
        }
        struct TReader {
            QByteArray bytes;
            qsizetype at = 0;
        } request{in.mid(headerEnd + 4)};
        ipp_t *asked = ippNew();
        ippReadIO(&request,
                  [](void *source, ipp_uchar_t *to, size_t size) -> ssize_t {
                      auto *reader = static_cast<TReader *>(source);
                      const size_t n = std::min(size, size_t(reader->bytes.size() - reader->at));
                      std::memcpy(to, reader->bytes.constData() + reader->at, n);
                      reader->at += qsizetype(n);
                      return ssize_t(n);
                  },
                  1, nullptr, asked);
        ipp_t *answer = ippNewResponse(asked);
        ippDelete(asked);
        ippSetStatusCode(answer, IPP_STATUS_OK);
        ippAddBoolean(answer, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
        ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
        ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, "Slow Printer");
        QByteArray body;
        ippWriteIO(&body,
                   [](void *to, ipp_uchar_t *from, size_t size) -> ssize_t {
                       static_cast<QByteArray *>(to)->append(reinterpret_cast<const char *>(from), qsizetype(size));
                       return ssize_t(size);
                   },
                   1, nullptr, answer);
        ippDelete(answer);
        const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        (void)!::write(fd, header.constData(), size_t(header.size()));
        if (m_delayMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
            (void)!::write(fd, body.constData(), size_t(body.size()));
        }
        // Open until the client is done with it.
        waitReadable(fd, 20000);
        ::close(fd);
    }

    QTemporaryDir m_dir;
    QString m_path;
    int m_delayMs = 0;
    int m_listener = -1;
    std::thread m_thread;
};

} // namespace

class tst_CupsPrinting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void documentReachesItsQueueAtItsSize_data();
    void documentReachesItsQueueAtItsSize();
    void queueAnswers_data();
    void queueAnswers();
    void printerStoppingTakesTheJobBack();
    void hungPrintSystemFailsTheBatchOnce();
    void answerInPiecesIsReadUntilTheDeadline_data();
    void answerInPiecesIsReadUntilTheDeadline();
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

void tst_CupsPrinting::cleanup()
{
    // A case that failed while the server hung leaves it answering again for the next.
    if (m_cups)
        QVERIFY(m_cups->release());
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
    case TQueueState::NoServer:
        return true;
    case TQueueState::Missing:
        return m_cups->removeQueue(queue);
    case TQueueState::Rejecting:
        return m_cups->reject(queue);
    case TQueueState::Faulted:
        return m_cups->fault(queue);
    case TQueueState::Unplugged:
        return m_cups->unplug(queue);
    case TQueueState::Paused:
        return m_cups->pause(queue);
    case TQueueState::Held:
        return m_cups->holdNewJobs(queue);
    case TQueueState::Slow:
        return m_cups->slowDown(queue, 3);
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
    QTest::newRow("chit on a raw queue") << int(TPaper::Unknown) << false << 1 << true << "Fattoush";
    QTest::newRow("A4 report on an A4 printer, two copies") << int(TPaper::A4) << true << 2 << false << "Item 60";
}

void tst_CupsPrinting::documentReachesItsQueueAtItsSize()
{
    // The document is the PDF of the prepared pages, each page at its own size: a roll page 80 mm wide and as long
    // as its content, an A4 sheet; its text stays text. The paper is printed once the printer has printed it.
    QFETCH(int, paper);
    QFETCH(bool, sheets);
    QFETCH(int, copies);
    QFETCH(bool, follow);
    QFETCH(QString, text);
    const QString queue = newQueue(TPaper(paper));
    const TPreparedReport document = sheets ? sheetReport(60) : sampleReceipt();
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs()), patientPrintLimits());
    TOutcomes outcomes;
    TPrintPaper handed = paperOf(document, queue, QStringLiteral("Tax Invoice"));
    handed.Job.Copies = copies;
    handed.Job.FollowJob = follow;
    spooler.submit(handed, outcomes.hooks());
    QVERIFY(outcomes.waitFor(1));
    QCOMPARE(stateName(outcomes.settled.first().State), QStringLiteral("printed"));
    QCOMPARE(outcomes.accepted.size(), 1);
    // Printed means the printer has it: its file is there.
    QCOMPARE(m_cups->jobs(queue).size(), 1);
    const TCapturedJob job = m_cups->jobs(queue).first();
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
    QVERIFY(spooler.papers().isEmpty());
}

void tst_CupsPrinting::queueAnswers_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("outcome");  // printed, waiting or failed
    QTest::addColumn<QString>("desc");     // %1: the queue; a text ending in "..." is the start of the answer
    QTest::addColumn<QString>("checked");  // what checkPrinter answers before: empty for done
    QTest::addColumn<int>("kept");         // jobs the queue keeps without printing them
    QTest::addColumn<bool>("printsLater"); // the document comes out once the queue is mended

    const QString notInstalled = QStringLiteral("The printer \"%1\" is not installed on this station.");
    QTest::newRow("ready") << int(TQueueState::Ready) << "printed"
                           << ""
                           << "" << 0 << true;
    QTest::newRow("missing queue") << int(TQueueState::Missing) << "failed" << notInstalled << notInstalled << 0
                                   << false;
    const QString refusing = QStringLiteral(
        "The printer \"%1\" refuses new jobs (Rejecting Jobs). Ask the manager to let it accept jobs again.");
    QTest::newRow("queue refusing jobs") << int(TQueueState::Rejecting) << "failed" << refusing << refusing << 0
                                         << false;
    const QString stopped = QStringLiteral("The printer \"%1\" is stopped (Out of paper). Check the printer (paper, "
                                           "cover, cable, power) and restart it.");
    QTest::newRow("queue stopped by a fault")
        << int(TQueueState::Faulted) << "failed" << stopped << stopped << 0 << false;
    // A backend that stops the queue with its own words and no reason: stopped, with the printer's message.
    const QString unplugged = QStringLiteral("The printer \"%1\" is stopped (cable unplugged). Check the printer "
                                             "(paper, cover, cable, power) and restart it.");
    QTest::newRow("queue stopped by its backend")
        << int(TQueueState::Unplugged) << "failed" << unplugged << unplugged << 0 << false;
    const QString paused =
        QStringLiteral("The printer \"%1\" is paused: the document is waiting in its queue and prints "
                       "as soon as the printer is resumed.");
    QTest::newRow("paused queue keeps the job") << int(TQueueState::Paused) << "waiting" << paused << "" << 1 << true;
    QTest::newRow("job held") << int(TQueueState::Held) << "waiting"
                              << "The printer \"%1\" holds the document: it prints once the job is released."
                              << "" << 1 << false;
    // A printer slow to print what it took is no failure: the paper waits, and is printed when it comes out.
    QTest::newRow("job not printed for a while") << int(TQueueState::Slow) << "waiting"
                                                 << "The printer \"%1\" has not printed the document yet..."
                                                 << "" << 1 << true;
    QTest::newRow("print service not running")
        << int(TQueueState::NoServer) << "failed"
        << "The print service of this station (CUPS) is not running, so nothing can be printed here. Start it again "
           "(restarting the computer does), then press Retry."
        << "The print service of this station (CUPS) is not running..." << 0 << false;
}

void tst_CupsPrinting::queueAnswers()
{
    // A paper is printed when the printer has printed it; a queue that cannot take it fails it with the reason; a
    // queue that keeps it without printing it yet has it waiting, and says why.
    QFETCH(int, state);
    QFETCH(QString, outcome);
    QFETCH(QString, desc);
    QFETCH(QString, checked);
    QFETCH(int, kept);
    QFETCH(bool, printsLater);
    const QString queue = newQueue(TPaper::Roll80);
    QVERIFY2(makeState(queue, TQueueState(state)), qPrintable(m_cups->error()));
    const QString server = TQueueState(state) == TQueueState::NoServer
                               ? QDir::temp().filePath(QStringLiteral("pelvoro-no-cups/cups.sock"))
                               : QString();
    const auto sink = std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs(), server);
    TPrintSpooler::TLimits limits = patientPrintLimits();
    limits.patienceMs = 500;
    TPrintSpooler spooler(sink, limits);
    const auto matches = [&queue](const QString &text, const QString &pattern) {
        const QString expected = pattern.contains(u'%') ? pattern.arg(queue) : pattern;
        if (expected.endsWith(QLatin1String("...")))
            return text.startsWith(expected.chopped(3));
        return text == expected;
    };

    {
        TPrintBatch batch(QDeadlineTimer(5000));
        const TReportOutputResult check = sink->checkPrinter(queue, batch);
        QVERIFY2(checked.isEmpty() ? check.isDone() : matches(check.Desc, checked), qPrintable(check.Desc));
    }
    TOutcomes outcomes;
    TPrintPaper paper = paperOf(sampleReceipt(), queue);
    paper.Job.FollowJob = true;
    spooler.submit(paper, outcomes.hooks());
    QVERIFY(outcomes.waitFor(1));
    const TPaperStatus &first = outcomes.settled.first();
    QCOMPARE(stateName(first.State), outcome);
    QVERIFY2(desc.isEmpty() ? first.Reason.isEmpty() : matches(first.Reason, desc), qPrintable(first.Reason));
    QCOMPARE(first.CanRetry, true);

    // A refused document is not left behind to come out later beside its reprint; a kept one prints once mended.
    if (TQueueState(state) != TQueueState::Ready)
        QCOMPARE(m_cups->pendingJobs(queue).size(), kept);
    if (!printsLater) {
        QCOMPARE(m_cups->jobs(queue).size(), 0);
        return;
    }
    if (TQueueState(state) == TQueueState::Paused)
        QVERIFY(m_cups->resume(queue));
    // Once resumed the job may be told as waiting again before it comes out (a busy printer takes its time): what
    // counts is that it ends printed, and nothing after that.
    QVERIFY(QTest::qWaitFor([&outcomes] { return outcomes.settled.last().State != TPaperState::Waiting; }, 30000));
    QCOMPARE(stateName(outcomes.settled.last().State), QStringLiteral("printed"));
    QCOMPARE(m_cups->jobs(queue).size(), 1);
    QVERIFY(spooler.papers().isEmpty());
}

void tst_CupsPrinting::printerStoppingTakesTheJobBack()
{
    // The printer takes the chit, then stops on it (its cable is out): the job is taken back, the paper fails once
    // with the printer's words, and Retry once it is mended prints it exactly once.
    const QString queue = newQueue(TPaper::Roll80);
    QVERIFY2(m_cups->unplug(queue, false), qPrintable(m_cups->error()));
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs()), patientPrintLimits());
    TOutcomes outcomes;
    QStringList takenBack;
    TPaperHooks hooks = outcomes.hooks();
    hooks.takenBack = [&takenBack] { takenBack << QStringLiteral("taken back"); };
    TPrintPaper paper = paperOf(sampleReceipt(), queue);
    paper.Job.FollowJob = true;
    const qint64 id = spooler.submit(paper, hooks);
    QVERIFY(outcomes.waitFor(1));
    QCOMPARE(stateName(outcomes.settled.first().State), QStringLiteral("failed"));
    QCOMPARE(outcomes.settled.first().Reason,
             QStringLiteral("The printer \"%1\" is stopped (cable unplugged). Check the printer (paper, cover, "
                            "cable, power) and restart it.")
                 .arg(queue));
    QCOMPARE(outcomes.accepted.size(), 1);
    QCOMPARE(takenBack, QStringList{QStringLiteral("taken back")});
    QCOMPARE(m_cups->pendingJobs(queue).size(), 0);

    QVERIFY(m_cups->resume(queue));
    spooler.retry(id);
    QVERIFY(outcomes.waitFor(2));
    QVERIFY2(outcomes.settled.last().State == TPaperState::Printed, qPrintable(outcomes.settled.last().Reason));
    QCOMPARE(m_cups->jobs(queue).size(), 1);
    QCOMPARE(outcomes.settled.size(), 2);
}

void tst_CupsPrinting::hungPrintSystemFailsTheBatchOnce()
{
    // The print server takes the connection and answers nothing. The papers are handed over at once, the main
    // thread keeps running meanwhile, and the papers that waited together fail together, told in one prompt; its
    // Retry prints each of them once the server answers again.
    const QString queue = newQueue(TPaper::Roll80);
    TPrintSpooler::TLimits limits;
    limits.batchMs = 1500;
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs()), limits);
    TPrintOutcomePresenter presenter(spooler);
    QStringList prompts;
    bool retry = false;
    presenter.setPrompt([&](const QString &text, bool canRetry) {
        prompts << text;
        return canRetry && retry;
    });
    QStringList events;
    connect(&spooler, &TPrintSpooler::paperSettled, &spooler, [&](qint64 id) {
        events << QStringLiteral("settled %1 %2").arg(id).arg(stateName(spooler.paper(id)->State));
    });
    QVERIFY(m_cups->hold());
    QList<qint64> ids;
    for (const QString &name :
         {QStringLiteral("Kitchen Order"), QStringLiteral("Pro-Forma Check"), QStringLiteral("Tax Invoice")}) {
        TPrintPaper paper = paperOf(sampleReceipt(), queue, name);
        paper.Notice.Failed = name + QStringLiteral(" did not print.");
        ids << spooler.submit(paper);
    }
    events << QStringLiteral("handed over");
    // The main thread answers while the print system does not.
    bool ticked = false;
    QTimer::singleShot(0, [&] {
        ticked = true;
        events << QStringLiteral("main thread ran");
    });
    QVERIFY(QTest::qWaitFor([&] { return prompts.size() == 1; }, 30000));
    QVERIFY(ticked);
    QCOMPARE(events.mid(0, 2), (QStringList{"handed over", "main thread ran"}));
    QCOMPARE(events.size(), 5);
    const QString noAnswer = QStringLiteral("The print system of this station (CUPS) did not answer in time.");
    QCOMPARE(prompts.first(), QStringLiteral("Kitchen Order did not print.\n%1\n\nPro-Forma Check did not print.\n%1"
                                             "\n\nTax Invoice did not print.\n%1")
                                  .arg(noAnswer));
    QCOMPARE(spooler.papers().size(), 3);
    QCOMPARE(spooler.knownProblem(queue), noAnswer);

    QVERIFY(m_cups->release());
    for (const qint64 id : std::as_const(ids))
        spooler.retry(id);
    QVERIFY(QTest::qWaitFor([&] { return spooler.papers().isEmpty(); }, 30000));
    QCOMPARE(m_cups->waitForJobs(queue, 3).size(), 3);
    QCOMPARE(prompts.size(), 1);
}

void tst_CupsPrinting::answerInPiecesIsReadUntilTheDeadline_data()
{
    QTest::addColumn<int>("bodyDelayMs"); // negative: the rest of the answer never comes
    QTest::addColumn<bool>("found");

    QTest::newRow("rest of the answer a moment later") << 400 << true;
    QTest::newRow("rest of the answer never comes") << -1 << false;
}

void tst_CupsPrinting::answerInPiecesIsReadUntilTheDeadline()
{
    // A busy print server sends its answer's header, then the rest when it gets to it: the answer is read whenever
    // it comes within the deadline, and a rest that never comes fails the call once the deadline has passed.
    QFETCH(int, bodyDelayMs);
    QFETCH(bool, found);
    TSlowAnswerServer server(bodyDelayMs);
    const QDeadlineTimer deadline(3000);
    TCupsConnection cups(deadline, server.path());
    const TCupsQueue queue = cups.queue(QStringLiteral("slow"));
    QCOMPARE(queue.Found, found);
    if (found) {
        QVERIFY2(cups.error().isEmpty(), qPrintable(cups.error()));
        QCOMPARE(queue.PrinterState, TCupsQueue::State::Idle);
        QCOMPARE(queue.MakeAndModel, QStringLiteral("Slow Printer"));
        return;
    }
    QCOMPARE(cups.error(), TCupsConnection::noAnswerInTimeText());
    QVERIFY(cups.unreachable());
    // It gave up on the answer only once its deadline had passed, not after a shorter wait of its own.
    QVERIFY(deadline.hasExpired());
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
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(scripted.dialogs()), patientPrintLimits());
    TOutcomes outcomes;
    TPrintPaper paper = paperOf(sheets ? sheetReport(30) : sampleReceipt(), queues.value(QStringLiteral("station")));
    paper.Job.ShowPrintDialog = dialog;
    spooler.submit(paper, outcomes.hooks());
    // The dialog opens once the print system has said which printers there are, between the user's actions.
    QVERIFY(outcomes.waitFor(1));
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
        QCOMPARE(stateName(outcomes.settled.first().State), QStringLiteral("cancelled"));
        return;
    }
    QVERIFY2(outcomes.settled.first().State == TPaperState::Printed, qPrintable(outcomes.settled.first().Reason));
    QCOMPARE(m_cups->jobs(queues.value(printedOn)).size(), 1);
    for (const QString &other : queues) {
        if (other != queues.value(printedOn))
            QCOMPARE(m_cups->jobs(other).size(), 0);
    }
}

void tst_CupsPrinting::previewPrintsFromItsButton()
{
    // Print tapped on the first page while the rest is laid out: the print starts when the last page is there, with
    // every page and the number of pages on each, and the preview says that it went once the printer has it.
    const QString queue = newQueue(TPaper::A4);
    TLazyLayout lazy;
    LOAD_TEMPLATE(lazy.report, pagedTemplate());
    lazy.report.bind(QStringLiteral("ds"), manyItems(200));
    TScriptedDialogs scripted;
    scripted.picks = {queue};
    bool pendingAfterTap = false;
    QStringList outcomes;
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
            }
        });
        // Closed once the outcome is there, whenever that is: the print goes on while the window stays open.
        QObject::connect(&window, &TReportPreviewWindow::printOutcomeChanged, &window,
                         [&](const QString &text, bool failed) {
                             outcomes << text;
                             if (failed || text == TQtReportOutputSink::SentText)
                                 QTimer::singleShot(0, &window, &QDialog::reject);
                         });
    };
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(dialogs), patientPrintLimits());
    TReportOutputService service(&spooler);
    TReportOutputRequest request;
    request.Preview = true;
    request.ShowPrintDialog = true;
    request.DocumentName = QStringLiteral("Detailed sales");
    const TReportOutputResult result = service.previewStreamed(lazy.layOut(), request);
    QVERIFY2(result.isDone(), qPrintable(result.Desc));
    QVERIFY(pendingAfterTap);
    QCOMPARE(scripted.asked.size(), 1);
    QCOMPARE(outcomes.first(), TQtReportOutputSink::SendingText);
    QCOMPARE(outcomes.last(), TQtReportOutputSink::SentText);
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
    // A print from the preview that the queue turns away says so in the preview, which stays open; nobody tells it
    // again once the preview told it.
    const QString queue = newQueue(TPaper::Roll80);
    QVERIFY(m_cups->reject(queue));
    QString outcome;
    bool openAfter = false;
    TQtReportOutputSink::TDialogs dialogs;
    dialogs.previewOpened = [&](TReportPreviewWindow &window) {
        QObject::connect(&window, &TReportPreviewWindow::printOutcomeChanged, &window,
                         [&](const QString &text, bool failed) {
                             if (!failed)
                                 return;
                             outcome = text;
                             openAfter = !window.isClosed();
                             QTimer::singleShot(0, &window, &QDialog::reject);
                         });
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Print"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    };
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(dialogs), patientPrintLimits());
    QStringList told;
    connect(&spooler, &TPrintSpooler::needsTelling, &spooler, [&told](qint64 id) { told << QString::number(id); });
    TReportOutputService service(&spooler);
    TReportOutputRequest request;
    request.Preview = true;
    request.PrinterName = queue;
    const TReportOutputResult result = service.output(sampleReceipt(), request);
    QVERIFY(result.isDone());
    QCOMPARE(outcome, QStringLiteral("The printer \"%1\" refuses new jobs (Rejecting Jobs). Ask the manager to let "
                                     "it accept jobs again.")
                          .arg(queue));
    QVERIFY(openAfter);
    QVERIFY(told.isEmpty());
    QCOMPARE(m_cups->jobs(queue).size(), 0);
}

QTEST_MAIN(tst_CupsPrinting)
#include "tst_cupsprinting.moc"
