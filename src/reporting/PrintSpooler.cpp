/*
 * Queues the printing of prepared reports and follows each paper until it is printed, failed,
 * waiting, cancelled or dismissed. TPrintSpooler keeps the papers by id on its own thread; in
 * threaded mode it hands each attempt to a TSpoolWorker on a thread of its own, which sends papers
 * grouped by printer under one deadline and then polls the jobs the print system took, more rarely
 * as time passes. The worker's findings come back as queued calls to sent, followed and probed,
 * each tagged with the attempt, so a paper retried or dismissed meanwhile ignores them. Inline
 * mode prints on the calling thread and follows nothing.
 */
#include "reporting/PrintSpooler.h"

#include "core/MainThreadWait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <tuple>

Q_LOGGING_CATEGORY(lcSpooler, "pelvoro.printing.spooler")

namespace {

// A heading holding "%1" takes the reason in its place, e.g. "Printer stopped: %1" with "no paper"
// gives "Printer stopped: no paper"; otherwise the two are put on separate lines, and an empty one
// is dropped.
QString joined(const QString &heading, const QString &reason)
{
    if (heading.contains(QLatin1String("%1")))
        return QString(heading).replace(QLatin1String("%1"), reason);
    if (heading.isEmpty())
        return reason;
    if (reason.isEmpty())
        return heading;
    return heading + QLatin1Char('\n') + reason;
}

// Wall-clock milliseconds, used for follow due times and probe spacing; a change of the system
// clock moves them too.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Open means anything but the three final states, so a held, failed or waiting paper still counts.
bool TPaperStatus::isOpen() const
{
    return State != TPaperState::Printed && State != TPaperState::Cancelled && State != TPaperState::Dismissed;
}

// ---- The worker ---------------------------------------------------------------------------------------------

// One paper's attempt as the worker sends it.
struct TSpoolWork {
    qint64 id = 0;
    // Copied from the paper when it is sent; every result of this work carries it back so that the
    // spooler can drop results of an older attempt.
    int attempt = 0;
    std::shared_ptr<const TPreparedReport> report;
    TReportPrintJob job;
    QDateTime submitted;
};

// Lives on the spooler's thread: sends the papers, one printer's batch at a time, and follows the jobs the print
// system took. Everything it learns goes back to the spooler as a queued call.
class TSpoolWorker : public QObject
{
public:
    // Replies go to the spooler as queued calls with it as the context object, so Qt drops those
    // still pending if the spooler is gone.
    TSpoolWorker(std::shared_ptr<TReportOutputSink> sink, TPrintSpooler::TLimits limits, TPrintSpooler *spooler)
        : m_sink(std::move(sink)), m_limits(limits), m_spooler(spooler)
    {}

    // ---- From the spooler's thread: a paper joins the queue (and the batch of its printer under way, if any).
    void send(TSpoolWork work)
    {
        {
            // Only the queue is shared between threads; the follows and the timer are touched on
            // the worker's thread alone.
            QMutexLocker lock(&m_queueLock);
            m_queue.append(std::move(work));
        }
        // Queued, so the scheduling runs on the worker's thread whichever thread called send.
        QMetaObject::invokeMethod(
            this, [this] { schedule(); }, Qt::QueuedConnection);
    }

