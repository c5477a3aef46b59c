#include "api/FetchPosUsers.h"

#include "api/CorvaneApiHelpers.h"

#include <algorithm>

using namespace CorvaneJsonSafe;

TPosUsersDataSet TFetchPosUsers::FromJson(const TJson &Array)
{
    TPosUsersDataSet rows;
    if (!Array.is_array())
        return rows;
    for (const TJson &element : Array) {
        if (!element.is_object())
            continue;
        TPosUserRow row;
        row.User_ID = GetStr(element, "User_ID", QStringLiteral("N/A"));
        row.User_Name = GetStr(element, "User_Name", QStringLiteral("Unknown"));
        row.User_Mobile = GetStr(element, "User_Mobile");
        row.User_Email = GetStr(element, "User_Email");
        row.IsActive = GetBool(element, "IsActive", true);
        row.IsBlocked = GetBool(element, "IsBlocked", false);
        row.Card_ID = GetStr(element, "Card_ID");
        row.CashBox_ID = GetInt64(element, "CashBox_ID", 0);
        row.CashBox_Name = GetStr(element, "CashBox_Name");
        rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TPosUserRow &a, const TPosUserRow &b) {
        const int c = a.User_Name.compare(b.User_Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.User_Name < b.User_Name;
    });
    return rows;
}

void TFetchPosUsers::FetchAsync(const QString &Customer_ID, const QString &Restaurant_ID,
                                const QString &DefaultErrorDescription, QObject *context, TOnCompleted OnCompletedOnUi)
{
    TCorvaneApi::GetJsonArrayAsync(
        QStringLiteral("POSUsers/GetPOSUsersOfRestaurant"),
        {{QStringLiteral("Customer_ID"), Customer_ID}, {QStringLiteral("Restaurant_ID"), Restaurant_ID}},
        DefaultErrorDescription, context,
        [OnCompletedOnUi](const std::optional<TJson> &array, const QString &error, const THttpResult &result) {
            if (!OnCompletedOnUi)
                return;
            if (!error.isEmpty() || !array)
                OnCompletedOnUi(std::nullopt, error, result);
            else
                OnCompletedOnUi(FromJson(*array), QString(), result);
        });
}
