#pragma once

#include "reporting/PaperStatus.h"
#include "reporting/PreparedReport.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportEngine.h"
#include "reporting/ReportPainter.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TPrintSpooler;

// The output service: sends prepared reports to the station's printer (a CUPS queue) through the print spooler,
// shows them in the modal preview, and writes them as PDF files. Where the pages end up is the business of an
// output sink: the terminal's drives CUPS and Qt's dialogs (TQtReportOutputSink), a test's records what it is
// given.

struct TReportOutputResult {
    enum class Status {
        Done,      // printed, written, shown, or (from output()) handed to the spooler
        Cancelled, // the user cancelled (the print dialog, the preview's layout)
        Failed,
        // Only between the spooler and its sink: a printer is to be chosen on the main thread first (the print
        // dialog), from what Question holds; and a followed job not printed yet.
        NeedsChoice,
        Pending,
    };
    Status status = Status::Failed;
    QString Desc;     // why it failed, worded for the user (or, when done, what the user should still know)
    QString FilePath; // the PDF written
    // Done, but not printed yet: the printer's queue keeps the document (the queue is paused, the job held, or the
    // printer has not printed it yet). Desc says why, for the user.
    bool Waiting = false;
    // The print system's job, while it may still be followed or taken back; empty when there is none.
    QString JobRef;
    // Failed after the job was taken back from the printer's queue (it will not print later beside a reprint).
    bool TakenBack = false;
    // The sink's own description of the choice to make (NeedsChoice).
    std::shared_ptr<const void> Question;
    // output(): the paper the spooler took (0 for a preview or a failure before it).
    qint64 PaperId = 0;

    bool isDone() const { return status == Status::Done; }
    static TReportOutputResult Done(const QString &path = QString()) { return make(Status::Done, QString(), path); }
    static TReportOutputResult Cancelled() { return make(Status::Cancelled, QString()); }
    static TReportOutputResult Failed(const QString &desc) { return make(Status::Failed, desc); }
    static TReportOutputResult Queued(const QString &desc)
    {
        TReportOutputResult result = make(Status::Done, desc);
        result.Waiting = true;
        return result;
    }
    // The print system took the job `jobRef`; it is followed until the printer has printed it.
    static TReportOutputResult Accepted(const QString &jobRef, bool waiting = false, const QString &desc = QString())
    {
        TReportOutputResult result = make(Status::Done, desc);
        result.Waiting = waiting;
        result.JobRef = jobRef;
        return result;
    }
    static TReportOutputResult Pending(const QString &desc) { return make(Status::Pending, desc); }
    static TReportOutputResult Choose(std::shared_ptr<const void> question)
    {
        TReportOutputResult result = make(Status::NeedsChoice, QString());
        result.Question = std::move(question);
        return result;
    }

private:
    static TReportOutputResult make(Status status, const QString &desc, const QString &path = QString())
    {
        TReportOutputResult result;
        result.status = status;
        result.Desc = desc;
        result.FilePath = path;
        return result;
    }
};

// Lays a report out into the stream it is handed (TReportRenderer::prepareStreamed).
using TReportLayout = std::function<TStreamedReport(const TReportPageStream &stream)>;

// One document for a printer (or the preview, whose print button starts from it).
struct TReportPrintJob {
    QString PrinterName;            // an installed CUPS queue; for a preview it may be empty
    bool UseDefaultPrinter = false; // the system's default queue, found when the job is printed
    bool ShowPrintDialog = false;
    QString DocumentName;
    int Copies = 1;
    // A kitchen chit: a job the printer stops before printing it is taken back and the chit fails (Retry prints it
    // again), as every document's job is; kept for the sinks that print chits otherwise.
    bool FollowJob = false;
    // The printer was chosen in the print dialog for this job: print there without asking again.
    bool Chosen = false;
};