    // ---- Called on the worker's thread (queued from the spooler).
    void cancel(qint64 id, TReportPrintJob job, QString jobRef)
    {
        // Stopping the follow first keeps a later poll from reporting a job given up; an empty job
        // reference means the print system never took it, so there is nothing to cancel.
        stopFollowing(id);
        if (jobRef.isEmpty())
            return;
        TPrintBatch batch(QDeadlineTimer(m_limits.batchMs));
        m_sink->cancel(job, jobRef, batch);
    }
    void stopFollowing(qint64 id)
    {
        m_follows.removeIf([id](const TFollow &f) { return f.id == id; });
    }
    void probe(QString printer)
    {
        TPrintBatch batch(QDeadlineTimer(m_limits.batchMs));
        const TReportOutputResult result = m_sink->checkPrinter(printer, batch);
        reply([printer, result](TPrintSpooler &spooler) { spooler.probed(printer, result); });
    }
    // hasContext tells apart a caller that gave no context from one whose context has since been
    // destroyed; only the latter loses its callback.
    void listPrinters(QPointer<QObject> context, bool hasContext, TPrintSpooler::TPrintersDone done)
    {
        TPrintBatch batch(QDeadlineTimer(m_limits.batchMs));
        const QStringList names = m_sink->printerNames(batch);
        const QString error = batch.error();
        // The default name is asked for only when listing the printers gave no error.
        const QString defaultName = error.isEmpty() ? m_sink->defaultPrinterName(batch) : QString();
        QMetaObject::invokeMethod(
            m_spooler,
            [context, hasContext, done = std::move(done), names, defaultName, error] {
                if (hasContext && !context)
                    return;
                done(names, defaultName, error);
            },
            Qt::QueuedConnection);
    }

    // The work of one paper on the calling thread (also the spooler's inline mode).
    static TReportOutputResult print(TReportOutputSink &sink, const TSpoolWork &work, TPrintBatch &batch)
    {
        // A PDF folder named as the printer is written straight to that folder without the sink,
        // unless the job asks for the default printer.
        if (!work.report || work.report->pages.isEmpty())
            return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
        if (TReportOutputService::isPdfFolder(work.job.PrinterName) && !work.job.UseDefaultPrinter) {
            const QString folder = TReportOutputService::pdfFolderOf(work.job.PrinterName);
            if (folder.isEmpty())
                return TReportOutputResult::Failed(
                    QStringLiteral("No folder is set for this station's PDF documents."));
            return TReportOutputService::writeToPdfFolder(*work.report, folder, work.job.DocumentName, work.submitted);
        }
        // A throwing sink becomes a failed result, so the batch loop goes on to the next paper.
        try {
            return sink.print(*work.report, work.job, batch);
        } catch (const std::exception &e) {
            return TReportOutputResult::Failed(QString::fromUtf8(e.what()));
        }
    }

private:
    // One job the print system took: due and interval set the next look, since measures patience,
    // and last, lastWaiting and overdue keep the spooler from being told the same thing twice.
    struct TFollow {
        qint64 id = 0;
        int attempt = 0;
        TReportPrintJob job;
        QString jobRef;
        qint64 due = 0;   // ms since the epoch
        int interval = 0; // ms
        qint64 since = 0; // when the job was taken
        TReportOutputResult::Status last = TReportOutputResult::Status::Pending;
        bool lastWaiting = false;
        bool overdue = false;
    };

    template <class F> void reply(F &&f)
    {
        QMetaObject::invokeMethod(
            m_spooler, [spooler = m_spooler, f = std::forward<F>(f)] { f(*spooler); }, Qt::QueuedConnection);
    }

