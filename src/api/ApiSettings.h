// The API settings: the back-office and local API addresses and keys, and the station's identity.
#pragma once

#include "core/SettingKeys.h"

#include <QString>

class TSettingsTree;

// Where the two REST services are and how the station identifies itself, as the settings tree keeps them
// (declared in core/SettingKeys.cpp):
//   Api_Base_Url                   the cloud back office; not set (no made-up address): the cloud stays
//                                  unconfigured and every request to it fails
//   Api_Local_Url, Api_Local_Key   the local API service; trimmed, blank values fall back to the declared defaults
//   Api_Local_Certificate_SHA256   the SHA-256 fingerprint of the local service's own certificate: when set,
//                                  exactly that certificate is accepted from it (a self-signed one on the outlet's
//                                  network); empty: the system's authorities decide
//   Invoice_Pages_Url              where the back office's invoice pages ("PayInvoice.aspx", "PrintInvoice.aspx")
//                                  are; empty: none, and the commands say so
//   Update_Download_Page           the page opened for an update the back office names no address for; empty: none
//   Api_Max_Reply_MB               the largest reply body either service may send, in MB (the default when not a
//                                  whole number from 1 to 2047); a larger one is refused
//   Scan_Subnets                   the networks the LAN search may sweep; the local API is accepted over plain http
//                                  there too, besides private and link-local addresses
//   License_Code, Device_Token     the station's identity (root values written at installation)
// The local key is a setting like any other: the built-in one is only its default, and a warning is
// logged while it is still in use. It is never logged itself.
struct TApiEndpointSettings {
    QString Api_Base_Url;
    QString Api_Local_Url;
    QString Api_Local_Key;
    QString Api_Local_Certificate_SHA256; // as typed; TApiHttp::NormalizeFingerprint reads it
    QString Invoice_Pages_Url;
    QString Update_Download_Page;
    QString License_Code;
    QString Device_Token;
    int Api_Max_Reply_MB = 16;
    QString Scan_Subnets; // as typed; PELVORO_DISCOVERY_SUBNETS stands in for it when set (TDiscoveryEnvironment)
};

namespace ApiDefaults {
QString LocalBaseUrl();
QString LocalApiKey();
inline constexpr const char *ServiceID = "Pelvoro";
inline constexpr int CloudTimeoutMS = 15000;
inline constexpr int LocalTimeoutMS = 10000;
} // namespace ApiDefaults

TApiEndpointSettings ReadApiEndpointSettings(const TSettingsTree &tree);
// Configures TApiHttp::Shared() and TApiHttp::Local() from the settings; false when the cloud address is refused.
// A refused local address and the built-in local key are logged as warnings.
bool ConfigureApiClients(const TApiEndpointSettings &endpoints);
// Configures TApiHttp::Local() alone; false (and a warning logged) when its address is refused.
bool ConfigureLocalApiClient(const TApiEndpointSettings &endpoints);
