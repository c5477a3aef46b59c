#include "reporting/ReportOutputService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <optional>
#include <unistd.h>

TReportOutputSink::~TReportOutputSink() = default;

TReportOutputResult TReportOutputSink::previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                                       const std::function<bool(double done)> &progress)
{
    TPreparedReport report;
    TReportPageStream stream;
    stream.page = [&report](TPreparedPage &&page, int) {
        report.pages.append(std::move(page));
        return true;
    };
    stream.progress = progress;
    const TStreamedReport made = layOut(stream);
    if (!made.errors.isEmpty())
        return TReportOutputResult::Failed(made.errors.join(u'\n'));
    if (made.stopped)
        return TReportOutputResult::Cancelled();
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
    report.title = made.title;
    TReportPrintJob shown = job;
    if (shown.DocumentName.isEmpty())
        shown.DocumentName = report.title;
    return preview(report, shown);
}

TReportOutputResult TReportOutputSink::checkPrinter(const QString &printerName)
{
    if (printerNames().contains(printerName))
        return TReportOutputResult::Done();
    return TReportOutputResult::Failed(
        QStringLiteral("The printer \"%1\" is not installed on this station.").arg(printerName));
}

namespace {

// The station's printer choice that writes PDF files into the folder after it.
const QString PdfPrinterPrefix = QStringLiteral("PDF:");

// The sink of a process that installed none: no printers, so nothing is printed and nothing is shown.
class TNoPrinterSink : public TReportOutputSink
{
public:
    QStringList printerNames() const override { return {}; }
    QString defaultPrinterName() const override { return {}; }
    TReportOutputResult print(const TPreparedReport &, const TReportPrintJob &job) override
    {
        return TReportOutputResult::Failed(
            QStringLiteral("The printer \"%1\" is not installed on this station.").arg(job.PrinterName));
    }
    TReportOutputResult preview(const TPreparedReport &, const TReportPrintJob &) override
    {
        return TReportOutputResult::Failed(QStringLiteral("The preview is not available on this station."));
    }
    bool openDocument(const QString &) override { return false; }
};

QMutex &sinkLock()
{
    static QMutex lock;
    return lock;
}

std::shared_ptr<TReportOutputSink> &processSink()
{
    static std::shared_ptr<TReportOutputSink> sink;
    return sink;
}

} // namespace

std::shared_ptr<TReportOutputSink> TReportOutputService::installedSink()
{
    QMutexLocker locker(&sinkLock());
    if (!processSink())
        processSink() = std::make_shared<TNoPrinterSink>();
    return processSink();
}

void TReportOutputService::installSink(std::shared_ptr<TReportOutputSink> sink)
{
    QMutexLocker locker(&sinkLock());
    processSink() = std::move(sink);
}

TScopedReportOutputSink::TScopedReportOutputSink(std::shared_ptr<TReportOutputSink> sink)
{
    QMutexLocker locker(&sinkLock());
    m_previous = processSink();
    processSink() = std::move(sink);
}

TScopedReportOutputSink::~TScopedReportOutputSink()
{
    QMutexLocker locker(&sinkLock());
    processSink() = std::move(m_previous);
}

TReportOutputService::TReportOutputService(std::shared_ptr<TReportOutputSink> sink, std::function<QDateTime()> clock)
    : m_sink(sink ? std::move(sink) : installedSink()), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

