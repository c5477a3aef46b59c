/*
 * Finds the outlet's database server and its local API service by probing, in order, this
 * computer, the host the user typed and the local /24 networks, and stops at the first hit. Both
 * searches share the same building blocks: adapter filtering that drops loopback, link-local and
 * virtual interfaces, a non-blocking TCP port probe, and TDiscoveryScan::Run for the LAN sweep.
 * Every probe goes through a TDiscoveryEnvironment, whose hooks (adapters, port probe, login,
 * health probe, cancellation, mayProbe) replace the system calls when they are set. The database
 * search logs in only at loopback, at the typed host and at socket folders, while its sweep checks
 * the port alone. The API search checks each candidate with a health GET and picks http or https
 * for each address by the outlet network rule.
 */
#include "api/AutoDiscoveryHelper.h"

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "api/OutletNetwork.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSysInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAutoDiscovery, "pelvoro.api.discovery")

namespace {

// Serves as the first probe target of both searches and as the host of a parsed endpoint that
// names none.
const QString Loopback = QStringLiteral("127.0.0.1");

// Substrings of the adapter names and descriptions that mark virtual adapters on any system.
const QStringList VirtualWords{
    QStringLiteral("vethernet"), QStringLiteral("hyper-v"),  QStringLiteral("wsl"),       QStringLiteral("virtualbox"),
    QStringLiteral("vbox"),      QStringLiteral("vmware"),   QStringLiteral("docker"),    QStringLiteral("loopback"),
    QStringLiteral("km-test"),   QStringLiteral("teredo"),   QStringLiteral("6to4"),      QStringLiteral("ip-https"),
    QStringLiteral("tap-"),      QStringLiteral("openvpn"),  QStringLiteral("wireguard"), QStringLiteral("nordlynx"),
    QStringLiteral("tailscale"), QStringLiteral("zerotier"), QStringLiteral("npcap"),     QStringLiteral("bluetooth"),
    QStringLiteral("virtual"),
};
// Beginnings of Linux interface names of containers, bridges, tunnels and hypervisors, which Qt reports as
// Ethernet like a real card.
const QStringList VirtualNamePrefixes{
    QStringLiteral("docker"),  QStringLiteral("veth"),      QStringLiteral("br-"),  QStringLiteral("virbr"),
    QStringLiteral("vboxnet"), QStringLiteral("vmnet"),     QStringLiteral("tun"),  QStringLiteral("tap"),
    QStringLiteral("wg"),      QStringLiteral("tailscale"), QStringLiteral("zt"),   QStringLiteral("lxc"),
    QStringLiteral("lxd"),     QStringLiteral("podman"),    QStringLiteral("cni"),  QStringLiteral("flannel"),
    QStringLiteral("cali"),    QStringLiteral("vxlan"),     QStringLiteral("kube"), QStringLiteral("nordlynx"),
    QStringLiteral("ham"),     QStringLiteral("incusbr"),
};

// Drops addresses that can never be a LAN server: loopback 127.x, self-assigned link-local
// 169.254.x, 0.x and the limited broadcast. The match is textual, so it expects dotted decimal
// text.
bool skippedAddress(const QString &address)
{
    return address.startsWith(QLatin1String("127.")) || address.startsWith(QLatin1String("169.254.")) ||
           address.startsWith(QLatin1String("0.")) || address == QLatin1String("255.255.255.255");
}

QString prefix24(const QString &address)
{
    return address.left(address.lastIndexOf(QLatin1Char('.')) + 1);
}

QList<TNetworkAdapterInfo> adaptersOf(const TDiscoveryEnvironment &env)
{
    // When its hook is set, a test environment's adapter list replaces the real one.
    return env.adapters ? env.adapters() : TSqlAutoDiscovery::SystemAdapters();
}

// The unicast addresses of the wanted kind of adapter, each once, in adapter order.
QStringList adapterAddresses(const TDiscoveryEnvironment &env, bool wantVirtual)
{
    QStringList addresses;
    const QList<TNetworkAdapterInfo> adapters = adaptersOf(env);
    for (const TNetworkAdapterInfo &a : adapters) {
        // An adapter is kept only when it is up, not loopback, Ethernet or Wi-Fi, and on the
        // requested side of the virtual split. The same list therefore serves both the physical
        // subnets and the virtual-address check.
        if (!a.Up || a.Loopback || !a.EthernetOrWifi || TSqlAutoDiscovery::IsVirtualAdapter(a) != wantVirtual)
            continue;
        for (const QString &address : a.Ipv4Addresses) {
            const QString text = address.trimmed();
            // The contains check keeps only the first occurrence, so an address found on two
            // adapters appears once, at the position of the first.
            if (!skippedAddress(text) && !addresses.contains(text))
                addresses << text;
        }
    }
    return addresses;
}

bool isLocalName(const QString &host)
{
    // An empty host counts as local, so a blank field skips the typed-host step of both searches.
    return host.isEmpty() || host == Loopback || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QString standardReason(int status)
{
    // Fallback reason phrase for IsHealthyReply when the server sent none. An unlisted code gives
    // an empty text, which the caller trims away, leaving for example "HTTP 418".
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 408:
        return QStringLiteral("Request Timeout");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return QString();
    }
}

// Gives each login test a connection name of its own. It is atomic so that tests running on
// several threads never share a name; the first test gets 1.
std::atomic<quint64> loginSerial{0};

} // namespace

