// Where this station's LAN searches may look.
#pragma once

#include "api/DiscoveryScan.h"

class TDataModule1;

// The discovery's environment for this station: the real network, swept over the ranges of the environment
// variable PELVORO_DISCOVERY_SUBNETS or, without it, of the station's "Discovery/Scan_Subnets" setting
// (CIDR networks such as "10.20.30.0/24"); neither set: the machine's own /24 networks.
TDiscoveryEnvironment StationDiscoveryEnvironment(TDataModule1 *dataModule);
