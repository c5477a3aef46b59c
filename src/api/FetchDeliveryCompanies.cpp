#include "api/FetchDeliveryCompanies.h"

#include <algorithm>

using namespace CorvaneJsonSafe;

std::unique_ptr<TDeliveryCompaniesDataSet> NewDeliveryCompaniesDataSet()
{
    return std::make_unique<TDeliveryCompaniesDataSet>();
}

TDeliveryCompaniesDataSet DeliveryCompaniesFromJson(const TJson &Array)
{
    TDeliveryCompaniesDataSet rows;
    if (!Array.is_array())
        return rows;
    for (const TJson &element : Array) {
        if (!element.is_object())
            continue;
        TDeliveryCompanyRow row;
        row.Customer_ID = GetInt64(element, "Customer_ID");
        row.Restaurant_ID = GetInt64(element, "Restaurant_ID");
        row.Company_ID = GetInt64(element, "Company_ID");
        row.Company_Name = GetStr(element, "Company_Name");
        row.isActive = GetBool(element, "isActive", true);
        row.Receivables_Account = GetInt64(element, "Receivables_Account");
        row.Expenses_Account = GetInt64(element, "Expenses_Account");
        row.Per_Order_Percentage = GetFloat(element, "Per_Order_Percentage");
        row.Per_Order_Fixed = GetDecimalText(element, "Per_Order_Fixed");
        row.Per_Order_Minimum = GetDecimalText(element, "Per_Order_Minimum");
        row.Remarks = GetStr(element, "Remarks");
        rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TDeliveryCompanyRow &a, const TDeliveryCompanyRow &b) {
        const int c = a.Company_Name.compare(b.Company_Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Company_Name < b.Company_Name;
    });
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
    Error.clear();
    Target.clear();
    if (Result.StatusCode == 0) {
        Error = Result.Body.trimmed().isEmpty() ? DefaultErrorText : Result.Body;
        return false;
    }
    if (!Result.Ok()) {
        Error = ExtractApiErrorMessage(Result.Body);
        if (Error.isEmpty())
            Error = QStringLiteral("HTTP %1").arg(Result.StatusCode);
        return false;
    }
    const std::optional<TJson> parsed = ParseJson(Result.Body);
    if (!parsed || !parsed->is_array()) {
        Error = QStringLiteral("Invalid JSON response");
        return false;
    }
    Target = DeliveryCompaniesFromJson(*parsed);
    return true;
}