// ---- Results -----------------------------------------------------------------------------------------

QString TAutoDiscoveryResult::Source() const
{
    if (DiscoveredIp.isEmpty() || Port == TSqlAutoDiscovery::SqlPort)
        return DiscoveredIp;
    return DbConnection::formatSource(DiscoveredIp, Port);
}

// ---- TSqlAutoDiscovery: the small routines -----------------------------------------------------------

bool TSqlAutoDiscovery::IsIpv4Literal(const QString &text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    in_addr address{};
    // inet_pton accepts only a full dotted quad, so "10.1" or a host name gives false. The
    // emptiness check comes first, so an empty text never reaches it.
    return !latin.isEmpty() && inet_pton(AF_INET, latin.constData(), &address) == 1;
}

QString TSqlAutoDiscovery::ExtractHostOrIp(const QString &source)
{
    QString text = source.trimmed();
    // An empty text and the local-instance forms "." and ".\NAME" pass through untouched, so that
    // callers can still recognise them by their leading dot and backslash.
    if (text.isEmpty() || text == QLatin1String(".") || text.startsWith(QLatin1String(".\\")))
        return text;
    // Strips only an http or https prefix, in any letter case, and at most one of them.
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            text = text.mid(scheme.size());
            break;
        }
    }
    for (const QChar stop : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char(',')}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0)
            text = text.left(at);
    }
    return text.trimmed();
}

int TSqlAutoDiscovery::ExtractPort(const QString &source, int defaultPort)
{
    QString host;
    int port = defaultPort;
    // Only a comma-separated form is handed to parseSource, so "srv:5433" or a bare host returns
    // defaultPort. When parseSource refuses the text, the default is returned as well.
    if (source.contains(QLatin1Char(',')) && DbConnection::parseSource(source, &host, &port))
        return port;
    return defaultPort;
}

bool TSqlAutoDiscovery::IsVirtualAdapter(const TNetworkAdapterInfo &adapter)
{
    const QString name = adapter.Name.trimmed().toLower();
    // Description and name are lower-cased and joined, so a word may match either one. The
    // prefixes below are tested against the name alone, so "tun0" or "wg0" counts as virtual even
    // with a plain description.
    const QString joined = adapter.Description.toLower() + QLatin1Char(' ') + name;
    if (std::any_of(VirtualWords.cbegin(), VirtualWords.cend(), [&](const QString &w) { return joined.contains(w); }))
        return true;
    return std::any_of(VirtualNamePrefixes.cbegin(), VirtualNamePrefixes.cend(),
                       [&](const QString &p) { return name.startsWith(p); });
}

bool TSqlAutoDiscovery::IsVirtualAdapterIp(const QString &address, const TDiscoveryEnvironment &env)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return false;
    // Rebuilds the adapter list on each call. The comparison is against the virtual adapters' IPv4
    // texts, so a host name never matches and gives false.
    const QStringList virtualAddresses = adapterAddresses(env, true);
    return std::any_of(virtualAddresses.cbegin(), virtualAddresses.cend(),
                       [&](const QString &a) { return a.compare(text, Qt::CaseInsensitive) == 0; });
}

