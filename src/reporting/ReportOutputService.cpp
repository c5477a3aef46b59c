/*
 * Turns a prepared or streamed report into output: a print job handed to the spooler, a preview
 * shown through the spooler's sink, or a PDF file in a folder. TReportOutputService builds a
 * TReportPrintJob from each request with jobOf, checks the printer choice in a fixed order, and
 * either submits a TPrintPaper to the spooler or writes a PDF. Every PDF is opened with
 * openNewFile, which never opens a file that already exists and adds " (2)", " (3)" and so on to
 * the name instead. writePdf and closedPdf then delete any file that was not written whole. A
 * streamed export is written under a dot-prefixed " being written" name and renamed with
 * nameWrittenFile only once it is finished.
 */
#include "reporting/ReportOutputService.h"

#include "reporting/PrintSpooler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

TReportOutputSink::~TReportOutputSink() = default;

// The base sink does not watch the queue, so every job counts as done as soon as it is handed
// over.
TReportOutputResult TReportOutputSink::follow(const TReportPrintJob &, const QString &, TPrintBatch &)
{
    return TReportOutputResult::Done();
}

// The base sink has nothing to withdraw and always reports that cancelling succeeded.
bool TReportOutputSink::cancel(const TReportPrintJob &, const QString &, TPrintBatch &)
{
    return true;
}

TReportOutputResult TReportOutputSink::checkPrinter(const QString &printerName, TPrintBatch &batch)
{
    // A name the sink lists for this batch is enough. Otherwise an error the batch recorded while
    // listing printers is reported ahead of the generic "not installed" text.
    if (printerNames(batch).contains(printerName))
        return TReportOutputResult::Done();
    if (!batch.error().isEmpty())
        return TReportOutputResult::Failed(batch.error());
    return TReportOutputResult::Failed(
        QStringLiteral("The printer \"%1\" is not installed on this station.").arg(printerName));
}

// The base sink offers no other printer, so a failed job is not moved anywhere.
std::optional<TReportPrintJob> TReportOutputSink::choosePrinter(const TReportPrintJob &, const TReportOutputResult &)
{
    return std::nullopt;
}

TReportOutputResult TReportOutputSink::previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                                       const std::function<bool(double done)> &progress,
                                                       TPrintSpooler *spooler)
{
    // Every streamed page is collected into one prepared report before anything is shown, so the
    // whole report is held in memory for the preview.
    TPreparedReport report;
    TReportPageStream stream;
    // Always returns true, so the stream is never stopped from here. The page number argument is
    // not used.
    stream.page = [&report](TPreparedPage &&page, int) {
        report.pages.append(std::move(page));
        return true;
    };
    stream.progress = progress;
    const TStreamedReport made = layOut(stream);
    // Errors are checked before the stop flag, so a layout that both failed and was stopped
    // reports its errors.
    if (!made.errors.isEmpty())
        return TReportOutputResult::Failed(made.errors.join(u'\n'));
    if (made.stopped)
        return TReportOutputResult::Cancelled();
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
    report.title = made.title;
    TReportPrintJob shown = job;
    // The report's title is only known after layout, so it serves as the document name when the
    // job has none.
    if (shown.DocumentName.isEmpty())
        shown.DocumentName = report.title;
    return preview(report, shown, spooler);
}

namespace {

// The station's printer choice that writes PDF files into the folder after it.
const QString PdfPrinterPrefix = QStringLiteral("PDF:");

const QString NoSpoolerText = QStringLiteral("Printing is not set up on this terminal.");

QString noPrinterText(bool useDefault)
{
    return useDefault ? QStringLiteral("No default printer is set on this computer.")
                      : QStringLiteral("No printer is chosen for this station.");
}

} // namespace

