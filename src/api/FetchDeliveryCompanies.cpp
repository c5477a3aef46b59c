/*
 * Turns the back office's delivery-companies answer into rows sorted by Company_Name.
 * FetchDeliveryCompaniesInto checks and empties the caller's dataset, sends a blocking GET
 * RestaurantSettings/GetDeliveryCompanies with Restaurant_ID, and hands the reply to
 * ReadDeliveryCompaniesReply. That reader checks the reply through JsonLookup and maps each
 * element with DeliveryCompaniesFromJson. The HTTP reply stays in Result for the caller whether or
 * not the call succeeds.
 */
#include "api/FetchDeliveryCompanies.h"

#include "api/JsonLookup.h"

using namespace CorvaneJsonSafe;

std::unique_ptr<TDeliveryCompaniesDataSet> NewDeliveryCompaniesDataSet()
{
    return std::make_unique<TDeliveryCompaniesDataSet>();
}

TDeliveryCompaniesDataSet DeliveryCompaniesFromJson(const TJson &Array)
{
    TDeliveryCompaniesDataSet rows = JsonLookup::Rows<TDeliveryCompanyRow>(Array, [](const TJson &element) {
        TDeliveryCompanyRow row;
        row.Customer_ID = GetInt64(element, "Customer_ID");
        row.Restaurant_ID = GetInt64(element, "Restaurant_ID");
        row.Company_ID = GetInt64(element, "Company_ID");
        row.Company_Name = GetStr(element, "Company_Name");
        // A missing isActive reads as true, so a company counts as active unless the back office
        // says otherwise.
        row.isActive = GetBool(element, "isActive", true);
        row.Receivables_Account = GetInt64(element, "Receivables_Account");
        row.Expenses_Account = GetInt64(element, "Expenses_Account");
        row.Per_Order_Percentage = GetFloat(element, "Per_Order_Percentage");
        // The fixed and minimum amounts stay decimal text so nothing is rounded before they are
        // parsed as money; the percentage, by contrast, is read as a double.
        row.Per_Order_Fixed = GetDecimalText(element, "Per_Order_Fixed");
        row.Per_Order_Minimum = GetDecimalText(element, "Per_Order_Minimum");
        row.Remarks = GetStr(element, "Remarks");
        return std::optional<TDeliveryCompanyRow>(row);
    });
    JsonLookup::SortByName(rows, &TDeliveryCompanyRow::Company_Name);
    return rows;
}

bool FetchDeliveryCompaniesInto(TDeliveryCompaniesDataSet *Target, const QString &Restaurant_ID,
                                const QString &DefaultErrorText, THttpResult &Result, QString &Error)
{
    Error.clear();
    if (!Target) {
        Error = QStringLiteral("Target dataset is nil");
        return false;
    }
    Target->clear();
    Result = TApiHttp::Shared()->GetSync(QStringLiteral("RestaurantSettings/GetDeliveryCompanies"),
                                         {{QStringLiteral("Restaurant_ID"), Restaurant_ID}});
    return ReadDeliveryCompaniesReply(Result, DefaultErrorText, *Target, Error);
}

bool ReadDeliveryCompaniesReply(const THttpResult &Result, const QString &DefaultErrorText,
                                TDeliveryCompaniesDataSet &Target, QString &Error)
{
    // This reader is public and can be called on its own with a stored reply, so it clears Target
    // again; on any failure Target stays empty.
    Target.clear();
    TJson array;
    // Invalid is passed here, not NoRows as in the outlet-stores reader, so an empty or null
    // answer is not taken as a list with no companies.
    if (!JsonLookup::ReadArrayReply(Result, DefaultErrorText, JsonLookup::TEmptyAnswer::Invalid, &array, Error))
        return false;
    Target = DeliveryCompaniesFromJson(array);
    return true;
}
