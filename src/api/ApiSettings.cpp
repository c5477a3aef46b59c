#include "api/ApiSettings.h"

#include "api/ApiHttp.h"

#include <QLoggingCategory>
#include <QSettings>

Q_LOGGING_CATEGORY(lcApiSettings, "pelvoro.api.settings", QtInfoMsg)

namespace ApiDefaults {

QString CloudBaseUrl()
{
    return QStringLiteral("https://cloud.corvane.example/api/v1/");
}

QString LocalBaseUrl()
{
    return QStringLiteral("http://127.0.0.1:5151/api/v1/");
}

QString LocalApiKey()
{
    return QStringLiteral("Pelvoro-Local-Api-Key-5151");
}

} // namespace ApiDefaults

TApiEndpointSettings ReadApiEndpointSettings(QSettings &settings)
{
    TApiEndpointSettings e;
    const QStringList groups = settings.childGroups();
    e.Api_Base_Url = groups.contains(QStringLiteral("Api"))
                         ? settings.value(QStringLiteral("Api/Api_Base_Url")).toString()
                         : ApiDefaults::CloudBaseUrl();
    e.Api_Local_Url = settings.value(QStringLiteral("Api Local/Api_Local_Url")).toString().trimmed();
    if (e.Api_Local_Url.isEmpty())
        e.Api_Local_Url = ApiDefaults::LocalBaseUrl();
    e.Api_Local_Key = settings.value(QStringLiteral("Api Local/Api_Local_Key")).toString().trimmed();
    if (e.Api_Local_Key.isEmpty())
        e.Api_Local_Key = ApiDefaults::LocalApiKey();
    e.Api_Local_Certificate_SHA256 =
        settings.value(QStringLiteral("Api Local/Api_Local_Certificate_SHA256")).toString().trimmed();
    e.Invoice_Pages_Url = settings.value(QStringLiteral("Web Pages/Invoice_Pages_Url")).toString().trimmed();
    e.Update_Download_Page = settings.value(QStringLiteral("Web Pages/Update_Download_Page")).toString().trimmed();
    bool ok = false;
    const int maxReply = settings.value(QStringLiteral("Api/Api_Max_Reply_MB")).toString().trimmed().toInt(&ok);
    // Above 2047 MB the count of bytes would not fit the reply buffer anyway.
    e.Api_Max_Reply_MB = ok && maxReply >= 1 && maxReply <= 2047 ? maxReply : ApiDefaults::MaxReplyMB;
    // Unquoted in a hand-edited file, a list of networks reads as a list of texts.
    const QVariant subnets = settings.value(QStringLiteral("Discovery/Scan_Subnets"));
    e.Scan_Subnets =
        (subnets.metaType() == QMetaType::fromType<QStringList>() ? subnets.toStringList().join(QLatin1Char(','))
                                                                  : subnets.toString())
            .trimmed();
    e.License_Code = settings.value(QStringLiteral("License_Code")).toString().trimmed();
    e.Device_Token = settings.value(QStringLiteral("Device_Token")).toString().trimmed();
    return e;
}

bool ConfigureLocalApiClient(const TApiEndpointSettings &endpoints)
{
    // The networks the LAN search may sweep are the outlet's own as well.
    const QList<TScanRange> outletRanges =
        TDiscoveryEnvironment::standard(endpoints.Scan_Subnets).subnets.value_or(QList<TScanRange>());
    const bool usable = TApiHttp::Local()->ConfigureLocal(endpoints.Api_Local_Url, endpoints.Api_Local_Key,
                                                          ApiDefaults::LocalTimeoutMS, ApiDefaults::LocalTimeoutMS,
                                                          endpoints.Api_Local_Certificate_SHA256, outletRanges);
    if (!usable)
        qCWarning(lcApiSettings).noquote() << TApiHttp::Local()->ConfigurationError();
    return usable;
}

bool ConfigureApiClients(const TApiEndpointSettings &endpoints)
{
    const qint64 maxReplyBytes = qint64(endpoints.Api_Max_Reply_MB) * 1024 * 1024;
    TApiHttp::Local()->SetMaxReplyBytes(maxReplyBytes);
    TApiHttp::Shared()->SetMaxReplyBytes(maxReplyBytes);
    ConfigureLocalApiClient(endpoints);
    // Everybody who has the program knows the built-in key.
    if (endpoints.Api_Local_Key.trimmed() == ApiDefaults::LocalApiKey())
        qCWarning(lcApiSettings) << "the local API service is still reached with the built-in key; set a key of its "
                                    "own in \"Api Local/Api_Local_Key\" (and in the service)";
    return TApiHttp::Shared()->Configure(endpoints.Api_Base_Url, endpoints.License_Code, endpoints.Device_Token,
                                         QString::fromLatin1(ApiDefaults::ServiceID), ApiDefaults::CloudTimeoutMS,
                                         ApiDefaults::CloudTimeoutMS);
}