QStringList TSqlAutoDiscovery::GetLocalSubnets(const TDiscoveryEnvironment &env)
{
    QStringList prefixes;
    const auto add = [&prefixes](const QString &address) {
        const QString p = prefix24(address);
        if (!p.isEmpty() && !prefixes.contains(p))
            prefixes << p;
    };
    // Three fallbacks, in order: the prefixes of physical adapter addresses; if there are none,
    // the host name's own IPv4 addresses, filtered like adapter addresses; and if there are still
    // none, a fixed "192.168.1.", so the sweep always has a range.
    const QStringList physical = adapterAddresses(env, false);
    for (const QString &address : physical)
        add(address);
    if (prefixes.isEmpty()) {
        const QStringList own = env.ownHostAddresses ? env.ownHostAddresses() : SystemHostAddresses();
        for (const QString &address : own) {
            const QString text = address.trimmed();
            if (IsIpv4Literal(text) && !skippedAddress(text) && !IsVirtualAdapterIp(text, env))
                add(text);
        }
    }
    if (prefixes.isEmpty())
        prefixes << QStringLiteral("192.168.1.");
    return prefixes;
}

QList<TNetworkAdapterInfo> TSqlAutoDiscovery::SystemAdapters()
{
    QList<TNetworkAdapterInfo> adapters;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        TNetworkAdapterInfo a;
        a.Name = i.name();
        a.Description = i.humanReadableName();
        // An interface counts as up only when Qt reports it as both IsUp and IsRunning.
        a.Up = i.flags().testFlag(QNetworkInterface::IsUp) && i.flags().testFlag(QNetworkInterface::IsRunning);
        a.Loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack) || i.type() == QNetworkInterface::Loopback;
        a.EthernetOrWifi = i.type() == QNetworkInterface::Ethernet || i.type() == QNetworkInterface::Wifi;
        const QList<QNetworkAddressEntry> entries = i.addressEntries();
        for (const QNetworkAddressEntry &e : entries) {
            // Only IPv4 entries are kept; IPv6 addresses are never probed anywhere in the search.
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                a.Ipv4Addresses << e.ip().toString();
        }
        adapters << a;
    }
    return adapters;
}

QStringList TSqlAutoDiscovery::SystemHostAddresses()
{
    QStringList addresses;
    // Resolves the machine's own name with a blocking lookup. GetLocalSubnets uses it only as a
    // fallback, when no physical adapter yields an address and the environment has no
    // ownHostAddresses hook.
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    const QList<QHostAddress> found = info.addresses();
    for (const QHostAddress &a : found) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            addresses << a.toString();
    }
    return addresses;
}

QList<TScanRange> TSqlAutoDiscovery::ScanRanges(const QString &typedHost, const TDiscoveryEnvironment &env)
{
    // An environment that names its own ranges replaces the whole computation, including the typed
    // host.
    if (env.subnets)
        return *env.subnets;
    QStringList prefixes = GetLocalSubnets(env);
    const QString host = typedHost.trimmed();
    if (IsIpv4Literal(host) && !host.startsWith(QLatin1String("127.")) && !IsVirtualAdapterIp(host, env)) {
        const QString own = prefix24(host);
        if (!prefixes.contains(own, Qt::CaseInsensitive))
            prefixes << own;
    }
    QList<TScanRange> ranges;
    for (const QString &p : std::as_const(prefixes)) {
        // Any prefix that TScanRange::fromPrefix24 rejects is dropped silently.
        if (const std::optional<TScanRange> r = TScanRange::fromPrefix24(p))
            ranges << *r;
    }
    return ranges;
}

bool TSqlAutoDiscovery::IsPortOpen(const QString &address, int port, int timeoutMs)
{
    const QString text = address.trimmed();
    if (!IsIpv4Literal(text) || text == QLatin1String("0.0.0.0") || port < 1 || port > 65535)
        return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(quint16(port));
    if (inet_pton(AF_INET, text.toLatin1().constData(), &target.sin_addr) != 1)
        return false;

    // The socket is non-blocking, so connect returns at once and the wait is bounded by the
    // time-out. Close-on-exec keeps the descriptor out of child processes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool open = false;
    // An immediate 0, which can happen on loopback, means connected. Any error other than
    // EINPROGRESS means the port counts as closed.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) {
        open = true;
    } else if (errno == EINPROGRESS) {
        // poll, not select: with 64 probes at once the descriptors easily pass select's limit of 1024.
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        pollfd p{fd, POLLOUT, 0};
        while (true) {
            // The remaining time is recomputed on each pass, so restarting after EINTR never
            // stretches the total wait past the deadline. A negative remainder becomes 0, which
            // makes one last check without waiting.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            const int n = ::poll(&p, 1, int(std::max<qint64>(0, left)));
            if (n < 0 && errno == EINTR)
                continue;
            // Writable means the connect finished, not that it succeeded; SO_ERROR tells a refused
            // connection from an accepted one. A poll time-out (0) or an error leaves open false.
            if (n > 0 && (p.revents & POLLOUT)) {
                int error = 0;
                socklen_t length = sizeof error;
                open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
            break;
        }
    }
    ::close(fd);
    return open;
}

