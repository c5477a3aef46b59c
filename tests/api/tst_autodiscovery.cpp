// The LAN auto-discovery: the address routines, the health verdict, the subnets of the machine's adapters, the
// bounded sweep with injected probes, and real searches of loopback for the test's PostgreSQL and a local API.
// Nothing here reaches an address outside 127.0.0.0/8: every search gets its ranges injected.

#include "api/ApiHttp.h"
#include "api/AutoDiscoveryHelper.h"
#include "api/OutletNetwork.h"
#include "support/SandboxBackOffice.h"
#include "support/TestDatabase.h"
#include "support/TlsTestServer.h"

#include <QTcpServer>
#include <QThreadPool>
#include <QtTest>
#include <mutex>
#include <thread>

namespace {

// A network made up by the test: probes answer from a table and are recorded, nothing is sent anywhere.
struct FakeNetwork {
    // Keys have the form "address:port". isPortOpen answers true only for a key in this set, so a
    // host counts as open only on the listed port.
    QSet<QString> openHosts;   // "address:port"
    QSet<QString> goodLogins;  // "source"
    QSet<QString> healthyUrls; // base URLs
    // A sleep done inside every port probe before it is recorded. It slows the sweep so a test can
    // see that it stops early while several pool threads are busy.
    int probeDelayMs = 0;
    // Mutable so that the const probedAddresses can take it. The callbacks run on pool threads, so
    // it guards all three records.
    mutable std::mutex lock;
    // Every probe is appended under the lock in the order it ran. With one pool thread that order
    // is the sweep order, which the tests compare as whole lists.
    mutable QStringList probes;       // "address:port"
    mutable QStringList logins;       // "source user/password"
    mutable QStringList healthChecks; // base URLs

    // Returns an environment whose callbacks capture this object, so the FakeNetwork must outlive
    // every search that uses the result. Only the parsed ranges and one made-up socket folder
    // describe the network.
    TDiscoveryEnvironment environment(const QString &subnets)
    {
        TDiscoveryEnvironment env;
        env.subnets = ParseScanRanges(subnets);
        // A folder that does not exist, given so the SQL search has a socket step. Its login
        // source appears as "/run/fake-postgresql,5432" in the sqlSearchOrder rows.
        env.localSocketDirectories = {QStringLiteral("/run/fake-postgresql")};
        // The third argument, the timeout, is ignored: the answer comes only from openHosts, after
        // the optional delay.
        env.isPortOpen = [this](const QString &address, int port, int) {
            if (probeDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(probeDelayMs));
            const QString key = address + QLatin1Char(':') + QString::number(port);
            // The lock is taken after the sleep, so delayed probes on different threads overlap
            // instead of queuing behind one another.
            std::lock_guard guard(lock);
            probes << key;
            return openHosts.contains(key);
        };
        // The database and the timeout are ignored. The error text is written only when the login
        // fails.
        env.testSqlLogin = [this](const QString &source, const QString &, const QString &user, const QString &password,
                                  int, QString *error) {
            std::lock_guard guard(lock);
            logins << source + QLatin1Char(' ') + user + QLatin1Char('/') + password;
            if (goodLogins.contains(source))
                return true;
            *error = QStringLiteral("password authentication failed");
            return false;
        };
        // The timeout is ignored. The status code follows the verdict: 200 for a listed URL and
        // 503 for any other.
        env.probeHealth = [this](const QString &url, int) {
            std::lock_guard guard(lock);
            healthChecks << url;
            THealthProbeResult r;
            r.Healthy = healthyUrls.contains(url);
            r.StatusCode = r.Healthy ? 200 : 503;
            return r;
        };
        // No adapters and no host addresses of its own, so nothing but the injected ranges can add
        // hosts to a search.
        env.adapters = [] { return QList<TNetworkAdapterInfo>(); };
        env.ownHostAddresses = [] { return QStringList(); };
        return env;
    }
    // Returns a copy taken under the lock, so the caller can walk it while pool threads may still
    // be appending.
    QStringList probedAddresses() const
    {
        std::lock_guard guard(lock);
        return probes;
    }
};

// Builds an Ethernet or Wi-Fi adapter with a single IPv4 address. Description starts as the name,
// and a caller can overwrite it, as the vEthernet case does.
TNetworkAdapterInfo adapter(const QString &name, const QString &address, bool up = true)
{
    TNetworkAdapterInfo a;
    a.Name = name;
    a.Description = name;
    a.Up = up;
    a.EthernetOrWifi = true;
    a.Ipv4Addresses << address;
    return a;
}

// Lets the system pick a free port on the given address and returns it. The server closes when it
// goes out of scope, so nothing listens there afterwards, which gives the tests a port they can
// treat as closed.
int freePort(const QHostAddress &on)
{
    QTcpServer server;
    server.listen(on);
    return server.serverPort();
}

} // namespace

// Qt Test runs these private slots in the order they are declared, and each slot ending in _data
// supplies the rows for the slot of the same name without the suffix.
class tst_AutoDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Routines that only parse text or judge a reply; they are given no environment and use no
    // sockets.
    void extractHostOrIp_data();
    void extractHostOrIp();
    void parseEndpoint_data();
    void parseEndpoint();
    void healthCheckUrl_data();
    void healthCheckUrl();
    void healthVerdict_data();
    void healthVerdict();
    void scanRanges_data();
    void scanRanges();

    // The adapter filter works on made-up adapters, while the port probe opens real sockets, but
    // only on 127.0.0.1.
    void localSubnetsLeaveVirtualAdaptersOut();
    void portProbe();

    // Full searches driven by a FakeNetwork: every probe, login and health check goes through its
    // callbacks and is recorded there.
    void sweepFindsTheOneOpenHostAndStops();
    void sweepReportsOnlyTheFirstOfTwo();
    void sqlSearchOrder_data();
    void sqlSearchOrder();
    void sqlSearchKeepsTheTypedPort();
    void searchStaysInsideTheSetting();
    void localApiSearchOrder();

    void realSweepFindsTheTestDatabase();
    void realSearchFindsALocalApiStandIn();
    void healthProbeOfTheSandbox();
    void searchAsksPlainHttpOnlyOnTheOutletNetwork_data();
    void searchAsksPlainHttpOnlyOnTheOutletNetwork();
    void realSearchOfASelfSignedLocalApi();
};