// One visit of the spooler's worker to the print system: the papers of one printer, or the followed jobs that are
// due, with one deadline for the print system to answer them all.
class TPrintBatch
{
public:
    explicit TPrintBatch(QDeadlineTimer deadline) : m_deadline(deadline) {}
    QDeadlineTimer deadline() const { return m_deadline; }
    // What a sink keeps for the visit (its connection to the print system); gone with the batch.
    std::shared_ptr<void> &state() { return m_state; }
    // Why the last listing of the printers came back empty, worded for the user (a sink sets it).
    const QString &error() const { return m_error; }
    void setError(const QString &error) { m_error = error; }

private:
    QDeadlineTimer m_deadline;
    std::shared_ptr<void> m_state;
    QString m_error;
};

class TReportOutputSink
{
public:
    virtual ~TReportOutputSink();

    // ---- The print system: the spooler's worker calls these, one at a time, within the batch's deadline (the
    // terminal never asks them on its main thread).
    // The printer queues installed on this computer, and the system's default one (empty when there is none).
    virtual QStringList printerNames(TPrintBatch &batch) = 0;
    virtual QString defaultPrinterName(TPrintBatch &batch) = 0;
    // Hands the document to job.PrinterName. Accepted (with the job to follow) once the print system took it, Done
    // when nothing is left to follow, Failed with the reason, or NeedsChoice when a printer must be chosen first
    // (job.ShowPrintDialog, or an A4 paper sent to a roll printer): choosePrinter() then asks the user.
    virtual TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job,
                                      TPrintBatch &batch) = 0;
    // How a job print() accepted is getting on: Done once printed, Queued while the printer's queue keeps it
    // (paused, held), Pending while it prints (Desc: what to tell when that lasts), Failed (TakenBack when the job
    // was taken back from the queue). This one: Done.
    virtual TReportOutputResult follow(const TReportPrintJob &job, const QString &jobRef, TPrintBatch &batch);
    // Takes a job back from its printer's queue; false when it could not.
    virtual bool cancel(const TReportPrintJob &job, const QString &jobRef, TPrintBatch &batch);
    // Whether `printerName` could print now: installed, taking jobs and not stopped by a fault. Done when it can (a
    // paused queue can: its jobs wait), else Failed with the reason. This one only looks at printerNames().
    virtual TReportOutputResult checkPrinter(const QString &printerName, TPrintBatch &batch);

    // ---- The main thread.
    // The print dialog of a paper whose print() answered NeedsChoice: the job to print (Chosen set), or nothing
    // when the user cancelled. This one cancels.
    virtual std::optional<TReportPrintJob> choosePrinter(const TReportPrintJob &job,
                                                         const TReportOutputResult &question);
    // The modal preview; its print button hands the pages to `spooler` (starting at job.PrinterName when set) and
    // shows the outcome when it comes.
    virtual TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job,
                                        TPrintSpooler *spooler) = 0;
    // The modal preview of a report still to be laid out: `layOut` lays it out into a stream. A sink may show the
    // first pages while the rest are laid out; this one lays every page out (telling `progress`, whose false
    // stops it: Cancelled), then shows them through preview(). Errors of the layout fail it with their text.
    virtual TReportOutputResult previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                                const std::function<bool(double done)> &progress,
                                                TPrintSpooler *spooler);
    // Opens a written file in the desktop's viewer; false when nothing could open it.
    virtual bool openDocument(const QString &path) = 0;
};

// What a printing module asks for.
struct TReportOutputRequest {
    QString PrinterName;            // the station's printer (ThisStationPrinter)
    bool UseDefaultPrinter = false; // print where the system's default printer is (the test receipt)
    bool ShowPrintDialog = false;
    bool Preview = false; // the modal preview instead of printing (training mode, A4)
    QString DocumentName;
    int Copies = 1;
    bool FollowJob = false; // a kitchen chit (TReportPrintJob::FollowJob)
    // How the cashier's list of papers names it ("Kitchen chit, order 15"); empty: the document's name.
    QString Caption;
    TPaperNotice Notice;
    bool CanRetry = true; // whether printing it again can help (Retry)
};

class TReportOutputService
{
public:
    // Prints through `spooler`; without one nothing prints (the failure says so) and no preview shows, PDF files
    // are still written. `clock` names the files of a PDF folder; empty: the current local time.
    explicit TReportOutputService(TPrintSpooler *spooler, std::function<QDateTime()> clock = {});

