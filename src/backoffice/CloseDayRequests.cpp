#include "backoffice/CloseDayRequests.h"

#include "api/CorvaneJsonSafe.h"

#include <optional>

namespace CloseDayService {

namespace {

TCloseDayResult post(const QString &path, const TNameValuePairs &fields, TApiHttpSession *session = nullptr)
{
    THttpResult result;
    try {
        result = TApiHttp::Shared()->PostMultipartSync(path, fields, session);
    } catch (const EApiHttpError &e) {
        result = e.ToResult();
    } catch (const std::exception &e) {
        result.StatusCode = 0;
        result.Body = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    }
    return CheckCloseDayResult(result);
}

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TCloseDayResult CheckCloseDayResult(const THttpResult &HttpResult)
{
    if (HttpResult.StatusCode == 0)
        return {false, QStringLiteral("Network Error: ") + HttpResult.Body};
    if (!HttpResult.Ok()) {
        QString message = ExtractApiErrorMessage(HttpResult.Body).trimmed();
        // An empty refusal would leave the log line saying nothing.
        if (message.isEmpty())
            message = QStringLiteral("HTTP %1").arg(HttpResult.StatusCode);
        return {false, message};
    }
    const std::optional<TJson> body = CorvaneJsonSafe::ParseJson(HttpResult.Body);
    if (!body || !body->is_object())
        return {true, QStringLiteral("OK")};
    QString message = CorvaneJsonSafe::GetStr(*body, "Message");
    if (message.isEmpty())
        message = CorvaneJsonSafe::GetStr(*body, "Status");
    if (message.isEmpty())
        message = QStringLiteral("OK");
    return {true, message};
}

TCloseDayResult UploadFullOrder(const QString &Json, TApiHttpSession *Session)
{
    return post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{QStringLiteral("OrderJson"), Json}}, Session);
}

TCloseDayResult GenerateRevenueVoucher(const QString &OutletID, const QString &CashierName, const QDate &WorkingDate)
{
    return post(QStringLiteral("CloseDay/GenerateRevenueVoucher"),
                {{QStringLiteral("Outlet_ID"), OutletID},
                 {QStringLiteral("Working_Date"), dayText(WorkingDate)},
                 {QStringLiteral("Cashier_Name"), CashierName}});
}

TCloseDayResult GenerateCostVoucher(const QString &OutletID, const QString &StoreID, const QString &CashierName,
                                    const QDate &WorkingDate)
{
    return post(QStringLiteral("CloseDay/GenerateCostVoucher"), {{QStringLiteral("Outlet_ID"), OutletID},
                                                                 {QStringLiteral("Store_ID"), StoreID},
                                                                 {QStringLiteral("Working_Date"), dayText(WorkingDate)},
                                                                 {QStringLiteral("Cashier_Name"), CashierName}});
}

TCloseDayResult GenerateManagerReport(const QString &OutletID, const QDate &WorkingDate)
{
    return post(QStringLiteral("ManagerReports/GenerateManagerReport"),
                {{QStringLiteral("Outlet_ID"), OutletID}, {QStringLiteral("Working_Date"), dayText(WorkingDate)}});
}

} // namespace CloseDayService
