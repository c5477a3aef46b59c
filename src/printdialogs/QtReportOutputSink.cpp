#include "printdialogs/QtReportOutputSink.h"

#include "printdialogs/ReportPreviewWindow.h"
#include "reporting/ReportPainter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

TQtReportOutputSink::TDialogs qtDialogs()
{
    TQtReportOutputSink::TDialogs dialogs;
    dialogs.printDialog = [](QPrinter &printer, QWidget *parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.preview = [](QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent) {
        QPrintPreviewDialog dialog(&printer, parent);
        TQtReportOutputSink::fitForTouch(dialog);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
        dialog.exec();
    };
    return dialogs;
}

} // namespace

TQtReportOutputSink::TQtReportOutputSink(QWidget *parent) : TQtReportOutputSink(qtDialogs(), parent) {}

TQtReportOutputSink::TQtReportOutputSink(TDialogs dialogs, QWidget *parent)
    : m_dialogs(std::move(dialogs)), m_parent(parent)
{}

void TQtReportOutputSink::fitForTouch(QPrintPreviewDialog &dialog)
{
    // Qt's toolbar is made for a mouse; at arm's length every button needs to be a finger wide.
    for (QToolBar *toolBar : dialog.findChildren<QToolBar *>()) {
        toolBar->setIconSize(QSize(36, 36));
        for (QToolButton *button : toolBar->findChildren<QToolButton *>())
            button->setMinimumSize(48, 48);
    }
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
}

QStringList TQtReportOutputSink::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString TQtReportOutputSink::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

TReportOutputResult TQtReportOutputSink::print(const TPreparedReport &report, const TReportPrintJob &job)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(job.PrinterName);
    if (info.isNull())
        return TReportOutputResult::Failed(
            QStringLiteral("The printer \"%1\" is not installed on this station.").arg(job.PrinterName));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(job.DocumentName.isEmpty() ? report.title : job.DocumentName);
    printer.setCopyCount(std::max(1, job.Copies));
    printer.setFullPage(true);
    if (job.ShowPrintDialog && !m_dialogs.printDialog(printer, m_parent))
        return TReportOutputResult::Cancelled();
    QString error;
    if (!PaintPreparedReport(printer, report, &error) || printer.printerState() == QPrinter::Error)
        return TReportOutputResult::Failed(QStringLiteral("The printer \"%1\" did not take the document. %2")
                                               .arg(printer.printerName(), error)
                                               .trimmed());
    return TReportOutputResult::Done();
}

bool TQtReportOutputSink::openDocument(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

TReportOutputResult TQtReportOutputSink::preview(const TPreparedReport &report, const TReportPrintJob &job)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!job.PrinterName.isEmpty())
        printer.setPrinterName(job.PrinterName);
    printer.setDocName(job.DocumentName.isEmpty() ? report.title : job.DocumentName);
    printer.setFullPage(true);
    QString error;
    // The preview window records the pages and lays recorded text out again; outlines keep it in place. Printing
    // from the preview gets the same outlines.
    const auto paint = [&](QPrinter *target) { PaintPreparedReport(*target, report, &error, TTextOutput::Outlines); };
    m_dialogs.preview(printer, paint, m_parent);
    if (!error.isEmpty())
        return TReportOutputResult::Failed(error);
    return TReportOutputResult::Done();
}

TReportOutputResult TQtReportOutputSink::previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                                         const std::function<bool(double done)> &)
{
    TReportPreviewWindow window(job.DocumentName, m_parent);
    QString error;
    window.setPrintAction([&] {
        QPrinter printer(QPrinter::HighResolution);
        if (!job.PrinterName.isEmpty())
            printer.setPrinterName(job.PrinterName);
        printer.setDocName(job.DocumentName.isEmpty() ? window.windowTitle() : job.DocumentName);
        printer.setFullPage(true);
        if (!m_dialogs.printDialog(printer, &window))
            return;
        // Page by page from the compact pages: the whole report is never held at once.
        QString printError;
        if (!PaintPreparedPages(
                printer, window.pageCount(), [&window](int index) { return window.page(index); }, &printError) ||
            printer.printerState() == QPrinter::Error)
            error = QStringLiteral("The printer \"%1\" did not take the document. %2")
                        .arg(printer.printerName(), printError)
                        .trimmed();
    });
    window.show();
    if (m_dialogs.previewOpened)
        m_dialogs.previewOpened(window);

    // The layout runs here, a page at a time, and lets the window answer taps every few milliseconds: the user
    // reads, pages or closes while the rest is laid out. Closing stops the layout at the next page.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    TReportPageStream stream;
    stream.totalPagesMayWait = true;
    stream.page = [&](TPreparedPage &&page, int number) {
        window.addPage(page);
        if (number == 1 || sinceEvents.elapsed() >= 25) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        return !window.isClosed();
    };
    const TStreamedReport made = layOut(stream);
    if (!made.errors.isEmpty()) {
        window.close();
        return TReportOutputResult::Failed(made.errors.join(u'\n'));
    }
    if (!window.isClosed()) {
        if (made.pages == 0) {
            window.close();
            return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
        }
        window.layoutFinished(made.pages);
        if (!window.isClosed())
            window.exec();
    }
    if (!error.isEmpty())
        return TReportOutputResult::Failed(error);
    return TReportOutputResult::Done();
}