    // Many sends between two rounds collapse into one queued processNext; the flag is cleared as
    // that round starts so sends during it schedule the next.
    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            this, [this] { processNext(); }, Qt::QueuedConnection);
    }

    // The papers of `printer` waiting now, in order, taken from the queue.
    QList<TSpoolWork> takeFor(bool useDefault, const QString &printer)
    {
        // Papers for the default printer match each other whatever their printer name; the others
        // match by exact name.
        QMutexLocker lock(&m_queueLock);
        QList<TSpoolWork> taken;
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->job.UseDefaultPrinter == useDefault && (useDefault || it->job.PrinterName == printer)) {
                taken.append(std::move(*it));
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    // The first paper's printer and every paper of that printer, in order, with one deadline: those that come while
    // the batch is under way join it, so a print system that does not answer holds them all up once.
    void processNext()
    {
        m_scheduled = false;
        bool useDefault = false;
        QString printer;
        {
            QMutexLocker lock(&m_queueLock);
            if (m_queue.isEmpty())
                return;
            useDefault = m_queue.first().job.UseDefaultPrinter;
            printer = useDefault ? QString() : m_queue.first().job.PrinterName;
        }
        // One deadline covers the whole batch, papers taken in later rounds of the loop included.
        TPrintBatch batch(QDeadlineTimer(m_limits.batchMs));
        QList<std::tuple<qint64, int, TReportOutputResult>> results;
        // The queue is taken again after each round, so papers for this printer that arrived while
        // it printed join the same batch.
        for (QList<TSpoolWork> work = takeFor(useDefault, printer); !work.isEmpty();
             work = takeFor(useDefault, printer)) {
            for (const TSpoolWork &paper : std::as_const(work)) {
                const TReportOutputResult result = print(*m_sink, paper, batch);
                // Only a taken job with a reference is followed; a paper done without one settles
                // at once on the spooler's side.
                if (result.isDone() && !result.JobRef.isEmpty())
                    follow(paper, result);
                results.append({paper.id, paper.attempt, result});
            }
        }
        // The batch's outcomes arrive together: a print system that failed them all is told once.
        reply([results](TPrintSpooler &spooler) {
            for (const auto &[id, attempt, result] : results)
                spooler.sent(id, attempt, result);
        });
        // Papers for other printers stayed in the queue; they start a fresh round with their own
        // deadline.
        QMutexLocker lock(&m_queueLock);
        if (!m_queue.isEmpty())
            schedule();
    }

    void follow(const TSpoolWork &work, const TReportOutputResult &accepted)
    {
        TFollow f;
        f.id = work.id;
        f.attempt = work.attempt;
        f.job = work.job;
        f.jobRef = accepted.JobRef;
        f.interval = m_limits.firstFollowMs;
        f.since = nowMs();
        f.due = f.since + f.interval;
        // Starting from Done with the accepted waiting flag means a look that finds the same
        // taken-and-waiting state tells nothing new.
        f.last = TReportOutputResult::Status::Done;
        f.lastWaiting = accepted.Waiting;
        // A paper has one follow at most: an older attempt's entry is dropped first.
        stopFollowing(work.id);
        m_follows.append(f);
        armTimer();
    }

    void armTimer()
    {
        // Made lazily so it is created on the worker's thread, as a child of the worker.
        if (!m_timer) {
            m_timer = new QTimer(this);
            m_timer->setSingleShot(true);
            QObject::connect(m_timer, &QTimer::timeout, this, [this] { pollDue(); });
        }
        if (m_follows.isEmpty()) {
            m_timer->stop();
            return;
        }
        qint64 earliest = m_follows.first().due;
        for (const TFollow &f : std::as_const(m_follows))
            earliest = std::min(earliest, f.due);
        // The timer fires at the earliest due time, at once when it has passed and never later
        // than longestFollowMs, e.g. due in 3000 ms with a 10000 ms cap gives 3000.
        m_timer->start(int(std::clamp<qint64>(earliest - nowMs(), 0, m_limits.longestFollowMs)));
    }

    // Looks at every followed job that is due, a printer's jobs in one batch.
    void pollDue()
    {
        // One now for the whole pass, so a follow whose due time comes during the pass waits for
        // the next one.
        const qint64 now = nowMs();
        QStringList printers;
        for (const TFollow &f : std::as_const(m_follows)) {
            if (f.due <= now && !printers.contains(f.job.PrinterName))
                printers << f.job.PrinterName;
        }
        for (const QString &printer : std::as_const(printers)) {
            TPrintBatch batch(QDeadlineTimer(m_limits.batchMs));
            QList<std::tuple<qint64, int, TReportOutputResult>> results;
            for (int i = 0; i < m_follows.size(); ++i) {
                TFollow &f = m_follows[i];
                if (f.due > now || f.job.PrinterName != printer)
                    continue;
                TReportOutputResult result;
                try {
                    result = m_sink->follow(f.job, f.jobRef, batch);
                } catch (const std::exception &e) {
                    // A throwing look counts as pending, so the job is looked at again rather than
                    // failed.
                    result = TReportOutputResult::Pending(QString::fromUtf8(e.what()));
                }
                // The interval doubles after each look up to the cap, e.g. 1000, 2000, 4000 ms;
                // the next due time counts from after this look.
                f.interval = std::min(f.interval * 2, m_limits.longestFollowMs);
                f.due = nowMs() + f.interval;
                // Finished means failed, or printed and no longer waiting in the printer's queue;
                // both end the follow.
                const bool finished =
                    result.status == TReportOutputResult::Status::Failed || (result.isDone() && !result.Waiting);
                // A job still pending after patienceMs since it was taken is reported once, as
                // waiting.
                const bool overdue = result.status == TReportOutputResult::Status::Pending && !f.overdue &&
                                     nowMs() - f.since >= m_limits.patienceMs;
                const bool changed = finished || overdue || result.status != f.last || result.Waiting != f.lastWaiting;
                f.last = result.status;
                f.lastWaiting = result.Waiting;
                if (overdue)
                    f.overdue = true;
                if (!changed)
                    continue;
                // Pending only matters once it has lasted: then it is told as waiting.
                if (result.status == TReportOutputResult::Status::Pending && !overdue)
                    continue;
                results.append({f.id, f.attempt, result});
                // Removing the entry and stepping back keeps the next follow from being skipped.
                if (finished) {
                    m_follows.removeAt(i);
                    --i;
                }
            }
            // What one look at a printer found arrives together: a printer that stopped is told once.
            if (!results.isEmpty()) {
                reply([results](TPrintSpooler &spooler) {
                    for (const auto &[id, attempt, result] : results)
                        spooler.followed(id, attempt, result);
                });
            }
        }
        // Rearmed after removals and new due times; with nothing left followed the timer stops.
        armTimer();
    }

    std::shared_ptr<TReportOutputSink> m_sink;
    TPrintSpooler::TLimits m_limits;
    TPrintSpooler *m_spooler = nullptr;
    QMutex m_queueLock;
    QList<TSpoolWork> m_queue; // under m_queueLock
    QList<TFollow> m_follows;
    QTimer *m_timer = nullptr;
    bool m_scheduled = false;
};