// Combines two notices, field by field. An empty outer text gives the inner one. An outer text
// with "%1" gets every "%1" replaced by the inner text, or keeps "%1" when the inner text is
// empty, so it can still be filled in later. Any other outer text gets the inner text on a new
// line. Example: outer "Invoices: %1" with inner "paper jam" gives "Invoices: paper jam".
TPaperNotice TPaperNotice::Nested(const TPaperNotice &outer, const TPaperNotice &inner)
{
    const auto nest = [](const QString &o, const QString &i) {
        if (o.isEmpty())
            return i;
        if (o.contains(QLatin1String("%1")))
            return QString(o).replace(QLatin1String("%1"), i.isEmpty() ? QStringLiteral("%1") : i);
        return o + QLatin1Char('\n') + (i.isEmpty() ? QStringLiteral("%1") : i);
    };
    return {nest(outer.Failed, inner.Failed), nest(outer.Waiting, inner.Waiting)};
}

bool TReportOutputService::isPdfFolder(const QString &printer)
{
    // Surrounding spaces are ignored; the "PDF:" prefix must match exactly, upper case included.
    return printer.trimmed().startsWith(PdfPrinterPrefix);
}

QString TReportOutputService::pdfFolderOf(const QString &printer)
{
    // Example: " PDF:  reports " gives "reports". A name that is not a PDF folder gives an empty
    // string.
    return isPdfFolder(printer) ? printer.trimmed().mid(PdfPrinterPrefix.size()).trimmed() : QString();
}

TReportOutputService::TReportOutputService(TPrintSpooler *spooler, std::function<QDateTime()> clock)
    : m_spooler(spooler), m_clock(std::move(clock))
{
    // A null clock falls back to the current local time, so m_clock is always callable.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

// Copies is raised to at least 1, so 0 or a negative count prints once. With the default printer
// the name is cleared, so the spooler picks the printer.
TReportPrintJob TReportOutputService::jobOf(const TReportOutputRequest &request, const QString &documentName) const
{
    TReportPrintJob job;
    job.ShowPrintDialog = request.ShowPrintDialog;
    job.DocumentName = request.DocumentName.isEmpty() ? documentName : request.DocumentName;
    job.Copies = std::max(1, request.Copies);
    job.FollowJob = request.FollowJob;
    job.UseDefaultPrinter = request.UseDefaultPrinter;
    job.PrinterName = request.UseDefaultPrinter ? QString() : request.PrinterName.trimmed();
    return job;
}

TReportOutputResult TReportOutputService::output(const TPreparedReport &report, const TReportOutputRequest &request,
                                                 TPaperHooks hooks)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
    TReportPrintJob job = jobOf(request, report.title);
    // Even when the name starts with "PDF:", it counts as a PDF folder only if the default printer
    // was not asked for.
    const bool pdfFolder = !request.UseDefaultPrinter && isPdfFolder(job.PrinterName);
    if (request.Preview) {
        if (!m_spooler)
            return TReportOutputResult::Failed(QStringLiteral("The preview is not available on this station."));
        // Printing from the preview starts at the station's printer; a PDF folder is no queue to start at.
        if (pdfFolder)
            job.PrinterName.clear();
        return m_spooler->sink().preview(report, job, m_spooler);
    }
    // "PDF:" with nothing after it names no folder.
    if (pdfFolder && pdfFolderOf(job.PrinterName).isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("No folder is set for this station's PDF documents."));
    if (!request.UseDefaultPrinter && job.PrinterName.isEmpty())
        return TReportOutputResult::Failed(noPrinterText(false));
    // The spooler is checked after the printer checks, so a missing printer is reported first.
    if (!m_spooler)
        return TReportOutputResult::Failed(NoSpoolerText);
    TPrintPaper paper;
    // The report is copied into a shared object, so the spooler keeps it after the caller's report
    // is gone.
    paper.Report = std::make_shared<const TPreparedReport>(report);
    paper.Job = job;
    paper.Caption = request.Caption;
    paper.Notice = request.Notice;
    paper.CanRetry = request.CanRetry;
    paper.Submitted = m_clock();
    TReportOutputResult handed = TReportOutputResult::Done();
    // Done here only means the spooler took the paper. The returned id lets the caller find that
    // paper again in the spooler.
    handed.PaperId = m_spooler->submit(std::move(paper), std::move(hooks));
    return handed;
}

