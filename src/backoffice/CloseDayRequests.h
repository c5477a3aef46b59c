// The close-day requests to the back office: the order upload, the two vouchers and the manager report.
#pragma once

#include "api/ApiHttp.h"

#include <QDate>
#include <QString>

// What the back office said to one close-day request: whether it took it, and its words.
struct TCloseDayResult {
    bool Success = false;
    QString Message;
};

// The close-day requests: blocking multipart POSTs on the cloud client (TApiHttp::Shared()).
namespace CloseDayService {

// No response: "Network Error: " and the transport's text; a status outside 2xx: the back office's error
// text; a 2xx: success whatever the body says, with its "Message", else its "Status", else "OK".
TCloseDayResult CheckCloseDayResult(const THttpResult &HttpResult);

// With a session, over its kept connections.
TCloseDayResult UploadFullOrder(const QString &Json, TApiHttpSession *Session = nullptr);
TCloseDayResult GenerateRevenueVoucher(const QString &OutletID, const QString &CashierName, const QDate &WorkingDate);
TCloseDayResult GenerateCostVoucher(const QString &OutletID, const QString &StoreID, const QString &CashierName,
                                    const QDate &WorkingDate);
TCloseDayResult GenerateManagerReport(const QString &OutletID, const QDate &WorkingDate);

} // namespace CloseDayService