// ---- The spooler ------------------------------------------------------------------------------------------

struct TPrintSpooler::TPaper {
    // Ids start at 1 and grow by one per paper, held or submitted.
    qint64 id = 0;
    TPrintPaper paper;
    TPaperHooks hooks;
    TPaperState state = TPaperState::Queued;
    QString reason;
    // Raised by retry and dismiss; a worker result with another attempt is ignored.
    int attempt = 1;
    QString jobRef;
    QString filePath;
    std::optional<TReportOutputResult> question; // the sink's, while a printer is to be chosen
    // What was told of the current attempt, so that it is told once.
    bool toldFailed = false;
    // Reset by send, so each attempt can ask once to be told of a failure and once of a wait.
    bool toldWaiting = false;
};

TPrintSpooler::TPrintSpooler(std::shared_ptr<TReportOutputSink> sink, QObject *parent)
    : TPrintSpooler(std::move(sink), TLimits(), TMode::Threaded, parent)
{}

TPrintSpooler::TPrintSpooler(std::shared_ptr<TReportOutputSink> sink, TLimits limits, TMode mode, QObject *parent)
    : QObject(parent), m_sink(std::move(sink)), m_limits(limits), m_mode(mode)
{
    setObjectName(QStringLiteral("TPrintSpooler"));
    if (m_mode == TMode::Threaded)
        start();
}

// The thread is quit and waited for before it is deleted; the worker goes through the
// finished-to-deleteLater connection made in start.
TPrintSpooler::~TPrintSpooler()
{
    if (m_thread) {
        // The worker goes with its thread (its timers are that thread's).
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_worker = nullptr;
    }
    // Queued or sending papers at this point never reached the print system; they are only logged.
    const int unsent = int(std::count_if(m_papers.cbegin(), m_papers.cend(), [](const auto &p) {
        return p->state == TPaperState::Queued || p->state == TPaperState::Sending;
    }));
    if (unsent > 0)
        qCWarning(lcSpooler) << unsent << "paper(s) not handed to the printer when the terminal stopped";
}

void TPrintSpooler::start()
{
    // The thread has no parent and is deleted by the destructor; the worker is built here and then
    // moved, so its later timer belongs to that thread.
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("pelvoro-print-spooler"));
    m_worker = new TSpoolWorker(m_sink, m_limits, this);
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

