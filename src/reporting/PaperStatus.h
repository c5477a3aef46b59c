// What becomes of a paper handed to the print spooler, and what the one who printed it hears of it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// Where a paper stands.
enum class TPaperState {
    Held,      // not sent: waits for the cashier's word (a chit a terminal stopped before printing)
    Queued,    // waits for its turn
    Sending,   // being handed to the print system
    Choosing,  // a printer is being chosen for it (the print dialog)
    Printing,  // the print system took it; the printer has not printed it yet
    Waiting,   // the printer's queue keeps it (paused, held, slow): it prints when the printer can; no Retry
    Failed,    // not printed; Retry prints the same pages again
    Printed,   // done: printed, or its PDF written
    Cancelled, // the print dialog was cancelled
    Dismissed, // given up by the cashier
};

// A paper as the cashier's list shows it, and as it is told.
struct TPaperStatus {
    qint64 Id = 0;
    QString Caption;
    QString Printer;
    TPaperState State = TPaperState::Queued;
    QString Reason;      // why it failed or waits, worded for the user
    QString Text;        // what the cashier is told: the paper's heading, a line break and the reason
    QDateTime Submitted; // when it was first handed over
    bool CanRetry = true;
    int Attempt = 1;
    QString FilePath; // a PDF written

    // Still in the list: not printed, cancelled or given up yet.
    bool isOpen() const;
};

// What the one who printed a paper hears of it, on the main thread. With a context, nothing once the context is
// gone.
struct TPaperHooks {
    QPointer<QObject> context;
    bool hasContext = false; // set by withContext(): the hooks go with `context`
    // The print system took the paper (`jobRef`: its job).
    std::function<void(const QString &jobRef)> accepted;
    // The job was taken back from the printer's queue: the paper will not print after all.
    std::function<void()> takenBack;
    // The paper settled for now (printed, waiting, failed, cancelled). True when it was told to the user there (a
    // preview that shows it), so that nobody tells it again.
    std::function<bool(const TPaperStatus &)> settled;
    // The cashier gave the paper up.
    std::function<void()> dismissed;

    TPaperHooks &withContext(QObject *object)
    {
        context = object;
        hasContext = true;
        return *this;
    }
};
