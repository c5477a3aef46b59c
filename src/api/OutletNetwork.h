// The outlet's own network: the addresses where the local API service may be reached over plain http.
#pragma once

#include "api/DiscoveryScan.h"

#include <QList>
#include <QString>

namespace OutletNetwork {

// True for an address of this computer (127.0.0.0/8, ::1), of the private IPv4 networks (10.0.0.0/8,
// 172.16.0.0/12, 192.168.0.0/16), link-local (169.254.0.0/16, fe80::/10), unique-local IPv6 (fc00::/7), or inside
// one of `scanRanges` (the networks the LAN search may sweep, "Discovery/Scan_Subnets"). A host name is none of
// these; an IPv4 address written inside IPv6 ("::ffff:10.0.0.5") counts as itself.
bool IsOutletAddress(const QString &address, const QList<TScanRange> &scanRanges = {});

// Why the local API may not be reached at `url`: plain http to an address off the outlet's network (or a scheme
// other than http and https). Empty for https, for plain http to this computer or to the outlet's network, and for
// plain http to a host name, whose address is checked once connected (ConnectedRefusal).
QString AddressRefusal(const QString &url, const QList<TScanRange> &scanRanges);
// Why plain http to `url` stopped once connected: the connection reached `address`, off the outlet's network.
QString ConnectedRefusal(const QString &url, const QString &address);

} // namespace OutletNetwork