TReportOutputResult TReportOutputService::output(const TPreparedReport &report, const TReportOutputRequest &request)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
    TReportPrintJob job;
    job.ShowPrintDialog = request.ShowPrintDialog;
    job.DocumentName = request.DocumentName.isEmpty() ? report.title : request.DocumentName;
    job.Copies = std::max(1, request.Copies);
    job.FollowJob = request.FollowJob;

    const QString name = printerOf(request);

    // A station without a printer may write its documents as PDF files into a folder instead: its printer is then
    // "PDF:" and the folder. Each document gets a file of its own; nothing is ever overwritten.
    const bool pdfFolder = !request.UseDefaultPrinter && name.startsWith(PdfPrinterPrefix);
    if (request.Preview) {
        // CUPS queue names are matched exactly: a near miss must not print on some other queue.
        const bool known = !name.isEmpty() && !pdfFolder && m_sink->printerNames().contains(name);
        job.PrinterName = known ? name : QString();
        return m_sink->preview(report, job);
    }
    if (pdfFolder) {
        const QString folder = name.mid(PdfPrinterPrefix.size()).trimmed();
        if (folder.isEmpty())
            return TReportOutputResult::Failed(QStringLiteral("No folder is set for this station's PDF documents."));
        return writeToPdfFolder(report, folder, job.DocumentName);
    }
    if (name.isEmpty()) {
        return TReportOutputResult::Failed(request.UseDefaultPrinter
                                               ? QStringLiteral("No default printer is set on this computer.")
                                               : QStringLiteral("No printer is chosen for this station."));
    }
    // Installed (the name matched exactly: a near miss must not print on some other queue) and able to print now.
    if (const TReportOutputResult ready = m_sink->checkPrinter(name); !ready.isDone())
        return ready;
    job.PrinterName = name;
    return m_sink->print(report, job);
}

QString TReportOutputService::printerOf(const TReportOutputRequest &request) const
{
    return request.UseDefaultPrinter ? m_sink->defaultPrinterName() : request.PrinterName.trimmed();
}

TReportOutputResult TReportOutputService::checkPrinter(const TReportOutputRequest &request)
{
    if (request.Preview)
        return TReportOutputResult::Done();
    const QString name = printerOf(request);
    if (!request.UseDefaultPrinter && name.startsWith(PdfPrinterPrefix))
        return TReportOutputResult::Done();
    if (name.isEmpty()) {
        return TReportOutputResult::Failed(request.UseDefaultPrinter
                                               ? QStringLiteral("No default printer is set on this computer.")
                                               : QStringLiteral("No printer is chosen for this station."));
    }
    return m_sink->checkPrinter(name);
}