bool TSqlAutoDiscovery::BuildConnectionParams(const QString &source, const QString &catalog, const QString &user,
                                              const QString &password, TDbConnectionParams &params)
{
    // Resets params first, so nothing from an earlier use survives when parseSource fails.
    params = TDbConnectionParams();
    if (!DbConnection::parseSource(source, &params))
        return false;
    params.database = catalog;
    params.user = user;
    params.password = password;
    // The application name tags the session with this machine's host name.
    params.applicationName = QSysInfo::machineHostName() + QStringLiteral("-Printing-Server");
    return true;
}

bool TSqlAutoDiscovery::TestSqlLogin(const QString &source, const QString &catalog, const QString &user,
                                     const QString &password, int timeoutSeconds, QString &error)
{
    TDbConnectionParams params;
    if (!BuildConnectionParams(source, catalog, user, password, params)) {
        // A blank source and an unparsable one get different messages.
        error = source.trimmed().isEmpty() ? QStringLiteral("No database server is given.")
                                           : DbConnection::sourceRefusedText(source);
        return false;
    }
    // The time-out is clamped to at least one second.
    params.connectTimeoutSeconds = std::max(1, timeoutSeconds);
    const QString name = QStringLiteral("pelvoro-login-test-%1").arg(++loginSerial);
    bool connected = false;
    {
        // The database handle lives only in this block, so it is released before
        // DbConnection::close is called for the named connection.
        QString why;
        const QSqlDatabase db = DbConnection::open(name, params, &why);
        connected = db.isOpen();
        error = connected ? QString() : why.trimmed();
    }
    DbConnection::close(name);
    // A failed open with no text from the driver still gets a message, so a false return always
    // carries an error.
    if (!connected && error.isEmpty())
        error = QStringLiteral("The database server did not accept the login.");
    return connected;
}

// ---- TSqlAutoDiscovery: the search -------------------------------------------------------------------