qint64 TPrintSpooler::submit(TPrintPaper paper, TPaperHooks hooks)
{
    auto p = std::make_shared<TPaper>();
    p->id = ++m_nextId;
    // The injectable clock, when set, gives the submission time of papers that have none.
    if (!paper.Submitted.isValid())
        paper.Submitted = m_clock ? m_clock() : QDateTime::currentDateTime();
    if (paper.Caption.isEmpty())
        paper.Caption = paper.Job.DocumentName;
    p->paper = std::move(paper);
    p->hooks = std::move(hooks);
    m_papers.insert(p->id, p);
    const qint64 id = p->id;
    // In inline mode this prints and runs the hooks before returning, so the paper may already be
    // forgotten when its id is returned.
    send(*p);
    return id;
}

qint64 TPrintSpooler::hold(TPrintPaper paper, const QString &reason, TPaperHooks hooks)
{
    auto p = std::make_shared<TPaper>();
    p->id = ++m_nextId;
    if (!paper.Submitted.isValid())
        paper.Submitted = m_clock ? m_clock() : QDateTime::currentDateTime();
    if (paper.Caption.isEmpty())
        paper.Caption = paper.Job.DocumentName;
    p->paper = std::move(paper);
    p->hooks = std::move(hooks);
    // A held paper is not sent; retry is what sends it.
    p->state = TPaperState::Held;
    p->reason = reason;
    m_papers.insert(p->id, p);
    Q_EMIT papersChanged();
    return p->id;
}

void TPrintSpooler::send(TPaper &paper)
{
    // Every send begins a clean attempt: no reason, job reference or told flags from the last one.
    paper.state = TPaperState::Queued;
    paper.reason.clear();
    paper.jobRef.clear();
    paper.toldFailed = false;
    paper.toldWaiting = false;
    Q_EMIT papersChanged();
    TSpoolWork work;
    work.id = paper.id;
    work.attempt = paper.attempt;
    work.report = paper.paper.Report;
    work.job = paper.paper.Job;
    work.submitted = paper.paper.Submitted;
    // Without a worker the print runs here, and its result goes through sent just as a worker's
    // reply would.
    if (m_mode == TMode::Inline || !m_worker) {
        paper.state = TPaperState::Sending;
        TPrintBatch batch(QDeadlineTimer(m_limits.batchMs));
        const TReportOutputResult result = TSpoolWorker::print(*m_sink, work, batch);
        sent(work.id, work.attempt, result);
        return;
    }
    m_worker->send(std::move(work));
    paper.state = TPaperState::Sending;
}

void TPrintSpooler::retry(qint64 id)
{
    const auto it = m_papers.find(id);
    if (it == m_papers.end())
        return;
    TPaper &paper = **it;
    // Only a failed or held paper can be sent again; the raised attempt makes late results of the
    // old one stale.
    if (paper.state != TPaperState::Failed && paper.state != TPaperState::Held)
        return;
    ++paper.attempt;
    send(paper);
}

void TPrintSpooler::dismiss(qint64 id)
{
    const auto it = m_papers.find(id);
    if (it == m_papers.end())
        return;
    const std::shared_ptr<TPaper> paper = *it;
    // Queued, sending and choosing papers cannot be dismissed; they must settle first.
    switch (paper->state) {
    case TPaperState::Failed:
    case TPaperState::Held:
    case TPaperState::Waiting:
    case TPaperState::Printing:
        break;
    default:
        return; // on its way: it settles first
    }
    // Only a paper the print system may hold is cancelled on the worker's thread; the worker also
    // stops following it.
    if (m_worker && (paper->state == TPaperState::Waiting || paper->state == TPaperState::Printing)) {
        // Given up: it must not come out later unasked.
        QMetaObject::invokeMethod(
            m_worker,
            [worker = m_worker, id, job = paper->paper.Job, jobRef = paper->jobRef] {
                worker->cancel(id, job, jobRef);
            },
            Qt::QueuedConnection);
    }
    ++paper->attempt; // whatever the worker still says of it is old
    paper->state = TPaperState::Dismissed;
    callHook(*paper, [&] {
        if (paper->hooks.dismissed)
            paper->hooks.dismissed();
    });
    Q_EMIT paperSettled(id);
    // Dismissed papers are forgotten right after the signal, so a listener can still look it up
    // while handling paperSettled.
    forget(id);
}

