/*
 * Runs each worker's run() on a thread of its own and lets the service wait for it without
 * freezing the window. start() sets m_finished under m_lock once run() returns, stop() raises
 * m_stop and waits for that flag before joining, and waitFor() cuts its waits into slices so the
 * main thread can idle between them. Each worker gets a clone of the service's connection, named
 * from its purpose and its address, with the long statement bounds; both are removed again when
 * the connection object goes.
 */
#include "backoffice/CloseDayWorker.h"

#include "core/DbCallDeadline.h"
#include "core/MainThreadWait.h"

TCloseDayWorker::TCloseDayWorker(const QSqlDatabase &connection) : m_sourceName(connection.connectionName()) {}

TCloseDayWorker::~TCloseDayWorker() = default;

void TCloseDayWorker::start()
{
    m_thread = std::thread([this] {
        run();
        {
            std::lock_guard guard(m_lock);
            m_finished = true;
        }
        m_changed.notify_all();
    });
}

void TCloseDayWorker::stop()
{
    {
        std::unique_lock lock(m_lock);
        m_stop = true;
        m_changed.notify_all();
        if (m_thread.joinable())
            waitFor(lock, [this] { return m_finished; });
    }
    if (m_thread.joinable())
        m_thread.join();
}

void TCloseDayWorker::waitFor(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done)
{
    if (done())
        return;
    TMainThreadWait wait;
    while (!done()) {
        // With a negative slice this is a plain wait; otherwise it wakes after each slice and runs
        // wait.idle() with the lock released, so the worker thread can take m_lock meanwhile.
        if (wait.sliceMs() < 0) {
            m_changed.wait(lock);
        } else {
            m_changed.wait_for(lock, std::chrono::milliseconds(wait.sliceMs()));
            lock.unlock();
            wait.idle();
            lock.lock();
        }
    }
}

TCloseDayWorkerConnection::TCloseDayWorkerConnection(const QString &sourceName, const char *purpose, const void *owner)
    : m_name(QStringLiteral("pelvoro-day-close-%1-%2").arg(QLatin1String(purpose)).arg(quintptr(owner), 0, 16)),
      m_db(QSqlDatabase::cloneDatabase(sourceName, m_name))
{
    // The day close's own statements: the long bound, as on the terminal's connection during the close.
    DbCallBounds::set(m_name, DbCallBounds::of(sourceName).withLongStatements());
}

TCloseDayWorkerConnection::~TCloseDayWorkerConnection()
{
    m_db.close();
    // The handle is dropped before removeDatabase, which expects no copy of the connection to be
    // left in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    DbCallBounds::forget(m_name);
}