void tst_AutoDiscovery::extractHostOrIp_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("url with port") << " http://10.0.0.5:8080/x "
                                   << "10.0.0.5" << 5432;
    // The scheme is dropped whatever its case, but the trailing slash of a host written without a
    // path stays on the host.
    QTest::newRow("https url") << "HTTPS://db.outlet.lan/"
                               << "db.outlet.lan/" << 5432;
    // A backslash instance name is cut off a named server. The "." forms, with or without an
    // instance, come back exactly as typed.
    QTest::newRow("server and instance") << "SRV\\SQLEXPRESS"
                                         << "SRV" << 5432;
    QTest::newRow("address and port") << "10.1.1.2,5433"
                                      << "10.1.1.2" << 5433;
    QTest::newRow("loopback and port") << "127.0.0.1, 54329"
                                       << "127.0.0.1" << 54329;
    QTest::newRow("port out of range") << "10.1.1.2,70000"
                                       << "10.1.1.2" << 5432;
    QTest::newRow("dot") << "."
                         << "." << 5432;
    QTest::newRow("dot instance") << ".\\sqlexpress"
                                  << ".\\sqlexpress" << 5432;
    // Blank input is trimmed to an empty host and still gets the default port.
    QTest::newRow("empty") << "  "
                           << "" << 5432;
    // A socket folder path is treated like a host, and its comma port is read the same way.
    QTest::newRow("socket folder") << "/var/run/postgresql,5433"
                                   << "/var/run/postgresql" << 5433;
}

// Both routines are checked on the same raw text, so every row fixes the host and the port
// together.
void tst_AutoDiscovery::extractHostOrIp()
{
    QFETCH(QString, source);
    QFETCH(QString, host);
    QFETCH(int, port);
    QCOMPARE(TSqlAutoDiscovery::ExtractHostOrIp(source), host);
    QCOMPARE(TSqlAutoDiscovery::ExtractPort(source), port);
}

void tst_AutoDiscovery::parseEndpoint_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("explicitPort");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("empty") << ""
                           << "http"
                           << "127.0.0.1" << 5151 << false << "/api/v1/"
                           << "http://127.0.0.1:5151/api/v1/";
    // Traced: "ftp" is not http or https, so it becomes http. Port 70000 is out of range, so it
    // becomes 5151 with HasExplicitPort false. The single segment "/api" gets a trailing slash.
    QTest::newRow("odd scheme, big port, one segment") << "ftp://myhost:70000/api"
                                                       << "http"
                                                       << "myhost" << 5151 << false << "/api/"
                                                       << "http://myhost:5151/api/";
    QTest::newRow("https with port") << "HTTPS://h:8443"
                                     << "https"
                                     << "h" << 8443 << true << "/api/v1/"
                                     << "https://h:8443/api/v1/";
    // An empty host before ":99" becomes 127.0.0.1. A path of just "/" counts as no path, so the
    // default api path is used.
    QTest::newRow("port only") << ":99/"
                               << "http"
                               << "127.0.0.1" << 99 << true << "/api/v1/"
                               << "http://127.0.0.1:99/api/v1/";
    // Without a scheme, http wherever the host is; the client then says whether it may be used.
    QTest::newRow("bare LAN address") << "10.0.0.5"
                                      << "http"
                                      << "10.0.0.5" << 5151 << false << "/api/v1/"
                                      << "http://10.0.0.5:5151/api/v1/";
    // A public address still gets http. The parser does not judge the network; that choice is left
    // to the client.
    QTest::newRow("bare public address") << "203.0.113.7:8080"
                                         << "http"
                                         << "203.0.113.7" << 8080 << true << "/api/v1/"
                                         << "http://203.0.113.7:8080/api/v1/";
    // The host keeps the case it was typed in; only the scheme is lowered.
    QTest::newRow("localhost") << "LocalHost:7000"
                               << "http"
                               << "LocalHost" << 7000 << true << "/api/v1/"
                               << "http://LocalHost:7000/api/v1/";
    QTest::newRow("another loopback address") << "127.0.0.9"
                                              << "http"
                                              << "127.0.0.9" << 5151 << false << "/api/v1/"
                                              << "http://127.0.0.9:5151/api/v1/";
    QTest::newRow("plain http written for a LAN host") << "http://10.0.0.5"
                                                       << "http"
                                                       << "10.0.0.5" << 5151 << false << "/api/v1/"
                                                       << "http://10.0.0.5:5151/api/v1/";
    // A path the user typed keeps its case and its segments, and only gains a trailing slash.
    QTest::newRow("path without slashes") << "http://h:1/custom/path"
                                          << "http"
                                          << "h" << 1 << true << "/custom/path/"
                                          << "http://h:1/custom/path/";
}

void tst_AutoDiscovery::parseEndpoint()
{
    QFETCH(QString, url);
    const TLocalApiEndpointParts p = TLocalApiAutoDiscovery::ParseEndpoint(url);
    QTEST(p.Scheme, "scheme");
    QTEST(p.Host, "host");
    QTEST(int(p.Port), "port");
    QTEST(p.HasExplicitPort, "explicitPort");
    QTEST(p.ApiPath, "path");
    QTEST(TLocalApiAutoDiscovery::NormalizeApiBaseUrl(url), "normalised");
}

// The status route is appended to the normalised base. When the base has no port, 5151 is put in,
// even for https.
void tst_AutoDiscovery::healthCheckUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    QTest::newRow("host only") << "h"
                               << "http://h:5151/api/v1/GeneralUtilities/GetApiStatus";
    // A path of "/custom" is not the api path, so "api/v1/" is added after it.
    QTest::newRow("other path") << "http://h:1/custom"
                                << "http://h:1/custom/api/v1/GeneralUtilities/GetApiStatus";
    // "/API/V1" is taken as the api path whatever its case, so it is not added a second time.
    QTest::newRow("upper case path") << "https://h/API/V1"
                                     << "https://h:5151/API/V1/GeneralUtilities/GetApiStatus";
}

void tst_AutoDiscovery::healthCheckUrl()
{
    QFETCH(QString, base);
    QTEST(TLocalApiAutoDiscovery::BuildHealthCheckUrl(base), "url");
}