// Runs the same checks as output(), in the same order, without printing. A PDF folder passes
// without checking its path, which output() does.
TReportOutputResult TReportOutputService::checkPrinter(const TReportOutputRequest &request)
{
    if (request.Preview)
        return TReportOutputResult::Done();
    const QString name = request.UseDefaultPrinter ? QString() : request.PrinterName.trimmed();
    if (!request.UseDefaultPrinter && isPdfFolder(name))
        return TReportOutputResult::Done();
    if (!request.UseDefaultPrinter && name.isEmpty())
        return TReportOutputResult::Failed(noPrinterText(false));
    if (!m_spooler)
        return TReportOutputResult::Failed(NoSpoolerText);
    // Only a named printer can be asked about. For the default printer, having a spooler is
    // enough.
    if (name.isEmpty())
        return TReportOutputResult::Done();
    const QString problem = m_spooler->knownProblem(name);
    return problem.isEmpty() ? TReportOutputResult::Done() : TReportOutputResult::Failed(problem);
}

namespace {

// A file name that stays in its folder, whatever the title it was made from.
QString safeFileName(QString name)
{
    // Slashes, backslashes, colons and control characters become underscores, so the name cannot
    // point into another folder.
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    name = name.trimmed();
    // Leading dots are removed, so the name is neither hidden nor "." or "..".
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("Report");
    // Callers strip the last four characters to get the bare title, so ".pdf" must always end the
    // name. An ending of ".PDF" is accepted as it stands.
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QLatin1String(".pdf");
    return name;
}

// Opens a written file in the desktop's viewer (the sink's); empty: nothing can.
using TOpener = std::function<bool(const QString &path)>;

// Whether a write into `folder` failed because its disk is full: the system said so, or next to nothing is left.
bool diskFull(const QString &folder, const QString &reason)
{
    // The system's text for "no space left", in the local encoding, is worked out once and
    // searched for in the reason.
    static const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    if (reason.contains(noSpace, Qt::CaseInsensitive))
        return true;
    QStorageInfo storage(folder);
    storage.refresh();
    // A negative count means the space is unknown, and that does not count as full. Less than 256
    // KiB free does.
    return storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < 256 * 1024;
}

QString notWrittenText(const QFile &file, const QString &reason)
{
    // A full disk is named together with the folder. Otherwise the native path and the given
    // reason are shown, or the file's own error when no reason is given.
    const QFileInfo info(file.fileName());
    if (diskFull(info.absolutePath(), reason))
        return QStringLiteral("The PDF file %1 could not be written: no space left on the disk of the folder %2.")
            .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
    return QStringLiteral("The PDF file %1 could not be written: %2")
        .arg(QDir::toNativeSeparators(file.fileName()), reason.isEmpty() ? file.errorString() : reason);
}

TReportOutputResult closedPdf(QFile &file, bool written, const QString &error, const TPdfOptions &options,
                              const TOpener &open);

TReportOutputResult writePdf(const TPreparedReport &report, QFile &file, const TPdfOptions &options,
                             const TOpener &open)
{
    QString error;
    const bool written = WritePreparedReportPdf(file, report, options, &error);
    return closedPdf(file, written, error, options, open);
}

// Closes a PDF file just written; removes it when it was not written whole, opens it when asked.
TReportOutputResult closedPdf(QFile &file, bool written, const QString &error, const TPdfOptions &options,
                              const TOpener &open)
{
    // Flushing before closing makes a failure to write buffered bytes show up in file.error().
    const bool flushed = file.flush();
    file.close();
    if (!written || !flushed || file.error() != QFileDevice::NoError) {
        // The writer's own error when the writer failed, otherwise the file's error.
        const QString reason = written ? file.errorString() : error;
        const QString text = notWrittenText(file, reason);
        // The partly written file is deleted, so no short PDF is left behind.
        file.remove();
        return TReportOutputResult::Failed(text);
    }
    TReportOutputResult done = TReportOutputResult::Done(file.fileName());
    // A viewer that cannot open the file does not fail the result; it only adds a note in Desc.
    if (options.OpenAfterwards && !(open && open(file.fileName())))
        done.Desc = QStringLiteral("The PDF file %1 was saved, but no program could open it.")
                        .arg(QDir::toNativeSeparators(file.fileName()));
    return done;
}

// The longest file name the file system of `dir` takes, in bytes of the name as stored.
qsizetype longestFileName(const QDir &dir)
{
    const long limit = ::pathconf(QFile::encodeName(dir.absolutePath()).constData(), _PC_NAME_MAX);
    // When pathconf fails or reports no limit, 255 bytes is assumed.
    return limit > 0 ? qsizetype(limit) : 255;
}

// `title` followed by `tail`, the title shortened (never inside a letter) until the whole name takes at most
// `limit` bytes; what identifies the file, the tail, is kept whole.
QString fittedName(const QString &title, const QString &tail, qsizetype limit)
{
    // Lengths are counted in the bytes of the encoded name, so a letter that takes several bytes
    // is counted in full.
    const qsizetype tailBytes = QFile::encodeName(tail).size();
    QString kept = title;
    while (!kept.isEmpty() && QFile::encodeName(kept).size() + tailBytes > limit) {
        // Two units are removed when the last one ends a surrogate pair, so a pair is never split.
        // Spaces left at the end are removed after each cut. Example: with a limit of 255 and "
        // (2).pdf" taking 8 bytes, the title is cut to at most 247 bytes. A tail longer than the
        // limit leaves the title empty.
        kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
    }
    return kept + tail;
}

// Opens a file of its own in `dir`: `title` + `tail` + ".pdf", else title + tail + " (2).pdf", " (3).pdf" and on,
// as long as it takes; a title too long for the file system is shortened, the tail and the number never are.
// NewOnly fails when the file exists, also when another program creates it at the same moment, so nothing is
// ever overwritten. Empty `error` and an open file, or the reason nothing could be created.
void openNewFile(const QDir &dir, const QString &title, const QString &tail, QFile &file,
                 QFileDevice::Permissions permissions, QString *error)
{
    const qsizetype limit = longestFileName(dir);
    // The first attempt has no number: "Sales.pdf", then "Sales (2).pdf", "Sales (3).pdf".
    for (qint64 number = 1;; ++number) {
        const QString ending =
            tail + (number == 1 ? QString() : QStringLiteral(" (%1)").arg(number)) + QStringLiteral(".pdf");
        file.setFileName(dir.filePath(fittedName(title, ending, limit)));
        // Empty permissions use the open call without them, so the file gets the system's default
        // permissions.
        const bool opened = permissions.toInt() != 0 ? file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)
                                                     : file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (opened)
            return;
        // A failed open where no file exists is not a name clash, so trying more numbers is
        // pointless and the error is returned. Otherwise the loop goes on until an open succeeds.
        if (!file.exists()) {
            *error = diskFull(dir.absolutePath(), file.errorString())
                         ? QStringLiteral("The PDF file could not be written: no space left on the disk of the "
                                          "folder %1.")
                               .arg(QDir::toNativeSeparators(dir.absolutePath()))
                         : QStringLiteral("The PDF file %1 could not be created: %2")
                               .arg(file.fileName(), file.errorString());
            return;
        }
    }
}

