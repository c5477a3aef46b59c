#include "api/FetchOutletStores.h"

#include <algorithm>

using namespace CorvaneJsonSafe;

std::unique_ptr<TOutletStoresDataSet> NewOutletStoresDataSet()
{
    return std::make_unique<TOutletStoresDataSet>();
}

TOutletStoresDataSet OutletStoresFromJson(const TJson &Array)
{
    TOutletStoresDataSet rows;
    if (!Array.is_array())
        return rows;
    for (const TJson &element : Array) {
        if (!element.is_object())
            continue;
        rows.append(
            {GetInt64(element, "Store_ID"), GetStr(element, "Full_Store_Name"), GetInt64(element, "Store_Account_ID")});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TOutletStoreRow &a, const TOutletStoreRow &b) {
        const int c = a.Full_Store_Name.compare(b.Full_Store_Name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.Full_Store_Name < b.Full_Store_Name;
    });
    return rows;
}

bool FetchOutletStoresInto(TOutletStoresDataSet *Target, const QString &Outlet_ID, const QString &DefaultErrorText,
                           THttpResult &Result, QString &Error)
{
    Error.clear();
    if (!Target) {
        Error = QStringLiteral("Target dataset is nil");
        return false;
    }
    Target->clear();
    Result = TApiHttp::Shared()->GetSync(QStringLiteral("RestaurantSettings/GetStoresOfOutlet"),
                                         {{QStringLiteral("Outlet_ID"), Outlet_ID}});
    return ReadOutletStoresReply(Result, DefaultErrorText, *Target, Error);
}

bool ReadOutletStoresReply(const THttpResult &Result, const QString &DefaultErrorText, TOutletStoresDataSet &Target,
                           QString &Error)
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
    if (Result.Body.trimmed().isEmpty())
        return true;
    const std::optional<TJson> parsed = ParseJson(Result.Body);
    // A page that is not JSON (a proxy's or a portal's) is a failure, not an outlet without stores.
    if (!parsed) {
        Error = QStringLiteral("Invalid JSON response");
        return false;
    }
    if (parsed->is_null())
        return true;
    if (!parsed->is_array()) {
        Error = QStringLiteral("Invalid JSON response (Expected Array)");
        return false;
    }
    Target = OutletStoresFromJson(*parsed);
    return true;
}

std::unique_ptr<TOutletStoresDataSet> LoadOutletStores(const QString &Outlet_ID, const QString &DefaultErrorText,
                                                       THttpResult &Result, QString &Error)
{
    std::unique_ptr<TOutletStoresDataSet> stores = NewOutletStoresDataSet();
    if (!FetchOutletStoresInto(stores.get(), Outlet_ID, DefaultErrorText, Result, Error))
        return nullptr;
    return stores;
}
