// The day close's worker threads: what the snapshot reader and the upload marker share (a thread, the lock and
// wake-up between it and the service, and a database connection of its own).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread that works beside the day close. A subclass starts it at the end of its constructor and stops it
// first thing in its destructor, so that run() never outlives what it reads.
class TCloseDayWorker
{
public:
    TCloseDayWorker(const TCloseDayWorker &) = delete;
    TCloseDayWorker &operator=(const TCloseDayWorker &) = delete;

protected:
    // `connection` is the service's: the worker's own connection is made after it.
    explicit TCloseDayWorker(const QSqlDatabase &connection);
    virtual ~TCloseDayWorker();

    // Runs run() on the thread.
    void start();
    // Tells run() to end (m_stop, and a wake-up) and waits for the thread, the window painting meanwhile (a
    // statement of run() may be waiting for a database that stopped answering).
    void stop();
    virtual void run() = 0;
    // Waits under `lock` (of m_lock) until `done` says so, woken by m_changed; on the main thread the window
    // keeps painting meanwhile.
    void waitFor(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done);

    const QString m_sourceName;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;

private:
    std::thread m_thread;
    bool m_finished = false; // run() has returned
};

// A worker's own connection, a copy of the service's with the day close's long statement bounds; closed and
// forgotten when it goes.
class TCloseDayWorkerConnection
{
public:
    // `purpose` and `owner` make the connection's name unique.
    TCloseDayWorkerConnection(const QString &sourceName, const char *purpose, const void *owner);
    ~TCloseDayWorkerConnection();
    TCloseDayWorkerConnection(const TCloseDayWorkerConnection &) = delete;
    TCloseDayWorkerConnection &operator=(const TCloseDayWorkerConnection &) = delete;

    bool open() { return m_db.open(); }
    const QSqlDatabase &db() const { return m_db; }

private:
    const QString m_name;
    QSqlDatabase m_db;
};