// Non-2xx replies fail whatever the body says, with the error "HTTP <code> <phrase>". An empty
// phrase is filled in from the code, so 404 becomes "Not Found". A 2xx reply that is judged
// unhealthy leaves the error empty.
void tst_AutoDiscovery::healthVerdict_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<QString>("error");
    // Whatever the service says its status is counts, unless it plainly says the opposite.
    QTest::newRow("OK") << 200 << "OK"
                        << R"({"Status":"OK","ServerTime":"x"})" << true << "";
    QTest::newRow("Running") << 200 << "OK"
                             << R"({"Status":"Running"})" << true << "";
    QTest::newRow("Healthy") << 200 << "OK"
                             << R"({"Status":"Healthy"})" << true << "";
    // The member name is matched without regard to case, and any value not on the negative list
    // counts, even "up" or the number 1.
    QTest::newRow("lower-case member") << 200 << "OK"
                                       << R"({"status":"up"})" << true << "";
    QTest::newRow("a number") << 200 << "OK"
                              << R"({"Status":1})" << true << "";
    QTest::newRow("healthy in a sentence") << 200 << "OK"
                                           << R"({"Status":"Healthy - all services up"})" << true << "";
    QTest::newRow("Unhealthy") << 200 << "OK"
                               << R"({"Status":"Unhealthy"})" << false << "";
    QTest::newRow("Degraded") << 200 << "OK"
                              << R"({"Status":"Degraded"})" << false << "";
    QTest::newRow("Down") << 200 << "OK"
                          << R"({"status":"DOWN"})" << false << "";
    QTest::newRow("Error") << 200 << "OK"
                           << R"({"Status":"error"})" << false << "";
    QTest::newRow("Failed") << 200 << "OK"
                            << R"({"Status":"Failed"})" << false << "";
    QTest::newRow("Failing") << 200 << "OK"
                             << R"({"Status":"Failing"})" << false << "";
    // The doubled inner blank still matches "not healthy", and so does " down " with its outer
    // blanks.
    QTest::newRow("Not healthy") << 200 << "OK"
                                 << R"({"Status":"Not  Healthy"})" << false << "";
    QTest::newRow("Down with blanks") << 200 << "OK"
                                      << R"({"Status":" down "})" << false << "";
    // Only a status that as a whole says the opposite: a word of it inside a longer status says nothing.
    QTest::newRow("no errors") << 200 << "OK"
                               << R"x({"Status":"OK - 0 error(s)"})x" << true << "";
    QTest::newRow("failing over") << 200 << "OK"
                                  << R"({"Status":"Failing over"})" << true << "";
    QTest::newRow("shutting down") << 200 << "OK"
                                   << R"({"Status":"Shutting down"})" << true << "";
    QTest::newRow("an error count beside health") << 200 << "OK"
                                                  << R"({"Health":"Healthy","Error":null})" << true << "";
    // An empty, blank or null status is unhealthy, and a blank one is not rescued by "healthy"
    // appearing in another member.
    QTest::newRow("empty") << 200 << "OK"
                           << R"({"Status":""})" << false << "";
    QTest::newRow("blank, healthy elsewhere") << 200 << "OK"
                                              << R"({"status":"  ","note":"healthy"})" << false << "";
    QTest::newRow("null") << 200 << "OK"
                          << R"({"Status":null})" << false << "";
    // Without a status member the body itself must say "healthy".
    QTest::newRow("no status member, healthy") << 200 << "OK"
                                               << R"({"Health":"Healthy"})" << true << "";
    QTest::newRow("no status member") << 200 << "OK"
                                      << R"({"Uptime":12})" << false << "";
    // For plain text the body must contain "healthy" without the whole trimmed text being a
    // negative, so " HEALTHY " with status 204 passes.
    QTest::newRow("plain word") << 204 << ""
                                << " HEALTHY " << true << "";
    QTest::newRow("plain sentence") << 200 << "OK"
                                    << "service is healthy." << true << "";
    QTest::newRow("plain unhealthy") << 200 << "OK"
                                     << "Unhealthy" << false << "";
    QTest::newRow("plain not healthy") << 200 << "OK"
                                       << " Not healthy" << false << "";
    QTest::newRow("plain sentence with a word against") << 200 << "OK"
                                                        << "healthy, 0 errors" << true << "";
    // A bare JSON string is judged like plain text, by its contents.
    QTest::newRow("json string unhealthy") << 200 << "OK"
                                           << R"("Unhealthy")" << false << "";
    QTest::newRow("plain without the word") << 200 << "OK"
                                            << "OK" << false << "";
    QTest::newRow("json string") << 200 << "OK"
                                 << R"("Healthy")" << true << "";
    QTest::newRow("json array") << 200 << "OK"
                                << R"(["healthy"])" << true << "";
    QTest::newRow("503 that says healthy") << 503 << "Service Unavailable"
                                           << R"({"Status":"Healthy"})" << false << "HTTP 503 Service Unavailable";
    QTest::newRow("404 without a phrase") << 404 << ""
                                          << "" << false << "HTTP 404 Not Found";
}

// The error string starts empty and is compared on every row, so a healthy reply must not write
// into it.
void tst_AutoDiscovery::healthVerdict()
{
    QFETCH(int, status);
    QFETCH(QString, statusText);
    QFETCH(QString, body);
    QString error;
    QTEST(TLocalApiAutoDiscovery::IsHealthyReply(status, statusText, body, &error), "healthy");
    QTEST(error, "error");
}

// Entries may be separated by ';' or ','. A CIDR block leaves out its first and last addresses:
// /29 covers 8 addresses, leaving .1 to .6, which is 6 hosts. A bare three-octet prefix such as
// "192.168.7." counts as a /24, so the second row gives 254 + 254 = 508.
void tst_AutoDiscovery::scanRanges_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("invalid");
    QTest::addColumn<int>("hosts");
    QTest::newRow("loopback /29") << "127.0.0.0/29" << QStringList{"127.0.0.1 - 127.0.0.6"} << QStringList() << 6;
    QTest::newRow("a /24 and a prefix") << "10.1.2.0/24; 192.168.7."
                                        << QStringList{"10.1.2.1 - 10.1.2.254", "192.168.7.1 - 192.168.7.254"}
                                        << QStringList() << 508;
    // The host bits are masked first: .77/30 lies in the block .76 to .79, and without its two
    // ends that leaves .77 and .78.
    QTest::newRow("host bits ignored") << "127.0.0.77/30" << QStringList{"127.0.0.77 - 127.0.0.78"} << QStringList()
                                       << 2;
    QTest::newRow("single address") << "127.0.0.9" << QStringList{"127.0.0.9"} << QStringList() << 1;
    // Every rejected entry is returned as typed and adds no range. "/8" is rejected for being too
    // wide, and "/33" because it is beyond 32.
    QTest::newRow("too wide and nonsense")
        << "10.0.0.0/8, lan, 127.0.0.0/33" << QStringList() << QStringList{"10.0.0.0/8", "lan", "127.0.0.0/33"} << 0;
}

