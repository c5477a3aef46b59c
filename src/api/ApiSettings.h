// The API settings: the back-office and local API addresses and keys, and the station's identity.
#pragma once

#include <QString>

class QSettings;

// Where the two REST services are and how the station identifies itself, as the settings tree keeps them:
//   "Api/Api_Base_Url"                      the cloud back office (built-in address when the "Api" key is missing;
//                                           an existing key with an empty value leaves the cloud unconfigured)
//   "Api Local/Api_Local_Url", "Api Local/Api_Local_Key"
//                                           the local API service; trimmed, blank values fall back to the built-ins
//   "License_Code", "Device_Token"          the station's identity (root values written at installation)
// The local key is a setting like any other: the built-in one is only its default. It is never logged.
struct TApiEndpointSettings {
    QString Api_Base_Url;
    QString Api_Local_Url;
    QString Api_Local_Key;
    QString License_Code;
    QString Device_Token;
};

namespace ApiDefaults {
QString CloudBaseUrl();
QString LocalBaseUrl();
QString LocalApiKey();
inline constexpr const char *ServiceID = "Pelvoro";
inline constexpr int CloudTimeoutMS = 15000;
inline constexpr int LocalTimeoutMS = 10000;
} // namespace ApiDefaults

TApiEndpointSettings ReadApiEndpointSettings(QSettings &settings);
// Configures TApiHttp::Shared() and TApiHttp::Local() from the settings; false when the cloud address is refused.
bool ConfigureApiClients(const TApiEndpointSettings &endpoints);
