#include "core/DbCallDeadline.h"

#include "core/MainThreadWait.h"
#include "core/PgConnection.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <libpq-fe.h>
#include <list>
#include <map>
#include <mutex>
#include <string>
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

// A call allowed to wait longer than any screen may has its link checked while it waits: its server is asked for
// a new connection (libpq's ping, which needs no password) once the call has waited ProbeAfter, and again every
// ProbeEvery while it waits on. A server that answers keeps the call waiting up to its bound (a statement that
// works may take long); one that does not answer within ProbeSeconds ends the call as its deadline would. A link
// that goes silent without a reset (the kernel keeps acknowledging, nothing answers) is thus seen within seconds.
constexpr auto ProbeAfter = std::chrono::milliseconds(2000);
constexpr auto ProbeEvery = std::chrono::milliseconds(2000);
constexpr int ProbeSeconds = 3; // libpq's connect_timeout counts whole seconds
// A server found silent is checked at once by the next long call to it (for this long, or until it answers).
constexpr auto SilentRemembered = std::chrono::seconds(60);

bool checksLiveness(int ms)
{
    return ms > InteractiveDeadline::MaximumMs;
}

// Where the liveness check of a call connects: the connection's own server, database and user.
struct TProbeTarget {
    std::string host, port, dbname, user;

    static TProbeTarget of(PGconn *conn)
    {
        const auto text = [](const char *value) { return std::string(value ? value : ""); };
        return {text(PQhost(conn)), text(PQport(conn)), text(PQdb(conn)), text(PQuser(conn))};
    }
    bool empty() const { return host.empty() && port.empty(); }
    std::string server() const { return host + ':' + port; }
    // Whether the server answers a new connection at all within ProbeSeconds (a refusal of the log-in or of new
    // sessions is an answer too).
    bool answers() const
    {
        const std::string timeout = std::to_string(ProbeSeconds);
        const char *const keywords[] = {"host", "port", "dbname", "user", "connect_timeout", nullptr};
        const char *const values[] = {host.c_str(), port.c_str(),    dbname.c_str(),
                                      user.c_str(), timeout.c_str(), nullptr};
        return PQpingParams(keywords, values, 0) != PQPING_NO_RESPONSE;
    }
};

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
        const Clock::time_point now = Clock::now();
        const Clock::time_point at = now + std::chrono::milliseconds(ms);
        TProbeTarget target = checksLiveness(ms) ? TProbeTarget::of(conn) : TProbeTarget();
        std::lock_guard guard(m_lock);
        const quint64 id = m_next++;
        Clock::time_point probeAt = Clock::time_point::max();
        if (!target.empty()) {
            const auto silent = m_silentServers.find(target.server());
            const bool knownSilent = silent != m_silentServers.end() && now - silent->second < SilentRemembered;
            probeAt = knownSilent ? now : now + ProbeAfter;
        }
        m_armed.emplace(id, TArmed{at, conn, PQsocket(conn), false, false, std::move(target), probeAt, false});
        // The watchdog wakes by itself before this deadline unless it waits for a later one (or none):
        // waking it for every call would cost each statement a switch to its thread.
        if (std::min(at, probeAt) < m_wakeAt)
            m_wake.notify_all();
        return id;
    }

    struct TDisarmed {
        bool fired = false;  // the deadline passed, or the link was found silent
        bool silent = false; // the latter
    };
    TDisarmed disarm(quint64 id)
    {
        std::lock_guard guard(m_lock);
        const auto it = m_armed.find(id);
        if (it == m_armed.end())
            return {};
        const TDisarmed disarmed{it->second.fired, it->second.silent};
        m_armed.erase(it);
        return disarmed;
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
        // Each check ends within its own time-out.
        for (TProbe &probe : m_probes)
            probe.thread.join();
    }

private:
    struct TArmed {
        Clock::time_point at;
        PGconn *conn = nullptr;
        int socket = -1;
        bool fired = false;
        bool silent = false;
        TProbeTarget target;       // where its liveness is checked; empty: it is not
        Clock::time_point probeAt; // the next check
        bool probing = false;      // a check is under way
    };
    struct TProbe {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    TWatchdog() : m_thread([this] { run(); }) {}

    void run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto &[id, armed] : m_armed) {
                if (armed.fired)
                    continue;
                if (now >= armed.at) {
                    fire(armed, false);
                    continue;
                }
                if (!armed.probing && now >= armed.probeAt)
                    probe(id, armed);
                next = std::min({next, armed.at, armed.probing ? Clock::time_point::max() : armed.probeAt});
            }
            if (next == Clock::time_point::max()) {
                m_wakeAt = Clock::time_point::max();
                m_wake.wait(lock);
            } else {
                m_wakeAt = next;
                m_wake.wait_until(lock, next);
            }
            m_wakeAt = Clock::time_point::min(); // awake: every arm counts until it waits again
        }
    }

    // Starts the liveness check of an armed call on a thread of its own (it waits on the network).
    void probe(quint64 id, TArmed &armed)
    {
        armed.probing = true;
        m_probes.remove_if([](TProbe &p) {
            if (!p.done)
                return false;
            p.thread.join();
            return true;
        });
        TProbe &started = m_probes.emplace_back();
        started.thread = std::thread([this, id, target = armed.target, done = &started.done] {
            const bool answered = target.answers();
            {
                std::lock_guard guard(m_lock);
                if (answered)
                    m_silentServers.erase(target.server());
                else
                    m_silentServers[target.server()] = Clock::now();
                if (const auto it = m_armed.find(id); it != m_armed.end() && !it->second.fired) {
                    it->second.probing = false;
                    it->second.probeAt = Clock::now() + ProbeEvery;
                    if (!answered)
                        fire(it->second, true);
                }
                *done = true;
            }
            m_wake.notify_all();
        });
    }

    static void fire(TArmed &armed, bool silent)
    {
        armed.fired = true;
        armed.silent = silent;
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
    std::list<TProbe> m_probes;
    // Servers whose last liveness check found them silent, and when.
    std::map<std::string, Clock::time_point> m_silentServers;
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
        const auto disarmed = TWatchdog::instance().disarm(m_id);
        m_expired = disarmed.fired;
        m_silent = disarmed.silent;
        m_id = 0;
    }
    return m_expired;
}

QString TDbCallDeadline::expiredText() const
{
    if (m_silent) {
        return QStringLiteral("The database server stopped answering (the link to it is silent: no answer within %1 "
                              "seconds); the connection was closed and is opened again at its next use.")
            .arg(ProbeSeconds);
    }
    return QStringLiteral("The database did not answer within %1 seconds; the connection was closed and is opened "
                          "again at its next use.")
        .arg(QString::number(m_ms / 1000.0, 'g', 4));
}