// The host total is the sum of count() over the ranges, and rejected entries come back through the
// optional list pointer.
void tst_AutoDiscovery::scanRanges()
{
    QFETCH(QString, setting);
    QStringList invalid;
    const QList<TScanRange> ranges = ParseScanRanges(setting, &invalid);
    QStringList texts;
    int hosts = 0;
    for (const TScanRange &r : ranges) {
        texts << r.toString();
        hosts += r.count();
    }
    QTEST(texts, "ranges");
    QTEST(invalid, "invalid");
    QTEST(hosts, "hosts");
}

// Of eleven adapters only eth0, enp3s0 and wlp2s0 survive, and eth0 and enp3s0 share one /24. The
// result is therefore two prefixes, in adapter order.
void tst_AutoDiscovery::localSubnetsLeaveVirtualAdaptersOut()
{
    TDiscoveryEnvironment env;
    TNetworkAdapterInfo down = adapter(QStringLiteral("eth1"), QStringLiteral("10.9.9.9"), false);
    TNetworkAdapterInfo lo = adapter(QStringLiteral("lo"), QStringLiteral("127.0.0.1"));
    lo.Loopback = true;
    TNetworkAdapterInfo bridge = adapter(QStringLiteral("br-4f2a"), QStringLiteral("172.18.0.1"));
    TNetworkAdapterInfo hyperV = adapter(QStringLiteral("eth7"), QStringLiteral("172.30.1.1"));
    hyperV.Description = QStringLiteral("vEthernet (WSL)");
    TNetworkAdapterInfo linkLocal = adapter(QStringLiteral("eth2"), QStringLiteral("169.254.3.4"));
    // Left out: the adapters named docker0, veth1a2b and br-4f2a, the one whose description starts
    // "vEthernet", the down one, loopback, the 169.254 one and wg0.
    env.adapters = [=] {
        return QList<TNetworkAdapterInfo>{adapter(QStringLiteral("eth0"), QStringLiteral("10.1.2.3")),
                                          adapter(QStringLiteral("docker0"), QStringLiteral("172.17.0.1")),
                                          adapter(QStringLiteral("veth1a2b"), QStringLiteral("172.17.0.9")),
                                          bridge,
                                          hyperV,
                                          down,
                                          lo,
                                          linkLocal,
                                          adapter(QStringLiteral("wg0"), QStringLiteral("10.200.0.2")),
                                          adapter(QStringLiteral("wlp2s0"), QStringLiteral("192.168.5.7")),
                                          adapter(QStringLiteral("enp3s0"), QStringLiteral("10.1.2.40"))};
    };
    // The machine's own host address is not used while a physical adapter exists; it only matters
    // in the fallback further down.
    env.ownHostAddresses = [] { return QStringList{QStringLiteral("10.77.0.1")}; };
    QCOMPARE(TSqlAutoDiscovery::GetLocalSubnets(env), QStringList({"10.1.2.", "192.168.5."}));
    // The address is trimmed before the lookup. An address held by a filtered-out adapter counts
    // as virtual, and an empty address never does.
    QVERIFY(TSqlAutoDiscovery::IsVirtualAdapterIp(QStringLiteral(" 172.17.0.1 "), env));
    QVERIFY(TSqlAutoDiscovery::IsVirtualAdapterIp(QStringLiteral("172.30.1.1"), env));
    QVERIFY(!TSqlAutoDiscovery::IsVirtualAdapterIp(QStringLiteral("10.1.2.3"), env));
    QVERIFY(!TSqlAutoDiscovery::IsVirtualAdapterIp(QString(), env));

    // The sweep of a typed LAN address adds its own /24, never a virtual adapter's.
    QList<TScanRange> ranges = TSqlAutoDiscovery::ScanRanges(QStringLiteral("10.50.1.9"), env);
    QCOMPARE(ranges.size(), 3);
    QCOMPARE(ranges.last().toString(), QStringLiteral("10.50.1.1 - 10.50.1.254"));
    // A typed address that belongs to a virtual adapter adds no range, so only the two local ones
    // remain.
    QCOMPARE(TSqlAutoDiscovery::ScanRanges(QStringLiteral("172.17.0.1"), env).size(), 2);

    // Only virtual adapters: the host name's addresses; none at all: the one fallback prefix.
    env.adapters = [=] {
        return QList<TNetworkAdapterInfo>{adapter(QStringLiteral("docker0"), QStringLiteral("172.17.0.1"))};
    };
    // With only virtual adapters, the prefix comes from the host's own address 10.77.0.1.
    QCOMPARE(TSqlAutoDiscovery::GetLocalSubnets(env), QStringList({"10.77.0."}));
    env.ownHostAddresses = [] { return QStringList{QStringLiteral("127.0.1.1"), QStringLiteral("172.17.0.1")}; };
    // Both host addresses are rejected, one as loopback and one as a virtual adapter's, so the
    // single built-in fallback prefix is used.
    QCOMPARE(TSqlAutoDiscovery::GetLocalSubnets(env), QStringList({"192.168.1."}));
}

