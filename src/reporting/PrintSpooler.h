// The print spooler: every paper of the terminal reaches its printer through it, off the main thread.
#pragma once

#include "reporting/ReportOutputService.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;
class TSpoolWorker;

// One paper for the spooler.
struct TPrintPaper {
    std::shared_ptr<const TPreparedReport> Report;
    TReportPrintJob Job;
    QString Caption; // how the list names it; empty: the document's name
    TPaperNotice Notice;
    bool CanRetry = true;
    QDateTime Submitted; // names the file of a PDF folder; empty: when it is handed over
};

// Hands every paper to the print system on a worker thread of its own, so the main thread never waits on CUPS: the
// caller goes on as soon as submit() returns, and what becomes of the paper comes back as a queued call. Papers go
// one printer at a time, in the order they came; the papers of one printer that wait together go in one batch with
// one deadline for the print system to answer (a print system that does not answer fails them all once, not each
// after its own wait). A job the print system took is followed until the printer has printed it: a printer that
// stops meanwhile has the job taken back and the paper fails, so Retry never brings two.
//
// Each paper keeps its pages: Retry prints exactly what the first attempt tried to. A paper that failed or waits is
// told once per attempt (needsTelling), and stays in papers() until it is printed or the cashier gives it up.
class TPrintSpooler : public QObject
{
    Q_OBJECT
public:
    struct TLimits {
        int batchMs = 4000;         // the print system answers a whole batch within this
        int firstFollowMs = 200;    // first look at a job it took, then less and less often
        int longestFollowMs = 5000; // between two looks at last
        int patienceMs = 30000;     // a job not printed after this is told as waiting
    };
    // Threaded: the worker thread does the printing. Inline: submit() prints before it returns, on the calling
    // thread, and follows nothing (a job taken counts as printed) — for a sink that only records its papers.
    enum class TMode { Threaded, Inline };

    explicit TPrintSpooler(std::shared_ptr<TReportOutputSink> sink, TLimits limits, TMode mode = TMode::Threaded,
                           QObject *parent = nullptr);
    explicit TPrintSpooler(std::shared_ptr<TReportOutputSink> sink, QObject *parent = nullptr);
    // Stops the worker once the call it is in has ended (each is bounded by the batch's deadline).
    ~TPrintSpooler() override;

    TReportOutputSink &sink() const { return *m_sink; }
    const TLimits &limits() const { return m_limits; }
    // The time of a PDF folder's file names when a paper has none; empty: the local clock.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Queues the paper; its id.
    qint64 submit(TPrintPaper paper, TPaperHooks hooks = {});
    // Lists the paper without sending it (Held, with `reason`); retry() sends it.
    qint64 hold(TPrintPaper paper, const QString &reason, TPaperHooks hooks = {});
    // Sends a failed or held paper again: the same pages, a new attempt.
    void retry(qint64 id);
    // Gives a paper up: it leaves the list, and a job of it that waits in a printer's queue is taken back.
    void dismiss(qint64 id);

    // The papers of the list, oldest first.
    QList<TPaperStatus> papers() const;
    std::optional<TPaperStatus> paper(qint64 id) const;
    // Whether nothing is waiting to be sent or chosen (the followed jobs aside).
    bool isIdle() const;

    // What is known of `printer` without asking it: empty, or why its last paper failed. A printer found failing
    // is looked at again in the background, so that one mended meanwhile is known to be well soon after.
    QString knownProblem(const QString &printer);

    // When the print dialog of a paper may open: between the cashier's actions. The program's presenter sets its
    // rule; by default, when the main thread waits on nothing.
    void setBetweenActions(std::function<bool()> betweenActions);
    bool betweenActions() const;

    // Asks the print system for its printers; `done` gets them on the main thread through `context`.
    using TPrintersDone =
        std::function<void(const QStringList &names, const QString &defaultName, const QString &error)>;
    void askPrinters(QObject *context, TPrintersDone done);

Q_SIGNALS:
    // The list changed (a paper came, moved on, or left).
    void papersChanged();
    // A paper failed or waits and was not told to the user where it was printed from: tell it (once per attempt).
    void needsTelling(qint64 id);
    // A paper reached Printed, Failed, Waiting, Cancelled or Dismissed.
    void paperSettled(qint64 id);

private:
    struct TPaper;
    friend class TSpoolWorker;

    void start();
    void send(TPaper &paper);
    // The worker's answers, on the main thread.
    void sent(qint64 id, int attempt, const TReportOutputResult &result);
    void followed(qint64 id, int attempt, const TReportOutputResult &result);
    void probed(const QString &printer, const TReportOutputResult &result);
    void choose(qint64 id);
    void offerChoices();
    void settle(TPaper &paper, TPaperState state, const QString &reason, bool tell = true);
    void accept(TPaper &paper, const QString &jobRef);
    TPaperStatus statusOf(const TPaper &paper) const;
    template <class F> void callHook(const TPaper &paper, F &&f);
    void forget(qint64 id);

    std::shared_ptr<TReportOutputSink> m_sink;
    TLimits m_limits;
    TMode m_mode;
    std::function<QDateTime()> m_clock;
    QThread *m_thread = nullptr;
    TSpoolWorker *m_worker = nullptr;
    QMap<qint64, std::shared_ptr<TPaper>> m_papers;
    qint64 m_nextId = 0;
    QHash<QString, QString> m_problems; // printer -> why its last paper failed
    QHash<QString, qint64> m_probed;    // printer -> when it was last looked at (ms since the epoch)
    QList<qint64> m_choices;            // papers whose print dialog is to open
    QTimer *m_choiceTimer = nullptr;
    std::function<bool()> m_betweenActions;
};
