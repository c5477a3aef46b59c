/*
 * Relays loopback TCP connections, one thread per connection. The constructor binds a listener to
 * a kernel-chosen loopback port and starts acceptLoop, which counts each accepted connection and
 * either closes it (Down) or wraps it in a Link, connects upstream only in Forward, and starts
 * relay on it. relay copies bytes both ways until a side ends, the mode goes Down or the proxy
 * stops; while Silent, or with no upstream yet, it only sleeps. setMode takes m_modeLock alone and
 * relay holds it shared around each read, so no read starts under a mode already replaced. The
 * destructor stops both loops and joins every thread before closing any socket.
 */
#include "support/TcpProxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long each poll or sleep lasts, so it bounds how late a loop notices m_stop or a mode change.
constexpr int PollMs = 20;

// Returns a connected socket, or -1. inet_pton takes only a numeric IPv4 address, which is why the
// constructor turns "localhost" into 127.0.0.1.
int connectTo(const QString &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes all of it; false when the other side is gone.
bool writeAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the program.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

struct TcpProxy::Link {
    int client = -1;
    int upstream = -1;
    std::atomic<bool> closed{false};
};

TcpProxy::TcpProxy(const QString &upstreamHost, int upstreamPort)
    : m_upstreamHost(upstreamHost == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : upstreamHost),
      m_upstreamPort(upstreamPort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port stays zero from the initialiser, so the kernel picks a free one and getsockname
    // reads it back. On failure m_listener stays -1, isListening() is false and no acceptor
    // starts.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TcpProxy::~TcpProxy()
{
    // The acceptor is joined before m_threads is taken, so no relay thread can be added after the
    // swap.
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_lock);
        threads.swap(m_threads);
    }
    for (std::thread &t : threads)
        t.join();
    // Sockets are closed only after every relay has been joined, so no thread reads a descriptor
    // that has been closed.
    for (const auto &link : m_links) {
        ::close(link->client);
        if (link->upstream >= 0)
            ::close(link->upstream);
    }
    if (m_listener >= 0)
        ::close(m_listener);
}

void TcpProxy::setMode(Mode mode)
{
    // Taking the lock alone waits out any relay in the middle of a read.
    std::unique_lock modeGuard(m_modeLock);
    m_mode = mode;
    if (mode != Mode::Down)
        return;
    // Both sides see their connections end now, not when a relaying thread next gets a CPU.
    std::lock_guard guard(m_lock);
    for (const auto &link : m_links) {
        // A closed link was already shut down by its own relay.
        if (link->closed)
            continue;
        ::shutdown(link->client, SHUT_RDWR);
        if (link->upstream >= 0)
            ::shutdown(link->upstream, SHUT_RDWR);
    }
}

void TcpProxy::silenceWhenClientSends(const QByteArray &marker, bool relayThem)
{
    std::lock_guard guard(m_lock);
    m_marker = marker;
    m_relayMarked = relayThem;
    m_markerSeen = false;
    m_markerArmed = !marker.isEmpty();
}

void TcpProxy::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, PollMs) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_accepted;
        if (m_mode == Mode::Down) {
            ::close(client);
            continue;
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        // A silent link answers nothing, not even with the server's refusal.
        if (m_mode == Mode::Forward)
            link->upstream = connectTo(m_upstreamHost, m_upstreamPort);
        std::lock_guard guard(m_lock);
        m_links.push_back(link);
        m_threads.emplace_back([this, link] { relay(link); });
    }
}

void TcpProxy::relay(const std::shared_ptr<Link> &link)
{
    char buffer[16384];
    bool open = true;
    while (open && !m_stop) {
        const Mode mode = m_mode;
        if (mode == Mode::Down)
            break;
        if (mode == Mode::Silent || link->upstream < 0) {
            ::usleep(PollMs * 1000);
            if (link->upstream < 0 && mode == Mode::Forward)
                link->upstream = connectTo(m_upstreamHost, m_upstreamPort);
            continue;
        }
        pollfd p[2] = {{link->client, POLLIN, 0}, {link->upstream, POLLIN, 0}};
        if (::poll(p, 2, PollMs) <= 0)
            continue;
        // Index 0 carries client to upstream, index 1 the reverse. POLLHUP and POLLERR are
        // included so recv returns 0 or fails and the link ends.
        for (int i = 0; i < 2 && open; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int from = i == 0 ? link->client : link->upstream;
            const int to = i == 0 ? link->upstream : link->client;
            ssize_t n = 0;
            {
                // What a side sends once the mode has changed is read under the new mode.
                std::shared_lock modeGuard(m_modeLock);
                // The break leaves only the for loop; the next pass of the while sees the new
                // mode.
                if (m_mode == Mode::Silent || m_mode == Mode::Down)
                    break;
                n = ::recv(from, buffer, sizeof buffer, 0);
                // Only client data is searched, and only within the bytes of a single recv.
                if (n > 0 && i == 0 && m_markerArmed) {
                    std::lock_guard guard(m_lock);
                    // Checked again under m_lock so that only one link trips the marker.
                    if (m_markerArmed && QByteArray::fromRawData(buffer, int(n)).contains(m_marker)) {
                        m_markerArmed = false;
                        m_markerSeen = true;
                        m_mode = Mode::Silent;
                        if (m_relayMarked && !writeAll(to, buffer, n))
                            open = false;
                        // Skips the write below, so when relayThem is false the whole chunk,
                        // marker included, is dropped.
                        break;
                    }
                }
            }
            if (n <= 0 || !writeAll(to, buffer, n))
                open = false;
        }
    }
    // Down, or one side gone: both sides see the connection end.
    if (!m_stop || !open) {
        ::shutdown(link->client, SHUT_RDWR);
        if (link->upstream >= 0)
            ::shutdown(link->upstream, SHUT_RDWR);
    }
    link->closed = true;
}