void TPrintSpooler::forget(qint64 id)
{
    m_papers.remove(id);
    Q_EMIT papersChanged();
}

template <class F> void TPrintSpooler::callHook(const TPaper &paper, F &&f)
{
    // A hook whose context object was destroyed is skipped; without a context it always runs.
    if (paper.hooks.hasContext && !paper.hooks.context)
        return;
    f();
}

void TPrintSpooler::sent(qint64 id, int attempt, const TReportOutputResult &result)
{
    const auto it = m_papers.find(id);
    if (it == m_papers.end() || (*it)->attempt != attempt)
        return;
    // The local owner keeps the paper alive while hooks may forget it.
    const std::shared_ptr<TPaper> paper = *it;
    const QString printer = paper->paper.Job.PrinterName;
    const bool pdf = TReportOutputService::isPdfFolder(printer);
    switch (result.status) {
    case TReportOutputResult::Status::NeedsChoice:
        paper->state = TPaperState::Choosing;
        paper->question = result;
        Q_EMIT papersChanged();
        // The print dialog is a step of its own: it opens between the cashier's actions, never inside one.
        if (m_mode == TMode::Inline) {
            choose(id);
        } else {
            // Choices wait in a list and are offered one at a time once the terminal is between
            // actions.
            m_choices.append(id);
            offerChoices();
        }
        return;
    case TReportOutputResult::Status::Cancelled:
        settle(*paper, TPaperState::Cancelled, QString());
        return;
    case TReportOutputResult::Status::Failed:
    // Pending at send counts as a failure; the problem is remembered for the printer unless it is
    // a PDF folder or has no name.
    case TReportOutputResult::Status::Pending:
        if (!pdf && !printer.isEmpty())
            m_problems.insert(printer, result.Desc);
        settle(*paper, TPaperState::Failed, result.Desc);
        return;
    case TReportOutputResult::Status::Done:
        break;
    }
    if (!pdf)
        m_problems.remove(printer);
    paper->filePath = result.FilePath;
    paper->jobRef = result.JobRef;
    // Taken: a job of the print system to follow, or a paper done at once (a PDF written, a sink that only keeps it).
    accept(*paper, !result.JobRef.isEmpty() ? result.JobRef : result.FilePath);
    if (result.Waiting) {
        settle(*paper, TPaperState::Waiting, result.Desc);
    } else if (!result.JobRef.isEmpty() && m_mode == TMode::Threaded) {
        paper->state = TPaperState::Printing;
        Q_EMIT papersChanged();
    } else {
        settle(*paper, TPaperState::Printed, result.Desc);
    }
}

void TPrintSpooler::setBetweenActions(std::function<bool()> betweenActions)
{
    m_betweenActions = std::move(betweenActions);
}

bool TPrintSpooler::betweenActions() const
{
    if (m_betweenActions)
        return m_betweenActions();
    // Without an injected test, being between actions means no nested main-thread wait is running.
    return TMainThreadWait::depth() == 0;
}

void TPrintSpooler::offerChoices()
{
    if (m_choices.isEmpty())
        return;
    // Not between actions yet: the offer is tried again every 50 ms.
    if (!betweenActions()) {
        if (!m_choiceTimer) {
            m_choiceTimer = new QTimer(this);
            m_choiceTimer->setSingleShot(true);
            m_choiceTimer->setInterval(50);
            connect(m_choiceTimer, &QTimer::timeout, this, &TPrintSpooler::offerChoices);
        }
        m_choiceTimer->start();
        return;
    }
    const qint64 id = m_choices.takeFirst();
    choose(id);
    // Further choices are offered in later event-loop turns, each one after the previous dialog
    // has closed.
    if (!m_choices.isEmpty())
        QMetaObject::invokeMethod(this, &TPrintSpooler::offerChoices, Qt::QueuedConnection);
}

