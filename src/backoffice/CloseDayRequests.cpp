/*
 * Sends each close-day request as a blocking multipart POST through the shared HTTP client and
 * turns the answer into a TCloseDayResult. Every request goes through the private post helper,
 * which also turns thrown errors into an HTTP result, so CheckCloseDayResult is the one place
 * where a status and body become success, message and outcome. The end-of-day steps may carry an
 * idempotency key built by IdempotencyKey; the order upload sends none.
 */
#include "backoffice/CloseDayRequests.h"

#include "api/CorvaneJsonSafe.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace CloseDayService {

namespace {

// Never throws for a failed request. An API error becomes its own result; any other exception
// becomes a status-0 result whose body starts with "Exception: ", which matches none of the
// not-sent prefixes and so reads as Unknown.
TCloseDayResult post(const QString &path, const TNameValuePairs &fields, TApiHttpSession *session = nullptr,
                     const QString &idempotencyKey = QString())
{
    THttpResult result;
    try {
        // An empty key sends no idempotency header at all, not an empty one.
        if (idempotencyKey.isEmpty())
            result = TApiHttp::Shared()->PostMultipartSync(path, fields, session);
        else
            result = TApiHttp::Shared()->PostMultipartSync(
                path, fields, session, {{QString::fromLatin1(IdempotencyKeyHeader), idempotencyKey}});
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
    using TOutcome = TCloseDayResult::TOutcome;
    // Status 0 means no HTTP answer came back. The transport's text, kept in the body, tells by
    // its prefix whether the request ever left the terminal.
    if (HttpResult.StatusCode == 0) {
        // Failures before anything was sent: no connection made, no address to send to.
        static const QStringList notSent{
            QStringLiteral("EHttpConnectionFailed:"), QStringLiteral("EHttpNameNotResolved:"),
            QStringLiteral("EApiHttpNotConfigured:"), QStringLiteral("EApiHttpAddressRefused:")};
        const bool sent = std::none_of(notSent.cbegin(), notSent.cend(),
                                       [&](const QString &kind) { return HttpResult.Body.startsWith(kind); });
        return {false, QStringLiteral("Network Error: ") + HttpResult.Body,
                sent ? TOutcome::Unknown : TOutcome::NotSent};
    }
    if (!HttpResult.Ok()) {
        QString message = ExtractApiErrorMessage(HttpResult.Body).trimmed();
        // An empty refusal would leave the log line saying nothing.
        if (message.isEmpty())
            message = QStringLiteral("HTTP %1").arg(HttpResult.StatusCode);
        // Only a 4xx counts as refused; any other status that is not OK, a 5xx for one, may have
        // been acted on and is Unknown.
        const bool refused = HttpResult.StatusCode >= 400 && HttpResult.StatusCode <= 499;
        return {false, message, refused ? TOutcome::Refused : TOutcome::Unknown};
    }
    const std::optional<TJson> body = CorvaneJsonSafe::ParseJson(HttpResult.Body);
    // A body that is not a JSON object still counts as taken: the status alone decides success.
    if (!body || !body->is_object())
        return {true, QStringLiteral("OK"), TOutcome::Taken};
    QString message = CorvaneJsonSafe::GetStr(*body, "Message");
    if (message.isEmpty())
        message = CorvaneJsonSafe::GetStr(*body, "Status");
    if (message.isEmpty())
        message = QStringLiteral("OK");
    return {true, message, TOutcome::Taken};
}

// Both ends are trimmed before the step is lowered and each space becomes a hyphen, so " Cost
// Voucher " yields "cost-voucher", while two inner spaces give two hyphens.
QString IdempotencyKey(const QString &OutletID, const QDate &WorkingDate, const QString &StepName)
{
    return QStringLiteral("%1/%2/%3")
        .arg(OutletID.trimmed(), dayText(WorkingDate),
             StepName.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
}

TCloseDayResult UploadFullOrder(const QString &Json, TApiHttpSession *Session)
{
    return post(QStringLiteral("OnPremisesSync/SyncFullOrder"), {{QStringLiteral("OrderJson"), Json}}, Session);
}

TCloseDayResult GenerateRevenueVoucher(const QString &OutletID, const QString &CashierName, const QDate &WorkingDate,
                                       const QString &IdempotencyKey)
{
    return post(QStringLiteral("CloseDay/GenerateRevenueVoucher"),
                {{QStringLiteral("Outlet_ID"), OutletID},
                 {QStringLiteral("Working_Date"), dayText(WorkingDate)},
                 {QStringLiteral("Cashier_Name"), CashierName}},
                nullptr, IdempotencyKey);
}

TCloseDayResult GenerateCostVoucher(const QString &OutletID, const QString &StoreID, const QString &CashierName,
                                    const QDate &WorkingDate, const QString &IdempotencyKey)
{
    return post(QStringLiteral("CloseDay/GenerateCostVoucher"),
                {{QStringLiteral("Outlet_ID"), OutletID},
                 {QStringLiteral("Store_ID"), StoreID},
                 {QStringLiteral("Working_Date"), dayText(WorkingDate)},
                 {QStringLiteral("Cashier_Name"), CashierName}},
                nullptr, IdempotencyKey);
}

TCloseDayResult GenerateManagerReport(const QString &OutletID, const QDate &WorkingDate, const QString &IdempotencyKey)
{
    return post(QStringLiteral("ManagerReports/GenerateManagerReport"),
                {{QStringLiteral("Outlet_ID"), OutletID}, {QStringLiteral("Working_Date"), dayText(WorkingDate)}},
                nullptr, IdempotencyKey);
}

} // namespace CloseDayService