// Opens a new file for an export into `folder` (see exportPdf); the reason when it cannot.
QString openExportFile(const QString &folder, const QString &fileName, QFile &file)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return QStringLiteral("The folder %1 does not exist.").arg(folder);
    QString error;
    const QString name = safeFileName(fileName);
    // Strips the ".pdf" that safeFileName guarantees. No tail is added, and the file gets default
    // permissions.
    openNewFile(dir, name.left(name.size() - 4), QString(), file, {}, &error);
    return error;
}

// Gives the finished file at `written` its name in `folder` as openExportFile would choose it, never over a file
// that is there; empty, or why it could not.
QString nameWrittenFile(const QString &folder, const QString &fileName, QFile &written)
{
    // Builds the names exactly as openExportFile does, so a finished streamed export is named as a
    // direct export would be.
    const QDir dir(folder);
    const QString name = safeFileName(fileName);
    const QString title = name.left(name.size() - 4);
    const qsizetype limit = longestFileName(dir);
    for (qint64 number = 1;; ++number) {
        const QString ending = (number == 1 ? QString() : QStringLiteral(" (%1)").arg(number)) + QStringLiteral(".pdf");
        const QString target = dir.filePath(fittedName(title, ending, limit));
        // A rename that would replace a file fails: the next number is tried.
        if (written.rename(target))
            return QString();
        // When the rename failed but nothing is at the target, the cause is not a clash, so trying
        // more numbers would not help.
        if (!QFileInfo::exists(target))
            return QStringLiteral("The PDF file %1 could not be created: %2")
                .arg(QDir::toNativeSeparators(target), written.errorString());
    }
}