void TPrintSpooler::choose(qint64 id)
{
    const auto it = m_papers.find(id);
    if (it == m_papers.end())
        return;
    const std::shared_ptr<TPaper> paper = *it;
    if (paper->state != TPaperState::Choosing || !paper->question)
        return;
    const TReportOutputResult question = *paper->question;
    // The question is used up before the dialog opens, so a nested offer for the same paper finds
    // none and returns.
    paper->question.reset();
    std::optional<TReportPrintJob> chosen;
    try {
        chosen = m_sink->choosePrinter(paper->paper.Job, question);
    } catch (const std::exception &e) {
        settle(*paper, TPaperState::Failed, QString::fromUtf8(e.what()));
        return;
    }
    // The paper may have been given up while the dialog was open.
    if (!m_papers.contains(id) || paper->state != TPaperState::Choosing)
        return;
    // A closed dialog or a printer without a name cancels the paper.
    if (!chosen || chosen->PrinterName.isEmpty()) {
        settle(*paper, TPaperState::Cancelled, QString());
        return;
    }
    // The chosen job is sent again under the same attempt, marked chosen, without a dialog and
    // without the default printer.
    paper->paper.Job = *chosen;
    paper->paper.Job.Chosen = true;
    paper->paper.Job.ShowPrintDialog = false;
    paper->paper.Job.UseDefaultPrinter = false;
    send(*paper);
}

void TPrintSpooler::accept(TPaper &paper, const QString &jobRef)
{
    callHook(paper, [&] {
        if (paper.hooks.accepted)
            paper.hooks.accepted(jobRef);
    });
}

void TPrintSpooler::followed(qint64 id, int attempt, const TReportOutputResult &result)
{
    const auto it = m_papers.find(id);
    if (it == m_papers.end() || (*it)->attempt != attempt)
        return;
    const std::shared_ptr<TPaper> paper = *it;
    // Only papers the print system took are moved on by what a follow finds.
    if (paper->state != TPaperState::Printing && paper->state != TPaperState::Waiting)
        return;
    const QString printer = paper->paper.Job.PrinterName;
    switch (result.status) {
    case TReportOutputResult::Status::Failed:
        m_problems.insert(printer, result.Desc);
        // A job the print system gave back has no reference left to cancel or follow.
        if (result.TakenBack) {
            paper->jobRef.clear();
            callHook(*paper, [&] {
                if (paper->hooks.takenBack)
                    paper->hooks.takenBack();
            });
        }
        settle(*paper, TPaperState::Failed, result.Desc);
        return;
    case TReportOutputResult::Status::Pending:
        // Taken, and still not printed after a while: it waits in the printer's queue.
        settle(*paper, TPaperState::Waiting, result.Desc);
        return;
    case TReportOutputResult::Status::Done:
        m_problems.remove(printer);
        // Printed but still queued in the printer is told as waiting, not printed.
        if (result.Waiting)
            settle(*paper, TPaperState::Waiting, result.Desc);
        else
            settle(*paper, TPaperState::Printed, QString());
        return;
    default:
        return;
    }
}

void TPrintSpooler::settle(TPaper &paper, TPaperState state, const QString &reason, bool tell)
{
    const qint64 id = paper.id;
    paper.state = state;
    paper.reason = reason;
    // Held so the paper outlives a hook or listener that forgets it.
    const std::shared_ptr<TPaper> keep = m_papers.value(id);
    Q_EMIT papersChanged();
    bool told = false;
    const TPaperStatus status = statusOf(paper);
    callHook(paper, [&] {
        if (paper.hooks.settled)
            told = paper.hooks.settled(status);
    });
    // The hook may have retried or dismissed it.
    if (!m_papers.contains(id) || paper.state != state)
        return;
    Q_EMIT paperSettled(id);
    if (!m_papers.contains(id) || paper.state != state)
        return;
    // needsTelling fires at most once per attempt for each of failed and waiting, and not when the
    // hook returned true to say it told the user itself.
    if (state == TPaperState::Failed && !paper.toldFailed) {
        paper.toldFailed = true;
        if (tell && !told)
            Q_EMIT needsTelling(id);
    } else if (state == TPaperState::Waiting && !paper.toldWaiting) {
        paper.toldWaiting = true;
        if (tell && !told)
            Q_EMIT needsTelling(id);
    }
    // Printed and cancelled papers leave the list; failed, waiting and held ones stay for retry or
    // dismiss.
    if (state == TPaperState::Printed || state == TPaperState::Cancelled)
        forget(id);
}

