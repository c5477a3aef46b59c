// The discounts lookup of the back office: the restaurant's percentage discounts and their rounding rules.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "core/Money.h"

#include <QList>
#include <QString>

struct TDiscountRow {
    qint64 Discount_ID = 0;
    qint64 Customer_ID = 0;
    qint64 Restaurant_ID = 0;
    QString Name;
    QString Description;
    TPercentage Percentage; // exact, so that 7 % of 100 stays 7
    QString Rounding;       // "Round Up", "Round Down", "Fiar Round"
    bool isActive = true;
};
// Ordered by Name.
using TDiscountsDataSet = QList<TDiscountRow>;

// One row per object element of the array, in name order.
TDiscountsDataSet DiscountsFromJson(const TJson &Array);
// Blocking GET RestaurantSettings/GetDiscounts (Restaurant_ID). Empties `Target` first; on failure it stays empty
// and `Error` says why: no dataset "Target dataset is nil", no answer the transport's text or `DefaultErrorText`,
// a body that is not an array "Invalid JSON response", another status the server's message or "HTTP <status>".
bool FetchDiscountsInto(TDiscountsDataSet *Target, const QString &Restaurant_ID, const QString &DefaultErrorText,
                        THttpResult &Result, QString &Error);