TOpener opener(TPrintSpooler *spooler)
{
    // Without a spooler no opener is returned, so a PDF meant to be opened afterwards is saved
    // with the note that nothing could open it.
    if (!spooler)
        return {};
    return [spooler](const QString &path) { return spooler->sink().openDocument(path); };
}

} // namespace

TReportOutputResult TReportOutputService::exportPdf(const TPreparedReport &report, const QString &folder,
                                                    const QString &fileName, const TPdfOptions &options)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    QFile file;
    // A failure to open the file is returned before any PDF is written.
    if (const QString error = openExportFile(folder, fileName, file); !error.isEmpty())
        return TReportOutputResult::Failed(error);
    return writePdf(report, file, options, opener(m_spooler));
}

TReportOutputResult TReportOutputService::exportPdfStreamed(const TReportLayout &layOut, const QString &folder,
                                                            const QString &fileName, const QString &title,
                                                            const TPdfOptions &options,
                                                            const std::function<bool(double done)> &progress)
{
    // Written under a hidden name of its own and named when whole: a failure or a crash midway never leaves a
    // short PDF under the name the user looks for.
    QFile file;
    if (folder.isEmpty() || !QDir(folder).exists())
        return TReportOutputResult::Failed(QStringLiteral("The folder %1 does not exist.").arg(folder));
    QString openError;
    // Example: fileName "Sales" gives ".Sales being written.pdf", numbered in the same way if that
    // file exists. chopped(4) removes the ".pdf" that safeFileName added.
    openNewFile(QDir(folder), QStringLiteral(".") + safeFileName(fileName).chopped(4), QStringLiteral(" being written"),
                file, {}, &openError);
    if (!openError.isEmpty())
        return TReportOutputResult::Failed(openError);
    // Held in an optional so the writer can be destroyed before the file is closed or removed.
    std::optional<TPdfPageWriter> pdf(std::in_place, file, title, options);
    QString pageError;
    TReportPageStream stream;
    // The first page the writer refuses records its error and returns false, which stops the
    // layout.
    stream.page = [&pdf, &pageError](TPreparedPage &&page, int) {
        if (pdf->add(page))
            return true;
        pageError = pdf->error();
        return false;
    };
    stream.progress = progress;
    // One pass: a text that prints the number of pages gets it when the document is finished.
    stream.totalPagesMayWait = true;
    const TStreamedReport made = layOut(stream);
    // On any failure the file is closed and deleted. The reason reported is, in this order, a page
    // that could not be written, layout errors, a cancel, or no pages.
    if (!pageError.isEmpty() || made.stopped || !made.errors.isEmpty() || made.pages == 0) {
        pdf.reset();
        file.close();
        file.remove();
        if (!pageError.isEmpty())
            return TReportOutputResult::Failed(notWrittenText(file, pageError));
        if (!made.errors.isEmpty())
            return TReportOutputResult::Failed(made.errors.join(u'\n'));
        if (made.stopped)
            return TReportOutputResult::Cancelled();
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    }
    // The error is read before the writer is destroyed. finish() completes the document, including
    // the page counts that were left waiting.
    const bool written = pdf->finish();
    const QString finishError = pdf->error();
    pdf.reset();
    // As in closedPdf, flushing first makes a failed write of the last bytes show up in
    // file.error().
    const bool flushed = file.flush();
    file.close();
    if (!written || !flushed || file.error() != QFileDevice::NoError) {
        const QString text = notWrittenText(file, written ? file.errorString() : finishError);
        file.remove();
        return TReportOutputResult::Failed(text);
    }
    // Only a finished file gets its real name. If renaming fails, the temporary file is deleted.
    if (const QString error = nameWrittenFile(folder, fileName, file); !error.isEmpty()) {
        file.remove();
        return TReportOutputResult::Failed(error);
    }
    // After the rename, fileName() is the final path, so that path is the one reported and opened.
    TReportOutputResult done = TReportOutputResult::Done(file.fileName());
    const TOpener open = opener(m_spooler);
    if (options.OpenAfterwards && !(open && open(file.fileName())))
        done.Desc = QStringLiteral("The PDF file %1 was saved, but no program could open it.")
                        .arg(QDir::toNativeSeparators(file.fileName()));
    return done;
}