TAutoDiscoveryResult TSqlAutoDiscovery::DiscoverSqlServer(const QString &currentHost, const QString &catalog,
                                                          const QString &user, const QString &password,
                                                          const TDiscoveryProgressProc &progress,
                                                          const TDiscoveryEnvironment &env)
{
    TAutoDiscoveryResult result;
    // The port comes from a "host,port" entry, else 5432, and every probe and login below uses it.
    const int port = ExtractPort(currentHost);
    result.Port = port;
    const QString host = ExtractHostOrIp(currentHost);

    // Each port probe first checks cancellation and the environment's mayProbe veto, then uses the
    // injected probe if there is one.
    const auto portOpen = [&env, port](const QString &address, int timeoutMs) {
        if (env.isCancelled() || !env.mayProbe(address))
            return false;
        return env.isPortOpen ? env.isPortOpen(address, port, timeoutMs) : IsPortOpen(address, port, timeoutMs);
    };
    // Failures are logged, not returned, and the search moves on. The password is sent only from
    // the three call sites below: loopback, the typed host and the socket folders.
    const auto login = [&](const QString &where, int seconds) {
        if (env.isCancelled())
            return false;
        QString error;
        const QString source = DbConnection::formatSource(where, port);
        const bool ok = env.testSqlLogin ? env.testSqlLogin(source, catalog, user, password, seconds, &error)
                                         : TestSqlLogin(source, catalog, user, password, seconds, error);
        if (!ok)
            qCInfo(lcAutoDiscovery).noquote() << "no login at" << source << ":" << error;
        return ok;
    };
    // Fills the shared result and returns a copy, so each success path is a single return.
    const auto found = [&](const QString &address, bool verified, const QString &message) {
        result.Found = true;
        result.Verified = verified;
        result.DiscoveredIp = address;
        result.Message = message;
        return result;
    };

    // Loopback gets 300 ms for the port and 3 s for the login.
    if (portOpen(Loopback, 300) && login(Loopback, 3))
        return found(Loopback, true, QStringLiteral("SQL Server is running locally and verified at 127.0.0.1"));

    // The typed host is skipped when it is local, a "." instance form or one of this machine's
    // virtual adapter addresses. Otherwise it gets 400 ms for the port and 3 s for the login.
    if (!isLocalName(host) && host != QLatin1String(".") && !host.startsWith(QLatin1String(".\\")) &&
        !IsVirtualAdapterIp(host, env) && portOpen(host, 400) && login(host, 3))
        return found(host, true, QStringLiteral("SQL Server is online and verified at %1").arg(host));

    // The sweep looks for the port only: whoever listens there has not earned the password.
    const TDiscoveryScan::TOutcome swept = TDiscoveryScan::Run(
        ScanRanges(host, env), [&](const QString &address, QString *) { return portOpen(address, 400); }, progress,
        env);
    // A hit from the sweep is reported as unverified, and the message carries the port so the user
    // can type it.
    if (swept.Found) {
        return found(swept.Address, false,
                     QStringLiteral("Found a database server at %1 (port %2). Its login has not been tried: "
                                    "type its password and press Test Connection.")
                         .arg(swept.Address)
                         .arg(port));
    }

    // The local server's socket stands in for a named local instance.
    for (const QString &folder : env.localSocketDirectories) {
        // Each socket folder gets a 2 s login, in the environment's order; an empty list skips
        // this step.
        if (login(folder, 2))
            return found(folder, true,
                         QStringLiteral("Successfully discovered and verified SQL Server at %1!").arg(folder));
    }

    // Reached only when every step failed or was cancelled: Found stays false and Port keeps the
    // extracted port.
    result.Message = QStringLiteral("Could not find any responding SQL Server with the provided credentials on local "
                                    "or physical LAN networks.");
    return result;
}

// ---- TLocalApiAutoDiscovery --------------------------------------------------------------------------

TLocalApiEndpointParts TLocalApiAutoDiscovery::ParseEndpoint(const QString &url, quint16 defaultPort)
{
    // Starts from the full default endpoint, so any part the text leaves out keeps its default,
    // and an empty text returns the defaults unchanged.
    TLocalApiEndpointParts parts;
    parts.Scheme = QStringLiteral("http");
    parts.Host = Loopback;
    parts.Port = defaultPort;
    parts.HasExplicitPort = false;
    parts.ApiPath = DefaultPath;

    QString rest = url.trimmed();
    if (rest.isEmpty())
        return parts;
    QString scheme;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const QString given = rest.left(schemeEnd).trimmed().toLower();
        if (given == QLatin1String("http") || given == QLatin1String("https"))
            scheme = given;
        rest = rest.mid(schemeEnd + 3);
    }
    // Host and port end at the first "/", and everything from that slash on is the path.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString hostPort = (slash < 0 ? rest : rest.left(slash)).trimmed();
    const QString path = slash < 0 ? QString() : rest.mid(slash).trimmed();

    const qsizetype colon = hostPort.indexOf(QLatin1Char(':'));
    // A port that is not a number or lies outside 1..65535 is ignored: "h:70000" gives host h, the
    // default port and HasExplicitPort false. Only the first colon splits the text.
    if (colon >= 0) {
        parts.Host = hostPort.left(colon).trimmed();
        bool ok = false;
        const int port = hostPort.mid(colon + 1).trimmed().toInt(&ok);
        if (ok && port >= 1 && port <= 65535) {
            parts.Port = quint16(port);
            parts.HasExplicitPort = true;
        }
    } else if (!hostPort.isEmpty()) {
        parts.Host = hostPort;
    }
    if (parts.Host.isEmpty())
        parts.Host = Loopback;
    if (!scheme.isEmpty())
        parts.Scheme = scheme;

    if (!path.isEmpty() && path != QLatin1String("/")) {
        parts.ApiPath = path;
        if (!parts.ApiPath.startsWith(QLatin1Char('/')))
            parts.ApiPath.prepend(QLatin1Char('/'));
        if (!parts.ApiPath.endsWith(QLatin1Char('/')))
            parts.ApiPath.append(QLatin1Char('/'));
    }
    return parts;
}