TPaperStatus TPrintSpooler::statusOf(const TPaper &paper) const
{
    TPaperStatus status;
    status.Id = paper.id;
    status.Caption = paper.paper.Caption;
    // A paper for the default printer shows no printer name.
    status.Printer = paper.paper.Job.UseDefaultPrinter ? QString() : paper.paper.Job.PrinterName;
    status.State = paper.state;
    status.Reason = paper.reason;
    // For failed and waiting papers the notice heading is combined with the reason; other states
    // show the reason alone.
    if (paper.state == TPaperState::Failed)
        status.Text = joined(paper.paper.Notice.Failed, paper.reason);
    else if (paper.state == TPaperState::Waiting)
        status.Text = joined(paper.paper.Notice.Waiting, paper.reason);
    else
        status.Text = paper.reason;
    status.Submitted = paper.paper.Submitted;
    status.CanRetry = paper.paper.CanRetry;
    status.Attempt = paper.attempt;
    status.FilePath = paper.filePath;
    return status;
}

QList<TPaperStatus> TPrintSpooler::papers() const
{
    QList<TPaperStatus> list;
    for (const auto &paper : m_papers)
        list << statusOf(*paper);
    return list;
}

std::optional<TPaperStatus> TPrintSpooler::paper(qint64 id) const
{
    const auto it = m_papers.find(id);
    if (it == m_papers.end())
        return std::nullopt;
    return statusOf(**it);
}

bool TPrintSpooler::isIdle() const
{
    // Held, failed, waiting and printing papers do not keep the spooler busy; only those still on
    // their way to the print system do.
    return std::none_of(m_papers.cbegin(), m_papers.cend(), [](const auto &p) {
        return p->state == TPaperState::Queued || p->state == TPaperState::Sending || p->state == TPaperState::Choosing;
    });
}

QString TPrintSpooler::knownProblem(const QString &printer)
{
    // The answer is the last problem recorded for the printer; a probe started here corrects it
    // only for later calls, through probed.
    const QString problem = m_problems.value(printer);
    if (problem.isEmpty() || !m_worker)
        return problem;
    // Looked at again, at most once a second: a printer mended meanwhile is soon known to be well.
    const qint64 now = nowMs();
    // A printer never probed has value 0, so its first call always probes.
    if (now - m_probed.value(printer) >= 1000) {
        m_probed.insert(printer, now);
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, printer] { worker->probe(printer); }, Qt::QueuedConnection);
    }
    return problem;
}

void TPrintSpooler::probed(const QString &printer, const TReportOutputResult &result)
{
    // A problem cleared meanwhile, e.g. by a printed paper, is not put back by an older probe.
    if (!m_problems.contains(printer))
        return;
    if (result.isDone())
        m_problems.remove(printer);
    else
        m_problems.insert(printer, result.Desc);
}

void TPrintSpooler::askPrinters(QObject *context, TPrintersDone done)
{
    // Without a worker the printers are listed here and done runs before askPrinters returns;
    // otherwise it runs later on the spooler's thread.
    if (!m_worker) {
        TPrintBatch batch(QDeadlineTimer(m_limits.batchMs));
        const QStringList names = m_sink->printerNames(batch);
        done(names, m_sink->defaultPrinterName(batch), batch.error());
        return;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, context = QPointer<QObject>(context), hasContext = context != nullptr,
         done = std::move(done)]() mutable { worker->listPrinters(context, hasContext, std::move(done)); },
        Qt::QueuedConnection);
}
