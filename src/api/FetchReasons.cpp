/*
 * Fetches the reasons of one category for a restaurant without blocking, through
 * JsonLookup::FetchAsync with FromJson as the parser.
 */
#include "api/FetchReasons.h"

#include "api/JsonLookup.h"

TReasonsDataSet TFetchReasons::FromJson(const TJson &Array)
{
    return JsonLookup::Rows<TReasonRow>(Array, [](const TJson &element) -> std::optional<TReasonRow> {
        const QString text = CorvaneJsonSafe::GetStr(element, "Reason_Text");
        // An element without Reason_Text yields no row; the rest keep the order of the answer,
        // since nothing here sorts them.
        if (text.isEmpty())
            return std::nullopt;
        return TReasonRow{text};
    });
}

void TFetchReasons::FetchAsync(const QString &Restaurant_ID, const QString &Reason_Category,
                               const QString &DefaultErrorDescription, QObject *context, TOnCompleted OnCompletedOnUi)
{
    JsonLookup::FetchAsync<TReasonsDataSet>(
        QStringLiteral("RestaurantSettings/GetReasons"),
        {{QStringLiteral("Restaurant_ID"), Restaurant_ID}, {QStringLiteral("Reason_Category"), Reason_Category}},
        DefaultErrorDescription, context, &FromJson, OnCompletedOnUi);
}
