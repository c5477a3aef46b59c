// The terminal's report output: the station's printers through CUPS, Qt's print dialog and its preview.
#pragma once

#include "reporting/ReportOutputService.h"

#include <QPointer>
#include <functional>

class QPrintPreviewDialog;
class TReportPreviewWindow;
class QPrinter;
class QWidget;

// Printers through CUPS (QPrinterInfo) and Qt's print dialog and preview, opened through functions that a test
// may replace.
class TQtReportOutputSink : public TReportOutputSink
{
public:
    struct TDialogs {
        // Shows the print dialog for `printer`; true when the user chose to print.
        std::function<bool(QPrinter &printer, QWidget *parent)> printDialog;
        // Shows the modal preview; `paint` draws the pages on the printer the preview hands it.
        std::function<void(QPrinter &printer, const std::function<void(QPrinter *)> &paint, QWidget *parent)> preview;
        // Told when the preview of a report being laid out opens (a test drives the window from here).
        std::function<void(TReportPreviewWindow &window)> previewOpened;
    };
    explicit TQtReportOutputSink(QWidget *parent = nullptr);
    TQtReportOutputSink(TDialogs dialogs, QWidget *parent = nullptr);

    QStringList printerNames() const override;
    QString defaultPrinterName() const override;
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job) override;
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job) override;
    // Opens the preview on the first page and lays the rest out while it is shown (TReportPreviewWindow).
    TReportOutputResult previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                        const std::function<bool(double done)> &progress) override;
    bool openDocument(const QString &path) override;

    // Maximised, with toolbar buttons large enough to touch.
    static void fitForTouch(QPrintPreviewDialog &dialog);

private:
    TDialogs m_dialogs;
    QPointer<QWidget> m_parent;
};
