#pragma once

#include "reporting/PreparedReport.h"
#include "reporting/ReportEngine.h"
#include "reporting/ReportPainter.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

// The output service: sends prepared reports to the station's printer (a CUPS queue), shows them in the modal
// preview, and writes them as PDF files. Where the pages end up is the business of an output sink: the
// terminal installs one that drives CUPS and Qt's dialogs (TQtReportOutputSink), tests one that records what it is
// given.

struct TReportOutputResult {
    enum class Status { Done, Cancelled, Failed };
    Status status = Status::Failed;
    QString Desc;     // why it failed, worded for the user (or, when done, what the user should still know)
    QString FilePath; // the PDF written
    // Done, but not printed yet: the printer's queue keeps the document (the queue is paused, the job held, or the
    // printer has not printed it within the wait). Desc says why, for the user.
    bool Waiting = false;

    bool isDone() const { return status == Status::Done; }
    static TReportOutputResult Done(const QString &path = QString()) { return {Status::Done, QString(), path}; }
    static TReportOutputResult Cancelled() { return {Status::Cancelled, QString(), QString()}; }
    static TReportOutputResult Failed(const QString &desc) { return {Status::Failed, desc, QString()}; }
    static TReportOutputResult Queued(const QString &desc) { return {Status::Done, desc, QString(), true}; }
};

// Lays a report out into the stream it is handed (TReportRenderer::prepareStreamed).
using TReportLayout = std::function<TStreamedReport(const TReportPageStream &stream)>;

// One document for a printer (or the preview, whose print button starts from it).
struct TReportPrintJob {
    QString PrinterName; // an installed CUPS queue; for a preview it may be empty
    bool ShowPrintDialog = false;
    QString DocumentName;
    int Copies = 1;
    // Done only once the printer has printed it (or the print system says it keeps it): a kitchen chit. Otherwise
    // done once the print system has taken the job.
    bool FollowJob = false;
};

class TReportOutputSink
{
public:
    virtual ~TReportOutputSink();
    // The printer queues installed on this computer, and the system's default one (empty when there is none).
    virtual QStringList printerNames() const = 0;
    virtual QString defaultPrinterName() const = 0;
    // Prints on job.PrinterName, which the service has checked is installed. With a print dialog the user may
    // change the settings or cancel.
    virtual TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job) = 0;
    // The modal preview; printing from it starts at job.PrinterName when that is set.
    virtual TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job) = 0;
    // The modal preview of a report still to be laid out: `layOut` lays it out into a stream. A sink may show the
    // first pages while the rest are laid out; this one lays every page out (telling `progress`, whose false
    // stops it: Cancelled), then shows them through preview(). Errors of the layout fail it with their text.
    virtual TReportOutputResult previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                                const std::function<bool(double done)> &progress);
    // Opens a written file in the desktop's viewer; false when nothing could open it.
    virtual bool openDocument(const QString &path) = 0;
    // Whether `printerName` could print now: installed, taking jobs and not stopped by a fault. Done when it can
    // (a paused queue can: its jobs wait), else Failed with the reason. This one only looks at printerNames().
    virtual TReportOutputResult checkPrinter(const QString &printerName);
};

// What a printing module asks for.
struct TReportOutputRequest {
    QString PrinterName;            // the station's printer (ThisStationPrinter)
    bool UseDefaultPrinter = false; // print where the system's default printer is (the test receipt)
    bool ShowPrintDialog = false;
    bool Preview = false; // the modal preview instead of printing (training mode, A4)
    QString DocumentName;
    int Copies = 1;
    bool FollowJob = false; // done once printed, not once queued (TReportPrintJob::FollowJob)
};

class TReportOutputService
{
public:
    // Without a sink the service uses the one installed for the process. `clock` names the files of a PDF folder;
    // empty: the current local time.
    explicit TReportOutputService(std::shared_ptr<TReportOutputSink> sink = {}, std::function<QDateTime()> clock = {});

    // Prints or previews. Printing needs the named printer to be installed: an empty or unknown name fails
    // with a text that says so, and nothing is printed anywhere else. A preview does not need a printer.
    // A station whose printer is "PDF:<folder>" writes each document into that folder instead: the folder is
    // created readable by this user only when missing, and each file, readable by this user only (documents
    // carry guests' names and mobiles), is named after the document and the time it was written to the
    // millisecond ("Tax Invoice 2025-03-14 20-38-01-123.pdf", then " (2)" and up for documents of the same
    // moment), so names never run out and nothing is overwritten.
    TReportOutputResult output(const TPreparedReport &report, const TReportOutputRequest &request);
    // Whether output() could print the request now, asked before a step that a failed print should not follow
    // (a check's status). A preview and a PDF folder need no printer: done.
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
    // how far the layout is; false from it stops the export (Cancelled). A report
    // with errors, without pages, stopped or not written leaves no file behind. `title` is the document's title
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

    TReportOutputSink &sink() const { return *m_sink; }

    // The sink services use when they are given none. Until one is installed (and after nullptr) it is a sink
    // without printers: printing fails with the printer's name, a preview fails, PDF files are still written.
    static std::shared_ptr<TReportOutputSink> installedSink();
    static void installSink(std::shared_ptr<TReportOutputSink> sink);

private:
    // The printer a request names (the default one, or the station's, trimmed).
    QString printerOf(const TReportOutputRequest &request) const;
    TReportOutputResult writeToPdfFolder(const TPreparedReport &report, const QString &folder,
                                         const QString &documentName);

    std::shared_ptr<TReportOutputSink> m_sink;
    std::function<QDateTime()> m_clock;
};

// Installs a sink for the lifetime of a scope (a test), restoring the previous one afterwards.
class TScopedReportOutputSink
{
public:
    explicit TScopedReportOutputSink(std::shared_ptr<TReportOutputSink> sink);
    ~TScopedReportOutputSink();
    TScopedReportOutputSink(const TScopedReportOutputSink &) = delete;
    TScopedReportOutputSink &operator=(const TScopedReportOutputSink &) = delete;

private:
    std::shared_ptr<TReportOutputSink> m_previous;
};
