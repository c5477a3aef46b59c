// A CUPS server of the test's own, whose queues keep every job they print as a file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QProcess;

// One job a queue printed: what the print system handed its backend.
struct TCapturedJob {
    QString Queue;
    int Id = 0;
    QString Title;
    int Copies = 0;
    QString Options; // the job's options as the backend got them ("media=iso_a4_210x297mm ...")
    QString Path;    // the document as the queue received it
    QByteArray Data;

    bool isPdf() const { return Data.startsWith("%PDF"); }
    // pdftotext's reading of the document, pages in order (empty when it is not a PDF).
    QString text() const;
    // Each page's size in millimetres, as pdfinfo reads it.
    QList<QSizeF> pageSizesMm() const;
};

// cupsd with a configuration folder, socket, spool, state and logs of its own under a temporary folder: never the
// system's server, and nothing of the system's changed. It runs as the test's user (root included: its backend
// then runs as root too) and stops with the object. Making one points this process's libcups and the CUPS
// commands it starts at the private socket (CUPS_SERVER and cupsSetServer). Start one per test program.
//
// Each queue's device is a small backend of the fixture's that writes every job to a file, where jobs() finds it.
// Queues come as a raw queue (the paper is not known) or with a driver file saying "80 mm roll" or "A4"; the
// document reaches the backend as it was sent.
class TCupsServer
{
public:
    enum class TPaper { Unknown, Roll80, A4 };

    TCupsServer();
    ~TCupsServer();
    TCupsServer(const TCupsServer &) = delete;
    TCupsServer &operator=(const TCupsServer &) = delete;

    // Whether cupsd is installed here (the tests that need it skip otherwise).
    static bool available(QString *why = nullptr);
    // Whether the server runs; error() says why not.
    bool isRunning() const;
    const QString &error() const { return m_error; }
    QString socketPath() const;

    // The queue administration, as an administrator does it with the CUPS commands; false with error().
    bool addQueue(const QString &name, TPaper paper = TPaper::Unknown);
    bool removeQueue(const QString &name);
    bool reject(const QString &name); // cupsreject
    bool accept(const QString &name); // cupsaccept
    bool pause(const QString &name);  // cupsdisable: jobs are kept, nothing prints
    bool resume(const QString &name); // cupsenable
    // Stops the queue as a printer out of paper does: its backend reports "media-empty-error" and fails, and the
    // print system stops the queue. resume() mends it.
    bool fault(const QString &name);
    // Stops the queue as a printer whose cable came out does: its backend says "cable unplugged" and stops the queue,
    // without a reason of its own. With `stopNow` false the queue stops on its next job instead. resume() mends it.
    bool unplug(const QString &name, bool stopNow = true);
    // Its printer takes `seconds` over each job before it prints it.
    bool slowDown(const QString &name, int seconds);
    // Every new job waits until an operator releases it.
    bool holdNewJobs(const QString &name);
    bool setDefault(const QString &name);

    // The print server hangs (SIGSTOP): it takes connections and answers nothing until release() (SIGCONT). Nothing
    // of this fixture's own may ask the server meanwhile. The destructor releases a server still held.
    bool hold();
    bool release();
    bool isHeld() const { return m_held; }

    // The jobs `queue` has printed so far, in the order of their ids.
    QList<TCapturedJob> jobs(const QString &queue) const;
    // Waits (a few seconds at most) until `queue` has printed `count` jobs; the jobs then.
    QList<TCapturedJob> waitForJobs(const QString &queue, int count) const;
    // Forgets the jobs `queue` has printed so far (a queue of the same name made again starts with none).
    void forgetJobs(const QString &queue);
    // The jobs still in the queue, not printed ("lpstat -o").
    QStringList pendingJobs(const QString &queue) const;

private:
    bool run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    bool waitForState(const QString &name, const QString &word);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_cupsd;
    QString m_error;
    bool m_held = false;
};
