// The terminal's report output: the station's printers through CUPS, the print dialog and the preview.
#pragma once

#include "printdialogs/PrinterChoiceDialog.h"
#include "reporting/ReportOutputService.h"

#include <QPointer>
#include <functional>
#include <optional>

class TCupsConnection;
class TReportPreviewWindow;
class QWidget;

// Prints on CUPS queues through libcups and reads the print system's answer: a queue that is missing, refuses jobs
// or is stopped by a fault fails the print with the reason; a paused queue keeps the job (accepted, waiting); a job
// it took is followed until printed, and taken back when its printer stops first. The document is the reporting
// layer's PDF of the prepared pages (TPdfPageWriter), each page at its own size (an 80 mm roll page, an A4 sheet).
//
// The print system is asked only by the print spooler's worker (printerNames, print, follow, cancel, checkPrinter),
// on a connection of that thread's own within the batch's deadline; the main thread shows the print dialog
// (choosePrinter) and the touch preview window, whose print button hands its pages to the spooler. Its dialogs come
// through functions that a test may replace.
class TQtReportOutputSink : public TReportOutputSink
{
public:
    struct TDialogs {
        // The print dialog; the choice, or nothing when the user cancelled.
        std::function<std::optional<TPrintChoice>(const TPrintDialogRequest &request, QWidget *parent)> printDialog;
        // A yes/no question (A4 sheets on a roll printer); true for yes.
        std::function<bool(const QString &question, QWidget *parent)> confirm;
        // Told when a preview opens (a test drives the window from here).
        std::function<void(TReportPreviewWindow &window)> previewOpened;
        // The queue last chosen for A4 papers on this station, and a new choice of it; empty: none is kept.
        std::function<QString()> a4Printer;
        std::function<void(const QString &queue)> rememberA4Printer;
    };

    // The terminal's dialogs, on the print system libcups finds.
    explicit TQtReportOutputSink(QWidget *parent = nullptr);
    // `server`: the print system to ask (a host, or the path of a socket); empty: the one libcups finds.
    explicit TQtReportOutputSink(TDialogs dialogs, const QString &server = QString(), QWidget *parent = nullptr);

    // The touch print dialog, the question as a message box, and the station's A4 printer setting.
    static TDialogs terminalDialogs();

    QStringList printerNames(TPrintBatch &batch) override;
    QString defaultPrinterName(TPrintBatch &batch) override;
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job, TPrintBatch &batch) override;
    TReportOutputResult follow(const TReportPrintJob &job, const QString &jobRef, TPrintBatch &batch) override;
    bool cancel(const TReportPrintJob &job, const QString &jobRef, TPrintBatch &batch) override;
    TReportOutputResult checkPrinter(const QString &printerName, TPrintBatch &batch) override;

    std::optional<TReportPrintJob> choosePrinter(const TReportPrintJob &job,
                                                 const TReportOutputResult &question) override;
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job,
                                TPrintSpooler *spooler) override;
    // Opens the preview on the first page and lays the rest out while it is shown (TReportPreviewWindow).
    TReportOutputResult previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                        const std::function<bool(double done)> &progress,
                                        TPrintSpooler *spooler) override;
    bool openDocument(const QString &path) override;

    // Where the print dialog starts. For A4 sheets: the queue last chosen for them, else the station's printer or the
    // system's default when it takes sheets and can print, else a queue that can print and says it holds sheets,
    // else one that can print and does not say. Otherwise (and when none of those is there) the station's
    // printer, else the system's default, else the first queue.
    static QString startPrinter(const QList<TCupsQueue> &queues, bool sheet, const QString &station,
                                const QString &systemDefault, const QString &a4Printer);

    // The texts of the print system's answers, for a queue.
    static QString notInstalledText(const QString &queue);
    static QString refusingText(const TCupsQueue &queue);
    static QString stoppedText(const TCupsQueue &queue);
    static QString pausedText(const QString &queue);
    static QString notPrintedYetText(const QString &queue, const QString &why);
    // What the preview says once its pages went to the printer.
    static inline const QString SentText = QStringLiteral("Sent to the printer.");
    static inline const QString SendingText = QStringLiteral("Sending to the printer...");

private:
    TCupsConnection &connection(TPrintBatch &batch) const;
    // The preview's print button: hands the window's pages to the spooler; the outcome shows in the window.
    void printFromPreview(TReportPreviewWindow &window, const TReportPrintJob &job, TPrintSpooler *spooler);

    TDialogs m_dialogs;
    QString m_server;
    QPointer<QWidget> m_parent;
};
