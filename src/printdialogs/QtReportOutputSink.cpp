/*
 * Connects the reporting layer to CUPS and to Qt windows. On the spooler's worker, print() first
 * resolves a queue. It then either returns a Choose result carrying the queues for the main
 * thread, or writes the pages to a temporary PDF and submits it, naming the job "queue/id".
 * follow() and cancel() read that name back. On the main thread, choosePrinter() runs the printer
 * dialog on that question and returns a job marked Chosen, which the worker prints directly. The
 * preview methods show pages and hand prints to the spooler. One CUPS connection is kept per batch
 * in the batch's state.
 */
#include "printdialogs/QtReportOutputSink.h"

#include "printdialogs/CupsQueues.h"
#include "printdialogs/ReportPreviewWindow.h"
#include "printdialogs/StationA4Printer.h"
#include "reporting/PrintSpooler.h"
#include "reporting/ReportPainter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QUrl>

namespace {

// What the print dialog needs to open: the queues and their state, asked by the worker for the main thread.
struct TChoiceQuestion {
    QList<TCupsQueue> queues;
    QString station; // where the paper was to go
    QString systemDefault;
    bool sheet = false;
    QString note; // why the dialog opens by itself
};

// A page wider than any receipt roll is a sheet: the A4 papers.
bool isSheet(const TPreparedPage &page)
{
    // Example: a page 210 wide is a sheet, and one 80 wide is a roll page.
    return page.size.width() >= 140;
}

QString withMessage(const QString &message)
{
    // An empty message adds nothing; "jammed" becomes " (jammed)".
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
    // No is the default, so a stray Enter keeps the sheet off the roll.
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
    // For a sheet, the remembered A4 printer wins if it is installed. Next come the station's
    // queue and then the system default, if not a roll and accepting without fault. After that,
    // any such queue that lists its media, then any that does not. Otherwise, and for roll paper,
    // the result is the station, the default, or the first queue, and it is empty only with no
    // queues. Example: a roll station, a stopped default and queues [roll, listed A4, unlisted]
    // give the listed A4 one.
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
                // Non-empty MediaMm on the first pass, empty on the second.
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

QString TQtReportOutputSink::notPrintedYetText(const QString &queue, const QString &why)
{
    return QStringLiteral("The printer \"%1\" has not printed the document yet%2: it stays in the printer's queue and "
                          "prints as soon as the printer can.")
        .arg(queue, withMessage(why));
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

TQtReportOutputSink::TQtReportOutputSink(QWidget *parent) : TQtReportOutputSink(terminalDialogs(), QString(), parent) {}

TQtReportOutputSink::TQtReportOutputSink(TDialogs dialogs, const QString &server, QWidget *parent)
    : m_dialogs(std::move(dialogs)), m_server(server), m_parent(parent)
{
    if (!m_dialogs.printDialog)
        m_dialogs.printDialog = [](const TPrintDialogRequest &, QWidget *) { return std::optional<TPrintChoice>(); };
    if (!m_dialogs.confirm)
        m_dialogs.confirm = [](const QString &, QWidget *) { return false; };
}

TCupsConnection &TQtReportOutputSink::connection(TPrintBatch &batch) const
{
    // Made on the first call of a batch, with the batch's deadline, and kept in its state, so
    // every call in a batch shares one connection. The cast assumes the state was made here.
    if (!batch.state())
        batch.state() = std::make_shared<TCupsConnection>(batch.deadline(), m_server);
    return *static_cast<TCupsConnection *>(batch.state().get());
}

// ---- The print system (the spooler's worker) ------------------------------------------------------------------

QStringList TQtReportOutputSink::printerNames(TPrintBatch &batch)
{
    TCupsConnection &cups = connection(batch);
    const QStringList names = cups.queueNames();
    // The error travels in the batch, not in the returned names.
    batch.setError(cups.error());
    return names;
}

QString TQtReportOutputSink::defaultPrinterName(TPrintBatch &batch)
{
    return connection(batch).defaultQueue();
}

TReportOutputResult TQtReportOutputSink::checkPrinter(const QString &printerName, TPrintBatch &batch)
{
    TCupsConnection &cups = connection(batch);
    const TCupsQueue queue = cups.queue(printerName);
    // A connection error comes first, then the queue's own state, with the same texts print()
    // uses.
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

TReportOutputResult TQtReportOutputSink::print(const TPreparedReport &report, const TReportPrintJob &job,
                                               TPrintBatch &batch)
{
    if (report.pages.isEmpty())
        return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
    TCupsConnection &cups = connection(batch);
    const bool sheet = isSheet(report.pages.first());
    QString queueName = job.PrinterName;
    // A default-printer job looks the default up now; an unreachable server fails at once.
    if (job.UseDefaultPrinter) {
        queueName = cups.defaultQueue();
        if (cups.unreachable())
            return TReportOutputResult::Failed(cups.error());
    }

    // Which queue: the one asked for, unless the user is to choose, or it holds a roll and the paper is A4.
    bool dialog = job.ShowPrintDialog && !job.Chosen;
    QString note;
    // Only a named queue the job neither chose nor asks about is checked. A4 pages aimed at a roll
    // go to the dialog instead, with a note saying why.
    if (!job.Chosen && !dialog && sheet && !queueName.isEmpty()) {
        const TCupsQueue target = cups.queue(queueName);
        if (cups.unreachable())
            return TReportOutputResult::Failed(cups.error());
        if (target.isRoll()) {
            dialog = true;
            note = QStringLiteral("The printer \"%1\" is a roll printer (%2). Choose a printer for A4 paper.")
                       .arg(queueName, target.mediaText());
        }
    }
    if (dialog) {
        // The question carries every queue with its state, so the dialog on the main thread needs
        // no connection of its own.
        auto question = std::make_shared<TChoiceQuestion>();
        for (const QString &name : cups.queueNames())
            question->queues << cups.queue(name);
        question->systemDefault = cups.defaultQueue();
        if (cups.unreachable())
            return TReportOutputResult::Failed(cups.error());
        question->station = queueName;
        question->sheet = sheet;
        question->note = note;
        return TReportOutputResult::Choose(question);
    }
    // Reached with no dialog and no queue; the message says which setting is missing.
    if (queueName.isEmpty())
        return TReportOutputResult::Failed(job.UseDefaultPrinter
                                               ? QStringLiteral("No default printer is set on this computer.")
                                               : QStringLiteral("No printer is chosen for this station."));

    // The queue as it is now, the document, the job.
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
    // The file is removed when this function returns.
    if (!file.open())
        return TReportOutputResult::Failed(
            QStringLiteral("The document could not be prepared for the printer: %1").arg(file.errorString()));
    {
        // The writer's scope ends before the file is flushed and rewound; a page or finish error
        // returns the writer's message.
        TPdfPageWriter pdf(file, job.DocumentName.isEmpty() ? report.title : job.DocumentName, TPdfOptions());
        for (const TPreparedPage &page : report.pages) {
            if (!pdf.add(page))
                return TReportOutputResult::Failed(pdf.error());
        }
        if (!pdf.finish())
            return TReportOutputResult::Failed(pdf.error());
    }
    // Rewound to its start before it is handed to submit.
    if (!file.flush() || !file.seek(0))
        return TReportOutputResult::Failed(
            QStringLiteral("The document could not be prepared for the printer: %1").arg(file.errorString()));

    TCupsJobOptions options;
    options.Title = job.DocumentName.isEmpty() ? report.title : job.DocumentName;
    // Copies below 1, such as 0, print once.
    options.Copies = std::max(1, job.Copies);
    // A sheet asks for A4 paper; a roll page is as long as its content and takes the roll as it is.
    if (sheet)
        options.Media = QStringLiteral("iso_a4_210x297mm");
    const int id = cups.submit(queueName, file, options);
    if (id <= 0)
        return TReportOutputResult::Failed(cups.error());
    // The name follow() and cancel() parse later: queue "Kitchen" and id 42 give "Kitchen/42".
    const QString jobRef = queueName + QLatin1Char('/') + QString::number(id);
    // A paused queue still takes the job; the paused text goes with the acceptance.
    if (queue.isPaused())
        return TReportOutputResult::Accepted(jobRef, true, pausedText(queueName));
    return TReportOutputResult::Accepted(jobRef);
}

namespace {

// "queue/id" as print() names a job.
bool splitJob(const QString &jobRef, QString *queue, int *id)
{
    const qsizetype slash = jobRef.lastIndexOf(u'/');
    // -1 (no slash) and 0 (no queue before it) fail, and lastIndexOf keeps a queue name that holds
    // a slash. Example: "Bar/7" gives queue "Bar" and id 7; "Bar/x" and "Bar/0" fail.
    if (slash <= 0)
        return false;
    *queue = jobRef.left(slash);
    bool ok = false;
    *id = jobRef.mid(slash + 1).toInt(&ok);
    return ok && *id > 0;
}

} // namespace

TReportOutputResult TQtReportOutputSink::follow(const TReportPrintJob &, const QString &jobRef, TPrintBatch &batch)
{
    QString queueName;
    int id = 0;
    // A name in any other form is not followed and counts as done.
    if (!splitJob(jobRef, &queueName, &id))
        return TReportOutputResult::Done();
    TCupsConnection &cups = connection(batch);
    const TCupsJob job = cups.job(id);
    const auto notKnown = [&] {
        return TReportOutputResult::Pending(
            QStringLiteral("The document went to the printer \"%1\", but whether it printed is not known: %2")
                .arg(queueName, cups.error()));
    };
    // The job's own state decides first. Completed or gone is Done, cancelled or aborted is
    // Failed, held is Queued, and unknown is Pending with the connection error. Other states fall
    // through to the queue's state.
    switch (job.JobState) {
    case TCupsJob::State::Unknown:
        return notKnown();
    case TCupsJob::State::Completed:
    case TCupsJob::State::Gone:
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
        return notKnown();
    if (!queue.Found)
        return TReportOutputResult::Failed(notInstalledText(queueName));
    if (queue.isFaulted()) {
        // It would print once the printer is mended, after a reprint asked for meanwhile: take it back.
        TReportOutputResult failed = TReportOutputResult::Failed(stoppedText(queue));
        // TakenBack records whether the cancel succeeded.
        failed.TakenBack = cups.cancel(queueName, id);
        return failed;
    }
    if (queue.isPaused())
        return TReportOutputResult::Queued(pausedText(queueName));
    // The job's message wins; with none, the queue's message such as "warming up" explains the
    // wait.
    return TReportOutputResult::Pending(
        notPrintedYetText(queueName, job.Message.isEmpty() ? queue.Message : job.Message));
}

bool TQtReportOutputSink::cancel(const TReportPrintJob &, const QString &jobRef, TPrintBatch &batch)
{
    QString queueName;
    int id = 0;
    // An unreadable name has no job to cancel, so it counts as cancelled.
    if (!splitJob(jobRef, &queueName, &id))
        return true;
    return connection(batch).cancel(queueName, id);
}

// ---- The main thread ------------------------------------------------------------------------------------------

std::optional<TReportPrintJob> TQtReportOutputSink::choosePrinter(const TReportPrintJob &job,
                                                                  const TReportOutputResult &answer)
{
    // The question is the one print() put in its Choose result; without one there is nothing to
    // ask.
    const auto *question = static_cast<const TChoiceQuestion *>(answer.Question.get());
    if (!question)
        return std::nullopt;
    // The dialog sits on whatever modal window is open, else on the sink's parent.
    QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : m_parent.data();
    TPrintDialogRequest request;
    request.DocumentName = job.DocumentName;
    request.Queues = question->queues;
    request.Copies = std::max(1, job.Copies);
    request.SheetPages = question->sheet;
    request.Note = question->note;
    request.StartPrinter = startPrinter(question->queues, question->sheet, question->station, question->systemDefault,
                                        question->sheet && m_dialogs.a4Printer ? m_dialogs.a4Printer() : QString());
    // Repeats until a printer is accepted or the dialog is cancelled. "No" to a roll reopens the
    // dialog with that printer and those copies preselected.
    for (;;) {
        const std::optional<TPrintChoice> choice = m_dialogs.printDialog(request, parent);
        if (!choice || choice->Printer.isEmpty())
            return std::nullopt;
        const TCupsQueue *chosen = findQueue(question->queues, choice->Printer);
        // Never an A4 sheet on a roll without the user saying so; "No" goes back to the printers.
        if (question->sheet && chosen && chosen->isRoll() && !m_dialogs.confirm(rollQuestion(*chosen), parent)) {
            request.StartPrinter = choice->Printer;
            request.Copies = choice->Copies;
            continue;
        }
        // Only a non-roll printer chosen for A4 is remembered; a roll accepted after the question
        // is not.
        if (question->sheet && !(chosen && chosen->isRoll()) && m_dialogs.rememberA4Printer)
            m_dialogs.rememberA4Printer(choice->Printer);
        TReportPrintJob picked = job;
        picked.PrinterName = choice->Printer;
        picked.Copies = std::max(1, choice->Copies);
        // Chosen, with the dialog and default flags cleared, sends the job straight to the named
        // queue when print() runs it again.
        picked.Chosen = true;
        picked.ShowPrintDialog = false;
        picked.UseDefaultPrinter = false;
        return picked;
    }
}

bool TQtReportOutputSink::openDocument(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TQtReportOutputSink::printFromPreview(TReportPreviewWindow &window, const TReportPrintJob &job,
                                           TPrintSpooler *spooler)
{
    if (!spooler) {
        window.setPrintOutcome(QStringLiteral("Printing is not set up on this terminal."), true);
        return;
    }
    // The pages are copied out of the window into a shared report, so the spooler keeps them after
    // the window closes.
    auto pages = std::make_shared<TPreparedReport>();
    pages->title = window.windowTitle();
    for (int index = 0; index < window.pageCount(); ++index)
        pages->pages.append(window.page(index));
    TPrintPaper paper;
    paper.Report = pages;
    paper.Job = job;
    if (paper.Job.DocumentName.isEmpty())
        paper.Job.DocumentName = window.windowTitle();
    paper.Caption = paper.Job.DocumentName;
    TPaperHooks hooks;
    hooks.withContext(&window);
    // A guarded pointer: hooks that run after the window is destroyed do nothing.
    QPointer<TReportPreviewWindow> shown(&window);
    hooks.accepted = [shown](const QString &) {
        if (shown && !shown->isClosed())
            shown->setPrintOutcome(SentText, false);
    };
    // Told in the window while it is open; once it is closed the outcome is the cashier's list's to tell.
    hooks.settled = [shown](const TPaperStatus &status) {
        // True means the outcome was told here. False leaves it to others, as when the window is
        // closed or the state is not one shown here.
        if (!shown || shown->isClosed())
            return false;
        switch (status.State) {
        case TPaperState::Printed:
            shown->setPrintOutcome(SentText, false);
            return true;
        case TPaperState::Cancelled:
            shown->setPrintOutcome(QString(), false);
            return true;
        case TPaperState::Failed:
            shown->setPrintOutcome(status.Text, true);
            return true;
        case TPaperState::Waiting:
            shown->setPrintOutcome(status.Text, false);
            return true;
        default:
            return false;
        }
    };
    window.setPrintOutcome(SendingText, false);
    spooler->submit(std::move(paper), std::move(hooks));
}

TReportOutputResult TQtReportOutputSink::preview(const TPreparedReport &report, const TReportPrintJob &job,
                                                 TPrintSpooler *spooler)
{
    TReportPrintJob shown = job;
    if (shown.DocumentName.isEmpty())
        shown.DocumentName = report.title;
    TReportPreviewWindow window(shown.DocumentName, m_parent);
    for (const TPreparedPage &page : report.pages)
        window.addPage(page);
    window.layoutFinished(int(report.pages.size()));
    // Captures the window and the job by reference; both live until exec returns within this
    // function.
    window.setPrintAction([&] { printFromPreview(window, shown, spooler); });
    window.show();
    // The hook may close the window at once, so exec runs only if it is still open.
    if (m_dialogs.previewOpened)
        m_dialogs.previewOpened(window);
    if (!window.isClosed())
        window.exec();
    return TReportOutputResult::Done();
}

TReportOutputResult TQtReportOutputSink::previewStreamed(const TReportLayout &layOut, const TReportPrintJob &job,
                                                         const std::function<bool(double done)> &,
                                                         TPrintSpooler *spooler)
{
    TReportPreviewWindow window(job.DocumentName, m_parent);
    window.setPrintAction([&] { printFromPreview(window, job, spooler); });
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
        // Events run after the first page and then at most every 25 ms. Example: pages laid out
        // every 5 ms let the window answer about every fifth page.
        if (number == 1 || sinceEvents.elapsed() >= 25) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        // Returning false stops the layout once the window is closed.
        return !window.isClosed();
    };
    const TStreamedReport made = layOut(stream);
    // Layout errors close the window and fail, whatever was already shown.
    if (!made.errors.isEmpty()) {
        window.close();
        return TReportOutputResult::Failed(made.errors.join(u'\n'));
    }
    // A window closed during layout returns Done without showing a total.
    if (!window.isClosed()) {
        // A layout that made no page fails instead of leaving an empty window open.
        if (made.pages == 0) {
            window.close();
            return TReportOutputResult::Failed(QStringLiteral("The report has no pages to print."));
        }
        window.layoutFinished(made.pages);
        if (!window.isClosed())
            window.exec();
    }
    return TReportOutputResult::Done();
}