    // Shows the modal preview (main thread), or hands the pages to the spooler and returns at once: Done with the
    // paper's id (its outcome reaches the cashier when it comes, and `hooks` of the paper), or Failed when there
    // is nothing to hand it to. A station whose printer is "PDF:<folder>" writes each document into that folder
    // instead (through the spooler, too): the folder is created readable by this user only when missing, and
    // each file, readable by this user only (documents carry guests' names and mobiles), is named after the
    // document and the time it was handed over to the millisecond ("Tax Invoice 2025-03-14 20-38-01-123.pdf",
    // then " (2)" and up for documents of the same moment), so names never run out and nothing is overwritten.
    // Printing needs the named printer to be installed: an empty name fails at once, an unknown one when the
    // spooler asks the print system, and nothing is printed anywhere else.
    TReportOutputResult output(const TPreparedReport &report, const TReportOutputRequest &request,
                               TPaperHooks hooks = {});
    // Whether output() could print the request now, from what the spooler knows of the printer without asking it
    // (its last paper failed, and why): asked before a step that a failed print should not follow (a check's
    // status). A preview and a PDF folder need no printer: done.
    TReportOutputResult checkPrinter(const TReportOutputRequest &request);

    // Writes the pages to `folder`/`fileName` (".pdf" added when missing; characters that would name another
    // folder are replaced). An existing file is never overwritten: the new one is numbered "name (2).pdf",
    // "name (3).pdf" and so on, without end. The result holds the path written. With options.OpenAfterwards the file is
    // then opened; when that fails the result is still done (the file is there) and its Desc says so.
    TReportOutputResult exportPdf(const TPreparedReport &report, const QString &folder, const QString &fileName,
                                  const TPdfOptions &options = {});
    // Writes a report to `folder`/`fileName` as exportPdf does, each page as soon as it is laid out: `layOut` lays
    // the report out into the stream it is handed (TReportRenderer::prepareStreamed), so a long report is never
    // held whole, and laid out once (a text that prints the number of pages gets it at the end). `progress` is told
    // how far the layout is; false from it stops the export (Cancelled). The file is
    // written under a hidden name in the folder and given its own once whole: a report with errors, without pages,
    // stopped or not written (or a crash midway) leaves no file under that name. `title` is the document's title
    // when options.Title is empty.
    using TReportLayout = ::TReportLayout;
    TReportOutputResult exportPdfStreamed(const TReportLayout &layOut, const QString &folder, const QString &fileName,
                                          const QString &title, const TPdfOptions &options = {},
                                          const std::function<bool(double done)> &progress = {});
    // The preview of a report laid out as it is shown (TReportOutputSink::previewStreamed), on the request's
    // printer as output() chooses it for a preview. `progress` reaches a sink that lays the whole report out first.
    TReportOutputResult previewStreamed(const TReportLayout &layOut, const TReportOutputRequest &request,
                                        const std::function<bool(double done)> &progress = {});
    // Writes the pages to exactly `path`, refusing when a file is already there.
    TReportOutputResult exportPdfTo(const TPreparedReport &report, const QString &path,
                                    const TPdfOptions &options = {});

    // The spooler's worker writes a paper for a "PDF:<folder>" printer with this: a new file of this user's only,
    // named after the document and `at`, in `folder` (made when missing). A full disk says so, naming the folder.
    static TReportOutputResult writeToPdfFolder(const TPreparedReport &report, const QString &folder,
                                                const QString &documentName, const QDateTime &at);
    // The folder of a "PDF:<folder>" printer; empty when `printer` is none.
    static QString pdfFolderOf(const QString &printer);
    static bool isPdfFolder(const QString &printer);

    TPrintSpooler *spooler() const { return m_spooler; }

private:
    TReportPrintJob jobOf(const TReportOutputRequest &request, const QString &documentName) const;

    TPrintSpooler *m_spooler = nullptr;
    std::function<QDateTime()> m_clock;
};
