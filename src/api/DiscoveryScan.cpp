/*
 * Turns typed network ranges into runs of IPv4 hosts, decides which addresses the discovery may
 * probe, and sweeps those hosts in parallel until one passes a check. Addresses are handled as
 * 32-bit integers in host byte order, parsed with inet_pton and printed back in dotted form.
 * standard() takes the ranges from an environment variable or the station setting, and mayProbe
 * then confines probes to them. Run shares one record between all its probe tasks and sweeps the
 * ranges one at a time, waiting for every task of a range to settle before starting the next.
 */
#include "api/DiscoveryScan.h"

#include "core/SettingKeys.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>

Q_LOGGING_CATEGORY(lcDiscoveryScan, "pelvoro.api.discovery")

namespace {

std::optional<quint32> parseIpv4(const QString &text)
{
    // inet_pton for AF_INET takes only four dotted decimal parts; converting to host order lets
    // ranges be compared and counted as plain numbers.
    const QByteArray latin = text.trimmed().toLatin1();
    in_addr address{};
    if (latin.isEmpty() || inet_pton(AF_INET, latin.constData(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

QString formatIpv4(quint32 host)
{
    // Takes the bytes from the most significant down, so 0x0A000001 prints as 10.0.0.1.
    return QStringLiteral("%1.%2.%3.%4")
        .arg((host >> 24) & 0xFF)
        .arg((host >> 16) & 0xFF)
        .arg((host >> 8) & 0xFF)
        .arg(host & 0xFF);
}

} // namespace

// ---- Ranges ------------------------------------------------------------------------------------------

std::optional<TScanRange> TScanRange::fromPrefix24(const QString &prefix)
{
    const QString text = prefix.trimmed();
    if (!text.endsWith(QLatin1Char('.')))
        return std::nullopt;
    const std::optional<quint32> base = parseIpv4(text + QLatin1Char('0'));
    if (!base)
        return std::nullopt;
    return TScanRange{*base + 1, *base + 254};
}

std::optional<TScanRange> TScanRange::fromCidr(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A trailing point means a /24 prefix, not an address.
    if (trimmed.endsWith(QLatin1Char('.')))
        return fromPrefix24(trimmed);
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    const std::optional<quint32> address = parseIpv4(slash < 0 ? trimmed : trimmed.left(slash));
    if (!address)
        return std::nullopt;
    int length = 32;
    if (slash >= 0) {
        bool ok = false;
        // A slash followed by nothing, by a non-number, or by a length outside 16 to 32 rejects
        // the whole item.
        length = trimmed.mid(slash + 1).trimmed().toInt(&ok);
        if (!ok || length < 16 || length > 32)
            return std::nullopt;
    }
    const quint32 mask = length == 32 ? 0xFFFFFFFFu : ~((quint32(1) << (32 - length)) - 1);
    const quint32 network = *address & mask;
    const quint32 broadcast = network | ~mask;
    if (length >= 31)
        return TScanRange{network, broadcast};
    return TScanRange{network + 1, broadcast - 1};
}

QString TScanRange::address(int index) const
{
    // No bounds check: callers pass 0 to count() - 1.
    return formatIpv4(First + quint32(index));
}

bool TScanRange::contains(const QString &address) const
{
    const std::optional<quint32> host = parseIpv4(address);
    return host && *host >= First && *host <= Last;
}

QString TScanRange::toString() const
{
    return First == Last ? formatIpv4(First) : formatIpv4(First) + QStringLiteral(" - ") + formatIpv4(Last);
}

QList<TScanRange> ParseScanRanges(const QString &text, QStringList *invalid)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QList<TScanRange> ranges;
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    for (const QString &item : items) {
        if (const std::optional<TScanRange> range = TScanRange::fromCidr(item))
            ranges << *range;
        else if (invalid)
            *invalid << item;
    }
    return ranges;
}

// ---- The environment ---------------------------------------------------------------------------------

TDiscoveryEnvironment TDiscoveryEnvironment::standard(const QString &subnetSetting)
{
    TDiscoveryEnvironment env;
    // The variable wins whenever it holds more than blanks, and `source` follows the choice so the
    // warnings name where the bad text came from.
    QString setting = qEnvironmentVariable(SubnetsVariable);
    QString source = QString::fromLatin1(SubnetsVariable);
    if (setting.trimmed().isEmpty()) {
        setting = subnetSetting;
        source = SettingKeys::path(TSetting::Scan_Subnets);
    }
    // Both empty leaves subnets unset, which mayProbe treats as no limit; a non-empty setting
    // always sets subnets, even to an empty list that lets only loopback through.
    if (!setting.trimmed().isEmpty()) {
        QStringList invalid;
        env.subnets = ParseScanRanges(setting, &invalid);
        if (!invalid.isEmpty())
            qCWarning(lcDiscoveryScan).noquote()
                << source << "holds what is not a network and is left out:" << invalid.join(QStringLiteral(", "));
        if (env.subnets->isEmpty())
            qCWarning(lcDiscoveryScan).noquote() << source << "holds no usable network: the LAN scan covers nothing";
    }
    return env;
}

bool TDiscoveryEnvironment::mayProbe(const QString &address) const
{
    const std::optional<quint32> host = parseIpv4(address);
    // This computer is always there to ask.
    if (host && (*host >> 24) == 127)
        return true;
    if (!subnets)
        return true;
    // Once subnets are set, an address that does not parse is refused; without them it is allowed.
    return host && std::any_of(subnets->cbegin(), subnets->cend(),
                               [&](const TScanRange &r) { return *host >= r.First && *host <= r.Last; });
}

// ---- The sweep ---------------------------------------------------------------------------------------

QThreadPool *TDiscoveryScan::DefaultPool()
{
    // Probes wait on the network, not on the processor, and a /24 at 400 ms a probe must end within a few
    // seconds; the global pool (one thread per core) would take a minute on a small till.
    static QThreadPool *pool = [] {
        // Created once and never deleted, so it lives for the whole process; idle threads end
        // after five seconds.
        auto *p = new QThreadPool;
        p->setMaxThreadCount(MaxParallelProbes);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return pool;
}

TDiscoveryScan::TOutcome TDiscoveryScan::Run(const QList<TScanRange> &ranges, const THostCheck &check,
                                             const TDiscoveryProgressProc &progress, const TDiscoveryEnvironment &env)
{
    // The scan record: written only under its lock, except the stop flag that every probe reads first.
    struct TRecord {
        std::mutex lock;
        std::condition_variable settled;
        int pending = 0;
        int scanned = 0;
        int total = 0;
        bool found = false;
        QString address;
        QString detail;
        std::atomic<bool> stop{false};
        THostCheck check;
        TDiscoveryProgressProc progress;
        // Copied from env because the tasks capture only the record, while env is merely borrowed
        // by Run.
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    // Shared ownership lets each queued task keep the record alive on its own.
    auto record = std::make_shared<TRecord>();
    record->check = check;
    record->progress = progress;
    record->cancelled = env.cancelled;
    // The total covers every range up front, ranges a stop skips included, so the outcome can show
    // Scanned below Total.
    for (const TScanRange &r : ranges)
        record->total += r.count();

    QThreadPool *pool = env.pool ? env.pool : DefaultPool();
    for (const TScanRange &range : ranges) {
        // Stop and cancel are tested here only between ranges; within a range each task tests them
        // itself.
        if (record->stop.load() || env.isCancelled())
            break;
        {
            std::lock_guard guard(record->lock);
            // Set before any task of the range is queued, so none can reach zero early; every task
            // of the previous range has settled by then.
            record->pending = range.count();
        }
        for (int i = 0; i < range.count(); ++i) {
            pool->start([record, address = range.address(i)] {
                // A task that starts after a hit or a cancel only counts down pending and is not
                // counted as scanned.
                const bool skip = record->stop.load() || (record->cancelled && record->cancelled->load());
                if (!skip) {
                    int scanned = 0;
                    {
                        std::lock_guard guard(record->lock);
                        // The count is taken under the lock, but progress is called outside it,
                        // which is why counts can reach it out of order.
                        scanned = ++record->scanned;
                    }
                    if (record->progress) {
                        try {
                            record->progress(scanned, record->total, address);
                        } catch (...) {
                            // A failing progress display must not end the scan.
                        }
                    }
                    QString detail;
                    bool hit = false;
                    try {
                        // An empty check never hits, and a check that throws counts as a miss.
                        hit = record->check && record->check(address, &detail);
                    } catch (const std::exception &e) {
                        qCDebug(lcDiscoveryScan) << "probe of" << address << "failed:" << e.what();
                    } catch (...) {
                        qCDebug(lcDiscoveryScan) << "probe of" << address << "failed";
                    }
                    if (hit) {
                        std::lock_guard guard(record->lock);
                        // Only the first hit is kept; hits from checks already under way are
                        // dropped.
                        if (!record->found) {
                            record->found = true;
                            record->address = address;
                            record->detail = detail;
                            record->stop.store(true);
                        }
                    }
                }
                // Every task, skipped or not, counts down exactly once, which is what the wait
                // below relies on.
                std::lock_guard guard(record->lock);
                if (--record->pending == 0)
                    record->settled.notify_all();
            });
        }
        std::unique_lock wait(record->lock);
        // Waiting after each range keeps the ranges in order and limits the queue to one range's
        // tasks at a time.
        record->settled.wait(wait, [&] { return record->pending == 0; });
    }

    // All tasks have settled here, yet the record is still read under its lock, as everywhere
    // else.
    std::lock_guard guard(record->lock);
    TOutcome outcome;
    outcome.Found = record->found;
    outcome.Address = record->address;
    outcome.Detail = record->detail;
    outcome.Scanned = record->scanned;
    outcome.Total = record->total;
    return outcome;
}
