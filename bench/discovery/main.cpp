// The LAN search's sweep of one /24 on its bounded pool, with probes injected: each takes the latency given
// (50 ms by default, a slow LAN's connect time-out is 300 to 400 ms) and only one host answers. Nothing is
// sent on any network. Prints, for the answering host at the start, the middle and the end of the range and
// for none at all, how long the search took until it returned.
//
//     bench_discovery [--runs 20] [--latency 50] [--pool 64]

#include "api/AutoDiscoveryHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct TFigures {
    double median = 0;
    double worst = 0;
    int probes = 0;
};

TFigures measure(const QString &answering, int runs, int latencyMs, QThreadPool *pool, bool local)
{
    std::vector<double> times;
    std::atomic<int> probes{0};
    for (int run = 0; run < runs; ++run) {
        probes = 0;
        TDiscoveryEnvironment env;
        env.subnets = ParseScanRanges(QStringLiteral("127.0.0.0/24"));
        env.pool = pool;
        env.localSocketDirectories.clear();
        env.isPortOpen = [&](const QString &address, int, int) {
            ++probes;
            std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
            return address == answering;
        };
        env.testSqlLogin = [](const QString &, const QString &, const QString &, const QString &, int, QString *) {
            return false;
        };
        env.probeHealth = [&](const QString &url, int) {
            THealthProbeResult r;
            r.Healthy = url.contains(answering + QLatin1Char(':'));
            r.StatusCode = r.Healthy ? 200 : 404;
            return r;
        };
        QElapsedTimer clock;
        clock.start();
        bool found = false;
        if (local)
            found = TLocalApiAutoDiscovery::DiscoverLocalApi(QStringLiteral("http://127.0.0.1:5151/"), {}, env).Found;
        else
            found = TSqlAutoDiscovery::DiscoverSqlServer(QStringLiteral("127.0.0.1"), QStringLiteral("outlet"),
                                                         QStringLiteral("corvane"), QString(), {}, env)
                        .Found;
        times.push_back(clock.nsecsElapsed() / 1e6);
        if (found == answering.isEmpty()) {
            std::fprintf(stderr, "bench_discovery: the search %s %s\n",
                         found ? "found a host where none answers" : "did not find", qPrintable(answering));
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), probes.load()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 20;
    int latency = 50;
    int poolSize = TDiscoveryScan::MaxParallelProbes;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--latency"))
            latency = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pool"))
            poolSize = std::max(1, args[i + 1].toInt());
    }
    QThreadPool pool;
    pool.setMaxThreadCount(poolSize);

    std::printf("LAN search over 127.0.0.0/24 (254 hosts), injected probes of %d ms, %d probes at once, %d runs\n\n",
                latency, poolSize, runs);
    std::printf("| search | answering host | median ms | max ms | probes (last run) |\n");
    std::printf("|---|---|---:|---:|---:|\n");
    for (const bool local : {false, true}) {
        for (const QString &host :
             {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.128"), QStringLiteral("127.0.0.254"), QString()}) {
            const TFigures f = measure(host, runs, latency, &pool, local);
            std::printf("| %s | %s | %.1f | %.1f | %d |\n", local ? "local API" : "database",
                        host.isEmpty() ? "none" : qPrintable(host), f.median, f.worst, f.probes);
        }
    }
    return 0;
}