TReportOutputResult TReportOutputService::writeToPdfFolder(const TPreparedReport &report, const QString &folder,
                                                           const QString &documentName, const QDateTime &at)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    // Only the owner may read and write these files.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QDir dir(folder);
    if (!dir.exists()) {
        // Its parents as the system makes them; the folder itself for this user only.
        const QFileInfo info(dir.absolutePath());
        // dir.absolutePath() is the folder itself, so info.absolutePath() is its parent. The
        // parents get the system's permissions; the folder itself gets owner read, write and
        // enter.
        if (!QDir().mkpath(info.absolutePath()) ||
            !QDir().mkdir(info.absoluteFilePath(), ownerOnly | QFileDevice::ExeOwner))
            return TReportOutputResult::Failed(
                QStringLiteral("The folder %1 for this station's PDF documents could not be created.").arg(folder));
    }
    const QString title = safeFileName(documentName);
    QFile file;
    QString error;
    // The tail is a space and the given time down to milliseconds. A name that still clashes is
    // numbered.
    openNewFile(dir, title.left(title.size() - 4),
                QLatin1Char(' ') + at.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss-zzz")), file, ownerOnly, &error);
    if (!error.isEmpty())
        return TReportOutputResult::Failed(error);
    // No options and no opener are passed, so a file in the PDF folder is not opened afterwards.
    return writePdf(report, file, {}, TOpener());
}

TReportOutputResult TReportOutputService::previewStreamed(const TReportLayout &layOut,
                                                          const TReportOutputRequest &request,
                                                          const std::function<bool(double done)> &progress)
{
    if (!m_spooler)
        return TReportOutputResult::Failed(QStringLiteral("The preview is not available on this station."));
    // No title is known before layout, so the document name stays empty unless the request has
    // one. The sink's previewStreamed then uses the report's title.
    TReportPrintJob job = jobOf(request, QString());
    // As output() does for a preview: printing from it starts at the station's printer.
    if (isPdfFolder(job.PrinterName))
        job.PrinterName.clear();
    return m_spooler->sink().previewStreamed(layOut, job, progress, m_spooler);
}

TReportOutputResult TReportOutputService::exportPdfTo(const TPreparedReport &report, const QString &path,
                                                      const TPdfOptions &options)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    QFile file(path);
    // NewOnly refuses a path that exists, so an existing file is never overwritten and gets its
    // own message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (file.exists())
            return TReportOutputResult::Failed(
                QStringLiteral("The file %1 already exists; it was not overwritten.").arg(path));
        return TReportOutputResult::Failed(
            QStringLiteral("The PDF file %1 could not be created: %2").arg(path, file.errorString()));
    }
    return writePdf(report, file, options, opener(m_spooler));
}
