// A loopback TCP proxy whose link can go silent or down, for tests of what a client does then.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

// Listens on 127.0.0.1 (a free port) and relays every connection to an upstream loopback address on
// threads of its own, so a test may block in a client call meanwhile.
//   Forward: relays both ways.
//   Silent:  keeps every connection open but relays nothing, and accepts new ones the same way; the
//            client's kernel still sees its data acknowledged, as behind a pulled cable with a switch
//            in between, so only a client-side deadline ends a wait.
//   Down:    closes every connection and turns new ones away (a server stopped or restarting).
//   HoldNew: relays the connections it has; those accepted meanwhile relay nothing until the mode is
//            Forward again (a server too busy to start new sessions).
// A mode holds from the moment setMode returns, however late the relaying threads run on a busy machine: nothing a
// side sends afterwards gets through a link gone silent, and every connection is closed once the link is down.
class TcpProxy
{
public:
    enum class Mode { Forward, Silent, Down, HoldNew };

    TcpProxy(const QString &upstreamHost, int upstreamPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    bool isListening() const { return m_listener >= 0; }
    int port() const { return m_port; }
    void setMode(Mode mode);
    Mode mode() const { return m_mode.load(); }
    // Goes Silent the moment a client sends bytes holding `marker` (a COMMIT, say), once: before relaying them, so
    // the server never gets them, or right after, so the server acts on them and its answer never comes back.
    void silenceWhenClientSends(const QByteArray &marker, bool relayThem);
    // Whether the marker was seen since it was set.
    bool silencedByMarker() const { return m_markerSeen.load(); }
    // Connections accepted so far.
    int accepted() const { return m_accepted.load(); }

private:
    struct Link;
    void acceptLoop();
    void relay(const std::shared_ptr<Link> &link);

    QString m_upstreamHost;
    int m_upstreamPort = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<Mode> m_mode{Mode::Forward};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    QByteArray m_marker; // guarded by m_lock
    bool m_relayMarked = false;
    std::atomic<bool> m_markerArmed{false};
    std::atomic<bool> m_markerSeen{false};
    std::mutex m_lock;
    // Held shared while a relaying thread looks at the mode and reads what it is to pass on, and alone while the
    // mode changes.
    std::shared_mutex m_modeLock;
    std::vector<std::shared_ptr<Link>> m_links;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};
