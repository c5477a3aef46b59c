/*
 * Decides whether the local API may be reached over plain http by classing the URL's host as on or
 * off the outlet's network. AddressRefusal judges the URL before connecting and lets host names
 * through. ConnectedRefusal words the refusal once a name's connection lands off the network.
 * IsOutletAddress normalises the text, parses it as IPv4 or IPv6, and checks IPv4 (including
 * IPv4-mapped IPv6) against the fixed private networks and the scan ranges.
 */
#include "api/OutletNetwork.h"

#include "core/SettingKeys.h"

#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <optional>

namespace {

// One wording shared by both refusals, naming the setting whose subnets also count.
const QString OnlyThere =
    QStringLiteral("plain http is not encrypted and is accepted only on the outlet's own network (private and "
                   "link-local addresses, and the networks of \"%1\")")
        .arg(SettingKeys::path(TSetting::Scan_Subnets));

// Returned in host byte order, so the network constants and scan-range bounds compare as plain
// numbers.
std::optional<quint32> ipv4Of(const QByteArray &text)
{
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return ntohl(v4.s_addr);
    return std::nullopt;
}

bool inNetwork(quint32 host, quint32 network, int length)
{
    const quint32 mask = ~((quint32(1) << (32 - length)) - 1);
    return (host & mask) == network;
}

bool isOutletIpv4(quint32 host, const QList<TScanRange> &scanRanges)
{
    if (inNetwork(host, 0x7F000000, 8) || inNetwork(host, 0x0A000000, 8) || inNetwork(host, 0xAC100000, 12) ||
        inNetwork(host, 0xC0A80000, 16) || inNetwork(host, 0xA9FE0000, 16))
        return true;
    // Scan ranges are inclusive at both ends.
    return std::any_of(scanRanges.cbegin(), scanRanges.cend(),
                       [host](const TScanRange &r) { return host >= r.First && host <= r.Last; });
}

} // namespace

namespace OutletNetwork {

bool IsOutletAddress(const QString &address, const QList<TScanRange> &scanRanges)
{
    QString text = address.trimmed();
    // Brackets around an IPv6 literal are dropped. A text without '%' stays whole, because
    // left(-1) keeps everything.
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    // A link-local address may name its interface ("fe80::1%eth0").
    text = text.left(text.indexOf(QLatin1Char('%')));
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty())
        return false;
    if (const std::optional<quint32> v4 = ipv4Of(latin))
        return isOutletIpv4(*v4, scanRanges);
    std::array<unsigned char, 16> v6{};
    if (inet_pton(AF_INET6, latin.constData(), v6.data()) != 1)
        return false;
    static constexpr std::array<unsigned char, 12> MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // An IPv4-mapped IPv6 address (ten zero bytes, then 0xFF 0xFF) carries the IPv4 address in its
    // last four bytes, which are judged by the IPv4 rules.
    if (std::equal(MappedPrefix.cbegin(), MappedPrefix.cend(), v6.cbegin())) {
        const quint32 v4 = (quint32(v6[12]) << 24) | (quint32(v6[13]) << 16) | (quint32(v6[14]) << 8) | v6[15];
        return isOutletIpv4(v4, scanRanges);
    }
    static constexpr std::array<unsigned char, 16> Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // For fe80::/10, the first byte is 0xFE and the top two bits of the second byte are 10. For
    // fc00::/7, the first byte with its low bit cleared is 0xFC.
    const bool linkLocal = v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80;
    const bool uniqueLocal = (v6[0] & 0xFE) == 0xFC;
    return v6 == Loopback || linkLocal || uniqueLocal;
}

QString AddressRefusal(const QString &url, const QList<TScanRange> &scanRanges)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return QString();
    const QUrl parsed(text);
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme != QLatin1String("http"))
        return QStringLiteral("The local API address \"%1\" is refused: it must begin with https:// (or with "
                              "http:// on the outlet's own network).")
            .arg(text);
    const QString host = parsed.host();
    // QUrl gives an IPv6 host without brackets, so a colon marks a literal; any other host that is
    // not IPv4 is treated as a name.
    const bool literal = ipv4Of(host.toLatin1()).has_value() || host.contains(QLatin1Char(':'));
    // A name is judged by the address it reaches, once connected.
    if (!literal || IsOutletAddress(host, scanRanges))
        return QString();
    return QStringLiteral("The local API address \"%1\" is refused: %2; %3 is not on it. Use https:// for this "
                          "address.")
        .arg(text, OnlyThere, host);
}

QString ConnectedRefusal(const QString &url, const QString &address)
{
    return QStringLiteral("The local API address \"%1\" is refused: %2; the connection reached %3, which is not on "
                          "it. Use https:// for this address.")
        .arg(url.trimmed(), OnlyThere, address);
}

} // namespace OutletNetwork
