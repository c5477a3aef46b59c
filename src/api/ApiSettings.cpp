/*
 * Reads the API endpoint settings from a settings tree and applies them to the two TApiHttp
 * clients. ReadApiEndpointSettings trims most values, puts the declared defaults in place of a
 * blank local address or key, and puts the default reply cap in place of an out-of-range one.
 * ConfigureApiClients sets the reply cap on both clients before configuring them, then configures
 * the local client and then the cloud client. Only the cloud's verdict is returned; a refused
 * local address is only logged.
 */
#include "api/ApiSettings.h"

#include "api/ApiHttp.h"
#include "core/RegistrySettingsUnit.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcApiSettings, "pelvoro.api.settings", QtInfoMsg)

namespace ApiDefaults {

QString LocalBaseUrl()
{
    return SettingKeys::defaultValue(TSetting::Api_Local_Url);
}

QString LocalApiKey()
{
    return SettingKeys::defaultValue(TSetting::Api_Local_Key);
}

} // namespace ApiDefaults

TApiEndpointSettings ReadApiEndpointSettings(const TSettingsTree &tree)
{
    TApiEndpointSettings e;
    const auto trimmed = [&tree](TSetting setting) { return tree.text(setting).trimmed(); };
    // A blank value is no address: the declared default takes its place.
    const auto orDefault = [&](TSetting setting) {
        const QString value = trimmed(setting);
        return value.isEmpty() ? SettingKeys::defaultValue(setting) : value;
    };
    // Unlike the other values, the cloud address is neither trimmed nor defaulted, so a blank
    // value leaves the cloud unconfigured.
    e.Api_Base_Url = tree.text(TSetting::Api_Base_Url);
    e.Api_Local_Url = orDefault(TSetting::Api_Local_Url);
    e.Api_Local_Key = orDefault(TSetting::Api_Local_Key);
    e.Api_Local_Certificate_SHA256 = trimmed(TSetting::Api_Local_Certificate_SHA256);
    e.Invoice_Pages_Url = trimmed(TSetting::Invoice_Pages_Url);
    e.Update_Download_Page = trimmed(TSetting::Update_Download_Page);
    bool ok = false;
    // A value that is not a number, or is outside 1 to 2047 (for example "0" or "4096"), gives way
    // to the declared default.
    const int maxReply = tree.number(TSetting::Api_Max_Reply_MB, &ok);
    // Above 2047 MB the count of bytes would not fit the reply buffer anyway.
    e.Api_Max_Reply_MB = ok && maxReply >= 1 && maxReply <= 2047
                             ? maxReply
                             : SettingKeys::defaultValue(TSetting::Api_Max_Reply_MB).toInt();
    e.Scan_Subnets = trimmed(TSetting::Scan_Subnets);
    e.License_Code = trimmed(TSetting::License_Code);
    e.Device_Token = trimmed(TSetting::Device_Token);
    return e;
}

bool ConfigureLocalApiClient(const TApiEndpointSettings &endpoints)
{
    // The networks the LAN search may sweep are the outlet's own as well.
    const QList<TScanRange> outletRanges =
        TDiscoveryEnvironment::standard(endpoints.Scan_Subnets).subnets.value_or(QList<TScanRange>());
    // Both time-outs are LocalTimeoutMS, 10000 ms.
    const bool usable = TApiHttp::Local()->ConfigureLocal(endpoints.Api_Local_Url, endpoints.Api_Local_Key,
                                                          ApiDefaults::LocalTimeoutMS, ApiDefaults::LocalTimeoutMS,
                                                          endpoints.Api_Local_Certificate_SHA256, outletRanges);
    if (!usable)
        qCWarning(lcApiSettings).noquote() << TApiHttp::Local()->ConfigurationError();
    return usable;
}

bool ConfigureApiClients(const TApiEndpointSettings &endpoints)
{
    // The cast comes before the multiplication so that it is done in 64 bits; 16 MB gives 16777216
    // bytes.
    const qint64 maxReplyBytes = qint64(endpoints.Api_Max_Reply_MB) * 1024 * 1024;
    TApiHttp::Local()->SetMaxReplyBytes(maxReplyBytes);
    TApiHttp::Shared()->SetMaxReplyBytes(maxReplyBytes);
    // The result is ignored here because a refusal has already been logged inside.
    ConfigureLocalApiClient(endpoints);
    // Everybody who has the program knows the built-in key.
    if (endpoints.Api_Local_Key.trimmed() == ApiDefaults::LocalApiKey())
        qCWarning(lcApiSettings) << "the local API service is still reached with the built-in key; set a key of its "
                                    "own in"
                                 << SettingKeys::path(TSetting::Api_Local_Key) << "(and in the service)";
    return TApiHttp::Shared()->Configure(endpoints.Api_Base_Url, endpoints.License_Code, endpoints.Device_Token,
                                         QString::fromLatin1(ApiDefaults::ServiceID), ApiDefaults::CloudTimeoutMS,
                                         ApiDefaults::CloudTimeoutMS);
}