QString TLocalApiAutoDiscovery::SaveRefusal(const QString &normalisedUrl, const QString &certificateSha256,
                                            const QList<TScanRange> &outletRanges)
{
    // The outlet network rule is checked first, and its refusal text is returned unchanged.
    if (const QString refusal = OutletNetwork::AddressRefusal(normalisedUrl, outletRanges); !refusal.isEmpty())
        return refusal;
    bool ok = false;
    // Only the ok flag matters here; the normalised value is discarded.
    TApiHttp::NormalizeFingerprint(certificateSha256, &ok);
    if (!ok)
        return QStringLiteral("The certificate fingerprint \"%1\" is refused: it must be a SHA-256 fingerprint, "
                              "64 hexadecimal digits (pairs may be separated by \":\").")
            .arg(certificateSha256.trimmed());
    return QString();
}

QString TLocalApiAutoDiscovery::NormalizeApiBaseUrl(const QString &url, quint16 defaultPort)
{
    const TLocalApiEndpointParts p = ParseEndpoint(url, defaultPort);
    return QStringLiteral("%1://%2:%3%4").arg(p.Scheme, p.Host).arg(p.Port).arg(p.ApiPath);
}

QString TLocalApiAutoDiscovery::BuildHealthCheckUrl(const QString &baseUrl)
{
    const QString normalised = NormalizeApiBaseUrl(baseUrl, DefaultPort);
    // Because ApiPath always ends with "/", a custom path such as "/svc/" gives
    // ".../svc/api/v1/GeneralUtilities/GetApiStatus", while the default path just gets the health
    // path appended.
    if (normalised.endsWith(DefaultPath, Qt::CaseInsensitive))
        return normalised + HealthPath;
    return normalised + QStringLiteral("api/v1/") + HealthPath;
}

