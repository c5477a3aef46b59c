// The LAN scan underneath the auto-discovery: address ranges, the seams every probe goes through and the
// bounded parallel sweep.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// A run of IPv4 hosts, both ends included, in host byte order.
struct TScanRange {
    quint32 First = 0;
    quint32 Last = 0;

    // The hosts 1 to 254 behind a /24 prefix written as its first three numbers and a point ("192.168.1.").
    static std::optional<TScanRange> fromPrefix24(const QString &prefix);
    // "10.1.2.0/24", "127.0.0.0/29" or a single address: the usable hosts of the network (a /31 and a /32 keep
    // both ends). Prefix lengths below 16 are refused: a scan never sweeps more than 65,534 hosts.
    static std::optional<TScanRange> fromCidr(const QString &text);

    int count() const { return int(Last - First + 1); }
    QString address(int index) const;
    bool contains(const QString &address) const;
    QString toString() const;
    bool operator==(const TScanRange &other) const = default;
};

// A list of ranges written as the setting holds it: CIDR networks or single addresses separated by commas,
// semicolons or blanks. Items that are not one land in `invalid`.
QList<TScanRange> ParseScanRanges(const QString &text, QStringList *invalid = nullptr);

// One network adapter as the subnet reading sees it.
struct TNetworkAdapterInfo {
    QString Name;        // "eth0", "docker0", "wlp2s0"
    QString Description; // the human-readable name
    bool Up = false;
    bool Loopback = false;
    bool EthernetOrWifi = false;
    QStringList Ipv4Addresses;
};

// What a health probe of a local API got back.
struct THealthProbeResult {
    bool Healthy = false;
    int StatusCode = 0; // 0 when nothing came back
    QString Body;
    QString Error;
};

// Every way the discovery reaches the network, each replaceable, so that tests and benchmarks probe only
// what they set up themselves. An empty function stands for the real one.
struct TDiscoveryEnvironment {
    // A TCP connect to the port within the time-out.
    std::function<bool(const QString &address, int port, int timeoutMs)> isPortOpen;
    // A database login to `source` ("host" or "host,port"); false with the server's words in `error`.
    std::function<bool(const QString &source, const QString &catalog, const QString &user, const QString &password,
                       int timeoutSeconds, QString *error)>
        testSqlLogin;
    // One GET of the local API's health request under `baseUrl`.
    std::function<THealthProbeResult(const QString &baseUrl, int responseTimeoutMs)> probeHealth;
    // The machine's adapters, and the addresses its own host name resolves to.
    std::function<QList<TNetworkAdapterInfo>()> adapters;
    std::function<QStringList()> ownHostAddresses;
    // Where the scans may go. Unset: the /24 networks of the machine's physical adapters (and of a typed
    // address). Set: exactly these ranges, and no address outside them is probed at all, a typed one
    // included; only this computer (127.0.0.1 and the local socket) is tried besides.
    std::optional<QList<TScanRange>> subnets;
    // The scan's pool; null: the discovery's own (64 probes at once).
    QThreadPool *pool = nullptr;
    // The folders of the local server's Unix socket, tried when nothing else answered.
    QStringList localSocketDirectories{QStringLiteral("/var/run/postgresql"), QStringLiteral("/tmp")};
    // Set to end a search early (the probes under way still finish).
    std::shared_ptr<std::atomic<bool>> cancelled;
    // The local API's pinned certificate (its SHA-256 fingerprint), which the real health probe accepts as the
    // service's own; empty: certificates are checked against the system's authorities.
    QString localApiCertificate;

    // The real network, with the scan ranges of the setting: the environment variable
    // PELVORO_DISCOVERY_SUBNETS when it is set (scripts/run and scripts/test set it to loopback), else
    // `subnetSetting` (the station's "Discovery/Scan_Subnets"); both empty: the machine's own networks.
    // A setting that holds no usable range scans nothing.
    static TDiscoveryEnvironment standard(const QString &subnetSetting = QString());
    static inline const char *SubnetsVariable = "PELVORO_DISCOVERY_SUBNETS";

    bool isCancelled() const { return cancelled && cancelled->load(); }
    // May `address` be probed at all (always for 127.0.0.1).
    bool mayProbe(const QString &address) const;
};

// Called from the scanning threads, never from the main thread: hosts scanned so far, hosts to scan, the
// address now being tried. Counts rise by one per host but may arrive out of order.
using TDiscoveryProgressProc = std::function<void(int scanned, int total, const QString &address)>;

// One sweep over ranges: on a bounded pool, the first host that passes `check` wins and stops the sweep;
// checks already under way finish and their hits are dropped. Ranges are swept one after another.
class TDiscoveryScan
{
public:
    static constexpr int MaxParallelProbes = 64;

    // Runs on a pool thread for one address; true when the host is the one looked for. `detail` carries
    // what the caller wants kept with the hit (a URL).
    using THostCheck = std::function<bool(const QString &address, QString *detail)>;

    struct TOutcome {
        bool Found = false;
        QString Address;
        QString Detail;
        int Scanned = 0;
        int Total = 0;
    };

    // Blocks the caller until the sweep ends; meant for a thread other than the main one.
    static TOutcome Run(const QList<TScanRange> &ranges, const THostCheck &check,
                        const TDiscoveryProgressProc &progress, const TDiscoveryEnvironment &env);

    // The discovery's own pool.
    static QThreadPool *DefaultPool();
};
