#include "api/FetchReasons.h"

#include "api/CorvaneApiHelpers.h"

TReasonsDataSet TFetchReasons::FromJson(const TJson &Array)
{
    TReasonsDataSet rows;
    if (!Array.is_array())
        return rows;
    for (const TJson &element : Array) {
        if (!element.is_object())
            continue;
        const QString text = CorvaneJsonSafe::GetStr(element, "Reason_Text");
        if (!text.isEmpty())
            rows.append({text});
    }
    return rows;
}

void TFetchReasons::FetchAsync(const QString &Restaurant_ID, const QString &Reason_Category,
                               const QString &DefaultErrorDescription, QObject *context, TOnCompleted OnCompletedOnUi)
{
    TCorvaneApi::GetJsonArrayAsync(
        QStringLiteral("RestaurantSettings/GetReasons"),
        {{QStringLiteral("Restaurant_ID"), Restaurant_ID}, {QStringLiteral("Reason_Category"), Reason_Category}},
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
