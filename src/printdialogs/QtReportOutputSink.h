// The terminal's report output: the station's printers through CUPS, the print dialog and the preview.
#pragma once

#include "printdialogs/PrinterChoiceDialog.h"
#include "reporting/ReportOutputService.h"

#include <QPointer>
#include <functional>
#include <optional>

class TCupsConnection;
class TMainThreadWait;
class TReportPreviewWindow;
class QWidget;

// Prints on CUPS queues through libcups and reads the print system's answer: a queue that is missing, refuses jobs
// or is stopped by a fault fails the print with the reason; a paused queue keeps the job (done, Waiting); a
// followed job (a kitchen chit) is done once printed. The document is the reporting layer's PDF of the prepared
// pages (TPdfPageWriter), each page at its own size (an 80 mm roll page, an A4 sheet). Previews are the touch
// preview window. Its dialogs come through functions that a test may replace.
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
    // How long a print may keep the cashier waiting.
    struct TLimits {
        int printMs = 15000; // asking the print system and handing it the document
        int followMs = 8000; // then, for a followed job, until the printer has printed it
        int pollMs = 100;    // between two looks at a followed job
    };

    // The terminal's dialogs and limits.
    explicit TQtReportOutputSink(QWidget *parent = nullptr);
    explicit TQtReportOutputSink(TDialogs dialogs, QWidget *parent = nullptr);
    TQtReportOutputSink(TDialogs dialogs, TLimits limits, QWidget *parent = nullptr);

    // The touch print dialog, the question as a message box, and the station's A4 printer setting.
    static TDialogs terminalDialogs();

    QStringList printerNames() const override;
    QString defaultPrinterName() const override;
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job) override;
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job) override;
    // Opens the preview on the first page and lays the rest out while it is shown (TReportPreviewWindow).
    TReportOutputResult previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                        const std::function<bool(double done)> &progress) override;
    bool openDocument(const QString &path) override;
    TReportOutputResult checkPrinter(const QString &printerName) override;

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

private:
    using TPageAt = std::function<TPreparedPage(int index)>;
    TReportOutputResult printPages(int count, const TPageAt &pageAt, const TReportPrintJob &job, QWidget *parent);
    TReportOutputResult follow(TCupsConnection &cups, const QString &queue, int id, TMainThreadWait &wait);
    // The preview's print button: prints the window's pages and shows the outcome in it.
    void printFromPreview(TReportPreviewWindow &window, const TReportPrintJob &job, TReportOutputResult &last);

    TDialogs m_dialogs;
    TLimits m_limits;
    QPointer<QWidget> m_parent;
};
