#include "printdialogs/QtReportOutputSink.h"

#include "core/MainThreadWait.h"
#include "printdialogs/CupsQueues.h"
#include "printdialogs/ReportPreviewWindow.h"
#include "printdialogs/StationA4Printer.h"
#include "reporting/ReportPainter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

namespace {

const QString PrintingText = QStringLiteral("Printing...");

// A page wider than any receipt roll is a sheet: the A4 papers.
bool isSheet(const TPreparedPage &page)
{
    return page.size.width() >= 140;
}

QString withMessage(const QString &message)
{
    return message.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(message);
}

const TCupsQueue *findQueue(const QList<TCupsQueue> &queues, const QString &name)
{
    for (const TCupsQueue &queue : queues) {
        if (queue.Name == name)
            return &queue;
    }
    return nullptr;
}

QString rollQuestion(const TCupsQueue &queue)
{
    return QStringLiteral("The printer \"%1\" is a roll printer (%2). This paper is made for A4 sheets: names and "
                          "amounts would be cut off.\n\nPrint it on \"%1\" anyway?")
        .arg(queue.Name, queue.mediaText());
}

bool askOnMessageBox(const QString &question, QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    QFont font = box.font();
    font.setPixelSize(20);
    box.setFont(font);
    for (QAbstractButton *button : box.buttons())
        button->setMinimumSize(140, 56);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

QString TQtReportOutputSink::startPrinter(const QList<TCupsQueue> &queues, bool sheet, const QString &station,
                                          const QString &systemDefault, const QString &a4Printer)
{
    const TCupsQueue *stationQueue = findQueue(queues, station);
    const TCupsQueue *defaultQueue = findQueue(queues, systemDefault);
    if (sheet) {
        // The user's own choice stands whatever its state: the dialog shows it.
        if (findQueue(queues, a4Printer))
            return a4Printer;
        const auto canPrint = [](const TCupsQueue &queue) { return queue.Accepting && !queue.isFaulted(); };
        for (const TCupsQueue *queue : {stationQueue, defaultQueue}) {
            if (queue && !queue->isRoll() && canPrint(*queue))
                return queue->Name;
        }
        // A queue that says it holds sheets, then one that does not say what it holds.
        for (const bool known : {true, false}) {
            for (const TCupsQueue &queue : queues) {
                if (queue.MediaMm.isEmpty() != known && !queue.isRoll() && canPrint(queue))
                    return queue.Name;
            }
        }
    }
    if (stationQueue)
        return station;
    if (defaultQueue)
        return systemDefault;
    return queues.isEmpty() ? QString() : queues.first().Name;
}

QString TQtReportOutputSink::notInstalledText(const QString &queue)
{
    return QStringLiteral("The printer \"%1\" is not installed on this station.").arg(queue);
}

QString TQtReportOutputSink::refusingText(const TCupsQueue &queue)
{
    return QStringLiteral("The printer \"%1\" refuses new jobs%2. Ask the manager to let it accept jobs again.")
        .arg(queue.Name, withMessage(queue.Message));
}

QString TQtReportOutputSink::stoppedText(const TCupsQueue &queue)
{
    return QStringLiteral("The printer \"%1\" is stopped%2. Check the printer (paper, cover, cable, power) and "
                          "restart it.")
        .arg(queue.Name, withMessage(queue.Message));
}

QString TQtReportOutputSink::pausedText(const QString &queue)
{
    return QStringLiteral("The printer \"%1\" is paused: the document is waiting in its queue and prints as soon "
                          "as the printer is resumed.")
        .arg(queue);
}

TQtReportOutputSink::TDialogs TQtReportOutputSink::terminalDialogs()
{
    TDialogs dialogs;
    dialogs.printDialog = [](const TPrintDialogRequest &request, QWidget *parent) -> std::optional<TPrintChoice> {
        TPrinterChoiceDialog dialog(request, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.choice();
    };
    dialogs.confirm = askOnMessageBox;
    dialogs.a4Printer = [] { return StationA4Printer::read(); };
    dialogs.rememberA4Printer = [](const QString &queue) { StationA4Printer::remember(queue); };
    return dialogs;
}

TQtReportOutputSink::TQtReportOutputSink(QWidget *parent) : TQtReportOutputSink(terminalDialogs(), TLimits(), parent) {}

TQtReportOutputSink::TQtReportOutputSink(TDialogs dialogs, QWidget *parent)
    : TQtReportOutputSink(std::move(dialogs), TLimits(), parent)
{}

TQtReportOutputSink::TQtReportOutputSink(TDialogs dialogs, TLimits limits, QWidget *parent)
    : m_dialogs(std::move(dialogs)), m_limits(limits), m_parent(parent)
{
    if (!m_dialogs.printDialog)
        m_dialogs.printDialog = [](const TPrintDialogRequest &, QWidget *) { return std::optional<TPrintChoice>(); };
    if (!m_dialogs.confirm)
        m_dialogs.confirm = [](const QString &, QWidget *) { return false; };
}

QStringList TQtReportOutputSink::printerNames() const
{
    TMainThreadWait wait(PrintingText);
    TCupsConnection cups(QDeadlineTimer(m_limits.printMs), &wait);
    return cups.queueNames();
}

QString TQtReportOutputSink::defaultPrinterName() const
{
    TMainThreadWait wait(PrintingText);
    TCupsConnection cups(QDeadlineTimer(m_limits.printMs), &wait);
    return cups.defaultQueue();
}

TReportOutputResult TQtReportOutputSink::checkPrinter(const QString &printerName)
{
    TMainThreadWait wait(PrintingText);
    TCupsConnection cups(QDeadlineTimer(m_limits.printMs), &wait);
    const TCupsQueue queue = cups.queue(printerName);
    if (!cups.error().isEmpty())
        return TReportOutputResult::Failed(cups.error());
    if (!queue.Found)
        return TReportOutputResult::Failed(notInstalledText(printerName));
    if (!queue.Accepting)
        return TReportOutputResult::Failed(refusingText(queue));
    if (queue.isFaulted())
        return TReportOutputResult::Failed(stoppedText(queue));
    return TReportOutputResult::Done();
}

TReportOutputResult TQtReportOutputSink::print(const TPreparedReport &report, const TReportPrintJob &job)
{
    TReportPrintJob named = job;
    if (named.DocumentName.isEmpty())
        named.DocumentName = report.title;
    return printPages(
        int(report.pages.size()), [&report](int index) { return report.pages.at(index); }, named, m_parent);
}

TReportOutputResult TQtReportOutputSink::printPages(int count, const TPageAt &pageAt, const TReportPrintJob &job,
                                                    QWidget *parent)
{
    if (count <= 0)
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
    const bool sheet = isSheet(pageAt(0));
    QString queueName = job.PrinterName;
    int copies = std::max(1, job.Copies);

    // Which queue: the one asked for, unless the user is to choose, or it holds a roll and the paper is A4.
    QList<TCupsQueue> queues;
    QString systemDefault;
    bool dialog = job.ShowPrintDialog;
    QString note;
    {
        TMainThreadWait wait(PrintingText);
        TCupsConnection cups(QDeadlineTimer(m_limits.printMs), &wait);
        if (!queueName.isEmpty()) {
            const TCupsQueue target = cups.queue(queueName);
            if (sheet && target.isRoll() && !dialog) {
                dialog = true;
                note = QStringLiteral("The printer \"%1\" is a roll printer (%2). Choose a printer for A4 paper.")
                           .arg(queueName, target.mediaText());
            }
        }
        if (dialog) {
            for (const QString &name : cups.queueNames())
                queues << cups.queue(name);
            systemDefault = cups.defaultQueue();
        }
        if (cups.unreachable())
            return TReportOutputResult::Failed(cups.error());
    }
    bool chosenForSheets = false;
    if (dialog) {
        TPrintDialogRequest request;
        request.DocumentName = job.DocumentName;
        request.Queues = queues;
        request.Copies = copies;
        request.SheetPages = sheet;
        request.Note = note;
        request.StartPrinter = startPrinter(queues, sheet, queueName, systemDefault,
                                            sheet && m_dialogs.a4Printer ? m_dialogs.a4Printer() : QString());
        for (;;) {
            const std::optional<TPrintChoice> choice = m_dialogs.printDialog(request, parent);
            if (!choice || choice->Printer.isEmpty())
                return TReportOutputResult::Cancelled();
            queueName = choice->Printer;
            copies = std::max(1, choice->Copies);
            const TCupsQueue *chosen = findQueue(queues, queueName);
            // Never an A4 sheet on a roll without the user saying so; "No" goes back to the printers.
            if (sheet && chosen && chosen->isRoll() && !m_dialogs.confirm(rollQuestion(*chosen), parent)) {
                request.StartPrinter = queueName;
                request.Copies = copies;
                continue;
            }
            chosenForSheets = sheet && !(chosen && chosen->isRoll());
            break;
        }
    }
    if (queueName.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("No printer is chosen for this station."));

    // The queue as it is now, the document, the job; a followed job is waited for.
    TMainThreadWait wait(PrintingText);
    TCupsConnection cups(QDeadlineTimer(m_limits.printMs + (job.FollowJob ? m_limits.followMs : 0)), &wait);
    const TCupsQueue queue = cups.queue(queueName);
    if (!cups.error().isEmpty())
        return TReportOutputResult::Failed(cups.error());
    if (!queue.Found)
        return TReportOutputResult::Failed(notInstalledText(queueName));
    if (!queue.Accepting)
        return TReportOutputResult::Failed(refusingText(queue));
    if (queue.isFaulted())
        return TReportOutputResult::Failed(stoppedText(queue));

    // The reporting layer's PDF of the pages, in a file of this user's only (documents carry guests' details).
    QTemporaryFile file;
    if (!file.open())
        return TReportOutputResult::Failed(
            QStringLiteral("The document could not be prepared for the printer: %1").arg(file.errorString()));
    {
        TPdfPageWriter pdf(file, job.DocumentName, TPdfOptions());
        for (int index = 0; index < count; ++index) {
            if (!pdf.add(pageAt(index)))
                return TReportOutputResult::Failed(pdf.error());
            wait.idle();
        }
        if (!pdf.finish())
            return TReportOutputResult::Failed(pdf.error());
    }
    if (!file.flush() || !file.seek(0))
        return TReportOutputResult::Failed(
            QStringLiteral("The document could not be prepared for the printer: %1").arg(file.errorString()));

    TCupsJobOptions options;
    options.Title = job.DocumentName;
    options.Copies = copies;
    // A sheet asks for A4 paper; a roll page is as long as its content and takes the roll as it is.
    if (sheet)
        options.Media = QStringLiteral("iso_a4_210x297mm");
    const int id = cups.submit(queueName, file, options);
    if (id <= 0)
        return TReportOutputResult::Failed(cups.error());
    if (chosenForSheets && m_dialogs.rememberA4Printer)
        m_dialogs.rememberA4Printer(queueName);
    if (queue.isPaused())
        return TReportOutputResult::Queued(pausedText(queueName));
    if (!job.FollowJob)
        return TReportOutputResult::Done();
    return follow(cups, queueName, id, wait);
}

TReportOutputResult TQtReportOutputSink::follow(TCupsConnection &cups, const QString &queueName, int id,
                                                TMainThreadWait &wait)
{
    const QDeadlineTimer until(m_limits.followMs);
    for (;;) {
        const TCupsJob job = cups.job(id);
        switch (job.JobState) {
        case TCupsJob::State::Unknown:
            return TReportOutputResult::Failed(
                QStringLiteral("The document went to the printer \"%1\", but whether it printed is not known: %2")
                    .arg(queueName, cups.error()));
        case TCupsJob::State::Completed:
            return TReportOutputResult::Done();
        case TCupsJob::State::Canceled:
        case TCupsJob::State::Aborted:
            return TReportOutputResult::Failed(QStringLiteral("The printer \"%1\" did not print the document%2.")
                                                   .arg(queueName, withMessage(job.Message)));
        case TCupsJob::State::Held:
            return TReportOutputResult::Queued(
                QStringLiteral("The printer \"%1\" holds the document%2: it prints once the job is released.")
                    .arg(queueName, withMessage(job.Message)));
        default:
            break;
        }
        const TCupsQueue queue = cups.queue(queueName);
        if (!cups.error().isEmpty())
            return TReportOutputResult::Failed(
                QStringLiteral("The document went to the printer \"%1\", but whether it printed is not known: %2")
                    .arg(queueName, cups.error()));
        if (!queue.Found)
            return TReportOutputResult::Failed(notInstalledText(queueName));
        if (queue.isFaulted()) {
            // It would print once the printer is mended, after a reprint asked for meanwhile: take it back.
            cups.cancel(queueName, id);
            return TReportOutputResult::Failed(stoppedText(queue));
        }
        if (queue.isPaused())
            return TReportOutputResult::Queued(pausedText(queueName));
        if (until.hasExpired()) {
            const QString why = job.Message.isEmpty() ? queue.Message : job.Message;
            return TReportOutputResult::Queued(
                QStringLiteral("The printer \"%1\" has not printed the document yet%2: it stays in the printer's queue "
                               "and prints as soon as the printer can.")
                    .arg(queueName, withMessage(why)));
        }
        const QDeadlineTimer pause(m_limits.pollMs);
        while (!pause.hasExpired()) {
            QThread::msleep(std::min<qint64>(10, std::max<qint64>(1, pause.remainingTime())));
            wait.idle();
        }
    }
}

bool TQtReportOutputSink::openDocument(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TQtReportOutputSink::printFromPreview(TReportPreviewWindow &window, const TReportPrintJob &job,
                                           TReportOutputResult &last)
{
    TReportPrintJob shown = job;
    if (shown.DocumentName.isEmpty())
        shown.DocumentName = window.windowTitle();
    const TReportOutputResult result = printPages(
        window.pageCount(), [&window](int index) { return window.page(index); }, shown, &window);
    if (result.status == TReportOutputResult::Status::Cancelled)
        return;
    last = result;
    if (!result.isDone())
        window.setPrintOutcome(result.Desc, true);
    else if (result.Waiting)
        window.setPrintOutcome(result.Desc, false);
    else
        window.setPrintOutcome(QStringLiteral("Sent to the printer."), false);
}

TReportOutputResult TQtReportOutputSink::preview(const TPreparedReport &report, const TReportPrintJob &job)
{
    TReportPrintJob shown = job;
    if (shown.DocumentName.isEmpty())
        shown.DocumentName = report.title;
    TReportPreviewWindow window(shown.DocumentName, m_parent);
    for (const TPreparedPage &page : report.pages)
        window.addPage(page);
    window.layoutFinished(int(report.pages.size()));
    // The last print from the preview decides the outcome; closing without printing is done.
    TReportOutputResult last = TReportOutputResult::Done();
    window.setPrintAction([&] { printFromPreview(window, shown, last); });
    window.show();
    if (m_dialogs.previewOpened)
        m_dialogs.previewOpened(window);
    if (!window.isClosed())
        window.exec();
    return last;
}

TReportOutputResult TQtReportOutputSink::previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                                         const std::function<bool(double done)> &)
{
    TReportPreviewWindow window(job.DocumentName, m_parent);
    TReportOutputResult last = TReportOutputResult::Done();
    window.setPrintAction([&] { printFromPreview(window, job, last); });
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
    return last;
}