bool TLocalApiAutoDiscovery::IsHealthyReply(int statusCode, const QString &statusText, const QString &body,
                                            QString *error)
{
    if (error)
        error->clear();
    // Outside 2xx, the server's reason, or else the standard one, forms the error: 503 with no
    // text gives "HTTP 503 Service Unavailable".
    if (statusCode < 200 || statusCode > 299) {
        if (error) {
            const QString reason = statusText.trimmed().isEmpty() ? standardReason(statusCode) : statusText.trimmed();
            *error = QStringLiteral("HTTP %1 %2").arg(statusCode).arg(reason).trimmed();
        }
        return false;
    }
    // Whatever a service says it is counts, except a status that as a whole says it is not well ("Unhealthy",
    // "Down"): a word inside a longer text ("OK - 0 error(s)") says nothing about the service.
    static const QRegularExpression opposite(
        QStringLiteral("^\\s*(unhealthy|down|degraded|error|fail\\w*|not\\s+healthy)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern is anchored to the whole text, so "Unhealthy" is refused while "OK - 0 error(s)"
    // passes.
    const auto saysTheOpposite = [](const QString &text) { return opposite.match(text).hasMatch(); };
    const std::optional<TJson> json = CorvaneJsonSafe::ParseJson(body);
    if (json && json->is_object()) {
        // A Status member decides on its own: any non-empty text that is not an opposite word is
        // healthy, so "Running" passes and "" fails.
        if (const TJson *status = JsonFind(*json, "Status")) {
            const QString text = CorvaneJsonSafe::MemberText(*status).trimmed();
            return !text.isEmpty() && !saysTheOpposite(text);
        }
    }
    // Without a status member the reply as a whole is the status: a JSON text by its value.
    const QString whole = json && json->is_string() ? CorvaneJsonSafe::MemberText(*json) : body;
    return body.contains(QLatin1String("healthy"), Qt::CaseInsensitive) && !saysTheOpposite(whole);
}

bool TLocalApiAutoDiscovery::ProbeHealthEndpoint(const QString &baseUrl, int timeoutMs, int &statusCode, QString &body,
                                                 QString &error, const QString &certificateSha256)
{
    const THttpResult reply =
        TApiHttp::ProbeGetSync(BuildHealthCheckUrl(baseUrl), 1500, timeoutMs, 1024 * 1024, certificateSha256);
    // When StatusCode is 0, no HTTP reply came, and the code takes the body as the failure text.
    statusCode = reply.StatusCode;
    body = reply.Body;
    if (reply.StatusCode == 0) {
        error = reply.Body;
        return false;
    }
    return IsHealthyReply(reply.StatusCode, reply.StatusText, reply.Body, &error);
}

TLocalApiDiscoveryResult TLocalApiAutoDiscovery::DiscoverLocalApi(const QString &suppliedUrl,
                                                                  const TDiscoveryProgressProc &progress,
                                                                  const TDiscoveryEnvironment &env)
{
    TLocalApiDiscoveryResult result;
    const TLocalApiEndpointParts parts = ParseEndpoint(suppliedUrl, DefaultPort);
    result.Port = parts.Port;
    // Plain http is tried only where the terminal's client would send the key over it (this computer and the
    // outlet's own network, a typed name as well); anywhere else only https, so that what is found can be used.
    const QList<TScanRange> outletRanges = env.subnets.value_or(QList<TScanRange>());
    // The plain http form is tested against the outlet rule, and where it would be refused, https
    // replaces the typed scheme. A typed https stays https everywhere.
    const auto urlOf = [&parts, &outletRanges](const QString &host) {
        const QString plain = QStringLiteral("http://%1:%2%3").arg(host).arg(parts.Port).arg(parts.ApiPath);
        const bool plainUsable = OutletNetwork::AddressRefusal(plain, outletRanges).isEmpty();
        const QString scheme = plainUsable ? parts.Scheme : QStringLiteral("https");
        return QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(parts.Port).arg(parts.ApiPath);
    };
    const auto portOpen = [&env, &parts](const QString &address, int timeoutMs) {
        if (env.isCancelled() || !env.mayProbe(address))
            return false;
        return env.isPortOpen ? env.isPortOpen(address, parts.Port, timeoutMs)
                              : TSqlAutoDiscovery::IsPortOpen(address, parts.Port, timeoutMs);
    };
    // An injected health probe replaces the real GET; the real one pins env.localApiCertificate.
    const auto healthy = [&env](const QString &url, int timeoutMs) {
        if (env.isCancelled())
            return false;
        if (env.probeHealth)
            return env.probeHealth(url, timeoutMs).Healthy;
        int status = 0;
        QString body, error;
        return ProbeHealthEndpoint(url, timeoutMs, status, body, error, env.localApiCertificate);
    };
    const auto found = [&](const QString &address, const QString &url, const QString &message) {
        result.Found = true;
        result.DiscoveredIp = address;
        result.DiscoveredUrl = url;
        result.Message = message;
        return result;
    };

    const QString loopbackUrl = urlOf(Loopback);
    // Loopback gets 300 ms for the port and 3 s for the health reply.
    if (portOpen(Loopback, 300) && healthy(loopbackUrl, 3000))
        return found(Loopback, loopbackUrl,
                     QStringLiteral("CorvaneLocalAPI is running locally and verified at %1").arg(loopbackUrl));

    const QString host = parts.Host.trimmed();
    // This step is skipped for a local or virtual-adapter host, for a host that mayProbe vetoes,
    // and after cancellation.
    if (!isLocalName(host) && !TSqlAutoDiscovery::IsVirtualAdapterIp(host, env) && env.mayProbe(host) &&
        !env.isCancelled()) {
        const QString url = urlOf(host);
        // A name is asked directly; an address first has to have the port open.
        const bool reachable = !TSqlAutoDiscovery::IsIpv4Literal(host) || portOpen(host, 300);
        // The typed host gets 2.5 s for its health reply.
        if (reachable && healthy(url, 2500))
            return found(host, url, QStringLiteral("CorvaneLocalAPI is online and verified at %1").arg(url));
    }

    const TDiscoveryScan::TOutcome swept = TDiscoveryScan::Run(
        TSqlAutoDiscovery::ScanRanges(host, env),
        [&](const QString &address, QString *detail) {
            // Each swept address must have the port open within 300 ms and then pass a 2 s health
            // request. The URL that answered is passed back as the detail and becomes
            // DiscoveredUrl.
            if (!portOpen(address, 300))
                return false;
            const QString url = urlOf(address);
            if (!healthy(url, 2000))
                return false;
            *detail = url;
            return true;
        },
        progress, env);
    if (swept.Found)
        return found(swept.Address, swept.Detail,
                     QStringLiteral("Successfully discovered CorvaneLocalAPI at %1!").arg(swept.Detail));

    // Found stays false, and Port holds the parsed port, which the message repeats.
    result.Message = QStringLiteral("Could not find CorvaneLocalAPI on port %1 across local loopback or physical LAN.")
                         .arg(parts.Port);
    return result;
}
