// The close-day requests to the back office: the order upload, the two vouchers and the manager report.
#pragma once

#include "api/ApiHttp.h"

#include <QDate>
#include <QString>

// What the back office said to one close-day request: whether it took it, and its words.
struct TCloseDayResult {
    // Beyond success, whether the back office may have acted on a request it did not take.
    enum class TOutcome {
        Taken,   // a 2xx answer
        Refused, // a 4xx answer: the back office said no and did nothing
        NotSent, // the request never reached it (no connection could be made, no address): nothing was done
        Unknown, // no answer (a time-out, a cut connection) or a server error: it may have acted
    };
    bool Success = false;
    QString Message;
    TOutcome Outcome = TOutcome::Unknown;
};

// The close-day requests: blocking multipart POSTs on the cloud client (TApiHttp::Shared()).
namespace CloseDayService {

// No response: "Network Error: " and the transport's text; a status outside 2xx: the back office's error
// text; a 2xx: success whatever the body says, with its "Message", else its "Status", else "OK".
TCloseDayResult CheckCloseDayResult(const THttpResult &HttpResult);

// The header that lets the back office drop a repeat of an end-of-day request: every sending of one step of one
// working day of one outlet carries the same key.
inline constexpr const char *IdempotencyKeyHeader = "Idempotency-Key";
// "<outlet>/<yyyy-MM-dd>/<step>", the step in lower case with hyphens: "4300000456/2024-05-01/revenue-voucher".
QString IdempotencyKey(const QString &OutletID, const QDate &WorkingDate, const QString &StepName);

// With a session, over its kept connections.
TCloseDayResult UploadFullOrder(const QString &Json, TApiHttpSession *Session = nullptr);
// With `IdempotencyKey` (when not empty) in the header above.
TCloseDayResult GenerateRevenueVoucher(const QString &OutletID, const QString &CashierName, const QDate &WorkingDate,
                                       const QString &IdempotencyKey = QString());
TCloseDayResult GenerateCostVoucher(const QString &OutletID, const QString &StoreID, const QString &CashierName,
                                    const QDate &WorkingDate, const QString &IdempotencyKey = QString());
TCloseDayResult GenerateManagerReport(const QString &OutletID, const QDate &WorkingDate,
                                      const QString &IdempotencyKey = QString());

} // namespace CloseDayService
