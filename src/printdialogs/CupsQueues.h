// The station's print system: its CUPS queues, their state and the jobs sent to them, asked through libcups.
#pragma once

#include <QDeadlineTimer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;

// A CUPS queue as the print system describes it.
struct TCupsQueue {
    enum class State { Unknown, Idle, Processing, Stopped };
    QString Name;
    bool Found = false;     // the queue exists
    bool Accepting = false; // it takes new jobs (cupsaccept; cupsreject turns them away)
    State PrinterState = State::Unknown;
    QStringList Reasons; // printer-state-reasons: "paused", "media-empty-error", ...
    QString Message;     // printer-state-message
    QString MakeAndModel;
    QSizeF MediaMm; // the paper it is loaded with, in millimetres; empty when the queue does not say

    // Stopped with nothing wrong but the stop itself: an operator paused it (cupsdisable). Its jobs wait.
    bool isPaused() const;
    // Stopped for a fault of the printer (out of paper, cover open, the backend failing).
    bool isFaulted() const;
    // Loaded with a roll narrower than an A5 sheet (a receipt printer).
    bool isRoll() const;
    // "80 mm roll", "A4", "210 x 297 mm" or empty when the media is not known.
    QString mediaText() const;
};

// A job in a queue.
struct TCupsJob {
    // Gone: the print system no longer knows the job (it forgets finished jobs after a while).
    enum class State { Unknown, Pending, Held, Processing, Stopped, Canceled, Aborted, Completed, Gone };
    int Id = 0;
    State JobState = State::Unknown;
    QStringList Reasons; // job-state-reasons
    QString Message;     // job-state-message (or the printer's, when the job has none)

    bool isFinished() const
    {
        return JobState == State::Canceled || JobState == State::Aborted || JobState == State::Completed ||
               JobState == State::Gone;
    }
};

// What a job asks of the queue beside the document.
struct TCupsJobOptions {
    QString Title;
    int Copies = 1;
    QString Media; // a PWG media name ("iso_a4_210x297mm"); empty: the queue's own paper
};

// One connection to the station's CUPS server (`server` when given: a host or the path of a socket; else what
// libcups finds: CUPS_SERVER, the client configuration, the local one), used by one thread within a deadline: every
// call waits at most until it, and once it has passed every call fails at once with a text that says so. libcups
// keeps its defaults per thread, so the spooler's worker opens connections of its own.
class TCupsConnection
{
public:
    explicit TCupsConnection(QDeadlineTimer deadline, const QString &server = QString());
    ~TCupsConnection();
    TCupsConnection(const TCupsConnection &) = delete;
    TCupsConnection &operator=(const TCupsConnection &) = delete;

    // The texts of the print system not running, and not answering.
    static QString notRunningText();
    static QString notAnsweringText(const QString &why);
    static QString noAnswerInTimeText();

    // Why the last call failed, worded for the user; empty after a success.
    const QString &error() const { return m_error; }
    // Whether the last failure was the print system not answering or not running (rather than its refusal).
    bool unreachable() const { return m_unreachable; }
    // The server this connection asks.
    QString server() const;

    // The queues (printers and classes) of the server, sorted; empty with error() when it could not be asked.
    QStringList queueNames();
    // The server's default queue; empty when there is none.
    QString defaultQueue();
    // The queue's state; Found false for a queue the server does not have (error() is empty then).
    TCupsQueue queue(const QString &name);
    // Creates a job on `queue` and sends it `pdf` (read to its end). The job's id, or 0 with error(): the IPP
    // status the server answered with, in words.
    int submit(const QString &queue, QIODevice &pdf, const TCupsJobOptions &options);
    // The job's state; State::Unknown with error() when it could not be asked, State::Gone when the print system no
    // longer knows it.
    TCupsJob job(int id);
    // Cancels a job that has not finished; false with error().
    bool cancel(const QString &queue, int id);

private:
    struct TState;
    bool connect();
    void *request(void *ipp, const char *resource);
    void failed(const QString &what);
    void notRunning();

    std::unique_ptr<TState> m_state;
    QString m_error;
    bool m_unreachable = false;
};
