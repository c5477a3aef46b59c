// The delivery-companies lookup of the back office.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

#include <QList>
#include <QString>
#include <memory>

struct TDeliveryCompanyRow {
    qint64 Customer_ID = 0;
    qint64 Restaurant_ID = 0;
    qint64 Company_ID = 0;
    QString Company_Name;
    bool isActive = true;
    qint64 Receivables_Account = 0;
    qint64 Expenses_Account = 0;
    double Per_Order_Percentage = 0.0;
    // Amounts as exact decimal text ("2.500"), ready for TMoney::parse.
    QString Per_Order_Fixed = QStringLiteral("0");
    QString Per_Order_Minimum = QStringLiteral("0");
    QString Remarks;
};
// Ordered by Company_Name.
using TDeliveryCompaniesDataSet = QList<TDeliveryCompanyRow>;

std::unique_ptr<TDeliveryCompaniesDataSet> NewDeliveryCompaniesDataSet();

// Blocks the caller. Empties `Target` first; on failure it stays empty and `Error` says why.
bool FetchDeliveryCompaniesInto(TDeliveryCompaniesDataSet *Target, const QString &Restaurant_ID,
                                const QString &DefaultErrorText, THttpResult &Result, QString &Error);
// One row per object element of the array, in name order.
TDeliveryCompaniesDataSet DeliveryCompaniesFromJson(const TJson &Array);
// How FetchDeliveryCompaniesInto reads the back office's answer.
bool ReadDeliveryCompaniesReply(const THttpResult &Result, const QString &DefaultErrorText,
                                TDeliveryCompaniesDataSet &Target, QString &Error);