// A real TCP connect with a 400 ms timeout, checked against a server that is listening and against
// a port that is known to be closed.
void tst_AutoDiscovery::portProbe()
{
    QTcpServer listening;
    QVERIFY(listening.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(TSqlAutoDiscovery::IsPortOpen(QStringLiteral("127.0.0.1"), listening.serverPort(), 400));
    QVERIFY(!TSqlAutoDiscovery::IsPortOpen(QStringLiteral("127.0.0.1"), freePort(QHostAddress::LocalHost), 400));
    // Names and the any-address are never probed.
    QVERIFY(!TSqlAutoDiscovery::IsPortOpen(QStringLiteral("localhost"), listening.serverPort(), 400));
    QVERIFY(!TSqlAutoDiscovery::IsPortOpen(QStringLiteral("0.0.0.0"), listening.serverPort(), 400));
    QVERIFY(!TSqlAutoDiscovery::IsPortOpen(QString(), listening.serverPort(), 400));
    // Port 0 is refused outright, without a connect being tried.
    QVERIFY(!TSqlAutoDiscovery::IsPortOpen(QStringLiteral("127.0.0.1"), 0, 400));
}

void tst_AutoDiscovery::sweepFindsTheOneOpenHostAndStops()
{
    FakeNetwork net;
    net.openHosts << QStringLiteral("127.0.0.20:5432");
    net.goodLogins << QStringLiteral("127.0.0.20,5432");
    net.probeDelayMs = 5;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    TDiscoveryEnvironment env = net.environment(QStringLiteral("127.0.0.0/24"));
    env.pool = &pool;

    std::mutex progressLock;
    int progressCalls = 0;
    int largestCount = 0;
    int total = 0;
    const TAutoDiscoveryResult r = TSqlAutoDiscovery::DiscoverSqlServer(
        QStringLiteral("127.0.0.1"), QStringLiteral("outlet"), QStringLiteral("corvane"), QStringLiteral("secret"),
        [&](int scanned, int all, const QString &) {
            std::lock_guard guard(progressLock);
            ++progressCalls;
            largestCount = std::max(largestCount, scanned);
            total = all;
        },
        env);

    QVERIFY(r.Found);
    // A host found only by the sweep never has its login tried, so the result is unverified even
    // though goodLogins lists it.
    QVERIFY(!r.Verified);
    QCOMPARE(r.DiscoveredIp, QStringLiteral("127.0.0.20"));
    QCOMPARE(r.Source(), QStringLiteral("127.0.0.20"));
    QCOMPARE(r.Message, QStringLiteral("Found a database server at 127.0.0.20 (port 5432). Its login has not been "
                                       "tried: type its password and press Test Connection."));
    // The password went to this computer only, never to the host the sweep found.
    QCOMPARE(net.logins, QStringList());
    // The progress total is the size of the whole range, 254 hosts, even though the sweep stops
    // long before the end.
    QCOMPARE(total, 254);
    // It stopped early: the hosts after the hit were not probed (four were under way at most).
    const QStringList probed = net.probedAddresses();
    // Probes in flight may still finish after the hit, but a bound of 40 shows that the sweep did
    // not carry on towards the end of the range.
    QVERIFY2(probed.size() < 40, qPrintable(QString::number(probed.size())));
    QCOMPARE(progressCalls, probed.size() - 1); // the loopback probe reports no progress
    // Each report carries a scanned count one above the last, so the largest count equals the
    // number of reports.
    QCOMPARE(largestCount, progressCalls);
    QVERIFY(!probed.contains(QStringLiteral("127.0.0.200:5432")));
}

// With one thread the sweep walks .1 to .62 in order, so .10 is found and health-checked first and
// the search ends before .30 is ever asked.
void tst_AutoDiscovery::sweepReportsOnlyTheFirstOfTwo()
{
    FakeNetwork net;
    net.openHosts << QStringLiteral("127.0.0.10:5151") << QStringLiteral("127.0.0.30:5151");
    net.healthyUrls << QStringLiteral("http://127.0.0.10:5151/api/v1/")
                    << QStringLiteral("http://127.0.0.30:5151/api/v1/");
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    TDiscoveryEnvironment env = net.environment(QStringLiteral("127.0.0.0/26"));
    env.pool = &pool;

    // An empty typed URL means the default port 5151 and the default path. The loopback step finds
    // nothing open, so the sweep does the finding.
    const TLocalApiDiscoveryResult r = TLocalApiAutoDiscovery::DiscoverLocalApi(QString(), {}, env);
    QVERIFY(r.Found);
    QCOMPARE(r.DiscoveredIp, QStringLiteral("127.0.0.10"));
    QCOMPARE(r.DiscoveredUrl, QStringLiteral("http://127.0.0.10:5151/api/v1/"));
    QCOMPARE(r.Message, QStringLiteral("Successfully discovered CorvaneLocalAPI at http://127.0.0.10:5151/api/v1/!"));
    QVERIFY(!net.healthChecks.contains(QStringLiteral("http://127.0.0.30:5151/api/v1/")));

    // Nobody there: the system's own words, with the port.
    net.openHosts.clear();
    // Only the port is typed, and it becomes the port of every probe; the result reports it even
    // when nothing is found.
    const TLocalApiDiscoveryResult none = TLocalApiAutoDiscovery::DiscoverLocalApi(QStringLiteral(":6000"), {}, env);
    QVERIFY(!none.Found);
    QCOMPARE(none.Port, quint16(6000));
    QCOMPARE(none.Message,
             QStringLiteral("Could not find CorvaneLocalAPI on port 6000 across local loopback or physical LAN."));
}

void tst_AutoDiscovery::sqlSearchOrder_data()
{
    QTest::addColumn<QString>("typedHost");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QStringList>("goodLogins");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<int>("sweptProbes");

    // The loopback login succeeds, so the search stops there with one login and no sweep.
    QTest::newRow("running locally") << "127.0.0.5" << QStringList{"127.0.0.1:5432", "127.0.0.5:5432"}
                                     << QStringList{"127.0.0.1,5432"} << true << true << "127.0.0.1"
                                     << "SQL Server is running locally and verified at 127.0.0.1"
                                     << QStringList{"127.0.0.1,5432 corvane/pw"} << 0;
    // The loopback login fails and the typed host's login succeeds, which makes two logins and
    // still no sweep.
    QTest::newRow("typed host verified") << "127.0.0.5" << QStringList{"127.0.0.1:5432", "127.0.0.5:5432"}
                                         << QStringList{"127.0.0.5,5432"} << true << true << "127.0.0.5"
                                         << "SQL Server is online and verified at 127.0.0.5"
                                         << QStringList{"127.0.0.1,5432 corvane/pw", "127.0.0.5,5432 corvane/pw"} << 0;
    QTest::newRow("typed host refuses, sweep finds it")
        << "127.0.0.5" << QStringList{"127.0.0.5:5432"} << QStringList() << true << false << "127.0.0.5"
        << "Found a database server at 127.0.0.5 (port 5432). Its login "
           "has not been tried: type its password and press Test "
           "Connection."
        << QStringList{"127.0.0.5,5432 corvane/pw"} << 5;
    // Nothing is typed and nothing is open. The sweep reports all 6 hosts, then the socket login
    // succeeds and counts as verified.
    QTest::newRow("local socket after the sweep")
        << "" << QStringList() << QStringList{"/run/fake-postgresql,5432"} << true << true << "/run/fake-postgresql"
        << "Successfully discovered and verified SQL Server at /run/fake-postgresql!"
        << QStringList{"/run/fake-postgresql,5432 corvane/pw"} << 6;
    // A typed name is not an address, so no login is sent to it. Only the socket login is tried,
    // and it fails after the full sweep.
    QTest::newRow("nothing") << "db-server" << QStringList() << QStringList() << false << false << ""
                             << "Could not find any responding SQL Server with the provided credentials on local or "
                                "physical LAN networks."
                             << QStringList{"/run/fake-postgresql,5432 corvane/pw"} << 6;
}

// One pool thread keeps the progress count and the order of the logins deterministic. The progress
// callback counts only the sweep's probes.
void tst_AutoDiscovery::sqlSearchOrder()
{
    QFETCH(QString, typedHost);
    QFETCH(QStringList, open);
    QFETCH(QStringList, goodLogins);
    FakeNetwork net;
    net.openHosts = QSet<QString>(open.cbegin(), open.cend());
    net.goodLogins = QSet<QString>(goodLogins.cbegin(), goodLogins.cend());
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    TDiscoveryEnvironment env = net.environment(QStringLiteral("127.0.0.0/29"));
    env.pool = &pool;

    std::atomic<int> swept{0};
    const TAutoDiscoveryResult r = TSqlAutoDiscovery::DiscoverSqlServer(
        typedHost, QStringLiteral("outlet"), QStringLiteral("corvane"), QStringLiteral("pw"),
        [&swept](int, int, const QString &) { ++swept; }, env);
    QTEST(r.Found, "found");
    QTEST(r.Verified, "verified");
    QTEST(r.DiscoveredIp, "address");
    QTEST(r.Message, "message");
    QTEST(net.logins, "logins");
    QTEST(swept.load(), "sweptProbes");
}

// The port typed after the comma is used for every probe, the sweep's included, and is kept in the
// result's source string.
void tst_AutoDiscovery::sqlSearchKeepsTheTypedPort()
{
    FakeNetwork net;
    net.openHosts << QStringLiteral("127.0.0.4:54329");
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    TDiscoveryEnvironment env = net.environment(QStringLiteral("127.0.0.0/29"));
    env.pool = &pool;
    const TAutoDiscoveryResult r =
        TSqlAutoDiscovery::DiscoverSqlServer(QStringLiteral("127.0.0.1, 54329"), QStringLiteral("outlet"),
                                             QStringLiteral("u"), QStringLiteral("p"), {}, env);
    QVERIFY(r.Found);
    QCOMPARE(r.Port, 54329);
    QCOMPARE(r.Source(), QStringLiteral("127.0.0.4,54329"));
    const QStringList probed = net.probedAddresses();
    QVERIFY(std::all_of(probed.cbegin(), probed.cend(), [](const QString &p) { return p.endsWith(":54329"); }));
}

void tst_AutoDiscovery::searchStaysInsideTheSetting()
{
    FakeNetwork net;
    TDiscoveryEnvironment env = net.environment(QStringLiteral("127.0.0.0/29"));
    // Adapters that would add LAN networks are not asked at all once the setting names the ranges.
    env.adapters = [] {
        return QList<TNetworkAdapterInfo>{adapter(QStringLiteral("eth0"), QStringLiteral("10.1.2.3"))};
    };
    int total = 0;
    // Empty database, user and password: only the probes matter here, and no login is expected to
    // succeed.
    const TAutoDiscoveryResult r = TSqlAutoDiscovery::DiscoverSqlServer(
        QStringLiteral("10.1.2.50"), QString(), QString(), QString(),
        [&](int, int all, const QString &) { total = all; }, env);
    QVERIFY(!r.Found);
    QCOMPARE(total, 6);
    const QStringList probed = net.probedAddresses();
    QVERIFY(!probed.isEmpty());
    for (const QString &p : probed)
        QVERIFY2(p.startsWith(QLatin1String("127.0.0.")), qPrintable(p));

    // The local API search neither probes nor asks a typed name outside the setting.
    const TLocalApiDiscoveryResult api =
        TLocalApiAutoDiscovery::DiscoverLocalApi(QStringLiteral("http://api.outlet.example:5151/"), {}, env);
    QVERIFY(!api.Found);
    for (const QString &url : std::as_const(net.healthChecks))
        QVERIFY2(url.startsWith(QLatin1String("http://127.0.0.")), qPrintable(url));
    for (const QString &p : net.probedAddresses())
        QVERIFY2(p.startsWith(QLatin1String("127.0.0.")), qPrintable(p));

    // The same from the environment variable, which wins over the station's setting.
    const QByteArray testSubnets = qgetenv(TDiscoveryEnvironment::SubnetsVariable);
    const auto restore = qScopeGuard([&testSubnets] {
        if (testSubnets.isNull())
            qunsetenv(TDiscoveryEnvironment::SubnetsVariable);
        else
            qputenv(TDiscoveryEnvironment::SubnetsVariable, testSubnets);
    });
    qputenv(TDiscoveryEnvironment::SubnetsVariable, "127.0.0.0/30");
    QCOMPARE(TDiscoveryEnvironment::standard(QStringLiteral("10.0.0.0/24")).subnets->size(), 1);
    QCOMPARE(TDiscoveryEnvironment::standard(QStringLiteral("10.0.0.0/24")).subnets->first().count(), 2);
    QVERIFY(!TDiscoveryEnvironment::standard().mayProbe(QStringLiteral("10.0.0.1")));
    QVERIFY(TDiscoveryEnvironment::standard().mayProbe(QStringLiteral("127.0.0.1")));
    // An unusable variable still takes effect: the result is an empty set of ranges, not the
    // argument's ranges.
    qputenv(TDiscoveryEnvironment::SubnetsVariable, "nonsense");
    QVERIFY(TDiscoveryEnvironment::standard().subnets->isEmpty());
}

void tst_AutoDiscovery::localApiSearchOrder()
{
    FakeNetwork net;
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    TDiscoveryEnvironment env = net.environment(QStringLiteral("127.0.0.0/29"));
    env.pool = &pool;

    net.openHosts << QStringLiteral("127.0.0.1:7001");
    net.healthyUrls << QStringLiteral("https://127.0.0.1:7001/svc/");
    TLocalApiDiscoveryResult r =
        TLocalApiAutoDiscovery::DiscoverLocalApi(QStringLiteral("https://127.0.0.3:7001/svc"), {}, env);
    QVERIFY(r.Found);
    QCOMPARE(r.DiscoveredUrl, QStringLiteral("https://127.0.0.1:7001/svc/"));
    QCOMPARE(r.Message,
             QStringLiteral("CorvaneLocalAPI is running locally and verified at https://127.0.0.1:7001/svc/"));
    QCOMPARE(net.probedAddresses(), QStringList{"127.0.0.1:7001"});

    // Now only the typed host answers, so the loopback step fails and the typed host wins,
    // reported as "online" rather than as running locally. Records from the first search are still
    // in net.
    net.openHosts = {QStringLiteral("127.0.0.3:7001")};
    net.healthyUrls = {QStringLiteral("https://127.0.0.3:7001/svc/")};
    r = TLocalApiAutoDiscovery::DiscoverLocalApi(QStringLiteral("https://127.0.0.3:7001/svc"), {}, env);
    QVERIFY(r.Found);
    QCOMPARE(r.DiscoveredIp, QStringLiteral("127.0.0.3"));
    QCOMPARE(r.Message, QStringLiteral("CorvaneLocalAPI is online and verified at https://127.0.0.3:7001/svc/"));
}

// A real PostgreSQL server reached with real logins. The socket folders are cleared so that only
// TCP is used, and the sweep covers .1 to .6.
void tst_AutoDiscovery::realSweepFindsTheTestDatabase()
{
    PELVORO_TEST_DATABASE(tdb);
    const TDbConnectionParams p = tdb->params();
    QVERIFY2(p.host == QLatin1String("127.0.0.1"), "the test server listens on 127.0.0.1");
    TDiscoveryEnvironment env;
    env.subnets = ParseScanRanges(QStringLiteral("127.0.0.0/29"));
    env.localSocketDirectories.clear();
    // The source is built the way the connection code writes it, and a verified result must return
    // it unchanged through Source().
    const QString typed = DbConnection::formatSource(p.host, p.port);

    // The right password: verified on this computer.
    TAutoDiscoveryResult r = TSqlAutoDiscovery::DiscoverSqlServer(typed, p.database, p.user, p.password, {}, env);
    QVERIFY2(r.Found && r.Verified, qPrintable(r.Message));
    QCOMPARE(r.Message, QStringLiteral("SQL Server is running locally and verified at 127.0.0.1"));
    QCOMPARE(r.Source(), typed);

    // A wrong one: the sweep still finds the server by its port, unverified.
    r = TSqlAutoDiscovery::DiscoverSqlServer(typed, p.database, p.user, QStringLiteral("wrong"), {}, env);
    QVERIFY2(r.Found, qPrintable(r.Message));
    QVERIFY(!r.Verified);
    QCOMPARE(r.DiscoveredIp, QStringLiteral("127.0.0.1"));
    QCOMPARE(r.Port, p.port);

    QString error;
    // The same routine the search uses, called directly. On failure the server's own message is
    // passed back, so it contains "password".
    QVERIFY(TSqlAutoDiscovery::TestSqlLogin(typed, p.database, p.user, p.password, 3, error));
    QVERIFY(!TSqlAutoDiscovery::TestSqlLogin(typed, p.database, p.user, QStringLiteral("wrong"), 3, error));
    QVERIFY2(error.contains(QLatin1String("password")), qPrintable(error));
    // A quote in a value stays part of that value: it cannot name another database.
    QVERIFY(!TSqlAutoDiscovery::TestSqlLogin(typed, QStringLiteral("none' dbname='") + p.database, p.user, p.password,
                                             3, error));
    QVERIFY2(error.contains(QLatin1String("does not exist")), qPrintable(error));
}

void tst_AutoDiscovery::realSearchFindsALocalApiStandIn()
{
    // The stand-in listens on 127.0.0.3 only, so the loopback step finds nothing and the sweep has to.
    sandbox::SandboxOptions options;
    options.demoPath = SandboxBackOffice::demoOutletPath().toStdString();
    options.host = "127.0.0.3";
    options.port = freePort(QHostAddress(QStringLiteral("127.0.0.3")));
    sandbox::BackOfficeSandbox standIn(options);
    std::string why;
    QVERIFY2(standIn.load(&why), why.c_str());
    QVERIFY2(standIn.start(&why) > 0, why.c_str());

    TDiscoveryEnvironment env;
    env.subnets = ParseScanRanges(QStringLiteral("127.0.0.0/29"));
    QStringList progress;
    std::mutex lock;
    const TLocalApiDiscoveryResult r = TLocalApiAutoDiscovery::DiscoverLocalApi(
        QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(options.port),
        [&](int, int, const QString &address) {
            std::lock_guard guard(lock);
            progress << address;
        },
        env);
    QVERIFY2(r.Found, qPrintable(r.Message));
    QCOMPARE(r.DiscoveredUrl, QStringLiteral("http://127.0.0.3:%1/api/v1/").arg(options.port));
    QVERIFY(progress.contains(QStringLiteral("127.0.0.3")));
    // The search sends no key and no identity.
    const std::vector<sandbox::RecordedRequest> requests = standIn.requests();
    QVERIFY(!requests.empty());
    for (const sandbox::RecordedRequest &req : requests) {
        QCOMPARE(QString::fromStdString(req.route), QStringLiteral("GeneralUtilities/GetApiStatus"));
        QVERIFY(!req.hasHeader("X-Api-Key"));
        QVERIFY(!req.hasHeader("X-License-Code"));
    }
    standIn.stop();
}

// A real health probe with a 2000 ms timeout against the sandbox. Its default status reply is
// healthy with status 200.
void tst_AutoDiscovery::healthProbeOfTheSandbox()
{
    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    int status = 0;
    QString body, error;
    QVERIFY(TLocalApiAutoDiscovery::ProbeHealthEndpoint(sandbox.baseUrl(), 2000, status, body, error));
    QCOMPARE(status, 200);

    sandbox.script(QStringLiteral("GeneralUtilities/GetApiStatus"), {200, R"({"Status":"Unhealthy"})"});
    // A 200 reply that says "Unhealthy" fails, yet the body is still handed back.
    QVERIFY(!TLocalApiAutoDiscovery::ProbeHealthEndpoint(sandbox.baseUrl(), 2000, status, body, error));
    QCOMPARE(body, QStringLiteral(R"({"Status":"Unhealthy"})"));

    // The earlier script is removed before the 503 one is set up.
    sandbox.clearScripts();
    sandbox.script(QStringLiteral("GeneralUtilities/GetApiStatus"), {503, R"({"Status":"Healthy"})"});
    QVERIFY(!TLocalApiAutoDiscovery::ProbeHealthEndpoint(sandbox.baseUrl(), 2000, status, body, error));
    QCOMPARE(status, 503);
    QCOMPARE(error, QStringLiteral("HTTP 503 Service Unavailable"));

    // Nothing listening: status 0 and the client's words.
    const int closed = freePort(QHostAddress::LocalHost);
    // Nothing listens on a freed port, so the probe reports status 0 and an error from the HTTP
    // client that starts with EHttpConnectionFailed.
    QVERIFY(!TLocalApiAutoDiscovery::ProbeHealthEndpoint(QStringLiteral("http://127.0.0.1:%1/").arg(closed), 500,
                                                         status, body, error));
    QCOMPARE(status, 0);
    QVERIFY2(error.startsWith(QLatin1String("EHttpConnectionFailed")), qPrintable(error));
}

// The subnets column gives the setting, or "none" to drop it so the adapter's /24 is used. The
// scheme column is the one every health request must use.
void tst_AutoDiscovery::searchAsksPlainHttpOnlyOnTheOutletNetwork_data()
{
    QTest::addColumn<QString>("subnets"); // the setting; "none": the machine's own /24
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("service"); // the one healthy base URL
    QTest::addColumn<QString>("scheme");  // of every request off this computer
    // A standard local API on another machine of the outlet: plain http, found as it is.
    QTest::newRow("private network of the setting") << "10.1.2.0/29"
                                                    << ""
                                                    << "http://10.1.2.5:5151/api/v1/"
                                                    << "http://";
    QTest::newRow("private network of the adapter") << "none"
                                                    << "192.168.40.17"
                                                    << "http://192.168.40.200:5151/api/v1/"
                                                    << "http://";
    // A machine on a public network: its neighbours are asked over https only, since the client would never send
    // them the key in clear text.
    QTest::newRow("public network of the adapter") << "none"
                                                   << "198.51.100.7"
                                                   << "https://198.51.100.9:5151/api/v1/"
                                                   << "https://";
    // Unless the setting names that network: then it is the outlet's own.
    QTest::newRow("public network of the setting") << "198.51.100.0/28"
                                                   << ""
                                                   << "http://198.51.100.9:5151/api/v1/"
                                                   << "http://";
}

// Each row also opens the address just before the service, on the same port, but that host never
// answers healthy. With one thread it is asked first, so the list of health checks shows which
// scheme the search chose for the network.
void tst_AutoDiscovery::searchAsksPlainHttpOnlyOnTheOutletNetwork()
{
    QFETCH(QString, subnets);
    QFETCH(QString, adapter);
    QFETCH(QString, service);
    QFETCH(QString, scheme);
    FakeNetwork net;
    const QUrl url(service);
    // The host before it listens on the port too, but answers nothing healthy: asked first, in the same way.
    const QStringList octets = url.host().split(QLatin1Char('.'));
    const QString before = QStringList(octets.mid(0, 3)).join(QLatin1Char('.')) + QLatin1Char('.') +
                           QString::number(octets.last().toInt() - 1);
    net.openHosts << url.host() + QStringLiteral(":5151") << before + QStringLiteral(":5151");
    net.healthyUrls << service;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    TDiscoveryEnvironment env = net.environment(subnets);
    // "none" empties the optional ranges rather than setting them to an empty list, so the
    // machine's adapters decide the network.
    if (subnets == QLatin1String("none"))
        env.subnets.reset();
    if (!adapter.isEmpty())
        env.adapters = [adapter] { return QList<TNetworkAdapterInfo>{::adapter(QStringLiteral("eth0"), adapter)}; };
    env.pool = &pool;
    const TLocalApiDiscoveryResult r = TLocalApiAutoDiscovery::DiscoverLocalApi(QString(), {}, env);
    QVERIFY2(r.Found, qPrintable(r.Message));
    QCOMPARE(r.DiscoveredUrl, service);
    QCOMPARE(r.Message, QStringLiteral("Successfully discovered CorvaneLocalAPI at %1!").arg(service));
    // Exactly two health checks are expected: the address before, then the service, both using the
    // row's scheme.
    QCOMPARE(net.healthChecks, (QStringList{scheme + before + QStringLiteral(":5151/api/v1/"), service}));
    // What it found is what the client takes.
    QVERIFY(OutletNetwork::AddressRefusal(r.DiscoveredUrl, env.subnets.value_or(QList<TScanRange>())).isEmpty());
}

void tst_AutoDiscovery::realSearchOfASelfSignedLocalApi()
{
    // The real probe against a service whose certificate nobody signed: found with its fingerprint pinned, not
    // without it. Nothing is probed but this computer.
    TlsTestServer api;
    QVERIFY2(api.isRunning(), qPrintable(api.errorString()));
    TDiscoveryEnvironment env;
    env.subnets = QList<TScanRange>();
    const QString typed = QStringLiteral("https://127.0.0.1:%1").arg(api.port());

    // With no pinned fingerprint the self-signed server is refused before any HTTP request reaches
    // it, so its request log stays empty.
    const TLocalApiDiscoveryResult refused = TLocalApiAutoDiscovery::DiscoverLocalApi(typed, {}, env);
    QVERIFY(!refused.Found);
    QVERIFY(api.requests().isEmpty());

    // With the server's own fingerprint pinned, the search takes it as running locally and sends
    // exactly one request, with no key header.
    env.localApiCertificate = api.fingerprint();
    const TLocalApiDiscoveryResult found = TLocalApiAutoDiscovery::DiscoverLocalApi(typed, {}, env);
    QVERIFY2(found.Found, qPrintable(found.Message));
    QCOMPARE(found.DiscoveredUrl, api.baseUrl());
    QCOMPARE(found.Message, QStringLiteral("CorvaneLocalAPI is running locally and verified at %1").arg(api.baseUrl()));
    QCOMPARE(api.requests().size(), 1);
    QVERIFY(!api.requests().first().contains("X-Api-Key"));

    int status = 0;
    QString body, error;
    // A pin passed as the last argument that differs from the server's fingerprint makes the probe
    // fail before any reply, so status stays 0 and the error names the pin mismatch.
    QVERIFY(!TLocalApiAutoDiscovery::ProbeHealthEndpoint(api.baseUrl(), 2000, status, body, error, QString(64, u'0')));
    QCOMPARE(status, 0);
    QVERIFY2(error.contains(QLatin1String("is not the one pinned")), qPrintable(error));
}

// Builds a main that runs the tests without a GUI application. The moc include that follows is
// needed because Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_AutoDiscovery)
#include "tst_autodiscovery.moc"
