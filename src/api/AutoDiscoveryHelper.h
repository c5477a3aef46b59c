// LAN auto-discovery: finding the outlet's PostgreSQL server and the on-premises local API service.
#pragma once

#include "api/DiscoveryScan.h"
#include "core/DbConnection.h"

#include <QString>
#include <QStringList>

// What a database search found.
struct TAutoDiscoveryResult {
    bool Found = false;
    // A login proved the server (on this computer or at the typed host). A host that the LAN scan found only
    // answers on the port: its login was never tried, and the user tests it with its own password.
    bool Verified = false;
    QString DiscoveredIp; // the address, or the folder of the local server's socket
    int Port = 5432;
    QString Message; // for the user

    // What the host field takes: the address, followed by ",port" when the port is not the default one.
    QString Source() const;
};

// A local API address taken apart.
struct TLocalApiEndpointParts {
    QString Scheme; // "http" or "https"
    QString Host;
    quint16 Port = 0;
    bool HasExplicitPort = false;
    QString ApiPath; // starts and ends with "/"
};

// What a local API search found.
struct TLocalApiDiscoveryResult {
    bool Found = false;
    QString DiscoveredUrl; // the normalised base URL
    QString DiscoveredIp;
    quint16 Port = 0;
    QString Message;
};

// The database search. Class functions only; a search keeps its state in one scan record. Every probe goes
// through the environment, so that what a test or a benchmark injects is all that is reached.
//
// Unlike a search that logs in everywhere, the LAN sweep only looks for the open port: the database login
// (and with it the password) goes only to this computer, to the host the user typed, or to the local socket.
class TSqlAutoDiscovery
{
public:
    static constexpr int SqlPort = 5432;

    TSqlAutoDiscovery() = delete;

    // Loopback, then the typed host, then the LAN (port only), then the local socket; stops at the first
    // success. The port is the one typed as "host,port", else 5432. Blocks its caller; not for the main thread.
    static TAutoDiscoveryResult DiscoverSqlServer(const QString &currentHost, const QString &catalog,
                                                  const QString &user, const QString &password,
                                                  const TDiscoveryProgressProc &progress = {},
                                                  const TDiscoveryEnvironment &env = TDiscoveryEnvironment::standard());

    // A TCP connect within the time-out; a host name, "0.0.0.0" and an empty text are never probed.
    static bool IsPortOpen(const QString &address, int port, int timeoutMs);
    // A login with a connection of its own on the calling thread; false with the server's words in `error`.
    // `source` is "host", "host,port" or a list of servers (DbConnection::parseSource).
    static bool TestSqlLogin(const QString &source, const QString &catalog, const QString &user,
                             const QString &password, int timeoutSeconds, QString &error);
    // The login's settings, each set on its own (never a formatted connection string, so a ";" or a quote in a
    // value stays part of it). False when `source` is not a host, "host,port" or a list of servers.
    static bool BuildConnectionParams(const QString &source, const QString &catalog, const QString &user,
                                      const QString &password, TDbConnectionParams &params);

    // The host of a typed source: "srv\INST" gives "srv", "10.1.1.2,5433" gives "10.1.1.2", a URL its host;
    // "." and ".\..." are returned unchanged.
    static QString ExtractHostOrIp(const QString &source);
    // The port of a typed "host,port", else `defaultPort`.
    static int ExtractPort(const QString &source, int defaultPort = SqlPort);
    static bool IsIpv4Literal(const QString &text);
    static bool IsVirtualAdapterIp(const QString &address, const TDiscoveryEnvironment &env = {});
    // The /24 prefixes ("192.168.1.") of the machine's physical adapters, in adapter order.
    static QStringList GetLocalSubnets(const TDiscoveryEnvironment &env = {});

    // Whether an adapter is a virtual one (containers, bridges, VPNs, hypervisors).
    static bool IsVirtualAdapter(const TNetworkAdapterInfo &adapter);
    // The machine's adapters (QNetworkInterface) and its own host name's addresses.
    static QList<TNetworkAdapterInfo> SystemAdapters();
    static QStringList SystemHostAddresses();
    // What a search sweeps: the environment's ranges, else the local /24s plus the typed address's own.
    static QList<TScanRange> ScanRanges(const QString &typedHost, const TDiscoveryEnvironment &env);
};

// The local API search and the small address routines of the API status screen.
class TLocalApiAutoDiscovery
{
public:
    static constexpr quint16 DefaultPort = 5151;
    static inline const QString DefaultPath = QStringLiteral("/api/v1/");
    static inline const QString HealthPath = QStringLiteral("GeneralUtilities/GetApiStatus");

    TLocalApiAutoDiscovery() = delete;

    // The scheme as written when it is http or https, else http; host 127.0.0.1 when none, the default port
    // unless one from 1 to 65535 is written, path "/api/v1/" when none.
    static TLocalApiEndpointParts ParseEndpoint(const QString &url, quint16 defaultPort = DefaultPort);
    // Why an address and certificate fingerprint typed for the local API cannot be saved (the client's own
    // rule: plain http only on the outlet's own network, `outletRanges` being the networks of
    // "Discovery/Scan_Subnets"; a fingerprint of 64 hexadecimal digits or none); empty when they can.
    static QString SaveRefusal(const QString &normalisedUrl, const QString &certificateSha256,
                               const QList<TScanRange> &outletRanges = {});
    // "scheme://host:port/path/".
    static QString NormalizeApiBaseUrl(const QString &url, quint16 defaultPort = DefaultPort);
    static QString BuildHealthCheckUrl(const QString &baseUrl);
    // One GET of the health request with a client of its own (1500 ms to connect, `timeoutMs` to answer),
    // without any key, certificates checked, or only the one pinned by `certificateSha256` accepted.
    static bool ProbeHealthEndpoint(const QString &baseUrl, int timeoutMs, int &statusCode, QString &body,
                                    QString &error, const QString &certificateSha256 = QString());
    // The verdict on a reply: a 2xx status and a "Status" (or "status") member that is not empty ("OK",
    // "Running", "Healthy"); a body that is not a JSON object with that member must contain "healthy" in any
    // letter case. Either way a text that plainly says the opposite ("Unhealthy", "Down", "Degraded", "Error",
    // "Failed", "Not healthy", in any letter case) is not healthy.
    static bool IsHealthyReply(int statusCode, const QString &statusText, const QString &body, QString *error);

    // Loopback, then the typed host, then the LAN sweep (port and health request); stops at the first healthy
    // service. Blocks its caller; not for the main thread. Nothing is sent a key. A host off the outlet's own
    // network (OutletNetwork, with the environment's ranges) is asked over https only.
    static TLocalApiDiscoveryResult
    DiscoverLocalApi(const QString &suppliedUrl, const TDiscoveryProgressProc &progress = {},
                     const TDiscoveryEnvironment &env = TDiscoveryEnvironment::standard());
};
