/*
 * Fetches the restaurant's terminal users without blocking and turns the answer into rows sorted
 * by User_Name. FetchAsync passes POSUsers/GetPOSUsersOfRestaurant, with Customer_ID and
 * Restaurant_ID, to JsonLookup::FetchAsync together with FromJson as the parser. The outcome
 * reaches OnCompletedOnUi.
 */
#include "api/FetchPosUsers.h"

#include "api/JsonLookup.h"

using namespace CorvaneJsonSafe;

TPosUsersDataSet TFetchPosUsers::FromJson(const TJson &Array)
{
    TPosUsersDataSet rows = JsonLookup::Rows<TPosUserRow>(Array, [](const TJson &element) {
        TPosUserRow row;
        // Missing identity fields get the visible placeholders "N/A" and "Unknown" rather than
        // empty text; a missing CashBox_ID reads as 0.
        row.User_ID = GetStr(element, "User_ID", QStringLiteral("N/A"));
        row.User_Name = GetStr(element, "User_Name", QStringLiteral("Unknown"));
        row.User_Mobile = GetStr(element, "User_Mobile");
        row.User_Email = GetStr(element, "User_Email");
        row.IsActive = GetBool(element, "IsActive", true);
        row.IsBlocked = GetBool(element, "IsBlocked", false);
        row.Card_ID = GetStr(element, "Card_ID");
        row.CashBox_ID = GetInt64(element, "CashBox_ID", 0);
        row.CashBox_Name = GetStr(element, "CashBox_Name");
        return std::optional<TPosUserRow>(row);
    });
    JsonLookup::SortByName(rows, &TPosUserRow::User_Name);
    return rows;
}

void TFetchPosUsers::FetchAsync(const QString &Customer_ID, const QString &Restaurant_ID,
                                const QString &DefaultErrorDescription, QObject *context, TOnCompleted OnCompletedOnUi)
{
    JsonLookup::FetchAsync<TPosUsersDataSet>(
        QStringLiteral("POSUsers/GetPOSUsersOfRestaurant"),
        {{QStringLiteral("Customer_ID"), Customer_ID}, {QStringLiteral("Restaurant_ID"), Restaurant_ID}},
        DefaultErrorDescription, context, &FromJson, OnCompletedOnUi);
}
