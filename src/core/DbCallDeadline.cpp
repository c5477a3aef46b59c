#include "core/DbCallDeadline.h"

#include "core/PgConnection.h"

#include <QHash>
#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_boundsLock;

QHash<QString, TDbCallBounds> &boundsTable()
{
    static QHash<QString, TDbCallBounds> table;
    return table;
}

// Long-call scopes open per connection name.
QHash<QString, int> &longScopes()
{
    static QHash<QString, int> table;
    return table;
}

// One thread watches every armed call. It touches a connection only while the call's guard holds it
// armed (disarming waits for the lock), so the socket it shuts down is still the call's own.
class TWatchdog
{
public:
    static TWatchdog &instance()
    {
        static TWatchdog watchdog;
        return watchdog;
    }

    quint64 arm(PGconn *conn, int ms)
    {
        std::lock_guard guard(m_lock);
        const quint64 id = m_next++;
        const Clock::time_point at = Clock::now() + std::chrono::milliseconds(ms);
        m_armed.emplace(id, TArmed{at, conn, PQsocket(conn), false});
        // The watchdog wakes by itself before this deadline unless it waits for a later one (or none):
        // waking it for every call would cost each statement a switch to its thread.
        if (at < m_wakeAt)
            m_wake.notify_all();
        return id;
    }

    // Whether the deadline had passed.
    bool disarm(quint64 id)
    {
        std::lock_guard guard(m_lock);
        const auto it = m_armed.find(id);
        if (it == m_armed.end())
            return false;
        const bool fired = it->second.fired;
        m_armed.erase(it);
        return fired;
    }

    ~TWatchdog()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    struct TArmed {
        Clock::time_point at;
        PGconn *conn = nullptr;
        int socket = -1;
        bool fired = false;
    };

    TWatchdog() : m_thread([this] { run(); }) {}

    void run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            TArmed *next = nullptr;
            for (auto &[id, armed] : m_armed) {
                if (!armed.fired && (!next || armed.at < next->at))
                    next = &armed;
            }
            if (!next) {
                m_wakeAt = Clock::time_point::max();
                m_wake.wait(lock);
            } else if (Clock::now() >= next->at) {
                fire(*next);
            } else {
                // A copy: the wait lets go of the lock, and a call disarmed meanwhile frees its entry.
                const Clock::time_point at = next->at;
                m_wakeAt = at;
                m_wake.wait_until(lock, at);
            }
            m_wakeAt = Clock::time_point::min(); // awake: every arm counts until it waits again
        }
    }

    static void fire(TArmed &armed)
    {
        armed.fired = true;
        // The cancel travels on a connection of its own, which a silent link holds as long as the call's.
        if (PGcancel *cancel = PQgetCancel(armed.conn)) {
            std::thread([cancel] {
                char error[256];
                PQcancel(cancel, error, int(sizeof error));
                PQfreeCancel(cancel);
            }).detach();
        }
        if (armed.socket >= 0)
            ::shutdown(armed.socket, SHUT_RDWR);
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<quint64, TArmed> m_armed;
    quint64 m_next = 1;
    Clock::time_point m_wakeAt = Clock::time_point::min(); // when the waiting watchdog wakes by itself
    bool m_stop = false;
    std::thread m_thread; // last: it starts running once everything above exists
};

} // namespace

TDbCallBounds TDbCallBounds::withLongStatements() const
{
    TDbCallBounds bounds = *this;
    if (longStatementMs > 0)
        bounds.statementMs = longStatementMs;
    return bounds;
}

namespace DbCallBounds {

void set(const QString &connectionName, const TDbCallBounds &bounds)
{
    std::lock_guard guard(g_boundsLock);
    boundsTable().insert(connectionName, bounds);
}

TDbCallBounds of(const QString &connectionName)
{
    std::lock_guard guard(g_boundsLock);
    return boundsTable().value(connectionName);
}

void forget(const QString &connectionName)
{
    std::lock_guard guard(g_boundsLock);
    boundsTable().remove(connectionName);
}

int statementMs(const QString &connectionName)
{
    std::lock_guard guard(g_boundsLock);
    const TDbCallBounds bounds = boundsTable().value(connectionName);
    return longScopes().value(connectionName) > 0 && bounds.longStatementMs > 0 ? bounds.longStatementMs
                                                                                : bounds.statementMs;
}

void beginLong(const QString &connectionName)
{
    std::lock_guard guard(g_boundsLock);
    ++longScopes()[connectionName];
}

void endLong(const QString &connectionName)
{
    std::lock_guard guard(g_boundsLock);
    const auto it = longScopes().find(connectionName);
    if (it != longScopes().end() && --it.value() <= 0)
        longScopes().erase(it);
}

} // namespace DbCallBounds

TDbCallDeadline::TDbCallDeadline(pg_conn *conn, int ms) : m_ms(ms)
{
    if (conn && ms > 0 && PQsocket(conn) >= 0)
        m_id = TWatchdog::instance().arm(conn, ms);
}

TDbCallDeadline::TDbCallDeadline(const QSqlDatabase &db)
    : TDbCallDeadline(PgConnectionOf(db), DbCallBounds::statementMs(db.connectionName()))
{}

TDbCallDeadline::~TDbCallDeadline()
{
    expired();
}

bool TDbCallDeadline::expired() const
{
    if (m_id != 0) {
        m_expired = TWatchdog::instance().disarm(m_id);
        m_id = 0;
    }
    return m_expired;
}

QString TDbCallDeadline::expiredText() const
{
    return QStringLiteral("The database did not answer within %1 seconds; the connection was closed and is opened "
                          "again at its next use.")
        .arg(QString::number(m_ms / 1000.0, 'g', 4));
}
