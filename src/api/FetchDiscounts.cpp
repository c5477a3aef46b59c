/*
 * Builds the restaurant's discount rows, sorted by Name, from the back office. FetchDiscountsInto
 * checks and empties the caller's list and lets JsonLookup::FetchSync do the blocking GET
 * RestaurantSettings/GetDiscounts and the array check. It then maps each element with
 * DiscountsFromJson and leaves the HTTP reply in Result.
 */
#include "api/FetchDiscounts.h"

#include "api/JsonLookup.h"

using namespace CorvaneJsonSafe;

TDiscountsDataSet DiscountsFromJson(const TJson &Array)
{
    TDiscountsDataSet rows = JsonLookup::Rows<TDiscountRow>(Array, [](const TJson &element) {
        TDiscountRow row;
        row.Discount_ID = GetInt64(element, "Discount_ID");
        row.Customer_ID = GetInt64(element, "Customer_ID");
        row.Restaurant_ID = GetInt64(element, "Restaurant_ID");
        row.Name = GetStr(element, "Name");
        row.Description = GetStr(element, "Description");
        row.Rounding = GetStr(element, "Rounding");
        // A percentage that is absent or does not parse becomes a default-constructed TPercentage
        // instead of failing the whole list.
        row.Percentage = TPercentage::parse(GetDecimalText(element, "Percentage")).value_or(TPercentage());
        row.isActive = GetBool(element, "isActive", true);
        return std::optional<TDiscountRow>(row);
    });
    JsonLookup::SortByName(rows, &TDiscountRow::Name);
    return rows;
}

bool FetchDiscountsInto(TDiscountsDataSet *Target, const QString &Restaurant_ID, const QString &DefaultErrorText,
                        THttpResult &Result, QString &Error)
{
    Error.clear();
    if (!Target) {
        Error = QStringLiteral("Target dataset is nil");
        return false;
    }
    Target->clear();
    TJson array;
    // On failure Target keeps the empty state set just above, and Error and Result tell the caller
    // why.
    if (!JsonLookup::FetchSync(QStringLiteral("RestaurantSettings/GetDiscounts"),
                               {{QStringLiteral("Restaurant_ID"), Restaurant_ID}}, DefaultErrorText,
                               JsonLookup::TEmptyAnswer::Invalid, &array, Result, Error))
        return false;
    *Target = DiscountsFromJson(array);
    return true;
}
