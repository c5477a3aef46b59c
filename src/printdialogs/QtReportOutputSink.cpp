#include "printdialogs/QtReportOutputSink.h"

#include "reporting/ReportPainter.h"

#include <QDesktopServices>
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