namespace {

// A file name that stays in its folder, whatever the title it was made from.
QString safeFileName(QString name)
{
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    name = name.trimmed();
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("Report");
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QLatin1String(".pdf");
    return name;
}

TReportOutputResult closedPdf(QFile &file, bool written, const QString &error, const TPdfOptions &options,
                              TReportOutputSink &sink);

TReportOutputResult writePdf(const TPreparedReport &report, QFile &file, const TPdfOptions &options,
                             TReportOutputSink &sink)
{
    QString error;
    const bool written = WritePreparedReportPdf(file, report, options, &error);
    return closedPdf(file, written, error, options, sink);
}

// Closes a PDF file just written; removes it when it was not written whole, opens it when asked.
TReportOutputResult closedPdf(QFile &file, bool written, const QString &error, const TPdfOptions &options,
                              TReportOutputSink &sink)
{
    const bool flushed = file.flush();
    file.close();
    if (!written || !flushed || file.error() != QFileDevice::NoError) {
        const QString reason = written ? file.errorString() : error;
        file.remove();
        return TReportOutputResult::Failed(QStringLiteral("The PDF file %1 could not be written: %2")
                                               .arg(QDir::toNativeSeparators(file.fileName()), reason));
    }
    TReportOutputResult done = TReportOutputResult::Done(file.fileName());
    if (options.OpenAfterwards && !sink.openDocument(file.fileName()))
        done.Desc = QStringLiteral("The PDF file %1 was saved, but no program could open it.")
                        .arg(QDir::toNativeSeparators(file.fileName()));
    return done;
}

// The longest file name the file system of `dir` takes, in bytes of the name as stored.
qsizetype longestFileName(const QDir &dir)
{
    const long limit = ::pathconf(QFile::encodeName(dir.absolutePath()).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : 255;
}

// `title` followed by `tail`, the title shortened (never inside a letter) until the whole name takes at most
// `limit` bytes; what identifies the file, the tail, is kept whole.
QString fittedName(const QString &title, const QString &tail, qsizetype limit)
{
    const qsizetype tailBytes = QFile::encodeName(tail).size();
    QString kept = title;
    while (!kept.isEmpty() && QFile::encodeName(kept).size() + tailBytes > limit) {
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
    for (qint64 number = 1;; ++number) {
        const QString ending =
            tail + (number == 1 ? QString() : QStringLiteral(" (%1)").arg(number)) + QStringLiteral(".pdf");
        file.setFileName(dir.filePath(fittedName(title, ending, limit)));
        const bool opened = permissions.toInt() != 0 ? file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)
                                                     : file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (opened)
            return;
        if (!file.exists()) {
            *error =
                QStringLiteral("The PDF file %1 could not be created: %2").arg(file.fileName(), file.errorString());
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
    openNewFile(dir, name.left(name.size() - 4), QString(), file, {}, &error);
    return error;
}

} // namespace

TReportOutputResult TReportOutputService::exportPdf(const TPreparedReport &report, const QString &folder,
                                                    const QString &fileName, const TPdfOptions &options)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    QFile file;
    if (const QString error = openExportFile(folder, fileName, file); !error.isEmpty())
        return TReportOutputResult::Failed(error);
    return writePdf(report, file, options, *m_sink);
}

TReportOutputResult TReportOutputService::exportPdfStreamed(const TReportLayout &layOut, const QString &folder,
                                                            const QString &fileName, const QString &title,
                                                            const TPdfOptions &options,
                                                            const std::function<bool(double done)> &progress)
{
    QFile file;
    if (const QString error = openExportFile(folder, fileName, file); !error.isEmpty())
        return TReportOutputResult::Failed(error);
    std::optional<TPdfPageWriter> pdf(std::in_place, file, title, options);
    QString pageError;
    TReportPageStream stream;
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
    if (!pageError.isEmpty() || made.stopped || !made.errors.isEmpty() || made.pages == 0) {
        pdf.reset();
        file.close();
        file.remove();
        if (!pageError.isEmpty())
            return TReportOutputResult::Failed(QStringLiteral("The PDF file %1 could not be written: %2")
                                                   .arg(QDir::toNativeSeparators(file.fileName()), pageError));
        if (!made.errors.isEmpty())
            return TReportOutputResult::Failed(made.errors.join(u'\n'));
        if (made.stopped)
            return TReportOutputResult::Cancelled();
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    }
    const bool written = pdf->finish();
    const QString finishError = pdf->error();
    pdf.reset();
    return closedPdf(file, written, finishError, options, *m_sink);
}

TReportOutputResult TReportOutputService::writeToPdfFolder(const TPreparedReport &report, const QString &folder,
                                                           const QString &documentName)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QDir dir(folder);
    if (!dir.exists()) {
        // Its parents as the system makes them; the folder itself for this user only.
        const QFileInfo info(dir.absolutePath());
        if (!QDir().mkpath(info.absolutePath()) ||
            !QDir().mkdir(info.absoluteFilePath(), ownerOnly | QFileDevice::ExeOwner))
            return TReportOutputResult::Failed(
                QStringLiteral("The folder %1 for this station's PDF documents could not be created.").arg(folder));
    }
    const QString title = safeFileName(documentName);
    QFile file;
    QString error;
    openNewFile(dir, title.left(title.size() - 4),
                QLatin1Char(' ') + m_clock().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss-zzz")), file, ownerOnly,
                &error);
    if (!error.isEmpty())
        return TReportOutputResult::Failed(error);
    return writePdf(report, file, {}, *m_sink);
}

TReportOutputResult TReportOutputService::previewStreamed(const TReportLayout &layOut,
                                                          const TReportOutputRequest &request,
                                                          const std::function<bool(double done)> &progress)
{
    TReportPrintJob job;
    job.DocumentName = request.DocumentName;
    job.Copies = std::max(1, request.Copies);
    job.ShowPrintDialog = request.ShowPrintDialog;
    const QString name = printerOf(request);
    // As output() does for a preview: printing from it starts at the station's printer when that is installed.
    if (!name.isEmpty() && !name.startsWith(PdfPrinterPrefix) && m_sink->printerNames().contains(name))
        job.PrinterName = name;
    return m_sink->previewStreamed(layOut, job, progress);
}

TReportOutputResult TReportOutputService::exportPdfTo(const TPreparedReport &report, const QString &path,
                                                      const TPdfOptions &options)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to export."));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (file.exists())
            return TReportOutputResult::Failed(
                QStringLiteral("The file %1 already exists; it was not overwritten.").arg(path));
        return TReportOutputResult::Failed(
            QStringLiteral("The PDF file %1 could not be created: %2").arg(path, file.errorString()));
    }
    return writePdf(report, file, options, *m_sink);
}
